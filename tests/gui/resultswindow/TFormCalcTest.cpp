// The results window on the real widgets: the calculation loop and its
// states, cancel, the colour groups, decimals, saving, the queue of windows
// and closing in every state.
#include <QtTest>

#include <QCheckBox>
#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <memory>

#include "ModalDriver.h"
#include "TestCalculator.h"
#include "TestLabels.h"
#include "resultswindow/TCalcDataGrid.h"
#include "resultswindow/TCalcDataModel.h"
#include "resultswindow/TCategoryPanel.h"
#include "resultswindow/TColorShape.h"
#include "resultswindow/UnitFormCalc.h"
#include "text/NumberText.h"

namespace {

using TPair = TTestCalculator::TPair;
using TPairs = std::vector<TPair>;

// These are the window captions and status-bar messages the form shows in each state. Comparing
// against them identifies the state from what the user sees.
const QString CaptionWaiting = QStringLiteral("待機中");
const QString CaptionRunning = QStringLiteral("計算中 ");  // and the percentage done
const QString CaptionResult = QStringLiteral("計算結果");
const QString CaptionStopped = QStringLiteral("中止");
const QString StatusWaiting = QStringLiteral("待機中です。");
const QString StatusRunning = QStringLiteral("計算中です。");
const QString StatusFinished = QStringLiteral("計算を終了しました。");
const QString StatusCancelled = QStringLiteral("計算を中止しました。");
// The start colours of groups 1 and 2, as both the swatches and the coloured cells report them.
const QColor Yellow(255, 255, 0);
const QColor Cream(255, 255, 128);

// Looks up a child by object name and aborts the whole run with qFatal when it is missing. A
// renamed widget then fails loudly instead of being dereferenced as null.
template<typename T>
T* Find(const QWidget* form, const QString& name)
{
    T* child = form->findChild<T*>(name);
    if (child == nullptr)
        qFatal("no %s", qPrintable(name));
    return child;
}

// Numbered widgets are named as base plus group: "CheckBoxCellColor" and 3 give
// "CheckBoxCellColor3".
template<typename T>
T* Find(const QWidget* form, const char* name, int group)
{
    return Find<T>(form, QString::fromLatin1(name) + QString::number(group));
}

QString StatusText(const QWidget* form)
{
    // Reads the message currently shown in the status bar named StatusBar1.
    return Find<QStatusBar>(form, QStringLiteral("StatusBar1"))->currentMessage();
}

bool PanelTopShown(const QWidget* form)
{
    // isVisibleTo(form) asks whether the panel would be visible relative to the form. It therefore
    // answers even while the form itself is hidden or has never been shown.
    return Find<QWidget>(form, QStringLiteral("PanelTop"))->isVisibleTo(form);
}

// A-B 0.8, A-C 0.6, B-C 0.7: after the run groups 1 and 2 colour them
// yellow, cream and (0.7 is in both ranges, the first wins) yellow.
TTestCalculator* ThreePersons()
{
    // The caller owns the returned calculator until a TWindow hands it to the form.
    return new TTestCalculator({u"A", u"B", u"C"}, {{{0, 1}, 0.8L}, {{0, 2}, 0.6L}, {{1, 2}, 0.7L}});
}

QByteArray ReadFile(const QString& path)
{
    // A missing or unreadable file yields the marker text, so a byte comparison fails with
    // readable output instead of matching empty data.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Saves through the window's button and its save dialog, typing `name`.
// When the dialog asks whether to replace an existing file, `replace`
// answers (Yes or No; after No the dialog is cancelled). Returns the
// question's text, empty when none was asked.
QString SaveThroughDialog(TFormCalc* form, const QString& name,
                          QMessageBox::StandardButton replace = QMessageBox::NoButton)
{
    // Forcing Qt's own dialog makes its widgets, such as the file name edit, reachable from the
    // driver.
    auto* dialog = Find<QFileDialog>(form, QStringLiteral("SaveDialogCsv"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    QString question;
    bool typed = false;
    TModalDriver driver(
        [&](QWidget* modal) {
            // Each modal window the driver passes in is handled here: either the replace question,
            // the save dialog, or something left alone.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (box->button(QMessageBox::Yes) == nullptr)
                    return;  // not the question: a message of the save itself
                question = box->text();
                // When the caller gives no answer, No is clicked.
                box->button(replace != QMessageBox::NoButton ? replace : QMessageBox::No)->click();
                return;
            }
            auto* fileDialog = qobject_cast<QFileDialog*>(modal);
            if (fileDialog == nullptr)
                return;
            if (typed) {  // still open after a No
                // Rejecting the reopened dialog ends the save without writing, so the call returns
                // with only the question text.
                fileDialog->reject();
                return;
            }
            typed = true;
            // The name selected from the last save gives way, also once the
            // folder's listing arrives and would select it again.
            fileDialog->selectFile(name);
            fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
            // From the event loop: the dialog's question waits in a loop of
            // its own, where this driver must be able to answer it.
            QMetaObject::invokeMethod(fileDialog, "accept", Qt::QueuedConnection);
        },
        3);
    // The click opens the modal save dialog, and from here on the driver does all the typing and
    // answering. QTRY_VERIFY returns from the enclosing function on failure, which a function
    // returning QString cannot do, so the wait below runs inside a void lambda that is called at
    // once.
    Find<QPushButton>(form, QStringLiteral("BtnSaveCsvFile"))->click();
    // The dialog is open; the save runs in the background once the driver
    // has accepted it, and its messages come when it has ended.
    [&] { QTRY_VERIFY(typed && !dialog->isVisible() && !form->IsTaskRunning()); }();
    return question;
}

// The owner stands in for the main window.
struct TWindow {
    // The form is created with the owner as its parent, then takes ownership of the calculator
    // through the unique_ptr. Calculator stays a plain pointer that is valid only while the form
    // lives.
    TWindow(TTestCalculator* calculator, QWidget* owner, TNumberFormat format = TNumberFormat())
        : Calculator(calculator), Form(new TFormCalc(format, owner))
    {
        Form->SetCalculator(std::unique_ptr<TCalculator>(calculator), LabelsOf(calculator->GetPersons()));
        // The grid is fetched only after SetCalculator has given the form the persons' labels.
        Grid = Form->GetCalcDataGrid();
    }
    TTestCalculator* Calculator;
    // This is a QPointer, so a test can see the window become null once WA_DeleteOnClose deletes
    // it.
    QPointer<TFormCalc> Form;
    TCalcDataGrid* Grid;
};

bool WaitForEnd(const TWindow& window)
{
    // Polls for up to 10 seconds until the state leaves Waiting and Running, that is, until it
    // reaches any end. Returns false on timeout.
    return QTest::qWaitFor(
        [&] {
            const TCalcState state = window.Form->GetState();
            return state != TCalcState::Waiting && state != TCalcState::Running;
        },
        10000);
}

}  // namespace

// Each private slot is a test case. QTest calls init before every one of them.
class TFormCalcTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void startsWithItsComponentsAndNoRules();
    void threePersonsRunToTheEnd();
    void noPairsFinishAtOnce_data();
    void noPairsFinishAtOnce();
    void cancelStopsBeforeTheNextPair_data();
    void cancelStopsBeforeTheNextPair();
    void errorInStepEndsTheRunThenShowsTheMessage();
    void tickingValidatesOnlyThatGroup_data();
    void tickingValidatesOnlyThatGroup();
    void startTextsFollowTheDecimalSeparator();
    void editingARangeUnticksItsGroup();
    void shapeColourShowsWhenRulesAreNextBuilt();
    void decimalsChangeTheCellsAtOnce();
    void saveDuringRunLeavesPairsNotComputedEmpty();
    void savesTheMatrixAsShown_data();
    void savesTheMatrixAsShown();
    void savingLabelsThatCp932CannotHoldWarns();
    void replacingAFileAsksFirst();
    void failedSaveKeepsTheFileAndShowsTheError();
    void windowsRunOneAfterAnother_data();
    void windowsRunOneAfterAnother();
    void closingDuringRunStopsThenDestroys_data();
    void closingDuringRunStopsThenDestroys();
    void closingWhileTheEndMessageIsOpen();
    void cancelWhileWaitingLeavesTheQueue();
    void keyboardReachesTheSidePanel();
    void progressScalesBeyondInt_data();
    void progressScalesBeyondInt();

private:
    // The parent of every window in a test. Resetting it destroys the windows it still owns.
    std::unique_ptr<QWidget> FOwner;
};

void TFormCalcTest::init()
{
    // Each test gets a new owner and an emptied shared static log, so counts and orders start from
    // nothing.
    FOwner = std::make_unique<QWidget>();
    TTestCalculator::Log.clear();
}

void TFormCalcTest::startsWithItsComponentsAndNoRules()
{
    // Destroyed is a static count shared by all test calculators. Comparing against this snapshot
    // shows that exactly one was deleted.
    const int destroyed = TTestCalculator::Destroyed;
    TWindow window(ThreePersons(), FOwner.get());
    TFormCalc* form = window.Form;
    QVERIFY(form->isWindow());
    QVERIFY(form->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(form->parentWidget(), FOwner.get());
    QCOMPARE(form->windowTitle(), CaptionWaiting);
    QCOMPARE(StatusText(form), StatusWaiting);
    QVERIFY(PanelTopShown(form));
    QCOMPARE(Find<QPushButton>(form, QStringLiteral("BtnCancel"))->text(), QStringLiteral("キャンセル"));
    QCOMPARE(Find<QProgressBar>(form, QStringLiteral("ProgressBarCalc"))->value(), 0);
    // Three persons give three pairs, so the bar's maximum is the pair count itself.
    QCOMPARE(Find<QProgressBar>(form, QStringLiteral("ProgressBarCalc"))->maximum(), 3);

    // Only section 3, the colours, is open at start. The & in each caption marks the Alt key that
    // keyboardReachesTheSidePanel uses.
    const struct {
        int panel;
        const char* caption;
        bool collapsed;
    } panels[] = {{1, "表示桁数(&D)", true}, {2, "ファイルに保存(&F)", true}, {3, "セルの色(&C)", false}};
    for (const auto& p : panels) {
        auto* panel = Find<TCategoryPanel>(form, "CategoryPanel", p.panel);
        QCOMPARE(panel->GetHeader()->text(), QString::fromUtf8(p.caption));
        QCOMPARE(panel->IsCollapsed(), p.collapsed);
    }
    auto* decimals = Find<QSlider>(form, QStringLiteral("TrackBarDecimal"));
    QCOMPARE(decimals->minimum(), 0);
    QCOMPARE(decimals->maximum(), 10);
    QCOMPARE(decimals->value(), 2);
    QCOMPARE(Find<QLabel>(form, QStringLiteral("LabelDecimal"))->text(), QStringLiteral("2"));
    // Cells are addressed as (column, row), with column 0 and row 0 holding the labels. So (2,1)
    // is the A–B pair and (1,0) is the header over A's column.
    QCOMPARE(window.Grid->GetModel()->GetCellText(2, 1), QString());  // not computed yet
    QCOMPARE(window.Grid->GetModel()->GetCellText(1, 0), QStringLiteral("A"));

    // Groups 1 and 2 start ticked with ranges and colours, while groups 3 and 4 start blank and
    // white.
    const struct {
        bool ticked;
        const char *from, *to;
        QColor color;
    } groups[] = {{true, "0.7", "1", Yellow},
                  {true, "0.5", "0.7", Cream},
                  {false, "", "", Qt::white},
                  {false, "", "", Qt::white}};
    for (int g = 1; g <= 4; ++g) {
        const auto& start = groups[g - 1];
        QCOMPARE(Find<QGroupBox>(form, "GroupBoxCellColor", g)->title(), QStringLiteral("条件") + QString::number(g));
        QCOMPARE(Find<QCheckBox>(form, "CheckBoxCellColor", g)->text(), QStringLiteral("有効にする"));
        QCOMPARE(Find<QCheckBox>(form, "CheckBoxCellColor", g)->isChecked(), start.ticked);
        QCOMPARE(Find<QLineEdit>(form, "EditCellColorFrom", g)->text(), QString::fromLatin1(start.from));
        QCOMPARE(Find<QLineEdit>(form, "EditCellColorTo", g)->text(), QString::fromLatin1(start.to));
        QCOMPARE(Find<TColorShape>(form, "ShapeCellColor", g)->GetColor(), start.color);
    }
    // The ticked start groups do not colour the grid before the run ends.
    QVERIFY(window.Grid->GetModel()->GetCellColors().empty());

    auto* dialog = Find<QFileDialog>(form, QStringLiteral("SaveDialogCsv"));
    // A name typed without an extension gets this suffix.
    QCOMPARE(dialog->defaultSuffix(), QStringLiteral("CSV"));
    // The file type chooses the encoding, Shift_JIS first.
    QCOMPARE(
        dialog->nameFilters(),
        QStringList({QStringLiteral("CSV (Shift_JIS) (*.csv *.CSV)"),
                     QStringLiteral("CSV UTF-8 (BOM 付き) (*.csv *.CSV)"), QStringLiteral("すべてのファイル (*)")}));

    // Never shown, never started; destroying it deletes the calculator.
    QTest::qWait(20);
    QVERIFY(window.Calculator->Computed.empty());
    // Deleting the form directly, with no close, must still delete its calculator exactly once.
    delete form;
    QCOMPARE(TTestCalculator::Destroyed, destroyed + 1);
}

void TFormCalcTest::threePersonsRunToTheEnd()
{
    TWindow window(ThreePersons(), FOwner.get());
    TFormCalc* form = window.Form;
    bool checkedWhileRunning = false;
    window.Calculator->OnPair = [&](TPair pair) {
        // The checks run inside the second pair, (0,2), when the first pair's value is shown and
        // the second's is not yet.
        if (pair != TPair{0, 2})
            return;
        checkedWhileRunning = true;
        QVERIFY(form->windowTitle().startsWith(CaptionRunning));
        QCOMPARE(StatusText(form), StatusRunning);
        QVERIFY(PanelTopShown(form));
        QVERIFY(window.Grid->GetModel()->GetCellColors().empty());
        // A–B's 0.8 is shown with the two decimals the form starts with.
        QCOMPARE(window.Grid->GetModel()->GetCellText(2, 1), QStringLiteral("0.80"));
        QCOMPARE(window.Grid->GetModel()->GetCellText(3, 1), QString());  // not computed yet
    };
    form->show();
    QVERIFY(WaitForEnd(window));
    QVERIFY(checkedWhileRunning);

    QCOMPARE(window.Calculator->Computed, TPairs({{0, 1}, {0, 2}, {1, 2}}));
    QCOMPARE(StatusText(form), StatusFinished);
    // Once the run has ended, the top panel holding the progress bar and cancel button is hidden.
    QVERIFY(!PanelTopShown(form));
    auto* progress = Find<QProgressBar>(form, QStringLiteral("ProgressBarCalc"));
    QCOMPARE(progress->value(), progress->maximum());
    // The colours follow the three-person helper: A–B 0.8 is yellow, A–C 0.6 (column A, row C) is
    // cream, and B–C 0.7 is yellow. The diagonal keeps the grid's base colour.
    QCOMPARE(window.Grid->GetCellColor(2, 1), Yellow);
    QCOMPARE(window.Grid->GetCellColor(1, 3), Cream);
    QCOMPARE(window.Grid->GetCellColor(3, 2), Yellow);
    QCOMPARE(window.Grid->GetCellColor(2, 2), window.Grid->palette().color(QPalette::Base));

    // Saved as shown; a name typed without an extension gets ".CSV".
    QTemporaryDir dir;
    SaveThroughDialog(form, dir.filePath(QStringLiteral("結果")));
    // Diagonal cells are written empty, and every line ends in CRLF.
    QCOMPARE(ReadFile(dir.filePath(QStringLiteral("結果.CSV"))),
             QByteArray(",A,B,C\r\nA,,0.80,0.60\r\nB,0.80,,0.70\r\nC,0.60,0.70,\r\n"));
    // The next save offers the same name again and replaces the file once confirmed.
    QVERIFY(Find<QFileDialog>(form, QStringLiteral("SaveDialogCsv"))
                ->selectedFiles()
                .value(0)
                .endsWith(QStringLiteral("結果.CSV")));
    // With one decimal the second file reads 0.8, 0.6 and 0.7. The file already exists, so the
    // replace question must be asked and is answered Yes.
    Find<QSlider>(form, QStringLiteral("TrackBarDecimal"))->setValue(1);
    QVERIFY(!SaveThroughDialog(form, dir.filePath(QStringLiteral("結果.CSV")), QMessageBox::Yes).isEmpty());
    QCOMPARE(ReadFile(dir.filePath(QStringLiteral("結果.CSV"))),
             QByteArray(",A,B,C\r\nA,,0.8,0.6\r\nB,0.8,,0.7\r\nC,0.6,0.7,\r\n"));
}

void TFormCalcTest::noPairsFinishAtOnce_data()
{
    QTest::addColumn<int>("persons");
    QTest::newRow("no persons") << 0;
    QTest::newRow("one person") << 1;
}

void TFormCalcTest::noPairsFinishAtOnce()
{
    QFETCH(int, persons);
    TWindow window(new TTestCalculator(TTestCalculator::Labels(persons)), FOwner.get());
    // show starts the run. Zero or one person give no pairs, so it ends Finished straight away.
    window.Form->show();
    QVERIFY(WaitForEnd(window));
    QCOMPARE(StatusText(window.Form), StatusFinished);
    QVERIFY(!PanelTopShown(window.Form));
    QVERIFY(window.Calculator->Computed.empty());
    // The model has one row per person, and none for zero persons.
    QCOMPARE(window.Grid->model()->rowCount(), persons);
}

void TFormCalcTest::cancelStopsBeforeTheNextPair_data()
{
    QTest::addColumn<bool>("escape");
    QTest::addColumn<TPair>("cancelDuring");
    QTest::addColumn<TPairs>("computed");
    QTest::addColumn<QString>("status");
    QTest::newRow("button, first pair") << false << TPair{0, 1} << TPairs{{0, 1}} << StatusCancelled;
    QTest::newRow("Escape, second pair") << true << TPair{0, 2} << TPairs{{0, 1}, {0, 2}} << StatusCancelled;
    // A cancel during the last pair changes nothing: the run is finished.
    QTest::newRow("button, last pair") << false << TPair{1, 2} << TPairs{{0, 1}, {0, 2}, {1, 2}} << StatusFinished;
}

void TFormCalcTest::cancelStopsBeforeTheNextPair()
{
    QFETCH(bool, escape);
    QFETCH(TPair, cancelDuring);
    QFETCH(TPairs, computed);
    QFETCH(QString, status);
    TWindow window(ThreePersons(), FOwner.get());
    TFormCalc* form = window.Form;
    window.Calculator->OnPair = [&](TPair pair) {
        if (pair != cancelDuring)
            return;
        if (escape) {
            // A key click goes to the active window, so the form is made active before Escape is
            // sent.
            QApplication::setActiveWindow(form);
            QTest::keyClick(form, Qt::Key_Escape);
        } else {
            QTest::mouseClick(Find<QPushButton>(form, QStringLiteral("BtnCancel")), Qt::LeftButton);
        }
    };
    form->show();
    QVERIFY(WaitForEnd(window));
    QCOMPARE(window.Calculator->Computed, computed);
    QCOMPARE(StatusText(form), status);
    QVERIFY(!PanelTopShown(form));
    // Pairs not computed are blank; the rules of the ticked groups apply.
    QCOMPARE(window.Grid->GetModel()->GetCellText(3, 2), computed.size() == 3 ? QStringLiteral("0.70") : QString());
    // B–C, at column 3 and row 2, is the last pair, so it has text only when all three pairs were
    // computed. A–B is computed in every row, and after the end the ticked rules colour it.
    QCOMPARE(window.Grid->GetCellColor(2, 1), Yellow);
}

void TFormCalcTest::errorInStepEndsTheRunThenShowsTheMessage()
{
    TWindow failing(ThreePersons(), FOwner.get());
    // Fails at the second pair, after A–B is done.
    failing.Calculator->FailOn = {0, 2};
    // A second window queued behind the failing one shows that the queue goes on after the error.
    TWindow next(ThreePersons(), FOwner.get());
    QString captionAtMessage;
    bool panelAtMessage = true;
    // Records the failing window's caption and panel at the moment the error box appears, then
    // closes the box.
    TModalDriver driver([&](QWidget* modal) {
        captionAtMessage = failing.Form->windowTitle();
        panelAtMessage = PanelTopShown(failing.Form);
        modal->close();
    });
    failing.Form->show();
    next.Form->show();
    QVERIFY(WaitForEnd(failing));
    QTRY_VERIFY(driver.Seen());
    QCOMPARE(driver.Title, QStringLiteral("エラー"));
    QCOMPARE(driver.Text, QStringLiteral("浮動小数点数のエラーです。"));
    // When the message appears, the caption already reads stopped and the panel is hidden, while
    // the status bar still shows the running text.
    QCOMPARE(captionAtMessage, CaptionStopped);
    QVERIFY(!panelAtMessage);
    QCOMPARE(StatusText(failing.Form), StatusRunning);
    QCOMPARE(failing.Calculator->Computed, (TPairs{{0, 1}}));
    // A–C, the failed pair, stays blank, and the rules still colour A–B.
    QCOMPARE(failing.Grid->GetModel()->GetCellText(3, 1), QString());
    QCOMPARE(failing.Grid->GetCellColor(2, 1), Yellow);
    // The queue goes on with the next window.
    QVERIFY(WaitForEnd(next));
    QCOMPARE(StatusText(next.Form), StatusFinished);
}

void TFormCalcTest::tickingValidatesOnlyThatGroup_data()
{
    // Each row gives group 3's range texts and the warning expected when its box is ticked. An
    // empty warning means the tick is accepted.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("warning");
    QTest::newRow("empty texts") << QString() << QString()
                                 << QStringLiteral("条件3 の「から」に範囲の数値を入力してください。");
    QTest::newRow("empty to") << QStringLiteral("0.1") << QString()
                              << QStringLiteral("条件3 の「まで」に範囲の数値を入力してください。");
    // Full-width digits are read as numbers, and a reversed range is accepted and stored in order,
    // 0.2 to 0.9.
    QTest::newRow("full-width digits") << QStringLiteral("０．９") << QStringLiteral("０．２") << QString();
    // Only the first invalid text is reported, so "xyz" never appears in the warning.
    QTest::newRow("from abc, to not read")
        << QStringLiteral("abc") << QStringLiteral("xyz") << QStringLiteral("abcは不正な値です。");
    QTest::newRow("to not a number") << QStringLiteral("0.1") << QStringLiteral("1,5")
                                     << QStringLiteral("1,5は不正な値です。");
    QTest::newRow("reversed range") << QStringLiteral("0.9") << QStringLiteral("0.2") << QString();
}

void TFormCalcTest::tickingValidatesOnlyThatGroup()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, warning);
    TWindow window(ThreePersons(), FOwner.get());
    TFormCalc* form = window.Form;
    form->show();
    QVERIFY(WaitForEnd(window));
    // After the run, the two start groups give two rules.
    QCOMPARE(window.Grid->GetModel()->GetCellColors().size(), std::size_t(2));

