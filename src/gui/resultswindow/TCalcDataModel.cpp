/*
 * Serves the result grid's texts and colours on demand through a TResultMatrixText, which holds
 * the calculator, labels, order and decimals; the model adds the colour rules, the heat map
 * palette, the groups and the reverse of the order. A model index (row, column) is shifted to grid
 * cell (column + 1, row + 1) before it reaches the text object, whose row and column 0 hold the
 * labels. A new calculator resets the model. Changes to the order, the groups or the heat map emit
 * dataChanged over the whole square plus headerDataChanged. Decimals, rules and new pairs emit
 * dataChanged only for the roles they touch.
 */
#include "resultswindow/TCalcDataModel.h"

#include <QBrush>

#include <stdexcept>
#include <utility>

#include "calc/TCalculator.h"
#include "resultswindow/TGroupColors.h"

TCalcDataModel::TCalcDataModel(TNumberFormat format, QObject* parent) : QAbstractTableModel(parent), FText(format)
{
    // A pair not computed yet shows nothing rather than a 0 it does not have.
    FText.SetBlankPairsNotDone(true);
}

void TCalcDataModel::SetCalculator(const TCalculator* calculator, std::shared_ptr<const TTextList> labels)
{
    // A reset is needed because the person count, and so the row and column counts, may change;
    // the reverse order and the groups are dropped because they counted the old persons.
    beginResetModel();
    FText.SetCalculator(calculator);
    FText.SetLabels(std::move(labels));
    FRowOfPerson.clear();
    FGroups.clear();
    endResetModel();
}

void TCalcDataModel::SetOrder(std::vector<std::int32_t> order)
{
    FText.SetOrder(std::move(order));
    // FRowOfPerson inverts the order: order {2, 0, 1} puts person 2 in row 0, person 0 in row 1
    // and person 1 in row 2, giving {1, 2, 0}. An empty order leaves it empty.
    FRowOfPerson.assign(FText.GetOrder().size(), 0);
    for (std::size_t row = 0; row < FText.GetOrder().size(); ++row)
        FRowOfPerson[static_cast<std::size_t>(FText.GetOrder()[row])] = static_cast<int>(row);
    AllChanged();
}

const std::vector<std::int32_t>& TCalcDataModel::GetOrder() const
{
    return FText.GetOrder();
}

void TCalcDataModel::SetMeasure(TMeasure measure)
{
    // The palette is rebuilt and announced even while the heat map is hidden; cells repaint only
    // while it is shown, since otherwise no cell colour uses it.
    FPalette = THeatMapPalette(measure);
    emit PaletteChanged(FPalette);
    if (FHeatMap)
        AllChanged();
}

void TCalcDataModel::ValuesArrived()
{
    // New pairs change the text and, through the rules or the heat map, both colours; the headers
    // stay because labels do not change.
    ValuesChanged({Qt::DisplayRole, Qt::BackgroundRole, Qt::ForegroundRole});
}

void TCalcDataModel::ValuesChanged(const QList<int>& roles)
{
    // Rows and columns both count persons, so (0, 0) to (n - 1, n - 1) covers every cell; with no
    // calculator n is 0 and nothing is emitted.
    const int n = rowCount();
    if (n != 0)
        emit dataChanged(index(0, 0), index(n - 1, n - 1), roles);
}

void TCalcDataModel::SetHeatMap(bool shown)
{
    // An unchanged setting skips a full repaint of every cell and header.
    if (shown == FHeatMap)
        return;
    FHeatMap = shown;
    AllChanged();
}

void TCalcDataModel::AllChanged()
{
    const int n = rowCount();
    if (n == 0)
        return;
    // The sizes of the sections stay; only texts and colours move.
    emit dataChanged(index(0, 0), index(n - 1, n - 1));
    emit headerDataChanged(Qt::Horizontal, 0, n - 1);
    emit headerDataChanged(Qt::Vertical, 0, n - 1);
}

void TCalcDataModel::SetGroups(std::vector<std::int32_t> groups)
{
    // One group per person in file order, checked against the current person count, so groups must
    // be set after the calculator (which clears them again); an empty vector removes them.
    if (!groups.empty() && groups.size() != static_cast<std::size_t>(rowCount()))
        throw std::invalid_argument("groups do not match the persons");
    FGroups = std::move(groups);
    AllChanged();
}

int TCalcDataModel::GroupOfPerson(int person) const
{
    // With no groups or a person out of range the result is 0, below every group number, which
    // start at 1.
    if (person < 0 || static_cast<std::size_t>(person) >= FGroups.size())
        return 0;
    return FGroups[static_cast<std::size_t>(person)];
}

const TCalculator* TCalcDataModel::GetCalculator() const
{
    return FText.GetCalculator();
}

std::optional<long double> TCalcDataModel::GetPairValue(int a, int b) const
{
    const TCalculator* calculator = FText.GetCalculator();
    if (calculator == nullptr || a < 0 || b < 0 || a >= calculator->GetPersonCount() ||
        b >= calculator->GetPersonCount())
        return std::nullopt;
    // The diagonal is 1 without asking the calculator; any other pair is read only once the text
    // object reports it shown, so a pending pair yields nothing.
    if (a == b)
        return 1.0L;
    if (!FText.IsPairShown(a, b))
        return std::nullopt;
    return calculator->GetValue(a, b);
}

QString TCalcDataModel::GetPersonLabel(int person) const
{
    const TCalculator* calculator = FText.GetCalculator();
    // Empty text with no calculator or a person out of range.
    if (calculator == nullptr || person < 0 || person >= calculator->GetPersonCount())
        return {};
    return QString::fromStdU16String(FText.GetLabel(person));
}

