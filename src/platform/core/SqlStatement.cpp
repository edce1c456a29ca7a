/*
 * Wraps Qt SQL calls so that each failure throws ESqlError with the caller's label. A statement
 * refused because another connection holds the database locked is retried until a busy-wait budget
 * is spent. Run prepares, binds and executes, and prepare and exec are each retried on their own.
 * TTransaction begins when built and rolls back when destroyed unless Commit succeeded.
 */
#include "platform/core/SqlStatement.h"

#include <algorithm>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
using TClock = std::chrono::steady_clock;
constexpr auto LongestPause = std::chrono::milliseconds(50);

// Runs `attempt` until it succeeds, fails for another reason than a lock, or `busyWait` is spent;
// the pauses grow so that a short lock costs little and a long one few wake-ups.
template <typename Attempt>
void Retried(const QString &label, SqlStatement::TBusyWait busyWait, Attempt attempt)
{
    const TClock::time_point deadline = TClock::now() + busyWait;
    // Pauses double from 1 ms up to 50 ms (1, 2, 4, 8, 16, 32, 50, 50, ...), and each is cut short
    // at the deadline.
    for (std::chrono::milliseconds pause(1);; pause = std::min(pause * 2, LongestPause)) {
        QSqlError error;
        if (attempt(error))
            return;
        const TClock::time_point now = TClock::now();
        // With a zero busyWait the deadline has already passed after the first attempt, so a busy
        // error throws at once.
        if (!ESqlError::IsBusy(error) || now >= deadline)
            throw ESqlError(label, error);
        std::this_thread::sleep_for(std::min<TClock::duration>(pause, deadline - now));
    }
}

template <typename Bind>
QSqlQuery PrepareBindRun(QSqlDatabase &db, const QString &label, const QString &statement,
                         SqlStatement::TBusyWait busyWait, Bind bind)
{
    QSqlQuery query = SqlStatement::Prepare(db, label, statement, busyWait);
    // Binding runs once, between the retried prepare and the retried exec, so the bound values
    // survive an exec retry.
    bind(query);
    SqlStatement::Exec(query, label, busyWait);
    return query;
}
} // namespace

ESqlError::ESqlError(const QString &label, const QSqlError &error)
    : std::runtime_error(QString(label + u": "_s + error.text()).toStdString()), FLabel(label),
      FError(error)
{}

bool ESqlError::IsBusy(const QSqlError &error)
{
    bool ok = false;
    // The mask keeps the primary code of an extended one, e.g. 261 & 0xFF = 5; a code that is not
    // a number never counts as busy.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xFF; // extended codes keep the primary
    return ok && (code == 5 || code == 6);                      // SQLITE_BUSY, SQLITE_LOCKED
}

QSqlQuery SqlStatement::Prepare(QSqlDatabase &db, const QString &label, const QString &statement,
                                TBusyWait busyWait)
{
    QSqlQuery query(db);
    // Set before prepare, as Qt requires, so that results are not kept for scrolling back.
    query.setForwardOnly(true);
    Retried(label, busyWait, [&](QSqlError &error) {
        if (query.prepare(statement))
            return true;
        error = query.lastError();
        return false;
    });
    return query;
}

void SqlStatement::Exec(QSqlQuery &query, const QString &label, TBusyWait busyWait)
{
    Retried(label, busyWait, [&](QSqlError &error) {
        if (query.exec())
            return true;
        error = query.lastError();
        return false;
    });
}

QSqlQuery SqlStatement::Run(QSqlDatabase &db, const QString &label, const QString &statement,
                            const QVariantList &values, TBusyWait busyWait)
{
    return PrepareBindRun(db, label, statement, busyWait, [&](QSqlQuery &query) {
        for (const QVariant &value : values)
            query.addBindValue(value);
    });
}

QSqlQuery SqlStatement::Run(QSqlDatabase &db, const QString &label, const QString &statement,
                            const QVariantMap &values, TBusyWait busyWait)
{
    return PrepareBindRun(db, label, statement, busyWait, [&](QSqlQuery &query) {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            query.bindValue(it.key(), it.value());
    });
}

void SqlStatement::CheckEnd(const QSqlQuery &query, const QString &label)
{
    if (query.lastError().isValid())
        throw ESqlError(label, query.lastError());
}

SqlStatement::TTransaction::TTransaction(QSqlDatabase &db, const QString &label, TMode mode,
                                         TBusyWait busyWait)
    : FDb(db), FLabel(label), FBusyWait(busyWait)
{
    Run(FDb, FLabel, mode == TMode::Immediate ? u"BEGIN IMMEDIATE"_s : u"BEGIN"_s, QVariantList(),
        FBusyWait);
    // Marked open only after BEGIN succeeds; a failed BEGIN throws from the constructor, and no
    // rollback is attempted.
    FOpen = true;
}

SqlStatement::TTransaction::~TTransaction()
{
    if (FOpen)
        QSqlQuery(FDb).exec(u"ROLLBACK"_s); // nothing more to do when even that fails
}

void SqlStatement::TTransaction::Commit()
{
    Run(FDb, FLabel, u"COMMIT"_s, QVariantList(), FBusyWait);
    // Cleared only after COMMIT succeeds, so a failed commit leaves FOpen set and the destructor
    // rolls back.
    FOpen = false;
}
