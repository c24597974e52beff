#include "calc/ExactRounding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <immintrin.h>

namespace {

using u128 = unsigned __int128;

// An unsigned integer of 64 * L bits for the comparisons of the common case.
template<unsigned L>
struct TFixed {
    static constexpr unsigned Limbs = L;
    static constexpr unsigned Bits = 64 * Limbs;
    std::uint64_t w[Limbs] = {};

    static TFixed From(u128 value)
    {
        TFixed out;
        out.w[0] = static_cast<std::uint64_t>(value);
        out.w[1] = static_cast<std::uint64_t>(value >> 64);
        return out;
    }

    unsigned BitLength() const
    {
        for (unsigned k = Limbs; k-- > 0;) {
            if (w[k] != 0)
                return 64 * k + 64 - static_cast<unsigned>(std::countl_zero(w[k]));
        }
        return 0;
    }

    // this * b, which must fit.
    TFixed Times(u128 b) const
    {
        TFixed out;
        const std::uint64_t bl[2] = {static_cast<std::uint64_t>(b), static_cast<std::uint64_t>(b >> 64)};
        for (unsigned j = 0; j < 2; ++j) {
            std::uint64_t carry = 0;
            for (unsigned i = 0; i + j < Limbs; ++i) {
                const u128 p = static_cast<u128>(w[i]) * bl[j] + out.w[i + j] + carry;
                out.w[i + j] = static_cast<std::uint64_t>(p);
                carry = static_cast<std::uint64_t>(p >> 64);
            }
        }
        return out;
    }

    // this * 2^bits, which must fit.
    TFixed Shifted(unsigned bits) const
    {
        TFixed out;
        const unsigned whole = bits / 64;
        const unsigned part = bits % 64;
        for (unsigned k = 0; k + whole < Limbs; ++k) {
            out.w[k + whole] |= w[k] << part;
            if (part != 0 && k + whole + 1 < Limbs)
                out.w[k + whole + 1] |= w[k] >> (64 - part);
        }
        return out;
    }

    // this - b for this >= b.
    TFixed Minus(const TFixed& b) const
    {
        TFixed out;
        std::uint64_t borrow = 0;
        for (unsigned k = 0; k < Limbs; ++k) {
            const u128 d = static_cast<u128>(w[k]) - b.w[k] - borrow;
            out.w[k] = static_cast<std::uint64_t>(d);
            borrow = static_cast<std::uint64_t>(d >> 64) != 0 ? 1 : 0;
        }
        return out;
    }

    friend int Compare(const TFixed& a, const TFixed& b)
    {
        for (unsigned k = Limbs; k-- > 0;) {
            if (a.w[k] != b.w[k])
                return a.w[k] < b.w[k] ? -1 : 1;
        }
        return 0;
    }
};

using TWide = TFixed<6>;
using TQuad = TFixed<4>;

unsigned BitLength(u128 value)
{
    const auto high = static_cast<std::uint64_t>(value >> 64);
    if (high != 0)
        return 128 - static_cast<unsigned>(std::countl_zero(high));
    return 64 - static_cast<unsigned>(std::countl_zero(static_cast<std::uint64_t>(value)));
}

// value rounded to the nearest long double, as the conversion does, without
// its call: the high half times 2^64 and the low half are exact, their sum
// rounds once.
long double LongDouble(u128 value)
{
    const auto low = static_cast<long double>(static_cast<std::uint64_t>(value));
    if ((value >> 64) == 0)
        return low;
    return static_cast<long double>(static_cast<std::uint64_t>(value >> 64)) * 0x1p64L + low;
}

int Sign(std::strong_ordering order)
{
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// A positive normal long double as m * 2^-e, m with its top bit set.
struct TParts {
    std::uint64_t m;
    int e;
};

TParts PartsOf(long double a)
{
    std::uint64_t m = 0;
    std::uint16_t signAndExponent = 0;
    std::memcpy(&m, &a, sizeof m);
    std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&a) + 8, sizeof signAndExponent);
    return {m, 16383 + 63 - (signAndExponent & 0x7fff)};
}

