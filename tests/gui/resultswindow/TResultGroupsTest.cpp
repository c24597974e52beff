// The groups of the results window on the real widgets: the clustering run
// from the "グループ" section, the number of groups with its silhouettes,
// the colours and the tree beside the rows, the profile and the map.
#include <QtTest>

#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

#include "ModalDriver.h"
#include "TestCalculator.h"
#include "TestLabels.h"
#include "common/TTableCopy.h"
#include "resultswindow/TCalcDataGrid.h"
#include "resultswindow/TCalcDataModel.h"
#include "resultswindow/TDendrogramView.h"
#include "resultswindow/THeatMapImage.h"
#include "resultswindow/TPersonMapView.h"
#include "resultswindow/UnitFormCalc.h"

namespace {

template<typename T>
T* Find(const QObject* form, const QString& name)
{
    T* child = form->findChild<T*>(name);
    if (child == nullptr)
        qFatal("no %s", qPrintable(name));
    return child;
}

// Two kinds of persons, taking turns in file order: A, C, E alike (0.9)
// and B, D, F alike (0.8), 0.1 across.
TTestCalculator* TakingTurns()
{
    std::map<TTestCalculator::TPair, long double> values;
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b)
            values[{a, b}] = a % 2 != b % 2 ? 0.1L : a % 2 == 0 ? 0.9L : 0.8L;
    return new TTestCalculator({u"A", u"B", u"C", u"D", u"E", u"F"}, values);
}

struct TWindow {
    explicit TWindow(TTestCalculator* calculator, QWidget* owner) : Form(new TFormCalc(TNumberFormat(), owner))
    {
        Form->SetCalculator(std::unique_ptr<TCalculator>(calculator), LabelsOf(calculator->GetPersons()));
        Grid = Form->GetCalcDataGrid();
    }
    bool Finish()
    {
        Form->show();
        return QTest::qWaitFor([&] { return Form->GetState() == TCalcState::Finished; }, 10000);
    }
    // Runs the clustering with the linkage at `linkage` in the list.
    bool Group(int linkage = 0)
    {
        Find<QComboBox>(Form, QStringLiteral("ComboBoxLinkage"))->setCurrentIndex(linkage);
        Find<QPushButton>(Form, QStringLiteral("BtnGroupStart"))->click();
        return QTest::qWaitFor([&] { return !Form->IsTaskRunning() && !Form->GetPersonGroups().empty(); }, 10000);
    }
    QPointer<TFormCalc> Form;
    TCalcDataGrid* Grid;
};

// The label column's groups, row by row as shown.
QList<int> RowGroups(const TCalcDataGrid* grid)
{
    QList<int> groups;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        groups << grid->model()->headerData(row, Qt::Vertical, TCalcDataModel::GroupRole).toInt();
    return groups;
}

QStringList RowLabels(const TCalcDataGrid* grid)
{
    QStringList labels;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        labels << grid->model()->headerData(row, Qt::Vertical).toString();
    return labels;
}

}  // namespace

class TResultGroupsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void groupsShowSilhouettesColoursAndTree();
    void treeFollowsTheRowsAsTheyScroll();
    void profileCopiesAsTabSeparatedText();
    void mapShowsPersonsByGroup();

private:
    std::unique_ptr<QWidget> FOwner;
};

void TResultGroupsTest::init()
{
    FOwner = std::make_unique<QWidget>();
}

