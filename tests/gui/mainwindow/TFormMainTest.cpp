/*
 * Drives the main window from end to end with Qt Test: init builds a fresh main window for each
 * test slot and cleanup deletes it. Modal dialogs are answered by TModalHandler, which polls the
 * active modal widget from a timer; TMessageBoxes and TFileDialogAnswer wrap it for message boxes
 * and file dialogs, and must be created before the action that opens their dialog.
 * OpenThroughDialog and SaveResults go through those dialogs and wait for the background read or
 * write to end. Saved results are then compared byte for byte with the output of the batch
 * command, run as a separate process on the same input and options.
 */
#include <sys/resource.h>
#include <unistd.h>
// The whole program from the main window: opening files through the open
// dialog, the data grid and the item list, starting calculations and saving
// their results, checked against the batch command on the same file.
#include <QtTest>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <functional>

#include <sys/stat.h>

#include "TestSettings.h"
#include "common/TApplication.h"
#include "common/TTaskPanel.h"
#include "mainwindow/TCsvDataGrid.h"
#include "mainwindow/UnitFormMain.h"
#include "resultswindow/UnitFormCalc.h"
#include "text/NumberText.h"

namespace {

// Finished is the status bar message of a results window once its run is over; the tests poll for
// it before saving.
const QString Finished = QStringLiteral("計算を終了しました。");
const QString NoItemsWarning = QStringLiteral("計算対象の項目が選択されていません。");

// Fixture files of these tests, below the test source folder.
QString Fixture(const char* name)
{
    return QStringLiteral(TAVRIN_TEST_DIR "/mainwindow/fixtures/") + QString::fromLatin1(name);
}

// The small files that the reader mends or tells of, shared with the batch command's tests.
QString ReaderFixture(const QString& name)
{
    return QDir::cleanPath(QStringLiteral(TAVRIN_TEST_DIR "/../support/fixtures/") + name);
}

// Hands every modal dialog of type T that opens while it lives to `handle`,
// which is to close it as a user would.
template<class T>
class TModalHandler {
public:
    // The timer fires only while an event loop runs, that is inside a dialog's own exec or a QTRY
    // wait, which is when a modal dialog can be open.
    explicit TModalHandler(std::function<void(T*)> handle)
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this, handle] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            // Skips ticks with no modal dialog, a dialog of another type, a hidden one, or the
            // dialog whose handling is still under way.
            if (dialog == nullptr || !dialog->isVisible() || dialog == FLast)
                return;
            // Set before handle runs: if handling spins the event loop, the next tick sees the
            // same dialog and leaves it alone; cleared after, so a dialog object shown again later
            // is handled again.
            FLast = dialog;
            ++FCount;
            handle(dialog);
            FLast = nullptr;
        });
        // Polls every 5 ms until the handler is destroyed.
        FTimer.start(5);
    }
    int Count() const { return FCount; }

private:
    QTimer FTimer;
    // QPointer turns null when the dialog is deleted, so a destroyed dialog is never compared by a
    // stale address.
    QPointer<T> FLast;
    // Number of dialogs handed to handle; a test checks it to prove that exactly one dialog
    // opened.
    int FCount = 0;
};

// Records the message boxes (warnings and errors) and clicks their OK button.
class TMessageBoxes {
public:
    TMessageBoxes()
        : FHandler([this](QMessageBox* box) {
              // Each box is recorded as "title|text", the form the tests compare against, e.g.
              // "警告|" followed by the message.
              Texts << box->windowTitle() + QLatin1Char('|') + box->text();
              box->button(QMessageBox::Ok)->click();
          })
    {
    }
    QStringList Texts;

private:
    TModalHandler<QMessageBox> FHandler;
};

// Types `path` into the next file dialog and accepts it; an empty path cancels.
class TFileDialogAnswer {
public:
    explicit TFileDialogAnswer(const QString& path)
        : FHandler([path](QFileDialog* dialog) {
              if (path.isEmpty()) {
                  // Rejecting is the Cancel path; the open command then is expected to leave the
                  // window as it was.
                  dialog->reject();
                  return;
              }
              // The name field is looked up by its object name, which is found only in Qt's own
              // widget-based file dialog.
              auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
              QVERIFY(edit != nullptr);
              // The file still selected from the last time gives way, as it
              // does when a user types into the name field.
              dialog->selectFile(path);
              edit->setText(path);
              static_cast<QDialog*>(dialog)->accept();  // as the Open button does
          })
    {
    }
    int Count() const { return FHandler.Count(); }

private:
    TModalHandler<QFileDialog> FHandler;
};

// On failure the returned marker names the path, so a failed comparison shows which file could not
// be read instead of two equal empty arrays.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable " + path.toUtf8() + ">";
    return file.readAll();
}

// The batch command's result file for the same input and options.
QByteArray BatchResult(const QString& input, const QString& measure, const QString& items, const QString& output)
{
    QProcess batch;
    // Runs the batch command with the measure, the item list in its 1-based numbering, two
    // decimals and the output path, the input last.
    batch.start(QStringLiteral(TAVRIN_MATRIX),
                {QStringLiteral("-m"), measure, QStringLiteral("-i"), items, QStringLiteral("-d"), QStringLiteral("2"),
                 QStringLiteral("-o"), output, input});
    // A run longer than 60 seconds or a non-zero exit returns the error output inside a marker,
    // which no saved result can equal.
    if (!batch.waitForFinished(60000) || batch.exitCode() != 0)
        return "<batch failed: " + batch.readAllStandardError() + ">";
    return ReadAll(output);
}

// The same with the options as given, the items all, two decimals.
QByteArray BatchResult(const QString& input, const QStringList& options, const QString& output)
{
    QProcess batch;
    // The caller's options come first, then the output path and the input, as in the other
    // overload.
    batch.start(QStringLiteral(TAVRIN_MATRIX), options + QStringList{QStringLiteral("-o"), output, input});
    if (!batch.waitForFinished(60000) || batch.exitCode() != 0)
        return "<batch failed: " + batch.readAllStandardError() + ">";
    return ReadAll(output);
}

QString Num(const char* text)
{
    // Numbers are shown with the user's decimal separator.
    const char16_t separator = TNumberFormat::FromProcessLocale().DecimalSeparator();
    // Expected texts are written with a full stop; in a locale with a comma separator,
    // Num("170.5") gives "170,5".
    return QString::fromLatin1(text).replace(QLatin1Char('.'), QChar(separator));
}

}  // namespace

// Each private slot is one test; the slots named with _data fill the table of rows that the slot
// of the same name runs once per row.
class TFormMainTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsEmptyAndWarnsOnStart();
    void labelShortcutFocusesItemList();
    void opensFileThroughDialogAndShowsIt();
    void labelColumnWidensByDragging();
    void cancelledOpenChangesNothing();
    void tickCommandsTickEveryItem();
    void resultsMatchBatchCommandAndStayWithTheirData();
    void settingsMatchBatchOptions_data();
    void settingsMatchBatchOptions();
    void calculationTooBigForMemoryIsRefused();
    void headerOnlyFileGivesEmptyCalculation();
    void singleColumnFileHasNoItems();
    void statusBarTellsWhatTheFileHeld();
    void opensTheFileNamedOnTheCommandLine();
    void unreadableFileKeepsTheOpenTable_data();
    void unreadableFileKeepsTheOpenTable();
    void fileWithNothingToShowWarnsWhy_data();
    void fileWithNothingToShowWarnsWhy();
    void mendedAndDamagedFiles_data();
    void mendedAndDamagedFiles();
    void defaultSuffixOnlyForNewNames();
    void readsEveryEncodingAndMatchesBatchCommand_data();
    void readsEveryEncodingAndMatchesBatchCommand();
    void reopensTheFileInTheChosenEncoding();
    void commandsAreOffWhileReading();
    void closingMainWindowDestroysResultsWindows();
    void copiesCellAndWholeTable();
    void droppedFileOpens_data();
    void droppedFileOpens();
    void dialogsStartInTheLastFolderUsed();
    void closeAsksOnlyWhileResultsWouldBeLost();
    void closeQuestionCountsBoth_data();
    void closeQuestionCountsBoth();
    void keyboardFollowsTheScreenAndStarts();
    void everyControlHasAnAccessibleName();
    void blankCellsShowAndCopyEmpty();
    void columnsFitNumbersAndLongLabelsStayInBounds();
    void leastSharedItemsAboveTickedItemsWarns();
    void scalingHintFollowsTheTickedItems_data();
    void scalingHintFollowsTheTickedItems();
    void helpMenuShowsGuideAndVersion();
    void resultsWindowsTellTheirRunsApart();
    void nearestListSaysWhoHasNoValue();
    void savesTheChosenEncodingAsTheBatchCommand_data();
    void savesTheChosenEncodingAsTheBatchCommand();
    void savedGroupsEqualTheBatchCommand_data();
    void savedGroupsEqualTheBatchCommand();

private:
    // Writes `text` as UTF-8 into the temporary folder and returns its path.
    QString WriteFile(const char* name, const QByteArray& text);
    // Message boxes that the read shows go to `boxes`; without it there must be none.
    void OpenThroughDialog(const QString& path, QStringList* boxes = nullptr);
    void WaitForRead();
    QString StatusText() const;
    QString EncodingText() const;
    QStringList Labels() const;
    // Results windows are direct children of the main window, so deleting it takes them along.
    QList<TFormCalc*> ResultsWindows() const;
    void SaveResults(TFormCalc* form, const QString& path);
    // No background work runs in `window`.
    static bool IsIdle(const QWidget* window);

    TFormMain* Form() const { return FormMain; }
    // Each lookup searches the window's children afresh, so it also finds the widgets of a main
    // window that replaced the old one.
    QAction* Action(const char* name) const { return Form()->findChild<QAction*>(QString::fromLatin1(name)); }
    QListWidget* Items() const { return Form()->findChild<QListWidget*>(QStringLiteral("ListBoxHeaders")); }
    TCsvDataGrid* Grid() const { return Form()->findChild<TCsvDataGrid*>(); }
    QStringList ItemTexts() const;
    QList<bool> ItemTicks() const;

    // The temporary folder lives as long as the test object, so files written by one slot are
    // still there in the next; several slots reuse the same names.
    QTemporaryDir FTemp;
};

void TFormMainTest::init()
{
    QVERIFY(FTemp.isValid());
    // The window takes the number format of the process locale, the same one that Num uses to
    // build the expected texts.
    FormMain = new TFormMain(TNumberFormat::FromProcessLocale());
    Form()->show();
    // Waits until the window is on screen, which the focus, keyboard and geometry tests need.
    QVERIFY(QTest::qWaitForWindowExposed(Form()));
}

void TFormMainTest::cleanup()
{
    delete FormMain;
    QCOMPARE(FormMain, nullptr);
}

void TFormMainTest::WaitForRead()
{
    // Polls for up to 60 seconds, enough for the big files some tests read.
    QTRY_VERIFY_WITH_TIMEOUT(!Form()->IsReading(), 60000);
}

