/*
 * Steps SQLite statements directly on the handle a QSQLITE connection exposes, and asks SQLite
 * whether the database file moved. The constructor prepares and binds, Next steps, and the
 * destructor finalizes; each SQLite failure becomes a std::runtime_error carrying SQLite's
 * message.
 */
#include "platform/core/SqliteRows.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void Fail(sqlite3 *db, const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

sqlite3 *HandleOf(const QSqlDatabase &db)
{
    // Only an open connection whose driver handle is typed "sqlite3*" passes; anything else throws
    // rather than casting a foreign handle.
    const QVariant handle = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw std::runtime_error("not an open SQLite connection");
    return *static_cast<sqlite3 *const *>(handle.constData());
}

void Bind(sqlite3 *db, sqlite3_stmt *statement, int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        // Booleans and all integer types bind as 64-bit integers, doubles as reals, and everything
        // else as UTF-8 text or NULL.
        rc = sqlite3_bind_int64(statement, index, value.toLongLong());
        break;
    case QMetaType::Double:
        rc = sqlite3_bind_double(statement, index, value.toDouble());
        break;
    default:
        if (value.isNull()) {
            rc = sqlite3_bind_null(statement, index);
        } else {
            const QByteArray text = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because `text` dies at the end of this
            // block.
            rc = sqlite3_bind_text(statement, index, text.constData(), int(text.size()),
                                   SQLITE_TRANSIENT);
        }
        break;
    }
    if (rc != SQLITE_OK)
        Fail(db, "bind");
}

} // namespace

SqliteRows::SqliteRows(const QSqlDatabase &Db, const QString &Statement, const QVariantMap &Values)
{
    sqlite3 *db = HandleOf(Db);
    const QByteArray text = Statement.toUtf8();
    // Text that holds no statement, such as an empty string or only a comment, prepares with
    // SQLITE_OK but a null statement, and is refused as well.
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &FStatement, nullptr)
            != SQLITE_OK
        || !FStatement) {
        sqlite3_finalize(FStatement);
        FStatement = nullptr;
        Fail(db, "prepare");
    }
    try {
        for (auto it = Values.cbegin(); it != Values.cend(); ++it)
            if (const int index =
                    sqlite3_bind_parameter_index(FStatement, it.key().toUtf8().constData()))
                Bind(db, FStatement, index, it.value());
    } catch (...) {
        sqlite3_finalize(FStatement);
        throw;
    }
}

SqliteRows::~SqliteRows()
{
    sqlite3_finalize(FStatement);
}

bool SqliteRows::Next()
{
    switch (sqlite3_step(FStatement)) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        // Resetting at the end releases the statement's hold on the database and lets it run
        // again.
        sqlite3_reset(FStatement);
        return false;
    default:
        Fail(sqlite3_db_handle(FStatement), "step");
    }
}

QString SqliteRows::Text(int Column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(FStatement, Column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(FStatement, Column)) : QString();
}

qint64 SqliteRows::Integer(int Column) const
{
    return sqlite3_column_int64(FStatement, Column);
}

void SqliteRows::Finish()
{
    sqlite3_reset(FStatement);
}

bool SqliteFileMoved(const QSqlDatabase &Db)
{
    int moved = 0;
    return sqlite3_file_control(HandleOf(Db), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK
           && moved != 0;
}
