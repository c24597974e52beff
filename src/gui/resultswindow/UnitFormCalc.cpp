#include "resultswindow/UnitFormCalc.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "common/MessageDlg.h"
#include "common/TCursorHourGlass.h"
#include "calc/TCalculator.h"
#include "data/NumberText.h"
#include "resultswindow/TCalcDataGrid.h"
#include "resultswindow/TCalculationQueue.h"
#include "resultswindow/TCategoryPanel.h"
#include "resultswindow/TColorShape.h"

namespace {

// One slice of the calculation runs this long before the window repaints and
// the event loop handles what has come in meanwhile.
constexpr std::chrono::milliseconds SliceTime{20};
// The clock is read once per this many pairs.
constexpr unsigned StepsPerClockCheck = 16;
// The finest the progress bar gets; QProgressBar counts in int.
constexpr int ProgressResolution = 1'000'000;

const QString CaptionRunning = QStringLiteral("計算中");
const QString CaptionResult = QStringLiteral("計算結果");
const QString StatusRunning = QStringLiteral("計算中です。");
const QString StatusFinished = QStringLiteral("計算を終了しました。");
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

}  // namespace

TFormCalc::TFormCalc(TNumberFormat format, QWidget* owner) : QMainWindow(owner, Qt::Window), FNumberFormat(format)
{
    setObjectName(QStringLiteral("FormCalc"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(CaptionRunning);
    resize(592, 453);
    CreateComponents();

    FSliceTimer = new QTimer(this);
    FSliceTimer->setInterval(0);
    connect(FSliceTimer, &QTimer::timeout, this, &TFormCalc::RunSlice);

    TrackBarDecimal->setValue(2);
    TrackBarDecimalChange();
}

TFormCalc::~TFormCalc()
{
    FCancel = true;
    FRunning = false;
    FSliceTimer->stop();
    if (TCalculationQueue* queue = TCalculationQueue::Instance())
        queue->Remove(this);
    // The grid reads the calculator: it goes first.
    delete FCalcDataGrid;
    FCalcDataGrid = nullptr;
    delete FCalculator;
    FCalculator = nullptr;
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

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    FCalcDataGrid = new TCalcDataGrid(FNumberFormat, Splitter1);
    FCalcDataGrid->setObjectName(QStringLiteral("CalcDataGrid"));
    Splitter1->addWidget(FCalcDataGrid);
    Splitter1->addWidget(CreateSidePanel());
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({592 - 184, 184});

    layout->addWidget(PanelTop);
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
    SaveDialogCsv->setNameFilters(
        {QStringLiteral("CSVファイル(*.CSV *.csv)"), QStringLiteral("すべてのファイル(*)")});
    // Like the program's other commands, a save replaces an existing file
    // without asking.
    SaveDialogCsv->setOption(QFileDialog::DontConfirmOverwrite);

    ColorDialogCell = new QColorDialog(this);
    ColorDialogCell->setObjectName(QStringLiteral("ColorDialogCell"));
}

QWidget* TFormCalc::CreateSidePanel()
{
    auto* group = new QScrollArea;
    group->setObjectName(QStringLiteral("CategoryPanelGroup1"));
    group->setWidgetResizable(true);
    group->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    group->setMinimumWidth(120);

    auto* content = new QWidget(group);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);

    auto* panel1 = new TCategoryPanel(QStringLiteral("表示桁数"), content);
    panel1->setObjectName(QStringLiteral("CategoryPanel1"));
    auto* panel1Layout = new QVBoxLayout(panel1->GetContent());
    panel1Layout->setContentsMargins(4, 0, 4, 4);
    TrackBarDecimal = new QSlider(Qt::Horizontal, panel1->GetContent());
    TrackBarDecimal->setObjectName(QStringLiteral("TrackBarDecimal"));
    TrackBarDecimal->setRange(0, 10);
    TrackBarDecimal->setPageStep(2);
    TrackBarDecimal->setTickPosition(QSlider::TicksBelow);
    TrackBarDecimal->setTickInterval(1);
    panel1Layout->addWidget(TrackBarDecimal);
    connect(TrackBarDecimal, &QSlider::valueChanged, this, &TFormCalc::TrackBarDecimalChange);
    panel1->SetCollapsed(true);

    auto* panel2 = new TCategoryPanel(QStringLiteral("ファイルに保存"), content);
    panel2->setObjectName(QStringLiteral("CategoryPanel2"));
    auto* panel2Layout = new QVBoxLayout(panel2->GetContent());
    panel2Layout->setContentsMargins(4, 0, 4, 4);
    BtnSaveCsvFile = new QPushButton(QStringLiteral("ファイルに保存"), panel2->GetContent());
    BtnSaveCsvFile->setObjectName(QStringLiteral("BtnSaveCsvFile"));
    BtnSaveCsvFile->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    panel2Layout->addWidget(BtnSaveCsvFile);
    connect(BtnSaveCsvFile, &QPushButton::clicked, this, &TFormCalc::BtnSaveCsvFileClick);
    panel2->SetCollapsed(true);

    auto* panel3 = new TCategoryPanel(QStringLiteral("セルの色"), content);
    panel3->setObjectName(QStringLiteral("CategoryPanel3"));
    auto* panel3Layout = new QVBoxLayout(panel3->GetContent());
    panel3Layout->setContentsMargins(4, 0, 4, 4);
    for (int g = 0; g < GroupCount; ++g)
        panel3Layout->addWidget(CreateColorGroup(g));

    layout->addWidget(panel1);
    layout->addWidget(panel2);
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

    auto makeEdit = [box, layout](const char* name, int g, const char* text, const QString& label,
                                  int row) {
        auto* edit = new QLineEdit(QString::fromLatin1(text), box);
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

void TFormCalc::SetCalculator(TCalculator* calculator)
{
    if (calculator != FCalculator)
        delete FCalculator;
    FCalculator = calculator;
    FCalcDataGrid->SetCalculator(calculator);
    FPairCount = calculator != nullptr ? calculator->GetPairCount() : 0;
    ProgressBarCalc->setRange(0, ProgressMaximum(FPairCount));
    ProgressBarCalc->setValue(0);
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
    if (!FQueued && !FEnded) {
        FQueued = true;
        if (QWidget* owner = parentWidget()) {
            QRect frame = geometry();
            frame.moveCenter(owner->window()->geometry().center());
            move(frame.topLeft());
        }
        // Started by the queue from the event loop, after every window shown before.
        if (TCalculationQueue* queue = TCalculationQueue::Instance())
            queue->Add(this, [this] { RunCalculation(); });
    }
    QMainWindow::showEvent(event);
}

void TFormCalc::closeEvent(QCloseEvent* event)
{
    FCancel = true;
    if (FInSlice) {
        // The loop is on the stack (a message box of its closing steps): it
        // ends first, then the window closes.
        FCloseRequested = true;
        event->ignore();
        return;
    }
    FSliceTimer->stop();
    FRunning = false;
    if (TCalculationQueue* queue = TCalculationQueue::Instance())
        queue->Remove(this);
    QMainWindow::closeEvent(event);
}

void TFormCalc::RunCalculation()
{
    if (FRunning || FEnded)
        return;
    FRunning = true;
    FPairCount = FCalculator != nullptr ? FCalculator->GetPairCount() : 0;
    FPairsDone = 0;
    RunSlice();
    if (FRunning)
        FSliceTimer->start();
}

void TFormCalc::RunSlice()
{
    if (FInSlice || !FRunning)
        return;
    FInSlice = true;
    const auto deadline = std::chrono::steady_clock::now() + SliceTime;
    bool failed = false;
    QString error;
    try {
        unsigned sinceClockCheck = 0;
        while (FPairsDone < FPairCount && !FCancel) {
            FCalculator->Step();
            ++FPairsDone;
            if (++sinceClockCheck == StepsPerClockCheck) {
                sinceClockCheck = 0;
                if (std::chrono::steady_clock::now() >= deadline)
                    break;
            }
        }
    } catch (const std::exception& e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
    }
    ProgressBarCalc->setValue(ProgressPosition(FPairsDone, FPairCount, ProgressBarCalc->maximum()));

    QPointer<TFormCalc> self(this);
    if (failed || FPairsDone >= FPairCount || FCancel) {
        // A cancel made during the last pair changes nothing.
        FinishCalculation(!failed && FPairsDone >= FPairCount);
        if (failed && self) {
            // Shown from the event loop, after the closing steps.
            QTimer::singleShot(0, this, [this, error] { ShowError(this, error); });
        }
    } else {
        FCalcDataGrid->RefreshValues();
    }
    if (!self)
        return;
    FInSlice = false;
    if (FCloseRequested)
        QTimer::singleShot(0, this, &QWidget::close);
}

void TFormCalc::FinishCalculation(bool finished)
{
    FSliceTimer->stop();
    FRunning = false;
    FEnded = true;
    if (TCalculationQueue* queue = TCalculationQueue::Instance())
        queue->Remove(this);
    if (finished)
        StatusBar1->showMessage(StatusFinished);
    PanelTop->hide();
    FCalcDataGrid->RefreshValues();
    QPointer<TFormCalc> self(this);
    // The rules of the ticked groups, as a click on the first group's box builds them.
    CheckBoxCellColorClick(0);
    if (self)
        setWindowTitle(CaptionResult);
}

bool TFormCalc::ApplyCellColors(bool validate, const QString& fromText, const QString& toText)
{
    if (validate) {
        for (const QString& text : {fromText, toText}) {
            long double value = 0;
            if (!TryStrToFloat(text.toStdU16String(), value, FNumberFormat)) {
                ShowWarning(this, text + InvalidValueSuffix);
                return false;
            }
        }
    }
    std::vector<TCalcDataGridCellColor> colors;
    for (int g = 0; g < GroupCount; ++g) {
        if (!CheckBoxCellColor[g]->isChecked())
            continue;
        const long double a = StrToFloat(EditCellColorFrom[g]->text().toStdU16String(), FNumberFormat);
        const long double b = StrToFloat(EditCellColorTo[g]->text().toStdU16String(), FNumberFormat);
        colors.push_back({ShapeCellColor[g]->GetColor(), std::min(a, b), std::max(a, b)});
    }
    FCalcDataGrid->SetCellColors(colors);
    return true;
}

void TFormCalc::CheckBoxCellColorClick(int g)
{
    // The warning box runs an event loop; the window may be gone after it.
    QPointer<QCheckBox> check = CheckBoxCellColor[g];
    try {
        if (!ApplyCellColors(check->isChecked(), EditCellColorFrom[g]->text(), EditCellColorTo[g]->text()) &&
            check)
            check->setChecked(false);  // rebuilds the rules without the group
    } catch (const std::exception& e) {
        // The rules stay as they were.
        ShowError(this, QString::fromUtf8(e.what()));
    }
}

void TFormCalc::EditCellColorFromChange(int g)
{
    // A changed range switches its rule off until the box is ticked again.
    CheckBoxCellColor[g]->setChecked(false);
}

void TFormCalc::ShapeCellColorClick(int g)
{
    TColorShape* shape = ShapeCellColor[g];
    ColorDialogCell->setCurrentColor(shape->GetColor());
    QPointer<TFormCalc> self(this);
    const bool accepted = ColorDialogCell->exec() == QDialog::Accepted;
    // The rules take the colour when they are next built.
    if (self && accepted)
        shape->SetColor(ColorDialogCell->selectedColor());
}

void TFormCalc::TrackBarDecimalChange()
{
    FCalcDataGrid->SetDecimals(TrackBarDecimal->value());
}

void TFormCalc::BtnSaveCsvFileClick()
{
    QPointer<TFormCalc> self(this);
    const bool accepted = SaveDialogCsv->exec() == QDialog::Accepted;
    if (!self || !accepted)
        return;
    const QString fileName = SaveDialogCsv->selectedFiles().value(0);
    if (fileName.isEmpty())
        return;
    // The dialog offers the last name again next time.
    SaveDialogCsv->selectFile(fileName);
    bool failed = false;
    QString error;
    try {
        TCursorHourGlass hourGlass;
        FCalcDataGrid->SaveToCsvFile(fileName);
    } catch (const std::exception& e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    }
    // Shown once the wait cursor is gone.
    if (failed)
        ShowError(this, error);
}

void TFormCalc::BtnCancelClick()
{
    FCancel = true;
}
