/*
 * Presents a data set as a read-only Qt table. SetData replaces the headers and persons wholesale
 * inside a model reset. Header entry 0 goes to the corner, and the remaining headers label the
 * columns. Each person's name labels its row, and its values fill the cells as right-aligned text.
 * Cells can be selected but never edited.
 */
#include "app/TCsvDataModel.h"

#include "data/NumberText.h"

#include <algorithm>
#include <utility>

TCsvDataModel::TCsvDataModel(QObject* parent) : QAbstractTableModel(parent)
{
}

void TCsvDataModel::SetData(THeaderList headers, TPersonList persons)
{
    // Wrapping the moves in beginResetModel and endResetModel tells every attached view to drop
    // its indexes and cached sizes. Without the pair, views would keep reading the old row and
    // column counts.
    beginResetModel();
    FHeaders = std::move(headers);
    FPersons = std::move(persons);
    endResetModel();
}

QString TCsvDataModel::GetCornerText() const
{
    return FHeaders.empty() ? QString() : QString::fromStdU16String(FHeaders.front());
}

int TCsvDataModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // With no persons the count stays at 1, so the view keeps one blank row. data and headerData
    // answer that row with empty values because its row is not below FPersons.size().
    return std::max<int>(static_cast<int>(FPersons.size()), 1);
}

int TCsvDataModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // The first header names the label column, so three headers give two value columns. Zero or
    // one header is clamped to 1 column.
    return std::max<int>(static_cast<int>(FHeaders.size()) - 1, 1);
}

QVariant TCsvDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    const auto col = static_cast<std::size_t>(index.column());
    // This covers the blank row from rowCount and persons holding fewer values than there are
    // columns.
    if (row >= FPersons.size())
        return {};
    const auto& values = FPersons[row].Values();
    if (col >= values.size())
        return {};
    // Each display request formats the value anew through FloatToStr.
    return QString::fromStdU16String(FloatToStr(values[col]));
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
    if (role != Qt::DisplayRole)
        return {};
    const auto at = static_cast<std::size_t>(section);
    if (orientation == Qt::Horizontal) {
        // Header entry 0 names the label column and stands in the corner.
        if (at + 1 < FHeaders.size())
            return QString::fromStdU16String(FHeaders[at + 1]);
        return QString();
    }
    if (at < FPersons.size())
        return QString::fromStdU16String(FPersons[at].Name());
    return QString();
}

Qt::ItemFlags TCsvDataModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
