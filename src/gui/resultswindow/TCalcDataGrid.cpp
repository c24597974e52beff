#include "resultswindow/TCalcDataGrid.h"

#include <QHeaderView>
#include <QMenu>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

#include "common/TLabelColumnHeader.h"
#include "common/TTableCopy.h"
#include "resultswindow/TCalcDataDelegate.h"
#include "resultswindow/TCalcDataModel.h"

namespace {

constexpr int DefaultColWidth = 64;
constexpr int DefaultRowHeight = 24;
// A value's text is drawn this far inside its cell on each side.
constexpr int CellMargin = 2;
// The grid line takes the last pixel of a section.
constexpr int GridLine = 1;

void SetUpHeader(QHeaderView* header, int sectionSize, QHeaderView::ResizeMode mode)
{
    header->setMinimumSectionSize(std::min(8, sectionSize));
    header->setDefaultSectionSize(sectionSize);
    header->setSectionResizeMode(mode);
    header->setSectionsMovable(false);
    // A click on a label would select a whole row or column.
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setTextElideMode(Qt::ElideNone);
}

}  // namespace

TCalcDataGrid::TCalcDataGrid(TNumberFormat format, QWidget* owner)
    : QTableView(owner), FModel(new TCalcDataModel(format, this))
{
    setModel(FModel);
    setItemDelegate(new TCalcDataDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setDragEnabled(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setCornerButtonEnabled(false);
    setShowGrid(true);
    setVerticalHeader(new TLabelColumnHeader(this));
    // Columns can be widened with the mouse; rows keep their height.
    SetUpHeader(horizontalHeader(), DefaultColWidth, QHeaderView::Interactive);
    SetUpHeader(verticalHeader(), DefaultRowHeight, QHeaderView::Fixed);
    // Copies of a cell and of the whole matrix as shown; the corner is empty.
    new TTableCopy(this);
    connect(verticalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int row) { emit PersonChosen(FModel->PersonAtRow(row)); });
    // A label's menu offers the grid's commands for that row.
    verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(verticalHeader(), &QHeaderView::customContextMenuRequested, this, &TCalcDataGrid::LabelContextMenu);
}

void TCalcDataGrid::LabelContextMenu(const QPoint& pos)
{
    const int row = verticalHeader()->logicalIndexAt(pos);
    if (row < 0 || actions().isEmpty())
        return;
    setCurrentIndex(FModel->index(row, std::max(currentIndex().column(), 0)));
    QMenu::exec(actions(), verticalHeader()->mapToGlobal(pos), nullptr, this);
}

void TCalcDataGrid::SetOrder(std::vector<std::int32_t> order)
{
    FModel->SetOrder(std::move(order));
}

const std::vector<std::int32_t>& TCalcDataGrid::GetOrder() const
{
    return FModel->GetOrder();
}

void TCalcDataGrid::SetMeasure(TMeasure measure)
{
    FModel->SetMeasure(measure);
}

void TCalcDataGrid::SetHeatMap(bool shown)
{
    FModel->SetHeatMap(shown);
}

int TCalcDataGrid::GetCurrentPerson() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? FModel->PersonAtRow(current.row()) : -1;
}

TCalcDataGrid::~TCalcDataGrid() = default;

void TCalcDataGrid::SetCalculator(TCalculator* calculator, std::shared_ptr<const TTextList> labels)
{
    FModel->SetCalculator(calculator, std::move(labels));
    static_cast<TLabelColumnHeader*>(verticalHeader())->ForgetLabelWidth();
    FitValueColumns();
}

void TCalcDataGrid::SetDecimals(int decimals)
{
    FModel->SetDecimals(decimals);
    FitValueColumns();
    RefreshValues();
}

int TCalcDataGrid::GetValueColumnMinimum() const
{
    // The widest text a value can have (similarities lie in [-1, 1]), with
    // every digit as wide as the widest digit of the font.
    const QFontMetrics metrics(font());
    QChar widestDigit = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widestDigit))
            widestDigit = QLatin1Char(digit);
    }
    QString sample = FModel->FormatValue(-0.5L);
    for (QChar& c : sample) {
        if (c.isDigit())
            c = widestDigit;
    }
    return metrics.horizontalAdvance(sample) + 2 * CellMargin + GridLine;
}

void TCalcDataGrid::FitValueColumns()
{
    QHeaderView* header = horizontalHeader();
    const int minimum = GetValueColumnMinimum();
    // A column may not be dragged narrower than its numbers.
    header->setMinimumSectionSize(minimum);
    const int width = std::max(DefaultColWidth, minimum);
    if (width > header->defaultSectionSize()) {
        // Widening the default resizes every column at once; the ones the
        // user made wider keep their width.
        std::vector<std::pair<int, int>> wider;
        for (int c = 0; c < header->count(); ++c) {
            if (header->sectionSize(c) > width)
                wider.emplace_back(c, header->sectionSize(c));
        }
        header->setDefaultSectionSize(width);
        for (const auto& [c, size] : wider)
            header->resizeSection(c, size);
    }
    for (int c = 0; c < header->count(); ++c) {
        if (header->sectionSize(c) < minimum)
            header->resizeSection(c, minimum);
    }
}

void TCalcDataGrid::SetCellColors(const std::vector<TCalcDataGridCellColor>& colors)
{
    FModel->SetCellColors(colors);
    RefreshValues();
}

const std::vector<TCalcDataGridCellColor>& TCalcDataGrid::GetCellColors() const
{
    return FModel->GetCellColors();
}

QString TCalcDataGrid::GetCellText(int col, int row) const
{
    return FModel->GetCellText(col, row);
}

QColor TCalcDataGrid::GetCellColor(int col, int row) const
{
    const QColor background = FModel->GetBackground(col, row);
    return background.isValid() ? background : palette().color(QPalette::Base);
}

void TCalcDataGrid::RefreshValues()
{
    // The values change under the model without signals; the visible cells
    // are read again on the next paint.
    viewport()->update();
}
