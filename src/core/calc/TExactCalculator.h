#pragma once
// What the calculators in exact arithmetic share: the exact inputs, their
// 64-bit integers (which each measure moves by lowest values of its own),
// the exact double product of TExactSums where it holds every sum, and the
// walk over a run of pairs.
#include <cstdint>
#include <memory>
#include <vector>

#include "calc/TCalculator.h"
#include "calc/TExactInputs.h"
#include "calc/TExactSums.h"
#include "calc/TExactValues.h"
#include "calc/TMissingAnswers.h"

class TExactCalculator : public TCalculator, public TExactValues {
public:
    // How the sums are formed: "double product", "64/128-bit", "big".
    const char* SumsName() const;

protected:
    // Takes the 64-bit integers of narrow inputs into `values`.
    TExactCalculator(TPersonList persons, std::vector<std::int32_t> items, TExactInputs inputs, TMissingAnswers missing,
                     TPairStore store);

    std::uint64_t TermsPerPair() const override;

    // Whether count * bound^2 (in magnitude) stays below 2^bits, judged
    // with a margin from the long double of the product.
    static bool Below(long double count, std::int64_t bound, int bits);
    // The exact double product of `values`, when its sums hold every term
    // of values up to `bound` (kernel stays empty otherwise).
    void TakeKernel(std::int64_t bound);

    // f(i, j, k) for the `count` pairs in pair order from (first, second),
    // k counting from 0.
    template<class F>
    void ForEachPair(std::uint32_t first, std::uint32_t second, std::size_t count, F&& f) const
    {
        const auto n = static_cast<std::uint32_t>(GetPersonCount());
        std::uint32_t i = first, j = second;
        for (std::size_t k = 0; k < count; ++k) {
            f(i, j, k);
            if (++j == n) {
                ++i;
                j = i + 1;
            }
        }
    }

    const TMissingAnswers missing;
    TExactInputs inputs;
    const std::size_t width;
    // The narrow inputs' integers, person by person (0 where missing);
    // empty for wide inputs.
    std::vector<std::int64_t> values;
    bool sums128 = false;  // the measure's sums of products fit 128 bits
    std::unique_ptr<TExactSums> kernel;
};
