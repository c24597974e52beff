#pragma once
// A calculator for the window tests: person p is labelled labels[p] and
// carries the value p, so Compute knows which pair it is working on. The
// pair's similarity comes from a table; a hook runs inside chosen pairs, and
// one pair can be made to fail. It is stepped on the calling thread unless
// made Threaded; its pairs are then computed on worker threads, and the hook
// runs there.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "calc/TCalculator.h"

class TTestCalculator : public TCalculator {
public:
    using TPair = std::pair<int, int>;

    explicit TTestCalculator(const std::vector<std::u16string>& labels, std::map<TPair, long double> values = {})
        : TCalculator(MakePersons(labels), {0}), FValues(std::move(values))
    {
    }
    ~TTestCalculator() override { ++Destroyed; }

    long double Compute(const TPerson& a, const TPerson& b) override
    {
        const TPair pair{static_cast<int>(a.Values()[0]), static_cast<int>(b.Values()[0])};
        if (Delay.count() > 0)
            std::this_thread::sleep_for(Delay);
        if (OnPair)
            OnPair(pair);
        if (pair == FailOn)
            throw EFloatingPointError(TFloatingPointFault::Other);
        std::lock_guard lock(FRecords);
        Computed.push_back(pair);
        Log.push_back(Name);
        const auto found = FValues.find(pair);
        return found != FValues.end() ? found->second : 0.25L;
    }

    bool IsThreadSafe() const override { return Threaded; }

    // Pairs computed so far; may be asked while worker threads compute.
    std::size_t ComputedCount()
    {
        std::lock_guard lock(FRecords);
        return Computed.size();
    }

    // Entries in Log so far; may be asked while worker threads compute.
    static std::size_t LogSize()
    {
        std::lock_guard lock(FRecords);
        return Log.size();
    }

    bool Threaded = false;
    // Runs inside the pair, before its value is stored.
    std::function<void(TPair)> OnPair;
    TPair FailOn{-1, -1};
    std::chrono::microseconds Delay{0};
    std::vector<TPair> Computed;
    std::string Name;

    // Every test calculator destroyed so far.
    static inline int Destroyed = 0;
    // The names of the calculators, one entry per computed pair, in order.
    static inline std::vector<std::string> Log;

    static std::vector<std::u16string> Labels(int count)
    {
        std::vector<std::u16string> labels;
        for (int p = 0; p < count; ++p) {
            std::u16string label(u"P");
            for (const char digit : std::to_string(p + 1))
                label.push_back(static_cast<char16_t>(digit));
            labels.push_back(label);
        }
        return labels;
    }

protected:
    // Costly pairs: worker threads take them in small chunks.
    std::uint64_t TermsPerPair() const override { return 4096; }

private:
    static TPersonList MakePersons(const std::vector<std::u16string>& labels)
    {
        TPersonList persons;
        for (std::size_t p = 0; p < labels.size(); ++p)
            persons.emplace_back(labels[p], std::vector<long double>{static_cast<long double>(p)});
        return persons;
    }

    std::map<TPair, long double> FValues;
    static inline std::mutex FRecords;  // Log is shared
};
