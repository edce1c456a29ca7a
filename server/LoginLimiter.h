#pragma once

#include <QHash>
#include <QString>

#include <chrono>

// Failed logins, counted per account and per address. The first few failures cost nothing (typing
// errors); then each attempt waits, twice as long as the one before (from half a second, at most
// four seconds); from the last failure a limit allows, every attempt is refused with "wrong name"
// (1000001) without a password check, until fifteen minutes have passed since the last counted
// failure. An address gets more failures than an account, since several members may share one.
// A successful login clears its account's count, never its address's.
class TLoginLimiter {
public:
    using TClock = std::chrono::steady_clock;

    struct TLimit {
        int Free;     // failures that cost no wait
        int RefuseAt; // failures after which attempts are refused
    };
    static constexpr TLimit AccountLimit{5, 8};
    static constexpr TLimit AddressLimit{20, 40};
    static constexpr std::chrono::minutes RefusalTime{15};

    struct TVerdict {
        bool Refused = false;
        std::chrono::milliseconds Delay{0}; // before the attempt is answered
        QString Why;                        // for the log when refused
    };

    TVerdict Check(const QString &account, const QString &address, TClock::time_point now);
    // `account` empty: a name that does not exist, counted for the address only. Returns a line
    // for the log when this failure reaches a refusal.
    QString Failed(const QString &account, const QString &address, TClock::time_point now);
    void Succeeded(const QString &account);

private:
    struct TRecord {
        int Failures = 0;
        TClock::time_point Last;
    };
    using TRecords = QHash<QString, TRecord>;

    static int Failures(TRecords &records, const QString &key, TClock::time_point now);
    static void Count(TRecords &records, const QString &key, TClock::time_point now);
    static std::chrono::milliseconds DelayFor(int failures, TLimit limit);

    TRecords FAccounts; // by lower-case user name
    TRecords FAddresses;
};