void TFormMainTest::OpenThroughDialog(const QString& path, QStringList* boxes)
{
    TMessageBoxes shown;
    // Both handlers must exist before the trigger: the open dialog is modal, so trigger only
    // returns once it is answered, and the count can be compared at once.
    TFileDialogAnswer answer(path);
    Action("ActionFileOpenCsv")->trigger();
    QCOMPARE(answer.Count(), 1);
    // The file is read in the background; its messages come once it is in.
    WaitForRead();
    // A caller that passes no list demands a read without any message box.
    if (boxes != nullptr)
        *boxes = shown.Texts;
    else
        QCOMPARE(shown.Texts, QStringList());
}

QString TFormMainTest::StatusText() const
{
    // The label that reports how many persons and items were read and what the reader found.
    return Form()->findChild<QLabel*>(QStringLiteral("LabelReadAccount"))->text();
}

QString TFormMainTest::EncodingText() const
{
    return Form()->findChild<QLabel*>(QStringLiteral("LabelEncoding"))->text();
}

QStringList TFormMainTest::Labels() const
{
    // Person labels are the vertical header of the grid's model, one per row.
    const QAbstractItemModel* model = Grid()->model();
    QStringList labels;
    for (int r = 0; r < model->rowCount(); ++r)
        labels << model->headerData(r, Qt::Vertical).toString();
    return labels;
}

QList<TFormCalc*> TFormMainTest::ResultsWindows() const
{
    return Form()->findChildren<TFormCalc*>(QString(), Qt::FindDirectChildrenOnly);
}

void TFormMainTest::SaveResults(TFormCalc* form, const QString& path)
{
    auto* save = form->findChild<QPushButton*>(QStringLiteral("BtnSaveCsvFile"));
    QVERIFY(save != nullptr);
    TFileDialogAnswer answer(path);
    // The click returns at once, unlike the open command, so the answer is polled for.
    save->click();
    // The save dialog opens without waiting; the file is written once it is
    // answered, in the background: it is there when the window is idle again.
    QTRY_COMPARE(answer.Count(), 1);
    // Waits for both the file and an idle window: the file can exist before its writing is done.
    QTRY_VERIFY(QFileInfo::exists(path) && IsIdle(form));
}

bool TFormMainTest::IsIdle(const QWidget* window)
{
    const QList<TTaskPanel*> panels = window->findChildren<TTaskPanel*>();
    // A window is idle when none of its task panels is busy; a window without panels counts as
    // idle.
    return std::none_of(panels.begin(), panels.end(), [](const TTaskPanel* panel) { return panel->IsBusy(); });
}

QStringList TFormMainTest::ItemTexts() const
{
    QStringList texts;
    for (int i = 0; i < Items()->count(); ++i)
        texts << Items()->item(i)->text();
    return texts;
}

QList<bool> TFormMainTest::ItemTicks() const
{
    QList<bool> ticks;
    for (int i = 0; i < Items()->count(); ++i)
        ticks << (Items()->item(i)->checkState() == Qt::Checked);
    return ticks;
}

void TFormMainTest::startsEmptyAndWarnsOnStart()
{
    QCOMPARE(Form()->windowTitle(), QStringLiteral("Tavrin"));
    auto* calcType = Form()->findChild<QComboBox*>(QStringLiteral("ComboBoxCalcType"));
    // The default measure is 値近似性, one of exactly two, and the box takes no typed text.
    QCOMPARE(calcType->currentText(), QStringLiteral("値近似性"));
    QCOMPARE(calcType->count(), 2);
    QVERIFY(!calcType->isEditable());

    // Two by two cells: the corner, one header cell, one label, one value; no text.
    const QAbstractItemModel* model = Grid()->model();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->columnCount(), 1);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString());
    QCOMPARE(model->headerData(0, Qt::Vertical).toString(), QString());
    QCOMPARE(model->index(0, 0).data().toString(), QString());
    QCOMPARE(Grid()->GetCornerText(), QString());
    QCOMPARE(Items()->count(), 0);

    // Tick all on an empty list does nothing; starting warns and opens no window.
    Action("ActionCalcItemCheck")->trigger();
    TMessageBoxes boxes;
    // BitBtn1 is the start button; its warning box is modal, so it is answered inside the click
    // and the texts can be compared right after.
    Form()->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    QCOMPARE(boxes.Texts, QStringList{QStringLiteral("警告|") + NoItemsWarning});
    QVERIFY(ResultsWindows().isEmpty());
}

void TFormMainTest::labelShortcutFocusesItemList()
{
    Form()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form()));
    Grid()->setFocus();
    // Alt+C is the mnemonic of the label of the item list.
    QTest::keyClick(Form(), Qt::Key_C, Qt::AltModifier);
    // Focus moves through events, so it is polled.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Items()));
}

void TFormMainTest::opensFileThroughDialogAndShowsIt()
{
    // Ctrl+O opens the dialog.
    Form()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form()));
    {
        // The braces end the dialog handler before the wait, so no later dialog is answered by it.
        TFileDialogAnswer answer(Fixture("people.csv"));
        QTest::keyClick(Form(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(answer.Count(), 1);
    }
    WaitForRead();

    const QAbstractItemModel* model = Grid()->model();
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(model->columnCount(), 4);
    // The corner cell holds the header of the label column.
    QCOMPARE(Grid()->GetCornerText(), QStringLiteral("氏名"));
    QStringList top;
    for (int c = 0; c < model->columnCount(); ++c)
        top << model->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(top, (QStringList{"身長", "体重", "年齢", "得点"}));
    QStringList labels;
    for (int r = 0; r < model->rowCount(); ++r)
        labels << model->headerData(r, Qt::Vertical).toString();
    // Texts stand as they are: the ampersand is no mnemonic.
    QCOMPARE(labels, (QStringList{"山田 太郎", "佐藤 花子", "鈴木 一郎", "高橋&伊藤", "渡辺 恵"}));

    const struct {
        int row, col;
        QString text;
    } cells[] = {
        {0, 0, Num("170.5")},  {0, 3, Num("-12.25")}, {1, 1, Num("-48.5")}, {2, 2, Num("1234.5")},  // no digit grouping
        {3, 1, QString()},  // "abc" is no number: no answer, shown empty
        {4, 0, Num("149.75")},
    };
    for (const auto& cell : cells)
        QCOMPARE(model->index(cell.row, cell.col).data().toString(), cell.text);
    const auto alignment = [](const QVariant& v) { return Qt::Alignment(v.toInt()); };
    // Values align right, column names centred, labels left.
    QCOMPARE(alignment(model->index(0, 0).data(Qt::TextAlignmentRole)), Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(alignment(model->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole)), Qt::Alignment(Qt::AlignCenter));
    QCOMPARE(alignment(model->headerData(0, Qt::Vertical, Qt::TextAlignmentRole)), Qt::AlignLeft | Qt::AlignVCenter);
    QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));

    QCOMPARE(ItemTexts(), (QStringList{"身長", "体重", "年齢", "得点"}));
    QCOMPARE(ItemTicks(), (QList<bool>{false, false, false, false}));
    QVERIFY(Items()->item(0)->flags() & Qt::ItemIsUserCheckable);
    QCOMPARE(Form()->windowTitle(), QStringLiteral("people.csv - Tavrin"));

    // Ticked items, then another file: its items all start unticked.
    Items()->item(1)->setCheckState(Qt::Checked);
    OpenThroughDialog(Fixture("shop.csv"));
    QCOMPARE(ItemTexts(), (QStringList{"売上", "客数"}));
    QCOMPARE(ItemTicks(), (QList<bool>{false, false}));
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(Grid()->GetCornerText(), QStringLiteral("店名"));
    QCOMPARE(Form()->windowTitle(), QStringLiteral("shop.csv - Tavrin"));
}

