/*
 * The results window for one calculation. It holds the calculator and the labels, waits in the
 * shared calculation queue until its turn, then runs the pair loop and shows values in the grid as
 * they arrive, with progress in the bar and the title. Once the loop has finished, it enables the
 * cluster order, grouping, the group profile and the person map. These, together with saving and
 * picture export, run on the task panel as a background worker, a result handler back in the
 * window, and an error handler. While a task is busy, the side panel is off and the loop is
 * paused, so the matrix and its order stay still under the worker. Closing cancels tasks first and
 * stops the loop.
 */
#include "resultswindow/UnitFormCalc.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <new>

#include "analysis/MatrixClusterOrder.h"
#include "analysis/MatrixGroups.h"
#include "calc/TCalculator.h"
#include "common/ErrorText.h"
#include "common/MessageDlg.h"
#include "common/TLastFolder.h"
#include "common/TTableCopy.h"
#include "common/TTaskPanel.h"
#include "output/TGroupListText.h"
#include "output/TResultMatrixText.h"
#include "resultswindow/CellColorInput.h"
#include "resultswindow/TCalcDataGrid.h"
#include "resultswindow/TCalcDataModel.h"
#include "resultswindow/TCalculationLoop.h"
#include "resultswindow/TCalculationQueue.h"
#include "resultswindow/TCategoryPanel.h"
#include "resultswindow/TCellColorPanel.h"
#include "resultswindow/TColorShape.h"
#include "resultswindow/TDendrogramView.h"
#include "resultswindow/TGroupPanel.h"
#include "resultswindow/TGroupProfileModel.h"
#include "resultswindow/THeatMapImage.h"
#include "resultswindow/TMatrixViewPanel.h"
#include "resultswindow/TNeighbourPanel.h"
#include "resultswindow/TPersonMapView.h"
#include "sys/MemoryEstimate.h"
#include "text/NumberText.h"

namespace {

// The finest the progress bar gets; QProgressBar counts in int.
constexpr int ProgressResolution = 1'000'000;

const QString CaptionWaiting = QStringLiteral("待機中");
const QString CaptionRunning = QStringLiteral("計算中 %1%");
const QString CaptionResult = QStringLiteral("計算結果");
const QString CaptionStopped = QStringLiteral("中止");
const QString StatusWaiting = QStringLiteral("待機中です。");
const QString StatusRunning = QStringLiteral("計算中です。");
// The save dialog's file types; the first is the default.
const QString FilterCp932 = QStringLiteral("CSV (Shift_JIS) (*.csv *.CSV)");
const QString FilterUtf8 = QStringLiteral("CSV UTF-8 (BOM 付き) (*.csv *.CSV)");
// How far each new results window is set from the last one.
constexpr int CascadeStep = 32;
const QString StatusFinished = QStringLiteral("計算を終了しました。");
const QString StatusCancelled = QStringLiteral("計算を中止しました。");

// Saved in CP932, labels with characters it lacks lost them.
void WarnLabelsNotInCp932(QWidget* parent, const TLabelsNotInCp932& unwritable)
{
    // No unwritable labels, or a UTF-8 save, which always reports none: no dialog.
    if (unwritable.Count == 0)
        return;
    OpenWarning(parent,
                QStringLiteral("ラベル %1 個に CP932 で書けない文字があるため、その文字を ? "
                               "として保存しました (最初: '%2')。\n"
                               "ファイルの種類で「CSV UTF-8 (BOM 付き)」を選ぶと、そのまま保存できます。")
                    .arg(unwritable.Count)
                    .arg(QString::fromStdU16String(unwritable.First)));
}

// Runs an analysis of the core for a task: its progress goes to the panel,
// and a cancel stops it.
template<class F>
auto RunAnalysis(TTaskControl& control, F analysis)
{
    // The analysis throws EAnalysisStopped when the stop token fires. It is turned into
    // ETaskCancelled so that the panel treats it as a cancel rather than an error; any other
    // exception reaches the task's error handler.
    const TAnalysisRun run([&control](double share) { control.SetProgress(share); }, control.GetStopToken());
    try {
        return analysis(run);
    } catch (const EAnalysisStopped&) {
        throw ETaskCancelled();
    }
}

}  // namespace