long double FromParts(TParts parts)
{
    long double a = 0;
    const auto exponent = static_cast<std::uint16_t>(16383 + 63 - parts.e);
    std::memcpy(&a, &parts.m, sizeof parts.m);
    std::memcpy(reinterpret_cast<char*>(&a) + 8, &exponent, sizeof exponent);
    return a;
}

TParts Up(TParts p)
{
    if (p.m == ~std::uint64_t{0})
        return {std::uint64_t{1} << 63, p.e - 1};
    return {p.m + 1, p.e};
}

TParts Down(TParts p)
{
    if (p.m == std::uint64_t{1} << 63)
        return {~std::uint64_t{0}, p.e + 1};
    return {p.m - 1, p.e};
}

// 2^k as a long double, for |k| well inside the range.
long double Power2(int k)
{
    return FromParts({std::uint64_t{1} << 63, 63 - k});
}

// |value| rounded to nearest, ties to even, from a positive candidate a few
// units of its last place away at most, with compare(B, k) = sign(|value| -
// B * 2^-k): each midpoint next to the candidate is compared exactly, and
// the candidate moves while the value lies beyond one.
template<class TCompare>
long double RoundAbs(long double candidate, TCompare&& compare)
{
    TParts p = PartsOf(candidate);
    for (;;) {
        int c = compare(2 * static_cast<u128>(p.m) + 1, p.e + 1);
        if (c > 0) {
            p = Up(p);
            continue;
        }
        if (c == 0)
            return FromParts((p.m & 1) != 0 ? Up(p) : p);
        // Below a power of two the next smaller number lies half as far.
        if (p.m == std::uint64_t{1} << 63)
            c = compare((u128{1} << 65) - 1, p.e + 2);
        else
            c = compare(2 * static_cast<u128>(p.m) - 1, p.e + 1);
        if (c < 0) {
            p = Down(p);
            continue;
        }
        if (c == 0)
            return FromParts((p.m & 1) != 0 ? Down(p) : p);
        return FromParts(p);
    }
}

// The signed difference a - b of two wide numbers as a long double, rounded
// within a few units of its last place.
template<class TNumber>
long double Difference(const TNumber& a, const TNumber& b)
{
    const bool negative = Compare(a, b) < 0;
    const TNumber d = negative ? b.Minus(a) : a.Minus(b);
    const unsigned bits = d.BitLength();
    long double value = 0;
    if (bits <= 64) {
        value = static_cast<long double>(d.w[0]);
    } else {
        // The top 64 bits and the next limb's share.
        const unsigned low = bits - 64;
        const unsigned limb = low / 64, offset = low % 64;
        std::uint64_t top = d.w[limb] >> offset;
        if (offset != 0)
            top |= d.w[limb + 1] << (64 - offset);
        value = static_cast<long double>(top) * Power2(static_cast<int>(low));
    }
    return negative ? -value : value;
}

// A positive normal double as m * 2^-e, m of 53 bits; and 2^k as a double.
TParts PartsOfDouble(double a)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    return {(bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52), 1075 - static_cast<int>(bits >> 52)};
}

double Power2Double(int k)
{
    const std::uint64_t bits = static_cast<std::uint64_t>(1023 + k) << 52;
    double a = 0;
    std::memcpy(&a, &bits, sizeof a);
    return a;
}

// The long double nearest to the exact value from a double candidate
// m 2^-e (53 bits) and the estimate `units` of (value - candidate) 2^e, when
// that tells it clearly; false otherwise.
bool FromDoubleCandidate(TParts c, double units, TParts& out)
{
    // In units of the long double's last place, 11 bits further down.
    const double scaled = units * 2048;
    if (!(std::fabs(scaled) < 65536))
        return false;
    const double shifted = scaled + 65536.5;  // positive
    const auto whole = static_cast<std::int64_t>(shifted);
    const double fraction = shifted - static_cast<double>(whole);
    constexpr double Margin = 1.0 / (1 << 20);
    if (fraction < Margin || fraction > 1 - Margin)
        return false;
    const std::int64_t steps = whole - 65536;  // round(scaled)
    const std::uint64_t base = c.m << 11;
    const std::uint64_t m = base + static_cast<std::uint64_t>(steps);
    // Moves that leave the binade are left to the comparisons.
    if ((steps > 0 && m < base) || (steps < 0 && m > base) || (m >> 63) == 0)
        return false;
    out = {m, c.e + 11};
    return true;
}