void TFormMainTest::labelColumnWidensByDragging()
{
    OpenThroughDialog(Fixture("people.csv"));
    QHeaderView* labels = Grid()->verticalHeader();
    QWidget* area = labels->viewport();
    const int before = labels->width();
    // Builds mouse events in the viewport's own coordinates at height 10 and sends them straight
    // to it.
    const auto send = [area](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(x, 10), area->mapToGlobal(QPointF(x, 10)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(area, &event);
    };
    // Grab the right edge and pull it 40 pixels to the right.
    send(QEvent::MouseButtonPress, before - 2, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, before + 18, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, before + 38, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, before + 38, Qt::LeftButton, Qt::NoButton);
    QTRY_COMPARE(labels->width(), before + 40);
    // A press away from the edge is an ordinary click: the width stays.
    send(QEvent::MouseButtonPress, 5, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, 60, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 60, Qt::LeftButton, Qt::NoButton);
    // A short fixed wait, since a width that must stay the same gives nothing to poll for.
    QTest::qWait(20);
    QCOMPARE(labels->width(), before + 40);
}

void TFormMainTest::cancelledOpenChangesNothing()
{
    OpenThroughDialog(Fixture("people.csv"));
    Items()->item(2)->setCheckState(Qt::Checked);
    // The cursor is kept to prove that a cancelled open leaves no busy cursor behind.
    const QCursor cursor = Form()->cursor();

    // An empty path makes the dialog answer cancel.
    OpenThroughDialog(QString());

    QCOMPARE(ItemTexts(), (QStringList{"身長", "体重", "年齢", "得点"}));
    QCOMPARE(ItemTicks(), (QList<bool>{false, false, true, false}));
    QCOMPARE(Grid()->model()->rowCount(), 5);
    QCOMPARE(Grid()->model()->index(0, 0).data().toString(), Num("170.5"));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(Form()->cursor().shape(), cursor.shape());
}

void TFormMainTest::tickCommandsTickEveryItem()
{
    OpenThroughDialog(Fixture("people.csv"));
    Items()->item(3)->setCheckState(Qt::Checked);
    // SpeedButton1 ticks every item even when some are already ticked; SpeedButton2 then unticks
    // them all.
    Form()->findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->click();
    QCOMPARE(ItemTicks(), (QList<bool>{true, true, true, true}));
    Form()->findChild<QToolButton*>(QStringLiteral("SpeedButton2"))->click();
    QCOMPARE(ItemTicks(), (QList<bool>{false, false, false, false}));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TFormMainTest::calculationTooBigForMemoryIsRefused()
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves a large address range for itself, so a tight address-space limit
    // would stop the process itself.
    QSKIP("AddressSanitizer cannot run under an address-space limit");
#endif
    // 6,000 persons need over 270 MB for their pairs; under an address-space
    // limit of what the process has mapped plus 64 MB, no window opens and
    // the warning gives both figures.
    const QString input = FTemp.filePath(QStringLiteral("many.csv"));
    {
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("name,a\n");
        for (int p = 0; p < 6000; ++p)
            file.write(QByteArray("p") + QByteArray::number(p) + ',' + QByteArray::number(p % 7) + '\n');
    }
    OpenThroughDialog(input);
    Items()->item(0)->setCheckState(Qt::Checked);

    // The current limit is kept to be put back after the start is refused.
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_AS, &saved) == 0);
    QFile maps(QStringLiteral("/proc/self/statm"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    // The first field of statm is the process's total size in pages; times the page size it gives
    // the bytes now mapped.
    const qint64 mappedBytes = maps.readAll().split(' ').front().toLongLong() * ::sysconf(_SC_PAGESIZE);
    rlimit tight = saved;
    // The limit leaves 64 << 20 = 67,108,864 bytes above what is mapped now, far less than the
    // pairs need.
    tight.rlim_cur = static_cast<rlim_t>(mappedBytes + (qint64{64} << 20));
    QVERIFY(::setrlimit(RLIMIT_AS, &tight) == 0);
    {
        TMessageBoxes boxes;
        Action("ActionCalcStart")->trigger();
        // The warning may come after trigger returns, so its arrival is polled for.
        QTRY_COMPARE(boxes.Texts.size(), 1);
        const QString text = boxes.Texts.front();
        QVERIFY2(text.contains(QStringLiteral("メモリが足りないため計算できません。\nこの計算には約 ")) &&
                     text.contains(QStringLiteral(" MB 必要ですが、使えるのは約 ")),
                 qPrintable(text));
    }
    // The limit is put back before anything else runs in the process.
    QVERIFY(::setrlimit(RLIMIT_AS, &saved) == 0);
    QCOMPARE(ResultsWindows().size(), 0);
}

void TFormMainTest::resultsMatchBatchCommandAndStayWithTheirData()
{
    const QString input = Fixture("people.csv");
    OpenThroughDialog(input);
    // Ticked in the order 2, 0: the calculation takes the items 0 and 2,
    // which the batch command numbers 1 and 3.
    Items()->item(2)->setCheckState(Qt::Checked);
    Items()->item(0)->setCheckState(Qt::Checked);
    auto* calcType = Form()->findChild<QComboBox*>(QStringLiteral("ComboBoxCalcType"));
    // The first start uses measure 0 and the second measure 1, so the windows hold one result of
    // each.
    calcType->setCurrentIndex(0);
    Action("ActionCalcStart")->trigger();
    calcType->setCurrentIndex(1);
    Action("ActionCalcStart")->trigger();
    const QList<TFormCalc*> windows = ResultsWindows();
    QCOMPARE(windows.size(), 2);

    // Another file, before or while they run, changes nothing they show.
    OpenThroughDialog(Fixture("shop.csv"));
    QCOMPARE(Items()->count(), 2);

    // Indexed like the measure box: window 0 used value, window 1 tendency.
    const QStringList measures{QStringLiteral("value"), QStringLiteral("tendency")};
    for (int i = 0; i < 2; ++i) {
        auto* status = windows[i]->findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
        // Each run may take up to 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(status->currentMessage(), Finished, 30000);
        const QString saved = FTemp.filePath(QStringLiteral("saved-%1.csv").arg(measures[i]));
        SaveResults(windows[i], saved);
        const QString batch = FTemp.filePath(QStringLiteral("batch-%1.csv").arg(measures[i]));
        const QByteArray expected = BatchResult(input, measures[i], QStringLiteral("1,3"), batch);
        // A real result starts with a quoted or empty corner cell; the markers of ReadAll and
        // BatchResult start with '<', so a failed batch run cannot match by chance.
        QVERIFY2(expected.startsWith('"') || expected.startsWith(','), expected.constData());
        QCOMPARE(ReadAll(saved), expected);
    }
}

void TFormMainTest::settingsMatchBatchOptions_data()
{
    // measure, missing, scaling and arithmetic are indices into the main window's combo boxes;
    // missing 1 is pairwise, scaling 1 z scores and 2 the 0-1 range, arithmetic 1 exact.
    QTest::addColumn<int>("measure");
    QTest::addColumn<int>("missing");
    QTest::addColumn<int>("minItems");
    QTest::addColumn<int>("scaling");
    QTest::addColumn<int>("arithmetic");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("line");
    // The file name and the item list end in an ideographic space, the separator of the settings
    // line.
    const QString file = QStringLiteral("gaps.csv　");
    const QString items = QStringLiteral("　項目 3 個 (国語、数学、理科)　");
    // Only pairwise rows end with the count of pairs that have no value.
    QTest::newRow("tendency, pairwise") << 1 << 1 << 2 << 0 << 0
                                        << QStringList{"-m", "tendency", "--missing", "pairwise"}
                                        << file + "傾向近似性" + items +
            "空欄の扱い: ペアごとに除外 (共通の回答 2 項目以上)　項目の標準化: なし　値のないペア: 3 組";
    QTest::newRow("value, pairwise, at least 1")
        << 0 << 1 << 1 << 0 << 0 << QStringList{"--missing", "pairwise", "--min-items", "1"}
        << file + "値近似性" + items +
            "空欄の扱い: ペアごとに除外 (共通の回答 1 項目以上)　項目の標準化: なし　値のないペア: 0 組";
    QTest::newRow("value, z") << 0 << 0 << 2 << 1 << 0 << QStringList{"--scale", "z"}
                              << file + "値近似性" + items + "空欄の扱い: 0 として計算　項目の標準化: z 得点";
    QTest::newRow("tendency, range") << 1 << 0 << 2 << 2 << 0 << QStringList{"-m", "tendency", "--scale", "range"}
                                     << file + "傾向近似性" + items +
            "空欄の扱い: 0 として計算　項目の標準化: 0-1 範囲";
    QTest::newRow("value, pairwise, z") << 0 << 1 << 2 << 1 << 0 << QStringList{"--missing", "pairwise", "--scale", "z"}
                                        << file + "値近似性" + items +
            "空欄の扱い: ペアごとに除外 (共通の回答 2 項目以上)　項目の標準化: z 得点　値のないペア: 3 組";
    QTest::newRow("tendency, pairwise, exact")
        << 1 << 1 << 2 << 0 << 1 << QStringList{"-m", "tendency", "--missing", "pairwise", "--arithmetic", "exact"}
        << file + "傾向近似性" + items +
            "空欄の扱い: ペアごとに除外 (共通の回答 2 項目以上)　項目の標準化: なし　計算精度: 正確な値　値のないペア: "
            "3 組";
    QTest::newRow("value, exact") << 0 << 0 << 2 << 0 << 1 << QStringList{"--arithmetic", "exact"}
                                  << file + "値近似性" + items +
            "空欄の扱い: 0 として計算　項目の標準化: なし　計算精度: 正確な値";
}

// Each setting of the main window gives the bytes of the batch command's
// matching option, and the results window names the settings of its run.
void TFormMainTest::settingsMatchBatchOptions()
{
    QFETCH(int, measure);
    QFETCH(int, missing);
    QFETCH(int, minItems);
    QFETCH(int, scaling);
    QFETCH(int, arithmetic);
    QFETCH(QStringList, options);
    QFETCH(QString, line);
    const QString input = Fixture("gaps.csv");
    QStringList boxes;
    // The list is passed so that the expected warnings about gaps.csv do not fail the open.
    OpenThroughDialog(input, &boxes);  // the reader tells of the empty and the non-number cells
    Action("ActionCalcItemCheck")->trigger();
    Form()->findChild<QComboBox*>(QStringLiteral("ComboBoxCalcType"))->setCurrentIndex(measure);
    auto* minItemsBox = Form()->findChild<QSpinBox*>(QStringLiteral("SpinEditMinItems"));
    // The least number of shared items is off until missing answers are left out pairwise.
    QVERIFY(!minItemsBox->isEnabled());
    Form()->findChild<QComboBox*>(QStringLiteral("ComboBoxMissing"))->setCurrentIndex(missing);
    QCOMPARE(minItemsBox->isEnabled(), missing == 1);
    // The value is set even while the box is off; it matters only in the pairwise rows.
    minItemsBox->setValue(minItems);
    Form()->findChild<QComboBox*>(QStringLiteral("ComboBoxScaling"))->setCurrentIndex(scaling);
    auto* arithmeticBox = Form()->findChild<QComboBox*>(QStringLiteral("ComboBoxArithmetic"));
    // The arithmetic box starts on its default item.
    QCOMPARE(arithmeticBox->itemText(arithmeticBox->currentIndex()), QStringLiteral("仕様どおり (80 ビット)"));
    arithmeticBox->setCurrentIndex(arithmetic);
    Action("ActionCalcStart")->trigger();
    QCOMPARE(ResultsWindows().size(), 1);
    TFormCalc* window = ResultsWindows().front();
    auto* status = window->findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    QTRY_COMPARE_WITH_TIMEOUT(status->currentMessage(), Finished, 30000);

    auto* settings = window->findChild<QLabel*>(QStringLiteral("LabelSettings"));
    QVERIFY(settings != nullptr);
    QCOMPARE(settings->text(), line);
    // The tooltip begins with the full input path.
    QVERIFY(settings->toolTip().startsWith(input));

    // The row tag names the files, e.g. "value, z" gives saved-value,-z.csv.
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString saved = FTemp.filePath(QStringLiteral("saved-%1.csv").arg(row));
    SaveResults(window, saved);
    // The saved file must equal the batch command's output for the options of the row.
    QCOMPARE(ReadAll(saved), BatchResult(input, options, FTemp.filePath(QStringLiteral("batch-%1.csv").arg(row))));
}

void TFormMainTest::headerOnlyFileGivesEmptyCalculation()
{
    const QString input = Fixture("header-only.csv");
    QStringList boxes;
    OpenThroughDialog(input, &boxes);
    QCOMPARE(boxes,
             QStringList{QStringLiteral("警告|ファイル '%1' には見出し行しかなく、人の行がありません。").arg(input)});
    QCOMPARE(StatusText(), QStringLiteral("0 人 x 2 項目を読み込みました。"));
    QCOMPARE(ItemTexts(), (QStringList{"項目A", "項目B"}));
    QCOMPARE(ItemTicks(), (QList<bool>{false, false}));
    const QAbstractItemModel* model = Grid()->model();
    // The grid keeps one blank row even when the file has no persons.
    QCOMPARE(model->rowCount(), 1);  // an empty person row below the header row
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("項目B"));
    QCOMPARE(model->headerData(0, Qt::Vertical).toString(), QString());

    // Item 1, which the batch command numbers 2.
    Items()->item(1)->setCheckState(Qt::Checked);
    Action("ActionCalcStart")->trigger();
    QCOMPARE(ResultsWindows().size(), 1);
    TFormCalc* window = ResultsWindows().front();
    auto* status = window->findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    QTRY_COMPARE_WITH_TIMEOUT(status->currentMessage(), Finished, 10000);
    const QString saved = FTemp.filePath(QStringLiteral("header-only.csv"));
    SaveResults(window, saved);
    QCOMPARE(ReadAll(saved),
             BatchResult(input, QStringLiteral("value"), QStringLiteral("2"),
                         FTemp.filePath(QStringLiteral("header-only-batch.csv"))));
}

void TFormMainTest::singleColumnFileHasNoItems()
{
    OpenThroughDialog(Fixture("single-column.csv"));
    QCOMPARE(Items()->count(), 0);
    const QAbstractItemModel* model = Grid()->model();
    // The one column of the file is the label column, so the corner holds its name and no item
    // remains.
    QCOMPARE(Grid()->GetCornerText(), QStringLiteral("名前"));
    QCOMPARE(model->columnCount(), 1);
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString());
    QCOMPARE(model->headerData(1, Qt::Vertical).toString(), QStringLiteral("鈴木"));
    QCOMPARE(model->index(1, 0).data().toString(), QString());

    TMessageBoxes boxes;
    Action("ActionCalcStart")->trigger();
    // Starting without items warns and opens nothing, as it does on an empty window.
    QCOMPARE(boxes.Texts, QStringList{QStringLiteral("警告|") + NoItemsWarning});
    QVERIFY(ResultsWindows().isEmpty());
}

