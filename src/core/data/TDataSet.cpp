/*
 * Holds a data set's headers, shared person names, values and missing cells, and builds from them
 * each person's list of chosen item values, in the order the items are given.
 */
#include "data/TDataSet.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

TDataSet::TDataSet(TTextList headers, TTextList names, TValueTable values, TMissingCells missing)
    : headers(std::move(headers)),
      names(std::make_shared<const TTextList>(std::move(names))),
      values(std::move(values)),
      missing(std::move(missing))
{
}

TPersonList TDataSet::Persons(const std::vector<std::int32_t>& items) const
{
    std::size_t limit = 0;  // values up to the last item chosen
    for (const std::int32_t item : items) {
        // Any item out of range throws before a single person is built.
        if (item < 0 || static_cast<std::size_t>(item) >= ItemCount())
            throw std::out_of_range("item " + std::to_string(item) + " of a table of " + std::to_string(ItemCount()) +
                                    " items");
        limit = std::max(limit, static_cast<std::size_t>(item) + 1);
    }
    // A few items of a wide table are read one by one, not as a whole row.
    const bool wholeRows = items.size() >= limit / 8;
    // Items {0, 2, 999} give limit 1000 and 3 < 125, so no row buffer is made and each value comes
    // from Value. With no items, limit is 0 and the buffer stays empty.
    std::vector<long double> row(wholeRows ? limit : 0);
    TPersonList persons;
    persons.reserve(PersonCount());
    for (std::size_t p = 0; p < PersonCount(); ++p) {
        // A whole row reads only the first `limit` values, which is enough for every chosen item.
        if (wholeRows && limit > 0)
            values.Read(p, row.data(), limit);
        std::vector<long double> chosen;
        chosen.reserve(items.size());
        for (const std::int32_t item : items) {
            const auto k = static_cast<std::size_t>(item);
            chosen.push_back(wholeRows ? row[k] : values.Value(p, k));
        }
        persons.emplace_back(Name(p), std::move(chosen));
    }
    return persons;
}

std::size_t TDataSet::Bytes() const
{
    return headers.Bytes() + (names ? names->Bytes() : 0) + values.Bytes() + missing.Bytes();
}
