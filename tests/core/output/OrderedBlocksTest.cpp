// Blocks made on several threads and taken in order.
#include "output/OrderedBlocks.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Block i: its number, then i % 7 padding characters, so that blocks take
// different times and sizes.
void MakeBlock(std::size_t index, std::string& out)
{
    out += std::to_string(index);
    out.append(index % 7 * 1000, '.');
    out += ';';
}

std::string Expected(std::size_t count)
{
    std::string all;
    for (std::size_t i = 0; i < count; ++i)
        MakeBlock(i, all);
    return all;
}

std::string Joined(std::size_t count, unsigned threads)
{
    std::string all;
    std::size_t nextIndex = 0;
    MakeBlocksInOrder(count, threads, MakeBlock, [&](std::size_t index, std::string_view text) {
        EXPECT_EQ(index, nextIndex++);
        all += text;
    });
    return all;
}

}  // namespace

TEST(OrderedBlocks, TakesEveryBlockInOrderAtAnyThreadCount)
{
    for (const unsigned threads : {0u, 1u, 2u, 3u, 8u}) {
        for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(5), std::size_t(500)})
            EXPECT_EQ(Joined(count, threads), Expected(count)) << threads << " threads, " << count << " blocks";
    }
}

// No more than two blocks a thread are made ahead of the one taken.
TEST(OrderedBlocks, MakesOnlyAFewBlocksAhead)
{
    std::atomic<std::size_t> made{0};
    std::size_t mostAhead = 0;
    MakeBlocksInOrder(
        200, 3,
        [&](std::size_t index, std::string& out) {
            out += std::to_string(index);
            ++made;
        },
        [&](std::size_t index, std::string_view) { mostAhead = std::max(mostAhead, made.load() - index); });
    EXPECT_LE(mostAhead, 6u);
}

TEST(OrderedBlocks, FirstFailureStopsTheRestAndReachesTheCaller)
{
    for (const unsigned threads : {1u, 4u}) {
        std::size_t takenCount = 0;
        EXPECT_THROW(MakeBlocksInOrder(
                         1000, threads,
                         [](std::size_t index, std::string& out) {
                             if (index == 30)
                                 throw std::runtime_error("cannot format");
                             out += "x";
                         },
                         [&](std::size_t, std::string_view) { ++takenCount; }),
                     std::runtime_error);
        EXPECT_LE(takenCount, 30u);  // none past the failing block

        EXPECT_THROW(MakeBlocksInOrder(1000, threads, MakeBlock,
                                       [](std::size_t index, std::string_view) {
                                           if (index == 10)
                                               throw std::runtime_error("cannot write");
                                       }),
                     std::runtime_error);
    }
}

// With the system out of threads (a user process limit of one or two), the
// blocks are made by the threads there are, or by the caller alone.
TEST(OrderedBlocks, ThreadsThatCannotStartMeanFewerThreads)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a user of its own to bound the number of threads (run as root)";
    for (const rlim_t processes : {rlim_t(1), rlim_t(2)}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit limit{processes, processes};
            // A user id nothing else runs as, so that this child is its only process.
            constexpr uid_t kLoneUser = 54321;
            if (::setgid(kLoneUser) != 0 || ::setuid(kLoneUser) != 0 || ::setrlimit(RLIMIT_NPROC, &limit) != 0)
                _exit(100);
            _exit(Joined(300, 4) == Expected(300) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << processes << " processes (100: could not set up)";
    }
}
