#include "data/BuildDataSet.h"

#include "data/AnsiCodePage.h"
#include "data/NumberText.h"

#include <string>
#include <utility>
#include <vector>

bool BuildDataSet(const TCsv& csv, THeaderList& headers, TPersonList& persons)
{
    headers.clear();
    persons.clear();
    const std::uint32_t rowCount = csv.GetRowCount();
    if (rowCount == 0)
        return false;

    std::vector<std::string> row = csv.GetRow(0);
    headers.reserve(row.size());
    for (const std::string& cell : row)
        headers.push_back(AnsiToUtf16(cell));

    persons.reserve(rowCount - 1);
    for (std::uint32_t r = 1; r < rowCount; ++r) {
        row = csv.GetRow(static_cast<int>(r));
        std::vector<long double> values;
        if (!row.empty()) {
            values.reserve(row.size() - 1);
            // The bytes parse as they are; only text that is not ASCII is
            // converted first, and the result is the same either way.
            for (std::size_t k = 1; k < row.size(); ++k)
                values.push_back(StrToFloatDef(std::string_view(row[k]), 0.0L));
        }
        persons.emplace_back(row.empty() ? std::u16string() : AnsiToUtf16(row[0]), std::move(values));
    }
    return true;
}
