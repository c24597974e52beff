#include "resultswindow/UnitFormCalc.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "analysis/MatrixClusterOrder.h"
#include "calc/TCalculator.h"
#include "common/ErrorText.h"
#include "common/MessageDlg.h"
#include "common/TCursorHourGlass.h"
#include "common/TLastFolder.h"
#include "output/TResultMatrixText.h"
#include "resultswindow/TCalcDataGrid.h"
#include "resultswindow/TCalcDataModel.h"
#include "resultswindow/TCalculationLoop.h"
#include "resultswindow/TCalculationQueue.h"
#include "resultswindow/TCategoryPanel.h"
#include "resultswindow/TColorShape.h"
#include "resultswindow/THeatMapImage.h"
#include "resultswindow/TMatrixViewPanel.h"
#include "resultswindow/TNeighbourPanel.h"
#include "sys/MemoryEstimate.h"
#include "text/NumberText.h"

namespace {

// The finest the progress bar gets; QProgressBar counts in int.
constexpr int ProgressResolution = 1'000'000;

const QString CaptionRunning = QStringLiteral("計算中");
const QString CaptionResult = QStringLiteral("計算結果");
const QString StatusRunning = QStringLiteral("計算中です。");
const QString StatusFinished = QStringLiteral("計算を終了しました。");
const QString StatusCancelled = QStringLiteral("計算を中止しました。");
const QString InvalidValueSuffix = QStringLiteral("は不正な値です。");

struct TColorGroupStart {
    bool Ticked;
    const char* From;
    const char* To;
    QColor Color;
};

const TColorGroupStart ColorGroupStarts[] = {
    {true, "0.7", "1", QColor(255, 255, 0)},
    {true, "0.5", "0.7", QColor(255, 255, 128)},
    {false, "", "", QColor(255, 255, 255)},
    {false, "", "", QColor(255, 255, 255)},
};

QString Numbered(const char* name, int group)
{
    return QString::fromLatin1(name) + QString::number(group + 1);
}

// A start text written with a full stop, in the user's decimal separator.
QString LocaleNumber(const char* text, TNumberFormat format)
{
    return QString::fromLatin1(text).replace(QLatin1Char('.'), QChar(format.DecimalSeparator()));
}

}  // namespace

