#pragma once
// The model behind the result grid. It keeps no values: every text and
// colour is computed from the calculator when the view asks for it, so only
// visible cells cost anything. Pairs not computed yet are blank. Model cell (row, column) is grid cell
// (column + 1, row + 1); the labels of grid row 0 and column 0 are the
// horizontal and vertical header texts.
#include <QAbstractTableModel>
#include <QColor>

#include <vector>

#include "resultswindow/TCalcDataGridCellColor.h"
#include "data/TNumberFormat.h"
#include "output/TResultMatrixText.h"

class TCalculator;

class TCalcDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TCalcDataModel(TNumberFormat format, QObject* parent = nullptr);

    void SetCalculator(const TCalculator* calculator);
    void SetDecimals(int decimals);
    void SetCellColors(const std::vector<TCalcDataGridCellColor>& colors);
    const std::vector<TCalcDataGridCellColor>& GetCellColors() const;

    // Grid coordinates (row 0 and column 0 are the labels).
    QString GetCellText(int col, int row) const;
    // What a value cell holding `value` shows with the current decimals.
    QString FormatValue(long double value) const;
    // The first rule whose range holds the value of grid cell (col, row);
    // an invalid colour on the diagonal, for a pair not computed yet, with
    // no calculator or no match.
    QColor GetRuleColor(int col, int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TResultMatrixText FText;
    std::vector<TCalcDataGridCellColor> FCellColors;
};
