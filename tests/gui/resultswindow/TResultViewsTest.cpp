// The results window's answers beyond the grid, on the real widgets: the
// nearest-persons list, the heat map, the cluster order and the picture.
#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>
#include <set>

#include "ModalDriver.h"
#include "TestCalculator.h"
#include "TestLabels.h"
#include "common/TTableCopy.h"
#include "common/TTaskPanel.h"
#include "resultswindow/TCalcDataGrid.h"
#include "resultswindow/TCalcDataModel.h"
#include "resultswindow/THeatMapImage.h"
#include "resultswindow/THeatMapPalette.h"
#include "resultswindow/TNeighbourModel.h"
#include "resultswindow/TNeighbourPanel.h"
#include "resultswindow/UnitFormCalc.h"

namespace {

// Looks up a descendant of `form` by type and object name, searching recursively. A miss calls
// qFatal, which ends the whole test run instead of returning null. Callers can therefore
// dereference the result without a check, but a renamed widget stops every later test as well.
template<typename T>
T* Find(const QObject* form, const QString& name)
{
    T* child = form->findChild<T*>(name);
    if (child == nullptr)
        qFatal("no %s", qPrintable(name));
    return child;
}

// A-C 0.9, A-B and A-D 0.5 (a tie), A-E -0.7, every other pair 0.25.
TTestCalculator* FivePersons()
{
    // Persons are indexed 0 to 4 in file order, and each key is a pair of those indices. The equal
    // A-B and A-D values let the tests check the order of ties, and the negative A-E value gives
    // the Tendency list a bottom end.
    return new TTestCalculator({u"A", u"B", u"C", u"D", u"E"},
                               {{{0, 1}, 0.5L}, {{0, 2}, 0.9L}, {{0, 3}, 0.5L}, {{0, 4}, -0.7L}});
}

// Two pairs of alike persons, each pair apart in file order: A with C, B with D.
TTestCalculator* TwoGroups()
{
    // The two high pairs are A-C at 0.9 and B-D at 0.8, while every cross pair lies between 0.1
    // and 0.2. A cluster order must therefore place C right after A and D right after B, which
    // gives the order 0, 2, 1, 3 that the cluster test expects.
    return new TTestCalculator(
        {u"A", u"B", u"C", u"D"},
        {{{0, 1}, 0.1L}, {{0, 2}, 0.9L}, {{0, 3}, 0.15L}, {{1, 2}, 0.2L}, {{1, 3}, 0.8L}, {{2, 3}, 0.1L}});
}

// Builds a results form parented to `owner`, and the form takes the calculator through a
// unique_ptr. Callers must not delete the calculator, but they may keep the raw pointer and call
// Step on it while the form lives.
struct TWindow {
    TWindow(TTestCalculator* calculator, QWidget* owner, TMeasure measure = TMeasure::Value)
        : Form(new TFormCalc(TNumberFormat(), owner))
    {
        // Wrapping the pointer in unique_ptr leaves `calculator` pointing at the same object.
        // GetPersons therefore reads it correctly whatever order the arguments are evaluated in.
        Form->SetCalculator(std::unique_ptr<TCalculator>(calculator), LabelsOf(calculator->GetPersons()));
        Form->SetMeasure(measure);
        // The grid is a child of the form, so this raw pointer is usable only while Form is alive.
        Grid = Form->GetCalcDataGrid();
    }
    // Shows the window and waits for the end of its run.
    bool Finish()
    {
        Form->show();
        // qWaitFor runs the event loop for up to 10 seconds and returns false on timeout, which
        // callers turn into a failed QVERIFY.
        return QTest::qWaitFor([&] { return Form->GetState() == TCalcState::Finished; }, 10000);
    }
    // A QPointer turns null once the form is destroyed, and the close case of the background test
    // relies on that.
    QPointer<TFormCalc> Form;
    TCalcDataGrid* Grid;
};

// The list's rows as "rank label value".
QStringList ListRows(const TFormCalc* form)
{
    QStringList rows;
    // Reads the panel's model rows rather than the table's painted text. Value is already
    // formatted by the window's number settings, so C at 0.9 with two decimals becomes "1 C 0.90".
    for (const TNeighbourModel::TRow& row : form->GetNeighbourPanel()->GetModel()->GetRows())
        rows << QStringLiteral("%1 %2 %3").arg(row.Rank).arg(row.Label, row.Value);
    return rows;
}

// For each place p, joins the row label at (p, 0) with the column label at (0, p). GetCellText
// numbers persons from 1 and keeps 0 for labels, so p runs from 1 to rowCount. After a cluster
// order, "C|C" at place 2 shows that the rows and columns moved together.
QStringList HeaderLabels(const TCalcDataGrid* grid)
{
    QStringList labels;
    for (int p = 1; p < grid->model()->rowCount() + 1; ++p)
        labels << grid->GetModel()->GetCellText(p, 0) + QLatin1Char('|') + grid->GetModel()->GetCellText(0, p);
    return labels;
}

// An unreadable file yields the marker "<missing>" instead of an empty array. A comparison against
// expected bytes then fails with a visible reason.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Saves through `button` and its save dialog, typing `path`, and waits for
// the save in the background to end.
void SaveThroughDialog(TFormCalc* form, const char* button, const char* dialogName, const QString& path)
{
    // The save dialog is a named child of the form that the button reuses. Forcing Qt's own dialog
    // lets the driver find the "fileNameEdit" line edit inside it.
    auto* dialog = Find<QFileDialog>(form, QString::fromLatin1(dialogName));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The driver callback can run for more than one modal widget. The flag makes sure only the
    // first file dialog gets the path and the accept.
    bool typed = false;
    TModalDriver driver([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        if (fileDialog == nullptr || typed)
            return;
        typed = true;
        fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        // Queuing the accept makes it run once control returns to the event loop, not inside the
        // driver's callback.
        QMetaObject::invokeMethod(fileDialog, "accept", Qt::QueuedConnection);
    });
    Find<QPushButton>(form, QString::fromLatin1(button))->click();
    // The file is written by a background task after the dialog closes. QTRY_VERIFY therefore
    // polls until the dialog is gone and IsTaskRunning is false, and only then may callers read
    // the file.
    QTRY_VERIFY(typed && !dialog->isVisible() && !form->IsTaskRunning());
}

// Holds the pool's only thread until released, so that work started meanwhile
// waits its turn: the window can be looked at with the work under way.
class TPoolHold {
public:
    // Remembers the global pool's thread limit so the destructor can restore it. With the limit at
    // 1, the blocker task takes the only thread and waits on the semaphore, so any job started
    // later queues behind it.
    TPoolHold() : FSaved(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        // The semaphore starts with no permits, so acquire blocks until Release adds one.
        QThreadPool::globalInstance()->start([this] { FRelease.acquire(); });
    }
    // Releases first, because waitForDone would otherwise wait forever on the blocker. It then
    // waits for the queued job as well, so the test's next checks see it ended.
    ~TPoolHold()
    {
        Release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(FSaved);
    }
    // The flag keeps a second call from adding a second permit.
    void Release()
    {
        if (!FReleased) {
            FReleased = true;
            FRelease.release();
        }
    }

private:
    int FSaved;
    QSemaphore FRelease;
    // Set by the first Release, so the destructor's own call after an explicit Release does
    // nothing.
    bool FReleased = false;
};

}  // namespace