TFormCalc::TFormCalc(TNumberFormat format, QWidget* owner) : QMainWindow(owner, Qt::Window), FNumberFormat(format)
{
    setObjectName(QStringLiteral("FormCalc"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(CaptionRunning);
    resize(592, 453);
    CreateComponents();

    TrackBarDecimal->setValue(2);
    TrackBarDecimalChange();
}

TFormCalc::~TFormCalc()
{
    if (FLoop)
        FLoop->Stop();
    if (TCalculationQueue* queue = TCalculationQueue::Instance())
        queue->Remove(this);
    // The grid reads the calculator: it goes first.
    delete FCalcDataGrid;
    FCalcDataGrid = nullptr;
}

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
    ProgressBarCalc->setRange(0, 1);
    ProgressBarCalc->setValue(0);
    ProgressBarCalc->setTextVisible(false);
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
    FCalcDataGrid = new TCalcDataGrid(FNumberFormat, Splitter1);
    FCalcDataGrid->setObjectName(QStringLiteral("CalcDataGrid"));
    // Tab leaves the grid for the side panel instead of walking its cells.
    FCalcDataGrid->setTabKeyNavigation(false);
    Splitter1->addWidget(FCalcDataGrid);
    Splitter1->addWidget(CreateSidePanel());
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({592 - 184, 184});

    layout->addWidget(PanelTop);
    layout->addWidget(LabelSettings);
    layout->addWidget(Splitter1, 1);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    setStatusBar(StatusBar1);
    StatusBar1->showMessage(StatusRunning);

    SaveDialogCsv = new QFileDialog(this);
    SaveDialogCsv->setObjectName(QStringLiteral("SaveDialogCsv"));
    SaveDialogCsv->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialogCsv->setFileMode(QFileDialog::AnyFile);
    SaveDialogCsv->setDefaultSuffix(QStringLiteral("CSV"));
    SaveDialogCsv->setNameFilters({QStringLiteral("CSVファイル(*.CSV *.csv)"), QStringLiteral("すべてのファイル(*)")});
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

    ColorDialogCell = new QColorDialog(this);
    ColorDialogCell->setObjectName(QStringLiteral("ColorDialogCell"));
    connect(ColorDialogCell, &QColorDialog::colorSelected, this, &TFormCalc::ColorDialogCellColorSelected);
}

void TFormCalc::CreateNeighbourDock()
{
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
    FCalcDataGrid->SetMeasure(measure);
    FMatrixViewPanel->SetPalette(THeatMapPalette(measure));
    FNeighbourPanel->SetMeasure(measure);
}

void TFormCalc::OrderChange(bool clusterOrder)
{
    if (!clusterOrder) {
        FCalcDataGrid->SetOrder({});
        return;
    }
    if (FClusterOrder.empty() && FCalculator && FState == TCalcState::Finished) {
        const auto persons = static_cast<std::uint64_t>(FCalculator->GetPersonCount());
        const std::uint64_t needed = ClusterOrderMemoryBytes(persons);
        const std::optional<std::uint64_t> available = AvailableMemoryBytes();
        if (available && needed > *available) {
            FMatrixViewPanel->ShowFileOrder();
            OpenWarning(this,
                        QStringLiteral("メモリが足りないためクラスタ順に並べられません。\n"
                                       "並べ替えには約 %1 必要ですが、使えるのは約 %2 です。")
                            .arg(QString::fromStdString(MemorySizeText(needed)),
                                 QString::fromStdString(MemorySizeText(*available))));
            return;
        }
        try {
            TCursorHourGlass hourGlass;
            FClusterOrder = MatrixClusterOrder(*FCalculator);
        } catch (const std::bad_alloc&) {
            FMatrixViewPanel->ShowFileOrder();
            OpenWarning(this, QStringLiteral("メモリが足りないためクラスタ順に並べられません。"));
            return;
        }
    }
    if (FClusterOrder.empty()) {
        FMatrixViewPanel->ShowFileOrder();
        return;
    }
    FCalcDataGrid->SetOrder(FClusterOrder);
}

void TFormCalc::BtnSaveImageClick()
{
    // As the CSV dialog: the last picture's name, or the last folder used.
    if (FSavedImageName.isEmpty())
        TLastFolder::StartIn(SaveDialogImage);
    SaveDialogImage->open();
}

void TFormCalc::SaveDialogImageFileSelected(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    SaveDialogImage->selectFile(fileName);
    FSavedImageName = fileName;
    TLastFolder::Remember(fileName);
    bool saved = false;
    {
        TCursorHourGlass hourGlass;
        const QImage image = RenderHeatMapImage(*FCalcDataGrid->GetModel(), FNumberFormat, font());
        saved = !image.isNull() && image.save(fileName, "PNG");
    }
    if (!saved)
        OpenError(this, QStringLiteral("画像を保存できませんでした: %1").arg(fileName));
}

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
    LabelDecimal = new QLabel(panel1->GetContent());
    LabelDecimal->setObjectName(QStringLiteral("LabelDecimal"));
    LabelDecimal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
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
    FMatrixViewPanel->SetPalette(THeatMapPalette(FMeasure));
    panelViewLayout->addWidget(FMatrixViewPanel);
    connect(FMatrixViewPanel, &TMatrixViewPanel::HeatMapChanged, this,
            [this](bool shown) { FCalcDataGrid->SetHeatMap(shown); });
    connect(FMatrixViewPanel, &TMatrixViewPanel::OrderChanged, this, &TFormCalc::OrderChange);

    auto* panel3 = new TCategoryPanel(QStringLiteral("セルの色(&C)"), content);
    panel3->setObjectName(QStringLiteral("CategoryPanel3"));
    auto* panel3Layout = new QVBoxLayout(panel3->GetContent());
    panel3Layout->setContentsMargins(4, 0, 4, 4);
    for (int g = 0; g < GroupCount; ++g)
        panel3Layout->addWidget(CreateColorGroup(g));

    layout->addWidget(panel1);
    layout->addWidget(panel2);
    layout->addWidget(panelView);
    layout->addWidget(panel3);
    layout->addStretch(1);
    group->setWidget(content);
    return group;
}