// r = a / sqrt(rad) for a < 2^26, rad < 2^53, on fused multiply-adds: the
// residual a^2 - c^2 rad of the double candidate c, every product split
// exactly into two doubles, then (r - c) 2^e = residual 2^e / (2 c rad).
[[gnu::target("fma")]] bool SmallTendency(double a, double rad, TParts& out)
{
    const double c = a / __builtin_sqrt(rad);
    const double square = c * c;
    const double squareLow = __builtin_fma(c, c, -square);
    const double high = square * rad;
    const double highLow = __builtin_fma(square, rad, -high);
    const double low = squareLow * rad;
    const double lowLow = __builtin_fma(squareLow, rad, -low);
    const double residual = (((a * a - high) - highLow) - low) - lowLow;
    const TParts parts = PartsOfDouble(c);
    return FromDoubleCandidate(parts, residual / (2 * c * rad) * Power2Double(parts.e), out);
}

bool HasFma()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("fma") != 0;
    }();
    return has;
}

// The candidate moved by the correction `units` (in units of its last
// place, within +-2), when the correction tells the rounding clearly: its
// distance to the nearest half is beyond the error of its estimate.
bool Corrected(TParts candidate, long double units, TParts& out)
{
    constexpr int Window = 8;
    if (!(std::fabs(units) < Window))
        return false;
    // 1.5 * 2^63 added rounds units to a whole number, which the low bits of
    // the sum's significand then hold.
    constexpr long double Magic = 0x1.8p63L;
    const long double sum = units + Magic;
    const long double fraction = units - (sum - Magic);
    constexpr long double Margin = 1.0L / (1 << 20);
    if (!(std::fabs(fraction) < 0.5L - Margin))
        return false;  // close to a half: the comparisons decide
    const auto steps = static_cast<std::int64_t>(PartsOf(sum).m - 0xC000000000000000);  // round(units)
    // Moves that cross a power of two are left to the comparisons.
    if (steps > 0 && candidate.m > ~std::uint64_t{0} - Window)
        return false;
    if (steps < 0 && candidate.m < (std::uint64_t{1} << 63) + Window)
        return false;
    out = {candidate.m + static_cast<std::uint64_t>(steps), candidate.e};
    return true;
}

TBigInt Big(u128 value)
{
    return TBigInt::FromUInt128(value);
}

// sign(|num| / sqrt(rad) - b * 2^-k): num^2 * 2^2k against b^2 * rad.
int CompareTendencyDyadic(const TBigInt& num, const TBigInt& rad, u128 b, int k)
{
    const TBigInt bb = Big(b);
    return Sign(((num * num) << static_cast<unsigned>(2 * k)) <=> bb * bb * rad);
}

// sign(1 / (1 + sqrt(n) / u) - b * 2^-k) for n > 0: (2^k - b)^2 u^2 against
// n b^2 while b * 2^-k < 1.
int CompareValueDyadic(const TBigInt& n, const TBigInt& uSquared, u128 b, int k)
{
    const TBigInt scale = TBigInt::Pow2(static_cast<unsigned>(k));
    const TBigInt bb = Big(b);
    if (bb >= scale)
        return -1;
    const TBigInt gap = scale - bb;
    return Sign(gap * gap * uSquared <=> n * bb * bb);
}