void TFormMainTest::statusBarTellsWhatTheFileHeld()
{
    QCOMPARE(StatusText(), QString());
    OpenThroughDialog(Fixture("people.csv"));
    QCOMPARE(StatusText(), QStringLiteral("5 人 x 4 項目を読み込みました。数値でないセル 1 個 (最初: 5 行 3 列)。"));
    OpenThroughDialog(Fixture("shop.csv"));
    QCOMPARE(StatusText(), QStringLiteral("3 人 x 2 項目を読み込みました。"));

    // Every kind of finding, none of them damage: no box.
    const QString ragged = FTemp.filePath(QStringLiteral("ragged.csv"));
    {
        QFile file(ragged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("name,a,b\nx,1,,\ny,-,2\nz\nw,,x\n");
    }
    OpenThroughDialog(ragged);
    QCOMPARE(StatusText(),
             QStringLiteral("4 人 x 3 項目を読み込みました。数値でないセル 2 個 (最初: 3 行 2 列)。"
                            "空のセル 3 個 (最初: 2 行 3 列)。見出しより短い行 1 行 (最初: 4 行)。"
                            "見出しより長い行 1 行 (最初: 2 行)。"));
}

void TFormMainTest::opensTheFileNamedOnTheCommandLine()
{
    // The first element is the program itself, so a list with only it opens nothing and no read
    // starts.
    Form()->OpenFileArgument({QStringLiteral("tavrin")});
    QVERIFY(!Form()->IsReading());
    QCOMPARE(StatusText(), QString());
    // A second element is the file to open, read in the background like any other.
    Form()->OpenFileArgument({QStringLiteral("tavrin"), Fixture("shop.csv")});
    WaitForRead();
    QCOMPARE(StatusText(), QStringLiteral("3 人 x 2 項目を読み込みました。"));
}

void TFormMainTest::unreadableFileKeepsTheOpenTable_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    // Each row gives a path that cannot be read and the reason the warning must end with.
    QTest::newRow("missing file") << FTemp.filePath(QStringLiteral("ない.csv"))
                                  << QStringLiteral("ファイルがありません。");
    // The dialog itself opens a folder typed into it; the command is asked directly.
    QTest::newRow("folder") << FTemp.path() << QStringLiteral("フォルダーです。");
    // A named pipe without a writer: opening it would wait for ever.
    const QString fifo = FTemp.filePath(QStringLiteral("pipe.csv"));
    // mkfifo fails on an existing path, so a pipe left from an earlier call is reused.
    QVERIFY(QFile::exists(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QTest::newRow("named pipe") << fifo
                                << QStringLiteral("通常のファイルではありません (パイプやデバイスは開けません)。");
    // A device never ends, so reading it would not finish; it has to be refused as a non-regular
    // file.
    QTest::newRow("device") << QStringLiteral("/dev/zero")
                            << QStringLiteral("通常のファイルではありません (パイプやデバイスは開けません)。");
}

void TFormMainTest::unreadableFileKeepsTheOpenTable()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    OpenThroughDialog(Fixture("people.csv"));
    Items()->item(0)->setCheckState(Qt::Checked);
    const QString status = StatusText();

    QStringList boxes;
    // A folder goes straight to the open command; other paths go through the dialog as a user
    // would type them.
    if (QFileInfo(path).isDir()) {
        TMessageBoxes shown;
        Form()->OpenCsvFile(path);
        WaitForRead();
        boxes = shown.Texts;
    } else {
        OpenThroughDialog(path, &boxes);
    }
    // The warning names the path and then the reason of the row.
    QCOMPARE(boxes, QStringList{QStringLiteral("警告|ファイル '%1' を読み込めません。").arg(path) + reason});

    QCOMPARE(ItemTexts(), (QStringList{"身長", "体重", "年齢", "得点"}));
    QCOMPARE(ItemTicks(), (QList<bool>{true, false, false, false}));
    QCOMPARE(Grid()->model()->rowCount(), 5);
    QCOMPARE(Grid()->GetCornerText(), QStringLiteral("氏名"));
    QCOMPARE(StatusText(), status);
    QVERIFY(Action("ActionFileOpenCsv")->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // What is shown is what a calculation uses.
    Action("ActionCalcStart")->trigger();
    QCOMPARE(ResultsWindows().size(), 1);
}

void TFormMainTest::fileWithNothingToShowWarnsWhy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("status");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("ファイル '%1' は空です。")
                                << QStringLiteral("ファイルは空です。");
    // All three bytes are skipped, so no line is left and the warning tells how many.
    QTest::newRow("only bytes that are no characters")
        << QByteArray("\x01\x7F\xFF", 3)
        << QStringLiteral(
               "ファイル '%1' には行がありません。\nCP932 の文字でないバイト 3 個を読み飛ばしました (最初: 1 行目)。")
        << QStringLiteral("行がありません。");
    QTest::newRow("unclosed quote at the start")
        << QByteArray("\"name,a\nx,1\ny,2\n")
        << QStringLiteral(
               "ファイル '%1' には行がありません。\n1 行目で開いた引用符 (\") が閉じられていないため、そこから"
               "ファイルの終わりまでの 3 行が一つのセルになり、行として読まれていません。")
        << QStringLiteral("行がありません。");
}

void TFormMainTest::fileWithNothingToShowWarnsWhy()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, warning);
    QFETCH(QString, status);
    const QString path = FTemp.filePath(QStringLiteral("nothing.csv"));
    {
        QFile file(path);
        // Truncate matters because every row writes to the same path; without it bytes of a longer
        // earlier row would remain.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // A table is open first, to show that a file that was read, even with nothing in it, replaces
    // it.
    OpenThroughDialog(Fixture("people.csv"));
    Items()->item(0)->setCheckState(Qt::Checked);

    QStringList boxes;
    OpenThroughDialog(path, &boxes);
    QCOMPARE(boxes, QStringList{QStringLiteral("警告|") + warning.arg(path)});
    QCOMPARE(StatusText(), status);

    // The file was read: the window shows its nothing, which is what a
    // calculation would use.
    QCOMPARE(Items()->count(), 0);
    QCOMPARE(Grid()->model()->rowCount(), 1);
    QCOMPARE(Grid()->model()->columnCount(), 1);
    QCOMPARE(Grid()->model()->index(0, 0).data().toString(), QString());
    QCOMPARE(Grid()->model()->headerData(0, Qt::Vertical).toString(), QString());
    QCOMPARE(Grid()->GetCornerText(), QString());
    QVERIFY(Action("ActionFileOpenCsv")->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// The small files the reader mends or tells of, as the batch command's
// tests read them too: the persons and values shown, the status line, and
// a warning only for a table that lacks part of its file.
void TFormMainTest::mendedAndDamagedFiles_data()
{
    // file names a fixture shared with the batch command's tests; firstItem holds the values shown
    // in the first item column, one per person; an empty warning means no box at all.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("firstItem");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no final line feed") << "no-final-line-feed.csv" << QStringList{"甲", "乙"}
                                        << QStringList{Num("1"), Num("3")}
                                        << QStringLiteral("2 人 x 2 項目を読み込みました。") << QString();
    QTest::newRow("half-width katakana") << "half-width-kana.csv" << QStringList{"ﾔﾏﾀﾞ ﾀﾛｳ", "ｽｽﾞｷ ﾊﾅｺ"}
                                         << QStringList{Num("1"), Num("2")}
                                         << QStringLiteral("2 人 x 1 項目を読み込みました。") << QString();
    QTest::newRow("byte 0xFF") << "byte-ff.csv" << QStringList{"甲", "乙", "丙"}
                               << QStringList{Num("1"), Num("2"), Num("3")}
                               << QStringLiteral(
                                      "3 人 x 1 項目を読み込みました。読み飛ばしたバイト 1 個 (最初: 3 行目)。")
                               << QStringLiteral("ファイル '%1' の一部を読み込めませんでした。\n"
                                                 "CP932 の文字でないバイト 1 個を読み飛ばしました (最初: 3 行目)。");
    QTest::newRow("zero byte") << "nul.csv" << QStringList{"甲", "乙"} << QStringList{Num("1"), Num("2")}
                               << QStringLiteral(
                                      "2 人 x 1 項目を読み込みました。読み飛ばしたバイト 1 個 (最初: 2 行目)。")
                               << QStringLiteral("ファイル '%1' の一部を読み込めませんでした。\n"
                                                 "CP932 の文字でないバイト 1 個を読み飛ばしました (最初: 2 行目)。");
    QTest::newRow("unassigned pair")
        << "unassigned-pair.csv" << QStringList{"\uFFFD藤", "乙"} << QStringList{Num("1"), Num("2")}
        << QStringLiteral("2 人 x 1 項目を読み込みました。置換文字 1 個 (最初: 2 行目)。")
        << QStringLiteral("ファイル '%1' の一部を読み込めませんでした。\n"
                          "CP932 の文字にならない符号 1 個を置換文字 (\uFFFD) として読みました (最初: 2 行目)。");
    QTest::newRow("lead byte before a dropped byte")
        << "lead-byte-before-dropped.csv" << QStringList{"\uFFFDA", "\uFFFDZ"} << QStringList{Num("1"), Num("2")}
        << QStringLiteral(
               "2 人 x 1 項目を読み込みました。読み飛ばしたバイト 2 個 (最初: 2 行目)。置換文字 2 個 (最初: 2 行目)。")
        << QStringLiteral("ファイル '%1' の一部を読み込めませんでした。\n"
                          "CP932 の文字でないバイト 2 個を読み飛ばしました (最初: 2 行目)。\n"
                          "CP932 の文字にならない符号 2 個を置換文字 (\uFFFD) として読みました (最初: 2 行目)。");
    QTest::newRow("unclosed quote") << "unclosed-quote.csv" << QStringList{"甲"} << QStringList{Num("1")}
                                    << QStringLiteral(
                                           "1 人 x 1 項目を読み込みました。閉じられていない引用符 (3 行目から 2 行)。")
                                    << QStringLiteral(
                                           "ファイル '%1' の一部を読み込めませんでした。\n"
                                           "3 行目で開いた引用符 (\") が閉じられていないため、そこから"
                                           "ファイルの終わりまでの 2 行が一つのセルになり、行として読まれていません。");
}

void TFormMainTest::mendedAndDamagedFiles()
{
    QFETCH(QString, file);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, firstItem);
    QFETCH(QString, status);
    QFETCH(QString, warning);
    const QString path = ReaderFixture(file);
    QStringList boxes;
    OpenThroughDialog(path, &boxes);
    // Each warning has the path in place of %1.
    QCOMPARE(boxes, warning.isEmpty() ? QStringList() : QStringList{QStringLiteral("警告|") + warning.arg(path)});
    QCOMPARE(Labels(), labels);
    QStringList values;
    // Reads the first item column top to bottom, one value per grid row.
    for (int r = 0; r < Grid()->model()->rowCount(); ++r)
        values << Grid()->model()->index(r, 0).data().toString();
    QCOMPARE(values, firstItem);
    QCOMPARE(StatusText(), status);
}

void TFormMainTest::defaultSuffixOnlyForNewNames()
{
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile file(FTemp.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // plain and plain.CSV both exist, only.CSV exists only with its extension, and data.txt has
    // another extension; each label tells which file was read.
    write(QStringLiteral("plain"), "name,a\nfrom plain,1\n");
    write(QStringLiteral("plain.CSV"), "name,a\nfrom plain.CSV,1\n");
    write(QStringLiteral("only.CSV"), "name,a\nfrom only.CSV,1\n");
    write(QStringLiteral("data.txt"), "name,a\nfrom data.txt,1\n");

    const struct {
        const char* typed;
        const char* label;
    } cases[] = {
        {"plain", "from plain"},  // exists as it stands
        {"only", "from only.CSV"},  // no extension, no such file
        {"data.txt", "from data.txt"},  // has an extension
    };
    for (const auto& c : cases) {
        // Each name is typed into the open dialog as it stands.
        OpenThroughDialog(FTemp.filePath(QString::fromLatin1(c.typed)));
        QCOMPARE(Labels(), QStringList{QString::fromLatin1(c.label)});
    }
    // An extension that names no file is kept: the warning names it.
    QStringList boxes;
    // none.dat names no file, so the read fails and the warning must name none.dat, not
    // none.dat.CSV.
    OpenThroughDialog(FTemp.filePath(QStringLiteral("none.dat")), &boxes);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.front().contains(QStringLiteral("none.dat' を")), qPrintable(boxes.front()));
}

void TFormMainTest::commandsAreOffWhileReading()
{
    // Big enough that the read is still going when the window is looked at.
    const QString path = FTemp.filePath(QStringLiteral("big.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray text = "name,a,b,c,d,e,f,g,h\n";
        const QByteArray row = "person,-12.345,7,0.5,123.25,-0.125,42,3.5,-8\n";
        // Reserving the full size up front keeps the million appends from reallocating.
        text.reserve(row.size() * 1000000 + text.size());
        for (int i = 0; i < 1000000; ++i)
            text += row;
        QVERIFY(file.write(text) == text.size());
    }
    OpenThroughDialog(Fixture("people.csv"));
    Items()->item(0)->setCheckState(Qt::Checked);

    // The four commands that must be off during a read and on again after it.
    const char* commands[] = {"ActionFileOpenCsv", "ActionCalcStart", "ActionCalcItemCheck", "ActionCalcItemCheckNO"};
    auto* panel = Form()->findChild<QWidget*>(QStringLiteral("TaskPanel"));
    QVERIFY(panel != nullptr);
    const QString status = StatusText();
    // Cancelled (Escape), then read to the end.
    for (const bool cancel : {true, false}) {
        // The command returns while the read is still under way, so the checks below see the
        // window in the middle of it.
        Form()->OpenCsvFile(path);
        QVERIFY(Form()->IsReading());
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("LabelTask"))->text(), QStringLiteral("読み込み中"));
        QStringList onDuringRead;
        for (const char* name : commands) {
            if (Action(name)->isEnabled())
                onDuringRead << QString::fromLatin1(name);
        }
        if (Form()->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->isEnabled())
            onDuringRead << QStringLiteral("BitBtn1");
        if (Form()->findChild<QMenu*>(QStringLiteral("MenuFileReopen"))->menuAction()->isEnabled())
            onDuringRead << QStringLiteral("MenuFileReopen");
        // Not one command, the start button or the reopen menu may be on during the read.
        QCOMPARE(onDuringRead, QStringList());
        // Disabled commands do nothing: no dialog, no results window.
        for (const char* name : commands)
            Action(name)->trigger();
        // Nor is a file taken by dropping it.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(Fixture("shop.csv"))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form(), &enter);
        // The window refuses the drag outright while reading.
        QVERIFY(!enter.isAccepted());
        // Made before the cancel, so that any box from the cancel or from the end of the read is
        // caught.
        TMessageBoxes shown;
        if (cancel)
            panel->findChild<QPushButton*>(QStringLiteral("BtnTaskCancel"))->click();
        WaitForRead();
        QCOMPARE(shown.Texts, QStringList());
        QVERIFY(!panel->isVisible());
        QVERIFY(ResultsWindows().isEmpty());
        // A cancelled read leaves the open table as it was.
        QCOMPARE(Grid()->model()->rowCount(), cancel ? 5 : 1000000);
        // The status line changes only when the big file was read to the end.
        QCOMPARE(StatusText() == status, cancel);
        // The tick set earlier survives a cancel, while the new file starts with none.
        QCOMPARE(ItemTicks().count(true), cancel ? 1 : 0);
        for (const char* name : commands)
            QVERIFY2(Action(name)->isEnabled(), name);
        QVERIFY(Form()->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->isEnabled());
    }
}