// Each private slot is one test, and QtTest calls init before each of them.
class TResultViewsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void labelDoubleClickListsTheOthersHighestFirst();
    void tendencyListsTheMostNegativeAtTheBottom();
    void listUsesThePairsComputedSoFar();
    void menuEntryListsTheCurrentRowsPerson();
    void searchFindsAPersonByLabel();
    void listCopiesAsTabSeparatedText();
    void heatMapColoursCellsUnderTheRules_data();
    void heatMapColoursCellsUnderTheRules();
    void clusterOrderMovesRowsAndColumnsAndSavesThatOrder();
    void imageExportWritesTheHeatMap();
    void backgroundWorkShowsProgressAndCancels_data();
    void backgroundWorkShowsProgressAndCancels();

private:
    // Parent for each test's form. Replacing it in init deletes the previous owner, and Qt's
    // parent ownership deletes any form left over from the last test with it.
    std::unique_ptr<QWidget> FOwner;
};

void TResultViewsTest::init()
{
    FOwner = std::make_unique<QWidget>();
}

void TResultViewsTest::labelDoubleClickListsTheOthersHighestFirst()
{
    TWindow window(FivePersons(), FOwner.get());
    QVERIFY(window.Finish());
    auto* dock = Find<QDockWidget>(window.Form, QStringLiteral("DockNeighbours"));
    // The neighbour dock stays hidden until a person is asked for.
    QVERIFY(!dock->isVisible());

    // A double click on A's label (away from its right edge).
    QHeaderView* labels = window.Grid->verticalHeader();
    // The y coordinate is the middle of section 0, so the click lands on A's label whatever the
    // row height is.
    QTest::mouseDClick(labels->viewport(), Qt::LeftButton, {},
                       QPoint(5, labels->sectionViewportPosition(0) + labels->sectionSize(0) / 2));
    QTRY_VERIFY(dock->isVisible());
    // Person 0 is A, the row that was clicked.
    QCOMPARE(window.Form->GetNeighbourPanel()->GetPerson(), 0);
    // The tie of B and D keeps file order; k starts above the 4 others.
    QCOMPARE(ListRows(window.Form), QStringList({"1 C 0.90", "2 B 0.50", "3 D 0.50", "4 E -0.70"}));
    QCOMPARE(Find<QLabel>(window.Form, QStringLiteral("LabelNeighbourPerson"))->text(),
             QStringLiteral("「A」に近い人"));

    // k = 2 keeps the first two; the window's decimals follow.
    auto* top = Find<QSpinBox>(window.Form, QStringLiteral("SpinBoxNeighbourTop"));
    // The maximum is the number of others, which is five persons minus A itself.
    QCOMPARE(top->maximum(), 4);
    top->setValue(2);
    QCOMPARE(ListRows(window.Form), QStringList({"1 C 0.90", "2 B 0.50"}));
    // Three decimals on the window's slider reformat the values already listed, without asking for
    // the list again.
    Find<QSlider>(window.Form, QStringLiteral("TrackBarDecimal"))->setValue(3);
    QCOMPARE(ListRows(window.Form), QStringList({"1 C 0.900", "2 B 0.500"}));

    // Enter on a listed person lists theirs.
    auto* table = Find<QTableView>(window.Form, QStringLiteral("TableNeighbours"));
    table->setFocus();
    // Column 1 of list row 0 is C's entry. Return there makes C, person 2, the subject, and with k
    // still at 2 C's list keeps A at 0.9 and the first of its 0.25 ties, B.
    table->setCurrentIndex(table->model()->index(0, 1));
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(window.Form->GetNeighbourPanel()->GetPerson(), 2);
    QCOMPARE(ListRows(window.Form), QStringList({"1 A 0.900", "2 B 0.250"}));
}

