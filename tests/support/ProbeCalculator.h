#pragma once
// A measure for tests of the pair walk: pair (i, j) of persons named "i" and
// "j" measures 1000 + 100 i + j, every call is recorded, the pair `failing`
// throws, and each pair may be made to take `delay`.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestPersons.h"
#include "calc/TCalculator.h"

using Pair = std::pair<int, int>;

class TProbeCalculator : public TCalculator {
public:
    // Costly pairs make a threaded run cut the pairs into many small chunks.
    explicit TProbeCalculator(std::size_t n, bool costlyPairs = false)
        : TCalculator(TestPersons::Blank(n), {}), costlyPairs(costlyPairs)
    {
    }

    long double Compute(const TPerson& a, const TPerson& b) override
    {
        const Pair pair{Index(a), Index(b)};
        {
            std::lock_guard lock(mutex);
            calls.push_back(pair);
        }
        if (pair == failing)
            throw EFloatingPointError(TFloatingPointFault::Overflow);
        if (delay.count() > 0)
            std::this_thread::sleep_for(delay);
        return Expected(pair.first, pair.second);
    }

    static long double Expected(int i, int j) { return 1000 + 100 * i + j; }

    // May be asked while threads compute.
    int CallCount()
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(calls.size());
    }

    // Read only while no thread computes.
    std::vector<Pair> calls;
    Pair failing{-1, -1};
    std::chrono::microseconds delay{0};

protected:
    std::uint64_t TermsPerPair() const override { return costlyPairs ? 4096 : TCalculator::TermsPerPair(); }

private:
    static int Index(const TPerson& p)
    {
        const std::u16string name = p.Name();
        return std::stoi(std::string(name.begin(), name.end()));
    }

    const bool costlyPairs;
    std::mutex mutex;
};

// The pairs of n persons in pair order: (0,1), (0,2), ..., (n-2,n-1).
inline std::vector<Pair> PairOrder(int n)
{
    std::vector<Pair> pairs;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            pairs.emplace_back(i, j);
    return pairs;
}
