#pragma once
// How the results window shows the matrix: the heat map on or off (with its
// legend, which says that the colour rules are set aside meanwhile), and the order of the persons, file order
// ("元の順") or cluster order ("クラスタ順", offered once the calculation has finished) or the groups' tree
// ("樹形図の順", once there are groups).
#include <QWidget>

#include "resultswindow/THeatMapPalette.h"
#include "text/TNumberFormat.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class THeatMapLegend;

class TMatrixViewPanel : public QWidget {
    Q_OBJECT
public:
    TMatrixViewPanel(TNumberFormat format, QWidget* parent = nullptr);

    void SetPalette(const THeatMapPalette& palette);
    void SetClusterOrderEnabled(bool enabled);
    // Ticks "元の順" again without a signal (the cluster order was refused).
    void ShowFileOrder();
    bool IsClusterOrderChosen() const;
    // The order of the groups' tree ("樹形図の順"), offered once there is one.
    void SetTreeOrderEnabled(bool enabled);
    // Ticks it (announced as a choice of the user's).
    void ChooseTreeOrder();
    bool IsTreeOrderChosen() const;

signals:
    void HeatMapChanged(bool shown);
    void OrderChanged(bool clusterOrder);
    void TreeOrderChanged(bool treeOrder);

private:
    QCheckBox* CheckBoxHeatMap = nullptr;
    THeatMapLegend* FLegend = nullptr;
    QLabel* LabelHeatMapRules = nullptr;
    QRadioButton* RadioButtonOrderFile = nullptr;
    QRadioButton* RadioButtonOrderCluster = nullptr;
    QRadioButton* RadioButtonOrderTree = nullptr;
};