    // Group 3's range texts, then its box, as the user does.
    Find<QLineEdit>(form, "EditCellColorFrom", 3)->setText(from);
    // The colour is set on the swatch before ticking, so an accepted rule can be checked for
    // green.
    Find<QLineEdit>(form, "EditCellColorTo", 3)->setText(to);
    Find<TColorShape>(form, "ShapeCellColor", 3)->SetColor(Qt::green);
    auto* box = Find<QCheckBox>(form, "CheckBoxCellColor", 3);
    auto driver = std::make_unique<TModalDriver>();
    // Clicked 4 pixels from the left and halfway down, to hit the check indicator rather than the
    // text.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    if (warning.isEmpty()) {
        QVERIFY(!driver->Seen());
        QVERIFY(box->isChecked());
        const auto rules = window.Grid->GetModel()->GetCellColors();
        QCOMPARE(rules.size(), std::size_t(3));
        // The new rule comes third, after groups 1 and 2.
        QCOMPARE(rules[2].Color, QColor(Qt::green));
        QCOMPARE(double(rules[2].From), 0.2);
        QCOMPARE(double(rules[2].To), 0.9);
        // Groups 1 and 2 still come first.
        QCOMPARE(window.Grid->GetCellColor(1, 3), Cream);
    } else {
        // The warning arrives through the event loop. The box then ends up unticked with the rules
        // unchanged.
        QTRY_VERIFY(driver->Seen());
        QCOMPARE(driver->Title, QStringLiteral("警告"));
        QCOMPARE(driver->Text, warning);
        QTRY_VERIFY(!box->isChecked());
        QCOMPARE(window.Grid->GetModel()->GetCellColors().size(), std::size_t(2));
    }
}

