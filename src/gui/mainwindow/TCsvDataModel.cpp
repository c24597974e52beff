/*
 * Serves a shared, unchanging data set to a table view, making each cell's text only when the view
 * asks for it. SetData swaps the snapshot inside a model reset. Every read goes through DataSet(),
 * which falls back to a static empty set while no snapshot is held. Row and column counts never
 * drop below 1, so the view always has a body, and cells past the data answer with nothing. The
 * missing rule changes only the tooltips, so setting it signals a tooltip-only dataChanged over
 * the whole body.
 */
#include "mainwindow/TCsvDataModel.h"

#include "text/NumberText.h"

#include <algorithm>
#include <utility>

TCsvDataModel::TCsvDataModel(TNumberFormat format, QObject* parent) : QAbstractTableModel(parent), FNumberFormat(format)
{
}

void TCsvDataModel::SetData(std::shared_ptr<const TDataSet> dataSet)
{
    // The reset around the swap makes attached views drop every index and size they took from the
    // old snapshot before it can go away.
    beginResetModel();
    FDataSet = std::move(dataSet);
    endResetModel();
}

const TDataSet& TCsvDataModel::DataSet() const
{
    // A function-local static, so a null snapshot reads as an empty set and no caller needs its
    // own null check.
    static const TDataSet none;
    return FDataSet ? *FDataSet : none;
}

QString TCsvDataModel::GetCornerText() const
{
    const TTextList& headers = DataSet().Headers();
    return headers.Empty() ? QString() : QString::fromStdU16String(headers[0]);
}

void TCsvDataModel::SetMissingRule(TMissingRule rule)
{
    if (rule == FMissingRule)
        return;
    FMissingRule = rule;
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ToolTipRole});
}

QString TCsvDataModel::MissingCellToolTip(TMissingRule rule)
{
    if (rule == TMissingRule::Pairwise)
        return QStringLiteral("回答なし (空欄か数値でないセル): 「ペアごとに除外」では、この人を含むペアの計算から"
                              "この項目を除きます。");
    return QStringLiteral("回答なし (空欄か数値でないセル): 「0 として計算」では 0 として計算します。");
}

int TCsvDataModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // 0 persons still give 1 row, so the placeholder body has somewhere to stand; 3 persons give
    // 3.
    return std::max<int>(static_cast<int>(DataSet().PersonCount()), 1);
}

int TCsvDataModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // Header entry 0 names the label column, so 5 entries give 4 value columns; with 0 or 1
    // entries the int becomes -1 or 0 and the max still gives 1.
    return std::max<int>(static_cast<int>(DataSet().Headers().Size()) - 1, 1);
}

QVariant TCsvDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    const auto col = static_cast<std::size_t>(index.column());
    const TDataSet& dataSet = DataSet();
    // The placeholder row and column of an empty set end up here and show blank.
    if (row >= dataSet.PersonCount() || col >= dataSet.ItemCount())
        return {};
    // A cell without an answer is no 0 the user typed: it shows (and
    // copies) empty, and says how it is counted.
    const bool missing = dataSet.Missing().IsMissing(row, col);
    if (role == Qt::ToolTipRole)
        return missing ? QVariant(MissingCellToolTip(FMissingRule)) : QVariant();
    if (missing)
        return QString();
    // Formatted with the decimal separator of the format fixed at construction.
    return QString::fromStdU16String(FloatToStr(dataSet.Value(row, col), FNumberFormat));
}
QVariant TCsvDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section < 0)
        return {};
    if (role == Qt::TextAlignmentRole) {
        if (orientation == Qt::Horizontal)
            return QVariant::fromValue(Qt::AlignCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The tooltip is the whole text, for a header the view shows elided.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const auto at = static_cast<std::size_t>(section);
    if (orientation == Qt::Horizontal) {
        // Header entry 0 names the label column and stands in the corner.
        const TTextList& headers = DataSet().Headers();
        // Section 0 shows entry 1: with 3 entries, sections 0 and 1 show entries 1 and 2, and any
        // later section is blank.
        if (at + 1 < headers.Size())
            return QString::fromStdU16String(headers[at + 1]);
        return QString();
    }
    if (at < DataSet().PersonCount())
        return QString::fromStdU16String(DataSet().Name(at));
    return QString();
}

Qt::ItemFlags TCsvDataModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
