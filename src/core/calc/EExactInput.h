#pragma once
// A value that the exact arithmetic cannot take as it is: a cell whose text
// the data set holds only rounded (more digits than 19, or an exponent that
// puts it beyond the integers it holds), or a value that is not finite.
#include <cstddef>
#include <stdexcept>

class EExactInput : public std::runtime_error {
public:
    enum class TKind { NotDecimal, NotFinite };

    // `person` and `item` from 0: the person's row and the item's column
    // among those of the data set (item k is file column k + 1).
    EExactInput(TKind kind, std::size_t person, std::size_t item)
        : std::runtime_error(kind == TKind::NotDecimal ? "a value is not a decimal that exact arithmetic can take"
                                                       : "a value is not finite"),
          kind(kind),
          person(person),
          item(item)
    {
    }
    TKind Kind() const noexcept { return kind; }
    std::size_t Person() const noexcept { return person; }
    std::size_t Item() const noexcept { return item; }

private:
    TKind kind;
    std::size_t person;
    std::size_t item;
};