void TFormCalcTest::startTextsFollowTheDecimalSeparator()
{
    // With a decimal comma the start texts are "0,7" and "0,5": numbers, so
    // the run ends with the rules of groups 1 and 2 and no message.
    TWindow window(ThreePersons(), FOwner.get(), TNumberFormat(u','));
    // The list holds each group's from text then its to text, so group g reads indexes 2g-2 and
    // 2g-1.
    const QStringList starts{QStringLiteral("0,7"), QStringLiteral("1"), QStringLiteral("0,5"), QStringLiteral("0,7")};
    for (int g = 1; g <= 2; ++g) {
        QCOMPARE(Find<QLineEdit>(window.Form, "EditCellColorFrom", g)->text(), starts[2 * g - 2]);
        QCOMPARE(Find<QLineEdit>(window.Form, "EditCellColorTo", g)->text(), starts[2 * g - 1]);
    }
    TModalDriver boxes;
    window.Form->show();
    QVERIFY(WaitForEnd(window));
    // Lets any queued message box open before checking that none did.
    QCoreApplication::processEvents();
    QVERIFY(!boxes.Seen());
    QVERIFY(Find<QCheckBox>(window.Form, "CheckBoxCellColor", 1)->isChecked());
    QCOMPARE(window.Grid->GetModel()->GetCellColors().size(), std::size_t(2));
    // Cell text uses the same decimal comma.
    QCOMPARE(window.Grid->GetModel()->GetCellText(2, 1), QStringLiteral("0,80"));
    QCOMPARE(window.Grid->GetCellColor(2, 1), Yellow);
    QCOMPARE(window.Grid->GetCellColor(1, 3), Cream);
    QCOMPARE(StatusText(window.Form), StatusFinished);
}