// Four pairs of a row at a time: the candidate c = |a| Rx Ry of each (a
// few units of its last place from r, as 1 / sqrt is rounded twice), the
// exact residual a^2 - c^2 Vx Vy of it (every product split exactly into
// two doubles, as in SmallTendency) and from it the distance r - c, in
// units of the last place of the long double next to c, rounded to a
// whole number where that rounding is clear (NaN where it is not). Where
// a or a spread is 0, rad or a says so and the rest does not matter.
[[gnu::target("avx2,fma")]] void TendencyCandidates(double m, double sumX, double spreadX, double rootX,
                                                    const double* products, const double* sumsY, const double* spreadsY,
                                                    const double* rootsY, std::size_t count, double* aOut,
                                                    double* radOut, double* cOut, double* stepsOut)
{
    const __m256d mm = _mm256_set1_pd(m), sx = _mm256_set1_pd(sumX), vx = _mm256_set1_pd(spreadX),
                  rx = _mm256_set1_pd(rootX);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1), sign = _mm256_set1_pd(-0.0);
    const __m256d limit = _mm256_set1_pd(65536), clear = _mm256_set1_pd(0.5 - 1.0 / (1 << 20));
    const __m256d unclear = _mm256_set1_pd(std::numeric_limits<double>::quiet_NaN());
    // 2^(1086 - E) for the biased exponent E of c: 2^11 units of the long
    // double a unit of the last place of c.
    const __m256i scaleBias = _mm256_set1_epi64x(2109);
    for (std::size_t t = 0; t < count; t += 4) {
        const __m256d a =
            _mm256_fmsub_pd(mm, _mm256_loadu_pd(products + t), _mm256_mul_pd(sx, _mm256_loadu_pd(sumsY + t)));
        const __m256d rad = _mm256_mul_pd(vx, _mm256_loadu_pd(spreadsY + t));
        const __m256d magnitude = _mm256_andnot_pd(sign, a);
        const __m256d valid =
            _mm256_and_pd(_mm256_cmp_pd(magnitude, zero, _CMP_NEQ_OQ), _mm256_cmp_pd(rad, zero, _CMP_NEQ_OQ));
        const __m256d x = _mm256_blendv_pd(one, magnitude, valid);
        const __m256d v = _mm256_blendv_pd(one, rad, valid);
        const __m256d c =
            _mm256_blendv_pd(one, _mm256_mul_pd(x, _mm256_mul_pd(rx, _mm256_loadu_pd(rootsY + t))), valid);
        const __m256d square = _mm256_mul_pd(c, c);
        const __m256d squareLow = _mm256_fmsub_pd(c, c, square);
        const __m256d high = _mm256_mul_pd(square, v);
        const __m256d highLow = _mm256_fmsub_pd(square, v, high);
        const __m256d low = _mm256_mul_pd(squareLow, v);
        const __m256d lowLow = _mm256_fmsub_pd(squareLow, v, low);
        const __m256d residual =
            _mm256_sub_pd(_mm256_sub_pd(_mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(x, x), high), highLow), low), lowLow);
        const __m256d distance = _mm256_div_pd(residual, _mm256_mul_pd(_mm256_add_pd(c, c), v));
        const __m256i exponent = _mm256_srli_epi64(_mm256_castpd_si256(c), 52);
        const __m256d scale = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_sub_epi64(scaleBias, exponent), 52));
        const __m256d units = _mm256_mul_pd(distance, scale);
        const __m256d steps = _mm256_round_pd(units, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m256d clearly =
            _mm256_and_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, units), limit, _CMP_LT_OQ),
                          _mm256_cmp_pd(_mm256_andnot_pd(sign, _mm256_sub_pd(units, steps)), clear, _CMP_LT_OQ));
        _mm256_storeu_pd(aOut + t, a);
        _mm256_storeu_pd(radOut + t, rad);
        _mm256_storeu_pd(cOut + t, c);
        _mm256_storeu_pd(stepsOut + t, _mm256_blendv_pd(unclear, steps, clearly));
    }
}

