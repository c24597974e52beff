/*
 * Each pass hands write() what is left, drops the bytes it took, retries on EINTR and stops at any
 * other failure.
 */
#include "sys/WriteAll.h"

#include <unistd.h>

#include <cerrno>

int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;  // no progress and no reason: do not spin
        // n never exceeds bytes.size(), so the prefix removal stays in range.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}
