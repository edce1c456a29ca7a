#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

struct sqlite3_stmt;

// A forward-only statement on an open connection of the QSQLITE driver, stepped through SQLite's
// own interface: text arrives as UTF-8 and becomes a QString in one step, without the driver's
// UTF-16 copy and QVariant per value, which cost more than the rows of a long listing themselves.
// Named parameters (":name") are bound from Values; those the statement lacks are ignored.
// Failures throw std::runtime_error with SQLite's message. Free it before its connection closes.
class SqliteRows {
public:
    SqliteRows(const QSqlDatabase &Db, const QString &Statement, const QVariantMap &Values);
    ~SqliteRows();
    SqliteRows(const SqliteRows &) = delete;
    SqliteRows &operator=(const SqliteRows &) = delete;

    bool Next(); // false at the end
    QString Text(int Column) const;
    qint64 Integer(int Column) const;
    void Finish(); // ends the statement before its end, so that it holds no lock on the file

private:
    sqlite3_stmt *FStatement = nullptr;
};

// Whether the file an open QSQLITE connection reads was renamed, moved or deleted since it was
// opened, so that another file may stand under its name now. False when SQLite cannot tell.
bool SqliteFileMoved(const QSqlDatabase &Db);
