#include "mainwindow/TCsvDataGrid.h"

#include "common/TElidingHeader.h"
#include "common/TLabelColumnHeader.h"
#include "common/TTableCopy.h"
#include "mainwindow/TCsvDataModel.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>

#include <utility>

namespace {
constexpr int ColumnWidth = 64;
constexpr int RowHeight = 24;
}  // namespace

TCsvDataGrid::TCsvDataGrid(TNumberFormat format, QWidget* owner) : QTableView(owner)
{
    setHorizontalHeader(new TElidingHeader(Qt::Horizontal, Qt::ElideMiddle, this));
    setVerticalHeader(new TLabelColumnHeader(this));
    FModel = new TCsvDataModel(format, this);
    setModel(FModel);

    // It only shows: one current cell, no editing, nothing to drag.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setCornerButtonEnabled(false);
    // Tab goes on to the item list instead of walking the cells.
    setTabKeyNavigation(false);

    // Columns can be widened with the mouse; rows all have one height, which
    // keeps scrolling through many rows cheap.
    QHeaderView* top = horizontalHeader();
    top->setSectionResizeMode(QHeaderView::Interactive);
    top->setDefaultSectionSize(ColumnWidth);
    top->setMinimumHeight(RowHeight);
    QHeaderView* side = verticalHeader();
    side->setMinimumSectionSize(1);
    side->setDefaultSectionSize(RowHeight);
    side->setSectionResizeMode(QHeaderView::Fixed);
    for (QHeaderView* header : {top, side}) {
        header->setSectionsMovable(false);
        header->setSectionsClickable(false);
        header->setHighlightSections(false);
    }
    // Cut in the middle, which keeps the end that tells 回答者00001 from 回答者00002.
    top->setTextElideMode(Qt::ElideMiddle);
    connect(top, &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (!FFitting)
            FUserSized.insert(column);
    });
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, &TCsvDataGrid::FitColumnsInSight);

    SetFirstCellCurrent();
    // Copies of a cell and of the whole table; the corner holds the label column's name.
    new TTableCopy(this, [this] { return GetCornerText(); });

    FCorner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (FCorner)
        FCorner->installEventFilter(this);
}

TCsvDataGrid::~TCsvDataGrid() = default;

void TCsvDataGrid::SetData(std::shared_ptr<const TDataSet> dataSet)
{
    FModel->SetData(std::move(dataSet));
    static_cast<TLabelColumnHeader*>(verticalHeader())->ForgetLabelWidth();
    FUserSized.clear();
    SetFirstCellCurrent();
    if (FCorner)
        FCorner->update();
    FitColumnsInSight();
}

void TCsvDataGrid::SetMissingRule(TMissingRule rule)
{
    FModel->SetMissingRule(rule);
}

void TCsvDataGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    FitColumnsInSight();
}

void TCsvDataGrid::FitColumnsInSight()
{
    // Only the cells in sight are measured, so that a table of millions of
    // rows costs no more than a screenful; scrolling measures the new ones.
    QHeaderView* top = horizontalHeader();
    const int first = columnAt(0);
    if (first < 0 || FFitting)
        return;
    FFitting = true;
    int last = columnAt(viewport()->width() - 1);
    if (last < 0)
        last = top->count() - 1;
    for (int column = first; column <= last; ++column) {
        if (FUserSized.contains(column))
            continue;
        // The numbers' width as the view would draw them, over the rows in sight.
        const int wanted = sizeHintForColumn(column);
        if (wanted > top->sectionSize(column))
            top->resizeSection(column, wanted);
    }
    FFitting = false;
}

void TCsvDataGrid::SetFirstCellCurrent()
{
    // As in any grid, one cell is current from the start: the first value cell.
    setCurrentIndex(FModel->index(0, 0));
}

QString TCsvDataGrid::GetCornerText() const
{
    return FModel->GetCornerText();
}

bool TCsvDataGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FCorner && event->type() == QEvent::Paint) {
        PaintCorner();
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void TCsvDataGrid::PaintCorner()
{
    // The corner is a header cell like the others, with the label column's name.
    QStyleOptionHeader option;
    option.initFrom(FCorner);
    // The corner button takes no clicks, but it is drawn like the live headers.
    option.state |= QStyle::State_Enabled;
    option.palette.setCurrentColorGroup(isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    option.rect = FCorner->rect();
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.text = GetCornerText();
    option.textAlignment = Qt::AlignCenter;
    QPainter painter(FCorner);
    FCorner->style()->drawControl(QStyle::CE_Header, &option, &painter, FCorner);
}
