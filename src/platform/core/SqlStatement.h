#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <chrono>
#include <stdexcept>

// A statement that failed: the caller's label for it and the driver's error.
class ESqlError : public std::runtime_error {
public:
    ESqlError(const QString &label, const QSqlError &error);

    QString Label() const { return FLabel; }
    QSqlError Error() const { return FError; }
    // Another connection held the database locked.
    bool Busy() const { return IsBusy(FError); }
    static bool IsBusy(const QSqlError &error);

private:
    QString FLabel;
    QSqlError FError;
};

// Prepare, bind, run and check in one call; every failure throws ESqlError with the label.
//
// `busyWait` is how long a statement is tried again while another connection holds the database
// locked, on top of the driver's own wait (QSQLITE_BUSY_TIMEOUT, which a connection that relies on
// this sets to 0). Zero tries once. Inside a deferred transaction a locked write is not worth
// retrying: begin the transaction immediate instead.
namespace SqlStatement {

using TBusyWait = std::chrono::milliseconds;

QSqlQuery Prepare(QSqlDatabase &db, const QString &label, const QString &statement,
                  TBusyWait busyWait = {});
void Exec(QSqlQuery &query, const QString &label, TBusyWait busyWait = {});
// Values bound in order.
QSqlQuery Run(QSqlDatabase &db, const QString &label, const QString &statement,
              const QVariantList &values = {}, TBusyWait busyWait = {});
// Values bound by name (":name").
QSqlQuery Run(QSqlDatabase &db, const QString &label, const QString &statement,
              const QVariantMap &values, TBusyWait busyWait = {});
// next() is false both at the end and on a failure; this throws on the failure.
void CheckEnd(const QSqlQuery &query, const QString &label);

// One transaction: rolled back when the guard goes without a successful Commit, also when the
// commit itself fails (SQLite then leaves the transaction open).
class TTransaction {
public:
    enum class TMode { Deferred, Immediate };

    TTransaction(QSqlDatabase &db, const QString &label, TMode mode = TMode::Deferred,
                 TBusyWait busyWait = {});
    ~TTransaction();
    TTransaction(const TTransaction &) = delete;
    TTransaction &operator=(const TTransaction &) = delete;

    void Commit();

private:
    QSqlDatabase &FDb;
    QString FLabel;
    TBusyWait FBusyWait;
    bool FOpen = false;
};

} // namespace SqlStatement