void TResultViewsTest::tendencyListsTheMostNegativeAtTheBottom()
{
    TWindow window(FivePersons(), FOwner.get(), TMeasure::Tendency);
    QVERIFY(window.Finish());
    window.Form->ShowNeighbours(0);
    auto* top = Find<QSpinBox>(window.Form, QStringLiteral("SpinBoxNeighbourTop"));
    // For Tendency, k selects the top k and the bottom k. At k = 1 C comes first and E last, and E
    // keeps its overall rank of 4.
    top->setValue(1);
    // The most similar first, the most negative last, each with its rank.
    QCOMPARE(ListRows(window.Form), QStringList({"1 C 0.90", "4 E -0.70"}));
    // At k = 2 the top two and the bottom two together cover all four others.
    top->setValue(2);
    QCOMPARE(ListRows(window.Form), QStringList({"1 C 0.90", "2 B 0.50", "3 D 0.50", "4 E -0.70"}));
    // Nobody is listed twice when k reaches the others.
    top->setValue(4);
    QCOMPARE(ListRows(window.Form), QStringList({"1 C 0.90", "2 B 0.50", "3 D 0.50", "4 E -0.70"}));
    // Column 2's header names the measure being listed.
    QCOMPARE(window.Form->GetNeighbourPanel()->GetModel()->headerData(2, Qt::Horizontal).toString(),
             QStringLiteral("傾向近似性"));
}