void TFormCalcTest::editingARangeUnticksItsGroup()
{
    TWindow window(ThreePersons(), FOwner.get());
    TFormCalc* form = window.Form;
    form->show();
    QVERIFY(WaitForEnd(window));
    const QColor background = window.Grid->palette().color(QPalette::Base);
    QCOMPARE(window.Grid->GetCellColor(2, 1), Yellow);

    // Typing in group 1's to edit switches its rule off at once.
    QTest::keyClicks(Find<QLineEdit>(form, "EditCellColorTo", 1), QStringLiteral(".0"));
    QVERIFY(!Find<QCheckBox>(form, "CheckBoxCellColor", 1)->isChecked());
    QCOMPARE(window.Grid->GetCellColor(2, 1), background);  // 0.8 is in no rule now
    // 0.7 is the upper end of group 2's range, 0.5 to 0.7, so with group 1 off it turns cream.
    QCOMPARE(window.Grid->GetCellColor(3, 2), Cream);  // 0.7 falls to group 2

    // Editing an unticked group changes nothing; ticking group 1 again brings it back.
    QTest::keyClicks(Find<QLineEdit>(form, "EditCellColorFrom", 4), QStringLiteral("abc"));
    // Group 4 is unticked, so "abc" there brings no warning. The single rule left is group 2's.
    QCOMPARE(window.Grid->GetModel()->GetCellColors().size(), std::size_t(1));
    Find<QCheckBox>(form, "CheckBoxCellColor", 1)->click();
    // Ticking rebuilds the rules with group 1 first again.
    QCOMPARE(window.Grid->GetCellColor(2, 1), Yellow);
}

