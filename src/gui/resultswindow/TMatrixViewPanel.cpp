/*
 * Builds a narrow column of controls: a heat-map check box, then the legend and a note that appear
 * and disappear with it, then three exclusive order buttons. The cluster and tree buttons start
 * disabled until the window enables them. The panel keeps no order state of its own. The buttons
 * themselves are the state, read back through IsClusterOrderChosen and IsTreeOrderChosen, and
 * changes reach the window through its three signals.
 */
#include "resultswindow/TMatrixViewPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "resultswindow/THeatMapLegend.h"

TMatrixViewPanel::TMatrixViewPanel(TNumberFormat format, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MatrixViewPanel"));
    CheckBoxHeatMap = new QCheckBox(QStringLiteral("ヒートマップ"), this);
    CheckBoxHeatMap->setObjectName(QStringLiteral("CheckBoxHeatMap"));
    FLegend = new THeatMapLegend(format, this);
    // Hidden at first, because the check box starts unchecked.
    FLegend->hide();
    // The rules are set aside while the heat map is shown; the legend says so.
    LabelHeatMapRules = new QLabel(QStringLiteral("ヒートマップの間は「セルの色」の条件を使いません。"), this);
    LabelHeatMapRules->setObjectName(QStringLiteral("LabelHeatMapRules"));
    LabelHeatMapRules->setWordWrap(true);
    LabelHeatMapRules->hide();
    RadioButtonOrderFile = new QRadioButton(QStringLiteral("元の順"), this);
    RadioButtonOrderFile->setObjectName(QStringLiteral("RadioButtonOrderFile"));
    // File order is the starting choice.
    RadioButtonOrderFile->setChecked(true);
    RadioButtonOrderCluster = new QRadioButton(QStringLiteral("クラスタ順"), this);
    RadioButtonOrderCluster->setObjectName(QStringLiteral("RadioButtonOrderCluster"));
    RadioButtonOrderCluster->setToolTip(QStringLiteral("似た人どうしが隣り合う順（計算が終わると選べます）"));
    RadioButtonOrderCluster->setEnabled(false);
    RadioButtonOrderTree = new QRadioButton(QStringLiteral("樹形図の順"), this);
    RadioButtonOrderTree->setObjectName(QStringLiteral("RadioButtonOrderTree"));
    RadioButtonOrderTree->setToolTip(QStringLiteral("グループ分けの樹形図の葉の順（樹形図を行の横に表示）"));
    RadioButtonOrderTree->setEnabled(false);
    // A QButtonGroup is exclusive by default, so checking one button unchecks the others.
    auto* group = new QButtonGroup(this);
    group->addButton(RadioButtonOrderFile);
    group->addButton(RadioButtonOrderCluster);
    group->addButton(RadioButtonOrderTree);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(CheckBoxHeatMap);
    layout->addWidget(FLegend);
    layout->addWidget(LabelHeatMapRules);
    layout->addWidget(RadioButtonOrderFile);
    layout->addWidget(RadioButtonOrderCluster);
    layout->addWidget(RadioButtonOrderTree);

    // A single toggle shows or hides both the legend and the note before telling the window.
    connect(CheckBoxHeatMap, &QCheckBox::toggled, this, [this](bool shown) {
        FLegend->setVisible(shown);
        LabelHeatMapRules->setVisible(shown);
        emit HeatMapChanged(shown);
    });
    // The cluster button's toggled carries true when it is chosen and false when another button
    // takes over.
    connect(RadioButtonOrderCluster, &QRadioButton::toggled, this, &TMatrixViewPanel::OrderChanged);
    // Leaving the tree's order for file order: the cluster order's signal
    // does not come then.
    connect(RadioButtonOrderTree, &QRadioButton::toggled, this, &TMatrixViewPanel::TreeOrderChanged);
}

void TMatrixViewPanel::SetPalette(const THeatMapPalette& palette)
{
    FLegend->SetPalette(palette);
}

void TMatrixViewPanel::SetClusterOrderEnabled(bool enabled)
{
    RadioButtonOrderCluster->setEnabled(enabled);
}

void TMatrixViewPanel::ShowFileOrder()
{
    // Both signals are blocked, so neither button's toggled(false) reaches the window. The file
    // button's own signal is not connected.
    const QSignalBlocker blocker(RadioButtonOrderCluster);
    const QSignalBlocker treeBlocker(RadioButtonOrderTree);
    RadioButtonOrderFile->setChecked(true);
}

void TMatrixViewPanel::SetTreeOrderEnabled(bool enabled)
{
    RadioButtonOrderTree->setEnabled(enabled);
}

void TMatrixViewPanel::ChooseTreeOrder()
{
    // Checking an already checked button emits no toggled, so the signal is emitted directly to
    // make the window react anyway.
    if (RadioButtonOrderTree->isChecked())
        emit TreeOrderChanged(true);
    else
        RadioButtonOrderTree->setChecked(true);
}

bool TMatrixViewPanel::IsTreeOrderChosen() const
{
    return RadioButtonOrderTree->isChecked();
}

bool TMatrixViewPanel::IsClusterOrderChosen() const
{
    return RadioButtonOrderCluster->isChecked();
}