// The rounding error of the products p = a * b, exactly, without a fused
// multiply-add: Dekker's product of halves split by Veltkamp (no overflow
// or underflow here).
__m128d ProductError(__m128d a, __m128d b, __m128d p)
{
    const __m128d splitter = _mm_set1_pd(134217729.0);  // 2^27 + 1
    const auto split = [&](__m128d x, __m128d& high, __m128d& low) {
        const __m128d t = _mm_mul_pd(splitter, x);
        high = _mm_sub_pd(t, _mm_sub_pd(t, x));
        low = _mm_sub_pd(x, high);
    };
    __m128d aHigh, aLow, bHigh, bLow;
    split(a, aHigh, aLow);
    split(b, bHigh, bLow);
    const __m128d error = _mm_add_pd(_mm_add_pd(_mm_sub_pd(_mm_mul_pd(aHigh, bHigh), p), _mm_mul_pd(aHigh, bLow)),
                                     _mm_mul_pd(aLow, bHigh));
    return _mm_add_pd(error, _mm_mul_pd(aLow, bLow));
}

__m128d Select(__m128d mask, __m128d yes, __m128d no)
{
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

// TendencyCandidates for processors without AVX2 and FMA (SSE2, which
// every x86-64 processor has): the same operations two pairs at a time,
// with the same results bit for bit.
void TendencyCandidatesSse2(double m, double sumX, double spreadX, double rootX, const double* products,
                            const double* sumsY, const double* spreadsY, const double* rootsY, std::size_t count,
                            double* aOut, double* radOut, double* cOut, double* stepsOut)
{
    const __m128d mm = _mm_set1_pd(m), sx = _mm_set1_pd(sumX), vx = _mm_set1_pd(spreadX), rx = _mm_set1_pd(rootX);
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1), sign = _mm_set1_pd(-0.0);
    const __m128d limit = _mm_set1_pd(65536), clear = _mm_set1_pd(0.5 - 1.0 / (1 << 20));
    const __m128d unclear = _mm_set1_pd(std::numeric_limits<double>::quiet_NaN());
    // Adding and taking away 1.5 * 2^52 rounds to a whole number, ties to
    // even, as the vector code rounds (exact below 2^51; larger ones are
    // not taken anyway).
    const __m128d round = _mm_set1_pd(0x1.8p52);
    const __m128i scaleBias = _mm_set1_epi64x(2109);
    for (std::size_t t = 0; t < count; t += 2) {
        // Both products are exact (below 2^53), so no fused step is needed.
        const __m128d a =
            _mm_sub_pd(_mm_mul_pd(mm, _mm_loadu_pd(products + t)), _mm_mul_pd(sx, _mm_loadu_pd(sumsY + t)));
        const __m128d rad = _mm_mul_pd(vx, _mm_loadu_pd(spreadsY + t));
        const __m128d magnitude = _mm_andnot_pd(sign, a);
        const __m128d valid = _mm_and_pd(_mm_cmpneq_pd(magnitude, zero), _mm_cmpneq_pd(rad, zero));
        const __m128d x = Select(valid, magnitude, one);
        const __m128d v = Select(valid, rad, one);
        const __m128d c = Select(valid, _mm_mul_pd(x, _mm_mul_pd(rx, _mm_loadu_pd(rootsY + t))), one);
        const __m128d square = _mm_mul_pd(c, c);
        const __m128d squareLow = ProductError(c, c, square);
        const __m128d high = _mm_mul_pd(square, v);
        const __m128d highLow = ProductError(square, v, high);
        const __m128d low = _mm_mul_pd(squareLow, v);
        const __m128d lowLow = ProductError(squareLow, v, low);
        const __m128d residual =
            _mm_sub_pd(_mm_sub_pd(_mm_sub_pd(_mm_sub_pd(_mm_mul_pd(x, x), high), highLow), low), lowLow);
        const __m128d distance = _mm_div_pd(residual, _mm_mul_pd(_mm_add_pd(c, c), v));
        const __m128i exponent = _mm_srli_epi64(_mm_castpd_si128(c), 52);
        const __m128d scale = _mm_castsi128_pd(_mm_slli_epi64(_mm_sub_epi64(scaleBias, exponent), 52));
        const __m128d units = _mm_mul_pd(distance, scale);
        const __m128d steps = _mm_sub_pd(_mm_add_pd(units, round), round);
        const __m128d clearly = _mm_and_pd(_mm_cmplt_pd(_mm_andnot_pd(sign, units), limit),
                                           _mm_cmplt_pd(_mm_andnot_pd(sign, _mm_sub_pd(units, steps)), clear));
        _mm_storeu_pd(aOut + t, a);
        _mm_storeu_pd(radOut + t, rad);
        _mm_storeu_pd(cOut + t, c);
        _mm_storeu_pd(stepsOut + t, Select(clearly, steps, unclear));
    }
}