void TResultViewsTest::listUsesThePairsComputedSoFar()
{
    // A window not yet started, with the first pairs computed by hand.
    TTestCalculator* calculator = FivePersons();
    TWindow window(calculator, FOwner.get());
    // Each Step computes one pair, in the order given by the trailing comment, and the form is
    // never shown, so nothing else advances.
    for (int k = 0; k < 5; ++k)  // A with B, C, D, E; then B-C
        calculator->Step();
    // D's pairs with B, C and E are still uncomputed, so the caption reports 3 excluded persons.
    window.Form->ShowNeighbours(3);  // D: only D-A is done
    QCOMPARE(ListRows(window.Form), QStringList({"1 A 0.50"}));
    QCOMPARE(Find<QLabel>(window.Form, QStringLiteral("LabelNeighbourPerson"))->text(),
             QStringLiteral("「D」に近い人（未計算の 3 人を除く）"));
    // B-C is not in the calculator's pairs and so takes the 0.25 that every other pair gets. It is
    // done by the fifth step.
    window.Form->ShowNeighbours(2);  // C: C-A and C-B
    QCOMPARE(ListRows(window.Form), QStringList({"1 A 0.90", "2 B 0.25"}));
}

void TResultViewsTest::menuEntryListsTheCurrentRowsPerson()
{
    TWindow window(FivePersons(), FOwner.get());
    QVERIFY(window.Finish());
    auto* action = Find<QAction>(window.Form, QStringLiteral("ActionShowNeighbours"));
    QCOMPARE(action->text(), QStringLiteral("近い人を表示"));
    QVERIFY(window.Grid->actions().contains(action));
    QCOMPARE(window.Grid->contextMenuPolicy(), Qt::ActionsContextMenu);
    // Row 4 is E's row, and any column of it selects E.
    window.Grid->setCurrentIndex(window.Grid->model()->index(4, 1));
    action->trigger();
    QVERIFY(Find<QDockWidget>(window.Form, QStringLiteral("DockNeighbours"))->isVisible());
    QCOMPARE(window.Form->GetNeighbourPanel()->GetPerson(), 4);
    // B, C and D tie at 0.25 for E, and B comes first in file order. A at -0.7 is last.
    QCOMPARE(ListRows(window.Form).first(), QStringLiteral("1 B 0.25"));
    QCOMPARE(ListRows(window.Form).last(), QStringLiteral("4 A -0.70"));
}

void TResultViewsTest::searchFindsAPersonByLabel()
{
    // No pairs are given, so only the labels matter here: kanji, a two-word name and a Latin name.
    TWindow window(new TTestCalculator({u"山田", u"佐藤 花子", u"Suzuki", u"佐藤"}), FOwner.get());
    QVERIFY(window.Finish());
    window.Form->ShowNeighbours(0);
    auto* search = Find<QLineEdit>(window.Form, QStringLiteral("EditNeighbourSearch"));
    struct {
        const char* typed;
        int person;
    } cases[] = {{"佐藤", 3}, {"suz", 2}, {"花子", 1}, {"山田", 0}};
    for (const auto& c : cases) {
        search->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(window.Form->GetNeighbourPanel()->GetPerson(), c.person);
        // The grid goes to the person's row.
        QCOMPARE(window.Grid->GetCurrentPerson(), c.person);
    }
    // A failed search clears the list: it would be taken for 田中's.
    search->setText(QStringLiteral("田中"));
    QTest::keyClick(search, Qt::Key_Return);
    // -1 is the panel's "no person" value.
    QCOMPARE(window.Form->GetNeighbourPanel()->GetPerson(), -1);
    QCOMPARE(ListRows(window.Form), QStringList());
    QCOMPARE(Find<QLabel>(window.Form, QStringLiteral("LabelNeighbourPerson"))->text(),
             QStringLiteral("「田中」という人は見つかりません。"));
}

void TResultViewsTest::listCopiesAsTabSeparatedText()
{
    // Labels containing a tab and double quotes exercise the text quoting.
    TWindow window(new TTestCalculator({u"A", u"B\t2", u"C \"c\""}, {{{0, 1}, 0.5L}, {{0, 2}, 0.75L}}), FOwner.get());
    QVERIFY(window.Finish());
    window.Form->ShowNeighbours(0);
    // Each line names the person whose list it is.
    const QString expected = QStringLiteral("対象\t順位\t名前\t値近似性\n"
                                            "A\t1\t\"C \"\"c\"\"\"\t0.75\n"
                                            "A\t2\t\"B\t2\"\t0.50\n");
    // Clearing the clipboard first keeps text from an earlier copy from satisfying the comparison.
    QApplication::clipboard()->clear();
    Find<QPushButton>(window.Form, QStringLiteral("BtnCopyNeighbours"))->click();
    QCOMPARE(QApplication::clipboard()->text(), expected);

    QApplication::clipboard()->clear();
    QApplication::setActiveWindow(window.Form);
    auto* table = Find<QTableView>(window.Form, QStringLiteral("TableNeighbours"));
    table->setFocus();
    // The Copy key sequence on the focused table must produce exactly the same text as the button.
    QTest::keySequence(table, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), expected);
}

