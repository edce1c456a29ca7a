/*
 * Answers one query against an SQLite file, read-only, through a fresh uniquely named connection,
 * giving an invalid QVariant when the open, the query or the first row fails.
 */
#include "UiFixture.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

QVariant SqlValue(const QString &DatabaseFile, const QString &Sql)
{
    const QString name = QUuid::createUuid().toString();
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(DatabaseFile);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(Sql) && query.next())
                value = query.value(0);
        }
    }
    // The inner block has already destroyed db and query, so the connection is no longer in use
    // when it is removed.
    QSqlDatabase::removeDatabase(name);
    return value;
}