// |r| = magnitude / sqrt(rad) rounded, from a candidate a few units of its
// last place away at most, for numbers beyond 64 bits.
long double WideTendency(u128 magnitude, u128 rad, long double candidate)
{
    const TWide square = TWide::From(magnitude).Times(magnitude);
    const unsigned squareBits = square.BitLength();
    const auto compare = [&](u128 b, int k) {
        if (squareBits + 2 * static_cast<unsigned>(k) > TWide::Bits)
            return CompareTendencyDyadic(TBigInt::FromUInt128(magnitude), Big(rad), b, k);
        return Compare(square.Shifted(2 * static_cast<unsigned>(k)), TWide::From(b).Times(b).Times(rad));
    };
    // One exact residual num^2 2^2e - m^2 rad of the candidate m 2^-e tells
    // how far it is from r: (r - c) 2^e = residual / (rad (r + c) 2^e),
    // about residual / (2 m rad).
    const TParts c = PartsOf(candidate);
    TParts corrected{};
    if (squareBits + 2 * static_cast<unsigned>(c.e) <= TWide::Bits) {
        const TWide left = square.Shifted(2 * static_cast<unsigned>(c.e));
        const TWide right = TWide::From(static_cast<u128>(c.m) * c.m).Times(rad);
        const long double units = Difference(left, right) / (2 * static_cast<long double>(c.m) * LongDouble(rad));
        if (Corrected(c, units, corrected))
            return FromParts(corrected);
    }
    return RoundAbs(candidate, compare);
}

}  // namespace

