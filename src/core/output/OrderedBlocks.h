#pragma once
// Blocks of text made by several threads and taken in order, with a bounded
// number of blocks in memory at any time.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// make(index, out) appends block `index` to the empty `out`, on any thread;
// take(index, text) receives the blocks 0..count-1 in order, on the calling
// thread. Up to `threads` threads make blocks (0: one per core), at most two
// blocks each ahead of take. A thread that cannot be started means fewer
// threads; with one thread, or none at all, the calling thread makes every
// block itself.
// An exception from make or take stops the others and reaches the caller:
// of several, the one of the earliest block.
void MakeBlocksInOrder(std::size_t count, unsigned threads,
                       const std::function<void(std::size_t index, std::string& out)>& make,
                       const std::function<void(std::size_t index, std::string_view text)>& take);
