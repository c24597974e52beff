/*
 * Keeps the bytes in one block, and every change of room goes through Resize. Resize frees the
 * block at zero, and when realloc fails it throws std::bad_alloc, leaving the old block and
 * capacity as they were. Reserve takes exactly the room asked for, while Grow at least doubles it.
 * Moves hand the block over and leave the source empty.
 */
#include "data/TByteBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "sys/HugePages.h"

namespace {

constexpr std::size_t kPrefaultBytes = 64 * 1024;

}  // namespace

TByteBuffer::TByteBuffer(TByteBuffer&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      size(std::exchange(other.size, 0)),
      capacity(std::exchange(other.capacity, 0))
{
}

TByteBuffer& TByteBuffer::operator=(TByteBuffer&& other) noexcept
{
    // Without the check, a self-move would free the block and then keep its freed pointer.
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
    // Room of some size is filled soon: its pages are mapped in one call.
    if (capacity - size >= kPrefaultBytes)
        PrefaultPages(data + size, data + capacity);
}

void TByteBuffer::Grow(std::size_t bytes)
{
    // From empty, Extend(10) asks for max(10, 0, 64) = 64 bytes; at size 60 of 64, Extend(10) asks
    // for max(70, 128, 64) = 128.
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
    // 300 goes out as 0xAC (44 with the top bit set), then 0x02.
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
