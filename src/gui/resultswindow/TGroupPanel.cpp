/*
 * Holds the controls for clustering persons into groups and passes the user's choices out as
 * signals; it runs no work itself. The start and person-map buttons stay disabled until
 * SetStartEnabled. The group-count spin box, the silhouette table and the save and profile buttons
 * become usable only when SetResult delivers a finished clustering. Changing the count in the spin
 * box, or by clicking a silhouette row, emits GroupCountChanged, except while SetResult sets it.
 */
#include "resultswindow/TGroupPanel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "output/TResultMatrixText.h"

namespace {

const QString BestMark = QStringLiteral("★");

}  // namespace

TGroupPanel::TGroupPanel(TNumberFormat format, QWidget* parent) : QWidget(parent), FNumberFormat(format)
{
    setObjectName(QStringLiteral("GroupPanel"));
    ComboBoxLinkage = new QComboBox(this);
    ComboBoxLinkage->setObjectName(QStringLiteral("ComboBoxLinkage"));
    ComboBoxLinkage->setAccessibleName(QStringLiteral("連結法"));
    // Each item carries its TLinkage as an int, which GetLinkage casts back, so the item order
    // sets only the display order.
    ComboBoxLinkage->addItem(QStringLiteral("群平均法"), static_cast<int>(TLinkage::Average));
    ComboBoxLinkage->addItem(QStringLiteral("最遠隣法"), static_cast<int>(TLinkage::Complete));
    ComboBoxLinkage->addItem(QStringLiteral("最近隣法"), static_cast<int>(TLinkage::Single));
    ComboBoxLinkage->addItem(QStringLiteral("ウォード法"), static_cast<int>(TLinkage::Ward));
    ComboBoxLinkage->setToolTip(QStringLiteral("距離 1 - 類似度 の階層クラスタリングで、クラスタ間の距離の決め方"));
    BtnGroupStart = new QPushButton(QStringLiteral("グループに分ける"), this);
    BtnGroupStart->setObjectName(QStringLiteral("BtnGroupStart"));
    BtnGroupStart->setEnabled(false);
    BtnGroupStart->setToolTip(QStringLiteral("計算が終わると使えます"));

    SpinBoxGroups = new QSpinBox(this);
    SpinBoxGroups->setObjectName(QStringLiteral("SpinBoxGroups"));
    SpinBoxGroups->setAccessibleName(QStringLiteral("グループ数"));
    // The range is 1..1 and the box is disabled until SetResult knows the person count.
    SpinBoxGroups->setRange(1, 1);
    SpinBoxGroups->setEnabled(false);
    LabelGroupBest = new QLabel(this);
    LabelGroupBest->setObjectName(QStringLiteral("LabelGroupBest"));
    LabelGroupBest->setWordWrap(true);

    TableSilhouettes = new QTableWidget(0, 2, this);
    TableSilhouettes->setObjectName(QStringLiteral("TableSilhouettes"));
    TableSilhouettes->setAccessibleName(QStringLiteral("グループ数ごとの平均シルエット幅"));
    TableSilhouettes->setHorizontalHeaderLabels({QStringLiteral("数"), QStringLiteral("平均シルエット幅")});
    TableSilhouettes->verticalHeader()->hide();
    TableSilhouettes->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    TableSilhouettes->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // At most nine rows: all of them in sight.
    TableSilhouettes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TableSilhouettes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TableSilhouettes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableSilhouettes->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableSilhouettes->setSelectionMode(QAbstractItemView::SingleSelection);
    TableSilhouettes->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed rows, each the font height plus 4, make the table's total height predictable for that
    // sizing.
    TableSilhouettes->verticalHeader()->setDefaultSectionSize(TableSilhouettes->fontMetrics().height() + 4);
    TableSilhouettes->setToolTip(
        QStringLiteral("平均シルエット幅: 大きいほどグループがよく分かれています（★ が最大）"));
    // Hidden until a result with at least one silhouette row arrives.
    TableSilhouettes->hide();

    BtnSaveGroups = new QPushButton(QStringLiteral("グループを保存"), this);
    BtnSaveGroups->setObjectName(QStringLiteral("BtnSaveGroups"));
    BtnGroupProfile = new QPushButton(QStringLiteral("グループの特徴"), this);
    BtnGroupProfile->setObjectName(QStringLiteral("BtnGroupProfile"));
    BtnPersonMap = new QPushButton(QStringLiteral("人の地図"), this);
    BtnPersonMap->setObjectName(QStringLiteral("BtnPersonMap"));
    // Save and profile need a finished clustering; the map button follows SetStartEnabled instead.
    for (QPushButton* button : {BtnSaveGroups, BtnGroupProfile})
        button->setEnabled(false);
    BtnPersonMap->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("連結法"), ComboBoxLinkage);
    layout->addLayout(form);
    layout->addWidget(BtnGroupStart);
    auto* countForm = new QFormLayout;
    countForm->setContentsMargins(0, 0, 0, 0);
    countForm->addRow(QStringLiteral("グループ数"), SpinBoxGroups);
    layout->addLayout(countForm);
    layout->addWidget(LabelGroupBest);
    layout->addWidget(TableSilhouettes);
    layout->addWidget(BtnSaveGroups);
    layout->addWidget(BtnGroupProfile);
    layout->addWidget(BtnPersonMap);

    // The linkage is read at click time, so the combo box can change freely between runs.
    connect(BtnGroupStart, &QPushButton::clicked, this, [this] { emit StartRequested(GetLinkage()); });
    connect(SpinBoxGroups, &QSpinBox::valueChanged, this, &TGroupPanel::GroupCountChanged);
    // Column 0 holds the group count as text. Setting the spin box fires valueChanged, so a row
    // click reaches GroupCountChanged just as a typed value does; clicking the current value emits
    // nothing.
    connect(TableSilhouettes, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (const QTableWidgetItem* item = TableSilhouettes->item(row, 0))
            SpinBoxGroups->setValue(item->text().toInt());
    });
    connect(BtnSaveGroups, &QPushButton::clicked, this, &TGroupPanel::SaveRequested);
    connect(BtnGroupProfile, &QPushButton::clicked, this, &TGroupPanel::ProfileRequested);
    connect(BtnPersonMap, &QPushButton::clicked, this, &TGroupPanel::MapRequested);
}

