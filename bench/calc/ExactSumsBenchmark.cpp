// The exact sums against the long double loops, both measures, RunAll on
// 1 and 2 threads, on survey answers 1-5 (where the exact sums apply) and
// on three-decimal reals (where the check sends the work to the loops).
// Times include building the calculator. Needs no Python.
//
// Usage: bench_exact_sums [REPEATS [PERSONS [ITEMS]]]   (5, 4000, 50)
//        bench_exact_sums exactness [TERMS]               (10^9)
//        bench_exact_sums kernels [REPEATS [PERSONS [ITEMS]]]
// The first prints "<data> <measure> <way> <median s>" lines and the
// ratios; the second compares both paths pair for pair, bit for bit, on
// random tables of integers, halves, quarters and values near the limit,
// until TERMS item terms per path are done, and prints the mismatches. The
// third times each product loop this processor runs on answers 1-5, one
// thread: the exact sums of every pair alone (processor ns per item term)
// and a whole RunAll of each measure (TAVRIN_KERNEL set to it), checks that
// every loop gives the generic one's results bit for bit, and prints each
// loop's speed-up over the generic one and whether it reaches 2x.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ProcessFigures.h"
#include "calc/TEuclideanCalculator.h"
#include "calc/TExactSums.h"
#include "calc/TPearsonCalculator.h"

namespace {

using TItems = std::vector<std::int32_t>;

TItems AllItems(std::size_t m)
{
    TItems items(m);
    for (std::size_t k = 0; k < m; ++k)
        items[k] = static_cast<std::int32_t>(k);
    return items;
}

// n persons x m values k * 2^-shift, k uniform in [low, high].
TPersonList Table(std::size_t n, std::size_t m, long long low, long long high, int shift, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<long long> k(low, high);
    TPersonList persons;
    persons.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<long double> values(m);
        for (auto& v : values)
            v = std::ldexp(static_cast<long double>(k(random)), -shift);
        persons.emplace_back(u"p", std::move(values));
    }
    return persons;
}

// Values from -999.999 to 999.999, each the nearest long double to its
// text, as the data set reads it.
TPersonList ThreeDecimals(std::size_t n, std::size_t m, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<long long> k(-999999, 999999);
    TPersonList persons;
    char text[64];
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<long double> values(m);
        for (auto& v : values) {
            const long long x = k(random);
            std::snprintf(text, sizeof text, "%s%lld.%03lld", x < 0 ? "-" : "", std::llabs(x) / 1000,
                          std::llabs(x) % 1000);
            v = std::strtold(text, nullptr);
        }
        persons.emplace_back(u"p", std::move(values));
    }
    return persons;
}

template<class TMeasure>
void Time(const char* data, const char* measure, const TPersonList& persons, const TItems& items, int repeats,
          std::map<std::string, double>& figures)
{
    long double check = 0;
    for (unsigned threads : {1u, 2u}) {
        for (TSumPath path : {TSumPath::Fastest, TSumPath::Loops}) {
            std::vector<double> times, cpuTimes;
            bool exact = false;
            for (int r = 0; r < repeats; ++r) {
                double cpu = 0;
                times.push_back(SecondsOf(
                    [&] {
                        TMeasure calc(persons, items, path);
                        calc.RunAll(threads);
                        exact = calc.UsesExactSums();
                        check += calc.GetValue(0, 1);
                    },
                    &cpu));
                cpuTimes.push_back(cpu);
            }
            const std::string way = std::string(path == TSumPath::Loops ? "loops"
                                                    : exact             ? "exact"
                                                                        : "checked") +
                std::to_string(threads);
            figures[std::string(data) + " " + measure + " " + way] = Median(times);
            figures[std::string(data) + " " + measure + " cpu " + way] = Median(cpuTimes);
            std::printf("%s %s %s %.6f (processor %.6f)\n", data, measure, way.c_str(), Median(times),
                        Median(cpuTimes));
            std::fflush(stdout);
        }
    }
    std::fprintf(stderr, "checksum %.10Lg\n", check);
}

int Speed(int repeats, std::size_t n, std::size_t m)
{
    const TItems items = AllItems(m);
    std::map<std::string, double> f;
    const TPersonList answers = Table(n, m, 1, 5, 0, 1);
    const TPersonList reals = ThreeDecimals(n, m, 2);
    Time<TEuclideanCalculator>("answers", "value", answers, items, repeats, f);
    Time<TPearsonCalculator>("answers", "tendency", answers, items, repeats, f);
    Time<TEuclideanCalculator>("decimals", "value", reals, items, repeats, f);
    Time<TPearsonCalculator>("decimals", "tendency", reals, items, repeats, f);

    std::printf("\n%zu x %zu, medians of %d runs, seconds; loops / exact sums (answers 1-5), "
                "loops / checked (three decimals: check fails, loops run)\n",
                n, m, repeats);
    std::printf("| data | measure | threads | exact or checked | loops | ratio | processor s: exact or checked | loops "
                "| ratio |\n|---|---|---|---|---|---|---|---|---|\n");
    for (const char* data : {"answers", "decimals"}) {
        for (const char* measure : {"value", "tendency"}) {
            for (const char* threads : {"1", "2"}) {
                const std::string key = std::string(data) + " " + measure + " ";
                const std::string first = std::string(data) == "answers" ? "exact" : "checked";
                const double a = f[key + first + threads];
                const double b = f[key + "loops" + threads];
                const double ca = f[key + "cpu " + first + threads];
                const double cb = f[key + "cpu loops" + threads];
                std::printf("| %s | %s | %s | %.4f | %.4f | %.2f | %.4f | %.4f | %.2f |\n", data, measure, threads, a,
                            b, b / a, ca, cb, cb / ca);
            }
        }
    }
    return 0;
}