void TFormCalcTest::shapeColourShowsWhenRulesAreNextBuilt()
{
    TWindow window(ThreePersons(), FOwner.get());
    TFormCalc* form = window.Form;
    form->show();
    QVERIFY(WaitForEnd(window));
    // Uses Qt's own dialog so the driver can read and set its colour.
    Find<QColorDialog>(form, QStringLiteral("ColorDialogCell"))->setOption(QColorDialog::DontUseNativeDialog);
    auto* shape = Find<TColorShape>(form, "ShapeCellColor", 1);
    const QColor blue(0, 0, 255);

    // Opened from the keyboard; the dialog starts at the swatch's colour.
    QColor offered;
    {
        // Each driver lives in its own block, so it is gone before the next dialog opens.
        TModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<QColorDialog*>(modal);
            offered = dialog->currentColor();
            dialog->setCurrentColor(blue);
            dialog->accept();
        });
        shape->setFocus();
        // Space on the focused swatch opens the colour dialog.
        QTest::keyClick(shape, Qt::Key_Space);
        QTRY_VERIFY(driver.Seen());
    }
    QCOMPARE(offered, Yellow);
    QCOMPARE(shape->GetColor(), blue);
    QCOMPARE(window.Grid->GetCellColor(2, 1), blue);  // a ticked rule takes it at once

    // Any mouse button opens it, on the press; a cancelled dialog changes nothing.
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        TModalDriver driver([&](QWidget* modal) {
            qobject_cast<QColorDialog*>(modal)->setCurrentColor(Qt::red);
            qobject_cast<QColorDialog*>(modal)->reject();
        });
        // The dialog opens on the press, and the driver sees it while the button is still held
        // down.
        QTest::mousePress(shape, button);
        QTRY_VERIFY(driver.Seen());
        QTest::mouseRelease(shape, button);
        // A short wait gives a second dialog, if any would open, time to appear.
        QTest::qWait(20);
        QCOMPARE(driver.Titles.size(), 1);  // the release opens no second dialog
    }
    QCOMPARE(shape->GetColor(), blue);

    QCOMPARE(window.Grid->GetCellColor(2, 1), blue);

    // An unticked group keeps its colour for when it is ticked.
    auto* shape4 = Find<TColorShape>(form, "ShapeCellColor", 4);
    // Gives group 4 valid ranges before its colour is chosen, so that ticking it later succeeds.
    Find<QLineEdit>(form, "EditCellColorFrom", 4)->setText(QStringLiteral("0"));
    Find<QLineEdit>(form, "EditCellColorTo", 4)->setText(QStringLiteral("1"));
    {
        TModalDriver driver([&](QWidget* modal) {
            qobject_cast<QColorDialog*>(modal)->setCurrentColor(Qt::red);
            qobject_cast<QColorDialog*>(modal)->accept();
        });
        QTest::mousePress(shape4, Qt::LeftButton);
        QTRY_VERIFY(driver.Seen());
        QTest::mouseRelease(shape4, Qt::LeftButton);
    }
    // Choosing a colour for an unticked group adds no rule.
    QCOMPARE(window.Grid->GetModel()->GetCellColors().size(), std::size_t(2));
    Find<QCheckBox>(form, "CheckBoxCellColor", 4)->click();
    // Ticking appends group 4's rule last, with the red chosen while it was off.
    QCOMPARE(window.Grid->GetModel()->GetCellColors().back().Color, QColor(Qt::red));
}

void TFormCalcTest::decimalsChangeTheCellsAtOnce()
{
    TWindow window(ThreePersons(), FOwner.get());
    TFormCalc* form = window.Form;
    form->show();
    QVERIFY(WaitForEnd(window));
    auto* decimals = Find<QSlider>(form, QStringLiteral("TrackBarDecimal"));
    // Home sets 0 decimals, so 0.8 and 0.6 both round to "1". End then sets 10, and Left from
    // there gives 9.
    QTest::keyClick(decimals, Qt::Key_Home);
    QCOMPARE(window.Grid->GetModel()->GetCellText(2, 1), QStringLiteral("1"));
    QCOMPARE(window.Grid->GetModel()->GetCellText(3, 1), QStringLiteral("1"));
    QTest::keyClick(decimals, Qt::Key_End);
    QCOMPARE(window.Grid->GetModel()->GetCellText(2, 1), QStringLiteral("0.8000000000"));
    QTest::keyClick(decimals, Qt::Key_Left);
    QCOMPARE(window.Grid->GetModel()->GetCellText(3, 2), QStringLiteral("0.700000000"));
}

