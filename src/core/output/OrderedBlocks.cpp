#include "output/OrderedBlocks.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));
    const std::size_t slotCount = 2 * static_cast<std::size_t>(threads);

    // Block i is made into slot i % slotCount once block i - slotCount has
    // been taken. Everything below is guarded by `mutex`, except a slot's
    // text while its one maker or the taker holds it.
    std::vector<TSlot> slots(slotCount);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;  // the next block to make
    std::size_t taken = 0;  // blocks taken so far
    bool stop = false;
    std::exception_ptr failure;

    const auto fail = [&](std::exception_ptr error) {
        const std::lock_guard lock(mutex);
        if (!failure)
            failure = error;
        stop = true;
        changed.notify_all();
    };
    const auto work = [&] {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || next >= count || next < taken + slotCount; });
                if (stop || next >= count)
                    return;
                index = next++;
            }
            TSlot& slot = slots[index % slotCount];
            try {
                slot.text.clear();
                make(index, slot.text);
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            const std::lock_guard lock(mutex);
            slot.ready = true;
            changed.notify_all();
        }
    };

    std::vector<std::jthread> workers;
    workers.reserve(threads);
    for (unsigned t = 0; t < threads && threads > 1; ++t) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the system has no more threads to give: go on with those there are
        }
    }
    if (workers.empty()) {
        std::string text;
        for (std::size_t index = 0; index < count; ++index) {
            text.clear();
            make(index, text);
            take(index, text);
        }
        return;
    }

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
            fail(std::current_exception());
            break;
        }
        const std::lock_guard lock(mutex);
        slot->ready = false;
        ++taken;
        changed.notify_all();
    }
    workers.clear();  // joins
    if (failure)
        std::rethrow_exception(failure);
}
