/*
 * Gives a table view two copy actions, each listed in the view's context menu with a shortcut that
 * works only while the grid has the focus. The cell copy puts the current index's display text
 * straight on the clipboard. The table copy first counts the cells and, above FAskAboveCells, asks
 * through a box that does not block the event loop. It then takes the shown rows and columns on
 * this thread and hands them to the task panel, where TabSeparatedTable builds the text on a pool
 * thread and the clipboard is set back on this thread. SetTaskPanel must have been called before
 * the table copy does anything.
 */
#include "common/TTableCopy.h"

#include "common/MessageDlg.h"
#include "common/TApplication.h"
#include "common/TTaskPanel.h"
#include "common/TabSeparatedText.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>

#include <new>
#include <utility>
#include <vector>

namespace {

// The model's sections in the order the header shows them, hidden ones left out.
std::vector<int> ShownSections(const QHeaderView* header, int count)
{
    std::vector<int> sections;
    sections.reserve(static_cast<std::size_t>(count));
    // Visual positions are walked in order, so a moved section is copied where the user sees it;
    // without a header the model's own order is kept.
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header != nullptr ? header->logicalIndex(visual) : visual;
        // logicalIndex gives -1 for a position out of range; such positions and hidden sections
        // are skipped, so the result can be shorter than `count`.
        if (logical < 0 || (header != nullptr && header->isSectionHidden(logical)))
            continue;
        sections.push_back(logical);
    }
    return sections;
}

QAction* MakeAction(QTableView* view, const char* name, const QString& text, const QKeySequence& key)
{
    // Parented to the view, so the action is deleted with it.
    auto* action = new QAction(text, view);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    // Only while the grid has the focus: the window's other fields copy their own text.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Adding the action to the view makes its shortcut live and, with ActionsContextMenu set in
    // the constructor, puts it in the view's context menu.
    view->addAction(action);
    return action;
}

}  // namespace

TTableCopy::TTableCopy(QTableView* view, std::function<QString()> cornerText)
    : QObject(view),
      FView(view),
      FCornerText(std::move(cornerText)),
      FCopyCell(MakeAction(view, "ActionCopyCell", QStringLiteral("コピー(&C)"), QKeySequence::Copy)),
      FCopyTable(MakeAction(view, "ActionCopyTable", QStringLiteral("表全体をコピー(&A)"),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)))
{
    setObjectName(QStringLiteral("TableCopy"));
    // The context menu shows the view's actions, the two just made among them.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(FCopyCell, &QAction::triggered, this, &TTableCopy::CopyCell);
    connect(FCopyTable, &QAction::triggered, this, &TTableCopy::CopyTable);
}

void TTableCopy::CopyCell()
{
    // The current index is the cell with the focus, so only that one cell is copied even when a
    // range is selected.
    const QModelIndex current = FView->currentIndex();
    if (!current.isValid())
        return;
    QGuiApplication::clipboard()->setText(current.data(Qt::DisplayRole).toString());
}

qint64 TTableCopy::GetTableCellCount() const
{
    const QAbstractItemModel* model = FView->model();
    if (model == nullptr)
        return 0;
    // The header line and the label column are counted too: a model of 3 rows and 4 columns gives
    // (3+1)×(4+1) = 20. qint64 keeps the product of large counts from overflowing int.
    return (qint64{model->rowCount()} + 1) * (qint64{model->columnCount()} + 1);
}

QString TTableCopy::GetTableText() const
{
    const QAbstractItemModel* model = FView->model();
    if (model == nullptr)
        return {};
    return TabSeparatedTable(*model, FCornerText ? FCornerText() : QString(),
                             ShownSections(FView->verticalHeader(), model->rowCount()),
                             ShownSections(FView->horizontalHeader(), model->columnCount()));
}

void TTableCopy::CopyTable()
{
    const qint64 cells = GetTableCellCount();
    // A count equal to the limit is copied without asking.
    if (cells <= FAskAboveCells) {
        CopyTableNow();
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Question, QStringLiteral("確認"),
                        QStringLiteral("表全体は %1 セルあります。コピーには時間がかかり、多くのメモリを使います。\n"
                                       "コピーしますか?")
                            .arg(QLocale().toString(cells)),
                        QMessageBox::Yes | QMessageBox::No, FView);
    // No is the default, so pressing Enter does not start a large copy.
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<TTableCopy> self(this);
    // Only a click on Yes starts the copy; No, Escape or closing the box leaves the clipboard as
    // it was.
    connect(box, &QMessageBox::finished, this, [self, box](int) {
        if (self && box->clickedButton() == box->button(QMessageBox::Yes))
            self->CopyTableNow();
    });
    // open() shows the box window-modal and returns at once, so the answer arrives through
    // finished.
    box->open();
}

void TTableCopy::SetTaskPanel(TTaskPanel* panel)
{
    FTaskPanel = panel;
    // The table command is turned off while the panel runs any piece of work, not only this copy.
    connect(panel, &TTaskPanel::BusyChanged, FCopyTable, [this](bool busy) { FCopyTable->setEnabled(!busy); });
}

void TTableCopy::CopyTableNow()
{
    const QAbstractItemModel* model = FView->model();
    // Without a panel or a model nothing happens and no message is shown.
    if (FTaskPanel == nullptr || model == nullptr)
        return;
    // What the view shows now; the window keeps the model as it is until the copy ends.
    std::vector<int> rows = ShownSections(FView->verticalHeader(), model->rowCount());
    std::vector<int> columns = ShownSections(FView->horizontalHeader(), model->columnCount());
    // The corner text is read here, before the work starts, so the pool thread never calls
    // FCornerText.
    const QString corner = FCornerText ? FCornerText() : QString();
    // The view may be gone when an error arrives; the QPointer lets the error handler skip the
    // message then.
    const QPointer<QTableView> view(FView);
    FTaskPanel->Run<QString>(
        QStringLiteral("表全体をコピー中"),
        [model, corner, rows = std::move(rows), columns = std::move(columns)](TTaskControl& control) {
            QString text =
                TabSeparatedTable(*model, corner, rows, columns, [&control](std::size_t done, std::size_t all) {
                    // Progress counts rows: 250 of 1000 rows done gives 0.25; a table without rows
                    // counts as finished.
                    control.SetProgress(all == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(all));
                    return !control.IsCancelled();
                });
            // When the callback stopped the build, the text is empty; throwing here makes the run
            // end as cancelled, so that empty text never reaches the clipboard.
            control.CheckCancelled();
            return text;
        },
        [](QString& text) { QGuiApplication::clipboard()->setText(text); },
        [view](const std::exception_ptr& error) {
            // The clipboard keeps what it had.
            try {
                // Lack of memory gets its own message, and only while the view still exists; every
                // other exception goes to the application's general handler.
                std::rethrow_exception(error);
            } catch (const std::bad_alloc&) {
                if (view)
                    OpenError(view, QStringLiteral("表全体をコピーするにはメモリが足りません。"));
            } catch (...) {
                TApplication::ShowCurrentException();
            }
        });
}