void TResultViewsTest::heatMapColoursCellsUnderTheRules_data()
{
    // Each row gives a measure, the A-B value and the colour the heat map must give that value.
    // Value rows span 0 to 1, and Tendency rows span -1 to 1.
    QTest::addColumn<int>("measure");
    QTest::addColumn<double>("value");
    QTest::addColumn<QColor>("colour");
    const int value = int(TMeasure::Value);
    const int tendency = int(TMeasure::Tendency);
    QTest::newRow("value 0") << value << 0.0 << QColor(68, 1, 84);
    QTest::newRow("value 0.5") << value << 0.5 << QColor(33, 145, 140);
    QTest::newRow("value 0.0625") << value << 0.0625 << QColor(70, 23, 104);
    QTest::newRow("value 1") << value << 1.0 << QColor(253, 231, 37);
    QTest::newRow("tendency -1") << tendency << -1.0 << QColor(59, 76, 192);
    QTest::newRow("tendency 0") << tendency << 0.0 << QColor(221, 221, 221);
    QTest::newRow("tendency 0.5") << tendency << 0.5 << QColor(244, 154, 123);
    QTest::newRow("tendency 1") << tendency << 1.0 << QColor(180, 4, 38);
}

void TResultViewsTest::heatMapColoursCellsUnderTheRules()
{
    QFETCH(int, measure);
    QFETCH(double, value);
    QFETCH(QColor, colour);
    // A-B holds the value; A-C 0.8 falls under the first start rule (0.7 to 1).
    TWindow window(new TTestCalculator({u"A", u"B", u"C"}, {{{0, 1}, value}, {{0, 2}, 0.8L}, {{1, 2}, 0.8L}}),
                   FOwner.get(), TMeasure(measure));
    QVERIFY(window.Finish());
    // Unticking rules 1 and 2 gives a baseline in which cells carry only the grid's base colour.
    for (int g = 1; g <= 2; ++g)
        Find<QCheckBox>(window.Form, QStringLiteral("CheckBoxCellColor%1").arg(g))->setChecked(false);
    const QColor plain = window.Grid->palette().color(QPalette::Base);
    // GetCellColor takes row and column places numbered from 1, so (2, 1) is B's row and A's
    // column.
    QCOMPARE(window.Grid->GetCellColor(2, 1), plain);

    auto* heatMap = Find<QCheckBox>(window.Form, QStringLiteral("CheckBoxHeatMap"));
    QCOMPARE(heatMap->text(), QStringLiteral("ヒートマップ"));
    heatMap->click();
    QVERIFY(Find<QWidget>(window.Form, QStringLiteral("HeatMapLegend"))->isVisible());
    // Both halves of the symmetric matrix get the same colour.
    QCOMPARE(window.Grid->GetCellColor(2, 1), colour);
    QCOMPARE(window.Grid->GetCellColor(1, 2), colour);
    // The diagonal is a person with itself: 1.
    QCOMPARE(window.Grid->GetCellColor(1, 1), THeatMapPalette(TMeasure(measure)).ColorOf(1.0L));
    // Dark cells get light text.
    const QModelIndex cell = window.Grid->model()->index(0, 1);
    // Model row 0, column 1 is the A-B cell. Its text colour must be the palette's readable choice
    // for the background under test.
    QCOMPARE(cell.data(Qt::ForegroundRole).value<QBrush>().color(), THeatMapPalette::TextColorOn(colour));

    // A ticked rule is set aside while the heat map is shown, and the legend says so.
    QVERIFY(Find<QLabel>(window.Form, QStringLiteral("LabelHeatMapRules"))->isVisible());
    // With the heat map on, ticking rule 1 leaves A-C at 0.8 in the palette's colour for 0.8, not
    // the rule's colour. A-B stays unchanged too.
    Find<QCheckBox>(window.Form, QStringLiteral("CheckBoxCellColor1"))->setChecked(true);
    const QColor high = THeatMapPalette(TMeasure(measure)).ColorOf(0.8L);
    QCOMPARE(window.Grid->GetCellColor(3, 1), high);
    QCOMPARE(window.Grid->GetCellColor(2, 1), colour);

    // Off, the rules are back.
    heatMap->click();
    QVERIFY(!Find<QWidget>(window.Form, QStringLiteral("HeatMapLegend"))->isVisible());
    QVERIFY(!Find<QLabel>(window.Form, QStringLiteral("LabelHeatMapRules"))->isVisible());
    QCOMPARE(window.Grid->GetCellColor(1, 1), plain);
    // With the heat map off, the diagonal returns to the base colour and A-C at 0.8 takes rule 1's
    // colour again.
    QCOMPARE(window.Grid->GetCellColor(3, 1), QColor(255, 255, 0));
}

