// Times the cluster order of a finished tendency matrix: random persons with
// answers 1-5, the matrix computed once, then ClusterOrder on 1 - r.
//
// Usage: bench_cluster_order [persons] [items] [repeats]   (default 4000 50 5)
// Prints the median seconds of the ordering alone, wall clock and processor
// time (the ordering runs on one thread, so on a busy machine the processor
// time is the better guide to what a quiet one takes).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "ProcessFigures.h"
#include "analysis/TClusterOrder.h"
#include "calc/TPearsonCalculator.h"

int main(int argc, char** argv)
{
    const int persons = argc > 1 ? std::atoi(argv[1]) : 4000;
    const int items = argc > 2 ? std::atoi(argv[2]) : 50;
    const int repeats = argc > 3 ? std::atoi(argv[3]) : 5;

    std::mt19937 random(1);
    std::uniform_int_distribution<int> answer(1, 5);
    TPersonList list;
    for (int p = 0; p < persons; ++p) {
        std::vector<long double> values(static_cast<std::size_t>(items));
        for (long double& v : values)
            v = answer(random);
        list.emplace_back(u"p", std::move(values));
    }
    std::vector<std::int32_t> chosen(static_cast<std::size_t>(items));
    for (int k = 0; k < items; ++k)
        chosen[static_cast<std::size_t>(k)] = k;
    TPearsonCalculator calculator(std::move(list), chosen);
    calculator.RunAll();

    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    for (int r = 0; r < repeats; ++r) {
        const double cpuStart = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const std::vector<std::int32_t> order = ClusterOrder(persons, [&](std::int32_t i, std::int32_t j) {
            return 1.0 - static_cast<double>(calculator.GetValue(i, j));
        });
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpuSeconds.push_back(CpuSeconds() - cpuStart);
        if (order.size() != static_cast<std::size_t>(persons))
            return 1;
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(cpuSeconds.begin(), cpuSeconds.end());
    std::printf("cluster order of %d persons: median %.3f s (min %.3f, max %.3f, %d runs); processor %.3f s\n", persons,
                seconds[seconds.size() / 2], seconds.front(), seconds.back(), repeats,
                cpuSeconds[cpuSeconds.size() / 2]);
    return 0;
}