TFormCalc::TFormCalc(TNumberFormat format, QWidget* owner) : QMainWindow(owner, Qt::Window), FNumberFormat(format)
{
    setObjectName(QStringLiteral("FormCalc"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(592, 453);
    CreateComponents();
    UpdateTitle();

    // The slider is already connected, so setValue normally runs TrackBarDecimalChange. The direct
    // call makes sure the label and the models get the value even if no change was signalled.
    TrackBarDecimal->setValue(2);
    TrackBarDecimalChange();
}

// FCalculator is a member and is destroyed only after this body, so everything that reads it is
// removed here first. Leaving the queue stops it from starting a deleted window.
TFormCalc::~TFormCalc()
{
    // Work still running reads the calculator: it stops first.
    delete TaskPanel;
    TaskPanel = nullptr;
    if (FLoop)
        FLoop->Stop();
    if (TCalculationQueue* queue = TCalculationQueue::Instance())
        queue->Remove(this);
    // The grid reads the calculator: it goes first.
    delete FCalcDataGrid;
    FCalcDataGrid = nullptr;
}

// The order of construction matters. The grid exists before CreateSidePanel, which connects to its
// model. The task panel exists before CreateGroupDocks, which hands it to the profile table's copy
// helper. BtnSaveCsvFile, made in the side panel, exists before its tooltip is set at the end.
void TFormCalc::CreateComponents()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PanelTop = new QWidget(central);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    PanelTop->setFixedHeight(25);
    auto* topLayout = new QHBoxLayout(PanelTop);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    ProgressBarCalc = new QProgressBar(PanelTop);
    ProgressBarCalc->setObjectName(QStringLiteral("ProgressBarCalc"));
    // A range of 0 to 1 stands until SetCalculator sets the real one from the pair count.
    ProgressBarCalc->setRange(0, 1);
    ProgressBarCalc->setValue(0);
    ProgressBarCalc->setTextVisible(false);
    ProgressBarCalc->setAccessibleName(QStringLiteral("計算の進み具合"));
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), PanelTop);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setMinimumWidth(75);
    BtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    topLayout->addWidget(ProgressBarCalc, 1);
    topLayout->addWidget(BtnCancel);
    connect(BtnCancel, &QPushButton::clicked, this, &TFormCalc::BtnCancelClick);
    // Escape acts as the cancel button for as long as the button is shown: a
    // shortcut of a hidden widget does not fire.
    ShortcutCancel = new QShortcut(QKeySequence(Qt::Key_Escape), PanelTop);
    ShortcutCancel->setObjectName(QStringLiteral("ShortcutCancel"));
    ShortcutCancel->setContext(Qt::WindowShortcut);
    connect(ShortcutCancel, &QShortcut::activated, BtnCancel, &QPushButton::click);

    LabelSettings = new QLabel(central);
    LabelSettings->setObjectName(QStringLiteral("LabelSettings"));
    LabelSettings->setTextFormat(Qt::PlainText);
    LabelSettings->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelSettings->setContentsMargins(4, 2, 4, 2);
    LabelSettings->setWordWrap(true);
    LabelSettings->hide();

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    // The grid is created under the splitter but then added to gridArea's layout, which reparents
    // it. The splitter ends up with two widgets, gridArea and the side panel, and the two sizes
    // below refer to them.
    FCalcDataGrid = new TCalcDataGrid(FNumberFormat, Splitter1);
    FCalcDataGrid->setObjectName(QStringLiteral("CalcDataGrid"));
    FCalcDataGrid->setAccessibleName(QStringLiteral("計算結果の表"));
    // Tab leaves the grid for the side panel instead of walking its cells.
    FCalcDataGrid->setTabKeyNavigation(false);
    // The groups' tree goes left of the rows, shown in its own order only.
    auto* gridArea = new QWidget(Splitter1);
    gridArea->setObjectName(QStringLiteral("GridArea"));
    auto* gridLayout = new QHBoxLayout(gridArea);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    FDendrogramView = new TDendrogramView(FCalcDataGrid, gridArea);
    FDendrogramView->setFixedWidth(120);
    FDendrogramView->hide();
    gridLayout->addWidget(FDendrogramView);
    gridLayout->addWidget(FCalcDataGrid, 1);
    Splitter1->addWidget(gridArea);
    SidePanel = CreateSidePanel();
    Splitter1->addWidget(SidePanel);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // 592 is the window's starting width from the constructor; the side panel starts at 184
    // pixels.
    Splitter1->setSizes({592 - 184, 184});

    // Saving, the picture, the cluster order and the copy of the whole
    // table run in the background with their progress here.
    TaskPanel = new TTaskPanel(central);
    connect(TaskPanel, &TTaskPanel::BusyChanged, this, &TFormCalc::TaskBusyChange);
    // A close that closeEvent put off because a task was busy is tried again once the task has
    // ended; the panel is idle by then, so the close goes through.
    connect(TaskPanel, &TTaskPanel::Ended, this, [this] {
        if (FCloseWhenIdle)
            close();
    });
    // The grid's own copy helper gets the task panel, so copying the whole matrix runs in the
    // background like the other tasks.
    FCalcDataGrid->findChild<TTableCopy*>()->SetTaskPanel(TaskPanel);

    layout->addWidget(PanelTop);
    layout->addWidget(TaskPanel);
    layout->addWidget(LabelSettings);
    layout->addWidget(Splitter1, 1);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    setStatusBar(StatusBar1);
    // Until its turn comes: windows waiting in line look unlike the running one.
    StatusBar1->showMessage(StatusWaiting);

    SaveDialogCsv = new QFileDialog(this);
    SaveDialogCsv->setObjectName(QStringLiteral("SaveDialogCsv"));
    SaveDialogCsv->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialogCsv->setFileMode(QFileDialog::AnyFile);
    SaveDialogCsv->setDefaultSuffix(QStringLiteral("CSV"));
    // The file type chooses the encoding: the bytes of tavrin-matrix's
    // --output-encoding cp932 and utf-8.
    SaveDialogCsv->setNameFilters({FilterCp932, FilterUtf8, QStringLiteral("すべてのファイル (*)")});
    // Replacing an existing file is confirmed in the dialog first.
    connect(SaveDialogCsv, &QFileDialog::fileSelected, this, &TFormCalc::SaveDialogCsvFileSelected);

    SaveDialogImage = new QFileDialog(this);
    SaveDialogImage->setObjectName(QStringLiteral("SaveDialogImage"));
    SaveDialogImage->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialogImage->setFileMode(QFileDialog::AnyFile);
    SaveDialogImage->setDefaultSuffix(QStringLiteral("png"));
    SaveDialogImage->setNameFilters({QStringLiteral("PNG画像(*.png *.PNG)"), QStringLiteral("すべてのファイル(*)")});
    connect(SaveDialogImage, &QFileDialog::fileSelected, this, &TFormCalc::SaveDialogImageFileSelected);

    CreateNeighbourDock();
    CreateGroupDocks();

    ActionSaveCsvFile = new QAction(QStringLiteral("ファイルに保存"), this);
    ActionSaveCsvFile->setObjectName(QStringLiteral("ActionSaveCsvFile"));
    ActionSaveCsvFile->setShortcut(QKeySequence::Save);
    ActionSaveCsvFile->setShortcutContext(Qt::WindowShortcut);
    addAction(ActionSaveCsvFile);
    connect(ActionSaveCsvFile, &QAction::triggered, this, &TFormCalc::BtnSaveCsvFileClick);
    BtnSaveCsvFile->setToolTip(QStringLiteral("ファイルに保存 (Ctrl+S)"));
}

void TFormCalc::CreateNeighbourDock()
{
    // No parent is given; setWidget makes the dock its parent. The panel reads the grid's model,
    // which lives as long as the grid.
    FNeighbourPanel = new TNeighbourPanel(FCalcDataGrid->GetModel());
    DockNeighbours = new QDockWidget(QStringLiteral("近い人"), this);
    DockNeighbours->setObjectName(QStringLiteral("DockNeighbours"));
    DockNeighbours->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                                QDockWidget::DockWidgetFloatable);
    DockNeighbours->setWidget(FNeighbourPanel);
    addDockWidget(Qt::RightDockWidgetArea, DockNeighbours);
    DockNeighbours->hide();
    connect(FNeighbourPanel, &TNeighbourPanel::PersonFound, this, &TFormCalc::SelectPerson);

    // On a cell, for the person of its row; the labels' menu offers it too.
    ActionShowNeighbours = new QAction(QStringLiteral("近い人を表示"), this);
    ActionShowNeighbours->setObjectName(QStringLiteral("ActionShowNeighbours"));
    connect(ActionShowNeighbours, &QAction::triggered, this, [this] {
        // Negative when the grid has no current cell; the action then does nothing.
        const int person = FCalcDataGrid->GetCurrentPerson();
        if (person >= 0)
            ShowNeighbours(person);
    });
    FCalcDataGrid->addAction(ActionShowNeighbours);
    FCalcDataGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(FCalcDataGrid, &TCalcDataGrid::PersonChosen, this, &TFormCalc::ShowNeighbours);
}

void TFormCalc::ShowNeighbours(int person)
{
    FNeighbourPanel->SetPerson(person);
    DockNeighbours->show();
    DockNeighbours->raise();
}

// The panel names persons in file order, and the model maps each one to its row in the order now
// shown (file, cluster or tree). The current column is kept, so the cursor moves only vertically;
// with no current cell it goes to column 0.
void TFormCalc::SelectPerson(int person)
{
    const TCalcDataModel* model = FCalcDataGrid->GetModel();
    const int row = model->RowOfPerson(person);
    const QModelIndex current = FCalcDataGrid->currentIndex();
    const QModelIndex index = model->index(row, current.isValid() ? current.column() : 0);
    FCalcDataGrid->setCurrentIndex(index);
    FCalcDataGrid->scrollTo(index);
}

