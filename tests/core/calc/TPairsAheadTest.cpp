// Pairs computed ahead of the cursor by worker threads: revealed in order,
// stopped at the first failing pair, and no work left once stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProbeCalculator.h"
#include "calc/TCalculator.h"
#include "calc/TPairsAhead.h"

namespace {

using namespace std::chrono_literals;

// Every pair before the cursor holds its value, every pair after it reads 0.
void ExpectShownUpToTheCursor(const TProbeCalculator& calc)
{
    // The mirrored cell (j,i) is read, so the lower half must follow the cursor too.
    const std::vector<Pair> order = PairOrder(calc.GetPersonCount());
    for (std::size_t s = 0; s < order.size(); ++s) {
        const auto [i, j] = order[s];
        ASSERT_EQ(calc.GetValue(j, i), s < calc.GetPairsDone() ? TProbeCalculator::Expected(i, j) : 0)
            << i << "," << j << " with the cursor at " << calc.GetPairsDone();
    }
}

// Reveals until the workers are done; the cursor never goes back.
void RevealAll(TPairsAhead& ahead, const TCalculator& calc)
{
    std::uint64_t last = calc.GetPairsDone();
    for (bool done = false; !done;) {
        // WaitUntil reports whether the workers are done, otherwise returning at the 2ms deadline.
        // Each round reveals what is ready, and Reveal's result must match the calculator's
        // cursor.
        done = ahead.WaitUntil(std::chrono::steady_clock::now() + 2ms);
        const std::uint64_t cursor = ahead.Reveal();
        ASSERT_GE(cursor, last);
        ASSERT_EQ(cursor, calc.GetPairsDone());
        last = cursor;
    }
}

TEST(PairsAhead, RevealsEveryPairInOrderOnAnyThreadCount)
{
    // Thread count 0 is included. 5 Steps first make the workers start from a cursor other than 0.
    for (unsigned threads : {1u, 2u, 3u, 0u}) {
        for (int stepsFirst : {0, 5}) {
            TProbeCalculator calc(80, true);
            for (int s = 0; s < stepsFirst; ++s)
                calc.Step();
            {
                // Leaving this scope destroys ahead once everything is revealed.
                TPairsAhead ahead(calc, threads);
                RevealAll(ahead, calc);
                EXPECT_EQ(ahead.GetRunningWorkers(), 0u);
            }
            EXPECT_EQ(calc.GetPairsDone(), calc.GetPairCount()) << threads << " threads";
            // The call count equals the pair count, so no pair was computed twice, including the 5
            // stepped before.
            EXPECT_EQ(calc.CallCount(), static_cast<int>(calc.GetPairCount()));
            ExpectShownUpToTheCursor(calc);
        }
    }
    // Nothing left to do: no worker, nothing to reveal.
    TProbeCalculator done(3, true);
    done.RunAll(1);
    // All 3 pairs of 3 persons are done, so no worker runs and Reveal returns 3 at once.
    TPairsAhead ahead(done);
    EXPECT_EQ(ahead.GetRunningWorkers(), 0u);
    EXPECT_EQ(ahead.Reveal(), 3u);
}

TEST(PairsAhead, StopsAtTheFirstFailingPair)
{
    const std::vector<Pair> order = PairOrder(100);
    const Pair failing{40, 60};
    // The index of (40,60) in the order, which is also the count of pairs before it.
    const auto at = static_cast<std::uint64_t>(std::find(order.begin(), order.end(), failing) - order.begin());
    for (unsigned threads : {1u, 2u, 4u}) {
        TProbeCalculator calc(100, true);
        calc.failing = failing;
        TPairsAhead ahead(calc, threads);
        try {
            RevealAll(ahead, calc);
            ADD_FAILURE() << "no error with " << threads << " threads";
        } catch (const EFloatingPointError& e) {
            // The probe's failing pair reports an Overflow fault.
            EXPECT_EQ(e.Fault(), TFloatingPointFault::Overflow);
        }
        EXPECT_EQ(calc.GetPairsDone(), at);
        // The cursor stays on the failing pair.
        EXPECT_THROW(ahead.Reveal(), EFloatingPointError);
        EXPECT_EQ(calc.GetPairsDone(), at);
        ahead.Stop();
        EXPECT_EQ(ahead.GetRunningWorkers(), 0u);
        ExpectShownUpToTheCursor(calc);

        // Step goes on from the failing pair.
        calc.failing = {-1, -1};
        calc.Step();
        // The Step computes the failing pair itself and moves the cursor one on.
        EXPECT_EQ(calc.GetPairsDone(), at + 1);
        EXPECT_EQ(calc.GetValue(failing.first, failing.second), TProbeCalculator::Expected(40, 60));
    }
}

TEST(PairsAhead, StoppedOrDestroyedItLeavesNoWorkRunning)
{
    for (const bool destroy : {false, true}) {
        TProbeCalculator calc(60, true);
        // 1ms per pair keeps the 1770 pairs of 60 persons far from done when the run is stopped.
        calc.delay = 1ms;
        auto ahead = std::make_unique<TPairsAhead>(calc, 2);
        while (ahead->Reveal() < 10)
            ahead->WaitUntil(std::chrono::steady_clock::now() + 1ms);
        if (destroy) {
            // Destroying without calling Stop must stop the workers as well.
            ahead.reset();
        } else {
            ahead->Stop();
            EXPECT_EQ(ahead->GetRunningWorkers(), 0u);
        }
        const std::uint64_t cursor = calc.GetPairsDone();
        const int calls = calc.CallCount();
        EXPECT_LT(calls, static_cast<int>(calc.GetPairCount())) << "the run was not stopped midway";
        // The 5ms pause would let a still running worker compute more, so the call count and
        // cursor must not change.
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(calc.CallCount(), calls) << "a pair was computed after the stop";
        EXPECT_EQ(calc.GetPairsDone(), cursor);
        ExpectShownUpToTheCursor(calc);

        // The calculation goes on from the cursor.
        calc.delay = 0us;
        // RunAll finishes from the cursor, and every pair is then shown.
        calc.RunAll(2);
        ExpectShownUpToTheCursor(calc);
        EXPECT_EQ(calc.GetPairsDone(), calc.GetPairCount());
    }
}

}  // namespace
