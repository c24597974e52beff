// The parallel runner: every piece once, the earliest failure, progress on
// the calling thread that can stop the run, and fewer threads when some
// cannot start.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "run/TParallelRunner.h"

namespace {

using namespace std::chrono_literals;

// Each case picks how one run should end; the switch in the test checks that outcome, and
// ThreadsCannotStart also caps how many helpers may start.
enum class TCase { NoError, FailingPiece, ProgressThrows, ThreadsCannotStart };

// Thrown by the progress callback on its third call; Run must pass it on to the caller unchanged.
struct TProgressStop { };

TRunOptions Threads(unsigned threads)
{
    TRunOptions options;
    options.Threads = threads;
    return options;
}

// What the pieces of one run did.
struct TRecord {
    // Each vector holds one zeroed atomic per piece. Atomics cannot be copied or moved, so the
    // vectors are sized here and never resized.
    explicit TRecord(std::size_t count) : ran(count), finished(count) { }

    // How many times each piece was entered; the test requires at most one entry per piece.
    std::vector<std::atomic<int>> ran;
    // Counts only pieces that got through all four steps without stopping or throwing.
    std::vector<std::atomic<int>> finished;
    // Guards the thread set, which pieces fill from several threads at once.
    std::mutex mutex;
    std::set<std::thread::id> threads;
};

class ParallelRunner : public ::testing::TestWithParam<std::tuple<unsigned, TCase>> { };

TEST_P(ParallelRunner, RunsEveryPieceOnceAndEndsAsTheCaseSays)
{
    const auto [threads, which] = GetParam();
    constexpr std::size_t Count = 120;
    // Two pieces fail; the lower one's error is the one that reaches the caller.
    constexpr std::size_t Failing = 40;
    // Because 90 is above 40, piece 90's message must never be what Run throws, even when piece 90
    // fails first in time.
    constexpr std::size_t LaterFailing = 90;
    TRecord record(Count);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> progressCalls{0};
    // Once a call comes from another thread, the || keeps this true.
    std::atomic<bool> progressElsewhere{false};

    TRunOptions options;
    options.Threads = threads;
    // Only the ProgressThrows case sets a nonzero interval, yet every case expects at least one
    // progress call.
    options.ProgressInterval = which == TCase::ProgressThrows ? 1ms : 0ms;
    options.Progress = [&] {
        progressElsewhere = progressElsewhere || std::this_thread::get_id() != caller;
        ++progressCalls;
        if (which == TCase::ProgressThrows && progressCalls == 3)
            throw TProgressStop();
    };
    // This stays in scope for the whole run, so its limit covers Run. With a limit of 1, the test
    // allows at most two threads: the caller's and one helper's.
    std::optional<TParallelRunner::TFailingStarts> failingStarts;
    if (which == TCase::ThreadsCannotStart)
        failingStarts.emplace(1);  // one helper at most

    TParallelRunner runner(
        Count,
        [&](TParallelRunner::TPiece& piece) {
            const std::size_t k = piece.Index();
            ++record.ran[k];
            {
                std::lock_guard lock(record.mutex);
                record.threads.insert(std::this_thread::get_id());
            }
            // Stopping is checked before each of the four 50us steps. A stopped piece returns
            // early and is never counted as finished.
            for (int step = 0; step < 4; ++step) {
                if (piece.Stopping())
                    return;
                std::this_thread::sleep_for(50us);
                piece.Tick();
            }
            // The throw comes after the steps, so a failing piece never counts as finished.
            if (which == TCase::FailingPiece && (k == Failing || k == LaterFailing))
                throw std::runtime_error("piece " + std::to_string(k));
            ++record.finished[k];
        },
        options);

    switch (which) {
    case TCase::NoError:
    case TCase::ThreadsCannotStart:
        EXPECT_TRUE(runner.Run());
        for (std::size_t k = 0; k < Count; ++k)
            ASSERT_EQ(record.finished[k], 1) << "piece " << k;
        break;
    case TCase::FailingPiece:
        try {
            runner.Run();
            // Reached only if Run returned instead of throwing.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "piece 40");
        }
        // Every piece before the failing one ran to its end.
        for (std::size_t k = 0; k < Failing; ++k)
            ASSERT_EQ(record.finished[k], 1) << "piece " << k;
        break;
    case TCase::ProgressThrows:
        EXPECT_THROW(runner.Run(), TProgressStop);
        // Fewer than 120 finished pieces shows that the progress exception ended the run.
        EXPECT_LT(std::count(record.finished.begin(), record.finished.end(), 1), static_cast<long>(Count))
            << "the run was not stopped";
        break;
    }
    // The limit is at most one, not exactly one, because a stopped or failed run may skip pieces.
    for (std::size_t k = 0; k < Count; ++k)
        ASSERT_LE(record.ran[k], 1) << "piece " << k;
    EXPECT_FALSE(progressElsewhere) << "progress called off the calling thread";
    EXPECT_GT(progressCalls, 0);
    const unsigned most = TParallelRunner::ThreadsFor(threads);
    // Whenever ThreadsFor gives 2 or more, the capped case allows at most 2 threads.
    EXPECT_LE(record.threads.size(), which == TCase::ThreadsCannotStart ? std::min(2u, most) : most);
    // After Run returns or throws, no helper may still be running.
    EXPECT_EQ(runner.RunningHelpers(), 0u);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<unsigned, TCase>>& info)
{
    // The names are indexed by the enum's underlying value, so their order must follow TCase's
    // declaration.
    static const char* const names[] = {"NoError", "FailingPiece", "ProgressThrows", "ThreadsCannotStart"};
    const unsigned threads = std::get<0>(info.param);
    // For example, (3u, FailingPiece) gives "3Threads_FailingPiece", and (0u, NoError) gives
    // "AllCores_NoError".
    return (threads == 0 ? std::string("AllCores") : std::to_string(threads) + "Threads") + "_" +
        names[static_cast<int>(std::get<1>(info.param))];
}

// Four thread counts times four cases makes 16 tests.
INSTANTIATE_TEST_SUITE_P(Cases, ParallelRunner,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 0u),
                                            ::testing::Values(TCase::NoError, TCase::FailingPiece,
                                                              TCase::ProgressThrows, TCase::ThreadsCannotStart)),
                         CaseName);

