/*
 * Base of the pair measures: the constructor checks the item indices against every person,
 * ComputeRun hands work to ComputePairs and insists on progress, and the helpers read
 * floating-point flags once per block, then recompute pair by pair to find where the block first
 * fails.
 */
#include "calc/TPairMeasure.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "calc/TFloatingPointCheck.h"

namespace {

// The item indices, once every one of them is a position in every
// person's values.
std::vector<std::int32_t> Checked(const TPersonList& persons, std::vector<std::int32_t> items)
{
    if (items.empty() || persons.empty())
        return items;
    const auto [lowest, highest] = std::minmax_element(items.begin(), items.end());
    // Every index lies between the lowest and the highest, so only these two need checking; a
    // negative one is reported against person 0.
    if (*lowest < 0)
        throw EItemOutOfRange(*lowest, 0, persons[0].Values().size());
    for (std::size_t p = 0; p < persons.size(); ++p) {
        const std::size_t count = persons[p].Values().size();
        if (static_cast<std::size_t>(*highest) >= count)
            throw EItemOutOfRange(*highest, p, count);
    }
    return items;
}

}  // namespace

// Checked reads the persons member, already set because it is declared first, since personList has
// been moved from by then.
TPairMeasure::TPairMeasure(TPersonList personList, std::vector<std::int32_t> itemIndices)
    : persons(std::move(personList)),
      items(Checked(persons, std::move(itemIndices))),
      order(static_cast<std::uint32_t>(persons.size()))
{
}

TPairMeasure::~TPairMeasure() = default;

std::size_t TPairMeasure::ComputeRun(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out)
{
    if (count == 0)
        return 0;
    const std::size_t got = ComputePairs(first, second, count, out);
    // A run that stored nothing would give the caller no pair to advance past; ComputePairs must
    // throw instead.
    if (got == 0)
        throw std::logic_error("ComputePairs stored no pair");
    return got;
}

std::uint64_t TPairMeasure::TermsPerPair() const
{
    return items.size();
}

std::size_t TPairMeasure::ComputePairs(std::uint32_t first, std::uint32_t second, std::size_t /*count*/,
                                       long double* out)
{
    // Stores one pair whatever count is; callers go on from the next pair.
    out[0] = Compute(persons[first], persons[second]);
    return 1;
}

long double TPairMeasure::Abs(long double x)
{
    // A quiet comparison: a NaN is no error here, it just stays NaN.
    return std::isgreaterequal(x, 0.0L) ? x : x * -1;
}

std::size_t TPairMeasure::RecomputeUntilFailure(
    std::uint32_t first, std::uint32_t second, std::size_t count, long double* out,
    const std::function<int(std::uint32_t, std::uint32_t, long double&)>& computePair) const
{
    for (std::size_t k = 0; k < count; ++k, order.Next(first, second)) {
        // Cleared for each pair so that the flags read afterwards belong to this pair alone.
        TFloatingPointCheck::Clear();
        const int ownFlags = computePair(first, second, out[k]);
        if (const int flags = TFloatingPointCheck::Raised() | ownFlags) {
            // Earlier pairs stay in out: a failure at k = 3 returns 3 with out[0..2] stored.
            if (k == 0)
                TFloatingPointCheck::Throw(flags);
            return k;
        }
    }
    return count;  // not reached when the block raised a flag: some pair does
}

std::size_t
TPairMeasure::ComputeEachPair(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out,
                              const std::function<long double(std::uint32_t, std::uint32_t)>& computePair) const
{
    TFloatingPointCheck::Clear();
    std::uint32_t i = first, j = second;
    for (std::size_t k = 0; k < count; ++k, order.Next(i, j))
        out[k] = computePair(i, j);
    if (!TFloatingPointCheck::Raised())
        return count;
    // The block raised a flag, so its first failing pair is sought; computePair has no flags of
    // its own, hence 0.
    return RecomputeUntilFailure(first, second, count, out,
                                 [&computePair](std::uint32_t a, std::uint32_t b, long double& value) {
                                     value = computePair(a, b);
                                     return 0;
                                 });
}