void TFormCalc::SetMeasure(TMeasure measure)
{
    FMeasure = measure;
    FCalcDataGrid->GetModel()->SetMeasure(measure);
    FNeighbourPanel->SetMeasure(measure);
    UpdateTitle();
}

// Example: Tendency, "C:/data/a.csv", Running and 37 give "傾向近似性 - a.csv - 計算中 37%". With no file
// name, only the state is shown. Cancelled and failed runs share one caption.
QString TFormCalc::WindowTitle(TMeasure measure, const QString& fileName, TCalcState state, int percent)
{
    QString stateText;
    switch (state) {
    case TCalcState::Waiting:
        stateText = CaptionWaiting;
        break;
    case TCalcState::Running:
        stateText = CaptionRunning.arg(percent);
        break;
    case TCalcState::Finished:
        stateText = CaptionResult;
        break;
    case TCalcState::Cancelled:
    case TCalcState::Failed:
        stateText = CaptionStopped;
        break;
    }
    if (fileName.isEmpty())
        return stateText;
    const QString measureText =
        measure == TMeasure::Tendency ? QStringLiteral("傾向近似性") : QStringLiteral("値近似性");
    return measureText + QStringLiteral(" - ") + QFileInfo(fileName).fileName() + QStringLiteral(" - ") + stateText;
}

void TFormCalc::UpdateTitle()
{
    setWindowTitle(WindowTitle(FMeasure, FRunSettings.FileName, FState, FPercent));
}

// Example: "data/survey.v2.csv" with Value gives "survey.v2_値近似性.csv"; completeBaseName keeps
// every dot except the last. An input without a base name gives "値近似性.csv".
QString TFormCalc::SuggestedFileName(const QString& inputFile, TMeasure measure)
{
    const QString measureText =
        measure == TMeasure::Tendency ? QStringLiteral("傾向近似性") : QStringLiteral("値近似性");
    const QString base = QFileInfo(inputFile).completeBaseName();
    return (base.isEmpty() ? measureText : base + QLatin1Char('_') + measureText) + QStringLiteral(".csv");
}

// Each coordinate wraps on its own to the available area's left or top edge when the window would
// run past the right or bottom edge. QRect's right() is left + width - 1, hence the + 1. Example:
// with right 1919, a previous x of 1500 and a width of 600, 1532 + 600 = 2132 > 1920, so x becomes
// the left edge.
QPoint TFormCalc::CascadePosition(const QRect& previous, const QSize& size, const QRect& available)
{
    QPoint at = previous.topLeft() + QPoint(CascadeStep, CascadeStep);
    if (at.x() + size.width() > available.right() + 1)
        at.setX(available.left());
    if (at.y() + size.height() > available.bottom() + 1)
        at.setY(available.top());
    return at;
}

// There are three cases. File order clears the model's order. The first request for cluster order
// after a finished run computes the order in the background, after a memory check. Any other
// request reuses the cached order, or returns to file order while there is none, for example
// before the run has finished.
void TFormCalc::OrderChange(bool clusterOrder)
{
    if (!clusterOrder) {
        FCalcDataGrid->GetModel()->SetOrder({});
        return;
    }
    if (FClusterOrder.empty() && FCalculator && FState == TCalcState::Finished) {
        const auto persons = static_cast<std::uint64_t>(FCalculator->GetPersonCount());
        const std::uint64_t needed = ClusterOrderMemoryBytes(persons);
        const std::optional<std::uint64_t> available = AvailableMemoryBytes();
        // When available memory cannot be determined, the order is attempted anyway.
        if (available && needed > *available) {
            FMatrixViewPanel->ShowFileOrder();
            OpenWarning(this,
                        QStringLiteral("メモリが足りないためクラスタ順に並べられません。\n"
                                       "並べ替えには約 %1 必要ですが、使えるのは約 %2 です。")
                            .arg(QString::fromStdString(MemorySizeText(needed)),
                                 QString::fromStdString(MemorySizeText(*available))));
            return;
        }
        // Made in the background; the grid takes it once it is there.
        const TCalculator* calculator = FCalculator.get();
        TaskPanel->Run<std::vector<std::int32_t>>(
            QStringLiteral("クラスタ順に並べ替え中"),
            [calculator](TTaskControl& control) {
                // The callback returns false once a cancel is asked, so the ordering stops early.
                // CheckCancelled then throws, so a stopped run ends as a cancel rather than
                // delivering its order.
                std::vector<std::int32_t> order =
                    MatrixClusterOrder(*calculator, [&control](std::uint64_t done, std::uint64_t total) {
                        control.SetProgress(static_cast<double>(done) / static_cast<double>(total));
                        return !control.IsCancelled();
                    });
                control.CheckCancelled();
                return order;
            },
            [this](std::vector<std::int32_t>& order) {
                FClusterOrder = std::move(order);
                // The order is applied only if it is non-empty and cluster order is still the
                // choice; otherwise the panel goes back to file order. The last callback returns
                // to file order as well.
                if (FClusterOrder.empty() || !FMatrixViewPanel->IsClusterOrderChosen()) {
                    FMatrixViewPanel->ShowFileOrder();
                    return;
                }
                FCalcDataGrid->GetModel()->SetOrder(FClusterOrder);
            },
            [this](const std::exception_ptr& error) {
                FMatrixViewPanel->ShowFileOrder();
                try {
                    std::rethrow_exception(error);
                } catch (const std::bad_alloc&) {
                    OpenWarning(this, QStringLiteral("メモリが足りないためクラスタ順に並べられません。"));
                } catch (const std::exception& e) {
                    OpenError(this, ErrorText(e));
                }
            },
            [this] { FMatrixViewPanel->ShowFileOrder(); });
        return;
    }
    if (FClusterOrder.empty()) {
        FMatrixViewPanel->ShowFileOrder();
        return;
    }
    FCalcDataGrid->GetModel()->SetOrder(FClusterOrder);
}

void TFormCalc::BtnSaveImageClick()
{
    // As the CSV dialog: the last picture's name, or the last folder used.
    if (FSavedImageName.isEmpty())
        TLastFolder::StartIn(SaveDialogImage);
    SaveDialogImage->open();
}

