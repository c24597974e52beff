#pragma once
// A growing run of bytes in one block of the C heap. Growing and giving back
// room go through realloc, which moves nothing when the block can change in
// place: always when it shrinks, often when it grows at the end of the heap
// or is a mapping of its own.
#include <cstddef>

class TByteBuffer {
public:
    TByteBuffer() = default;
    TByteBuffer(TByteBuffer&& other) noexcept;
    TByteBuffer& operator=(TByteBuffer&& other) noexcept;
    TByteBuffer(const TByteBuffer&) = delete;
    TByteBuffer& operator=(const TByteBuffer&) = delete;
    ~TByteBuffer();

    // Room for `bytes` bytes in all; throws std::bad_alloc.
    void Reserve(std::size_t bytes);
    // Makes the buffer `bytes` longer and returns where the new bytes,
    // whose values are unspecified, begin.
    char* Extend(std::size_t bytes)
    {
        if (bytes > capacity - size)
            Grow(bytes);
        char* at = data + size;
        size += bytes;
        return at;
    }
    void Append(const void* bytes, std::size_t count);
    void Push(char byte) { *Extend(1) = byte; }
    // A count or a length as 7-bit groups, low first, all but the last with
    // the top bit set: one byte below 128.
    void PushCount(std::size_t count)
    {
        if (count < 0x80)
            Push(static_cast<char>(count));
        else
            PushLongCount(count);
    }
    // Gives back the room beyond the bytes.
    void ShrinkToFit();

    const char* Data() const { return data; }
    std::size_t Size() const { return size; }
    std::size_t Capacity() const { return capacity; }

private:
    void Resize(std::size_t newCapacity);
    // Room for `bytes` more, at least twice the room there was.
    void Grow(std::size_t bytes);
    void PushLongCount(std::size_t count);

    char* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
};

// A count that PushCount wrote at `at`; `at` is left behind it.
std::size_t ReadCount(const char*& at);
