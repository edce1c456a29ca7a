/*
 * Counts failed logins in three tables and turns the counts into a refusal or a wait. Check only
 * reads the counts, Failed adds to them, and Succeeded clears the two tables kept per account. A
 * record expires fifteen minutes after its last counted failure. It is dropped when next looked
 * up, or in a sweep once a table holds more than 4096 records.
 */
#include "LoginLimiter.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
// The sweep costs a pass over the whole table, so it only runs once a table has grown past this
// size. Below it, expired records stay until their own key is looked up again.
constexpr qsizetype PruneAbove = 4096; // records kept before the forgotten ones are swept out
constexpr std::chrono::milliseconds FirstDelay{500};
} // namespace

int TLoginLimiter::Failures(TRecords &records, const QString &key, TClock::time_point now)
{
    const auto it = records.find(key);
    if (it == records.end())
        return 0;
    // Expiry runs from the last failure, not the first, so each new failure moves the end of a
    // refusal further away. A record found expired is erased here, so Check also prunes.
    if (now - it->Last >= RefusalTime) {
        records.erase(it);
        return 0;
    }
    return it->Failures;
}

int TLoginLimiter::Count(TRecords &records, const QString &key, TClock::time_point now)
{
    // Sweeps only expired records, so a live count is never lost to the sweep.
    if (records.size() > PruneAbove)
        records.removeIf(
            [&](const TRecords::iterator &it) { return now - it->Last >= RefusalTime; });
    // The expired-or-absent case restarts at 1, not at the old count plus one.
    const int failures = Failures(records, key, now) + 1;
    records[key] = TRecord{failures, now};
    return failures;
}

std::chrono::milliseconds TLoginLimiter::DelayFor(int failures, TLimit limit)
{
    if (failures < limit.Free)
        return std::chrono::milliseconds(0);
    // Free 5, LongestDelay 4000 ms: failure 5 waits 500 ms, 6 waits 1000, 7 waits 2000, and 8 or
    // more would reach 4000. The cap of 8 doublings keeps the shift from overflowing for large
    // counts.
    const int doublings = std::min(failures - limit.Free, 8);
    return std::min(FirstDelay * (1 << doublings), limit.LongestDelay);
}

// An address never holds a line break, so the key cannot stand for another pair.
QString TLoginLimiter::PairKey(const QString &account, const QString &address)
{
    return account.toLower() + u'\n' + address;
}

TLoginLimiter::TVerdict TLoginLimiter::Check(const QString &account, const QString &address,
                                             TClock::time_point now)
{
    const bool known = !account.isEmpty();
    // The order matters: the first table at or over its RefuseAt refuses. Otherwise the longest
    // delay of the three wins, and an equal later one does not replace an earlier one.
    const struct {
        int Failures;
        TLimit Limit;
        QString Whose;
    } counts[] = {
        {known ? Failures(FAccountsFromAddresses, PairKey(account, address), now) : 0,
         AccountFromAddressLimit, u"for this account from this address"_s},
        {known ? Failures(FAccounts, account.toLower(), now) : 0, AccountLimit,
         u"for this account from all addresses"_s},
        {Failures(FAddresses, address, now), AddressLimit, u"from this address"_s},
    };
    TVerdict verdict;
    for (const auto &c : counts) {
        const QString why = u"%1 failed logins %2"_s.arg(c.Failures).arg(c.Whose);
        if (c.Failures >= c.Limit.RefuseAt)
            return TVerdict{true, std::chrono::milliseconds(0), why};
        if (const auto delay = DelayFor(c.Failures, c.Limit); delay > verdict.Delay)
            verdict = TVerdict{false, delay, why};
    }
    return verdict;
}

QString TLoginLimiter::Failed(const QString &account, const QString &address,
                              TClock::time_point now)
{
    QStringList reached;
    if (!account.isEmpty()) {
        Count(FAccounts, account.toLower(), now);
        // Equality, not >=, so only the failure that reaches a refusal produces a log line. Later
        // ones during the same refusal add nothing to the log.
        if (Count(FAccountsFromAddresses, PairKey(account, address), now)
            == AccountFromAddressLimit.RefuseAt)
            reached << u"account %1 from %2"_s.arg(account, address);
    }
    if (Count(FAddresses, address, now) == AddressLimit.RefuseAt)
        reached << u"address %1"_s.arg(address);
    if (reached.isEmpty())
        return {};
    return u"logins refused for %1 minutes after repeated failures: %2"_s.arg(RefusalTime.count())
        .arg(reached.join(u", "_s));
}

// The address count is kept on success, so one member's login does not wipe failures made against
// others from that address.
void TLoginLimiter::Succeeded(const QString &account, const QString &address)
{
    FAccounts.remove(account.toLower());
    FAccountsFromAddresses.remove(PairKey(account, address));
}
