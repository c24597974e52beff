#pragma once
// The grid of the results window: a view over a calculator's similarity
// matrix that keeps no copy of it. Cell (col, row) counts from 0 as in the
// result file: row 0 and column 0 hold the labels (shown in the headers, the
// corner stays empty), the other cells the similarity of persons col-1 and
// row-1, formatted with the chosen number of decimals.
#include <QTableView>

#include <cstdint>
#include <memory>
#include <vector>

#include "calc/TCalcOptions.h"

#include "data/TTextList.h"
#include "resultswindow/TCalcDataGridCellColor.h"
#include "text/TNumberFormat.h"

class QString;
class TCalculator;
class TCalcDataModel;

class TCalcDataGrid : public QTableView {
    Q_OBJECT
public:
    TCalcDataGrid(TNumberFormat format, QWidget* owner);
    ~TCalcDataGrid() override;

    // Not owned. Re-binding re-sizes the grid; null shows nothing. `labels`:
    // the persons' labels in file order (a data set's Labels()).
    void SetCalculator(TCalculator* calculator, std::shared_ptr<const TTextList> labels);
    // 0 to 10 decimals; repaints at once. Value columns narrower than the
    // widest text at these decimals ("-0.00" at 2) are widened to it.
    void SetDecimals(int decimals);
    // Copies the rules; repaints at once.
    void SetCellColors(const std::vector<TCalcDataGridCellColor>& colors);
    const std::vector<TCalcDataGridCellColor>& GetCellColors() const;

    // Rows and columns show persons order[0], order[1], ...; empty: file order.
    void SetOrder(std::vector<std::int32_t> order);
    const std::vector<std::int32_t>& GetOrder() const;
    void SetMeasure(TMeasure measure);
    // Colours every value cell on the measure's scale, under the rules.
    void SetHeatMap(bool shown);
    TCalcDataModel* GetModel() const { return FModel; }
    // The person of the current cell's row; -1 without one.
    int GetCurrentPerson() const;

    QString GetCellText(int col, int row) const;
    // Background of value cell (col, row), col and row >= 1: the first
    // matching rule's colour, then the heat map's, otherwise the grid's background.
    QColor GetCellColor(int col, int row) const;

    // Repaints the visible values (the calculator has computed more pairs).
    void RefreshValues();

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
