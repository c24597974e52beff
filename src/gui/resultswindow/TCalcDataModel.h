#pragma once
// The model behind the result grid. It keeps no values: every text and
// colour is computed from the calculator when the view asks for it, so only
// visible cells cost anything. Pairs not computed yet are blank. Model cell (row, column) is grid cell
// (column + 1, row + 1); the labels of grid row 0 and column 0 are the
// horizontal and vertical header texts. An order of the persons moves rows
// and columns together; the heat map colours value cells by their value.
// Every change is announced: dataChanged when pairs have been computed and
// when the decimals, the colour rules, the order or the heat map change
// (with headerDataChanged for the order), a reset for a new calculator.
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
    // The label column's group number (int, from 1) of its row's person,
    // while groups are set; its BackgroundRole is the group's colour.
    static constexpr int GroupRole = Qt::UserRole + 1;
    // Of a value cell while groups are set: where the group changes at its
    // edges, as GroupEdges flags (the heat map marks the groups so).
    static constexpr int GroupEdgeRole = Qt::UserRole + 2;
    enum GroupEdge { GroupEdgeBottom = 1, GroupEdgeRight = 2 };

    explicit TCalcDataModel(TNumberFormat format, QObject* parent = nullptr);

    // `labels`: the persons' labels in file order (a data set's Labels()).
    void SetCalculator(const TCalculator* calculator, std::shared_ptr<const TTextList> labels);
    // The calculator has computed more pairs.
    void ValuesArrived();
    // 0 to 10 decimals; -1 until set.
    void SetDecimals(int decimals);
    int GetDecimals() const;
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

    // Each person's group (file order, 1..K); empty: no groups.
    void SetGroups(std::vector<std::int32_t> groups);
    const std::vector<std::int32_t>& GetGroups() const { return FGroups; }
    // The group of `person`, 0 without groups.
    int GroupOfPerson(int person) const;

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
    // The text the grid shows for the pair of persons a and b holding `value`.
    QString FormatPairValue(int a, int b, long double value) const;
    // The first rule whose range holds the value of grid cell (col, row);
    // an invalid colour on the diagonal, for a pair not computed yet, with
    // no calculator or no match.
    QColor GetRuleColor(int col, int row) const;
    // The heat map's colour of grid cell (col, row) (the diagonal as 1); an
    // invalid colour with the heat map off or for a pair not computed yet.
    QColor GetHeatColor(int col, int row) const;
    // The background the grid paints: the heat map's while it is shown (the
    // rules set aside), otherwise a rule's; invalid for neither.
    QColor GetBackground(int col, int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void DecimalsChanged(int decimals);
    void PaletteChanged(const THeatMapPalette& palette);

private:
    void ValuesChanged(const QList<int>& roles);
    // Every value cell and label has changed place or colour.
    void AllChanged();

    TResultMatrixText FText;
    std::vector<TCalcDataGridCellColor> FCellColors;
    THeatMapPalette FPalette;
    bool FHeatMap = false;
    int FDecimals = -1;  // until SetDecimals
    std::vector<int> FRowOfPerson;  // empty in file order
    std::vector<std::int32_t> FGroups;  // empty: none
};
