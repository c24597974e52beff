#pragma once
// The pairs of one run, from `start` to `end` in pair order, in chunks that
// the threads of the run take in order (the pieces of a TParallelRunner),
// and what became of each chunk. How far a chunk is stored and whether its
// thread is done with it can be read while the threads work.
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>

class TPairChunks {
public:
    TPairChunks(std::uint64_t start, std::uint64_t end, std::uint64_t size);

    std::uint64_t Count() const { return count; }
    std::uint64_t Begin(std::uint64_t c) const;
    std::uint64_t End(std::uint64_t c) const;
    // The chunk that holds the pair at `position`, start <= position < end.
    std::uint64_t ChunkOf(std::uint64_t position) const { return (position - start) / size; }

    // By the thread working on chunk c: `pairs` more of its pairs are
    // stored; its pair at the stopping place failed with `error`; it is
    // done with the chunk (after the last Stored or Failed).
    void Stored(std::uint64_t c, std::uint64_t pairs);
    void Failed(std::uint64_t c, std::exception_ptr error);
    void Release(std::uint64_t c);

    // Pairs stored in all chunks together.
    std::uint64_t PairsDone() const { return pairsDone.load(); }
    // Pairs of chunk c stored, from its beginning on; the values of those
    // pairs are visible to the reader once this has returned.
    std::uint64_t StoredIn(std::uint64_t c) const { return chunks[c].stored.load(std::memory_order_acquire); }
    // Whether the thread of chunk c is done with it; its error, if any, may
    // be read once this is true.
    bool Released(std::uint64_t c) const { return chunks[c].released.load(std::memory_order_acquire); }
    std::exception_ptr Error(std::uint64_t c) const { return c < count ? chunks[c].error : nullptr; }

    // Once every thread is done: the first chunk not finished (Count() when
    // all are), and how far the pairs are done without a gap.
    std::uint64_t FirstUnfinished() const;
    std::uint64_t DoneTo(std::uint64_t firstUnfinished) const;
    // The end of the first `chunks` chunks.
    std::uint64_t EndOfFirst(std::uint64_t chunks) const;

private:
    // Written by the one thread working on the chunk.
    struct TChunk {
        std::atomic<std::uint64_t> stored{0};
        std::atomic<bool> released{false};
        std::exception_ptr error;
    };

    const std::uint64_t start;
    const std::uint64_t end;
    const std::uint64_t size;
    const std::uint64_t count;
    std::unique_ptr<TChunk[]> chunks;
    std::atomic<std::uint64_t> pairsDone;
};