void TResultViewsTest::clusterOrderMovesRowsAndColumnsAndSavesThatOrder()
{
    TTestCalculator* calculator = TwoGroups();
    TWindow window(calculator, FOwner.get());
    auto* cluster = Find<QRadioButton>(window.Form, QStringLiteral("RadioButtonOrderCluster"));
    auto* fileOrder = Find<QRadioButton>(window.Form, QStringLiteral("RadioButtonOrderFile"));
    QCOMPARE(cluster->text(), QStringLiteral("クラスタ順"));
    QCOMPARE(fileOrder->text(), QStringLiteral("元の順"));
    // Offered only once every pair is there.
    QVERIFY(!cluster->isEnabled());
    QVERIFY(fileOrder->isChecked());
    QVERIFY(window.Finish());
    QVERIFY(cluster->isEnabled());

    QTemporaryDir dir;
    const QString before = dir.filePath(QStringLiteral("before.csv"));
    // The baseline in file order has CRLF line ends, an empty diagonal and two decimals.
    SaveThroughDialog(window.Form, "BtnSaveCsvFile", "SaveDialogCsv", before);
    QCOMPARE(ReadFile(before),
             QByteArray(",A,B,C,D\r\n"
                        "A,,0.10,0.90,0.15\r\n"
                        "B,0.10,,0.20,0.80\r\n"
                        "C,0.90,0.20,,0.10\r\n"
                        "D,0.15,0.80,0.10,\r\n"));

    cluster->click();
    // Made in the background the first time.
    QTRY_VERIFY(!window.Form->IsTaskRunning());
    // The order maps each place to a person, so place 1 holds person 2, which is C.
    QCOMPARE(window.Grid->GetModel()->GetOrder(), (std::vector<std::int32_t>{0, 2, 1, 3}));
    QCOMPARE(HeaderLabels(window.Grid), QStringList({"A|A", "C|C", "B|B", "D|D"}));
    QCOMPARE(window.Grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("C"));
    QCOMPARE(window.Grid->model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("C"));
    // Row place 2 is C and column place 1 is A, so the cell holds 0.90. Place (4, 3) is D-B at
    // 0.80.
    QCOMPARE(window.Grid->GetModel()->GetCellText(2, 1), QStringLiteral("0.90"));
    QCOMPARE(window.Grid->GetModel()->GetCellText(4, 3), QStringLiteral("0.80"));
    QCOMPARE(window.Grid->GetModel()->GetCellText(3, 4), QStringLiteral("0.80"));
    // The diagonal cell stays empty in any order.
    QCOMPARE(window.Grid->GetModel()->GetCellText(2, 2), QString());
    // "表全体をコピー" copies that order too.
    const QString copied = Find<TTableCopy>(window.Grid, QStringLiteral("TableCopy"))->GetTableText();
    // Only the header line and A's line are compared. They must follow the places A, C, B, D.
    QCOMPARE(copied.section(QLatin1Char('\n'), 0, 1), QStringLiteral("\tA\tC\tB\tD\nA\t\t0.90\t0.10\t0.15"));
    // The rules colour the persons' own cells wherever they are.
    QCOMPARE(window.Grid->GetCellColor(2, 1), QColor(255, 255, 0));
    const QString clustered = dir.filePath(QStringLiteral("clustered.csv"));
    SaveThroughDialog(window.Form, "BtnSaveCsvFile", "SaveDialogCsv", clustered);
    QCOMPARE(ReadFile(clustered),
             QByteArray(",A,C,B,D\r\n"
                        "A,,0.90,0.10,0.15\r\n"
                        "C,0.90,,0.20,0.10\r\n"
                        "B,0.10,0.20,,0.80\r\n"
                        "D,0.15,0.10,0.80,\r\n"));

    // Back to file order: the same bytes as before.
    fileOrder->click();
    // An empty order means file order.
    QVERIFY(window.Grid->GetModel()->GetOrder().empty());
    const QString after = dir.filePath(QStringLiteral("after.csv"));
    SaveThroughDialog(window.Form, "BtnSaveCsvFile", "SaveDialogCsv", after);
    QCOMPARE(ReadFile(after), ReadFile(before));
    // The list follows persons, not places.
    cluster->click();
    // Index 1 is person B whatever the places are. B's list is D at 0.8, C at 0.2 and A at 0.1.
    window.Form->ShowNeighbours(1);
    QCOMPARE(ListRows(window.Form), QStringList({"1 D 0.80", "2 C 0.20", "3 A 0.10"}));
}

