// Times both measures over every pair of a data set: the calculator driven
// one Step at a time, RunAll on 1 and 2 threads, and the plain pair-by-pair
// code (one run). Times include building the calculator.
//
// Usage: bench_calc REPEATS FILE...
// Each FILE holds one person a line, values separated by commas. Prints one
// line per data set, measure and way: "<file> <measure> <way> <median s>".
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

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class TMeasure>
void Run(const std::string& name, const std::string& measure, const TPersonList& persons, const TItems& items,
         long double (*reference)(const TPerson&, const TPerson&, const TItems&), int repeats)
{
    std::vector<double> steps, runAll1, runAll2, plain;
    long double check = 0;
    // The plain code is slow and its figure only has to show a ratio: one run.
    for (int r = 0; r < repeats; ++r) {
        if (r == 0)
            plain.push_back(Seconds([&] {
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
        steps.push_back(Seconds([&] {
            TMeasure calc(persons, items);
            for (std::uint64_t s = calc.GetPairCount(); s > 0; --s)
                calc.Step();
            check += calc.GetValue(0, 1);
        }));
        runAll1.push_back(Seconds([&] {
            TMeasure calc(persons, items);
            calc.RunAll(1);
            check += calc.GetValue(0, 1);
        }));
        runAll2.push_back(Seconds([&] {
            TMeasure calc(persons, items);
            calc.RunAll(2);
            check += calc.GetValue(0, 1);
        }));
    }
    std::printf("%s %s steps %.6f\n", name.c_str(), measure.c_str(), Median(steps));
    std::printf("%s %s runall1 %.6f\n", name.c_str(), measure.c_str(), Median(runAll1));
    std::printf("%s %s runall2 %.6f\n", name.c_str(), measure.c_str(), Median(runAll2));
    std::printf("%s %s plain %.6f\n", name.c_str(), measure.c_str(), Median(plain));
    std::fprintf(stderr, "%s %s checksum %.10Lg\n", name.c_str(), measure.c_str(), check);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_calc REPEATS FILE...\n");
        return 2;
    }
    const int repeats = std::max(1, std::atoi(argv[1]));
    for (int a = 2; a < argc; ++a) {
        const std::string path = argv[a];
        const TPersonList persons = ReadPersons(path);
        TItems items;
        for (std::size_t k = 0; k < (persons.empty() ? 0 : persons[0].Values().size()); ++k)
            items.push_back(static_cast<std::int32_t>(k));
        const std::string name = path.substr(path.find_last_of('/') + 1);
        Run<TEuclideanCalculator>(name, "value", persons, items, Reference::Euclidean, repeats);
        Run<TPearsonCalculator>(name, "tendency", persons, items, Reference::Pearson, repeats);
    }
    return 0;
}
