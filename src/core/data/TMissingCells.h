#pragma once
// Which item cells of the data set hold no answer: empty, only spaces, or
// text that is not a number. The person list reads them as 0; a calculation
// that leaves missing answers out takes them from here.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calc/TPerson.h"
#include "sys/WideBytes.h"

class TMissingCells {
public:
    TMissingCells() = default;
    // Room for `persons` persons of `values` values each, none missing.
    TMissingCells(std::size_t persons, std::size_t values);

    // One bit a cell, the persons' back to back. Marking persons of
    // distinct groups of 64 (person / 64) from several threads at once is
    // safe: every such group has words of its own.
    void Mark(std::size_t person, std::size_t value);
    // Marks every value of a person from `from` on (the cells a short row
    // lacks).
    void MarkFrom(std::size_t person, std::size_t from);
    bool IsMissing(std::size_t person, std::size_t value) const;
    // Whether any cell at all is missing.
    bool Any() const;

    // The persons with NaN, the missing answer, at each missing cell of the
    // given items; all other values as they are. Persons or items beyond
    // what this was made for have no missing cells.
    TPersonList MarkedAsNaN(TPersonList persons, const std::vector<std::int32_t>& items) const;

    // The cells of the given items only, item items[j] becoming value j;
    // indices outside what this was made for have no missing cells.
    TMissingCells Columns(const std::vector<std::int32_t>& items) const;

    std::size_t Bytes() const { return bits.capacity() * sizeof(std::uint64_t); }
    // What the cells of `persons` persons of `values` values each take.
    static std::uint64_t BytesFor(std::uint64_t persons, std::uint64_t values)
    {
        return SaturatedBytes((TWideBytes{persons} * values + 63) / 64 * sizeof(std::uint64_t));
    }

private:
    void SetBit(std::size_t bit) { bits[bit / 64] |= std::uint64_t{1} << (bit % 64); }

    std::size_t persons = 0;
    std::size_t values = 0;
    std::vector<std::uint64_t> bits;
};
