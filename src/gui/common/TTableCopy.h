#pragma once
// The copy commands of a grid: "コピー" (Ctrl+C) puts the current cell's
// text on the clipboard, "表全体をコピー" (Ctrl+Shift+C) the whole table as
// shown, with its labels, as tab-separated text that pastes into a
// spreadsheet cell for cell. Both are in the grid's context menu.
//
// A very large table is copied only after the user agrees, since its text
// takes time and memory. The whole table's text is made on a pool thread
// through the window's task panel, with its progress and cancel button;
// the command is off meanwhile.
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QTableView;
class TTaskPanel;

class TTableCopy : public QObject {
    Q_OBJECT
public:
    // Tables of more cells than this are copied only when the user agrees.
    static constexpr qint64 DefaultAskAboveCells = 50'000'000;

    // Adds the commands to `view` and lives as long as it. `cornerText`
    // gives the text of the top-left cell (empty when not given).
    explicit TTableCopy(QTableView* view, std::function<QString()> cornerText = {});

    QAction* GetCopyCellAction() const { return FCopyCell; }
    QAction* GetCopyTableAction() const { return FCopyTable; }
    void SetAskAboveCells(qint64 cells) { FAskAboveCells = cells; }
    // The panel the whole table's copy runs in; needed before that command works.
    void SetTaskPanel(TTaskPanel* panel);

    // The whole table as shown, labels included, as tab-separated text.
    QString GetTableText() const;
    // The cells of that text: the header line and label column included.
    qint64 GetTableCellCount() const;

public slots:
    void CopyCell();
    // Copies the table, after asking first when it is very large.
    void CopyTable();

private:
    void CopyTableNow();

    QTableView* FView;
    std::function<QString()> FCornerText;
    QAction* FCopyCell;
    QAction* FCopyTable;
    qint64 FAskAboveCells = DefaultAskAboveCells;
    TTaskPanel* FTaskPanel = nullptr;
};