void TFormMainTest::closingMainWindowDestroysResultsWindows()
{
    // Enough pairs that the first calculation is still running when the
    // window closes; the second waits for it.
    const QString path = FTemp.filePath(QStringLiteral("many.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray text = "name";
        for (int c = 0; c < 50; ++c)
            text += ",i" + QByteArray::number(c);
        text += '\n';
        // Three-decimal values take the long double loops: the runs last
        // long enough, on every core, to be caught running.
        for (int r = 0; r < 6000; ++r) {
            text += "p" + QByteArray::number(r);
            for (int c = 0; c < 50; ++c)
                text += ',' + QByteArray::number(((r * 31 + c * 17) % 97 - 48) / 8.0 + 0.001, 'f', 3);
            text += '\n';
        }
        QVERIFY(file.write(text) == text.size());
    }
    OpenThroughDialog(path);
    Action("ActionCalcItemCheck")->trigger();
    // Two starts on the same items: the second runs after the first.
    Action("ActionCalcStart")->trigger();
    Action("ActionCalcStart")->trigger();
    QList<QPointer<TFormCalc>> windows;
    for (TFormCalc* window : ResultsWindows())
        windows << window;
    QCOMPARE(windows.size(), 2);
    // Polled, since the calculations start in the background.
    QTRY_VERIFY(windows[0]->IsCalculationRunning() || windows[1]->IsCalculationRunning());

    // Closing asks first; No keeps the windows and their calculations.
    QStringList questions;
    // Makes a handler that records the question and clicks the given button.
    const auto answer = [&questions](QMessageBox::StandardButton button) {
        return [&questions, button](QMessageBox* box) {
            questions << box->text();
            box->button(button)->click();
        };
    };
    {
        // No first: the close must be refused and both windows must keep running.
        TModalHandler<QMessageBox> no(answer(QMessageBox::No));
        Action("ActionFileClose")->trigger();
        QTRY_COMPARE(no.Count(), 1);
    }
    QVERIFY(Form()->isVisible());
    QVERIFY(!windows[0].isNull() && !windows[1].isNull());
    QVERIFY(windows[0]->IsCalculationRunning() || windows[1]->IsCalculationRunning());
    {
        TModalHandler<QMessageBox> yes(answer(QMessageBox::Yes));
        Action("ActionFileClose")->trigger();
        QTRY_COMPARE(yes.Count(), 1);
    }
    // The question is asked on both closes, with the same count of 2 running.
    QCOMPARE(questions, QStringList(2, QStringLiteral("計算中 2 件があります。終了しますか?")));
    QVERIFY(!Form()->isVisible());
    delete FormMain;
    QCOMPARE(FormMain, nullptr);
    // The QPointers are null, so both results windows were destroyed with the main window.
    for (const auto& window : windows)
        QVERIFY(window.isNull());
    // Gives any queued event or timer aimed at the destroyed windows a chance to run, which must
    // not crash.
    QTest::qWait(50);  // nothing left behind fires on the destroyed windows
}

void TFormMainTest::copiesCellAndWholeTable()
{
    // A column name and a label that a spreadsheet would split unless quoted.
    const QString path = FTemp.filePath(QStringLiteral("quotes.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The second column is named x"1, and the first person's label holds a tab; both need
        // quoting in tab-separated text.
        file.write("name,\"x\"\"1\",y\n\"p\tq\",1.5,-2\nr,3,4\n");
    }
    OpenThroughDialog(path);
    // The closed dialog may still hold the keyboard for a moment.
    Form()->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form()));
    Grid()->setFocus();
    QTRY_VERIFY(Grid()->hasFocus());
    // Row 0 is the person "p<tab>q" and column 1 is y, whose value is -2.
    Grid()->setCurrentIndex(Grid()->model()->index(0, 1));
    // Cleared, so that text from an earlier copy cannot pass the check.
    QApplication::clipboard()->clear();

    QTest::keyClick(Grid(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), Num("-2"));

    // The whole table is made in the background.
    QTest::keyClick(Grid(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // The column name and the label are quoted again, their inner quotes doubled, and values use
    // the locale's separator.
    QTRY_COMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("name\t\"x\"\"1\"\ty\n\"p\tq\"\t%1\t%2\nr\t3\t4\n").arg(Num("1.5"), Num("-2")));

    // Both are in the grid's context menu.
    QCOMPARE(Grid()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList menu;
    for (const QAction* action : Grid()->actions())
        menu << action->text();
    QCOMPARE(menu, (QStringList{"コピー(&C)", "表全体をコピー(&A)"}));
}

void TFormMainTest::droppedFileOpens_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("corner");
    QTest::addColumn<QStringList>("boxes");
    // shop.csv is open before each drop, so its corner 店名 stays whenever nothing new is read.
    const QUrl people = QUrl::fromLocalFile(Fixture("people.csv"));
    const QUrl shop = QUrl::fromLocalFile(Fixture("shop.csv"));
    // A remote URL is no local file, so a drop of it alone is refused.
    const QUrl remote(QStringLiteral("https://example.com/shop.csv"));
    const QString missing = FTemp.filePath(QStringLiteral("ない.csv"));
    QTest::newRow("one file") << QList<QUrl>{people} << true << QStringLiteral("氏名") << QStringList();
    QTest::newRow("the first local file of several")
        << QList<QUrl>{remote, people, shop} << true << QStringLiteral("氏名") << QStringList();
    QTest::newRow("only a remote file") << QList<QUrl>{remote} << false << QStringLiteral("店名") << QStringList();
    QTest::newRow("a missing file warns")
        << QList<QUrl>{QUrl::fromLocalFile(missing)} << true << QStringLiteral("店名")
        << QStringList{QStringLiteral("警告|ファイル '%1' を読み込めません。ファイルがありません。").arg(missing)};
}

void TFormMainTest::droppedFileOpens()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, accepted);
    QFETCH(QString, corner);
    QFETCH(QStringList, boxes);
    OpenThroughDialog(Fixture("shop.csv"));

    // Dropped on the grid, as a user would: the window takes it.
    QMimeData data;
    data.setUrls(urls);
    QWidget* target = Grid()->viewport();
    const QPoint at = target->rect().center();
    // All three drop actions are offered; the window must pick copy.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    // A refused drag ends the row: nothing is dropped.
    if (!accepted)
        return;
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    TMessageBoxes shown;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    // The file is read once the drop is over.
    QTRY_COMPARE(shown.Texts, boxes);
    QTRY_COMPARE(Grid()->GetCornerText(), corner);
    // people.csv has 4 items, shop.csv 2.
    QCOMPARE(Items()->count(), corner == QStringLiteral("氏名") ? 4 : 2);
}