int TCalcDataModel::PersonAtRow(int row) const
{
    // Model row r is grid row r + 1, because grid row 0 holds the labels and PersonAt takes grid
    // coordinates.
    return FText.PersonAt(row + 1);
}

int TCalcDataModel::RowOfPerson(int person) const
{
    // Without an order a row and its person coincide; with one, person must lie in 0 to count - 1.
    return FRowOfPerson.empty() ? person : FRowOfPerson[static_cast<std::size_t>(person)];
}

void TCalcDataModel::SetDecimals(int decimals)
{
    FText.SetDecimals(decimals);
    // FDecimals only mirrors the value passed, so GetDecimals reports -1 until the first call.
    FDecimals = decimals;
    emit DecimalsChanged(decimals);
    // Only the text depends on the decimals; colours and headers stay.
    ValuesChanged({Qt::DisplayRole});
}

int TCalcDataModel::GetDecimals() const
{
    return FDecimals;
}

void TCalcDataModel::SetCellColors(const std::vector<TCalcDataGridCellColor>& colors)
{
    // Passing back the vector that GetCellColors returned skips copying it onto itself but still
    // repaints the colour roles.
    if (&colors != &FCellColors)
        FCellColors = colors;
    ValuesChanged({Qt::BackgroundRole, Qt::ForegroundRole});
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

QString TCalcDataModel::FormatPairValue(int a, int b, long double value) const
{
    return QString::fromStdU16String(FText.FormatPairValue(a, b, value));
}

QColor TCalcDataModel::GetRuleColor(int col, int row) const
{
    const TCalculator* calculator = FText.GetCalculator();
    // The calculator is read only after IsValueShown accepts the cell; the grid coordinates become
    // persons through the order.
    if (FCellColors.empty() || !FText.IsValueShown(col, row))
        return {};
    const long double value = calculator->GetValue(FText.PersonAt(col), FText.PersonAt(row));
    // A value that is not a number fails both comparisons and matches nothing.
    for (const TCalcDataGridCellColor& rule : FCellColors) {
        // Both ends count: a rule 0.5 to 0.8 colours 0.5 and 0.8. With rules 0.5 to 1 and 0.8 to
        // 1, a value of 0.9 takes the first rule's colour.
        if (rule.From <= value && value <= rule.To)
            return rule.Color;
    }
    return {};
}

QColor TCalcDataModel::GetHeatColor(int col, int row) const
{
    // The label row and column never get a heat colour; GetPairValue gives the diagonal 1, so it
    // is coloured as full similarity.
    if (!FHeatMap || col < 1 || row < 1)
        return {};
    const std::optional<long double> value = GetPairValue(FText.PersonAt(col), FText.PersonAt(row));
    return value ? FPalette.ColorOf(*value) : QColor();
}

QColor TCalcDataModel::GetBackground(int col, int row) const
{
    // While shown, the heat map sets the rules aside: a rule's flat colour
    // among the ramp would read as a value it is not.
    if (FHeatMap)
        return GetHeatColor(col, row);
    return GetRuleColor(col, row);
}

int TCalcDataModel::rowCount(const QModelIndex& parent) const
{
    const TCalculator* calculator = FText.GetCalculator();
    // A child index has no rows, as the table is flat; with no calculator the model is empty.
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
    // Model indices start at the values; adding 1 moves them to grid coordinates, where 0 is the
    // labels.
    const int col = index.column() + 1;
    const int row = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return GetCellText(col, row);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    case Qt::BackgroundRole: {
        const QColor color = GetBackground(col, row);
        return color.isValid() ? QVariant(QBrush(color)) : QVariant();
    }
    case Qt::ForegroundRole: {
        // Dark heat colours take light text.
        const QColor color = FHeatMap ? GetBackground(col, row) : QColor();
        return color.isValid() ? QVariant(QBrush(THeatMapPalette::TextColorOn(color))) : QVariant();
    }
    case GroupEdgeRole: {
        if (FGroups.empty())
            return {};
        // Each row (or column) is compared with the next one in display order, and rows and
        // columns share that order; the last row and column never get an edge. With displayed
        // groups 1, 1, 2, row 1 gets GroupEdgeBottom.
        const int n = rowCount();
        int edges = 0;
        if (index.row() + 1 < n &&
            GroupOfPerson(PersonAtRow(index.row())) != GroupOfPerson(PersonAtRow(index.row() + 1)))
            edges |= GroupEdgeBottom;
        if (index.column() + 1 < n &&
            GroupOfPerson(PersonAtRow(index.column())) != GroupOfPerson(PersonAtRow(index.column() + 1)))
            edges |= GroupEdgeRight;
        return edges;
    }
    default:
        return {};
    }
}

QVariant TCalcDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const bool across = orientation == Qt::Horizontal;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        // Labels are drawn on a single line; the tooltip gives the whole
        // label of one the header elides.
        QString text = across ? GetCellText(section + 1, 0) : GetCellText(0, section + 1);
        // CR and LF each become a space, so a CRLF break shows as two spaces.
        text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(across ? Qt::Alignment(Qt::AlignCenter)
                                          : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case GroupRole:
        // Only the vertical header, the label column, carries the group marks.
        if (across || FGroups.empty())
            return {};
        return GroupOfPerson(PersonAtRow(section));
    case Qt::BackgroundRole:
        if (across || FGroups.empty())
            return {};
        return QBrush(GroupBackgroundColor(GroupOfPerson(PersonAtRow(section))));
    default:
        return {};
    }
}

Qt::ItemFlags TCalcDataModel::flags(const QModelIndex& index) const
{
    // Cells can be selected but not edited; an invalid index gets no flags.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
