/*
 * Holds what the exact calculators share. The constructor takes narrow inputs' integers into
 * values. Each measure's constructor, once it has shifted those values, calls Below and TakeKernel
 * to set sums128 and the double-product kernel, and SumsName and TermsPerPair then report that
 * choice.
 */
#include "calc/TExactCalculator.h"

#include <algorithm>
#include <cmath>
#include <utility>

TExactCalculator::TExactCalculator(TPersonList persons, std::vector<std::int32_t> items, TExactInputs exactInputs,
                                   TMissingAnswers missingAnswers, TPairStore store)
    : TCalculator(std::move(persons), std::move(items), store),
      missing(missingAnswers),
      inputs(std::move(exactInputs)),
      width(inputs.Items())
{
    if (!inputs.IsWide())
        values = inputs.TakeNarrow();
}

const char* TExactCalculator::SumsName() const
{
    if (kernel)
        return "double product";
    return !inputs.IsWide() && sums128 ? "64/128-bit" : "big";
}

std::uint64_t TExactCalculator::TermsPerPair() const
{
    return kernel ? 1 : std::max<std::uint64_t>(1, width);
}

bool TExactCalculator::Below(long double count, std::int64_t bound, int bits)
{
    const auto b = static_cast<long double>(bound);
    // Halving the limit to 2^(bits-1) leaves a margin against the rounding of the long double
    // product.
    return count * b * b < std::ldexp(1.0L, bits - 1);
}

void TExactCalculator::TakeKernel(std::int64_t bound)
{
    if (!Below(4 * static_cast<long double>(width), bound, 53))
        return;
    kernel = std::make_unique<TExactSums>(values, width);
    if (!kernel->Usable())
        kernel.reset();
}
