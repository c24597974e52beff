#pragma once
// The model behind the result grid. It keeps no values: every text and
// colour is computed from the calculator when the view asks for it, so only
// visible cells cost anything. Pairs not computed yet are blank. Model cell (row, column) is grid cell
// (column + 1, row + 1); the labels of grid row 0 and column 0 are the
// horizontal and vertical header texts. An order of the persons moves rows
// and columns together; the heat map colours value cells by their value.
#include <QAbstractTableModel>
#include <QColor>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "resultswindow/THeatMapPalette.h"

#include "output/TResultMatrixText.h"
#include "resultswindow/TCalcDataGridCellColor.h"
#include "text/TNumberFormat.h"

class TCalculator;

class TCalcDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TCalcDataModel(TNumberFormat format, QObject* parent = nullptr);

    // `labels`: the persons' labels in file order (a data set's Labels()).
    void SetCalculator(const TCalculator* calculator, std::shared_ptr<const TTextList> labels);
    void SetDecimals(int decimals);
    void SetCellColors(const std::vector<TCalcDataGridCellColor>& colors);
    const std::vector<TCalcDataGridCellColor>& GetCellColors() const;
    // Row and column p (from 0) show person order[p]; empty: file order.
    // Throws std::invalid_argument for anything but an order of all persons.
    void SetOrder(std::vector<std::int32_t> order);
    const std::vector<std::int32_t>& GetOrder() const;
    // The heat map's scale follows the measure.
    void SetMeasure(TMeasure measure);
    const THeatMapPalette& GetPalette() const { return FPalette; }
    void SetHeatMap(bool shown);
    bool IsHeatMapShown() const { return FHeatMap; }

    const TCalculator* GetCalculator() const;
    // The similarity of persons a and b (file order), or nothing while the
    // pair has no value; 1 for a person with itself.
    std::optional<long double> GetPairValue(int a, int b) const;
    QString GetPersonLabel(int person) const;
    // The person shown in model row (and column) `row`, and back.
    int PersonAtRow(int row) const;
    int RowOfPerson(int person) const;

    // Grid coordinates (row 0 and column 0 are the labels).
    QString GetCellText(int col, int row) const;
    // What a value cell holding `value` shows with the current decimals.
    QString FormatValue(long double value) const;
    // The first rule whose range holds the value of grid cell (col, row);
    // an invalid colour on the diagonal, for a pair not computed yet, with
    // no calculator or no match.
    QColor GetRuleColor(int col, int row) const;
    // The heat map's colour of grid cell (col, row) (the diagonal as 1); an
    // invalid colour with the heat map off or for a pair not computed yet.
    QColor GetHeatColor(int col, int row) const;
    // The background the grid paints: a rule's colour first, then the heat
    // map's; invalid for neither.
    QColor GetBackground(int col, int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // Every value cell and label has changed place or colour.
    void AllChanged();

    TResultMatrixText FText;
    std::vector<TCalcDataGridCellColor> FCellColors;
    THeatMapPalette FPalette;
    bool FHeatMap = false;
    std::vector<int> FRowOfPerson;  // empty in file order
};
