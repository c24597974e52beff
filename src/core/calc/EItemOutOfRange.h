#pragma once
// An item index that is not a position in some person's values: the
// calculator refuses it rather than read past the values.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

class EItemOutOfRange : public std::out_of_range {
public:
    EItemOutOfRange(std::int32_t item, std::size_t person, std::size_t valueCount)
        : std::out_of_range("item index " + std::to_string(item) + " is not a value position of person " +
                            std::to_string(person) + ", who has " + std::to_string(valueCount) + " values"),
          item(item),
          person(person),
          valueCount(valueCount)
    {
    }

    std::int32_t Item() const { return item; }
    std::size_t Person() const { return person; }
    std::size_t ValueCount() const { return valueCount; }

private:
    std::int32_t item;
    std::size_t person;
    std::size_t valueCount;
};