void TResultGroupsTest::groupsShowSilhouettesColoursAndTree()
{
    TWindow window(TakingTurns(), FOwner.get());
    auto* start = Find<QPushButton>(window.Form, QStringLiteral("BtnGroupStart"));
    QVERIFY(!start->isEnabled());
    QVERIFY(window.Finish());
    QVERIFY(start->isEnabled());
    auto* linkage = Find<QComboBox>(window.Form, QStringLiteral("ComboBoxLinkage"));
    QCOMPARE(linkage->currentText(), QStringLiteral("群平均法"));
    QCOMPARE(linkage->count(), 4);
    QVERIFY(window.Group());

    // K = 2..5 with their widths; 2 is best, marked and chosen.
    auto* table = Find<QTableWidget>(window.Form, QStringLiteral("TableSilhouettes"));
    QCOMPARE(table->rowCount(), 4);
    QStringList marked;
    for (int row = 0; row < table->rowCount(); ++row) {
        QCOMPARE(table->item(row, 0)->text(), QString::number(row + 2));
        if (table->item(row, 1)->text().endsWith(QStringLiteral("★")))
            marked << table->item(row, 0)->text();
    }
    QCOMPARE(marked, QStringList({"2"}));
    auto* count = Find<QSpinBox>(window.Form, QStringLiteral("SpinBoxGroups"));
    QCOMPARE(count->value(), 2);
    QCOMPARE(count->maximum(), 6);

    // Rows in the tree's order, groups numbered by their first person.
    QVERIFY(Find<QRadioButton>(window.Form, QStringLiteral("RadioButtonOrderTree"))->isChecked());
    QVERIFY(window.Form->GetDendrogramView()->isVisible());
    QCOMPARE(RowLabels(window.Grid), QStringList({"A", "C", "E", "B", "D", "F"}));
    QCOMPARE(RowGroups(window.Grid), QList<int>({1, 1, 1, 2, 2, 2}));
    QCOMPARE(window.Form->GetPersonGroups(), std::vector<std::int32_t>({1, 2, 1, 2, 1, 2}));
    QVERIFY(window.Grid->model()->headerData(0, Qt::Vertical, Qt::BackgroundRole).isValid());
    // The heat map marks where the groups change: below E's row, right of E's column.
    const QAbstractItemModel* model = window.Grid->model();
    QCOMPARE(model->index(2, 0).data(TCalcDataModel::GroupEdgeRole).toInt(), int(TCalcDataModel::GroupEdgeBottom));
    QCOMPARE(model->index(0, 2).data(TCalcDataModel::GroupEdgeRole).toInt(), int(TCalcDataModel::GroupEdgeRight));
    QCOMPARE(model->index(0, 0).data(TCalcDataModel::GroupEdgeRole).toInt(), 0);

    // Three groups: the looser pair B, D, F splits, F on its own.
    count->setValue(3);
    QCOMPARE(window.Form->GetPersonGroups(), std::vector<std::int32_t>({1, 2, 1, 2, 1, 3}));
    QCOMPARE(window.Form->GetDendrogramView()->GetDrawing().GetGroupCount(), 3);
    // A silhouette row chooses its number.
    table->cellClicked(2, 0);
    QCOMPARE(count->value(), 4);
    count->setValue(3);

    // The picture takes the tree along while the rows are in its order.
    const QImage plain = RenderHeatMapImage(*window.Grid->GetModel(), TNumberFormat(), window.Form->font());
    const QImage withTree = RenderHeatMapImage(*window.Grid->GetModel(), TNumberFormat(), window.Form->font(), {},
                                               &window.Form->GetDendrogramView()->GetDrawing());
    QVERIFY(withTree.width() > plain.width());

    // File order hides the tree and keeps the colours.
    Find<QRadioButton>(window.Form, QStringLiteral("RadioButtonOrderFile"))->click();
    QVERIFY(!window.Form->GetDendrogramView()->isVisible());
    QCOMPARE(RowLabels(window.Grid), QStringList({"A", "B", "C", "D", "E", "F"}));
    QCOMPARE(RowGroups(window.Grid), QList<int>({1, 2, 1, 2, 1, 3}));

    // Another linkage: single linkage joins the same two kinds.
    QVERIFY(window.Group(2));
    QVERIFY(Find<QRadioButton>(window.Form, QStringLiteral("RadioButtonOrderTree"))->isChecked());
    QCOMPARE(window.Form->GetPersonGroups(), std::vector<std::int32_t>({1, 2, 1, 2, 1, 2}));
}

void TResultGroupsTest::treeFollowsTheRowsAsTheyScroll()
{
    std::map<TTestCalculator::TPair, long double> values;
    TWindow window(new TTestCalculator(TTestCalculator::Labels(60), values), FOwner.get());
    window.Form->resize(600, 300);
    QVERIFY(window.Finish());
    QVERIFY(window.Group());
    TDendrogramView* tree = window.Form->GetDendrogramView();
    QVERIFY(QTest::qWaitForWindowExposed(window.Form));
    window.Grid->verticalScrollBar()->setValue(window.Grid->verticalScrollBar()->maximum() / 2);
    for (const int row : {20, 30}) {
        const QHeaderView* header = window.Grid->verticalHeader();
        const int gridTop = header->mapTo(window.Form, QPoint(0, header->sectionViewportPosition(row))).y();
        const int treeTop = tree->mapTo(window.Form, QPoint(0, qRound(tree->RowTop(row)))).y();
        QCOMPARE(treeTop, gridTop);
    }
}

