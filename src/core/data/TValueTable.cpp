#include "data/TValueTable.h"

#include "text/IntegerPowers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

// The 10 bytes of a long double that hold its value; the rest is padding.
constexpr std::size_t kValueBytes = 10;

// How a segment of a row holds its values: the form in the top three bits of
// its first byte, the power of ten in the low five.
// Mixed: values that share no power of ten in an int64 (or hold a -0), each
// as a tag byte and either its decimal (kDecimalTag: the int64 digits, the
// decimals, a byte that is 1 for -0) or its long double (kRoundedTag).
enum class TForm : unsigned char { Zero, Int8, Int16, Int32, Int64, Wide, Mixed };
constexpr unsigned char kDecimalTag = 0;
constexpr unsigned char kRoundedTag = 1;

constexpr std::size_t FormBytes(TForm form)
{
    constexpr std::size_t bytes[] = {0, 1, 2, 4, 8, kValueBytes, 1 + kValueBytes};
    return bytes[static_cast<unsigned>(form)];
}

struct TSegmentHead {
    TForm Form = TForm::Wide;
    unsigned Decimals = 0;

    char Byte() const { return static_cast<char>((static_cast<unsigned>(Form) << 5) | Decimals); }
    // The head at `at`, which is left on the segment's first value.
    static TSegmentHead Read(const char*& at)
    {
        const auto byte = static_cast<unsigned char>(*at++);
        return {static_cast<TForm>(byte >> 5), byte & 0x1Fu};
    }
};

TForm IntegerForm(std::int64_t lowest, std::int64_t highest)
{
    const auto fits = [&](auto type) {
        using T = decltype(type);
        return lowest >= std::numeric_limits<T>::min() && highest <= std::numeric_limits<T>::max();
    };
    if (fits(std::int8_t{}))
        return TForm::Int8;
    if (fits(std::int16_t{}))
        return TForm::Int16;
    if (fits(std::int32_t{}))
        return TForm::Int32;
    return TForm::Int64;
}

// The value of the integer m over 10^decimals, as the parsers read the
// same digits.
long double Scaled(std::int64_t m, unsigned decimals)
{
    if (decimals == 0)
        return static_cast<long double>(m);
    TPlainDecimal plain;
    plain.Negative = m < 0;
    plain.Digits = plain.Negative ? 0 - static_cast<std::uint64_t>(m) : static_cast<std::uint64_t>(m);
    plain.Decimals = static_cast<std::uint8_t>(decimals);
    return DecimalValue(plain);
}

template<class T>
std::int64_t ReadRaw(const char* at)
{
    T m;
    std::memcpy(&m, at, sizeof m);
    return m;
}

template<class T>
long double ReadInteger(const char* at, unsigned decimals)
{
    return Scaled(ReadRaw<T>(at), decimals);
}

long double ReadOne(TSegmentHead head, const char* at)
{
    switch (head.Form) {
    case TForm::Zero:
        return 0;
    case TForm::Int8:
        return ReadInteger<std::int8_t>(at, head.Decimals);
    case TForm::Int16:
        return ReadInteger<std::int16_t>(at, head.Decimals);
    case TForm::Int32:
        return ReadInteger<std::int32_t>(at, head.Decimals);
    case TForm::Int64:
        return ReadInteger<std::int64_t>(at, head.Decimals);
    case TForm::Wide:
        break;
    case TForm::Mixed:
        if (static_cast<unsigned char>(*at) == kDecimalTag) {
            TPlainDecimal plain;
            std::int64_t digits = 0;
            std::memcpy(&digits, at + 1, sizeof digits);
            plain.Negative = digits < 0 || at[1 + sizeof digits + 1] != 0;
            plain.Digits = digits < 0 ? 0 - static_cast<std::uint64_t>(digits) : static_cast<std::uint64_t>(digits);
            plain.Decimals = static_cast<std::uint8_t>(at[1 + sizeof digits]);
            return DecimalValue(plain);
        }
        ++at;
        break;
    }
    long double value = 0;
    std::memcpy(&value, at, kValueBytes);
    return value;
}

// A value the parser did not read as a plain decimal that an int64 holds
// as it is (not -0, which no integer is).
bool IsWholeNumber(long double value)
{
    constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
    // rint rounds in the current mode without touching it (trunc and a cast
    // would), and a whole number rounds to itself in any mode.
    return std::fabs(value) < kLimit && value == std::rint(value) && !(value == 0 && std::signbit(value));
}

// 10^e, and the largest digits that times 10^e an int64 holds, for e < 20.
constexpr auto kPow10 = [] {
    std::array<std::uint64_t, 20> powers{};
    for (int e = 0; e < 20; ++e)
        powers[static_cast<std::size_t>(e)] = IntegerPowers::Pow10(e);
    return powers;
}();
constexpr auto kMaxDigits = [] {
    std::array<std::uint64_t, 20> max{};
    for (std::size_t e = 0; e < 20; ++e)
        max[e] = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / kPow10[e];
    return max;
}();