bool SameBits(long double a, long double b)
{
    return std::memcmp(&a, &b, 10) == 0;
}

template<class TMeasure>
std::uint64_t Mismatches(const TPersonList& persons, const TItems& items, bool& exact)
{
    TMeasure fast(persons, items);
    TMeasure loops(persons, items, TSumPath::Loops);
    exact = fast.UsesExactSums();
    fast.RunAll();
    loops.RunAll();
    std::uint64_t mismatches = 0;
    const int n = fast.GetPersonCount();
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            mismatches += !SameBits(fast.GetValue(i, j), loops.GetValue(i, j));
    return mismatches;
}

int Exactness(double wantedTerms)
{
    struct TKind {
        const char* name;
        long long low, high;
        int shift;
    };
    const std::size_t n = 1500, m = 50;
    const long long limit = 6710886;  // 50 * (2A)^2 < 2^53
    const TKind kinds[] = {
        {"answers 1-5", 1, 5, 0},
        {"integers +-1000", -1000, 1000, 0},
        {"halves", -40, 40, 1},
        {"quarters", -400, 400, 2},
        {"at the limit", -limit, limit, 0},
        {"halves at the limit", -limit, limit, 1},
        {"just outside", -limit - 1, limit + 1, 0},
    };
    const TItems items = AllItems(m);
    const double termsPerTable = static_cast<double>(n) * (n - 1) / 2 * m;
    double terms = 0, exactTerms = 0;
    std::uint64_t mismatches = 0, seed = 100;
    const auto start = std::chrono::steady_clock::now();
    while (terms < wantedTerms) {
        for (const TKind& kind : kinds) {
            TPersonList persons = Table(n, m, kind.low, kind.high, kind.shift, ++seed);
            // Both ends of the range reached, and a few constant persons,
            // for the tendency measure's zeros.
            for (std::size_t i : {1, 2}) {
                std::vector<long double> values = persons[i].Values();
                values[i] = std::ldexp(static_cast<long double>(i == 1 ? kind.low : kind.high), -kind.shift);
                persons[i] = TPerson(u"p", std::move(values));
            }
            for (std::size_t i = 3; i < n; i += 97)
                persons[i] = TPerson(u"p", std::vector<long double>(m, persons[i].Values()[0]));
            bool exact = false;
            const std::uint64_t value = Mismatches<TEuclideanCalculator>(persons, items, exact);
            const std::uint64_t tendency = Mismatches<TPearsonCalculator>(persons, items, exact);
            mismatches += value + tendency;
            terms += 2 * termsPerTable;
            exactTerms += exact ? 2 * termsPerTable : 0;
            std::printf("%-22s exact sums %-3s mismatches: value %llu, tendency %llu\n", kind.name,
                        exact ? "yes" : "no", static_cast<unsigned long long>(value),
                        static_cast<unsigned long long>(tendency));
            std::fflush(stdout);
        }
    }
    std::printf("%.3g item terms per path (%.3g on exact sums), %llu mismatches, %.1f s\n", terms, exactTerms,
                static_cast<unsigned long long>(mismatches),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return mismatches == 0 ? 0 : 1;
}

// ---- the product loops against each other ----

// Folds the bits of sums into a hash.
std::uint64_t Fold(std::uint64_t hash, const double* sums, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &sums[k], sizeof bits);
        hash = (hash ^ bits) * 0x100000001b3ULL;
    }
    return hash;
}

// Processor seconds of every pair's exact sums, in pieces of the size
// RunAll hands out; `hash` gets a hash of all of them, worked out outside
// the time.
double SumsSeconds(const TExactSums& distances, const TExactSums& products, std::size_t n, std::uint64_t& hash)
{
    constexpr std::size_t Piece = 65536;
    const std::size_t pairs = n * (n - 1) / 2;
    std::vector<double> d(Piece), p(Piece);
    hash = 0xcbf29ce484222325ULL;
    double cpu = 0;
    std::uint32_t i = 0, j = 1;
    for (std::size_t at = 0; at < pairs;) {
        const std::size_t count = std::min(Piece, pairs - at);
        const double start = CpuSeconds();
        distances.SquaredDistances(i, j, count, d.data());
        products.ProductSums(i, j, count, p.data());
        cpu += CpuSeconds() - start;
        hash = Fold(Fold(hash, d.data(), count), p.data(), count);
        at += count;
        // The pair after `count` more.
        for (std::size_t left = count; left > 0;) {
            const std::size_t row = n - j;
            if (left < row) {
                j += static_cast<std::uint32_t>(left);
                break;
            }
            left -= row;
            ++i;
            j = i + 1;
        }
    }
    return cpu;
}

