#include "LoginLimiter.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
constexpr qsizetype PruneAbove = 4096; // records kept before the forgotten ones are swept out
constexpr std::chrono::milliseconds FirstDelay{500};
constexpr std::chrono::milliseconds LongestDelay{4000};
} // namespace

int TLoginLimiter::Failures(TRecords &records, const QString &key, TClock::time_point now)
{
    const auto it = records.find(key);
    if (it == records.end())
        return 0;
    if (now - it->Last >= RefusalTime) {
        records.erase(it);
        return 0;
    }
    return it->Failures;
}

void TLoginLimiter::Count(TRecords &records, const QString &key, TClock::time_point now)
{
    if (records.size() > PruneAbove)
        records.removeIf(
            [&](const TRecords::iterator &it) { return now - it->Last >= RefusalTime; });
    const int before = Failures(records, key, now);
    records[key] = TRecord{before + 1, now};
}

std::chrono::milliseconds TLoginLimiter::DelayFor(int failures, TLimit limit)
{
    if (failures < limit.Free)
        return std::chrono::milliseconds(0);
    const int doublings = std::min(failures - limit.Free, 8);
    return std::min(FirstDelay * (1 << doublings), LongestDelay);
}

TLoginLimiter::TVerdict TLoginLimiter::Check(const QString &account, const QString &address,
                                             TClock::time_point now)
{
    const int byAccount = account.isEmpty() ? 0 : Failures(FAccounts, account.toLower(), now);
    const int byAddress = Failures(FAddresses, address, now);
    TVerdict verdict;
    if (byAccount >= AccountLimit.RefuseAt)
        verdict.Why = u"%1 failed logins for this account"_s.arg(byAccount);
    else if (byAddress >= AddressLimit.RefuseAt)
        verdict.Why = u"%1 failed logins from this address"_s.arg(byAddress);
    verdict.Refused = !verdict.Why.isEmpty();
    if (!verdict.Refused)
        verdict.Delay =
            std::max(DelayFor(byAccount, AccountLimit), DelayFor(byAddress, AddressLimit));
    return verdict;
}

QString TLoginLimiter::Failed(const QString &account, const QString &address,
                              TClock::time_point now)
{
    QStringList reached;
    if (!account.isEmpty()) {
        Count(FAccounts, account.toLower(), now);
        if (FAccounts[account.toLower()].Failures == AccountLimit.RefuseAt)
            reached << u"account %1"_s.arg(account);
    }
    Count(FAddresses, address, now);
    if (FAddresses[address].Failures == AddressLimit.RefuseAt)
        reached << u"address %1"_s.arg(address);
    if (reached.isEmpty())
        return {};
    return u"logins refused for %1 minutes after repeated failures: %2"_s.arg(RefusalTime.count())
        .arg(reached.join(u", "_s));
}

void TLoginLimiter::Succeeded(const QString &account)
{
    FAccounts.remove(account.toLower());
}
