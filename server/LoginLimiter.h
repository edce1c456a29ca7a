#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <climits>

// Failed logins, counted three ways. An account from one address: the first few failures cost
// nothing (typing errors); then each attempt waits, twice as long as the one before (from half a
// second); from the last failure the limit allows, that address is refused with "wrong name"
// (1000001) for that account, without a password check, until fifteen minutes have passed since
// the last counted failure. An account from all addresses together: only waits, never a refusal,
// so guessing from many addresses stays slow while nobody can lock a member out; they start once
// more failures came than one address may make. An address, whatever the accounts: waits, then
// refusals, with more room than an account, since several members may share one.
// A successful login clears its account's count and that of the account from that address.
class TLoginLimiter {
public:
    using TClock = std::chrono::steady_clock;

    struct TLimit {
        int Free;     // failures that cost no wait
        int RefuseAt; // failures after which attempts are refused
        std::chrono::milliseconds LongestDelay;
    };
    static constexpr TLimit AccountFromAddressLimit{5, 8, std::chrono::milliseconds(4000)};
    static constexpr TLimit AccountLimit{AccountFromAddressLimit.RefuseAt + 1, INT_MAX,
                                         std::chrono::milliseconds(2000)};
    static constexpr TLimit AddressLimit{20, 40, std::chrono::milliseconds(4000)};
    static constexpr std::chrono::minutes RefusalTime{15};

    struct TVerdict {
        bool Refused = false;
        std::chrono::milliseconds Delay{0}; // before the attempt is answered
        QString Why;                        // for the log: the limit that refused or delayed it
    };

    TVerdict Check(const QString &account, const QString &address, TClock::time_point now);
    // `account` empty: a name that does not exist, counted for the address only. Returns a line
    // for the log when this failure reaches a refusal.
    QString Failed(const QString &account, const QString &address, TClock::time_point now);
    void Succeeded(const QString &account, const QString &address);

private:
    struct TRecord {
        int Failures = 0;
        TClock::time_point Last;
    };
    using TRecords = QHash<QString, TRecord>;

    static int Failures(TRecords &records, const QString &key, TClock::time_point now);
    // The failures after this one.
    static int Count(TRecords &records, const QString &key, TClock::time_point now);
    static std::chrono::milliseconds DelayFor(int failures, TLimit limit);
    static QString PairKey(const QString &account, const QString &address);

    TRecords FAccountsFromAddresses; // by PairKey
    TRecords FAccounts;              // by lower-case user name
    TRecords FAddresses;
};
