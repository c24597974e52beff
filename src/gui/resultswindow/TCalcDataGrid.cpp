#include "resultswindow/TCalcDataGrid.h"

#include <QHeaderView>
#include <QString>

#include "resultswindow/TCalcDataDelegate.h"
#include "resultswindow/TCalcDataModel.h"

namespace {

constexpr int DefaultColWidth = 64;
constexpr int DefaultRowHeight = 24;

void SetUpHeader(QHeaderView* header, int sectionSize, QHeaderView::ResizeMode mode)
{
    header->setMinimumSectionSize(8);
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
    // Columns can be widened with the mouse; rows keep their height.
    SetUpHeader(horizontalHeader(), DefaultColWidth, QHeaderView::Interactive);
    SetUpHeader(verticalHeader(), DefaultRowHeight, QHeaderView::Fixed);
    // The label column is as wide as a value column, or wider for long labels.
    verticalHeader()->setMinimumWidth(DefaultColWidth);
}

TCalcDataGrid::~TCalcDataGrid() = default;

void TCalcDataGrid::SetCalculator(TCalculator* calculator)
{
    FModel->SetCalculator(calculator);
}

void TCalcDataGrid::SetDecimals(int decimals)
{
    FModel->SetDecimals(decimals);
    RefreshValues();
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
    const QColor rule = FModel->GetRuleColor(col, row);
    return rule.isValid() ? rule : palette().color(QPalette::Base);
}

void TCalcDataGrid::RefreshValues()
{
    // The values change under the model without signals; the visible cells
    // are read again on the next paint.
    viewport()->update();
}
