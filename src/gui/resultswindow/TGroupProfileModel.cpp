/*
 * Exposes a group profile as a read-only table with one row per group; its numbers are formatted
 * by FText with the decimals that SetDecimals sets. SetProfile replaces the profile and the item
 * names in one model reset. The column layout is worked out from the item count and the group
 * count on each call.
 */
#include "resultswindow/TGroupProfileModel.h"

#include <QBrush>

#include <cmath>
#include <utility>

#include "resultswindow/TGroupColors.h"

// Columns: size, then mean and standard deviation of each item, the mean
// similarity within the group, then that to each group.

TGroupProfileModel::TGroupProfileModel(TNumberFormat format, QObject* parent)
    : QAbstractTableModel(parent), FText(format)
{
    // Two decimals until SetDecimals changes them.
    FText.SetDecimals(2);
}

void TGroupProfileModel::SetProfile(TGroupProfile profile, QStringList items)
{
    beginResetModel();
    FProfile = std::move(profile);
    FItems = std::move(items);
    endResetModel();
}

void TGroupProfileModel::Clear()
{
    SetProfile(TGroupProfile(), {});
}

void TGroupProfileModel::SetDecimals(int decimals)
{
    FText.SetDecimals(decimals);
    // Only the text changes, so a dataChanged over every cell is enough and no reset is needed.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

QString TGroupProfileModel::Number(double value) const
{
    // NaN values show as empty cells.
    if (std::isnan(value))
        return {};
    return QString::fromStdU16String(FText.FormatValue(value));
}

int TGroupProfileModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FProfile.GroupCount;
}

int TGroupProfileModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || FProfile.GroupCount == 0)
        return 0;
    // With 3 items and 2 groups: 1 + 6 + 1 + 2 = 10 columns.
    return 1 + 2 * static_cast<int>(FItems.size()) + 1 + FProfile.GroupCount;
}

QVariant TGroupProfileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const auto g = static_cast<std::size_t>(index.row());
    const int column = index.column();
    const int items = static_cast<int>(FItems.size());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    if (column == 0)
        return QString::number(FProfile.Sizes[g]);
    if (column <= 2 * items) {
        // Odd columns hold means and even ones standard deviations: column 5 is item 2's mean and
        // column 6 its deviation, with items counted from 0.
        const auto item = static_cast<std::size_t>((column - 1) / 2);
        const auto& values = (column - 1) % 2 == 0 ? FProfile.Means[g] : FProfile.StandardDeviations[g];
        // If a group's value list is shorter, its extra cells stay empty and nothing is read past
        // the end.
        return item < values.size() ? Number(values[item]) : QString();
    }
    const int group = index.row() + 1;
    if (column == 2 * items + 1)
        return Number(FProfile.MeanSimilarity(group, group));
    // In the 3-item example, column 8 gives the similarity to group 1 and column 9 to group 2; the
    // groups passed to MeanSimilarity count from 1.
    return Number(FProfile.MeanSimilarity(group, column - 2 * items - 1));
}

QVariant TGroupProfileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return QStringLiteral("グループ %1").arg(section + 1);
        // Row headers are tinted with the light colour of group section + 1.
        if (role == Qt::BackgroundRole)
            return QBrush(GroupBackgroundColor(section + 1));
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    const int items = static_cast<int>(FItems.size());
    if (section == 0)
        return QStringLiteral("人数");
    if (section <= 2 * items) {
        const QString& item = FItems[(section - 1) / 2];
        return (section - 1) % 2 == 0 ? QStringLiteral("%1 平均").arg(item) : QStringLiteral("%1 標準偏差").arg(item);
    }
    if (section == 2 * items + 1)
        return QStringLiteral("グループ内の平均類似度");
    return QStringLiteral("グループ %1 との平均類似度").arg(section - 2 * items - 1);
}