TLinkage TGroupPanel::GetLinkage() const
{
    return static_cast<TLinkage>(ComboBoxLinkage->currentData().toInt());
}

int TGroupPanel::GetGroupCount() const
{
    return SpinBoxGroups->value();
}

void TGroupPanel::SetStartEnabled(bool enabled)
{
    BtnGroupStart->setEnabled(enabled);
    BtnPersonMap->setEnabled(enabled);
    // The tooltip that says why the button cannot be used is cleared once it is enabled.
    BtnGroupStart->setToolTip(enabled ? QString() : QStringLiteral("計算が終わると使えます"));
}

QString TGroupPanel::SilhouetteText(double width, bool best) const
{
    TResultMatrixText number(FNumberFormat);
    number.SetDecimals(2);
    // Always two decimals in the panel's number format; the best row gets a space and BestMark
    // appended.
    const QString text = QString::fromStdU16String(number.FormatValue(width));
    return best ? text + QStringLiteral(" ") + BestMark : text;
}

void TGroupPanel::SetResult(std::int32_t persons, const std::vector<TSilhouette>& silhouettes, std::int32_t best)
{
    TableSilhouettes->setRowCount(static_cast<int>(silhouettes.size()));
    for (int row = 0; row < static_cast<int>(silhouettes.size()); ++row) {
        const TSilhouette& s = silhouettes[static_cast<std::size_t>(row)];
        auto* count = new QTableWidgetItem(QString::number(s.Groups));
        // A row is marked best when its group count equals best, so a best of 0, or one missing
        // from the list, marks no row.
        auto* width = new QTableWidgetItem(SilhouetteText(s.MeanWidth, s.Groups == best));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        width->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (s.Groups == best) {
            QFont bold = font();
            bold.setBold(true);
            count->setFont(bold);
            width->setFont(bold);
        }
        TableSilhouettes->setItem(row, 0, count);
        TableSilhouettes->setItem(row, 1, width);
    }
    TableSilhouettes->setVisible(!silhouettes.empty());
    // The height is the header, plus the summed row heights, plus both frames and 2 pixels, so
    // every row shows without a scroll bar.
    TableSilhouettes->setFixedHeight(TableSilhouettes->horizontalHeader()->sizeHint().height() +
                                     TableSilhouettes->verticalHeader()->length() + 2 * TableSilhouettes->frameWidth() +
                                     2);
    // A best of 0 or less clears the label.
    LabelGroupBest->setText(best > 0 ? QStringLiteral("平均シルエット幅が最大: %1 グループ").arg(best) : QString());
    {
        // Only the user's changes are announced; the window cuts the tree itself.
        const QSignalBlocker blocker(SpinBoxGroups);
        // At least 1, so the range stays valid with 0 persons.
        SpinBoxGroups->setRange(1, std::max(persons, 1));
        // Without a best, the count is 2, or 1 when there are fewer than 2 persons: 0 or 1 persons
        // give 1, and 7 persons give 2.
        SpinBoxGroups->setValue(best > 0 ? best : std::min(2, std::max(persons, 1)));
    }
    // With no persons, the count box and the save and profile commands stay disabled.
    SpinBoxGroups->setEnabled(persons > 0);
    BtnSaveGroups->setEnabled(persons > 0);
    BtnGroupProfile->setEnabled(persons > 0);
}
