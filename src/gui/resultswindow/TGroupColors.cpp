#include "resultswindow/TGroupColors.h"

#include <array>

namespace {

// Ten colours that stay apart for most kinds of colour vision (Tableau 10).
constexpr std::array<QRgb, 10> Palette = {
    qRgb(78, 121, 167), qRgb(242, 142, 43),  qRgb(225, 87, 89),   qRgb(118, 183, 178), qRgb(89, 161, 79),
    qRgb(237, 201, 72), qRgb(176, 122, 161), qRgb(255, 157, 167), qRgb(156, 117, 95),  qRgb(186, 176, 172),
};

}  // namespace

QColor GroupColor(int group)
{
    if (group < 1)
        return {};
    return QColor(Palette[static_cast<std::size_t>(group - 1) % Palette.size()]);
}

QColor GroupBackgroundColor(int group)
{
    const QColor color = GroupColor(group);
    if (!color.isValid())
        return {};
    // Three parts white to two of the colour.
    return QColor((color.red() * 2 + 255 * 3) / 5, (color.green() * 2 + 255 * 3) / 5, (color.blue() * 2 + 255 * 3) / 5);
}
