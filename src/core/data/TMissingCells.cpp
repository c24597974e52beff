/*
 * Keeps one bit per cell in 64-bit words, persons back to back, so cell (p, v) is bit p × values +
 * v. Mark and MarkFrom set bits and ignore cells out of range. IsMissing reads a bit and answers
 * false out of range. MarkedAsNaN and Columns take these bits for chosen item indices: the first
 * writes them into person values as NaN, the second builds a narrower bitmap from them.
 */
#include "data/TMissingCells.h"

#include <algorithm>
#include <limits>
#include <utility>

TMissingCells::TMissingCells(std::size_t personCount, std::size_t valueCount)
    : persons(personCount), values(valueCount), bits((personCount * valueCount + 63) / 64, 0)
{
}

void TMissingCells::Mark(std::size_t person, std::size_t value)
{
    if (person < persons && value < values)
        SetBit(person * values + value);
}

void TMissingCells::MarkFrom(std::size_t person, std::size_t from)
{
    if (person >= persons || from >= values)
        return;
    std::size_t bit = person * values + from;
    const std::size_t end = (person + 1) * values;
    // Sets single bits up to a word boundary, then whole words while all 64 bits lie in this
    // person's row, then the tail. For example, with values 100, person 1 and from 10, bits
    // 110–127 are set singly, 128–191 as one word and 192–199 singly.
    for (; bit < end && bit % 64 != 0; ++bit)
        SetBit(bit);
    for (; bit + 64 <= end; bit += 64)
        bits[bit / 64] = ~std::uint64_t{0};
    for (; bit < end; ++bit)
        SetBit(bit);
}

bool TMissingCells::IsMissing(std::size_t person, std::size_t value) const
{
    if (person >= persons || value >= values)
        return false;
    const std::size_t bit = person * values + value;
    return (bits[bit / 64] >> (bit % 64) & 1) != 0;
}

bool TMissingCells::Any() const
{
    return std::any_of(bits.begin(), bits.end(), [](std::uint64_t word) { return word != 0; });
}

TPersonList TMissingCells::MarkedAsNaN(TPersonList list, const std::vector<std::int32_t>& items) const
{
    constexpr long double missing = std::numeric_limits<long double>::quiet_NaN();
    for (std::size_t p = 0; p < list.size() && p < persons; ++p) {
        const std::vector<long double>& current = list[p].Values();
        bool changed = false;
        // A first pass checks whether any chosen item is missing, so a person with none keeps its
        // values without a copy.
        for (const std::int32_t item : items)
            changed = changed || (item >= 0 && IsMissing(p, static_cast<std::size_t>(item)));
        if (!changed)
            continue;
        std::vector<long double> marked(current);
        for (const std::int32_t item : items) {
            const auto k = static_cast<std::size_t>(item);
            if (item >= 0 && k < marked.size() && IsMissing(p, k))
                marked[k] = missing;
        }
        list[p] = TPerson(list[p].Name(), std::move(marked));
    }
    return list;
}

TMissingCells TMissingCells::Columns(const std::vector<std::int32_t>& items) const
{
    TMissingCells chosen(persons, items.size());
    // With no bit set anywhere, the empty bitmap of the chosen width is already the answer.
    if (!Any())
        return chosen;
    for (std::size_t p = 0; p < persons; ++p) {
        for (std::size_t j = 0; j < items.size(); ++j) {
            if (items[j] >= 0 && IsMissing(p, static_cast<std::size_t>(items[j])))
                chosen.Mark(p, j);
        }
    }
    return chosen;
}