void TFormMainTest::dialogsStartInTheLastFolderUsed()
{
    // The folder each file dialog starts in, seen as it opens; then cancelled.
    const auto startFolder = [](const std::function<void()>& open) {
        QString folder;
        // Only reads the folder the dialog opened in, then cancels it.
        TModalHandler<QFileDialog> handler([&folder](QFileDialog* dialog) {
            folder = dialog->directory().absolutePath();
            dialog->reject();
        });
        open();
        // QTRY_COMPARE returns without a value on failure, which cannot compile in a lambda that
        // returns a QString, so it runs in a lambda of its own.
        [&] { QTRY_COMPARE(handler.Count(), 1); }();
        return folder;
    };
    // Separate folders for the opened file and the saved result, so each start folder tells which
    // one was used.
    QTemporaryDir opened;
    QTemporaryDir saved;
    QVERIFY(QFile::copy(Fixture("shop.csv"), opened.filePath(QStringLiteral("shop.csv"))));
    OpenThroughDialog(opened.filePath(QStringLiteral("shop.csv")));
    Action("ActionCalcItemCheck")->trigger();
    Action("ActionCalcStart")->trigger();
    QCOMPARE(ResultsWindows().size(), 1);
    TFormCalc* results = ResultsWindows().front();
    QPushButton* save = results->findChild<QPushButton*>(QStringLiteral("BtnSaveCsvFile"));
    // The save dialog of a results window starts in the folder of the file that was read.
    QCOMPARE(startFolder([save] { save->click(); }), opened.path());
    SaveResults(results, saved.filePath(QStringLiteral("結果.csv")));
    QTRY_VERIFY(QFile::exists(saved.filePath(QStringLiteral("結果.csv"))));

    // A new main window, as in the next run, starts where the result was saved.
    delete FormMain;
    FormMain = new TFormMain(TNumberFormat::FromProcessLocale());
    Form()->show();
    QCOMPARE(startFolder([this] { Action("ActionFileOpenCsv")->trigger(); }), saved.path());
    // The settings on disk hold it for the next run.
    const QSettings stored(QSettings::UserScope, QStringLiteral("Tavrin"), QStringLiteral("Tavrin"));
    QVERIFY2(QFile(stored.fileName()).exists(), qPrintable(stored.fileName()));
    // The settings file holds the folder of the last save under LastUsed.
    QVERIFY(ReadAll(stored.fileName()).contains("LastUsed=" + saved.path().toUtf8()));

    // A folder that is gone since: the next run's dialog starts where it would have anyway.
    const QString gone = saved.path();
    // The folder is deleted before the next window is made, so it no longer exists when the dialog
    // opens.
    saved.remove();
    delete FormMain;
    FormMain = new TFormMain(TNumberFormat::FromProcessLocale());
    Form()->show();
    // Only checks that the dialog does not start in the deleted folder.
    QVERIFY(startFolder([this] { Action("ActionFileOpenCsv")->trigger(); }) != gone);
}

int main(int argc, char** argv)
{
    // Made before the application object, so it is destroyed after it.
    TTestSettings settings;
    TApplication application(argc, argv);
    // The tests close the main window themselves.
    QApplication::setQuitOnLastWindowClosed(false);
    TFormMainTest test;
    // Runs every private slot in order, each between init and cleanup.
    return QTest::qExec(&test, argc, argv);
}

// The same table saved in each encoding: the same persons and items, the
// encoding named in the status bar, and the saved result byte for byte the
// batch command's for the same file.
void TFormMainTest::readsEveryEncodingAndMatchesBatchCommand_data()
{
    // Every fixture holds the same table; encoding is the name the window shows for it.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("encoding");
    QTest::newRow("CP932") << "encoding-cp932.csv"
                           << "Shift_JIS (CP932)";
    QTest::newRow("UTF-8 with mark") << "encoding-utf8-bom.csv"
                                     << "UTF-8";
    QTest::newRow("UTF-8 without mark") << "encoding-utf8.csv"
                                        << "UTF-8";
    QTest::newRow("UTF-16 LE") << "encoding-utf16le.csv"
                               << "UTF-16 (LE)";
    QTest::newRow("UTF-16 BE") << "encoding-utf16be.csv"
                               << "UTF-16 (BE)";
}

void TFormMainTest::readsEveryEncodingAndMatchesBatchCommand()
{
    QFETCH(QString, file);
    QFETCH(QString, encoding);
    const QString input = ReaderFixture(file);
    OpenThroughDialog(input);
    QCOMPARE(EncodingText(), encoding);
    QCOMPARE(StatusText(), QStringLiteral("4 人 x 3 項目を読み込みました。"));
    // The same four labels in every encoding, including a comma inside a quoted label and a
    // half-width kana one.
    QCOMPARE(Labels(), (QStringList{"佐藤", "山田, 花子", "ｽｽﾞｷ", "髙橋"}));
    QCOMPARE(ItemTexts(), (QStringList{"国語", "数学", "英語"}));
    QCOMPARE(Grid()->model()->index(1, 2).data().toString(), Num("6.5"));

    Action("ActionCalcItemCheck")->trigger();
    Action("ActionCalcStart")->trigger();
    QCOMPARE(ResultsWindows().size(), 1);
    TFormCalc* window = ResultsWindows().front();
    auto* status = window->findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    QTRY_COMPARE_WITH_TIMEOUT(status->currentMessage(), Finished, 30000);
    const QString saved = FTemp.filePath(QStringLiteral("saved-%1").arg(file));
    SaveResults(window, saved);
    QCOMPARE(ReadAll(saved),
             BatchResult(input, QStringLiteral("value"), QStringLiteral("1-3"),
                         FTemp.filePath(QStringLiteral("batch-%1").arg(file))));
}

// "ファイル(F)" → "文字コードを指定して開き直す" reads the open file again in
// the encoding picked and checks it; it is off while no file is open, and a
// file gone in between keeps the table shown.
void TFormMainTest::reopensTheFileInTheChosenEncoding()
{
    auto* menu = Form()->findChild<QMenu*>(QStringLiteral("MenuFileReopen"));
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->title(), QStringLiteral("文字コードを指定して開き直す"));
    // The reopen menu is part of the file menu, named F1.
    QCOMPARE(Form()->findChild<QMenu*>(QStringLiteral("F1"))->actions().contains(menu->menuAction()), true);
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << action->text();
    QCOMPARE(captions, (QStringList{"自動", "Shift_JIS (CP932)", "UTF-8", "UTF-16"}));
    // Off while no file is open.
    QVERIFY(!menu->menuAction()->isEnabled());

    // A UTF-8 file with one broken byte and no mark is CP932 to detection.
    const QString path = FTemp.filePath(QStringLiteral("broken-utf8.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("名前,A\n佐藤,1\n").toUtf8() + "\xFF" + QStringLiteral("鈴木,2\n").toUtf8());
    }
    QStringList boxes;
    OpenThroughDialog(path, &boxes);
    // Detection took the file for CP932, and the automatic choice is checked.
    QCOMPARE(EncodingText(), QStringLiteral("Shift_JIS (CP932)"));
    QVERIFY(menu->menuAction()->isEnabled());
    QVERIFY(Action("ActionFileReopenAuto")->isChecked());

    boxes.clear();
    {
        TMessageBoxes shown;
        // Reopening in UTF-8 reads it again with that choice; it is modal-free until its warning
        // box.
        Action("ActionFileReopenUtf8")->trigger();
        WaitForRead();
        boxes = shown.Texts;
    }
    QCOMPARE(EncodingText(), QStringLiteral("UTF-8"));
    QCOMPARE(Labels(), (QStringList{"佐藤", "鈴木"}));
    // The stray byte is skipped in UTF-8, leaving 2 persons and 1 item.
    QCOMPARE(StatusText(), QStringLiteral("2 人 x 1 項目を読み込みました。読み飛ばしたバイト 1 個 (最初: 3 行目)。"));
    QCOMPARE(boxes,
             QStringList{QStringLiteral("警告|ファイル '%1' の一部を読み込めませんでした。\n"
                                        "UTF-8 の文字でないバイト 1 個を読み飛ばしました (最初: 3 行目)。")
                             .arg(path)});
    QVERIFY(Action("ActionFileReopenUtf8")->isChecked());
    QVERIFY(!Action("ActionFileReopenAuto")->isChecked());

    // The file gone: a warning, and the UTF-8 table stays with its check.
    QVERIFY(QFile::remove(path));
    {
        TMessageBoxes shown;
        Action("ActionFileReopenCp932")->trigger();
        WaitForRead();
        QCOMPARE(shown.Texts.size(), 1);
    }
    QCOMPARE(Labels(), (QStringList{"佐藤", "鈴木"}));
    QCOMPARE(EncodingText(), QStringLiteral("UTF-8"));
    QVERIFY(Action("ActionFileReopenUtf8")->isChecked());
    // The checked choice stays UTF-8, matching the table that is still shown.
    QVERIFY(!Action("ActionFileReopenCp932")->isChecked());
}

QString TFormMainTest::WriteFile(const char* name, const QByteArray& text)
{
    const QString path = FTemp.filePath(QString::fromLatin1(name));
    QFile file(path);
    // An empty path comes back on failure; passed to OpenThroughDialog it cancels the dialog, and
    // the checks after it fail.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

void TFormMainTest::closeAsksOnlyWhileResultsWouldBeLost()
{
    OpenThroughDialog(Fixture("people.csv"));
    Action("ActionCalcItemCheck")->trigger();
    Action("ActionCalcStart")->trigger();
    QCOMPARE(ResultsWindows().size(), 1);
    QPointer<TFormCalc> results = ResultsWindows().front();
    // The result must be complete to count as unsaved.
    QTRY_COMPARE(results->GetState(), TCalcState::Finished);

    // An unsaved result: No keeps both windows.
    QStringList questions;
    {
        TModalHandler<QMessageBox> no([&questions](QMessageBox* box) {
            questions << box->text();
            // No is the default button, so Enter keeps the windows.
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            box->button(QMessageBox::No)->click();
        });
        // close returns false when the question is answered No.
        QVERIFY(!Form()->close());
        QCOMPARE(no.Count(), 1);
    }
    QCOMPARE(questions, QStringList{QStringLiteral("保存していない結果 1 件があります。終了しますか?")});
    QVERIFY(Form()->isVisible());
    QVERIFY(!results.isNull() && results->isVisible());

    // Saved, nothing is lost: the window closes without a question.
    SaveResults(results, FTemp.filePath(QStringLiteral("saved.csv")));
    // The file is written in the background.
    QTRY_VERIFY(!results->HasUnsavedResult());
    TMessageBoxes boxes;
    // With nothing running or unsaved the close goes through without a box.
    QVERIFY(Form()->close());
    QCOMPARE(boxes.Texts, QStringList());
}

void TFormMainTest::closeQuestionCountsBoth_data()
{
    QTest::addColumn<int>("running");
    QTest::addColumn<int>("unsaved");
    QTest::addColumn<QString>("question");
    // With nothing running and nothing unsaved there is no question: the text is empty.
    QTest::newRow("nothing") << 0 << 0 << QString();
    QTest::newRow("running") << 2 << 0 << QStringLiteral("計算中 2 件があります。終了しますか?");
    QTest::newRow("unsaved") << 0 << 1 << QStringLiteral("保存していない結果 1 件があります。終了しますか?");
    QTest::newRow("both") << 2 << 1 << QStringLiteral("計算中 2 件、保存していない結果 1 件があります。終了しますか?");
}

void TFormMainTest::closeQuestionCountsBoth()
{
    QFETCH(int, running);
    QFETCH(int, unsaved);
    QFETCH(QString, question);
    // The static method builds the question from the two counts alone, without a window.
    QCOMPARE(TFormMain::CloseQuestion(running, unsaved), question);
}

void TFormMainTest::keyboardFollowsTheScreenAndStarts()
{
    OpenThroughDialog(Fixture("people.csv"));
    Form()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form()));
    // Tab walks the window as it shows: from the table (which Tab leaves at
    // once) down the panel to the start button. (The least number takes
    // part while answers are left out.)
    Form()->findChild<QComboBox*>(QStringLiteral("ComboBoxMissing"))->setCurrentIndex(1);
    Grid()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Grid()));
    QStringList order;
    // Records the focused widget and presses Tab from it, nine times.
    for (int i = 0; i < 9; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Tab leaves the grid at once and walks down the panel to the start button.
    QCOMPARE(order,
             (QStringList{"CsvDataGrid", "ListBoxHeaders", "SpeedButton1", "SpeedButton2", "ComboBoxCalcType",
                          "ComboBoxMissing", "SpinEditMinItems", "ComboBoxScaling", "BitBtn1"}));

    // Enter on the button, and Alt+R anywhere, start a calculation.
    const struct {
        const char* how;
        std::function<void()> press;
    } starts[] = {
        {"Enter",
         [this] {
             auto* start = Form()->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
             start->setFocus();
             QTest::keyClick(start, Qt::Key_Return);
         }},
        {"Alt+R",
         [this] {
             // The first start's results window has come to the front.
             Form()->activateWindow();
             QVERIFY(QTest::qWaitForWindowActive(Form()));
             Items()->setFocus();
             QTest::keyClick(Form(), Qt::Key_R, Qt::AltModifier);
         }},
    };
    Action("ActionCalcItemCheck")->trigger();
    // Counts results windows: each start must add exactly one.
    int expected = 0;
    for (const auto& start : starts) {
        start.press();
        // A mnemonic clicks the button as a short animation, then starts.
        QTRY_VERIFY2(ResultsWindows().size() == expected + 1, start.how);
        ++expected;
    }
}