// Processor seconds of making the calculator and RunAll on one thread; the
// values that the loops are compared by are read afterwards, untimed.
template<class TMeasure>
double RunAllSeconds(const TPersonList& persons, const TItems& items, std::vector<long double>& values)
{
    double cpu = 0;
    std::unique_ptr<TMeasure> calc;
    SecondsOf(
        [&] {
            calc = std::make_unique<TMeasure>(persons, items);
            calc->RunAll(1);
        },
        &cpu);
    const int n = calc->GetPersonCount();
    values.clear();
    for (int i = 0; i < n; i += 7)
        for (int j = i + 1; j < n; ++j)
            values.push_back(calc->GetValue(i, j));
    return cpu;
}

bool SameValues(const std::vector<long double>& a, const std::vector<long double>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameBits);
}

int Kernels(int repeats, std::size_t n, std::size_t m)
{
    const TItems items = AllItems(m);
    const TPersonList answers = Table(n, m, 1, 5, 0, 1);
    const double terms = static_cast<double>(n) * (n - 1) / 2 * m;
    std::vector<std::string> kernels = TExactSums::SupportedKernels();
    std::printf("answers 1-5, %zu x %zu, one thread, medians of %d runs, processor time\n", n, m, repeats);
    std::printf("| kernel | exact sums s | ns per item term | x generic | value RunAll s | x generic | "
                "tendency RunAll s | x generic | same results |\n|---|---|---|---|---|---|---|---|---|\n");
    struct TFigures {
        double sums, value, tendency;
    };
    // The generic loop first: the others are compared with it. The loops
    // take turns within each repeat, so that a busy machine weighs on all.
    std::reverse(kernels.begin(), kernels.end());
    std::map<std::string, std::vector<double>> s, v, t;
    std::map<std::string, bool> same;
    std::uint64_t genericSums = 0, sums = 0;
    std::vector<long double> genericValue, genericTendency, value, tendency;
    for (int r = 0; r < repeats; ++r) {
        for (const std::string& kernel : kernels) {
            ::setenv("TAVRIN_KERNEL", kernel.c_str(), 1);
            {
                const TExactSums distances(answers, items, true);
                const TExactSums products(answers, items, false);
                s[kernel].push_back(SumsSeconds(distances, products, n, sums));
            }
            v[kernel].push_back(RunAllSeconds<TEuclideanCalculator>(answers, items, value));
            t[kernel].push_back(RunAllSeconds<TPearsonCalculator>(answers, items, tendency));
            if (kernel == "generic") {
                genericSums = sums;
                genericValue = value;
                genericTendency = tendency;
                same[kernel] = true;
            } else {
                const bool now =
                    sums == genericSums && SameValues(value, genericValue) && SameValues(tendency, genericTendency);
                same[kernel] = (r == 0 || same[kernel]) && now;
            }
        }
    }
    bool allSame = true, allFast = true, runAllFast = true;
    const TFigures g{Median(s["generic"]), Median(v["generic"]), Median(t["generic"])};
    for (const std::string& kernel : kernels) {
        const TFigures f{Median(s[kernel]), Median(v[kernel]), Median(t[kernel])};
        allSame = allSame && same[kernel];
        if (kernel != "generic") {
            allFast = allFast && g.sums / f.sums >= 2;
            runAllFast = runAllFast && g.value / f.value >= 2 && g.tendency / f.tendency >= 2;
        }
        std::printf("| %s | %.4f | %.3f | %.2f | %.4f | %.2f | %.4f | %.2f | %s |\n", kernel.c_str(), f.sums,
                    f.sums / (2 * terms) * 1e9, g.sums / f.sums, f.value, g.value / f.value, f.tendency,
                    g.tendency / f.tendency, same[kernel] ? "yes" : "NO");
    }
    ::unsetenv("TAVRIN_KERNEL");
    std::printf("goal: every SIMD loop at least 2x the generic one on the exact sums, same results: %s\n",
                allFast && allSame ? "met" : "MISSED");
    std::printf("and on RunAll of both measures: %s\n", runAllFast && allSame ? "met" : "MISSED");
    return allSame ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "exactness")
        return Exactness(argc >= 3 ? std::atof(argv[2]) : 1e9);
    if (argc >= 2 && std::string(argv[1]) == "kernels")
        return Kernels(argc >= 3 ? std::max(1, std::atoi(argv[2])) : 5,
                       argc >= 4 ? std::strtoul(argv[3], nullptr, 10) : 4000,
                       argc >= 5 ? std::strtoul(argv[4], nullptr, 10) : 50);
    const int repeats = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::size_t n = argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : 4000;
    const std::size_t m = argc >= 4 ? std::strtoul(argv[3], nullptr, 10) : 50;
    return Speed(repeats, n, m);
}
