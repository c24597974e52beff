#include "mainwindow/TCsvDataModel.h"

#include "text/NumberText.h"

#include <algorithm>
#include <utility>

TCsvDataModel::TCsvDataModel(TNumberFormat format, QObject* parent) : QAbstractTableModel(parent), FNumberFormat(format)
{
}

void TCsvDataModel::SetData(std::shared_ptr<const TDataSet> dataSet)
{
    beginResetModel();
    FDataSet = std::move(dataSet);
    endResetModel();
}

const TDataSet& TCsvDataModel::DataSet() const
{
    static const TDataSet none;
    return FDataSet ? *FDataSet : none;
}

QString TCsvDataModel::GetCornerText() const
{
    const TTextList& headers = DataSet().Headers();
    return headers.Empty() ? QString() : QString::fromStdU16String(headers[0]);
}

int TCsvDataModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return std::max<int>(static_cast<int>(DataSet().PersonCount()), 1);
}

int TCsvDataModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return std::max<int>(static_cast<int>(DataSet().Headers().Size()) - 1, 1);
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
    const TDataSet& dataSet = DataSet();
    if (row >= dataSet.PersonCount() || col >= dataSet.ItemCount())
        return {};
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
    if (role != Qt::DisplayRole)
        return {};
    const auto at = static_cast<std::size_t>(section);
    if (orientation == Qt::Horizontal) {
        // Header entry 0 names the label column and stands in the corner.
        const TTextList& headers = DataSet().Headers();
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