void TFormCalcTest::saveDuringRunLeavesPairsNotComputedEmpty()
{
    // Many slices; the save comes from the event loop between two of them.
    TWindow window(new TTestCalculator(TTestCalculator::Labels(20)), FOwner.get());
    TFormCalc* form = window.Form;
    // 20 persons give 190 pairs at 1 ms each, so the save lands mid-run.
    window.Calculator->Delay = std::chrono::milliseconds(1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("途中.csv"));
    form->show();
    // Waits until the run has started computing pairs.
    QTRY_VERIFY(!window.Calculator->Computed.empty());
    QCOMPARE(form->GetState(), TCalcState::Running);

    // While the loop runs no rule applies until the user touches a group.
    QVERIFY(window.Grid->GetModel()->GetCellColors().empty());
    QByteArray shown;
    std::size_t computedAtSave = 0;
    auto* dialog = Find<QFileDialog>(form, QStringLiteral("SaveDialogCsv"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // When the save dialog opens, the driver sets the path and records how many pairs are done. It
    // then copies all 21×21 cell texts, label row and column included, as CSV lines, and accepts
    // the dialog.
    TModalDriver driver([&](QWidget* modal) {
        modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        computedAtSave = window.Calculator->Computed.size();
        for (int row = 0; row <= 20; ++row) {
            QStringList fields;
            for (int col = 0; col <= 20; ++col)
                fields << window.Grid->GetModel()->GetCellText(col, row);
            shown += fields.join(QLatin1Char(',')).toLatin1() + "\r\n";
        }
        static_cast<QDialog*>(modal)->accept();
    });
    Find<QPushButton>(form, QStringLiteral("BtnSaveCsvFile"))->click();
    QTRY_VERIFY(driver.Seen());
    // The save runs as a background task and must have ended before the next step.
    QTRY_VERIFY(!form->IsTaskRunning());
    // Group 2 starts ticked, so this click unticks it. Touching a group builds the rules from the
    // ticked groups only, here just group 1's.
    Find<QCheckBox>(form, "CheckBoxCellColor", 2)->click();
    QCOMPARE(window.Grid->GetModel()->GetCellColors().size(), std::size_t(1));

    QVERIFY(WaitForEnd(window));
    // The save came after some pairs were done and before all 190.
    QVERIFY(computedAtSave > 0 && computedAtSave < 190);
    // The file is the grid as it was at the save; the first row's first
    // pair was done, the last pair was not.
    QCOMPARE(ReadFile(path), shown);
    QVERIFY(shown.startsWith(",P1,P2,"));
    QVERIFY(shown.contains("\r\nP1,,0.25,"));
    // The last row ends with the uncomputed (P19,P20) pair followed by the empty diagonal, hence
    // ",,".
    QVERIFY(shown.endsWith(",,\r\n"));
    QCOMPARE(window.Calculator->Computed.size(), std::size_t(190));
    // Group 2 stays off: only group 1's rule.
    QCOMPARE(window.Grid->GetModel()->GetCellColors().size(), std::size_t(1));
}

void TFormCalcTest::savesTheMatrixAsShown_data()
{
    QTest::addColumn<int>("persons");
    QTest::addColumn<QByteArray>("expected");
    // The label containing a space is written in quotes.
    QTest::newRow("three persons") << 3
                                   << QByteArray(
                                          ",\"A B\",B,C\r\n\"A B\",,0.50,0.25\r\nB,0.50,,1.00\r\nC,0.25,1.00,\r\n");
    QTest::newRow("one person") << 1 << QByteArray(",\"A B\"\r\n\"A B\",\r\n");
    // With no persons, the file holds a single empty quoted field.
    QTest::newRow("no persons") << 0 << QByteArray("\"\"\r\n");
}

void TFormCalcTest::savesTheMatrixAsShown()
{
    QFETCH(int, persons);
    QFETCH(QByteArray, expected);
    const std::vector<std::u16string> labels{u"A B", u"B", u"C"};
    // Only the first `persons` labels are given to the calculator.
    TWindow window(new TTestCalculator({labels.begin(), labels.begin() + persons},
                                       {{{0, 1}, 0.5L}, {{0, 2}, 0.25L}, {{1, 2}, 1.0L}}),
                   FOwner.get());
    window.Form->show();
    QVERIFY(WaitForEnd(window));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("結果.csv"));
    SaveThroughDialog(window.Form, path);
    QCOMPARE(ReadFile(path), expected);
}

// Labels read from a UTF-8 file may hold characters CP932 lacks: the file
// gets a '?' for each, and a warning says how many labels lost some.
void TFormCalcTest::savingLabelsThatCp932CannotHoldWarns()
{
    TWindow window(
        new TTestCalculator({u"森鷗外", u"B", u"\U0001F600"}, {{{0, 1}, 0.5L}, {{0, 2}, 0.25L}, {{1, 2}, 1.0L}}),
        FOwner.get());
    window.Form->show();
    QVERIFY(WaitForEnd(window));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("結果.csv"));
    // The warning is checked after the save returns. The file holds a '?' for every character
    // CP932 cannot represent.
    SaveThroughDialog(window.Form, path);
    TModalDriver warning;
    QTRY_VERIFY(warning.Seen());
    QCOMPARE(warning.Title, QStringLiteral("警告"));
    // Two of the three labels lose characters, and the message names the first of them.
    QCOMPARE(warning.Text,
             QStringLiteral(
                 "ラベル 2 個に CP932 で書けない文字があるため、その文字を ? として保存しました (最初: '森鷗外')。\n"
                 "ファイルの種類で「CSV UTF-8 (BOM 付き)」を選ぶと、そのまま保存できます。"));
    // The expected bytes are CP932, with '?' in place of each character it lacks.
    QCOMPARE(ReadFile(path),
             QByteArray(",\x90\x58?\x8a\x4f,B,?\r\n\x90\x58?\x8a\x4f,,0.50,0.25\r\nB,0.50,,1.00\r\n?,0.25,1.00,\r\n"));
}

void TFormCalcTest::replacingAFileAsksFirst()
{
    TWindow window(ThreePersons(), FOwner.get());
    window.Form->show();
    QVERIFY(WaitForEnd(window));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // No: the file stays; Yes: it is replaced. A new name is not asked about.
    QVERIFY(SaveThroughDialog(window.Form, path, QMessageBox::No).contains(QStringLiteral("input.csv")));
    // Answering No keeps "old", and the question names the file.
    QCOMPARE(ReadFile(path), QByteArray("old"));
    QVERIFY(!SaveThroughDialog(window.Form, path, QMessageBox::Yes).isEmpty());
    QCOMPARE(ReadFile(path), QByteArray(",A,B,C\r\nA,,0.80,0.60\r\nB,0.80,,0.70\r\nC,0.60,0.70,\r\n"));
    // A name not yet on disk is saved without any question.
    QCOMPARE(SaveThroughDialog(window.Form, dir.filePath(QStringLiteral("new.csv"))), QString());
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("new.csv"))));
}

