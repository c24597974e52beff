/*
 * Builds a one-line summary of a run's settings: the file, the measure, the items, the
 * missing-answer rule, the scaling, and the exact arithmetic when it was chosen. The parts are
 * joined by a full-width space. RunSettingsLine and RunSettingsDetail share Line and differ only
 * in using the bare file name or the whole path, and in cutting the item list or not.
 * PairsWithoutValueText starts with the same separator, so it can be appended to a line.
 */
#include "resultswindow/TRunSettings.h"

#include <QFileInfo>

namespace {

// Items named in the line before the rest are only counted.
constexpr int ItemsNamed = 5;

const QString Separator = QStringLiteral("　");

QString MeasureText(TMeasure measure)
{
    return measure == TMeasure::Tendency ? QStringLiteral("傾向近似性") : QStringLiteral("値近似性");
}

// The minimum of common items is named only for the pairwise rule, the one rule under which it is
// used.
QString MissingText(const TCalcOptions& options)
{
    if (options.Missing == TMissingRule::Zero)
        return QStringLiteral("空欄の扱い: 0 として計算");
    return QStringLiteral("空欄の扱い: ペアごとに除外 (共通の回答 %1 項目以上)").arg(options.MinItems);
}

// An unknown scaling value falls out of the switch and is shown as none, as TItemScaling::None is.
QString ScalingText(TItemScaling scaling)
{
    switch (scaling) {
    case TItemScaling::ZScore:
        return QStringLiteral("項目の標準化: z 得点");
    case TItemScaling::Range:
        return QStringLiteral("項目の標準化: 0-1 範囲");
    case TItemScaling::None:
        break;
    }
    return QStringLiteral("項目の標準化: なし");
}

// Example: seven items with `whole` false name the first five, followed by "ほか 2 個". Five or fewer
// items are always all named.
QString ItemsText(const QStringList& items, bool whole)
{
    const QString count = QStringLiteral("項目 %1 個").arg(items.size());
    if (whole || items.size() <= ItemsNamed)
        return count + QStringLiteral(" (") + items.join(QStringLiteral("、")) + QLatin1Char(')');
    return count + QStringLiteral(" (") + items.mid(0, ItemsNamed).join(QStringLiteral("、")) +
        QStringLiteral("、ほか %1 個)").arg(items.size() - ItemsNamed);
}

QString Line(const TRunSettings& settings, const QString& file, bool whole)
{
    QStringList parts{file, MeasureText(settings.Options.Measure), ItemsText(settings.Items, whole),
                      MissingText(settings.Options), ScalingText(settings.Options.Scaling)};
    // Only the exact arithmetic is named: the default line stays as it was.
    if (settings.Options.Arithmetic == TArithmetic::Exact)
        parts << QStringLiteral("計算精度: 正確な値");
    return parts.join(Separator);
}

}  // namespace

QString RunSettingsLine(const TRunSettings& settings)
{
    return Line(settings, QFileInfo(settings.FileName).fileName(), false);
}

QString RunSettingsDetail(const TRunSettings& settings)
{
    return Line(settings, settings.FileName, true);
}

QString PairsWithoutValueText(std::uint64_t pairs)
{
    return Separator + QStringLiteral("値のないペア: %1 組").arg(pairs);
}
