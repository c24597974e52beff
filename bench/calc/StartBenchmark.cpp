// Times the start of a large calculation: building a TEuclideanCalculator
// (its result block included) for PERSONS persons of ITEMS random values,
// and then, when THREADS is given, RunAll on that many threads. One run per
// process, so that the memory it maps is fresh, as in a new window.
//
//   bench_calc_start PERSONS ITEMS [THREADS]
//   prints "<construct s> <run s> <construct cpu s> <run cpu s> <VmHWM kB>"
//
// bench/load/interleaved.py pairs two builds of it run in turn.
#include "calc/TEuclideanCalculator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

double CpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace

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