// selectFile makes the dialog offer this name next time. The worker reads the model in the
// background while TaskBusyChange keeps the loop paused and the side panel off. The tree is copied
// into its own shared drawing, so the worker never touches the view.
void TFormCalc::SaveDialogImageFileSelected(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    SaveDialogImage->selectFile(fileName);
    FSavedImageName = fileName;
    TLastFolder::Remember(fileName);
    const TCalcDataModel* model = FCalcDataGrid->GetModel();
    // The tree goes into the picture while the rows are in its order.
    std::shared_ptr<const TDendrogramDrawing> tree;
    if (FMatrixViewPanel->IsTreeOrderChosen() && !FDendrogramView->GetDrawing().IsEmpty())
        tree = std::make_shared<const TDendrogramDrawing>(FDendrogramView->GetDrawing());
    TaskPanel->Run<bool>(
        QStringLiteral("画像を保存中"),
        [model, format = FNumberFormat, font = font(), fileName, tree](TTaskControl& control) {
            // Drawing is most of the work; the file is written at the end.
            const QImage image = RenderHeatMapImage(
                *model, format, font,
                [&control](double done) {
                    // Drawing fills 0 to 0.9 of the bar. The last tenth is the PNG write, during
                    // which the panel is set busy because no progress can be reported.
                    control.SetProgress(done * 0.9);
                    return !control.IsCancelled();
                },
                tree.get());
            control.CheckCancelled();
            control.SetBusy();
            // A null image, when drawing could not make the picture, counts as a failed save with
            // the same message.
            return !image.isNull() && image.save(fileName, "PNG");
        },
        [this, fileName](bool& saved) {
            if (!saved)
                OpenError(this, QStringLiteral("画像を保存できませんでした: %1").arg(fileName));
        },
        [this, fileName](const std::exception_ptr&) {
            OpenError(this, QStringLiteral("画像を保存できませんでした: %1").arg(fileName));
        });
}

// Five collapsible sections in a scroll area: decimals, saving, view, cell colours and groups.
// Only the view and cell-colour sections start expanded.
QWidget* TFormCalc::CreateSidePanel()
{
    auto* group = new QScrollArea;
    group->setObjectName(QStringLiteral("CategoryPanelGroup1"));
    group->setWidgetResizable(true);
    group->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    group->setMinimumWidth(120);
    // Tab goes straight to the sections' controls.
    group->setFocusPolicy(Qt::NoFocus);

    auto* content = new QWidget(group);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);

    auto* panel1 = new TCategoryPanel(QStringLiteral("表示桁数(&D)"), content);
    panel1->setObjectName(QStringLiteral("CategoryPanel1"));
    auto* panel1Layout = new QVBoxLayout(panel1->GetContent());
    panel1Layout->setContentsMargins(4, 0, 4, 4);
    TrackBarDecimal = new QSlider(Qt::Horizontal, panel1->GetContent());
    TrackBarDecimal->setObjectName(QStringLiteral("TrackBarDecimal"));
    TrackBarDecimal->setRange(0, 10);
    TrackBarDecimal->setPageStep(2);
    TrackBarDecimal->setTickPosition(QSlider::TicksBelow);
    TrackBarDecimal->setTickInterval(1);
    TrackBarDecimal->setAccessibleName(QStringLiteral("表示桁数"));
    LabelDecimal = new QLabel(panel1->GetContent());
    LabelDecimal->setObjectName(QStringLiteral("LabelDecimal"));
    LabelDecimal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for "10", so the slider does not shift when the value goes from one digit to
    // two.
    LabelDecimal->setMinimumWidth(LabelDecimal->fontMetrics().horizontalAdvance(QStringLiteral("10")) + 4);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(TrackBarDecimal, 1);
    sliderRow->addWidget(LabelDecimal);
    panel1Layout->addLayout(sliderRow);
    connect(TrackBarDecimal, &QSlider::valueChanged, this, &TFormCalc::TrackBarDecimalChange);
    panel1->SetCollapsed(true);

    auto* panel2 = new TCategoryPanel(QStringLiteral("ファイルに保存(&F)"), content);
    panel2->setObjectName(QStringLiteral("CategoryPanel2"));
    auto* panel2Layout = new QVBoxLayout(panel2->GetContent());
    panel2Layout->setContentsMargins(4, 0, 4, 4);
    BtnSaveCsvFile = new QPushButton(QStringLiteral("ファイルに保存"), panel2->GetContent());
    BtnSaveCsvFile->setObjectName(QStringLiteral("BtnSaveCsvFile"));
    BtnSaveCsvFile->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    panel2Layout->addWidget(BtnSaveCsvFile);
    connect(BtnSaveCsvFile, &QPushButton::clicked, this, &TFormCalc::BtnSaveCsvFileClick);
    BtnSaveImage = new QPushButton(QStringLiteral("画像として保存"), panel2->GetContent());
    BtnSaveImage->setObjectName(QStringLiteral("BtnSaveImage"));
    panel2Layout->addWidget(BtnSaveImage);
    connect(BtnSaveImage, &QPushButton::clicked, this, &TFormCalc::BtnSaveImageClick);
    panel2->SetCollapsed(true);

    auto* panelView = new TCategoryPanel(QStringLiteral("表示(&V)"), content);
    panelView->setObjectName(QStringLiteral("CategoryPanelView"));
    auto* panelViewLayout = new QVBoxLayout(panelView->GetContent());
    panelViewLayout->setContentsMargins(4, 0, 4, 4);
    FMatrixViewPanel = new TMatrixViewPanel(FNumberFormat, panelView->GetContent());
    // The heat map's palette starts from the window's measure and afterwards follows the model's
    // PaletteChanged.
    FMatrixViewPanel->SetPalette(THeatMapPalette(FMeasure));
    connect(FCalcDataGrid->GetModel(), &TCalcDataModel::PaletteChanged, FMatrixViewPanel,
            &TMatrixViewPanel::SetPalette);
    panelViewLayout->addWidget(FMatrixViewPanel);
    connect(FMatrixViewPanel, &TMatrixViewPanel::HeatMapChanged, this,
            [this](bool shown) { FCalcDataGrid->GetModel()->SetHeatMap(shown); });
    connect(FMatrixViewPanel, &TMatrixViewPanel::OrderChanged, this, &TFormCalc::OrderChange);

    auto* panel3 = new TCategoryPanel(QStringLiteral("セルの色(&C)"), content);
    panel3->setObjectName(QStringLiteral("CategoryPanel3"));
    auto* panel3Layout = new QVBoxLayout(panel3->GetContent());
    panel3Layout->setContentsMargins(4, 0, 4, 4);
    FCellColorPanel = new TCellColorPanel(FNumberFormat, panel3->GetContent());
    panel3Layout->addWidget(FCellColorPanel);
    // Cell colour rules go straight to the model, with no step through the window.
    connect(FCellColorPanel, &TCellColorPanel::RulesChanged, FCalcDataGrid->GetModel(), &TCalcDataModel::SetCellColors);

    auto* panelGroups = new TCategoryPanel(QStringLiteral("グループ(&G)"), content);
    panelGroups->setObjectName(QStringLiteral("CategoryPanelGroups"));
    auto* panelGroupsLayout = new QVBoxLayout(panelGroups->GetContent());
    panelGroupsLayout->setContentsMargins(4, 0, 4, 4);
    FGroupPanel = new TGroupPanel(FNumberFormat, panelGroups->GetContent());
    panelGroupsLayout->addWidget(FGroupPanel);
    connect(FGroupPanel, &TGroupPanel::StartRequested, this, &TFormCalc::GroupStart);
    connect(FGroupPanel, &TGroupPanel::GroupCountChanged, this, &TFormCalc::GroupCountChange);
    connect(FGroupPanel, &TGroupPanel::SaveRequested, this, &TFormCalc::BtnSaveGroupsClick);
    connect(FGroupPanel, &TGroupPanel::ProfileRequested, this, &TFormCalc::GroupProfileShow);
    connect(FGroupPanel, &TGroupPanel::MapRequested, this, &TFormCalc::PersonMapShow);
    connect(FMatrixViewPanel, &TMatrixViewPanel::TreeOrderChanged, this, &TFormCalc::TreeOrderChange);
    panelGroups->SetCollapsed(true);

    layout->addWidget(panel1);
    layout->addWidget(panel2);
    layout->addWidget(panelView);
    layout->addWidget(panel3);
    layout->addWidget(panelGroups);
    layout->addStretch(1);
    group->setWidget(content);
    return group;
}