QWidget* TFormCalc::CreateColorGroup(int g)
{
    const TColorGroupStart& start = ColorGroupStarts[g];
    auto* box = new QGroupBox(QStringLiteral("条件") + QString::number(g + 1));
    box->setObjectName(Numbered("GroupBoxCellColor", g));
    auto* layout = new QGridLayout(box);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(3);

    QCheckBox* check = CheckBoxCellColor[g] = new QCheckBox(QStringLiteral("有効にする"), box);
    check->setObjectName(Numbered("CheckBoxCellColor", g));
    check->setChecked(start.Ticked);

    auto makeEdit = [box, layout, format = FNumberFormat](const char* name, int g, const char* text,
                                                          const QString& label, int row) {
        auto* edit = new QLineEdit(LocaleNumber(text, format), box);
        edit->setObjectName(Numbered(name, g));
        edit->setFixedWidth(56);
        auto* caption = new QLabel(label, box);
        caption->setBuddy(edit);
        layout->addWidget(edit, row, 0);
        layout->addWidget(caption, row, 1);
        return edit;
    };
    EditCellColorFrom[g] = makeEdit("EditCellColorFrom", g, start.From, QStringLiteral("から"), 1);
    EditCellColorTo[g] = makeEdit("EditCellColorTo", g, start.To, QStringLiteral("まで"), 2);

    TColorShape* shape = ShapeCellColor[g] = new TColorShape(box);
    shape->setObjectName(Numbered("ShapeCellColor", g));
    shape->SetColor(start.Color);

    layout->addWidget(check, 0, 0, 1, 3);
    layout->addWidget(shape, 1, 2, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    layout->setColumnStretch(1, 1);

    // Connected after the start values are in, so that they build no rules.
    // toggled, not clicked: unticking a box from code rebuilds the rules too.
    connect(check, &QCheckBox::toggled, this, [this, g] { CheckBoxCellColorClick(g); });
    connect(EditCellColorFrom[g], &QLineEdit::textChanged, this, [this, g] { EditCellColorFromChange(g); });
    connect(EditCellColorTo[g], &QLineEdit::textChanged, this, [this, g] { EditCellColorFromChange(g); });
    connect(shape, &TColorShape::clicked, this, [this, g] { ShapeCellColorClick(g); });
    return box;
}

void TFormCalc::SetCalculator(std::unique_ptr<TCalculator> calculator, std::shared_ptr<const TTextList> labels)
{
    FLoop.reset();
    FCalculator = std::move(calculator);
    FLabels = std::move(labels);
    FCalcDataGrid->SetCalculator(FCalculator.get(), FLabels);
    FClusterOrder.clear();
    FMatrixViewPanel->ShowFileOrder();
    FMatrixViewPanel->SetClusterOrderEnabled(false);
    FNeighbourPanel->ReloadLabels();
    const std::uint64_t pairs = FCalculator ? FCalculator->GetPairCount() : 0;
    ProgressBarCalc->setRange(0, ProgressMaximum(pairs));
    ProgressBarCalc->setValue(0);
    if (!FCalculator)
        return;
    FLoop = std::make_unique<TCalculationLoop>(*FCalculator);
    connect(FLoop.get(), &TCalculationLoop::Progress, this, &TFormCalc::CalculationProgress);
    connect(FLoop.get(), &TCalculationLoop::Ended, this, &TFormCalc::CalculationEnded);
}

void TFormCalc::SetRunSettings(const TRunSettings& settings)
{
    FRunSettings = settings;
    LabelSettings->setText(RunSettingsLine(settings));
    LabelSettings->setToolTip(RunSettingsDetail(settings));
    LabelSettings->show();
}

int TFormCalc::ProgressMaximum(std::uint64_t pairs)
{
    // An empty range would turn the bar into a busy indicator.
    if (pairs == 0)
        return 1;
    return static_cast<int>(std::min<std::uint64_t>(pairs, ProgressResolution));
}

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

void TFormCalc::showEvent(QShowEvent* event)
{
    TCalculationQueue* queue = TCalculationQueue::Instance();
    if (FState == TCalcState::Waiting && queue != nullptr && !queue->Contains(this)) {
        if (QWidget* owner = parentWidget()) {
            QRect frame = geometry();
            frame.moveCenter(owner->window()->geometry().center());
            move(frame.topLeft());
        }
        // Started by the queue from the event loop, after every window shown before.
        queue->Add(this, [this] { RunCalculation(); });
    }
    QMainWindow::showEvent(event);
}

void TFormCalc::closeEvent(QCloseEvent* event)
{
    // The loop stops here, inside a pair if the close came from one: no
    // further pair is computed and the window goes once control is back in
    // the event loop.
    if (FLoop)
        FLoop->Stop();
    if (FState == TCalcState::Waiting || FState == TCalcState::Running)
        FState = TCalcState::Cancelled;
    if (TCalculationQueue* queue = TCalculationQueue::Instance())
        queue->Remove(this);
    QMainWindow::closeEvent(event);
}

void TFormCalc::RunCalculation()
{
    if (FState != TCalcState::Waiting)
        return;
    FState = TCalcState::Running;
    if (FLoop)
        FLoop->Start();
    else
        CalculationEnded(TCalcState::Finished, {});
}

void TFormCalc::CalculationProgress(std::uint64_t pairsDone, std::uint64_t pairCount)
{
    ProgressBarCalc->setValue(ProgressPosition(pairsDone, pairCount, ProgressBarCalc->maximum()));
    FCalcDataGrid->RefreshValues();
    if (DockNeighbours->isVisible())
        FNeighbourPanel->Refresh();
}

void TFormCalc::CalculationEnded(TCalcState end, const QString& error)
{
    FState = end;
    if (TCalculationQueue* queue = TCalculationQueue::Instance())
        queue->Remove(this);
    if (FLoop)
        ProgressBarCalc->setValue(
            ProgressPosition(FLoop->GetPairsDone(), FLoop->GetPairCount(), ProgressBarCalc->maximum()));
    else
        ProgressBarCalc->setValue(ProgressBarCalc->maximum());
    if (end == TCalcState::Finished)
        StatusBar1->showMessage(StatusFinished);
    else if (end == TCalcState::Cancelled)
        StatusBar1->showMessage(StatusCancelled);
    PanelTop->hide();
    if (FCalculator && FRunSettings.Options.Missing == TMissingRule::Pairwise && LabelSettings->isVisibleTo(this))
        LabelSettings->setText(RunSettingsLine(FRunSettings) +
                               PairsWithoutValueText(FCalculator->GetPairsWithoutValue()));
    FCalcDataGrid->RefreshValues();
    FNeighbourPanel->Refresh();
    // The order needs every pair.
    FMatrixViewPanel->SetClusterOrderEnabled(end == TCalcState::Finished);
    // The rules of the ticked groups, as a click on the first group's box builds them.
    CheckBoxCellColorClick(0);
    setWindowTitle(CaptionResult);
    if (end == TCalcState::Failed)
        OpenError(this, error);
}

void TFormCalc::ApplyCellColors()
{
    std::vector<TCalcDataGridCellColor> colors;
    for (int g = 0; g < GroupCount; ++g) {
        if (!CheckBoxCellColor[g]->isChecked())
            continue;
        const long double a = StrToFloat(EditCellColorFrom[g]->text().toStdU16String(), FNumberFormat);
        const long double b = StrToFloat(EditCellColorTo[g]->text().toStdU16String(), FNumberFormat);
        colors.push_back({ShapeCellColor[g]->GetColor(), std::min(a, b), std::max(a, b)});
    }
    FCalcDataGrid->SetCellColors(colors);
}

void TFormCalc::CheckBoxCellColorClick(int g)
{
    QCheckBox* check = CheckBoxCellColor[g];
    // Ticking checks the group's own texts; unticking always succeeds.
    if (check->isChecked()) {
        for (const QString& text : {EditCellColorFrom[g]->text(), EditCellColorTo[g]->text()}) {
            long double value = 0;
            if (!TryStrToFloat(text.toStdU16String(), value, FNumberFormat)) {
                // The group goes off once the warning has been answered; the
                // rules are then rebuilt without it.
                QMessageBox* box = OpenWarning(this, text + InvalidValueSuffix);
                connect(box, &QMessageBox::finished, check, [check] { check->setChecked(false); });
                return;
            }
        }
    }
    try {
        ApplyCellColors();
    } catch (const std::exception& e) {
        // The rules stay as they were.
        OpenError(this, ErrorText(e));
    }
}

void TFormCalc::EditCellColorFromChange(int g)
{
    // A changed range switches its rule off until the box is ticked again.
    CheckBoxCellColor[g]->setChecked(false);
}

void TFormCalc::ShapeCellColorClick(int g)
{
    FColorGroup = g;
    ColorDialogCell->setCurrentColor(ShapeCellColor[g]->GetColor());
    ColorDialogCell->open();
}

void TFormCalc::ColorDialogCellColorSelected(const QColor& color)
{
    // The rules take the colour when they are next built.
    if (FColorGroup >= 0)
        ShapeCellColor[FColorGroup]->SetColor(color);
}

void TFormCalc::TrackBarDecimalChange()
{
    LabelDecimal->setNum(TrackBarDecimal->value());
    FCalcDataGrid->SetDecimals(TrackBarDecimal->value());
    if (FNeighbourPanel != nullptr)
        FNeighbourPanel->Refresh();
}

void TFormCalc::BtnSaveCsvFileClick()
{
    // After a first save the dialog offers that name again; until then it
    // starts in the folder of the last file opened or saved.
    if (FSavedFileName.isEmpty())
        TLastFolder::StartIn(SaveDialogCsv);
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
    QString error;
    TLabelsNotInCp932 unwritable;
    try {
        TCursorHourGlass hourGlass;
        unwritable = SaveResult(fileName);
    } catch (const std::exception& e) {
        error = ErrorText(e);
    }
    // Shown once the wait cursor is gone.
    if (!error.isNull()) {
        OpenError(this, error);
    } else if (unwritable.Count != 0) {
        OpenWarning(this,
                    QStringLiteral(
                        "ラベル %1 個に CP932 で書けない文字があるため、その文字を ? として保存しました (最初: '%2')。")
                        .arg(unwritable.Count)
                        .arg(QString::fromStdU16String(unwritable.First)));
    }
}

TLabelsNotInCp932 TFormCalc::SaveResult(const QString& fileName) const
{
    TResultMatrixText text(FNumberFormat);
    text.SetCalculator(FCalculator.get());
    text.SetLabels(FLabels);
    text.SetDecimals(TrackBarDecimal->value());
    text.SetBlankPairsNotDone(true);
    // In the order shown.
    text.SetOrder(FCalcDataGrid->GetOrder());
    text.SaveToCsvFile(QFile::encodeName(fileName).toStdString());
    return text.FindLabelsNotInCp932();
}

void TFormCalc::BtnCancelClick()
{
    // A waiting window leaves the queue and ends at once.
    if (FLoop)
        FLoop->Cancel();
    else if (FState == TCalcState::Waiting)
        CalculationEnded(TCalcState::Cancelled, {});
}
