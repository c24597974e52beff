#include "mainwindow/UnitFormMain.h"

#include "calc/CalculatorFactory.h"
#include "common/MessageDlg.h"
#include "common/TApplication.h"
#include "common/TCursorHourGlass.h"
#include "common/TLastFolder.h"
#include "data/BuildDataSet.h"
#include "data/EDataSetTooLarge.h"
#include "mainwindow/ReadAccountText.h"
#include "mainwindow/TCsvDataGrid.h"
#include "read/TCsv.h"
#include "resultswindow/TRunSettings.h"
#include "resultswindow/UnitFormCalc.h"
#include "sys/MemoryEstimate.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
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
#include <QMimeData>
#include <QPushButton>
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

TFormMain* FormMain = nullptr;

namespace {

constexpr int ClientWidth = 592;
constexpr int ClientHeight = 434;
constexpr int PanelWidth = 180;

// While a file is read the event loop runs every PumpInterval, checked after
// every YieldBudget accepted bytes, so the windows repaint without slowing
// the read down.
constexpr qint64 PumpIntervalMs = 30;
constexpr std::size_t YieldBudget = std::size_t{1} << 20;

// Keeps the commands that would act on half-built lists off while a file is
// being read, and puts them back on every way out.
class TReadingScope {
public:
    explicit TReadingScope(std::vector<QAction*> actions) : FActions(std::move(actions))
    {
        for (QAction* action : FActions)
            action->setEnabled(false);
    }
    ~TReadingScope()
    {
        for (QAction* action : FActions)
            action->setEnabled(true);
    }
    TReadingScope(const TReadingScope&) = delete;
    TReadingScope& operator=(const TReadingScope&) = delete;

private:
    std::vector<QAction*> FActions;
};

// The name the open command reads for the name typed in its dialog: ".CSV"
// is added only to a name without an extension that does not name a file
// as it stands.
QString WithDefaultSuffix(const QString& typed)
{
    const QFileInfo info(typed);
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

TFormMain::TFormMain(TNumberFormat format, QWidget* owner)
    : QMainWindow(owner), FNumberFormat(format), FDataSet(std::make_shared<const TDataSet>())
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Tavrin"));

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
    StatusBar1->addPermanentWidget(LabelEncoding);
    setStatusBar(StatusBar1);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    FCsvDataGrid = new TCsvDataGrid(FNumberFormat, Splitter1);
    FCsvDataGrid->setObjectName(QStringLiteral("CsvDataGrid"));
    CreatePanel();
    Splitter1->addWidget(FCsvDataGrid);
    Splitter1->addWidget(Panel1);
    // The grid takes what the window gains; the panel keeps its width.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({ClientWidth - PanelWidth, PanelWidth});
    setCentralWidget(Splitter1);

    CreateOpenDialog();
    setAcceptDrops(true);

    resize(ClientWidth, ClientHeight + menuBar()->sizeHint().height());
    if (QScreen* screen = this->screen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

TFormMain::~TFormMain()
{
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

    ActionCalcStart = MakeAction(this, "ActionCalcStart", QStringLiteral("計算開始"));
    connect(ActionCalcStart, &QAction::triggered, this, &TFormMain::ActionCalcStartExecute);

    ActionCalcItemCheck = MakeAction(this, "ActionCalcItemCheck", QStringLiteral("すべてチェックする"));
    connect(ActionCalcItemCheck, &QAction::triggered, this, &TFormMain::ActionCalcItemCheckExecute);

    ActionCalcItemCheckNO = MakeAction(this, "ActionCalcItemCheckNO", QStringLiteral("すべてのチェックを外す"));
    connect(ActionCalcItemCheckNO, &QAction::triggered, this, &TFormMain::ActionCalcItemCheckNOExecute);

    // The encodings the open file may be read again in; the one it was read
    // in last is checked.
    ActionGroupReopen = new QActionGroup(this);
    ActionGroupReopen->setObjectName(QStringLiteral("ActionGroupReopen"));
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

    // Shortcuts work wherever the focus is in this window.
    addActions({ActionFileOpenCsv, ActionFileClose, ActionCalcStart, ActionCalcItemCheck, ActionCalcItemCheckNO});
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

    ActionToolBar1 = new QToolBar(this);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setMovable(false);
    ActionToolBar1->setFloatable(false);
    ActionToolBar1->setIconSize(QSize(16, 16));
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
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
    ListBoxHeaders->setUniformItemSizes(true);
    Label1->setBuddy(ListBoxHeaders);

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

    BitBtn1 = new QPushButton(ActionCalcStart->text(), Panel3);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedHeight(25);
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
    connect(ComboBoxMissing, &QComboBox::currentIndexChanged, SpinEditMinItems,
            [this](int index) { SpinEditMinItems->setEnabled(index == 1); });
    ComboBoxScaling = new QComboBox(Panel3);
    ComboBoxScaling->setObjectName(QStringLiteral("ComboBoxScaling"));
    ComboBoxScaling->addItems({QStringLiteral("なし"), QStringLiteral("z 得点"), QStringLiteral("0-1 範囲")});
    ComboBoxScaling->setCurrentIndex(0);

    commandLayout->addWidget(ComboBoxCalcType);
    addSetting(LabelMissing, "LabelMissing", QStringLiteral("空欄の扱い(&M)"), ComboBoxMissing);
    addSetting(LabelMinItems, "LabelMinItems", QStringLiteral("共通の回答の最少項目数(&N)"), SpinEditMinItems);
    addSetting(LabelScaling, "LabelScaling", QStringLiteral("項目の標準化(&S)"), ComboBoxScaling);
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
    TLastFolder::StartIn(OpenDialogCsv);
    if (OpenDialogCsv->exec() != QDialog::Accepted)
        return;
    const QStringList files = OpenDialogCsv->selectedFiles();
    if (files.isEmpty())
        return;
    const QString fileName = WithDefaultSuffix(files.front());
    TApplication::Guard([&] { OpenCsvFile(fileName); });
}

QString TFormMain::DroppedFile(const QMimeData* data) const
{
    // Nothing is dropped into a read under way.
    if (data == nullptr || !data->hasUrls() || !ActionFileOpenCsv->isEnabled())
        return {};
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return {};
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (DroppedFile(event->mimeData()).isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TFormMain::dragMoveEvent(QDragMoveEvent* event)
{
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
        if (ActionFileOpenCsv->isEnabled())
            TApplication::Guard([&] { OpenCsvFile(fileName); });
    });
}

void TFormMain::OpenFileArgument(const QStringList& arguments)
{
    if (arguments.size() >= 2)
        OpenCsvFile(arguments.at(1));
}

void TFormMain::ActionFileReopenExecute(TEncodingChoice encoding)
{
    if (FFileName.isEmpty())
        return;
    const QString fileName = FFileName;
    TApplication::Guard([&] { OpenCsvFile(fileName, encoding); });
    // Also after a failure that left the read half-way.
    UpdateReopenMenu(FReadEncoding);
}

void TFormMain::UpdateReopenMenu(TEncodingChoice encoding)
{
    MenuFileReopen->menuAction()->setEnabled(!FFileName.isEmpty());
    for (QAction* action : ActionGroupReopen->actions())
        action->setChecked(!FFileName.isEmpty() && action->data().toInt() == static_cast<int>(encoding));
}

void TFormMain::OpenCsvFile(const QString& fileName, TEncodingChoice encoding)
{
    // The next open or save dialog starts in this file's folder, even when
    // the file cannot be read.
    TLastFolder::Remember(fileName);
    TCsvLoadResult loaded;
    TReadAccount account;
    QString tooLarge;
    {
        TCursorHourGlass cursor;
        TReadingScope reading({ActionFileOpenCsv, ActionCalcStart, ActionCalcItemCheck, ActionCalcItemCheckNO,
                               MenuFileReopen->menuAction()});
        QElapsedTimer sincePump;
        sincePump.start();
        const TCsv::TYield yield = [&sincePump]() -> std::size_t {
            if (sincePump.elapsed() >= PumpIntervalMs) {
                QCoreApplication::processEvents();
                sincePump.restart();
            }
            return YieldBudget;
        };
        auto csv = std::make_unique<TCsv>();
        csv->SetEncoding(encoding);
        const QByteArray nativeName = QFile::encodeName(fileName);
        // Only regular files: opening a pipe would wait for its writer.
        loaded = csv->Load(nativeName.constData(), yield, TCsv::TSources::RegularFiles);
        TDataSet dataSet;
        if (loaded) {
            try {
                BuildDataSet(*csv, FNumberFormat, dataSet, &account);
            } catch (const EDataSetTooLarge& e) {
                // The file that was open before stays open.
                tooLarge =
                    QStringLiteral(
                        "ファイル '%1' の表はメモリに入りません。\nこの表には約 %2 必要ですが、使えるのは約 %3 です。")
                        .arg(fileName, QString::fromStdString(MemorySizeText(e.NeededBytes())),
                             QString::fromStdString(MemorySizeText(e.AvailableBytes())));
            }
            csv.reset();
        }
        if (loaded && tooLarge.isEmpty()) {
            FDataSet = std::make_shared<const TDataSet>(std::move(dataSet));
            FFileName = fileName;
            // A read without rows leaves the data set empty, and the window
            // shows exactly that.
            ShowDataSet();
            LabelReadAccount->setText(ReadAccountStatusText(account));
            LabelEncoding->setText(QString::fromLatin1(EncodingName(account.Encoding)));
            FReadEncoding = encoding;
        }
    }
    UpdateReopenMenu(FReadEncoding);
    if (!tooLarge.isEmpty()) {
        ShowWarning(this, tooLarge);
        return;
    }
    if (!loaded) {
        // The file that was open before stays open.
        ShowWarning(this, QStringLiteral("ファイル '%1' を読み込めません。").arg(fileName) + LoadErrorText(loaded));
        return;
    }
    const QString warning = ReadAccountWarningText(account, fileName);
    if (!warning.isEmpty())
        ShowWarning(this, warning);
}

void TFormMain::ShowDataSet()
{
    FCsvDataGrid->SetData(FDataSet);
    ListBoxHeaders->clear();
    const TTextList& headers = FDataSet->Headers();
    for (std::size_t i = 1; i < headers.Size(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdU16String(headers[i]));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        ListBoxHeaders->addItem(item);
    }
}

void TFormMain::ActionFileCloseExecute()
{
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
    TCursorHourGlass cursor;
    const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < ListBoxHeaders->count(); ++i)
        ListBoxHeaders->item(i)->setCheckState(state);
}

void TFormMain::ActionCalcStartExecute()
{
    std::vector<std::int32_t> items;
    for (int i = 0; i < ListBoxHeaders->count(); ++i) {
        if (ListBoxHeaders->item(i)->checkState() == Qt::Checked)
            items.push_back(i);
    }
    if (items.empty()) {
        ShowWarning(this, QStringLiteral("計算対象の項目が選択されていません。"));
        return;
    }
    TApplication::Guard([&] {
        // The calculator works on its own copies of the persons and the items.
        TCalcOptions options;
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
        options.MinItems = static_cast<std::uint32_t>(SpinEditMinItems->value());
        constexpr TItemScaling scalings[] = {TItemScaling::None, TItemScaling::ZScore, TItemScaling::Range};
        options.Scaling = scalings[std::clamp(ComboBoxScaling->currentIndex(), 0, 2)];
        // A calculation that cannot fit is refused before any window opens.
        const std::uint64_t needed = CalculationMemoryBytes(FDataSet->PersonCount(), items.size());
        const std::optional<std::uint64_t> available = AvailableMemoryBytes();
        if (available && needed > *available) {
            ShowWarning(
                this,
                QStringLiteral(
                    "メモリが足りないため計算できません。\nこの計算には約 %1 必要ですが、使えるのは約 %2 です。")
                    .arg(QString::fromStdString(MemorySizeText(needed)),
                         QString::fromStdString(MemorySizeText(*available))));
            return;
        }
        TRunSettings settings{FFileName, options, {}};
        for (const std::int32_t item : items)
            settings.Items << ListBoxHeaders->item(item)->text();
        std::unique_ptr<TCalculator> calculator = CreateCalculator(options, *FDataSet, items);
        auto* form = new TFormCalc(FNumberFormat, this);
        form->SetCalculator(std::move(calculator), FDataSet->Labels());
        form->SetMeasure(options.Measure);
        form->SetRunSettings(settings);
        form->show();
    });
}