void TFormCalcTest::failedSaveKeepsTheFileAndShowsTheError()
{
    TWindow window(ThreePersons(), FOwner.get());
    TFormCalc* form = window.Form;
    form->show();
    QVERIFY(WaitForEnd(window));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }

    // Files may not grow past 8 bytes for a while: the write fails even for root.
    rlimit saved{};
    // Keeps the current limits so they can be restored after the save.
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ would end the process when a write passes the limit. With the signal ignored, the
    // write fails with an error instead.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 8 bytes is less than the CSV needs, so the write cannot complete.
    small.rlim_cur = 8;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Replacing is confirmed; the error box opens after the dialog has closed.
    SaveThroughDialog(form, path, QMessageBox::Yes);
    // The limit and the signal handler are restored before the error box is examined.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    auto errorBox = std::make_unique<TModalDriver>();

    QTRY_VERIFY(errorBox->Seen());
    QCOMPARE(errorBox->Title, QStringLiteral("エラー"));
    QCOMPARE(errorBox->Text, QStringLiteral("ファイル '%1' に保存できません: File too large").arg(path));
    // The old file stays and is the only file in the folder, so no partial or temporary file is
    // left behind, and no wait cursor remains.
    QCOMPARE(ReadFile(path), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.csv")});
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    // The grid's text and colours are untouched by the failed save.
    QCOMPARE(window.Grid->GetModel()->GetCellText(2, 1), QStringLiteral("0.80"));
    QCOMPARE(window.Grid->GetCellColor(2, 1), Yellow);
}

void TFormCalcTest::windowsRunOneAfterAnother_data()
{
    // The queue is run once with the calculators stepped on the window's thread and once with
    // worker threads.
    QTest::addColumn<bool>("threaded");
    QTest::newRow("stepped") << false;
    QTest::newRow("worker threads") << true;
}

void TFormCalcTest::windowsRunOneAfterAnother()
{
    QFETCH(bool, threaded);
    const int destroyed = TTestCalculator::Destroyed;
    // The first runs over many slices; the second is closed while it waits.
    TWindow first(new TTestCalculator(TTestCalculator::Labels(10)), FOwner.get());
    first.Calculator->Name = "first";
    // 45 pairs at 3 ms each keep the first window running while the others wait.
    first.Calculator->Delay = std::chrono::milliseconds(3);
    TWindow closed(ThreePersons(), FOwner.get());
    closed.Calculator->Name = "closed";
    TWindow third(ThreePersons(), FOwner.get());
    third.Calculator->Name = "third";
    for (TTestCalculator* calculator : {first.Calculator, closed.Calculator, third.Calculator})
        calculator->Threaded = threaded;
    // Atomic, because OnPair may be called on a worker thread.
    std::atomic<bool> thirdWaited = false;
    // (8,9) is the first window's last pair. At that point the third window must have computed
    // nothing, and when stepped, its caption must still show waiting.
    first.Calculator->OnPair = [&](TPair pair) {
        // On a worker thread, the window is not to be touched.
        if (pair == TPair{8, 9})
            thirdWaited =
                (threaded || third.Form->windowTitle() == CaptionWaiting) && third.Calculator->ComputedCount() == 0;
    };

    first.Form->show();
    closed.Form->show();
    third.Form->show();
    // Closing the second window while it waits must delete it and its calculator at once.
    closed.Form->close();
    QTRY_VERIFY(closed.Form.isNull());
    QCOMPARE(TTestCalculator::Destroyed, destroyed + 1);

    QVERIFY(WaitForEnd(third));
    QVERIFY(first.Form->windowTitle() == CaptionResult);
    QVERIFY(thirdWaited);
    std::vector<std::string> expected(45, "first");
    expected.insert(expected.end(), 3, "third");
    // The shared log must hold the first window's 45 pairs, then the third's 3, and none from the
    // closed window.
    QCOMPARE(TTestCalculator::Log, expected);
}

void TFormCalcTest::closingDuringRunStopsThenDestroys_data()
{
    // "close" closes the window between slices, "close inside" closes it from within a pair, and
    // "owner" destroys the parent window.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("threaded");
    QTest::newRow("closed between slices") << QStringLiteral("close") << false;
    QTest::newRow("closed inside a pair") << QStringLiteral("close inside") << false;
    QTest::newRow("owner destroyed") << QStringLiteral("owner") << false;
    QTest::newRow("closed, worker threads") << QStringLiteral("close") << true;
    QTest::newRow("owner destroyed, worker threads") << QStringLiteral("owner") << true;
}

void TFormCalcTest::closingDuringRunStopsThenDestroys()
{
    QFETCH(QString, how);
    QFETCH(bool, threaded);
    const int destroyed = TTestCalculator::Destroyed;
    TWindow window(new TTestCalculator(TTestCalculator::Labels(20)), FOwner.get());
    window.Calculator->Delay = std::chrono::milliseconds(2);
    window.Calculator->Name = "closing";
    window.Calculator->Threaded = threaded;
    QPointer<TFormCalc> form = window.Form;
    if (how == QStringLiteral("close inside")) {
        // Captures the QPointer by value. (0,5) is the fifth pair in order.
        window.Calculator->OnPair = [form](TPair pair) {
            if (pair == TPair{0, 5})
                form->close();
        };
    }
    form->show();
    // At least three pairs are logged before closing, so the run is under way.
    QTRY_VERIFY(TTestCalculator::LogSize() >= 3);
    if (how == QStringLiteral("close"))
        form->close();
    else if (how == QStringLiteral("owner"))
        FOwner.reset();
    // The workers are joined as the window closes, before it goes.
    const std::size_t computed = TTestCalculator::LogSize();
    QTRY_VERIFY(form.isNull());
    QCOMPARE(TTestCalculator::Destroyed, destroyed + 1);
    // The count taken straight after the close or reset must not move, neither at once nor after a
    // further 30 ms.
    QCOMPARE(TTestCalculator::LogSize(), computed);
    QTest::qWait(30);
    QCOMPARE(TTestCalculator::LogSize(), computed);
    // The close came before all 190 pairs were done.
    QVERIFY(computed < 190);
    if (how == QStringLiteral("close inside"))
        QCOMPARE(computed, std::size_t(5));  // the pair the close came in was the last
}

void TFormCalcTest::closingWhileTheEndMessageIsOpen()
{
    // The error of a failing run is open when the user closes the window.
    const int destroyed = TTestCalculator::Destroyed;
    TWindow window(ThreePersons(), FOwner.get());
    window.Calculator->FailOn = {0, 2};
    QPointer<TFormCalc> form = window.Form;
    // Closes the window whenever any modal window opens, provided the window still exists. Here
    // that modal window is the error box.
    TModalDriver boxes([&](QWidget*) {
        if (form)
            form->close();
    });
    form->show();
    // The form is gone, and its calculator destroyed once, even though the error box was open when
    // it closed.
    QTRY_VERIFY(form.isNull());
    QCOMPARE(boxes.Title, QStringLiteral("エラー"));
    QCOMPARE(TTestCalculator::Destroyed, destroyed + 1);
}

