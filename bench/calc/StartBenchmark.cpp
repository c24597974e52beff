// Times the start of a large calculation: building a TEuclideanCalculator
// (its result block included) for PERSONS persons of ITEMS random values,
// and then, when THREADS is given, RunAll on that many threads. One run per
// process, so that the memory it maps is fresh, as in a new window.
//
//   bench_calc_start PERSONS ITEMS [THREADS]
//   prints "<construct s> <run s> <construct cpu s> <run cpu s> <VmHWM kB>"
//
// bench/load/interleaved.py pairs two builds of it run in turn.
#include "ProcessFigures.h"
#include "calc/TEuclideanCalculator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: bench_calc_start PERSONS ITEMS [THREADS]\n");
        return 2;
    }
    const int personCount = std::atoi(argv[1]);
    const int itemCount = std::atoi(argv[2]);
    const int threads = argc == 4 ? std::atoi(argv[3]) : -1;

    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    TPersonList persons;
    persons.reserve(static_cast<std::size_t>(personCount));
    for (int p = 0; p < personCount; ++p) {
        std::vector<long double> values(static_cast<std::size_t>(itemCount));
        for (long double& v : values)
            v = value(random);
        persons.emplace_back(u"p", std::move(values));
    }
    std::vector<std::int32_t> items;
    for (int k = 0; k < itemCount; ++k)
        items.push_back(k);

    using TClock = std::chrono::steady_clock;
    const double cpuStart = CpuSeconds();
    const auto start = TClock::now();
    TEuclideanCalculator calculator(std::move(persons), std::move(items));
    const auto built = TClock::now();
    const double cpuBuilt = CpuSeconds();
    if (threads >= 0)
        calculator.RunAll(static_cast<unsigned>(threads));
    const auto ran = TClock::now();
    const double cpuRan = CpuSeconds();
    if (calculator.GetValue(0, personCount - 1) < 0)
        return 1;  // keeps the run from being optimised away
    std::printf("%.6f %.6f %.6f %.6f %ld\n", std::chrono::duration<double>(built - start).count(),
                std::chrono::duration<double>(ran - built).count(), cpuBuilt - cpuStart, cpuRan - cpuBuilt,
                PeakResidentKb());
    return 0;
}