void TFormMainTest::everyControlHasAnAccessibleName()
{
    OpenThroughDialog(Fixture("people.csv"));
    QStringList unnamed;
    for (QWidget* widget : Form()->findChildren<QWidget*>()) {
        // Only controls that are visible and reached by Tab are checked.
        if (!widget->isVisibleTo(Form()) || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        // The editor inside a spin box speaks for it through the box.
        if (qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) != nullptr)
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        // A name of blanks only counts as no name.
        if (accessible == nullptr || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << widget->objectName() + QLatin1Char('/') + QString::fromLatin1(widget->metaObject()->className());
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char(' '))));
}

void TFormMainTest::blankCellsShowAndCopyEmpty()
{
    OpenThroughDialog(Fixture("gaps.csv"));
    const QAbstractItemModel* model = Grid()->model();
    // 鈴木 left 数学 empty; 高橋 left 数学 blank and wrote x for 英語.
    const struct {
        int row, col;
        QString text;
        bool blank;
    } cells[] = {
        {0, 1, Num("2"), false}, {1, 1, QString(), true}, {2, 1, QString(), true},
        {2, 2, QString(), true}, {3, 1, Num("1"), false},
    };
    for (const auto& cell : cells) {
        const QModelIndex index = model->index(cell.row, cell.col);
        QCOMPARE(index.data().toString(), cell.text);
        QCOMPARE(index.data(Qt::ToolTipRole).toString().isEmpty(), !cell.blank);
    }
    // The tooltip tells how the blank is counted under the rule chosen.
    const QModelIndex blank = model->index(1, 1);
    QVERIFY(blank.data(Qt::ToolTipRole).toString().contains(QStringLiteral("0 として計算")));
    // Missing index 1 is pairwise, and the tooltip follows the rule at once.
    Form()->findChild<QComboBox*>(QStringLiteral("ComboBoxMissing"))->setCurrentIndex(1);
    QVERIFY(blank.data(Qt::ToolTipRole).toString().contains(QStringLiteral("ペアごとに除外")));

    // Copied, a blank is an empty field, alone and in the whole table.
    Grid()->setCurrentIndex(blank);
    // The copy actions are children of the grid.
    Grid()->findChild<QAction*>(QStringLiteral("ActionCopyCell"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    // A sentinel text: the whole-table copy is done once the clipboard no longer holds it.
    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    Grid()->findChild<QAction*>(QStringLiteral("ActionCopyTable"))->trigger();
    // The whole table is copied in the background.
    QTRY_VERIFY(QGuiApplication::clipboard()->text() != QStringLiteral("-"));
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.value(2).split(QLatin1Char('\t')),
             (QStringList{QStringLiteral("鈴木"), Num("1"), QString(), Num("3")}));
    QCOMPARE(lines.value(3).split(QLatin1Char('\t')),
             (QStringList{QStringLiteral("高橋"), Num("2"), QString(), QString()}));
}

void TFormMainTest::columnsFitNumbersAndLongLabelsStayInBounds()
{
    // A label of 96 characters, far wider than a fair share of the window.
    const QByteArray longLabel = QString(96, QChar(u'長')).toUtf8();
    const QString path =
        WriteFile("wide.csv", "名前,回答者00001,回答者00002\n" + longLabel + ",1234567.891,2\nB,3,-0.000123456\n");
    OpenThroughDialog(path);
    const QFontMetrics metrics(Grid()->font());
    // Every number is whole in its column.
    const QAbstractItemModel* model = Grid()->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString text = model->index(r, c).data().toString();
            // Each column is at least 4 pixels wider than the widest text in it.
            QVERIFY2(Grid()->columnWidth(c) >= metrics.horizontalAdvance(text) + 4, qPrintable(text));
        }
    }
    // Column names are elided in the middle, so that their ends stay; the
    // tooltip gives them whole.
    QCOMPARE(Grid()->horizontalHeader()->textElideMode(), Qt::ElideMiddle);
    QCOMPARE(model->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("回答者00002"));
    // The long label takes no more than its share of the grid, and values stay in sight.
    QHeaderView* labels = Grid()->verticalHeader();
    // The label column takes at most 40 % of the grid, one pixel allowed for rounding.
    QVERIFY(labels->width() <= Grid()->width() * 0.4 + 1);
    // The first value column ends inside the visible area, despite the long label.
    QVERIFY(Grid()->columnViewportPosition(0) + Grid()->columnWidth(0) <= Grid()->viewport()->width());
    QCOMPARE(model->headerData(0, Qt::Vertical, Qt::ToolTipRole).toString(), QString::fromUtf8(longLabel));
    // A wider window gives the labels more.
    const int before = labels->width();
    // 200 pixels wider: the label column must grow with it.
    Form()->resize(Form()->width() + 200, Form()->height());
    QTRY_VERIFY(labels->width() > before);
}

void TFormMainTest::leastSharedItemsAboveTickedItemsWarns()
{
    OpenThroughDialog(Fixture("people.csv"));
    Items()->item(0)->setCheckState(Qt::Checked);
    Items()->item(2)->setCheckState(Qt::Checked);
    Form()->findChild<QComboBox*>(QStringLiteral("ComboBoxMissing"))->setCurrentIndex(1);
    auto* least = Form()->findChild<QSpinBox*>(QStringLiteral("SpinEditMinItems"));
    // 3 shared answers are needed while only 2 items are ticked, so no pair could get a value.
    least->setValue(3);
    TMessageBoxes boxes;
    Action("ActionCalcStart")->trigger();
    QCOMPARE(boxes.Texts,
             QStringList{QStringLiteral("警告|「共通の回答の最少項目数」(3) が計算対象の項目の数 (2) より多い"
                                        "ため、どのペアにも値が出ません。2 以下にしてください。")});
    QVERIFY(ResultsWindows().isEmpty());
    // The refused start leaves the setting as the user gave it.
    QCOMPARE(least->value(), 3);  // the setting stays the user's
    // As many as are ticked is fine.
    least->setValue(2);
    Action("ActionCalcStart")->trigger();
    QCOMPARE(ResultsWindows().size(), 1);
}

void TFormMainTest::scalingHintFollowsTheTickedItems_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("measure");
    QTest::addColumn<int>("scaling");
    // measure and scaling are indices into their combo boxes: scaling 0 is none, 1 z scores, 2 the
    // 0-1 range.
    QTest::addColumn<QString>("hint");  // a word of the hint, empty for none
    // Height in cm beside a 1-5 score.
    const QByteArray units = "名前,身長,満足度\nA,145,1\nB,190,5\nC,170,3\nD,160,4\n";
    // Scores of 0 to 100: value similarity near 0 for every pair.
    const QByteArray scores = "名前,一,二,三\nA,43,51,30\nB,63,64,51\nC,71,70,68\nD,61,63,45\nE,81,78,56\n";
    // Answers 1 to 5.
    const QByteArray likert = "名前,一,二,三\nA,1,2,3\nB,2,4,5\nC,3,2,1\nD,5,3,2\n";
    QTest::newRow("units, value") << units << 0 << 0 << QStringLiteral("10 倍");
    QTest::newRow("units, tendency") << units << 1 << 0 << QStringLiteral("10 倍");
    QTest::newRow("units, z-scores chosen") << units << 0 << 1 << QString();
    QTest::newRow("scores, value") << scores << 0 << 0 << QStringLiteral("0 近く");
    QTest::newRow("scores, tendency") << scores << 1 << 0 << QString();
    QTest::newRow("scores, 0-1 range chosen") << scores << 0 << 2 << QString();
    QTest::newRow("likert") << likert << 0 << 0 << QString();
}

void TFormMainTest::scalingHintFollowsTheTickedItems()
{
    QFETCH(QByteArray, table);
    QFETCH(int, measure);
    QFETCH(int, scaling);
    QFETCH(QString, hint);
    OpenThroughDialog(WriteFile("hint.csv", table));
    auto* label = Form()->findChild<QLabel*>(QStringLiteral("LabelScalingHint"));
    auto* scalingBox = Form()->findChild<QComboBox*>(QStringLiteral("ComboBoxScaling"));
    Form()->findChild<QComboBox*>(QStringLiteral("ComboBoxCalcType"))->setCurrentIndex(measure);
    scalingBox->setCurrentIndex(scaling);
    // With nothing ticked the hint is hidden.
    QVERIFY(!label->isVisibleTo(Form()));  // nothing ticked, nothing to advise
    Action("ActionCalcItemCheck")->trigger();
    // Ticking all items shows the hint only in the rows that expect one.
    QCOMPARE(label->isVisibleTo(Form()), !hint.isEmpty());
    if (!hint.isEmpty()) {
        QVERIFY2(label->text().contains(hint), qPrintable(label->text()));
        // Each hint also points to z scores.
        QVERIFY(label->text().contains(QStringLiteral("z 得点")));
    }
    // The hint advises only; it never changes the chosen scaling.
    QCOMPARE(scalingBox->currentIndex(), scaling);  // advice only
    Action("ActionCalcItemCheckNO")->trigger();
    // Unticking every item hides the hint again.
    QVERIFY(!label->isVisibleTo(Form()));
}

