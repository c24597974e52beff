#pragma once
// The profile of the groups as a table: one row per group ("グループ 1",
// ...), with its size, the mean and standard deviation of each chosen item
// over its persons, the mean similarity within it and that to each group.
// Numbers follow the window's number format and decimals; a value that does
// not exist (no answers, a group of one has no pairs within) is blank.
#include <QAbstractTableModel>
#include <QStringList>

#include "analysis/GroupMeasures.h"
#include "output/TResultMatrixText.h"
#include "text/TNumberFormat.h"

class TGroupProfileModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TGroupProfileModel(TNumberFormat format, QObject* parent = nullptr);

    // `items`: the names of the profile's items, in its order.
    void SetProfile(TGroupProfile profile, QStringList items);
    void Clear();
    const TGroupProfile& GetProfile() const { return FProfile; }
    void SetDecimals(int decimals);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString Number(double value) const;

    TGroupProfile FProfile;
    QStringList FItems;
    TResultMatrixText FText;
};
