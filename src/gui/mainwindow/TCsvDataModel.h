#pragma once
// The table behind the data grid: the data set it was given, held as a
// snapshot that nobody changes, with every text made when the view asks for
// it.
//
// The view's horizontal header is the grid's top row (header entries 1..),
// its vertical header the label column (one label per person), and the body
// holds the values; a cell without an answer shows empty, its tooltip telling
// how the calculation counts it. Headers and labels give their whole text as
// tooltip, for when the view elides them. The body is never smaller than one row and one column, so
// an empty data set still shows a 2 by 2 grid: the corner, one header cell,
// one label cell and one value cell.
#include <QAbstractTableModel>

#include <memory>

#include "calc/TCalcOptions.h"
#include "data/TDataSet.h"
#include "text/TNumberFormat.h"

class TCsvDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Values are shown with `format`'s decimal separator.
    explicit TCsvDataModel(TNumberFormat format, QObject* parent = nullptr);

    // Null stands for an empty data set.
    void SetData(std::shared_ptr<const TDataSet> dataSet);
    // Header entry 0, the label column's name; empty when there is none.
    QString GetCornerText() const;
    // How a cell without an answer is counted, as its tooltip says: the
    // main window's "空欄の扱い".
    void SetMissingRule(TMissingRule rule);
    // The tooltip of a cell without an answer under `rule`.
    static QString MissingCellToolTip(TMissingRule rule);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const TDataSet& DataSet() const;

    const TNumberFormat FNumberFormat;
    std::shared_ptr<const TDataSet> FDataSet;
    TMissingRule FMissingRule = TMissingRule::Zero;
};
