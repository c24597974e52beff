// Times both measures over every pair of a data set: the calculator driven
// one Step at a time, RunAll on one thread and on every core, and the plain
// pair-by-pair code (one run). Times include building the calculator.
//
// Usage: bench_calc [--runall] REPEATS FILE...
// Each FILE holds one person a line, values separated by commas. Prints one
// line per data set, measure and way: "<file> <measure> <way> <median s>",
// the ways being steps, runall1, runallall and plain; with --runall only
// runall1 and runallall (for tables too large for the slow ways). Also
// "<file> <measure> cpu-<way> <median processor s>" for the RunAll ways,
// which a busy machine disturbs less.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessFigures.h"
#include "ReferenceMeasures.h"
#include "calc/TEuclideanCalculator.h"
#include "calc/TPearsonCalculator.h"

namespace {

using TItems = std::vector<std::int32_t>;

TPersonList ReadPersons(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    TPersonList persons;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<long double> values;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ','))
            values.push_back(std::strtold(cell.c_str(), nullptr));
        persons.emplace_back(u"p", std::move(values));
    }
    return persons;
}

template<class TMeasure>
void Run(const std::string& name, const std::string& measure, const TPersonList& persons, const TItems& items,
         long double (*reference)(const TPerson&, const TPerson&, const TItems&), int repeats, bool runAllOnly)
{
    std::vector<double> steps, runAll1, runAllAll, plain, cpu1, cpuAll;
    long double check = 0;
    const auto runAll = [&](unsigned threads, std::vector<double>& wall, std::vector<double>& cpu) {
        double processor = 0;
        wall.push_back(SecondsOf(
            [&] {
                TMeasure calc(persons, items);
                calc.RunAll(threads);
                check += calc.GetValue(0, 1);
            },
            &processor));
        cpu.push_back(processor);
    };
    // The plain code is slow and its figure only has to show a ratio: one run.
    for (int r = 0; r < repeats; ++r) {
        if (r == 0 && !runAllOnly)
            plain.push_back(SecondsOf([&] {
                // Pair by pair straight from the definition, into a pair cache.
                const TPersonList copy = persons;
                const std::size_t n = copy.size();
                std::vector<long double> results(n * (n - 1) / 2);
                std::size_t at = 0;
                for (std::size_t i = 0; i < n; ++i)
                    for (std::size_t j = i + 1; j < n; ++j)
                        results[at++] = reference(copy[i], copy[j], items);
                check += results[0];
            }));
        if (!runAllOnly)
            steps.push_back(SecondsOf([&] {
                TMeasure calc(persons, items);
                for (std::uint64_t s = calc.GetPairCount(); s > 0; --s)
                    calc.Step();
                check += calc.GetValue(0, 1);
            }));
        runAll(1, runAll1, cpu1);
        runAll(0, runAllAll, cpuAll);
    }
    const auto print = [&](const char* way, const std::vector<double>& times) {
        if (!times.empty())
            std::printf("%s %s %s %.6f\n", name.c_str(), measure.c_str(), way, Median(times));
    };
    print("steps", steps);
    print("runall1", runAll1);
    print("runallall", runAllAll);
    print("plain", plain);
    print("cpu-runall1", cpu1);
    print("cpu-runallall", cpuAll);
    std::fprintf(stderr, "%s %s checksum %.10Lg\n", name.c_str(), measure.c_str(), check);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
    const bool runAllOnly = argc > 1 && std::string(argv[1]) == "--runall";
    first += runAllOnly;
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: bench_calc [--runall] REPEATS FILE...\n");
        return 2;
    }
    const int repeats = std::max(1, std::atoi(argv[first]));
    for (int a = first + 1; a < argc; ++a) {
        const std::string path = argv[a];
        const TPersonList persons = ReadPersons(path);
        TItems items;
        for (std::size_t k = 0; k < (persons.empty() ? 0 : persons[0].Values().size()); ++k)
            items.push_back(static_cast<std::int32_t>(k));
        const std::string name = path.substr(path.find_last_of('/') + 1);
        Run<TEuclideanCalculator>(name, "value", persons, items, Reference::Euclidean, repeats, runAllOnly);
        Run<TPearsonCalculator>(name, "tendency", persons, items, Reference::Pearson, repeats, runAllOnly);
    }
    return 0;
}
