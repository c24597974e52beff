#include "data/TByteBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

TByteBuffer::TByteBuffer(TByteBuffer&& other) noexcept
    : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)),
      capacity(std::exchange(other.capacity, 0))
{
}

TByteBuffer& TByteBuffer::operator=(TByteBuffer&& other) noexcept
{
    if (this != &other) {
        std::free(data);
        data = std::exchange(other.data, nullptr);
        size = std::exchange(other.size, 0);
        capacity = std::exchange(other.capacity, 0);
    }
    return *this;
}

TByteBuffer::~TByteBuffer()
{
    std::free(data);
}

void TByteBuffer::Resize(std::size_t newCapacity)
{
    if (newCapacity == 0) {
        std::free(data);
        data = nullptr;
        capacity = 0;
        return;
    }
    void* moved = std::realloc(data, newCapacity);
    if (moved == nullptr)
        throw std::bad_alloc();
    data = static_cast<char*>(moved);
    capacity = newCapacity;
}

void TByteBuffer::Reserve(std::size_t bytes)
{
    if (bytes <= capacity)
        return;
    Resize(bytes);
#if defined(MADV_POPULATE_WRITE)
    // The first touch of each page costs a trap of its own on a virtual
    // machine; one call maps them all. A hint: nothing changes but the speed.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(data + size) + page - 1) / page * page;
    const auto last = reinterpret_cast<std::uintptr_t>(data + capacity) / page * page;
    if (last > first + 16 * page)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

void TByteBuffer::Grow(std::size_t bytes)
{
    Resize(std::max({size + bytes, capacity * 2, std::size_t{64}}));
}

void TByteBuffer::Append(const void* bytes, std::size_t count)
{
    if (count > 0)
        std::memcpy(Extend(count), bytes, count);
}

void TByteBuffer::ShrinkToFit()
{
    if (capacity > size)
        Resize(size);
}

void TByteBuffer::PushLongCount(std::size_t count)
{
    while (count >= 0x80) {
        Push(static_cast<char>((count & 0x7F) | 0x80));
        count >>= 7;
    }
    Push(static_cast<char>(count));
}

std::size_t ReadCount(const char*& at)
{
    std::size_t count = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        count |= std::size_t{byte & 0x7Fu} << shift;
        if (byte < 0x80)
            return count;
    }
}
