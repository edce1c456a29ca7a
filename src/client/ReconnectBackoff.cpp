/*
 * Gives reconnect pauses that double with each attempt up to a cap, less a jitter share.
 * NextPauseMs reads the attempt count and advances it, HoldAtLongest jumps it to the cap, and
 * Reset starts over.
 */
#include "client/ReconnectBackoff.h"

#include <QRandomGenerator>

#include <algorithm>
#include <utility>

namespace {
// 2^6 s passes the longest pause: later attempts need no larger shift.
constexpr int LastDoubling = 6;
} // namespace

TReconnectBackoff::TReconnectBackoff(TJitter Jitter) : FJitter(std::move(Jitter))
{
    if (!FJitter)
        FJitter = [] { return QRandomGenerator::global()->generateDouble(); };
}

int TReconnectBackoff::PauseMs(int Attempt, double Jitter)
{
    const int doublings = std::clamp(Attempt, 0, LastDoubling);
    const int whole = std::min(FirstPauseMs << doublings, LongestPauseMs);
    // For attempt 3 with jitter 0.5, 8000 ms less 2000 gives 6000. Attempt 6 gives 64000, which
    // the cap cuts to 60000.
    return whole - int(whole * std::clamp(Jitter, 0.0, 1.0) / 2);
}

int TReconnectBackoff::NextPauseMs()
{
    return PauseMs(FAttempts++, FJitter());
}

void TReconnectBackoff::HoldAtLongest()
{
    FAttempts = std::max(FAttempts, LastDoubling);
}

void TReconnectBackoff::Reset()
{
    FAttempts = 0;
}
