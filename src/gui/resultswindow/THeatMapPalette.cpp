/*
 * Maps measure values to colours by linear interpolation between fixed colour samples: nine for
 * value similarity and seventeen for tendency similarity. ColorOf scales a value onto 0..1 between
 * GetLow and GetHigh, and ColorAt picks the ramp by measure. TextColorOn stands apart from both
 * and chooses black or white text by the background's relative luminance.
 */
#include "resultswindow/THeatMapPalette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace {

struct TRgb {
    int R, G, B;
};

// Evenly spaced samples of each ramp, interpolated linearly between them.
constexpr std::array<TRgb, 9> ValueRamp{{
    {68, 1, 84},
    {71, 45, 123},
    {59, 82, 139},
    {44, 114, 142},
    {33, 145, 140},
    {40, 174, 128},
    {94, 201, 98},
    {173, 220, 48},
    {253, 231, 37},
}};

constexpr std::array<TRgb, 17> TendencyRamp{{
    {59, 76, 192},
    {77, 104, 215},
    {98, 130, 234},
    {119, 154, 247},
    {141, 176, 254},
    {163, 194, 255},
    {184, 208, 249},
    {204, 217, 238},
    {221, 221, 221},
    {236, 211, 197},
    {245, 196, 173},
    {247, 177, 148},
    {244, 154, 123},
    {236, 127, 99},
    {222, 96, 77},
    {203, 62, 56},
    {180, 4, 38},
}};

template<std::size_t N>
QColor Interpolate(const std::array<TRgb, N>& ramp, double position)
{
    // With 9 samples, position 0.5 gives scaled 4, so k is 4 and t is 0: exactly sample 4.
    // Positions outside 0..1 take the end colours.
    const double scaled = std::clamp(position, 0.0, 1.0) * static_cast<double>(N - 1);
    // Position 1 gives scaled 8. Clamping k to 7 with t = 1 still yields the last sample and keeps
    // k + 1 within the array.
    const std::size_t k = std::min(static_cast<std::size_t>(scaled), N - 2);
    const double t = scaled - static_cast<double>(k);
    const TRgb& a = ramp[k];
    const TRgb& b = ramp[k + 1];
    // Each channel is blended and rounded to the nearest integer.
    auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.R, b.R), mix(a.G, b.G), mix(a.B, b.B));
}

}  // namespace

THeatMapPalette::THeatMapPalette(TMeasure measure) : FMeasure(measure)
{
}

double THeatMapPalette::GetLow() const
{
    return FMeasure == TMeasure::Tendency ? -1.0 : 0.0;
}

double THeatMapPalette::GetHigh() const
{
    return 1.0;
}

QColor THeatMapPalette::ColorOf(long double value) const
{
    // NaN would pass std::clamp unchanged and then be cast to an index, so it is caught here and
    // given grey 128.
    if (std::isnan(value))
        return QColor(128, 128, 128);
    // A tendency value of 0 gives (0 + 1) / 2 = 0.5, which is the middle of the seventeen samples,
    // the light grey.
    return ColorAt((static_cast<double>(value) - GetLow()) / (GetHigh() - GetLow()));
}

QColor THeatMapPalette::ColorAt(double position) const
{
    return FMeasure == TMeasure::Tendency ? Interpolate(TendencyRamp, position) : Interpolate(ValueRamp, position);
}

QColor THeatMapPalette::TextColorOn(const QColor& background)
{
    // Relative luminance of the sRGB colour.
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        // The sRGB transfer function, which turns a channel into linear light before it is
        // weighted.
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double luminance =
        0.2126 * linear(background.red()) + 0.7152 * linear(background.green()) + 0.0722 * linear(background.blue());
    // Where black and white text have the same contrast.
    return luminance > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}
