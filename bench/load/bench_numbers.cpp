// Number text speed: ns per parse of a short number (bytes and UTF-16),
// against strtold_l on the same texts, and ns per AppendFixed against
// snprintf("%.*Lf"). Medians of several rounds, ratios from the same run.
// Times are the thread's CPU time, which other programs on a busy machine
// disturb less than the wall clock.
//
//   bench_numbers [count] [rounds]      (defaults 1000000 and 7)
#include "text/NumberText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <locale.h>
#include <random>
#include <string>
#include <time.h>
#include <vector>

namespace {

// Returns a double so the callers can subtract and divide without casts.
double ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Runs `body` once per round and turns each round's thread CPU time into ns per item. The sorted
// vector's middle element is the result: with 7 rounds it is index 3, the true median; with an
// even count such as 4 it is index 2, the higher of the two middle values.
double MedianNsPerItem(int rounds, std::size_t items, const std::function<void()>& body)
{
    std::vector<double> ns;
    for (int r = 0; r < rounds; ++r) {
        const double start = ThreadCpuNs();
        body();
        ns.push_back((ThreadCpuNs() - start) / static_cast<double>(items));
    }
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2];
}

// Numbers as they appear in data files: integers, short decimals, a few signs and exponents.
std::vector<std::string> MakeTexts(std::size_t count)
{
    // A fixed seed gives every run the same texts, so runs stay comparable.
    std::mt19937_64 random(42);
    std::vector<std::string> texts;
    texts.reserve(count);
    char buffer[64];
    for (std::size_t i = 0; i < count; ++i) {
        // kind 0–9 sets the mix: 0–2 plain integers (30%); 3–7 decimals with 1 + kind % 4 digits
        // (3→4, 4→1, 5→2, 6→3, 7→4), negative only for kind 7; 8–9 exponent form with three
        // decimals, such as "5.123e+02" (20%).
        const int kind = static_cast<int>(random() % 10);
        const double x = std::uniform_real_distribution<double>(0, 1000)(random);
        if (kind < 3)
            std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(x));
        else if (kind < 8)
            std::snprintf(buffer, sizeof buffer, "%.*f", 1 + kind % 4, kind == 7 ? -x : x);
        else
            std::snprintf(buffer, sizeof buffer, "%.3e", x);
        texts.emplace_back(buffer);
    }
    return texts;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const TNumberFormat point;

    const std::vector<std::string> texts = MakeTexts(count);
    std::vector<std::u16string> texts16;
    texts16.reserve(count);
    std::size_t bytes = 0;
    for (const std::string& t : texts) {
        // Each byte is widened to one char16_t, which works only because the texts are ASCII.
        texts16.emplace_back(t.begin(), t.end());
        // The byte total feeds the MB/s figures below.
        bytes += t.size() + 1;  // with the separating comma
    }

    // Each loop stores its sum here; the volatile write keeps the compiler from dropping the
    // parsing as unused.
    volatile long double sink = 0;
    const double parseBytes = MedianNsPerItem(rounds, count, [&] {
        long double sum = 0;
        for (const std::string& t : texts)
            sum += StrToFloatDef(std::string_view(t), 0.0L, point);
        sink = sum;
    });
    const double parseUtf16 = MedianNsPerItem(rounds, count, [&] {
        long double sum = 0;
        for (const std::u16string& t : texts16)
            sum += StrToFloatDef(std::u16string_view(t), 0.0L, point);
        sink = sum;
    });
    // A "C" locale makes strtold_l read '.' as the decimal point whatever locale the environment
    // sets.
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const double parseStrtold = MedianNsPerItem(rounds, count, [&] {
        long double sum = 0;
        for (const std::string& t : texts)
            sum += strtold_l(t.c_str(), nullptr, c);
        sink = sum;
    });
    freelocale(c);

    std::mt19937_64 random(7);
    std::vector<long double> values(count);
    for (long double& v : values)
        v = std::uniform_real_distribution<long double>(-1, 1)(random);
    std::string out;
    // 16 bytes per value covers the widest case: 10 decimals give "-0.1234567890," (14 chars).
    // clear() keeps the capacity, so the timed loops never reallocate.
    out.reserve(count * 16);
    std::size_t outSize = 0;
    // The output is rebuilt from empty in every round, so a round's time covers formatting `count`
    // values and their commas.
    const auto fixed = [&](int decimals) {
        return MedianNsPerItem(rounds, count, [&] {
            out.clear();
            for (long double v : values) {
                AppendFixed(out, v, decimals, '.');
                out += ',';
            }
            outSize = out.size();
        });
    };
    const double fixed3 = fixed(3);
    const double fixed10 = fixed(10);
    // Formats the same values with three decimals through snprintf and appends exactly the n
    // characters it reports.
    const double printf3 = MedianNsPerItem(rounds, count, [&] {
        out.clear();
        char buffer[64];
        for (long double v : values) {
            const int n = std::snprintf(buffer, sizeof buffer, "%.3Lf", v);
            out.append(buffer, static_cast<std::size_t>(n));
            out += ',';
        }
        outSize = out.size();
    });

    std::printf("items %zu, rounds %d (medians)\n", count, rounds);
    // bytes / (ns per number × count) is bytes per ns, and × 1e3 turns that into MB/s: 7e6 bytes
    // at 20 ns × 1e6 numbers gives 0.35 × 1e3 = 350 MB/s.
    std::printf("parse CP932 bytes   %7.1f ns/number  %6.0f MB/s\n", parseBytes, bytes / (parseBytes * count) * 1e3);
    std::printf("parse UTF-16        %7.1f ns/number\n", parseUtf16);
    std::printf("strtold_l           %7.1f ns/number  %6.0f MB/s  (%.1fx the bytes parse)\n", parseStrtold,
                bytes / (parseStrtold * count) * 1e3, parseStrtold / parseBytes);
    std::printf("AppendFixed 3 dec   %7.1f ns/value\n", fixed3);
    std::printf("AppendFixed 10 dec  %7.1f ns/value\n", fixed10);
    std::printf("snprintf %%.3Lf      %7.1f ns/value  (%.1fx AppendFixed)\n", printf3, printf3 / fixed3);
    // Reading outSize here gives the formatting loops a result that is used. A run that formatted
    // nothing, such as count 0, exits with 1.
    return outSize == 0 ? 1 : 0;
}