void TResultViewsTest::imageExportWritesTheHeatMap()
{
    TWindow window(TwoGroups(), FOwner.get(), TMeasure::Tendency);
    QVERIFY(window.Finish());
    Find<QRadioButton>(window.Form, QStringLiteral("RadioButtonOrderCluster"))->click();
    QTRY_VERIFY(!window.Form->IsTaskRunning());
    QTemporaryDir dir;
    // A non-ASCII file name checks that the path survives the save.
    const QString path = dir.filePath(QStringLiteral("ヒートマップ.png"));
    QCOMPARE(Find<QPushButton>(window.Form, QStringLiteral("BtnSaveImage"))->text(), QStringLiteral("画像として保存"));
    SaveThroughDialog(window.Form, "BtnSaveImage", "SaveDialogImage", path);

    QImage image;
    QVERIFY(image.load(path, "PNG"));
    // The saved file must equal a render in memory of the same model, number format and font.
    // Converting to RGB32 removes any format difference that PNG loading introduces.
    const QImage drawn = RenderHeatMapImage(*window.Grid->GetModel(), TNumberFormat(), window.Form->font());
    QCOMPARE(image.size(), drawn.size());
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32), drawn);
    // Four persons get large cells: every value's colour is there, with labels and legend around them.
    QVERIFY(image.width() > 4 * 32 && image.height() > 4 * 32);
    // Collects the distinct pixel colours, so each count below is either 0 or 1.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    const THeatMapPalette palette(TMeasure::Tendency);
    // These are every value in the matrix plus the diagonal's 1.0, and each must appear in its
    // Tendency palette colour.
    for (const long double v : {0.1L, 0.15L, 0.2L, 0.8L, 0.9L, 1.0L})
        QVERIFY2(colours.count(palette.ColorOf(v).rgb()) == 1, qPrintable(QString::number(double(v))));
    QVERIFY(colours.count(qRgb(0, 0, 0)) == 1);  // label and legend text
}

int RunResultViewsTest(int argc, char** argv)
{
    TResultViewsTest test;
    // qExec returns the number of failed tests, so a non-zero result means something failed.
    return QTest::qExec(&test, argc, argv);
}

// Each job in the background: its caption and a busy bar in the window, the
// commands that would disturb it off, and a cancel (Escape, the button, or
// closing the window) that leaves nothing behind.
void TResultViewsTest::backgroundWorkShowsProgressAndCancels_data()
{
    // Each row names a job, its expected caption and a way to cancel it. Only the save is also
    // cancelled by closing the window.
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("save, Escape") << "save"
                                  << "保存中"
                                  << "escape";
    QTest::newRow("picture, button") << "picture"
                                     << "画像を保存中"
                                     << "button";
    QTest::newRow("copy, Escape") << "copy"
                                  << "表全体をコピー中"
                                  << "escape";
    QTest::newRow("cluster order, button") << "cluster"
                                           << "クラスタ順に並べ替え中"
                                           << "button";
    QTest::newRow("groups, button") << "groups"
                                    << "グループに分け中"
                                    << "button";
    QTest::newRow("map of persons, Escape") << "map"
                                            << "人の地図を計算中"
                                            << "escape";
    QTest::newRow("save, closing the window") << "save"
                                              << "保存中"
                                              << "close";
}

