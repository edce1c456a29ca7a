/*
 * Exercises SqlStatement::Run and SqlStatement::TTransaction against a SQLite file in a temporary
 * directory. Each test starts from table t in WAL mode on the fixture's connection. The tests
 * cover positional and named binding, errors that carry the label and the driver's message,
 * rollback of uncommitted or failed transactions, and the busy wait that sets how long a write
 * waits on a database another connection has locked.
 */
#include "platform/core/SqlStatement.h"

#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// A connection of its own to one file, gone with the object; the driver itself never waits.
class TConnection {
public:
    // A fresh UUID names each connection, so the one opened on the writer thread does not clash
    // with the fixture's connection in Qt's connection registry.
    explicit TConnection(const QString &file)
        : FName(QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        Db = QSqlDatabase::addDatabase(u"QSQLITE"_s, FName);
        Db.setDatabaseName(file);
        Db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=0"_s);
        EXPECT_TRUE(Db.open());
    }
    ~TConnection()
    {
        Db.close();
        // The handle is dropped before removeDatabase, which expects no QSqlDatabase still
        // referring to the connection.
        Db = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
    }

    QSqlDatabase Db;

private:
    QString FName;
};

class SqlStatementTest : public testing::Test {
protected:
    void SetUp() override
    {
        SqlStatement::Run(First.Db, u"setup"_s, u"PRAGMA journal_mode=WAL"_s);
        SqlStatement::Run(First.Db, u"setup"_s, u"CREATE TABLE t (a INTEGER, b TEXT)"_s);
    }
    // Counts the rows of t that match a WHERE fragment; the default "1" matches every row, and -1
    // means the query returned no row.
    int Rows(const QString &where = u"1"_s)
    {
        QSqlQuery q =
            SqlStatement::Run(First.Db, u"count"_s, u"SELECT COUNT(*) FROM t WHERE "_s + where);
        return q.next() ? q.value(0).toInt() : -1;
    }

    // Members are initialised in declaration order, so Dir must exist before File takes a path in
    // it and before First opens that file.
    QTemporaryDir Dir;
    QString File = Dir.filePath(u"test.db"_s);
    TConnection First{File};
};

TEST_F(SqlStatementTest, ValuesAreBoundInOrderOrByName)
{
    // The quote and the comment marker are bound as a value and stored literally; the check below
    // matches them with the quote doubled.
    SqlStatement::Run(First.Db, u"insert"_s, u"INSERT INTO t VALUES (?, ?)"_s, {1, u"x'; --"_s});
    // Named placeholders are bound by their key, colon included, whatever the order of the map.
    SqlStatement::Run(First.Db, u"insert"_s, u"INSERT INTO t VALUES (:a, :b)"_s,
                      QVariantMap{{u":b"_s, u"y"_s}, {u":a"_s, 2}});
    EXPECT_EQ(Rows(u"a = 1 AND b = 'x''; --'"_s), 1);
    EXPECT_EQ(Rows(u"a = 2 AND b = 'y'"_s), 1);
}

TEST_F(SqlStatementTest, AFailureCarriesTheLabelAndTheDriversError)
{
    const struct {
        QString Statement;
        QString Driver;
    } cases[] = {{u"SELECT * FROM missing"_s, u"no such table"_s},
                 {u"INSERT INTO t VALUES (1, 2, 3)"_s, u"3 values were supplied"_s},
                 {u"SELEKT 1"_s, u"syntax error"_s}};
    for (const auto &c : cases) {
        try {
            SqlStatement::Run(First.Db, u"TTest.Case"_s, c.Statement);
            ADD_FAILURE() << c.Statement.toStdString();
        } catch (const ESqlError &error) {
            EXPECT_EQ(error.Label(), u"TTest.Case"_s);
            EXPECT_TRUE(error.Error().text().contains(c.Driver)) << error.what();
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(u"TTest.Case: "_s));
            EXPECT_FALSE(error.Busy());
        }
    }
}

TEST_F(SqlStatementTest, ATransactionIsRolledBackUnlessCommittedAlsoWhenItsCommitFails)
{
    {
        // Left without Commit, this transaction rolls back on destruction, so only row 2 remains
        // and Rows() returns 1.
        SqlStatement::TTransaction transaction(First.Db, u"dropped"_s);
        SqlStatement::Run(First.Db, u"insert"_s, u"INSERT INTO t VALUES (1, 'gone')"_s);
    }
    {
        SqlStatement::TTransaction transaction(First.Db, u"kept"_s);
        SqlStatement::Run(First.Db, u"insert"_s, u"INSERT INTO t VALUES (2, 'kept')"_s);
        transaction.Commit();
    }
    EXPECT_EQ(Rows(), 1);

    SqlStatement::Run(First.Db, u"setup"_s, u"PRAGMA foreign_keys = ON"_s);
    SqlStatement::Run(
        First.Db, u"setup"_s,
        u"CREATE TABLE child (p INTEGER REFERENCES t(a) DEFERRABLE INITIALLY DEFERRED)"_s);
    // The parent column needs a unique index for SQLite to enforce the reference. Because the
    // constraint is deferred, inserting the orphan 99 succeeds and only COMMIT fails.
    SqlStatement::Run(First.Db, u"setup"_s, u"CREATE UNIQUE INDEX ix ON t(a)"_s);
    EXPECT_THROW(
        {
            SqlStatement::TTransaction transaction(First.Db, u"orphan"_s);
            SqlStatement::Run(First.Db, u"insert"_s, u"INSERT INTO child VALUES (99)"_s);
            transaction.Commit(); // refused only here
        },
        ESqlError);
    // Beginning a new transaction would fail if the refused commit had left the old one open.
    SqlStatement::TTransaction next(First.Db, u"next"_s); // no transaction left open
    next.Commit();
}

TEST_F(SqlStatementTest, ALockedDatabaseIsWaitedForWithinTheBusyWaitOnly)
{
    // Immediate mode takes the write lock at once, so the second connection's inserts find the
    // database busy.
    SqlStatement::TTransaction holder(First.Db, u"holder"_s,
                                      SqlStatement::TTransaction::TMode::Immediate);
    std::optional<bool> busyWithoutWait;
    std::optional<bool> busyAfterShortWait;
    std::optional<bool> storedWithinLongWait;
    std::atomic<bool> refused{false};
    std::thread writer([&] {
        TConnection second(File);
        // Returns nullopt when the insert succeeds, and otherwise whether the error was a busy
        // one.
        const auto write = [&](SqlStatement::TBusyWait wait) -> std::optional<bool> {
            try {
                SqlStatement::Run(second.Db, u"writer"_s, u"INSERT INTO t VALUES (7, 'w')"_s,
                                  QVariantList(), wait);
                return std::nullopt;
            } catch (const ESqlError &error) {
                return error.Busy();
            }
        };
        busyWithoutWait = write(0ms);
        busyAfterShortWait = write(30ms);
        refused = true;
        storedWithinLongWait = !write(60s).has_value();
    });
    while (!refused) // both refusals seen; the third attempt is waiting, or about to
        QThread::msleep(5);
    // The extra 50 ms lets the 60 s attempt start waiting before the lock is released, so its
    // success shows that it waited rather than finding a free database.
    QThread::msleep(50);
    holder.Commit();
    writer.join();
    EXPECT_EQ(busyWithoutWait, true);
    EXPECT_EQ(busyAfterShortWait, true);
    EXPECT_EQ(storedWithinLongWait, true);
    EXPECT_EQ(Rows(u"a = 7"_s), 1);
}
} // namespace