// The old loop holds a reference to the old calculator, so it goes before the calculator is
// replaced. Everything derived from the previous matrix is dropped: the cluster order, the groups
// and the tree. The bar's range follows the new pair count.
void TFormCalc::SetCalculator(std::unique_ptr<TCalculator> calculator, std::shared_ptr<const TTextList> labels)
{
    FLoop.reset();
    FCalculator = std::move(calculator);
    FLabels = std::move(labels);
    FCalcDataGrid->GetModel()->SetCalculator(FCalculator.get(), FLabels);
    FClusterOrder.clear();
    FMatrixViewPanel->ShowFileOrder();
    FMatrixViewPanel->SetClusterOrderEnabled(false);
    FMatrixViewPanel->SetTreeOrderEnabled(false);
    FGroups.reset();
    FPersonGroups.clear();
    FDendrogramView->SetDrawing({});
    FDendrogramView->hide();
    FGroupPanel->SetStartEnabled(false);
    const std::uint64_t pairs = FCalculator ? FCalculator->GetPairCount() : 0;
    ProgressBarCalc->setRange(0, ProgressMaximum(pairs));
    ProgressBarCalc->setValue(0);
    // Without a calculator there is no loop, and RunCalculation ends the run at once as finished.
    if (!FCalculator)
        return;
    FLoop = std::make_unique<TCalculationLoop>(*FCalculator);
    connect(FLoop.get(), &TCalculationLoop::Progress, this, &TFormCalc::CalculationProgress);
    connect(FLoop.get(), &TCalculationLoop::Ended, this, &TFormCalc::CalculationEnded);
}

void TFormCalc::SetRunSettings(const TRunSettings& settings)
{
    FRunSettings = settings;
    // The label is shown only from here on; CalculationEnded appends the count of pairs without a
    // value only when it is visible.
    LabelSettings->setText(RunSettingsLine(settings));
    LabelSettings->setToolTip(RunSettingsDetail(settings));
    LabelSettings->show();
    UpdateTitle();
}

// Example: 5,000,000 pairs give a maximum of 1,000,000, each step then standing for five pairs;
// 300 pairs give 300.
int TFormCalc::ProgressMaximum(std::uint64_t pairs)
{
    // An empty range would turn the bar into a busy indicator.
    if (pairs == 0)
        return 1;
    return static_cast<int>(std::min<std::uint64_t>(pairs, ProgressResolution));
}

// Example: 2,500,000 of 5,000,000 pairs with a maximum of 1,000,000 gives 500,000. 999,999 of
// 1,000,000 gives 999,999 and stays below full. long double keeps done times maximum from
// overflowing 64-bit integers for large pair counts.
int TFormCalc::ProgressPosition(std::uint64_t done, std::uint64_t pairs, int maximum)
{
    if (pairs == 0 || maximum <= 0)
        return 0;
    if (done >= pairs)
        return maximum;
    const long double scaled = static_cast<long double>(done) * maximum / static_cast<long double>(pairs);
    // Only the last pair fills the bar.
    return std::min(static_cast<int>(std::floor(scaled)), maximum - 1);
}

// The Contains check makes only the first show of a waiting window place it and join the queue;
// later shows, such as a restore, do neither.
void TFormCalc::showEvent(QShowEvent* event)
{
    TCalculationQueue* queue = TCalculationQueue::Instance();
    if (FState == TCalcState::Waiting && queue != nullptr && !queue->Contains(this)) {
        PlaceCascaded();
        // Started by the queue from the event loop, after every window shown before.
        queue->Add(this, [this] { RunCalculation(); });
    }
    QMainWindow::showEvent(event);
}

// Siblings come in creation order, so the reverse walk finds the newest other visible results
// window. Without a screen, a large area stands in, so the position rarely wraps.
void TFormCalc::PlaceCascaded()
{
    QWidget* owner = parentWidget();
    if (owner == nullptr)
        return;
    // The results window shown last, or else the main window: the new one
    // steps off it, so that every title bar stays in sight.
    QRect previous = owner->window()->frameGeometry();
    const QList<TFormCalc*> siblings = owner->findChildren<TFormCalc*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = siblings.crbegin(); it != siblings.crend(); ++it) {
        if (*it != this && (*it)->isVisible()) {
            previous = (*it)->frameGeometry();
            break;
        }
    }
    const QScreen* screen = owner->window()->screen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(QPoint(), QSize(1 << 14, 1 << 14));
    move(CascadePosition(previous, frameGeometry().size(), available));
}

// With WA_DeleteOnClose set, accepting the close deletes the window, and the destructor runs the
// rest of the teardown.
void TFormCalc::closeEvent(QCloseEvent* event)
{
    // Work under way is cancelled first; the window closes once it has stopped.
    if (TaskPanel->IsBusy()) {
        FCloseWhenIdle = true;
        TaskPanel->Cancel();
        event->ignore();
        return;
    }
    // The loop stops here, inside a pair if the close came from one: no
    // further pair is computed and the window goes once control is back in
    // the event loop.
    if (FLoop)
        FLoop->Stop();
    // A run that had not ended counts as cancelled from here on. RunCalculation then ignores any
    // late start from the queue.
    if (FState == TCalcState::Waiting || FState == TCalcState::Running)
        FState = TCalcState::Cancelled;
    if (TCalculationQueue* queue = TCalculationQueue::Instance())
        queue->Remove(this);
    QMainWindow::closeEvent(event);
}

void TFormCalc::RunCalculation()
{
    // Only a waiting window starts, so a call from the queue after a cancel or a close does
    // nothing.
    if (FState != TCalcState::Waiting)
        return;
    FState = TCalcState::Running;
    FPercent = 0;
    UpdateTitle();
    StatusBar1->showMessage(StatusRunning);
    if (FLoop)
        FLoop->Start();
    else
        CalculationEnded(TCalcState::Finished, {});
}