void TResultViewsTest::backgroundWorkShowsProgressAndCancels()
{
    QFETCH(QString, job);
    QFETCH(QString, caption);
    QFETCH(QString, cancel);
    TWindow window(TwoGroups(), FOwner.get());
    QVERIFY(window.Finish());
    // The test waits until the form is really the active window before any key is sent to it.
    window.Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.Form));
    QTemporaryDir dir;
    const QString path =
        dir.filePath(job == QStringLiteral("picture") ? QStringLiteral("heat.png") : QStringLiteral("matrix.csv"));
    // The clipboard is seeded so the test can later show that a cancelled copy left it untouched.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    auto* panel = Find<QWidget>(window.Form, QStringLiteral("TaskPanel"));
    auto* side = Find<QWidget>(window.Form, QStringLiteral("CategoryPanelGroup1"));
    QAction* copyTable = Find<TTableCopy>(window.Grid, QStringLiteral("TableCopy"))->GetCopyTableAction();
    QVERIFY(!panel->isVisible());

    {
        // The hold is taken before the job starts, so the job queues behind the blocker and cannot
        // finish while the window is inspected.
        TPoolHold hold;
        // The name as the save dialogs hand it over (the dialogs themselves
        // use the pool, which is held here).
        if (job == QStringLiteral("save"))
            QMetaObject::invokeMethod(window.Form, "SaveDialogCsvFileSelected", Q_ARG(QString, path));
        else if (job == QStringLiteral("picture"))
            QMetaObject::invokeMethod(window.Form, "SaveDialogImageFileSelected", Q_ARG(QString, path));
        else if (job == QStringLiteral("copy"))
            copyTable->trigger();
        else if (job == QStringLiteral("groups"))
            Find<QPushButton>(window.Form, QStringLiteral("BtnGroupStart"))->click();
        else if (job == QStringLiteral("map"))
            Find<QPushButton>(window.Form, QStringLiteral("BtnPersonMap"))->click();
        else
            Find<QRadioButton>(window.Form, QStringLiteral("RadioButtonOrderCluster"))->click();

        // Each job must report itself as running at once, even though its work has not begun.
        QVERIFY(window.Form->IsTaskRunning());
        QVERIFY(panel->isVisible());
        QCOMPARE(Find<QLabel>(panel, QStringLiteral("LabelTask"))->text(), caption);
        // No progress told yet: the bar only shows that something goes on.
        QCOMPARE(Find<QProgressBar>(panel, QStringLiteral("ProgressBarTask"))->maximum(), 0);
        // While a job runs, the side panel and the table-copy action are disabled.
        QVERIFY(!side->isEnabled());
        QVERIFY(!copyTable->isEnabled());
        if (cancel == QStringLiteral("escape"))
            QTest::keyClick(window.Form, Qt::Key_Escape);
        else if (cancel == QStringLiteral("button"))
            Find<QPushButton>(panel, QStringLiteral("BtnTaskCancel"))->click();
        else
            window.Form->close();
        // Closing waits for the work to stop.
        QVERIFY(!window.Form.isNull() && window.Form->isVisible());
        // Once a cancel is asked for, the cancel button goes disabled even though the held work
        // has not yet run.
        QVERIFY(!Find<QPushButton>(panel, QStringLiteral("BtnTaskCancel"))->isEnabled());
    }
    if (cancel == QStringLiteral("close")) {
        // Once the hold is released, the work stops and the form is destroyed, and no file is left
        // behind.
        QTRY_VERIFY(window.Form.isNull());
        QVERIFY(!QFile::exists(path));
        return;
    }
    // Every check after this one shows that nothing of the cancelled job remains: no file, the
    // seeded clipboard text, file order, no groups, no tree order and a hidden map.
    QTRY_VERIFY(!window.Form->IsTaskRunning());
    QVERIFY(!panel->isVisible());
    QVERIFY(side->isEnabled());
    QVERIFY(copyTable->isEnabled());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QVERIFY(window.Grid->GetModel()->GetOrder().empty());
    QVERIFY(Find<QRadioButton>(window.Form, QStringLiteral("RadioButtonOrderFile"))->isChecked());
    QVERIFY(window.Form->GetPersonGroups().empty());
    QVERIFY(!Find<QRadioButton>(window.Form, QStringLiteral("RadioButtonOrderTree"))->isEnabled());
    QVERIFY(!Find<QDockWidget>(window.Form, QStringLiteral("DockPersonMap"))->isVisible());
    // The window still calculates its results: the first job again, to its end.
    if (job == QStringLiteral("save")) {
        // Running the save again to its end shows that a cancel leaves the window able to work.
        SaveThroughDialog(window.Form, "BtnSaveCsvFile", "SaveDialogCsv", path);
        QVERIFY(ReadFile(path).startsWith(",A,B,C,D\r\n"));
    }
}

#include "TResultViewsTest.moc"
