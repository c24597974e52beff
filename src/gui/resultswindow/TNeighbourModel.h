#pragma once
// The rows of the nearest-persons list: rank, label and value of each other
// person shown, highest first; for tendency similarity the most negative
// follow at the bottom with their own ranks.
#include <QAbstractTableModel>
#include <QString>

#include <vector>

class TNeighbourModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct TRow {
        int Rank = 0;  // 1 for the most similar
        int Person = 0;  // file order, from 0
        QString Label;
        QString Value;  // at the window's decimals
    };

    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(std::vector<TRow> rows);
    const std::vector<TRow>& GetRows() const { return FRows; }
    // The title of the value column: the measure's name.
    void SetValueTitle(const QString& title);

    // The list with its column titles as tab-separated text that a
    // spreadsheet pastes cell for cell (see common/TabSeparatedText.h),
    // each line beginning with `person`, whose neighbours they are, under
    // the title "対象".
    QString ToTabSeparatedText(const QString& person) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString ColumnTitle(int column) const;

    std::vector<TRow> FRows;
    QString FValueTitle;
};
