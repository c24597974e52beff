#include "mainwindow/TCsvDataModel.h"

#include "data/NumberText.h"

#include <algorithm>
#include <utility>

TCsvDataModel::TCsvDataModel(TNumberFormat format, QObject* parent)
    : QAbstractTableModel(parent), FNumberFormat(format)
{
}

void TCsvDataModel::SetData(std::shared_ptr<const THeaderList> headers,
                            std::shared_ptr<const TPersonList> persons)
{
    beginResetModel();
    FHeaders = std::move(headers);
    FPersons = std::move(persons);
    endResetModel();
}

const THeaderList& TCsvDataModel::Headers() const
{
    static const THeaderList none;
    return FHeaders ? *FHeaders : none;
}

const TPersonList& TCsvDataModel::Persons() const
{
    static const TPersonList none;
    return FPersons ? *FPersons : none;
}

QString TCsvDataModel::GetCornerText() const
{
    const THeaderList& headers = Headers();
    return headers.empty() ? QString() : QString::fromStdU16String(headers.front());
}

int TCsvDataModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return std::max<int>(static_cast<int>(Persons().size()), 1);
}

int TCsvDataModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return std::max<int>(static_cast<int>(Headers().size()) - 1, 1);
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
    const TPersonList& persons = Persons();
    if (row >= persons.size())
        return {};
    const auto& values = persons[row].Values();
    if (col >= values.size())
        return {};
    return QString::fromStdU16String(FloatToStr(values[col], FNumberFormat));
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
        const THeaderList& headers = Headers();
        if (at + 1 < headers.size())
            return QString::fromStdU16String(headers[at + 1]);
        return QString();
    }
    const TPersonList& persons = Persons();
    if (at < persons.size())
        return QString::fromStdU16String(persons[at].Name());
    return QString();
}

Qt::ItemFlags TCsvDataModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
