#include "resultswindow/TCalcDataModel.h"

#include <QBrush>

#include "calc/TCalculator.h"

TCalcDataModel::TCalcDataModel(TNumberFormat format, QObject* parent) : QAbstractTableModel(parent), FText(format)
{
    // A pair not computed yet shows nothing rather than a 0 it does not have.
    FText.SetBlankPairsNotDone(true);
}

void TCalcDataModel::SetCalculator(const TCalculator* calculator)
{
    beginResetModel();
    FText.SetCalculator(calculator);
    endResetModel();
}

void TCalcDataModel::SetDecimals(int decimals)
{
    FText.SetDecimals(decimals);
}

void TCalcDataModel::SetCellColors(const std::vector<TCalcDataGridCellColor>& colors)
{
    if (&colors != &FCellColors)
        FCellColors = colors;
}

const std::vector<TCalcDataGridCellColor>& TCalcDataModel::GetCellColors() const
{
    return FCellColors;
}

QString TCalcDataModel::GetCellText(int col, int row) const
{
    return QString::fromStdU16String(FText.GetCellText(col, row));
}

QString TCalcDataModel::FormatValue(long double value) const
{
    return QString::fromStdU16String(FText.FormatValue(value));
}

QColor TCalcDataModel::GetRuleColor(int col, int row) const
{
    const TCalculator* calculator = FText.GetCalculator();
    if (FCellColors.empty() || !FText.IsValueShown(col, row))
        return {};
    const long double value = calculator->GetValue(col - 1, row - 1);
    // A value that is not a number fails both comparisons and matches nothing.
    for (const TCalcDataGridCellColor& rule : FCellColors) {
        if (rule.From <= value && value <= rule.To)
            return rule.Color;
    }
    return {};
}

int TCalcDataModel::rowCount(const QModelIndex& parent) const
{
    const TCalculator* calculator = FText.GetCalculator();
    return parent.isValid() || calculator == nullptr ? 0 : calculator->GetPersonCount();
}

int TCalcDataModel::columnCount(const QModelIndex& parent) const
{
    return rowCount(parent);
}

QVariant TCalcDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int col = index.column() + 1;
    const int row = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return GetCellText(col, row);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    case Qt::BackgroundRole: {
        const QColor color = GetRuleColor(col, row);
        return color.isValid() ? QVariant(QBrush(color)) : QVariant();
    }
    default:
        return {};
    }
}

QVariant TCalcDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const bool across = orientation == Qt::Horizontal;
    switch (role) {
    case Qt::DisplayRole: {
        // Labels are drawn on a single line.
        QString text = across ? GetCellText(section + 1, 0) : GetCellText(0, section + 1);
        text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(across ? Qt::Alignment(Qt::AlignCenter)
                                          : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

Qt::ItemFlags TCalcDataModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
