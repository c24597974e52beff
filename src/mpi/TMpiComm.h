#pragma once
// The messages of tavrin-matrix-mpi between its processes: byte strings of
// any length, sent whole and received whole, over MPI_COMM_WORLD. Numbers
// travel as their bytes, long doubles too, so that every process sees the
// very bits another computed; nothing is combined by the MPI library.
#include <cstdint>
#include <string>
#include <string_view>

class TMpiComm {
public:
    TMpiComm();

    int Rank() const { return rank; }
    int Size() const { return size; }

    // Each returns once its part is done; a wait polls for a short while,
    // then sleeps between looks, so that a waiting process leaves the
    // processor to the others.
    // Returns once `bytes` may be reused.
    void Send(int to, int tag, std::string_view bytes) const;
    std::string Receive(int from, int tag) const;
    // Sends `out` to `to` while receiving from `from`: the two may be the
    // same process, and every process of a ring may do this at once.
    std::string Exchange(int to, std::string_view out, int from, int tag) const;
    // Rank 0's bytes on every process.
    std::string Broadcast(std::string bytes) const;

    // Every process's `mine`, in rank order, on every process.
    std::string FirstError(const std::string& mine) const;
    // The smallest of every process's value, on every process.
    int Min(int mine) const;
    // The sum of every process's count, on every process (whole numbers:
    // the same in any order).
    std::uint64_t Sum(std::uint64_t mine) const;

private:
    int rank = 0;
    int size = 1;
};

// Bytes of plain values, appended and read back in order.
class TWireWriter {
public:
    template<class T>
    void Put(const T& value)
    {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    // A long double by its 10 significant bytes (the rest is padding).
    void PutLongDouble(long double value) { bytes.append(reinterpret_cast<const char*>(&value), 10); }
    void PutBytes(std::string_view text)
    {
        Put<std::uint64_t>(text.size());
        bytes.append(text);
    }
    std::string& Bytes() { return bytes; }

private:
    std::string bytes;
};

class TWireReader {
public:
    explicit TWireReader(std::string_view bytes) : bytes(bytes) { }
    template<class T>
    T Get()
    {
        T value{};
        Take(&value, sizeof value);
        return value;
    }
    long double GetLongDouble()
    {
        long double value = 0;
        Take(&value, 10);
        return value;
    }
    std::string_view GetBytes()
    {
        const auto length = Get<std::uint64_t>();
        Check(length);
        const std::string_view text = bytes.substr(at, length);
        at += length;
        return text;
    }
    bool AtEnd() const { return at == bytes.size(); }

private:
    void Check(std::size_t length) const;
    void Take(void* out, std::size_t length);

    std::string_view bytes;
    std::size_t at = 0;
};
