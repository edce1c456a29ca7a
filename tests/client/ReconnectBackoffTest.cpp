/*
 * Checks the reconnect pause in three ways: a table pins the formula for given attempts and
 * jitter, a random run checks the bounds and spread of each pause, and a fixed source checks
 * holding at the longest pause and resetting.
 */
#include "client/ReconnectBackoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

struct TPauseCase {
    int Attempt;
    double Jitter;
    int PauseMs;
};

class ReconnectPause : public ::testing::TestWithParam<TPauseCase> {};

TEST_P(ReconnectPause, DoublesFromOneSecondToAMinuteAndJitterTakesOffUpToHalf)
{
    EXPECT_EQ(TReconnectBackoff::PauseMs(GetParam().Attempt, GetParam().Jitter),
              GetParam().PauseMs);
}

// Doubling from 1000 reaches 64000 at attempt 6, which is capped to 60000. Jitter takes off that
// share of half the pause, so 0.5 at 1000 gives 1000 - 250 = 750 and 0.999 gives 501. A negative
// attempt or jitter acts as zero, and jitter 7.0 gives the same 500 as a full half.
INSTANTIATE_TEST_SUITE_P(Table, ReconnectPause,
                         ::testing::Values(TPauseCase{0, 0.0, 1000}, TPauseCase{1, 0.0, 2000},
                                           TPauseCase{2, 0.0, 4000}, TPauseCase{5, 0.0, 32000},
                                           TPauseCase{6, 0.0, 60000}, TPauseCase{7, 0.0, 60000},
                                           TPauseCase{1000, 0.0, 60000}, TPauseCase{0, 0.5, 750},
                                           TPauseCase{6, 0.5, 45000}, TPauseCase{0, 0.999, 501},
                                           TPauseCase{6, 1.0, 30000}, TPauseCase{-3, 0.0, 1000},
                                           TPauseCase{0, -1.0, 1000}, TPauseCase{0, 7.0, 500}));

TEST(ReconnectBackoff, RandomPausesStayWithinTheirBoundsAndSpread)
{
    TReconnectBackoff backoff;
    std::vector<int> firsts;
    for (int run = 0; run < 200; ++run) {
        backoff.Reset();
        for (int attempt = 0; attempt < 12; ++attempt) {
            // This is the pause without jitter, for example 1000 << 6 = 64000 capped to 60000. A
            // random pause must lie above half of it and at most all of it.
            const int whole = std::min(1000 << std::min(attempt, 6), 60000);
            const int pause = backoff.NextPauseMs();
            ASSERT_GT(pause, whole / 2);
            ASSERT_LE(pause, whole);
            if (attempt == 0)
                firsts.push_back(pause);
        }
    }
    const auto [low, high] = std::minmax_element(firsts.begin(), firsts.end());
    EXPECT_GT(*high - *low, 250) << "the first pauses of many clients spread over the half second";
}

TEST(ReconnectBackoff, HoldingAtTheLongestAndResetting)
{
    // A source that always returns 0.0 removes the jitter, so each pause is the whole doubled
    // value.
    TReconnectBackoff backoff([] { return 0.0; });
    EXPECT_EQ(backoff.NextPauseMs(), 1000);
    EXPECT_EQ(backoff.NextPauseMs(), 2000);
    backoff.HoldAtLongest();
    EXPECT_EQ(backoff.NextPauseMs(), 60000);
    EXPECT_EQ(backoff.NextPauseMs(), 60000);
    backoff.Reset();
    EXPECT_EQ(backoff.Attempts(), 0);
    EXPECT_EQ(backoff.NextPauseMs(), 1000);
}