// The narrowest form that gives back every value bit for bit; `integers`
// gets the values as integers over 10^Decimals when it is not Wide.
//
// Whole numbers below 2^63 and plain decimals of at most 19 places are
// taken over the largest power of ten among them. Each comes back exactly:
// the integer and the power of ten are exact long doubles, so their
// quotient, rounded once, is the correctly rounded value of the very
// digits the parser read (a decimal) or the whole number itself. Only a -0
// has no such integer.
TSegmentHead ChooseIntegerForm(const TValueTable::TReadValue* values, std::size_t count,
                               std::vector<std::int64_t>& integers)
{
    unsigned decimals = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const TValueTable::TReadValue& read = values[k];
        if (read.HasDecimal) {
            if (read.Decimal.Digits == 0 && read.Decimal.Negative)
                return {};
            decimals = std::max<unsigned>(decimals, read.Decimal.Decimals);
        } else if (read.Rounded || !IsWholeNumber(read.Value)) {
            return {};
        }
    }
    integers.resize(count);
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const TValueTable::TReadValue& read = values[k];
        std::uint64_t digits = 0;
        unsigned shift = decimals;
        bool negative = false;
        if (read.HasDecimal) {
            digits = read.Decimal.Digits;
            shift -= read.Decimal.Decimals;
            negative = read.Decimal.Negative;
        } else {
            const long long whole = std::llrint(read.Value);  // exact: a whole number below 2^63
            negative = whole < 0;
            digits = negative ? 0 - static_cast<std::uint64_t>(whole) : static_cast<std::uint64_t>(whole);
        }
        if (digits > kMaxDigits[shift])
            return {};
        const auto magnitude = static_cast<std::int64_t>(digits * kPow10[shift]);
        const std::int64_t m = negative ? -magnitude : magnitude;
        integers[k] = m;
        lowest = std::min(lowest, m);
        highest = std::max(highest, m);
    }
    if (lowest == 0 && highest == 0)
        return {TForm::Zero, 0};
    return {IntegerForm(lowest, highest), decimals};
}

// Where the values take no integer form: Mixed when some value is a
// decimal (which keeps it for exact arithmetic), Wide otherwise.
TSegmentHead ChooseForm(const TValueTable::TReadValue* values, std::size_t count, std::vector<std::int64_t>& integers)
{
    const TSegmentHead head = ChooseIntegerForm(values, count, integers);
    if (head.Form != TForm::Wide)
        return head;
    for (std::size_t k = 0; k < count; ++k) {
        if (values[k].HasDecimal &&
            values[k].Decimal.Digits <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return {TForm::Mixed, 0};
    }
    return head;
}

template<class T>
void AppendIntegers(TByteBuffer& bytes, const std::vector<std::int64_t>& integers)
{
    char* out = bytes.Extend(integers.size() * sizeof(T));
    for (const std::int64_t m : integers) {
        const auto narrow = static_cast<T>(m);
        std::memcpy(out, &narrow, sizeof narrow);
        out += sizeof narrow;
    }
}

}  // namespace

void TValueTable::TBlock::BeginRow(std::size_t count)
{
    BeginEntry().PushCount(count);
}

void TValueTable::TBlock::AppendSegment(const TReadValue* values, std::size_t count)
{
    thread_local std::vector<std::int64_t> integers;
    const TSegmentHead head = ChooseForm(values, count, integers);
    TByteBuffer& bytes = Buffer();
    bytes.Push(head.Byte());
    switch (head.Form) {
    case TForm::Zero:
        break;
    case TForm::Int8:
        AppendIntegers<std::int8_t>(bytes, integers);
        break;
    case TForm::Int16:
        AppendIntegers<std::int16_t>(bytes, integers);
        break;
    case TForm::Int32:
        AppendIntegers<std::int32_t>(bytes, integers);
        break;
    case TForm::Int64:
        AppendIntegers<std::int64_t>(bytes, integers);
        break;
    case TForm::Wide:
        for (std::size_t k = 0; k < count; ++k) {
            const long double value = values[k].Get();
            bytes.Append(&value, kValueBytes);
        }
        break;
    case TForm::Mixed:
        for (std::size_t k = 0; k < count; ++k) {
            char* out = bytes.Extend(1 + kValueBytes);
            const TValueTable::TReadValue& read = values[k];
            if (read.HasDecimal &&
                read.Decimal.Digits <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                const auto magnitude = static_cast<std::int64_t>(read.Decimal.Digits);
                const std::int64_t digits = read.Decimal.Negative ? -magnitude : magnitude;
                out[0] = static_cast<char>(kDecimalTag);
                std::memcpy(out + 1, &digits, sizeof digits);
                out[1 + sizeof digits] = static_cast<char>(read.Decimal.Decimals);
                out[2 + sizeof digits] = static_cast<char>(read.Decimal.Negative && read.Decimal.Digits == 0 ? 1 : 0);
            } else {
                const long double value = read.Get();
                out[0] = static_cast<char>(kRoundedTag);
                std::memcpy(out + 1, &value, kValueBytes);
            }
        }
        break;
    }
}

