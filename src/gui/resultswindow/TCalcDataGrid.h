#pragma once
// The grid of the results window: a view over a calculator's similarity
// matrix that keeps no copy of it. Cell (col, row) counts from 0 as in the
// result file: row 0 and column 0 hold the labels (shown in the headers, the
// corner stays empty), the other cells the similarity of persons col-1 and
// row-1, formatted with the chosen number of decimals. Everything it shows
// comes from its model (GetModel), which announces its changes: a new
// calculator re-sizes the grid, more decimals widen the value columns.
#include <QTableView>

#include <cstdint>
#include <memory>
#include <vector>

#include "text/TNumberFormat.h"

class TCalcDataModel;

class TCalcDataGrid : public QTableView {
    Q_OBJECT
public:
    TCalcDataGrid(TNumberFormat format, QWidget* owner);
    ~TCalcDataGrid() override;

    TCalcDataModel* GetModel() const { return FModel; }
    // The person of the current cell's row; -1 without one.
    int GetCurrentPerson() const;

    // Background of value cell (col, row), col and row >= 1: the first
    // matching rule's colour, then the heat map's, otherwise the grid's background.
    QColor GetCellColor(int col, int row) const;

    // The narrowest a value column may be so that no value is cut.
    int GetValueColumnMinimum() const;

signals:
    // A double click on a row's label chose its person.
    void PersonChosen(int person);

private:
    void FitValueColumns();
    void LabelContextMenu(const QPoint& pos);

    TCalcDataModel* FModel;
};