void TFormCalc::CalculationProgress(std::uint64_t pairsDone, std::uint64_t pairCount)
{
    ProgressBarCalc->setValue(ProgressPosition(pairsDone, pairCount, ProgressBarCalc->maximum()));
    // Integer percent: 1 of 3 pairs gives 33. A pair count of 0 counts as done. The title is
    // rewritten only when the percent changes, not on every progress report.
    const int percent = pairCount == 0 ? 100 : static_cast<int>(pairsDone * 100 / pairCount);
    if (percent != FPercent) {
        FPercent = percent;
        UpdateTitle();
    }
    FCalcDataGrid->GetModel()->ValuesArrived();
}

void TFormCalc::CalculationEnded(TCalcState end, const QString& error)
{
    FState = end;
    if (TCalculationQueue* queue = TCalculationQueue::Instance())
        queue->Remove(this);
    // A cancelled loop leaves the bar where its last pair was; a run without a loop shows full.
    if (FLoop)
        ProgressBarCalc->setValue(
            ProgressPosition(FLoop->GetPairsDone(), FLoop->GetPairCount(), ProgressBarCalc->maximum()));
    else
        ProgressBarCalc->setValue(ProgressBarCalc->maximum());
    if (end == TCalcState::Finished)
        StatusBar1->showMessage(StatusFinished);
    else if (end == TCalcState::Cancelled)
        StatusBar1->showMessage(StatusCancelled);
    // Hiding the top panel also hides the cancel button and turns Escape off.
    PanelTop->hide();
    // Only the pairwise rule leaves pairs without a value, and only a window whose settings line
    // is shown gets the count.
    if (FCalculator && FRunSettings.Options.Missing == TMissingRule::Pairwise && LabelSettings->isVisibleTo(this))
        LabelSettings->setText(RunSettingsLine(FRunSettings) +
                               PairsWithoutValueText(FCalculator->GetPairsWithoutValue()));
    FCalcDataGrid->GetModel()->ValuesArrived();
    // A cancelled or failed run tells the neighbour panel that the missing persons are still to
    // come, not without a value.
    FNeighbourPanel->SetAllPairsDone(end == TCalcState::Finished);
    // The order needs every pair.
    FMatrixViewPanel->SetClusterOrderEnabled(end == TCalcState::Finished);
    // So do the groups; one person makes none.
    FGroupPanel->SetStartEnabled(end == TCalcState::Finished && FCalculator && FCalculator->GetPersonCount() >= 2);
    // The rules of the ticked groups, as a click on the first group's box builds them.
    FCellColorPanel->ApplyRules();
    UpdateTitle();
    // The error dialog comes last, after the window already shows the stopped state.
    if (end == TCalcState::Failed)
        OpenError(this, error);
}

void TFormCalc::TrackBarDecimalChange()
{
    LabelDecimal->setNum(TrackBarDecimal->value());
    FCalcDataGrid->GetModel()->SetDecimals(TrackBarDecimal->value());
    // FProfileModel is made in CreateGroupDocks; the check covers a call before it exists.
    if (FProfileModel)
        FProfileModel->SetDecimals(TrackBarDecimal->value());
}

void TFormCalc::BtnSaveCsvFileClick()
{
    // After a first save the dialog offers that name again; until then it
    // starts in the folder of the last file opened or saved.
    if (FSavedFileName.isEmpty()) {
        TLastFolder::StartIn(SaveDialogCsv);
        // A name to start from: the input's and the measure's.
        if (!FRunSettings.FileName.isEmpty())
            SaveDialogCsv->selectFile(SuggestedFileName(FRunSettings.FileName, FMeasure));
    }
    SaveDialogCsv->open();
}

void TFormCalc::SaveDialogCsvFileSelected(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    // The dialog offers the last name again next time.
    SaveDialogCsv->selectFile(fileName);
    FSavedFileName = fileName;
    TLastFolder::Remember(fileName);
    // The matrix as the grid shows it now, written in the background.
    const TResultEncoding encoding =
        SaveDialogCsv->selectedNameFilter() == FilterUtf8 ? TResultEncoding::Utf8 : TResultEncoding::Cp932;
    // Saved during the calculation, the file lacks the pairs still to come.
    const bool complete = FState != TCalcState::Waiting && FState != TCalcState::Running;
    // The text object takes its settings now, on the window's thread: the decimals and the row
    // order at the moment of the save.
    auto text = std::make_shared<TResultMatrixText>(FNumberFormat);
    text->SetEncoding(encoding);
    text->SetCalculator(FCalculator.get());
    text->SetLabels(FLabels);
    text->SetDecimals(TrackBarDecimal->value());
    text->SetBlankPairsNotDone(true);
    text->SetOrder(FCalcDataGrid->GetModel()->GetOrder());
    TaskPanel->Run<TLabelsNotInCp932>(
        QStringLiteral("保存中"),
        [text, encoding, name = QFile::encodeName(fileName).toStdString()](TTaskControl& control) {
            // At least one cell, so that the progress division never divides by zero.
            const std::uint64_t cells = std::max<std::uint64_t>(text->GetCellCount(), 1);
            // A cancel leaves the file as it was.
            text->SaveToCsvFile(name, 0, [&control, cells](std::uint64_t written) {
                control.SetProgress(static_cast<double>(written) / static_cast<double>(cells));
                // A cancel throws out of SaveToCsvFile from inside the write.
                control.CheckCancelled();
            });
            return encoding == TResultEncoding::Cp932 ? text->FindLabelsNotInCp932() : TLabelsNotInCp932{};
        },
        [this, complete](TLabelsNotInCp932& unwritable) {
            if (complete)
                FResultSaved = true;
            WarnLabelsNotInCp932(this, unwritable);
        },
        [this](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                OpenError(this, ErrorText(e));
            }
        });
}

// The cancel button itself stays usable, since PanelTop is not disabled.
void TFormCalc::TaskBusyChange(bool busy)
{
    // While work reads the matrix and its order, nothing changes them: the
    // commands that would are off and the computed pairs wait to be shown.
    SidePanel->setEnabled(!busy);
    ShortcutCancel->setEnabled(!busy);
    if (FLoop)
        FLoop->SetPaused(busy);
}

bool TFormCalc::IsTaskRunning() const
{
    return TaskPanel->IsBusy();
}

// True after a run has finished, been cancelled or failed, until a save of a complete matrix has
// succeeded.
bool TFormCalc::HasUnsavedResult() const
{
    return FState != TCalcState::Waiting && FState != TCalcState::Running && !FResultSaved;
}

void TFormCalc::BtnCancelClick()
{
    // A waiting window leaves the queue and ends at once.
    if (FLoop)
        FLoop->Cancel();
    else if (FState == TCalcState::Waiting)
        CalculationEnded(TCalcState::Cancelled, {});
}

