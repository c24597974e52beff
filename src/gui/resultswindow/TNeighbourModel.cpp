/*
 * Holds the ranked rows handed to SetRows and presents them as a flat table with three columns:
 * rank, label and value. The value column's title is set from outside. ToTabSeparatedText writes
 * the same rows, each line led by the person they belong to.
 */
#include "resultswindow/TNeighbourModel.h"

#include "common/TabSeparatedText.h"

namespace {

// ColumnCount follows the last real column, so it equals the number of columns.
enum TColumn { ColumnRank, ColumnLabel, ColumnValue, ColumnCount };

}  // namespace

void TNeighbourModel::SetRows(std::vector<TRow> rows)
{
    // The whole list is replaced, so views are told with a reset rather than row changes.
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

void TNeighbourModel::SetValueTitle(const QString& title)
{
    FValueTitle = title;
    // Only the value column's title changes.
    emit headerDataChanged(Qt::Horizontal, ColumnValue, ColumnValue);
}

QString TNeighbourModel::ColumnTitle(int column) const
{
    switch (column) {
    case ColumnRank:
        return QStringLiteral("順位");
    case ColumnLabel:
        return QStringLiteral("名前");
    case ColumnValue:
        return FValueTitle;
    default:
        return {};
    }
}

QString TNeighbourModel::ToTabSeparatedText(const QString& person) const
{
    QString text;
    // Fields are joined by tabs, each written through AppendTabSeparatedField, and every line ends
    // with a newline.
    auto appendLine = [&text](std::initializer_list<QString> fields) {
        bool first = true;
        for (const QString& field : fields) {
            if (!first)
                text += QLatin1Char('\t');
            AppendTabSeparatedField(text, field);
            first = false;
        }
        text += QLatin1Char('\n');
    };
    appendLine({QStringLiteral("対象"), ColumnTitle(ColumnRank), ColumnTitle(ColumnLabel), ColumnTitle(ColumnValue)});
    for (const TRow& row : FRows)
        appendLine({person, QString::number(row.Rank), row.Label, row.Value});
    return text;
}

int TNeighbourModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TNeighbourModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TNeighbourModel::data(const QModelIndex& index, int role) const
{
    // Guards against indexes beyond the current rows.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TRow& row = FRows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case ColumnRank:
            return row.Rank;
        case ColumnLabel: {
            // A copy is needed, because replace changes the string in place and row is const.
            QString label = row.Label;
            return label.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
        case ColumnValue:
            return row.Value;
        default:
            return {};
        }
    }
    // Rank and value are right-aligned; the label keeps the default alignment.
    if (role == Qt::TextAlignmentRole && index.column() != ColumnLabel)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant TNeighbourModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return ColumnTitle(section);
    return {};
}