void TFormMainTest::helpMenuShowsGuideAndVersion()
{
    auto* help = Form()->findChild<QMenu*>(QStringLiteral("MenuHelp"));
    QVERIFY(help != nullptr);
    QCOMPARE(help->title(), QStringLiteral("ヘルプ(&H)"));
    // Exactly two entries: the guide and the version box.
    QCOMPARE(help->actions().size(), 2);
    QCOMPARE(help->actions().at(0)->text(), QStringLiteral("使い方(&U)"));
    QCOMPARE(help->actions().at(1)->text(), QStringLiteral("バージョン情報(&A)"));

    help->actions().at(0)->trigger();
    auto* guide = Form()->findChild<QWidget*>(QStringLiteral("FormHelp"));
    QVERIFY(guide != nullptr);
    QTRY_VERIFY(guide->isVisible());
    auto* text = guide->findChild<QTextBrowser*>(QStringLiteral("TextBrowserGuide"));
    const QString shown = text->toPlainText();
    for (const char* words : {"Tavrin 使い方", "値近似性", "傾向近似性", "空欄の扱い", "z 得点", "tavrin-matrix"})
        QVERIFY2(shown.contains(QString::fromUtf8(words)), words);
    // A second time the same window comes forward.
    help->actions().at(0)->trigger();
    // A second trigger makes no second guide: one text browser in all.
    QCOMPARE(Form()->findChildren<QTextBrowser*>().size(), 1);

    QString about;
    TModalHandler<QMessageBox> box([&about](QMessageBox* shownBox) {
        about = shownBox->windowTitle() + QLatin1Char('|') + shownBox->text();
        shownBox->button(QMessageBox::Ok)->click();
    });
    help->actions().at(1)->trigger();
    QTRY_COMPARE(box.Count(), 1);
    // The version box is recorded as "title|text" like the other boxes.
    QVERIFY2(about.startsWith(QStringLiteral("バージョン情報|")), qPrintable(about));
    QVERIFY(about.contains(QStringLiteral("バージョン")));
}

void TFormMainTest::resultsWindowsTellTheirRunsApart()
{
    OpenThroughDialog(Fixture("people.csv"));
    Action("ActionCalcItemCheck")->trigger();
    auto* measure = Form()->findChild<QComboBox*>(QStringLiteral("ComboBoxCalcType"));
    Action("ActionCalcStart")->trigger();
    measure->setCurrentIndex(1);
    Action("ActionCalcStart")->trigger();
    const QList<TFormCalc*> windows = ResultsWindows();
    QCOMPARE(windows.size(), 2);
    for (TFormCalc* window : windows)
        QTRY_COMPARE(window->GetState(), TCalcState::Finished);
    // Each title names the measure and the input file.
    QCOMPARE(windows[0]->windowTitle(), QStringLiteral("値近似性 - people.csv - 計算結果"));
    QCOMPARE(windows[1]->windowTitle(), QStringLiteral("傾向近似性 - people.csv - 計算結果"));
    // Each steps off the one before, and the first off the main window:
    // every title bar stays in sight.
    const QPoint main = Form()->frameGeometry().topLeft();
    const QPoint first = windows[0]->frameGeometry().topLeft();
    const QPoint second = windows[1]->frameGeometry().topLeft();
    QVERIFY(first != main && second != first && second != main);
    // Each window sits lower than the one before it, so every title bar stays in sight.
    QVERIFY(first.y() > main.y() && second.y() > first.y());
    QCOMPARE(windows[0]->statusBar()->currentMessage(), Finished);

    // Ctrl+S saves, offering the input's name with the measure.
    QString offered;
    // Rejects the save dialog after reading the name it offers.
    TModalHandler<QFileDialog> dialogs([&offered](QFileDialog* dialog) {
        offered = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        dialog->reject();
    });
    windows[1]->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(windows[1]));
    QTest::keyClick(windows[1], Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE(dialogs.Count(), 1);
    // The input's base name, an underscore and the measure, with .csv.
    QCOMPARE(offered, QStringLiteral("people_傾向近似性.csv"));
}

void TFormMainTest::nearestListSaysWhoHasNoValue()
{
    // 高橋 answered one item only: with two shared items needed, no pair of
    // theirs has a value.
    OpenThroughDialog(Fixture("gaps.csv"));
    Action("ActionCalcItemCheck")->trigger();
    Form()->findChild<QComboBox*>(QStringLiteral("ComboBoxMissing"))->setCurrentIndex(1);
    Action("ActionCalcStart")->trigger();
    TFormCalc* results = ResultsWindows().front();
    QTRY_COMPARE(results->GetState(), TCalcState::Finished);
    const auto caption = [results] {
        return results->findChild<QLabel*>(QStringLiteral("LabelNeighbourPerson"))->text();
    };
    // Person 2 is 高橋, who answered only one item, so none of the other 3 has a value with them.
    results->ShowNeighbours(2);
    QCOMPARE(caption(), QStringLiteral("「高橋」に近い人（値のない 3 人を除く）"));
    // Person 0 is 佐藤; only 高橋 lacks a value beside them.
    results->ShowNeighbours(0);
    QCOMPARE(caption(), QStringLiteral("「佐藤」に近い人（値のない 1 人を除く）"));
}

void TFormMainTest::savesTheChosenEncodingAsTheBatchCommand_data()
{
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("warns");
    // A file type and the batch command's matching encoding; the CP932 save warns about labels it
    // cannot hold.
    QTest::newRow("Shift_JIS") << QStringLiteral("CSV (Shift_JIS) (*.csv *.CSV)") << QStringLiteral("cp932") << true;
    QTest::newRow("UTF-8 with mark") << QStringLiteral("CSV UTF-8 (BOM 付き) (*.csv *.CSV)") << QStringLiteral("utf-8")
                                     << false;
}

void TFormMainTest::savesTheChosenEncodingAsTheBatchCommand()
{
    QFETCH(QString, fileType);
    QFETCH(QString, encoding);
    QFETCH(bool, warns);
    // Labels CP932 lacks: a kanji outside it and Hangul.
    const QString input = WriteFile("labels.csv", "名前,一,二\n𠮷田,1,2\n한국,2,4\n鈴木,3,1\n");
    OpenThroughDialog(input);
    Action("ActionCalcItemCheck")->trigger();
    Action("ActionCalcStart")->trigger();
    TFormCalc* results = ResultsWindows().front();
    QTRY_COMPARE(results->GetState(), TCalcState::Finished);

    const QString saved = FTemp.filePath(QStringLiteral("saved-%1.csv").arg(encoding));
    TMessageBoxes boxes;
    {
        TModalHandler<QFileDialog> answer([&](QFileDialog* dialog) {
            // The chosen name filter picks the encoding of the saved file.
            dialog->selectNameFilter(fileType);
            dialog->selectFile(saved);
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(saved);
            static_cast<QDialog*>(dialog)->accept();
        });
        results->findChild<QPushButton*>(QStringLiteral("BtnSaveCsvFile"))->click();
        QTRY_COMPARE(answer.Count(), 1);
    }
    QTRY_VERIFY(QFile::exists(saved) && IsIdle(results));
    // Polled, since the warning comes from the background save.
    QTRY_COMPARE(boxes.Texts.size(), warns ? 1 : 0);
    // The batch command must write the same bytes in the same encoding.
    const QByteArray batch = BatchResult(input, {QStringLiteral("--output-encoding"), encoding},
                                         FTemp.filePath(QStringLiteral("batch.csv")));
    QCOMPARE(ReadAll(saved), batch);
    if (!warns) {
        // The labels survive byte for byte, behind the mark.
        QVERIFY(batch.startsWith("\xEF\xBB\xBF,\xF0\xA0\xAE\xB7\xE7\x94\xB0,\xED\x95\x9C\xEA\xB5\xAD,"));
    }
}

void TFormMainTest::savedGroupsEqualTheBatchCommand_data()
{
    // linkage is the index in the linkage box, linkageOption the batch command's name for it,
    // groups the number of groups saved.
    QTest::addColumn<int>("linkage");  // its place in the list
    QTest::addColumn<QString>("linkageOption");
    QTest::addColumn<int>("groups");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("encoding");
    const QString shiftJis = QStringLiteral("CSV (Shift_JIS) (*.csv *.CSV)");
    const QString utf8 = QStringLiteral("CSV UTF-8 (BOM 付き) (*.csv *.CSV)");
    QTest::newRow("average, 2, Shift_JIS") << 0 << "average" << 2 << shiftJis << "cp932";
    QTest::newRow("complete, 4, Shift_JIS") << 1 << "complete" << 4 << shiftJis << "cp932";
    QTest::newRow("single, 3, UTF-8") << 2 << "single" << 3 << utf8 << "utf-8";
    QTest::newRow("ward, 3, UTF-8") << 3 << "ward" << 3 << utf8 << "utf-8";
}

void TFormMainTest::savedGroupsEqualTheBatchCommand()
{
    QFETCH(int, linkage);
    QFETCH(QString, linkageOption);
    QFETCH(int, groups);
    QFETCH(QString, fileType);
    QFETCH(QString, encoding);
    QByteArray text = "名前,一,二,三\n";
    for (int r = 1; r <= 12; ++r)
        text += "人" + QByteArray::number(r) + ',' + QByteArray::number(r * 37 % 23) + ',' +
            QByteArray::number(r * r % 17) + ',' + QByteArray::number((r * 11 + 5) % 29) + '\n';
    const QString input = WriteFile("groups.csv", text);
    OpenThroughDialog(input);
    Action("ActionCalcItemCheck")->trigger();
    Action("ActionCalcStart")->trigger();
    TFormCalc* results = ResultsWindows().front();
    QTRY_COMPARE(results->GetState(), TCalcState::Finished);
    // The linkage is chosen after the run and before the grouping starts.
    results->findChild<QComboBox*>(QStringLiteral("ComboBoxLinkage"))->setCurrentIndex(linkage);
    results->findChild<QPushButton*>(QStringLiteral("BtnGroupStart"))->click();
    // Waits until the grouping has ended and produced groups.
    QTRY_VERIFY(!results->IsTaskRunning() && !results->GetPersonGroups().empty());
    // The number of groups is set after the grouping, before the save.
    results->findChild<QSpinBox*>(QStringLiteral("SpinBoxGroups"))->setValue(groups);

    const QString saved = FTemp.filePath(QStringLiteral("groups-%1-%2.csv").arg(linkageOption).arg(groups));
    {
        TModalHandler<QFileDialog> answer([&](QFileDialog* dialog) {
            dialog->selectNameFilter(fileType);
            dialog->selectFile(saved);
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(saved);
            static_cast<QDialog*>(dialog)->accept();
        });
        results->findChild<QPushButton*>(QStringLiteral("BtnSaveGroups"))->click();
        QTRY_COMPARE(answer.Count(), 1);
    }
    QTRY_VERIFY(QFile::exists(saved) && !results->IsTaskRunning());
    const QByteArray batch =
        BatchResult(input,
                    {QStringLiteral("--groups"), QString::number(groups), QStringLiteral("--linkage"), linkageOption,
                     QStringLiteral("--output-encoding"), encoding},
                    FTemp.filePath(QStringLiteral("groups-batch.csv")));
    QCOMPARE(ReadAll(saved), batch);
    // The saved file holds a person,group section.
    QVERIFY(batch.contains("person,group\r\n"));
}

#include "TFormMainTest.moc"