void TFormCalc::CreateGroupDocks()
{
    // The profile model, the profile table, the person-map dock and the two save dialogs for
    // groups and map pictures are created here. All these docks start hidden.
    FProfileModel = new TGroupProfileModel(FNumberFormat, this);
    TableGroupProfile = new QTableView;
    TableGroupProfile->setObjectName(QStringLiteral("TableGroupProfile"));
    TableGroupProfile->setAccessibleName(QStringLiteral("グループの特徴"));
    TableGroupProfile->setModel(FProfileModel);
    TableGroupProfile->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableGroupProfile->setSelectionMode(QAbstractItemView::SingleSelection);
    TableGroupProfile->setWordWrap(false);
    // Copies of a cell and of the whole table, as the matrix has.
    auto* copy = new TTableCopy(TableGroupProfile, [] { return QStringLiteral("グループ"); });
    copy->SetTaskPanel(TaskPanel);
    TableGroupProfile->setContextMenuPolicy(Qt::ActionsContextMenu);
    DockGroupProfile = new QDockWidget(QStringLiteral("グループの特徴"), this);
    DockGroupProfile->setObjectName(QStringLiteral("DockGroupProfile"));
    DockGroupProfile->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                                  QDockWidget::DockWidgetFloatable);
    DockGroupProfile->setWidget(TableGroupProfile);
    addDockWidget(Qt::BottomDockWidgetArea, DockGroupProfile);
    DockGroupProfile->hide();

    auto* mapPanel = new QWidget;
    mapPanel->setObjectName(QStringLiteral("PersonMapPanel"));
    auto* mapLayout = new QVBoxLayout(mapPanel);
    mapLayout->setContentsMargins(4, 4, 4, 4);
    LabelMapShares = new QLabel(mapPanel);
    LabelMapShares->setObjectName(QStringLiteral("LabelMapShares"));
    LabelMapShares->setWordWrap(true);
    LabelMapShares->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FPersonMapView = new TPersonMapView(mapPanel);
    BtnSaveMapImage = new QPushButton(QStringLiteral("画像として保存"), mapPanel);
    BtnSaveMapImage->setObjectName(QStringLiteral("BtnSaveMapImage"));
    mapLayout->addWidget(LabelMapShares);
    mapLayout->addWidget(FPersonMapView, 1);
    mapLayout->addWidget(BtnSaveMapImage, 0, Qt::AlignRight);
    DockPersonMap = new QDockWidget(QStringLiteral("人の地図"), this);
    DockPersonMap->setObjectName(QStringLiteral("DockPersonMap"));
    DockPersonMap->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                               QDockWidget::DockWidgetFloatable);
    DockPersonMap->setWidget(mapPanel);
    addDockWidget(Qt::RightDockWidgetArea, DockPersonMap);
    DockPersonMap->hide();

    SaveDialogGroups = new QFileDialog(this);
    SaveDialogGroups->setObjectName(QStringLiteral("SaveDialogGroups"));
    SaveDialogGroups->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialogGroups->setFileMode(QFileDialog::AnyFile);
    SaveDialogGroups->setDefaultSuffix(QStringLiteral("CSV"));
    // The encodings of the matrix file, chosen the same way.
    SaveDialogGroups->setNameFilters({FilterCp932, FilterUtf8, QStringLiteral("すべてのファイル (*)")});
    connect(SaveDialogGroups, &QFileDialog::fileSelected, this, &TFormCalc::SaveDialogGroupsFileSelected);

    SaveDialogMapImage = new QFileDialog(this);
    SaveDialogMapImage->setObjectName(QStringLiteral("SaveDialogMapImage"));
    SaveDialogMapImage->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialogMapImage->setFileMode(QFileDialog::AnyFile);
    SaveDialogMapImage->setDefaultSuffix(QStringLiteral("png"));
    SaveDialogMapImage->setNameFilters({QStringLiteral("PNG画像(*.png *.PNG)"), QStringLiteral("すべてのファイル(*)")});
    connect(SaveDialogMapImage, &QFileDialog::fileSelected, this, &TFormCalc::SaveDialogMapImageFileSelected);
    // Unlike the CSV and group dialogs, the map's dialog starts in the last folder every time and
    // proposes no name.
    connect(BtnSaveMapImage, &QPushButton::clicked, this, [this] {
        TLastFolder::StartIn(SaveDialogMapImage);
        SaveDialogMapImage->open();
    });
}

// Callers check FCalculator before calling, since it is read here. An unknown amount of free
// memory lets the analysis go ahead.
bool TFormCalc::HasMemoryForAnalysis(const QString& what)
{
    // The distances of every pair, a double each, and the clustering's own.
    const auto persons = static_cast<std::uint64_t>(FCalculator->GetPersonCount());
    const std::uint64_t needed = ClusteringMemoryBytes(persons);
    const std::optional<std::uint64_t> available = AvailableMemoryBytes();
    if (!available || needed <= *available)
        return true;
    OpenWarning(this,
                QStringLiteral("メモリが足りないため%1。\n約 %2 必要ですが、使えるのは約 %3 です。")
                    .arg(what, QString::fromStdString(MemorySizeText(needed)),
                         QString::fromStdString(MemorySizeText(*available))));
    return false;
}

// The grouping is kept as a shared const object, so the window and the views read it without
// copying. The count is taken from the panel after SetResult, which gets the best count as well.
// Choosing the tree order puts the rows in the dendrogram's order.
void TFormCalc::GroupStart(TLinkage linkage)
{
    if (!FCalculator || FState != TCalcState::Finished ||
        !HasMemoryForAnalysis(QStringLiteral("グループに分けられません")))
        return;
    const TCalculator* calculator = FCalculator.get();
    TaskPanel->Run<std::shared_ptr<const TMatrixGroups>>(
        QStringLiteral("グループに分け中"),
        [calculator, linkage](TTaskControl& control) {
            return RunAnalysis(control, [&](const TAnalysisRun& run) {
                return std::make_shared<const TMatrixGroups>(GroupMatrix(*calculator, linkage, run));
            });
        },
        [this](std::shared_ptr<const TMatrixGroups>& groups) {
            FGroups = std::move(groups);
            FDendrogramView->SetDrawing(TDendrogramDrawing(FGroups->Dendrogram, FGroups->Order));
            FGroupPanel->SetResult(FGroups->Dendrogram.PersonCount, FGroups->Silhouettes, FGroups->BestGroupCount);
            GroupCountChange(FGroupPanel->GetGroupCount());
            FMatrixViewPanel->SetTreeOrderEnabled(true);
            FMatrixViewPanel->ChooseTreeOrder();
        },
        [this](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::bad_alloc&) {
                OpenWarning(this, QStringLiteral("メモリが足りないためグループに分けられません。"));
            } catch (const std::exception& e) {
                OpenError(this, ErrorText(e));
            }
        });
}

