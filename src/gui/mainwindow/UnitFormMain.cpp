/*
 * Builds the main window and drives both reading a CSV file and starting a calculation. The open
 * command, a drop, a command-line argument and a reopen in another encoding all end in
 * OpenCsvFile. It runs the parse and the data set build on the task panel and hands the result to
 * ShowReadOutcome. Only a read that loaded and fit replaces FDataSet, FFileName and FReadEncoding.
 * While the panel is busy, SetReading turns off the commands that start a read or use the lists,
 * and closing cancels the read and waits for it. Starting a calculation copies the ticked items
 * and settings into a new results window.
 */
#include "mainwindow/UnitFormMain.h"

#include "ErrorWords.h"
#include "ReadWords.h"
#include "calc/PrepareCalculation.h"
#include "calc/ScalingHint.h"
#include "common/MessageDlg.h"
#include "common/TApplication.h"
#include "common/TCursorHourGlass.h"
#include "common/TLastFolder.h"
#include "common/TTableCopy.h"
#include "common/TTaskPanel.h"
#include "data/BuildDataSet.h"
#include "data/EDataSetTooLarge.h"
#include "mainwindow/TCsvDataGrid.h"
#include "mainwindow/TFormHelp.h"
#include "read/TCsv.h"
#include "resultswindow/TRunSettings.h"
#include "resultswindow/UnitFormCalc.h"
#include "sys/EMemoryShort.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Cleared by the destructor when it still points to this window.
TFormMain* FormMain = nullptr;

namespace {

// The starting client area: the panel gets 180 of the 592 pixels and the grid the other 412.
constexpr int ClientWidth = 592;
constexpr int ClientHeight = 434;
constexpr int PanelWidth = 180;

// The reader tells its progress after this many further bytes.
constexpr std::size_t ProgressBytes = std::size_t{1} << 20;

// The name the open command reads for the name typed in its dialog: ".CSV"
// is added only to a name without an extension that does not name a file
// as it stands.
QString WithDefaultSuffix(const QString& typed)
{
    const QFileInfo info(typed);
    // "data" with no such file becomes "data.CSV"; "data.txt", an existing "data" or a symbolic
    // link named "data" stay as typed.
    if (!info.suffix().isEmpty() || info.exists() || info.isSymLink())
        return typed;
    return typed + QStringLiteral(".CSV");
}

QAction* MakeAction(QObject* owner, const char* name, const QString& caption)
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}  // namespace

