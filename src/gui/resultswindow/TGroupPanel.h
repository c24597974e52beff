#pragma once
// The "グループ" section of the results window: the linkage, the start of
// the clustering, the number of groups to cut the tree into (with each
// number's mean silhouette width, the best marked), and the commands that
// save each person's group, show the groups' profile and the map of
// persons. The window runs the work; the panel only asks for it.
#include <QWidget>

#include <cstdint>
#include <vector>

#include "analysis/GroupMeasures.h"
#include "analysis/HierarchicalClustering.h"
#include "text/TNumberFormat.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

class TGroupPanel : public QWidget {
    Q_OBJECT
public:
    // Widths are written in `format`.
    explicit TGroupPanel(TNumberFormat format, QWidget* parent = nullptr);

    TLinkage GetLinkage() const;
    int GetGroupCount() const;
    // The clustering can start (the calculation has finished).
    void SetStartEnabled(bool enabled);
    // A clustering of `persons` persons has ended: K goes to `best` (or 2
    // when there is none), within 1..persons.
    void SetResult(std::int32_t persons, const std::vector<TSilhouette>& silhouettes, std::int32_t best);
    // The text of the silhouette table's row for K groups ("0.41 ★" for the best).
    QString SilhouetteText(double width, bool best) const;

signals:
    void StartRequested(TLinkage linkage);
    void GroupCountChanged(int groups);
    void SaveRequested();
    void ProfileRequested();
    void MapRequested();

private:
    TNumberFormat FNumberFormat;
    QComboBox* ComboBoxLinkage = nullptr;
    QPushButton* BtnGroupStart = nullptr;
    QSpinBox* SpinBoxGroups = nullptr;
    QLabel* LabelGroupBest = nullptr;
    QTableWidget* TableSilhouettes = nullptr;
    QPushButton* BtnSaveGroups = nullptr;
    QPushButton* BtnGroupProfile = nullptr;
    QPushButton* BtnPersonMap = nullptr;
};
