#include "output/OrderedBlocks.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "run/TParallelRunner.h"

namespace {

struct TSlot {
    std::string text;
    bool ready = false;
};

}  // namespace

void MakeBlocksInOrder(std::size_t count, unsigned threads,
                       const std::function<void(std::size_t index, std::string& out)>& make,
                       const std::function<void(std::size_t index, std::string_view text)>& take)
{
    if (count == 0)
        return;
    threads = static_cast<unsigned>(std::min<std::size_t>(TParallelRunner::ThreadsFor(threads), count));
    const std::size_t slotCount = 2 * static_cast<std::size_t>(threads);

    // Block i is made into slot i % slotCount once block i - slotCount has
    // been taken. Everything below is guarded by `mutex`, except a slot's
    // text while its one maker or the taker holds it.
    std::vector<TSlot> slots(slotCount);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t taken = 0;  // blocks taken so far
    bool stop = false;

    const auto halt = [&] {
        const std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
    };
    TRunOptions options;
    options.Threads = threads;
    TParallelRunner makers(
        count,
        [&](TParallelRunner::TPiece& piece) {
            const std::size_t index = piece.Index();
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || index < taken + slotCount; });
                if (stop)
                    return;
            }
            TSlot& slot = slots[index % slotCount];
            try {
                slot.text.clear();
                make(index, slot.text);
            } catch (...) {
                halt();
                throw;
            }
            const std::lock_guard lock(mutex);
            slot.ready = true;
            changed.notify_all();
        },
        options);
    if (threads <= 1 || makers.Start() == 0) {
        std::string text;
        for (std::size_t index = 0; index < count; ++index) {
            text.clear();
            make(index, text);
            take(index, text);
        }
        return;
    }

    std::exception_ptr takeFailure;
    while (taken < count) {
        TSlot* slot = nullptr;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stop || slots[taken % slotCount].ready; });
            if (stop)
                break;
            slot = &slots[taken % slotCount];
        }
        try {
            take(taken, slot->text);
        } catch (...) {
            takeFailure = std::current_exception();
            makers.RequestStop();
            halt();
            break;
        }
        const std::lock_guard lock(mutex);
        slot->ready = false;
        ++taken;
        changed.notify_all();
    }
    // A failed take comes before any block that failed to be made: no
    // block after a failed one is taken.
    if (takeFailure) {
        makers.Stop();
        std::rethrow_exception(takeFailure);
    }
    makers.Finish();
}
