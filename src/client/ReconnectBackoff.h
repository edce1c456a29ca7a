#pragma once

#include <functional>

// The pauses between attempts to reach the server again: 1 s, 2 s, 4 s, … at most 60 s, each
// shortened by a random part of up to half, so that many clients cut off together do not return
// in step.
class TReconnectBackoff {
public:
    static constexpr int FirstPauseMs = 1000;
    static constexpr int LongestPauseMs = 60000;

    // A number in [0, 1): 0 keeps the whole pause, values near 1 halve it.
    using TJitter = std::function<double()>;

    explicit TReconnectBackoff(TJitter Jitter = {}); // empty: uniformly random
    // The pause before attempt `Attempt` (0 for the first) with the given jitter.
    static int PauseMs(int Attempt, double Jitter);

    int NextPauseMs();    // the pause before the next attempt; counts that attempt
    void HoldAtLongest(); // every further pause is the longest one
    void Reset();
    int Attempts() const { return FAttempts; }

private:
    TJitter FJitter;
    int FAttempts = 0;
};