TEST(ParallelRunnerStarts, NoThreadAtAllLeavesTheWorkToTheCaller)
{
    // With no thread able to start, Run still does all 50 pieces, and only the caller's thread is
    // seen.
    const TParallelRunner::TFailingStarts noThreads(0);
    std::vector<std::atomic<int>> ran(50);
    std::set<std::thread::id> seen;
    std::mutex mutex;
    TParallelRunner runner(
        ran.size(),
        [&](TParallelRunner::TPiece& piece) {
            ++ran[piece.Index()];
            std::lock_guard lock(mutex);
            seen.insert(std::this_thread::get_id());
        },
        Threads(4));
    EXPECT_TRUE(runner.Run());
    EXPECT_EQ(std::count(ran.begin(), ran.end(), 1), 50);
    EXPECT_EQ(seen, std::set<std::thread::id>{std::this_thread::get_id()});

    TParallelRunner background(
        3, [](TParallelRunner::TPiece&) {}, Threads(2));
    // When no helper can start, Start reports zero helpers.
    EXPECT_EQ(background.Start(), 0u);
}

TEST(ParallelRunnerStarts, WorkThatIsNotThreadSafeStaysOnOneThread)
{
    std::set<std::thread::id> seen;
    TRunOptions options = Threads(4);
    options.ThreadSafe = false;
    TParallelRunner runner(
        200, [&](TParallelRunner::TPiece&) { seen.insert(std::this_thread::get_id()); }, options);
    EXPECT_TRUE(runner.Run());
    EXPECT_EQ(seen.size(), 1u);
}

// Piece 0 is cut short by a stop after piece 1 has failed: the run ended
// before the failing piece's turn, so the stop's exception is the outcome.
TEST(ParallelRunnerStop, APieceCutShortBeforeAFailureGivesTheStopsException)
{
    std::atomic<bool> oneFailed{false};
    TRunOptions options = Threads(2);
    options.ProgressInterval = 1ms;
    options.Progress = [] { throw TProgressStop(); };
    TParallelRunner runner(
        2,
        [&](TParallelRunner::TPiece& piece) {
            if (piece.Index() == 1) {
                oneFailed = true;
                throw std::runtime_error("late");
            }
            // Piece 0 waits until piece 1 has thrown, so the failure comes first in time.
            while (!oneFailed)
                std::this_thread::sleep_for(100us);
            // The piece then ticks until the throwing progress callback stops the run.
            while (!piece.Stopping()) {
                piece.Tick();
                std::this_thread::sleep_for(100us);
            }
        },
        options);
    EXPECT_THROW(runner.Run(), TProgressStop);
}

TEST(ParallelRunnerStop, AStopFromOutsideEndsTheRunWithoutAnError)
{
    std::stop_source stop;
    std::atomic<int> ran{0};
    TParallelRunner runner(
        1000,
        [&](TParallelRunner::TPiece& piece) {
            if (++ran == 20)
                stop.request_stop();
            // Piece 999 spins until it is stopped, so the run cannot end normally.
            while (piece.Index() == 999 && !piece.Stopping()) { }
        },
        [&] {
            TRunOptions options = Threads(3);
            options.Stop = stop.get_token();
            return options;
        }());
    // An outside stop makes Run return false instead of throwing.
    EXPECT_FALSE(runner.Run());
    EXPECT_LT(ran, 1000);
}

TEST(ParallelRunnerBackground, RunsOnHelpersUntilDoneOrStopped)
{
    std::vector<std::atomic<int>> ran(300);
    TParallelRunner runner(
        ran.size(), [&](TParallelRunner::TPiece& piece) { ++ran[piece.Index()]; }, Threads(2));
    EXPECT_GE(runner.Start(), 1u);
    // WaitUntil is polled with 1ms deadlines until it reports that the run is done.
    while (!runner.WaitUntil(std::chrono::steady_clock::now() + 1ms)) { }
    EXPECT_EQ(runner.RunningHelpers(), 0u);
    // Finish reports success once every piece has run.
    EXPECT_TRUE(runner.Finish());
    EXPECT_EQ(std::count(ran.begin(), ran.end(), 1), 300);

    std::atomic<int> begun{0};
    TParallelRunner endless(
        1000000,
        [&](TParallelRunner::TPiece& piece) {
            ++begun;
            while (!piece.Stopping())
                std::this_thread::sleep_for(100us);
        },
        Threads(2));
    ASSERT_GE(endless.Start(), 1u);
    while (begun == 0)
        std::this_thread::sleep_for(100us);
    endless.Stop();
    EXPECT_EQ(endless.RunningHelpers(), 0u);
    // Each of at most two helpers stays in its first piece until Stop, so at most two pieces
    // begin.
    EXPECT_LE(begun, 2);
}

}  // namespace