// The data set starts as an empty snapshot rather than null, so FDataSet can be dereferenced
// before any file is read.
TFormMain::TFormMain(TNumberFormat format, QWidget* owner)
    : QMainWindow(owner), FNumberFormat(format), FDataSet(std::make_shared<const TDataSet>())
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Tavrin"));

    // Actions come first, because the menus, the toolbar and the panel's buttons are built from
    // them.
    CreateActions();
    CreateMenuAndToolBar();

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    LabelReadAccount = new QLabel(StatusBar1);
    LabelReadAccount->setObjectName(QStringLiteral("LabelReadAccount"));
    // The account of the last read stays; hints of the commands cover it
    // while the mouse is on them.
    StatusBar1->addWidget(LabelReadAccount, 1);
    // The encoding the open file was read in.
    LabelEncoding = new QLabel(StatusBar1);
    LabelEncoding->setObjectName(QStringLiteral("LabelEncoding"));
    // A file being read shows its progress and a cancel button here.
    TaskPanel = new TTaskPanel(StatusBar1);
    // The panel's busy state decides which commands are on (SetReading).
    connect(TaskPanel, &TTaskPanel::BusyChanged, this, &TFormMain::SetReading);
    // A close that was put off while a read stopped is carried out here, once the task has ended.
    connect(TaskPanel, &TTaskPanel::Ended, this, [this] {
        if (FCloseWhenIdle)
            close();
    });
    StatusBar1->addPermanentWidget(TaskPanel, 1);
    StatusBar1->addPermanentWidget(LabelEncoding);
    setStatusBar(StatusBar1);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    FCsvDataGrid = new TCsvDataGrid(FNumberFormat, Splitter1);
    FCsvDataGrid->setObjectName(QStringLiteral("CsvDataGrid"));
    // The whole table is copied in the background too.
    FCsvDataGrid->findChild<TTableCopy*>()->SetTaskPanel(TaskPanel);
    FCsvDataGrid->setAccessibleName(QStringLiteral("読み込んだ表"));
    CreatePanel();
    Splitter1->addWidget(FCsvDataGrid);
    Splitter1->addWidget(Panel1);
    // The grid takes what the window gains; the panel keeps its width.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // These are starting sizes only; the stretch factors decide how later resizes are shared.
    Splitter1->setSizes({ClientWidth - PanelWidth, PanelWidth});
    setCentralWidget(Splitter1);

    CreateOpenDialog();
    setAcceptDrops(true);
    // SetTabOrder comes last because it chains the grid and the widgets made by CreatePanel.
    SetTabOrder();

    resize(ClientWidth, ClientHeight + menuBar()->sizeHint().height());
    if (QScreen* screen = this->screen()) {
        // Centres the window on the screen's available area, the part not taken by the desktop's
        // panels.
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

TFormMain::~TFormMain()
{
    // A copy still running reads the grid's model: it stops first.
    delete TaskPanel;
    // Only clears the global when it still names this window, so a pointer to another main window
    // is left alone.
    if (FormMain == this)
        FormMain = nullptr;
}

void TFormMain::CreateActions()
{
    ActionFileOpenCsv = MakeAction(this, "ActionFileOpenCsv", QStringLiteral("CSVファイルを開く(&O)"));
    ActionFileOpenCsv->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    ActionFileOpenCsv->setIcon(QIcon(QStringLiteral(":/icons/open-csv.png")));
    ActionFileOpenCsv->setToolTip(QStringLiteral("CSVファイルを開く"));
    ActionFileOpenCsv->setStatusTip(QStringLiteral("CSVファイルを開く"));
    connect(ActionFileOpenCsv, &QAction::triggered, this, &TFormMain::ActionFileOpenCsvExecute);

    ActionFileClose = MakeAction(this, "ActionFileClose", QStringLiteral("閉じる(&X)"));
    ActionFileClose->setToolTip(QStringLiteral("閉じる"));
    ActionFileClose->setStatusTip(QStringLiteral("閉じる"));
    connect(ActionFileClose, &QAction::triggered, this, &TFormMain::ActionFileCloseExecute);

    // Alt+R starts as well as the button and Enter on it.
    ActionCalcStart = MakeAction(this, "ActionCalcStart", QStringLiteral("計算開始(&R)"));
    connect(ActionCalcStart, &QAction::triggered, this, &TFormMain::ActionCalcStartExecute);

    ActionCalcItemCheck = MakeAction(this, "ActionCalcItemCheck", QStringLiteral("すべてチェックする"));
    connect(ActionCalcItemCheck, &QAction::triggered, this, &TFormMain::ActionCalcItemCheckExecute);

    ActionCalcItemCheckNO = MakeAction(this, "ActionCalcItemCheckNO", QStringLiteral("すべてのチェックを外す"));
    connect(ActionCalcItemCheckNO, &QAction::triggered, this, &TFormMain::ActionCalcItemCheckNOExecute);

    // The encodings the open file may be read again in; the one it was read
    // in last is checked.
    ActionGroupReopen = new QActionGroup(this);
    ActionGroupReopen->setObjectName(QStringLiteral("ActionGroupReopen"));
    // Each reopen action carries its encoding as int data, which UpdateReopenMenu compares to
    // check the one last used. Triggering it passes the encoding straight to
    // ActionFileReopenExecute.
    const auto makeReopen = [this](const char* name, const QString& caption, TEncodingChoice encoding) {
        QAction* action = MakeAction(this, name, caption);
        action->setCheckable(true);
        action->setData(static_cast<int>(encoding));
        ActionGroupReopen->addAction(action);
        connect(action, &QAction::triggered, this, [this, encoding] { ActionFileReopenExecute(encoding); });
        return action;
    };
    ActionFileReopenAuto = makeReopen("ActionFileReopenAuto", QStringLiteral("自動"), TEncodingChoice::Auto);
    ActionFileReopenCp932 =
        makeReopen("ActionFileReopenCp932", QStringLiteral("Shift_JIS (CP932)"), TEncodingChoice::Cp932);
    ActionFileReopenUtf8 = makeReopen("ActionFileReopenUtf8", QStringLiteral("UTF-8"), TEncodingChoice::Utf8);
    ActionFileReopenUtf16 = makeReopen("ActionFileReopenUtf16", QStringLiteral("UTF-16"), TEncodingChoice::Utf16);

    ActionHelpGuide = MakeAction(this, "ActionHelpGuide", QStringLiteral("使い方(&U)"));
    ActionHelpGuide->setShortcut(QKeySequence::HelpContents);
    ActionHelpGuide->setStatusTip(QStringLiteral("Tavrin の使い方を表示します"));
    connect(ActionHelpGuide, &QAction::triggered, this, &TFormMain::ActionHelpGuideExecute);
    ActionHelpAbout = MakeAction(this, "ActionHelpAbout", QStringLiteral("バージョン情報(&A)"));
    connect(ActionHelpAbout, &QAction::triggered, this, &TFormMain::ActionHelpAboutExecute);

    // Shortcuts work wherever the focus is in this window.
    addActions({ActionFileOpenCsv, ActionFileClose, ActionCalcStart, ActionCalcItemCheck, ActionCalcItemCheckNO,
                ActionHelpGuide});
}

void TFormMain::CreateMenuAndToolBar()
{
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    F1 = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    F1->setObjectName(QStringLiteral("F1"));
    F1->addAction(ActionFileOpenCsv);
    MenuFileReopen = F1->addMenu(QStringLiteral("文字コードを指定して開き直す"));
    MenuFileReopen->setObjectName(QStringLiteral("MenuFileReopen"));
    MenuFileReopen->addActions(ActionGroupReopen->actions());
    MenuFileReopen->menuAction()->setEnabled(false);  // until a file is open
    F1->addSeparator()->setObjectName(QStringLiteral("N1"));
    F1->addAction(ActionFileClose);
    MenuHelp = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    MenuHelp->setObjectName(QStringLiteral("MenuHelp"));
    MenuHelp->addAction(ActionHelpGuide);
    MenuHelp->addAction(ActionHelpAbout);

    ActionToolBar1 = new QToolBar(this);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setMovable(false);
    ActionToolBar1->setFloatable(false);
    ActionToolBar1->setIconSize(QSize(16, 16));
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // With its toggle action hidden, the toolbar cannot be switched off from the window's context
    // menu.
    ActionToolBar1->toggleViewAction()->setVisible(false);
    ActionToolBar1->addAction(ActionFileOpenCsv);
    addToolBar(Qt::TopToolBarArea, ActionToolBar1);
}

void TFormMain::CreatePanel()
{
    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* labelLayout = new QHBoxLayout(Panel2);
    labelLayout->setContentsMargins(2, 4, 2, 2);
    Label1 = new QLabel(QStringLiteral("計算対象の項目(&C)"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    labelLayout->addWidget(Label1);

    ListBoxHeaders = new QListWidget(Panel1);
    ListBoxHeaders->setObjectName(QStringLiteral("ListBoxHeaders"));
    ListBoxHeaders->setSelectionMode(QAbstractItemView::SingleSelection);
    // Uniform sizes let the list skip measuring each item, which counts when a file has many
    // header entries.
    ListBoxHeaders->setUniformItemSizes(true);
    // The label's &C mnemonic moves the focus to the list.
    Label1->setBuddy(ListBoxHeaders);
    ListBoxHeaders->setAccessibleName(QStringLiteral("計算対象の項目"));

    Panel3 = new QWidget(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    // As tall as its commands need.
    Panel3->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* commandLayout = new QVBoxLayout(Panel3);
    commandLayout->setContentsMargins(2, 2, 3, 2);
    commandLayout->setSpacing(2);

    const auto makeSpeedButton = [this](const char* name, QAction* action) {
        auto* button = new QToolButton(Panel3);
        button->setObjectName(QString::fromLatin1(name));
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFixedHeight(22);
        return button;
    };
    SpeedButton1 = makeSpeedButton("SpeedButton1", ActionCalcItemCheck);
    SpeedButton2 = makeSpeedButton("SpeedButton2", ActionCalcItemCheckNO);

    ComboBoxCalcType = new QComboBox(Panel3);
    ComboBoxCalcType->setObjectName(QStringLiteral("ComboBoxCalcType"));
    ComboBoxCalcType->setEditable(false);
    ComboBoxCalcType->addItems({QStringLiteral("値近似性"), QStringLiteral("傾向近似性")});
    ComboBoxCalcType->setCurrentIndex(0);
    ComboBoxCalcType->setAccessibleName(QStringLiteral("類似度の種類"));

    BitBtn1 = new QPushButton(ActionCalcStart->text(), Panel3);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAccessibleName(QStringLiteral("計算開始"));
    BitBtn1->setFixedHeight(25);
    // Enter on the button starts, as Space does.
    BitBtn1->setAutoDefault(true);
    // The button only triggers the action, so a click, Enter and Alt+R all run the same code. The
    // changed connection keeps the button's enabled state in step with the action, which
    // SetReading toggles.
    connect(BitBtn1, &QPushButton::clicked, ActionCalcStart, &QAction::trigger);
    connect(ActionCalcStart, &QAction::changed, BitBtn1, [this] { BitBtn1->setEnabled(ActionCalcStart->isEnabled()); });

    commandLayout->addWidget(SpeedButton1);
    commandLayout->addWidget(SpeedButton2);
    // The settings of a calculation besides its measure, each under its caption.
    const auto addSetting = [this, commandLayout](QLabel*& label, const char* name, const QString& caption,
                                                  QWidget* field) {
        label = new QLabel(caption, Panel3);
        label->setObjectName(QString::fromLatin1(name));
        label->setBuddy(field);
        // Named by its caption, without the mnemonic.
        field->setAccessibleName(QString(caption).remove(QRegularExpression(QStringLiteral("\\(&.\\)$"))));
        commandLayout->addWidget(label);
        commandLayout->addWidget(field);
    };
    ComboBoxMissing = new QComboBox(Panel3);
    ComboBoxMissing->setObjectName(QStringLiteral("ComboBoxMissing"));
    ComboBoxMissing->addItems({QStringLiteral("0 として計算"), QStringLiteral("ペアごとに除外")});
    ComboBoxMissing->setCurrentIndex(0);
    SpinEditMinItems = new QSpinBox(Panel3);
    SpinEditMinItems->setObjectName(QStringLiteral("SpinEditMinItems"));
    SpinEditMinItems->setRange(1, 1000000);
    SpinEditMinItems->setValue(2);
    // The least number only counts when answers are left out.
    SpinEditMinItems->setEnabled(false);
    // Index 1 is "ペアごとに除外": it enables the least item count and switches the grid's tooltips to
    // Pairwise; index 0 turns them back to Zero.
    connect(ComboBoxMissing, &QComboBox::currentIndexChanged, SpinEditMinItems, [this](int index) {
        SpinEditMinItems->setEnabled(index == 1);
        // The grid's empty cells tell how they are counted.
        FCsvDataGrid->SetMissingRule(index == 1 ? TMissingRule::Pairwise : TMissingRule::Zero);
    });
    ComboBoxScaling = new QComboBox(Panel3);
    ComboBoxScaling->setObjectName(QStringLiteral("ComboBoxScaling"));
    ComboBoxScaling->addItems({QStringLiteral("なし"), QStringLiteral("z 得点"), QStringLiteral("0-1 範囲")});
    ComboBoxScaling->setCurrentIndex(0);
    ComboBoxArithmetic = new QComboBox(Panel3);
    ComboBoxArithmetic->setObjectName(QStringLiteral("ComboBoxArithmetic"));
    ComboBoxArithmetic->addItems({QStringLiteral("仕様どおり (80 ビット)"), QStringLiteral("正確な値")});
    ComboBoxArithmetic->setCurrentIndex(0);

    commandLayout->addWidget(ComboBoxCalcType);
    addSetting(LabelMissing, "LabelMissing", QStringLiteral("空欄の扱い(&M)"), ComboBoxMissing);
    addSetting(LabelMinItems, "LabelMinItems", QStringLiteral("共通の回答の最少項目数(&N)"), SpinEditMinItems);
    addSetting(LabelScaling, "LabelScaling", QStringLiteral("項目の標準化(&S)"), ComboBoxScaling);
    addSetting(LabelArithmetic, "LabelArithmetic", QStringLiteral("計算精度(&P)"), ComboBoxArithmetic);
    LabelScalingHint = new QLabel(Panel3);
    LabelScalingHint->setObjectName(QStringLiteral("LabelScalingHint"));
    LabelScalingHint->setWordWrap(true);
    LabelScalingHint->setTextFormat(Qt::PlainText);
    LabelScalingHint->setContentsMargins(2, 0, 2, 2);
    LabelScalingHint->hide();
    commandLayout->addWidget(LabelScalingHint);
    // The hint is worked out again whenever a tick, the measure or the scaling changes;
    // ShowDataSet also asks for it after each read.
    connect(ListBoxHeaders, &QListWidget::itemChanged, this, &TFormMain::UpdateScalingHint);
    connect(ComboBoxCalcType, &QComboBox::currentIndexChanged, this, &TFormMain::UpdateScalingHint);
    connect(ComboBoxScaling, &QComboBox::currentIndexChanged, this, &TFormMain::UpdateScalingHint);
    commandLayout->addWidget(BitBtn1);
    commandLayout->addStretch(1);

    panelLayout->addWidget(Panel2);
    panelLayout->addWidget(ListBoxHeaders, 1);
    panelLayout->addWidget(Panel3);
}

void TFormMain::CreateOpenDialog()
{
    OpenDialogCsv = new QFileDialog(this);
    OpenDialogCsv->setObjectName(QStringLiteral("OpenDialogCsv"));
    // Qt's own dialog is used instead of the platform's, and AnyFile below lets it return a name
    // that does not exist.
    OpenDialogCsv->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialogCsv->setAcceptMode(QFileDialog::AcceptOpen);
    // A name that does not exist is accepted; reading it then reports the
    // failure. The default suffix is added after the dialog, and only where
    // the name needs it (WithDefaultSuffix).
    OpenDialogCsv->setFileMode(QFileDialog::AnyFile);
    OpenDialogCsv->setNameFilters({QStringLiteral("CSVファイル(*.CSV *.csv)"), QStringLiteral("すべてのファイル(*)")});
}

void TFormMain::ActionFileOpenCsvExecute()
{
    // The dialog starts in the folder TLastFolder holds, which OpenCsvFile updates on every
    // attempt.
    TLastFolder::StartIn(OpenDialogCsv);
    if (OpenDialogCsv->exec() != QDialog::Accepted)
        return;
    const QStringList files = OpenDialogCsv->selectedFiles();
    if (files.isEmpty())
        return;
    // Only the first selected name is read.
    const QString fileName = WithDefaultSuffix(files.front());
    TApplication::Guard([&] { OpenCsvFile(fileName); });
}

QString TFormMain::DroppedFile(const QMimeData* data) const
{
    // Nothing is dropped into a read under way.
    if (data == nullptr || !data->hasUrls() || !ActionFileOpenCsv->isEnabled())
        return {};
    // Only the first local file among the URLs counts; remote URLs are passed over, and a drop
    // with none gives an empty name.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return {};
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event)
{
    // An unaccepted event makes the drag show that it cannot be dropped here.
    if (DroppedFile(event->mimeData()).isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TFormMain::dragMoveEvent(QDragMoveEvent* event)
{
    // Checked again on every move, because a read may start or end while the drag hovers over the
    // window.
    if (DroppedFile(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TFormMain::dropEvent(QDropEvent* event)
{
    const QString fileName = DroppedFile(event->mimeData());
    if (fileName.isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Read once the drop is over, so that the program the file was dragged
    // from is not kept waiting by the read or its warnings.
    QTimer::singleShot(0, this, [this, fileName] {
        // Checked again, because a read may have started between the drop and this deferred call.
        if (ActionFileOpenCsv->isEnabled())
            TApplication::Guard([&] { OpenCsvFile(fileName); });
    });
}

void TFormMain::OpenFileArgument(const QStringList& arguments)
{
    // Argument 0 is the program itself, so the file is the first argument after it; any further
    // arguments are ignored.
    if (arguments.size() >= 2)
        OpenCsvFile(arguments.at(1));
}

void TFormMain::ActionFileReopenExecute(TEncodingChoice encoding)
{
    // With no file open there is nothing to read again; the reopen menu is off in that state too.
    if (FFileName.isEmpty())
        return;
    const QString fileName = FFileName;
    TApplication::Guard([&] { OpenCsvFile(fileName, encoding); });
}

void TFormMain::UpdateReopenMenu(TEncodingChoice encoding)
{
    // With a file read as UTF-8, only the UTF-8 entry is checked; with none open, the menu is off
    // and nothing is checked.
    MenuFileReopen->menuAction()->setEnabled(!FFileName.isEmpty());
    for (QAction* action : ActionGroupReopen->actions())
        action->setChecked(!FFileName.isEmpty() && action->data().toInt() == static_cast<int>(encoding));
}

void TFormMain::OpenCsvFile(const QString& fileName, TEncodingChoice encoding)
{
    // One read at a time; the commands that start one are off meanwhile.
    if (TaskPanel->IsBusy())
        return;
    // The next open or save dialog starts in this file's folder, even when
    // the file cannot be read.
    TLastFolder::Remember(fileName);
    // QFile::encodeName gives the bytes the local file system expects, which Load takes as a C
    // string.
    const QByteArray nativeName = QFile::encodeName(fileName);
    const TNumberFormat format = FNumberFormat;
    // The work captures only values (the encoded name, the encoding and a copy of the format),
    // never this window, because it runs in the background.
    std::function<TReadOutcome(TTaskControl&)> work = [nativeName, encoding, format](TTaskControl& control) {
        TReadOutcome outcome;
        TCsv csv;
        csv.SetEncoding(encoding);
        // Returning nullopt asks the load to stop; a number asks for the next call after that many
        // more bytes.
        const TCsv::TProgress progress = [&control](std::uint64_t done,
                                                    std::uint64_t total) -> std::optional<std::size_t> {
            if (control.IsCancelled())
                return std::nullopt;
            // An empty file (total 0) reports 0 instead of dividing by zero; 512 KiB done of 2 MiB
            // reports 0.25.
            control.SetProgress(total == 0 ? 0.0 : static_cast<double>(done) / static_cast<double>(total));
            return ProgressBytes;
        };
        // Only regular files: opening a pipe would wait for its writer.
        outcome.Loaded = csv.Load(nativeName.constData(), progress, TCsv::TSources::RegularFiles);
        // A cancelled load is thrown rather than returned, so it goes down the error path of Run
        // and not to ShowReadOutcome.
        if (outcome.Loaded.Error == TCsvLoadError::Cancelled)
            throw ETaskCancelled();
        // A failed load is returned as it is; ShowReadOutcome reports its error and keeps the file
        // that was open.
        if (!outcome.Loaded)
            return outcome;
        // The data set tells no progress of its own.
        control.SetBusy();
        try {
            // A table too large for memory is an outcome, not an error: its figures become text
            // here and are shown as a warning.
            BuildDataSet(csv, format, outcome.DataSet, &outcome.Account);
        } catch (const EDataSetTooLarge& e) {
            outcome.TooLarge = true;
            outcome.TooLargeFigures = Words::MemoryFiguresText(e);
        }
        // A cancel made during the build, which reports no progress, is noticed here.
        control.CheckCancelled();
        return outcome;
    };
    // Runs with the outcome once the work has returned it.
    std::function<void(TReadOutcome&)> done = [this, fileName, encoding](TReadOutcome& outcome) {
        ShowReadOutcome(fileName, encoding, outcome);
    };
    TaskPanel->Run<TReadOutcome>(QStringLiteral("読み込み中"), std::move(work), std::move(done),
                                 [this](const std::exception_ptr& error) {
                                     // The reopen entries go back to the encoding of the file
                                     // still open. The error is then rethrown inside
                                     // TApplication::Guard so that it is reported there.
                                     UpdateReopenMenu(FReadEncoding);
                                     TApplication::Guard([&] { std::rethrow_exception(error); });
                                 });
}

void TFormMain::ShowReadOutcome(const QString& fileName, TEncodingChoice encoding, TReadOutcome& outcome)
{
    // The open data set is replaced only when the file loaded and fit in memory.
    if (outcome.Loaded && !outcome.TooLarge) {
        FDataSet = std::make_shared<const TDataSet>(std::move(outcome.DataSet));
        FFileName = fileName;
        // A read without rows leaves the data set empty, and the window
        // shows exactly that.
        ShowDataSet();
        UpdateTitle();
        LabelReadAccount->setText(QString::fromStdString(Words::ReadAccountStatusText(outcome.Account)));
        LabelEncoding->setText(QString::fromLatin1(EncodingName(outcome.Account.Encoding)));
        // FReadEncoding keeps the choice the user made, possibly Auto, while LabelEncoding shows
        // the encoding the reader settled on.
        FReadEncoding = encoding;
    }
    // Runs in every case, because triggering a reopen entry checks it; a failed reopen must not
    // leave that entry checked.
    UpdateReopenMenu(FReadEncoding);
    // Too large is tested before the load error, because a file that loaded can still fail to fit.
    if (outcome.TooLarge) {
        // The file that was open before stays open.
        ShowWarning(this,
                    QStringLiteral("ファイル '%1' の表はメモリに入りません。\n%2。")
                        .arg(fileName, QString::fromStdString(outcome.TooLargeFigures)));
        return;
    }
    if (!outcome.Loaded) {
        // The file that was open before stays open.
        ShowWarning(this,
                    QStringLiteral("ファイル '%1' を読み込めません。%2。")
                        .arg(fileName, QString::fromStdString(Words::LoadErrorText(outcome.Loaded, true))));
        return;
    }
    const QString warning =
        QString::fromStdString(Words::ReadAccountWarningText(outcome.Account, fileName.toStdString()));
    if (!warning.isEmpty())
        ShowWarning(this, warning);
}

bool TFormMain::IsReading() const
{
    return TaskPanel->IsBusy();
}

void TFormMain::SetReading(bool reading)
{
    // The commands that would start another read or act on the lists the
    // read replaces are off meanwhile.
    for (QAction* action : {ActionFileOpenCsv, ActionCalcStart, ActionCalcItemCheck, ActionCalcItemCheckNO})
        action->setEnabled(!reading);
    // Reopen is off during a read; afterwards it depends on whether a file is open.
    if (reading)
        MenuFileReopen->menuAction()->setEnabled(false);
    else
        UpdateReopenMenu(FReadEncoding);
}

void TFormMain::ShowDataSet()
{
    // The grid and the list both show the new snapshot. The list holds header entries 1.. in
    // order, so list row i is item column i.
    FCsvDataGrid->SetData(FDataSet);
    ListBoxHeaders->clear();
    const TTextList& headers = FDataSet->Headers();
    for (std::size_t i = 1; i < headers.Size(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdU16String(headers[i]));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Every item starts unticked after each read.
        item->setCheckState(Qt::Unchecked);
        ListBoxHeaders->addItem(item);
    }
    // The hint is worked out again for the new data set, now with nothing ticked.
    UpdateScalingHint();
}

void TFormMain::UpdateTitle()
{
    // With no file open the title is the program's name alone; otherwise the file's name, without
    // its folder, comes before it.
    if (FFileName.isEmpty())
        setWindowTitle(QStringLiteral("Tavrin"));
    else
        setWindowTitle(QFileInfo(FFileName).fileName() + QStringLiteral(" - Tavrin"));
}

void TFormMain::SetTabOrder()
{
    // As the window shows them: the table, the item list, the commands and
    // settings from top to bottom, and the start button last.
    const QList<QWidget*> order{FCsvDataGrid,    ListBoxHeaders,   SpeedButton1,    SpeedButton2, ComboBoxCalcType,
                                ComboBoxMissing, SpinEditMinItems, ComboBoxScaling, BitBtn1};
    // Each step links one widget to the next, giving one chain from the grid to the start button.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The two tool buttons join the Tab chain but take no focus on a click.
    for (QToolButton* button : {SpeedButton1, SpeedButton2})
        button->setFocusPolicy(Qt::TabFocus);
}

std::vector<std::int32_t> TFormMain::TickedItems() const
{
    std::vector<std::int32_t> items;
    // Indexes are list rows, which match the data set's item columns because ShowDataSet fills the
    // list in header order.
    for (int i = 0; i < ListBoxHeaders->count(); ++i) {
        if (ListBoxHeaders->item(i)->checkState() == Qt::Checked)
            items.push_back(i);
    }
    return items;
}

void TFormMain::UpdateScalingHint()
{
    // Advice only while nothing is scaled; the setting stays the user's.
    TScalingHint hint = TScalingHint::None;
    // Index 0 is "なし"; with any scaling chosen, no hint is shown.
    if (ComboBoxScaling->currentIndex() == 0) {
        const TMeasure measure = ComboBoxCalcType->currentIndex() == 1 ? TMeasure::Tendency : TMeasure::Value;
        hint = ScalingHintFor(*FDataSet, TickedItems(), measure);
    }
    switch (hint) {
    case TScalingHint::RangesDiffer:
        LabelScalingHint->setText(QStringLiteral("選んだ項目の値の幅が 10 倍以上違います。幅の大きい項目だけで結果が"
                                                 "決まらないよう、「z 得点」で項目をそろえることをおすすめします。"));
        break;
    case TScalingHint::ValueNearZero:
        LabelScalingHint->setText(QStringLiteral("値の幅が大きいため、値近似性がどのペアでも 0 近くになりそうです。"
                                                 "「z 得点」で項目をそろえると違いが見えやすくなります。"));
        break;
    case TScalingHint::None:
        LabelScalingHint->clear();
        break;
    }
    // The panel keeps the height its commands ask for: the wrapped advice
    // asks for its lines.
    const int width = std::max(Panel3->width() - 6, 120);
    LabelScalingHint->setMinimumHeight(hint == TScalingHint::None ? 0 : LabelScalingHint->heightForWidth(width));
    LabelScalingHint->setVisible(hint != TScalingHint::None);
}

// 2 running and 1 unsaved give "計算中 2 件、保存していない結果 1 件があります。終了しますか?"; 0 and 0 give an empty string,
// which means there is no question to ask.
QString TFormMain::CloseQuestion(int running, int unsaved)
{
    QStringList parts;
    if (running > 0)
        parts << QStringLiteral("計算中 %1 件").arg(running);
    if (unsaved > 0)
        parts << QStringLiteral("保存していない結果 %1 件").arg(unsaved);
    if (parts.isEmpty())
        return {};
    return parts.join(QStringLiteral("、")) + QStringLiteral("があります。終了しますか?");
}

QString TFormMain::GetCloseQuestion() const
{
    int running = 0;
    int unsaved = 0;
    // Only direct children are searched; ActionCalcStartExecute creates each results window with
    // this window as its parent.
    for (const TFormCalc* form : findChildren<TFormCalc*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A window closed already is on its way out.
        if (!form->isVisible())
            continue;
        // Each window counts once, and waiting or running is checked before unsaved.
        if (form->GetState() == TCalcState::Waiting || form->GetState() == TCalcState::Running)
            ++running;
        else if (form->HasUnsavedResult())
            ++unsaved;
    }
    return CloseQuestion(running, unsaved);
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // Asked once: a close that waits for a read to stop has been answered.
    if (!FCloseWhenIdle) {
        const QString question = GetCloseQuestion();
        if (!question.isEmpty()) {
            QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), question, QMessageBox::Yes | QMessageBox::No,
                            this);
            box.setObjectName(QStringLiteral("MessageCloseQuestion"));
            // A stray Enter keeps everything.
            box.setDefaultButton(QMessageBox::No);
            // Anything but Yes, including shutting the box, keeps the program open.
            if (box.exec() != QMessageBox::Yes) {
                event->ignore();
                return;
            }
        }
    }
    // A read under way is cancelled first; the window closes once it has stopped.
    if (TaskPanel->IsBusy()) {
        // The close is refused for now and repeated by the Ended handler set up in the
        // constructor.
        FCloseWhenIdle = true;
        TaskPanel->Cancel();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TFormMain::ActionHelpGuideExecute()
{
    // Created on first use and then kept, so the guide's window keeps its size and place between
    // openings.
    if (FFormHelp == nullptr)
        FFormHelp = new TFormHelp(this);
    FFormHelp->show();
    FFormHelp->raise();
    FFormHelp->activateWindow();
}

void TFormMain::ActionHelpAboutExecute()
{
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("バージョン情報"),
                                QStringLiteral("%1\nバージョン %2\n\nCSV の表の行どうしの値近似性と傾向近似性を"
                                               "計算します。\nコマンドラインでは tavrin-matrix が同じ計算をします。")
                                    .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("MessageAbout"));
    box->setIconPixmap(windowIcon().pixmap(48, 48));
    // Opened without blocking and deleted on close, so the main window stays usable while the box
    // is shown.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TFormMain::ActionFileCloseExecute()
{
    // Goes through closeEvent like the window's own close button, so the same question and the
    // same read cancel apply.
    close();
}

void TFormMain::ActionCalcItemCheckExecute()
{
    SetItemsChecked(true);
}

void TFormMain::ActionCalcItemCheckNOExecute()
{
    SetItemsChecked(false);
}

void TFormMain::SetItemsChecked(bool checked)
{
    // Each setCheckState emits itemChanged and so works out the scaling hint again; the hourglass
    // covers the whole loop.
    TCursorHourGlass cursor;
    const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < ListBoxHeaders->count(); ++i)
        ListBoxHeaders->item(i)->setCheckState(state);
}

void TFormMain::ActionCalcStartExecute()
{
    const std::vector<std::int32_t> items = TickedItems();
    // An empty tick list is refused before any setting is read.
    if (items.empty()) {
        ShowWarning(this, QStringLiteral("計算対象の項目が選択されていません。"));
        return;
    }
    // Leaving answers out, no pair could share more items than are ticked:
    // every pair would be blank.
    if (ComboBoxMissing->currentIndex() == 1 && static_cast<std::size_t>(SpinEditMinItems->value()) > items.size()) {
        // A least count of 5 with 3 items ticked is refused, and the message names both numbers.
        ShowWarning(this,
                    QStringLiteral("「共通の回答の最少項目数」(%1) が計算対象の項目の数 (%2) より多いため、"
                                   "どのペアにも値が出ません。%2 以下にしてください。")
                        .arg(SpinEditMinItems->value())
                        .arg(items.size()));
        return;
    }
    TApplication::Guard([&] {
        // The calculator works on its own copies of the persons and the items.
        TCalcOptions options;
        // Index 0 is 値近似性 and 1 is 傾向近似性; any other index returns without opening a window.
        switch (ComboBoxCalcType->currentIndex()) {
        case 0:
            options.Measure = TMeasure::Value;
            break;
        case 1:
            options.Measure = TMeasure::Tendency;
            break;
        default:
            return;
        }
        options.Missing = ComboBoxMissing->currentIndex() == 1 ? TMissingRule::Pairwise : TMissingRule::Zero;
        // The least count is passed under either rule; the spin box is only disabled under Zero.
        options.MinItems = static_cast<std::uint32_t>(SpinEditMinItems->value());
        constexpr TItemScaling scalings[] = {TItemScaling::None, TItemScaling::ZScore, TItemScaling::Range};
        // The clamp keeps the index inside the three scalings, so -1 (no selection) reads as none.
        options.Scaling = scalings[std::clamp(ComboBoxScaling->currentIndex(), 0, 2)];
        // Index 0 is the 80-bit extended arithmetic; 1 asks for exact values.
        options.Arithmetic = ComboBoxArithmetic->currentIndex() == 1 ? TArithmetic::Exact : TArithmetic::Extended;
        // The run settings keep the file name and the captions of the ticked items for the results
        // window, apart from the indexes the calculator gets.
        TRunSettings settings{FFileName, options, {}};
        for (const std::int32_t item : items)
            settings.Items << ListBoxHeaders->item(item)->text();
        TPreparedCalculation prepared;
        try {
            prepared = PrepareCalculation(*FDataSet, TCalculationRequest{.Options = options, .Items = items});
        } catch (const EMemoryShort& e) {
            // A calculation that cannot fit is refused before any window opens.
            ShowWarning(this,
                        QStringLiteral("メモリが足りないため計算できません。\n%1。")
                            .arg(QString::fromStdString(Words::MemoryFiguresText(e))));
            return;
        }
        // Each start makes a new results window, so several can be open at once. Being a child of
        // this window is how GetCloseQuestion finds it.
        auto* form = new TFormCalc(FNumberFormat, this);
        // The calculator is moved into the window, together with the person labels from the same
        // preparation.
        form->SetCalculator(std::move(prepared.Calculator), prepared.Labels);
        form->SetMeasure(options.Measure);
        form->SetRunSettings(settings);
        form->show();
    });
}