void TResultGroupsTest::profileCopiesAsTabSeparatedText()
{
    TWindow window(TakingTurns(), FOwner.get());
    QVERIFY(window.Finish());
    QVERIFY(window.Group());
    Find<QPushButton>(window.Form, QStringLiteral("BtnGroupProfile"))->click();
    auto* view = Find<QTableView>(window.Form, QStringLiteral("TableGroupProfile"));
    QTRY_COMPARE(view->model()->rowCount(), 2);
    QVERIFY(Find<QDockWidget>(window.Form, QStringLiteral("DockGroupProfile"))->isVisible());
    // Person p carries the value p: A, C, E have 0, 2, 4 and B, D, F 1, 3, 5.
    const QString expected = QStringLiteral(
        "グループ\t人数\t項目1 平均\t項目1 標準偏差\tグループ内の平均類似度\tグループ 1 との平均類似度\tグループ "
        "2 との平均類似度\n"
        "グループ 1\t3\t2.00\t1.63\t0.90\t0.90\t0.10\n"
        "グループ 2\t3\t3.00\t1.63\t0.80\t0.10\t0.80\n");
    QCOMPARE(view->findChild<TTableCopy*>()->GetTableText(), expected);

    // A new number of groups brings its profile; a group of one has no pairs within.
    Find<QSpinBox>(window.Form, QStringLiteral("SpinBoxGroups"))->setValue(3);
    QTRY_COMPARE(view->model()->rowCount(), 3);
    QCOMPARE(view->model()->index(2, 0).data().toString(), QStringLiteral("1"));
    QCOMPARE(view->model()->index(2, 3).data().toString(), QString());
}

void TResultGroupsTest::mapShowsPersonsByGroup()
{
    TWindow window(TakingTurns(), FOwner.get());
    QVERIFY(window.Finish());
    // The map needs no groups; they colour it once there.
    Find<QPushButton>(window.Form, QStringLiteral("BtnPersonMap"))->click();
    auto* dock = Find<QDockWidget>(window.Form, QStringLiteral("DockPersonMap"));
    QTRY_VERIFY(dock->isVisible());
    TPersonMapView* map = window.Form->GetPersonMapView();
    QCOMPARE(map->GetMap().X.size(), std::size_t(6));
    // Two kinds, far apart: the first axis explains almost everything.
    QVERIFY(map->GetMap().ExplainedShares[0] > 0.8);
    QVERIFY(Find<QLabel>(window.Form, QStringLiteral("LabelMapShares"))->text().contains(map->AxisText(0)));
    QVERIFY(map->AxisText(0).startsWith(QStringLiteral("第1軸 (")));
    QCOMPARE(map->ToolTipAt(map->PointOf(1).toPoint()), QStringLiteral("B"));
    QVERIFY(window.Group());
    QCOMPARE(map->ToolTipAt(map->PointOf(1).toPoint()), QStringLiteral("B (グループ 2)"));
    // The two kinds lie on either side of the first axis.
    QVERIFY((map->GetMap().X[0] > 0) != (map->GetMap().X[1] > 0));

    // PNG export through its dialog.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("map.png"));
    auto* dialog = Find<QFileDialog>(window.Form, QStringLiteral("SaveDialogMapImage"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    bool typed = false;
    TModalDriver driver([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        if (fileDialog == nullptr || typed)
            return;
        typed = true;
        fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        QMetaObject::invokeMethod(fileDialog, "accept", Qt::QueuedConnection);
    });
    Find<QPushButton>(window.Form, QStringLiteral("BtnSaveMapImage"))->click();
    QTRY_VERIFY(QFile::exists(path));
    QImage saved;
    QTRY_VERIFY(saved.load(path));
    QCOMPARE(saved.size(), QSize(800, 720));
}

int RunResultGroupsTest(int argc, char** argv)
{
    TResultGroupsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TResultGroupsTest.moc"