void TFormCalc::GroupCountChange(int groups)
{
    if (!FGroups)
        return;
    // One vector of person groups is handed to the grid, the tree and the map, so all three colour
    // alike.
    FPersonGroups = CutIntoGroups(FGroups->Dendrogram, groups);
    FCalcDataGrid->GetModel()->SetGroups(FPersonGroups);
    FDendrogramView->SetGroups(FPersonGroups, groups);
    FPersonMapView->SetGroups(FPersonGroups);
    // The profile is computed again only while its dock is visible. Otherwise it is cleared, so an
    // out-of-date profile is never shown; GroupProfileShow starts a new one.
    if (DockGroupProfile->isVisible())
        StartGroupProfile();
    else
        FProfileModel->Clear();
}

// Tree order needs a grouping; a request without one only hides the tree.
void TFormCalc::TreeOrderChange(bool treeOrder)
{
    if (treeOrder && FGroups) {
        FCalcDataGrid->GetModel()->SetOrder(FGroups->Order);
        FDendrogramView->show();
        return;
    }
    FDendrogramView->hide();
    // Leaving for the cluster order: that choice sets its order itself.
    if (!FMatrixViewPanel->IsClusterOrderChosen())
        FCalcDataGrid->GetModel()->SetOrder({});
}

void TFormCalc::BtnSaveGroupsClick()
{
    if (FPersonGroups.empty())
        return;
    if (FSavedGroupsName.isEmpty()) {
        TLastFolder::StartIn(SaveDialogGroups);
        const QString base = QFileInfo(FRunSettings.FileName).completeBaseName();
        // Example: an input "a.csv" proposes "a_グループ.csv"; with no input file, "グループ.csv".
        SaveDialogGroups->selectFile((base.isEmpty() ? QString() : base + QLatin1Char('_')) +
                                     QStringLiteral("グループ.csv"));
    }
    SaveDialogGroups->open();
}

void TFormCalc::SaveDialogGroupsFileSelected(const QString& fileName)
{
    // Nothing is saved without groups or labels.
    if (fileName.isEmpty() || FPersonGroups.empty() || !FLabels)
        return;
    SaveDialogGroups->selectFile(fileName);
    FSavedGroupsName = fileName;
    TLastFolder::Remember(fileName);
    const TResultEncoding encoding =
        SaveDialogGroups->selectedNameFilter() == FilterUtf8 ? TResultEncoding::Utf8 : TResultEncoding::Cp932;
    // The bytes of tavrin-matrix --groups K for the same matrix and linkage.
    auto labels = FLabels;
    auto groups = std::make_shared<const std::vector<std::int32_t>>(FPersonGroups);
    auto names = std::make_shared<TResultMatrixText>(FNumberFormat);
    names->SetCalculator(FCalculator.get());
    names->SetLabels(FLabels);
    TaskPanel->Run<TLabelsNotInCp932>(
        QStringLiteral("保存中"),
        [labels, groups, names, encoding, name = QFile::encodeName(fileName).toStdString()](TTaskControl& control) {
            // The group list reports no progress, so the panel is only set busy.
            control.SetBusy();
            TGroupListText(*labels, *groups, encoding).SaveToCsvFile(name);
            return encoding == TResultEncoding::Cp932 ? names->FindLabelsNotInCp932() : TLabelsNotInCp932{};
        },
        [this](TLabelsNotInCp932& unwritable) { WarnLabelsNotInCp932(this, unwritable); },
        [this](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                OpenError(this, ErrorText(e));
            }
        });
}

void TFormCalc::GroupProfileShow()
{
    DockGroupProfile->show();
    DockGroupProfile->raise();
    StartGroupProfile();
}

void TFormCalc::StartGroupProfile()
{
    if (FPersonGroups.empty() || !FCalculator ||
        !HasMemoryForAnalysis(QStringLiteral("グループの特徴を計算できません")))
        return;
    FProfileModel->Clear();
    const TCalculator* calculator = FCalculator.get();
    // Items without a name get "項目N", counted from 1. Example: three names for five items add 項目4
    // and 項目5.
    QStringList items = FRunSettings.Items;
    for (std::size_t i = static_cast<std::size_t>(items.size()); i < calculator->GetItems().size(); ++i)
        items << QStringLiteral("項目%1").arg(i + 1);
    TaskPanel->Run<TGroupProfile>(
        QStringLiteral("グループの特徴を計算中"),
        [calculator, groups = FPersonGroups](TTaskControl& control) {
            return RunAnalysis(control,
                               [&](const TAnalysisRun& run) { return ProfileMatrixGroups(*calculator, groups, run); });
        },
        [this, items](TGroupProfile& profile) {
            FProfileModel->SetDecimals(TrackBarDecimal->value());
            FProfileModel->SetProfile(std::move(profile), items);
            TableGroupProfile->resizeColumnsToContents();
        },
        [this](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::bad_alloc&) {
                OpenWarning(this, QStringLiteral("メモリが足りないためグループの特徴を計算できません。"));
            } catch (const std::exception& e) {
                OpenError(this, ErrorText(e));
            }
        });
}

void TFormCalc::PersonMapShow()
{
    // The map is computed once per window; later requests only show the dock again.
    if (FPersonMapView->HasMap()) {
        DockPersonMap->show();
        DockPersonMap->raise();
        return;
    }
    if (!FCalculator || FState != TCalcState::Finished || !HasMemoryForAnalysis(QStringLiteral("人の地図を作れません")))
        return;
    const TCalculator* calculator = FCalculator.get();
    TaskPanel->Run<TPersonMap>(
        QStringLiteral("人の地図を計算中"),
        [calculator](TTaskControl& control) {
            return RunAnalysis(control, [&](const TAnalysisRun& run) { return MapMatrix(*calculator, run); });
        },
        [this](TPersonMap& map) {
            const TCalcDataModel* model = FCalcDataGrid->GetModel();
            FPersonMapView->SetMap(std::move(map), [model](int person) { return model->GetPersonLabel(person); });
            // The groups are set after the map, so its dots take the current cut at once.
            FPersonMapView->SetGroups(FPersonGroups);
            const TPersonMap& shown = FPersonMapView->GetMap();
            QString text = QStringLiteral("距離 1 - 類似度 の古典的多次元尺度法。説明される分散の割合: %1、%2")
                               .arg(FPersonMapView->AxisText(0), FPersonMapView->AxisText(1));
            if (!shown.Converged)
                text += QStringLiteral("（反復が収束しきっていません）");
            LabelMapShares->setText(text);
            DockPersonMap->show();
            DockPersonMap->raise();
        },
        [this](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::bad_alloc&) {
                OpenWarning(this, QStringLiteral("メモリが足りないため人の地図を作れません。"));
            } catch (const std::exception& e) {
                OpenError(this, ErrorText(e));
            }
        });
}

void TFormCalc::SaveDialogMapImageFileSelected(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    TLastFolder::Remember(fileName);
    // Drawn at 800 by 720 on the window's thread, not as a background task.
    const QImage image = FPersonMapView->RenderImage(QSize(800, 720));
    if (!image.save(fileName, "PNG"))
        OpenError(this, QStringLiteral("画像を保存できませんでした: %1").arg(fileName));
}
