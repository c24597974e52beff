// Exact arithmetic against the measures' own 80-bit arithmetic, on survey
// answers 1-5 and on two-decimal reals, both measures: the calculator made
// from the data set as tavrin-matrix makes it, then RunAll on one thread,
// in processor seconds (a shared machine disturbs them less), medians of
// REPEATS runs interleaved, extended / exact.
//
// Usage: bench_exact_arithmetic [REPEATS [PERSONS [ITEMS [answers|reals]]]]
// (5, 4000, 50, both)
// Prints "<data> <measure> extended <s> exact <s> ratio <exact/extended>" and
// whether the goals hold: no slower on answers, within 2x on reals.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ProcessFigures.h"
#include "calc/CalculatorFactory.h"
#include "data/BuildDataSet.h"
#include "read/TCsv.h"

namespace {

TDataSet MakeDataSet(bool answers, int persons, int items)
{
    std::mt19937_64 random(20261217);
    std::string text = "name";
    for (int k = 0; k < items; ++k)
        text += ",q" + std::to_string(k);
    text += "\n";
    char cell[32];
    for (int p = 0; p < persons; ++p) {
        text += "p" + std::to_string(p);
        for (int k = 0; k < items; ++k) {
            if (answers)
                std::snprintf(cell, sizeof cell, ",%d", static_cast<int>(1 + random() % 5));
            else
                std::snprintf(cell, sizeof cell, ",%.2f",
                              std::uniform_real_distribution<double>(-1000.0, 1000.0)(random));
            text += cell;
        }
        text += "\n";
    }
    const std::string path = "/tmp/bench_exact_arithmetic.csv";
    std::ofstream(path, std::ios::binary) << text;
    TCsv csv;
    if (!csv.Load(path.c_str()))
        std::exit(1);
    std::remove(path.c_str());
    TDataSet dataSet;
    BuildDataSet(csv, TNumberFormat(), dataSet);
    return dataSet;
}

double CpuOfRun(const TDataSet& dataSet, const std::vector<std::int32_t>& items, TMeasure measure,
                TArithmetic arithmetic, long double& check)
{
    double cpu = 0;
    SecondsOf(
        [&] {
            TCalcOptions options;
            options.Measure = measure;
            options.Arithmetic = arithmetic;
            const std::unique_ptr<TCalculator> calculator = CreateCalculator(options, dataSet, items);
            calculator->RunAll(1);
            check += calculator->GetValue(0, 1);
        },
        &cpu);
    return cpu;
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int persons = argc > 2 ? std::atoi(argv[2]) : 4000;
    const int itemCount = argc > 3 ? std::atoi(argv[3]) : 50;
    std::vector<std::int32_t> items(static_cast<std::size_t>(itemCount));
    for (int k = 0; k < itemCount; ++k)
        items[static_cast<std::size_t>(k)] = k;
    long double check = 0;
    bool goals = true;
    const std::string only = argc > 4 ? argv[4] : "";
    for (const bool answers : {true, false}) {
        if (!only.empty() && only != (answers ? "answers" : "reals"))
            continue;
        const TDataSet dataSet = MakeDataSet(answers, persons, itemCount);
        for (const TMeasure measure : {TMeasure::Value, TMeasure::Tendency}) {
            std::vector<double> extended, exact;
            for (int r = 0; r < repeats; ++r) {
                extended.push_back(CpuOfRun(dataSet, items, measure, TArithmetic::Extended, check));
                exact.push_back(CpuOfRun(dataSet, items, measure, TArithmetic::Exact, check));
            }
            const double ratio = Median(exact) / Median(extended);
            const bool met = answers ? ratio <= 1.0 : ratio <= 2.0;
            goals = goals && met;
            std::printf("%s %s extended %.3f exact %.3f ratio %.2f (goal %s: %s)\n", answers ? "answers" : "reals2",
                        measure == TMeasure::Value ? "value" : "tendency", Median(extended), Median(exact), ratio,
                        answers ? "<= 1" : "<= 2", met ? "met" : "not met");
            std::fflush(stdout);
        }
    }
    std::fprintf(stderr, "checksum %.10Lg\n", check);
    std::printf("goals %s\n", goals ? "met" : "not all met");
    return 0;
}
