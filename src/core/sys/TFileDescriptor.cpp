/*
 * Closing and moving of one owned descriptor: a move leaves the source at -1, so only one object
 * ever closes a given descriptor, and only Close() reports the error from close().
 */
#include "sys/TFileDescriptor.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

TFileDescriptor::~TFileDescriptor()
{
    if (fd >= 0)
        ::close(fd);
}

TFileDescriptor::TFileDescriptor(TFileDescriptor&& other) noexcept : fd(std::exchange(other.fd, -1))
{
}

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept
{
    // Self-assignment must skip this block, or it would close the very descriptor it keeps.
    if (this != &other) {
        if (fd >= 0)
            ::close(fd);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

int TFileDescriptor::Close()
{
    if (fd < 0)
        return 0;
    // The descriptor is gone whatever close() says, EINTR included.
    const int result = ::close(std::exchange(fd, -1));
    return result == 0 ? 0 : errno;
}