void TValueTable::TBlock::Append(const TReadValue* values, std::size_t count)
{
    BeginRow(count);
    for (std::size_t at = 0; at < count; at += kSegmentValues)
        AppendSegment(values + at, std::min(kSegmentValues, count - at));
}

// A row: its count, then a segment for each kSegmentValues values (the last
// one of fewer), each its head and its values.
struct TValueTable::TBlock::TRowReader {
    const char* at;
    std::size_t count;

    explicit TRowReader(const char* row) : at(row), count(ReadCount(at)) { }

    // Leaves `at` on the values of the segment that holds value `item`
    // (< count), and returns the segment's head and first value.
    std::pair<TSegmentHead, std::size_t> SeekSegment(std::size_t item)
    {
        std::size_t first = 0;
        for (;; first += kSegmentValues) {
            const TSegmentHead head = TSegmentHead::Read(at);
            if (item - first < kSegmentValues)
                return {head, first};
            at += kSegmentValues * FormBytes(head.Form);
        }
    }

    // Where the row ends.
    const char* End()
    {
        for (std::size_t first = 0; first < count; first += kSegmentValues) {
            const TSegmentHead head = TSegmentHead::Read(at);
            at += std::min(kSegmentValues, count - first) * FormBytes(head.Form);
        }
        return at;
    }
};

const char* TValueTable::TBlock::RowAt(std::size_t k) const
{
    return Find(k, [](const char* row) { return TRowReader(row).End(); });
}

void TValueTable::TBlock::Read(std::size_t k, long double* out, std::size_t width) const
{
    TRowReader row(RowAt(k));
    const std::size_t count = std::min(row.count, width);
    for (std::size_t first = 0; first < count; first += kSegmentValues) {
        const TSegmentHead head = TSegmentHead::Read(row.at);
        const std::size_t step = FormBytes(head.Form);
        const std::size_t used = std::min(kSegmentValues, count - first);
        for (std::size_t i = 0; i < used; ++i, row.at += step)
            out[first + i] = ReadOne(head, row.at);
    }
    std::fill(out + count, out + width, 0.0L);
}

void TValueTable::TBlock::ReadDecimals(std::size_t k, TDecimalCell* out, std::size_t width) const
{
    TRowReader row(RowAt(k));
    const std::size_t count = std::min(row.count, width);
    for (std::size_t first = 0; first < count; first += kSegmentValues) {
        const TSegmentHead head = TSegmentHead::Read(row.at);
        const std::size_t step = FormBytes(head.Form);
        const std::size_t used = std::min(kSegmentValues, count - first);
        for (std::size_t i = 0; i < used; ++i, row.at += step) {
            TDecimalCell& cell = out[first + i];
            cell = TDecimalCell();
            cell.Decimals = static_cast<std::uint8_t>(head.Decimals);
            switch (head.Form) {
            case TForm::Zero:
                cell.Decimals = 0;
                break;
            case TForm::Int8:
                cell.Digits = ReadRaw<std::int8_t>(row.at);
                break;
            case TForm::Int16:
                cell.Digits = ReadRaw<std::int16_t>(row.at);
                break;
            case TForm::Int32:
                cell.Digits = ReadRaw<std::int32_t>(row.at);
                break;
            case TForm::Int64:
                cell.Digits = ReadRaw<std::int64_t>(row.at);
                break;
            case TForm::Wide:
                cell.Decimals = 0;
                cell.Exact = false;
                break;
            case TForm::Mixed:
                cell.Exact = static_cast<unsigned char>(*row.at) == kDecimalTag;
                cell.Decimals = cell.Exact ? static_cast<std::uint8_t>(row.at[1 + sizeof cell.Digits]) : 0;
                if (cell.Exact)
                    std::memcpy(&cell.Digits, row.at + 1, sizeof cell.Digits);
                break;
            }
        }
    }
    std::fill(out + count, out + width, TDecimalCell());
}

long double TValueTable::TBlock::Value(std::size_t k, std::size_t item) const
{
    TRowReader row(RowAt(k));
    if (item >= row.count)
        return 0.0L;
    const auto [head, first] = row.SeekSegment(item);
    return ReadOne(head, row.at + (item - first) * FormBytes(head.Form));
}

void TValueTable::Append(const TReadValue* values, std::size_t count)
{
    blocks.Open().Append(values, std::min(count, width));
    blocks.Added();
}

void TValueTable::ReadDecimals(std::size_t row, TDecimalCell* out, std::size_t count) const
{
    blocks.BlockOf(row).ReadDecimals(blocks.PlaceInBlock(row), out, std::min(count, width));
}

long double TValueTable::Value(std::size_t row, std::size_t item) const
{
    if (row >= Rows() || item >= width)
        return 0;
    return blocks.BlockOf(row).Value(blocks.PlaceInBlock(row), item);
}

void TValueTable::Read(std::size_t row, long double* out, std::size_t count) const
{
    blocks.BlockOf(row).Read(blocks.PlaceInBlock(row), out, std::min(count, width));
}
