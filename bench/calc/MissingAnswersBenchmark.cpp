// What leaving missing answers out and scaling cost: both measures over
// every pair of answers 1-5 with one in ten blank, with the blanks as 0
// (the default, exact sums), left out pair by pair, and as 0 after
// z-scores; RunAll on one thread. Prints the median processor seconds of
// each and its ratio to the default.
//
// Usage: bench_missing_answers [REPEATS [PERSONS [ITEMS]]]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "../support/ProcessFigures.h"
#include "calc/CalculatorFactory.h"

namespace {

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::size_t personCount = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2000;
    const std::size_t itemCount = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 50;

    std::mt19937_64 random(11);
    std::uniform_int_distribution<int> answer(1, 5);
    std::uniform_int_distribution<int> blank(0, 9);
    TPersonList persons;
    TMissingCells missing(personCount, itemCount);
    for (std::size_t p = 0; p < personCount; ++p) {
        std::vector<long double> values(itemCount);
        for (std::size_t k = 0; k < itemCount; ++k) {
            if (blank(random) == 0)
                missing.Mark(p, k);
            else
                values[k] = answer(random);
        }
        persons.emplace_back(u"p", std::move(values));
    }
    std::vector<std::int32_t> items(itemCount);
    for (std::size_t k = 0; k < itemCount; ++k)
        items[k] = static_cast<std::int32_t>(k);

    struct TWay {
        const char* name;
        TMissingRule missing;
        TItemScaling scaling;
    };
    const TWay ways[] = {
        {"zero", TMissingRule::Zero, TItemScaling::None},
        {"pairwise", TMissingRule::Pairwise, TItemScaling::None},
        {"zero+z", TMissingRule::Zero, TItemScaling::ZScore},
    };
    std::printf("%zu persons x %zu items, %d runs, processor seconds (median)\n", personCount, itemCount, repeats);
    for (const TMeasure measure : {TMeasure::Value, TMeasure::Tendency}) {
        double base = 0;
        for (const TWay& way : ways) {
            std::vector<double> times;
            for (int r = 0; r < repeats; ++r) {
                const double start = CpuSeconds();
                auto calculator =
                    CreateCalculator(TCalcOptions{.Measure = measure, .Missing = way.missing, .Scaling = way.scaling},
                                     persons, items, missing);
                calculator->RunAll(1);
                times.push_back(CpuSeconds() - start);
            }
            const double median = Median(times);
            if (base == 0)
                base = median;
            std::printf("%-9s %-9s %8.3f s  x%.2f\n", measure == TMeasure::Value ? "value" : "tendency", way.name,
                        median, median / base);
        }
    }
    return 0;
}