void TFormCalcTest::cancelWhileWaitingLeavesTheQueue()
{
    TWindow first(new TTestCalculator(TTestCalculator::Labels(10)), FOwner.get());
    first.Calculator->Name = "first";
    TWindow waiting(ThreePersons(), FOwner.get());
    waiting.Calculator->Name = "waiting";
    TWindow third(ThreePersons(), FOwner.get());
    third.Calculator->Name = "third";
    // The user cancels the waiting window while the first one computes.
    bool waitedBeforeTheCancel = false;
    bool endedAtOnce = false;
    // Inside the first window's first pair, the waiting window's cancel button is clicked.
    first.Calculator->OnPair = [&](TPair pair) {
        if (pair != TPair{0, 1})
            return;
        waitedBeforeTheCancel = waiting.Form->GetState() == TCalcState::Waiting;
        Find<QPushButton>(waiting.Form, QStringLiteral("BtnCancel"))->click();
        // The cancel ends the waiting window at once, while the first is still running.
        endedAtOnce =
            waiting.Form->GetState() == TCalcState::Cancelled && first.Form->GetState() == TCalcState::Running;
    };
    first.Form->show();
    waiting.Form->show();
    third.Form->show();

    QVERIFY(WaitForEnd(third));
    QVERIFY(waitedBeforeTheCancel);
    QVERIFY(endedAtOnce);
    QCOMPARE(waiting.Form->windowTitle(), CaptionStopped);
    QCOMPARE(StatusText(waiting.Form), StatusCancelled);
    QVERIFY(!PanelTopShown(waiting.Form));
    // The cancelled window never computed anything, so its cells stay blank.
    QCOMPARE(waiting.Grid->GetModel()->GetCellText(2, 1), QString());
    QVERIFY(waiting.Calculator->Computed.empty());
    QCOMPARE(first.Form->GetState(), TCalcState::Finished);
    QCOMPARE(third.Form->GetState(), TCalcState::Finished);
    std::vector<std::string> expected(45, "first");
    expected.insert(expected.end(), 3, "third");
    // The log has no entry from the cancelled window.
    QCOMPARE(TTestCalculator::Log, expected);
}

void TFormCalcTest::keyboardReachesTheSidePanel()
{
    TWindow window(ThreePersons(), FOwner.get());
    TFormCalc* form = window.Form;
    form->show();
    QVERIFY(WaitForEnd(window));
    QApplication::setActiveWindow(form);
    auto* header1 = Find<TCategoryPanel>(form, "CategoryPanel", 1)->GetHeader();
    auto* decimals = Find<QSlider>(form, QStringLiteral("TrackBarDecimal"));
    auto* label = Find<QLabel>(form, QStringLiteral("LabelDecimal"));

    // Tab leaves the grid for the first section's header, Shift+Tab comes back.
    window.Grid->setFocus();
    QTest::keyClick(window.Grid, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(header1));
    QTest::keyClick(header1, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.Grid));

    // Alt+D opens the decimals; Tab reaches the slider, whose number follows it.
    QVERIFY(Find<TCategoryPanel>(form, "CategoryPanel", 1)->IsCollapsed());
    // Alt+D is the mnemonic of the first section's caption. It opens the section and moves focus
    // to its header.
    QTest::keyClick(form, Qt::Key_D, Qt::AltModifier);
    QTRY_VERIFY(!Find<TCategoryPanel>(form, "CategoryPanel", 1)->IsCollapsed());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(header1));
    QTest::keyClick(header1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(decimals));
    // One step right moves from 2 to 3 decimals, shown both on the label and in the cells.
    QTest::keyClick(decimals, Qt::Key_Right);
    QCOMPARE(decimals->value(), 3);
    QCOMPARE(label->text(), QStringLiteral("3"));
    QCOMPARE(window.Grid->GetModel()->GetCellText(2, 1), QStringLiteral("0.800"));

    // Alt+F opens the save section; Tab reaches its button.
    QTest::keyClick(form, Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(!Find<TCategoryPanel>(form, "CategoryPanel", 2)->IsCollapsed());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Find<QWidget>(form, QStringLiteral("BtnSaveCsvFile")));
    // Alt+C goes to the colours.
    QTest::keyClick(form, Qt::Key_C, Qt::AltModifier);
    // Alt+C moves focus to the header of the colours section, which is already open at start.
    QTRY_COMPARE(QApplication::focusWidget(),
                 static_cast<QWidget*>(Find<TCategoryPanel>(form, "CategoryPanel", 3)->GetHeader()));
}

void TFormCalcTest::progressScalesBeyondInt_data()
{
    QTest::addColumn<quint64>("done");
    QTest::addColumn<quint64>("pairs");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    const quint64 big = 5'000'000'000ULL;  // more pairs than an int holds
    const quint64 huge = quint64(1) << 62;
    // A pair count of 0 still gives a maximum of 1. Up to the int range the maximum is the pair
    // count itself, and beyond it the bar is scaled to 1,000,000.
    QTest::newRow("no pairs") << quint64(0) << quint64(0) << 1 << 0;
    QTest::newRow("few, start") << quint64(0) << quint64(3) << 3 << 0;
    QTest::newRow("few, middle") << quint64(2) << quint64(3) << 3 << 2;
    QTest::newRow("few, end") << quint64(3) << quint64(3) << 3 << 3;
    QTest::newRow("big, half") << big / 2 << big << 1'000'000 << 500'000;
    // The position is rounded down: 4,999,999,999 of 5,000,000,000 gives 999,999, not 1,000,000.
    QTest::newRow("big, one short") << big - 1 << big << 1'000'000 << 999'999;
    QTest::newRow("big, end") << big << big << 1'000'000 << 1'000'000;
    QTest::newRow("huge, quarter") << huge / 4 << huge << 1'000'000 << 250'000;
    // 2^62 times 1,000,000 does not fit in 64 bits, so these rows need the position found without
    // that product. A quarter gives 250,000, and one short still gives 999,999.
    QTest::newRow("huge, one short") << huge - 1 << huge << 1'000'000 << 999'999;
}

void TFormCalcTest::progressScalesBeyondInt()
{
    QFETCH(quint64, done);
    QFETCH(quint64, pairs);
    QFETCH(int, maximum);
    QFETCH(int, position);
    // Both functions are static, so the scaling is checked without a window.
    QCOMPARE(TFormCalc::ProgressMaximum(pairs), maximum);
    QCOMPARE(TFormCalc::ProgressPosition(done, pairs, maximum), position);
}

int RunFormCalcTest(int argc, char** argv)
{
    TFormCalcTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TFormCalcTest.moc"