namespace ExactRounding {

int CompareTendency(const TBigInt& num, const TBigInt& rad, const TBigInt& b, const TBigInt& d)
{
    return Sign(num * num * d * d <=> b * b * rad);
}

int CompareValue(const TBigInt& n, const TBigInt& uSquared, const TBigInt& b, const TBigInt& d)
{
    if (n.IsZero())
        return Sign(d <=> b);  // s = 1
    if (b >= d)
        return -1;
    const TBigInt gap = d - b;
    return Sign(gap * gap * uSquared <=> n * b * b);
}

long double RoundTendency(const TBigInt& num, const TBigInt& rad)
{
    if (num.IsZero())
        return 0;
    const long double candidate = std::fabs(num.ToLongDouble()) / std::sqrt(rad.ToLongDouble());
    const long double r = RoundAbs(candidate, [&](u128 b, int k) { return CompareTendencyDyadic(num, rad, b, k); });
    return num.Sign() < 0 ? -r : r;
}

long double RoundValue(const TBigInt& n, const TBigInt& uSquared)
{
    if (n.IsZero())
        return 1;
    const long double candidate = 1 / (1 + std::sqrt(n.ToLongDouble() / uSquared.ToLongDouble()));
    return RoundAbs(candidate, [&](u128 b, int k) { return CompareValueDyadic(n, uSquared, b, k); });
}

long double RoundTendency(__int128 num, u128 rad)
{
    if (num == 0)
        return 0;
    const u128 magnitude = num < 0 ? 0 - static_cast<u128>(num) : static_cast<u128>(num);
    // Small numbers, as of survey answers: all in doubles.
    if (magnitude < (u128{1} << 26) && rad < (u128{1} << 53) && HasFma()) {
        TParts corrected{};
        if (SmallTendency(static_cast<double>(static_cast<std::uint64_t>(magnitude)),
                          static_cast<double>(static_cast<std::uint64_t>(rad)), corrected)) {
            const long double r = FromParts(corrected);
            return num < 0 ? -r : r;
        }
    }
    // Numbers of 64 bits: a double candidate, one residual in 256 bits.
    if ((magnitude >> 64) == 0 && (rad >> 64) == 0) {
        const auto a = static_cast<std::uint64_t>(magnitude);
        const auto radicand = static_cast<std::uint64_t>(rad);
        const TParts c = PartsOfDouble(static_cast<double>(a) / std::sqrt(static_cast<double>(radicand)));
        const u128 squareOfA = static_cast<u128>(a) * a;
        if (BitLength(squareOfA) + 2 * static_cast<unsigned>(c.e) <= TQuad::Bits) {
            const TQuad left = TQuad::From(squareOfA).Shifted(2 * static_cast<unsigned>(c.e));
            const TQuad right = TQuad::From(static_cast<u128>(c.m) * c.m).Times(radicand);
            const double units = static_cast<double>(Difference(left, right)) /
                (2 * static_cast<double>(c.m) * static_cast<double>(radicand));
            TParts corrected{};
            if (FromDoubleCandidate(c, units, corrected)) {
                const long double r = FromParts(corrected);
                return num < 0 ? -r : r;
            }
        }
    }
    const long double r = WideTendency(magnitude, rad, LongDouble(magnitude) / std::sqrt(LongDouble(rad)));
    return num < 0 ? -r : r;
}

long double RoundTendency(__int128 num, u128 rad, long double inverseRoot)
{
    const u128 magnitude = num < 0 ? 0 - static_cast<u128>(num) : static_cast<u128>(num);
    if (num == 0 || ((magnitude >> 64) == 0 && (rad >> 64) == 0))
        return RoundTendency(num, rad);
    const long double r = WideTendency(magnitude, rad, LongDouble(magnitude) * inverseRoot);
    return num < 0 ? -r : r;
}

long double RoundValue(u128 n, u128 uSquared, long double u)
{
    if (n == 0)
        return 1;
    const unsigned uBits = BitLength(uSquared);
    // Numbers of 64 bits: a double candidate c = m 2^-e, one residual in 256
    // bits (as below).
    if ((n >> 64) == 0 && uBits <= 64) {
        const auto sum = static_cast<std::uint64_t>(n);
        const auto uu = static_cast<std::uint64_t>(uSquared);
        const double candidate = 1 / (1 + std::sqrt(static_cast<double>(sum) / static_cast<double>(uu)));
        const TParts c = PartsOfDouble(candidate);
        const double oneLess = 1 - candidate;
        if (oneLess > 1.0 / (1 << 20) && c.e < 120 && 2 * static_cast<unsigned>(c.e) + uBits + 2 <= TQuad::Bits) {
            const u128 gap = (u128{1} << c.e) - c.m;
            const TQuad left = TQuad::From(gap).Times(gap).Times(uu);
            const TQuad right = TQuad::From(static_cast<u128>(c.m) * c.m).Times(sum);
            const double units = static_cast<double>(Difference(left, right)) * static_cast<double>(c.m) *
                Power2Double(-2 * c.e) / (2 * oneLess * static_cast<double>(uu));
            TParts corrected{};
            if (FromDoubleCandidate(c, units, corrected))
                return FromParts(corrected);
        }
    }
    const long double candidate = 1 / (1 + std::sqrt(LongDouble(n)) / u);
    // sign(s - b 2^-k) = sign((2^k - b)^2 U^2 - n b^2) while b 2^-k < 1.
    const auto residual = [&](u128 b, int k, TWide& left, TWide& right) {
        const TWide scale = TWide::From(1).Shifted(static_cast<unsigned>(k));
        const TWide wideB = TWide::From(b);
        if (Compare(wideB, scale) >= 0)
            return false;
        const TWide gap = scale.Minus(wideB);
        if (gap.BitLength() > 128)
            return false;
        left = gap.Times(static_cast<u128>(gap.w[0]) | (static_cast<u128>(gap.w[1]) << 64)).Times(uSquared);
        right = TWide::From(b).Times(b).Times(n);
        return true;
    };
    const auto compare = [&](u128 b, int k) {
        TWide left, right;
        if (2 * static_cast<unsigned>(k) + uBits + 2 > TWide::Bits || !residual(b, k, left, right))
            return CompareValueDyadic(Big(n), Big(uSquared), b, k);
        return Compare(left, right);
    };
    // One exact residual of the candidate c = m 2^-e: G = (2^e - m)^2 U^2 -
    // n m^2 = m^2 U^2 (g(c) - g(s)) for g(x) = ((1 - x) / x)^2, so that
    // (s - c) 2^e is about G m 2^-2e / (2 (1 - c) U^2).
    const TParts c = PartsOf(candidate);
    const long double oneLess = 1 - candidate;
    TWide left, right;
    if (oneLess > 1.0L / (1 << 20) && 2 * static_cast<unsigned>(c.e) + uBits + 2 <= TWide::Bits &&
        residual(c.m, c.e, left, right)) {
        const long double units = Difference(left, right) * static_cast<long double>(c.m) * Power2(-2 * c.e) /
            (2 * oneLess * LongDouble(uSquared));
        TParts corrected{};
        if (Corrected(c, units, corrected))
            return FromParts(corrected);
    }
    return RoundAbs(candidate, compare);
}

bool TendencyVectorsRun()
{
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
    }();
    return runs;
}

