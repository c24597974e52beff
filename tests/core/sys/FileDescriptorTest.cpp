// The descriptor owner and the write-all loop.
#include "sys/TFileDescriptor.h"
#include "sys/WriteAll.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>

namespace {

bool IsOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

}  // namespace

TEST(TFileDescriptor, ClosesOnceWhereverItEndsUp)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        TFileDescriptor reader(ends[0]);
        TFileDescriptor writer(ends[1]);
        TFileDescriptor moved(std::move(reader));
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(moved.Get(), ends[0]);
        writer = std::move(moved);  // closes the writing end
        EXPECT_FALSE(IsOpen(ends[1]));
        EXPECT_TRUE(IsOpen(ends[0]));
        EXPECT_EQ(writer.Close(), 0);
        EXPECT_FALSE(IsOpen(ends[0]));
        EXPECT_EQ(writer.Close(), 0);  // nothing left to close
    }
}

// More than a pipe holds at once: the loop goes on after short writes; a
// reader that is gone gives its errno instead of a signal or a spin.
TEST(WriteAll, WritesEverythingOrSaysWhy)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    TFileDescriptor reader(ends[0]);
    TFileDescriptor writer(ends[1]);
    const std::string bytes(1 << 20, 'x');
    std::string received;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        reader.Close();
        _exit(WriteAll(writer.Get(), bytes) == 0 ? 0 : 1);
    }
    writer.Close();
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(reader.Get(), buffer, sizeof buffer)) > 0)
        received.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(received, bytes);

    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    TFileDescriptor orphan(ends[1]);
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(WriteAll(orphan.Get(), "x"), EPIPE);
    std::signal(SIGPIPE, previous);
}