void RoundTendencyRow(double m, double sumX, double spreadX, double rootX, const double* products, const double* sumsY,
                      const double* spreadsY, const double* rootsY, std::size_t count, long double* out, bool vectors)
{
    // A few hundred pairs at a time, so that the candidates stay in the
    // first-level cache.
    constexpr std::size_t Piece = 512;
    thread_local std::vector<double> scratch(4 * Piece);
    double* const a = scratch.data();
    double* const rad = a + Piece;
    double* const c = rad + Piece;
    double* const steps = c + Piece;
    for (std::size_t from = 0; from < count; from += Piece) {
        const std::size_t size = std::min(Piece, count - from);
        (vectors ? TendencyCandidates : TendencyCandidatesSse2)(m, sumX, spreadX, rootX, products + from, sumsY + from,
                                                                spreadsY + from, rootsY + from, size, a, rad, c, steps);
        for (std::size_t t = 0; t < size; ++t) {
            long double& r = out[from + t];
            if (a[t] == 0 || rad[t] == 0) {
                r = 0;
                continue;
            }
            const bool negative = a[t] < 0;
            if (!std::isnan(steps[t])) {
                std::uint64_t bits = 0;
                std::memcpy(&bits, &c[t], sizeof bits);
                const std::uint64_t base = ((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52)) << 11;
                const auto move = static_cast<std::int64_t>(steps[t]);
                const std::uint64_t mantissa = base + static_cast<std::uint64_t>(move);
                // Moves that leave the binade are left to the comparisons.
                if (!(move > 0 && mantissa < base) && (mantissa >> 63) != 0) {
                    const auto exponent = static_cast<std::uint16_t>((15360 + (bits >> 52)) | (negative ? 0x8000 : 0));
                    unsigned char bytes[sizeof(long double)] = {};
                    std::memcpy(bytes, &mantissa, sizeof mantissa);
                    std::memcpy(bytes + sizeof mantissa, &exponent, sizeof exponent);
                    std::memcpy(&r, bytes, sizeof r);
                    continue;
                }
            }
            const auto magnitude = static_cast<std::uint64_t>(std::fabs(a[t]));
            const long double rounded =
                RoundTendency(static_cast<__int128>(magnitude), static_cast<u128>(static_cast<std::uint64_t>(rad[t])));
            r = negative ? -rounded : rounded;
        }
    }
}

}  // namespace ExactRounding
