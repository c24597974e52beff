#pragma once
// The results window: runs one calculation pair by pair without blocking
// the program, shows the similarity matrix as it fills, and lets the user
// choose the decimals, colour value ranges and save the matrix as CSV.
#include <QMainWindow>

#include "data/TNumberFormat.h"

#include <array>
#include <cstdint>

class QCheckBox;
class QColorDialog;
class QFileDialog;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSlider;
class QSplitter;
class QStatusBar;
class QTimer;
class QWidget;
class TCalcDataGrid;
class TCalculator;
class TColorShape;

class TFormCalc : public QMainWindow {
    Q_OBJECT
public:
    // owner: the main window; the results window is a top-level window of its
    // own that frees itself when closed.
    // Numbers typed or shown follow `format`.
    TFormCalc(TNumberFormat format, QWidget* owner);
    ~TFormCalc() override;

    // Takes ownership: the calculator is deleted with the window. Call once,
    // before the window is shown.
    void SetCalculator(TCalculator* calculator);

    // Builds the colour rules of the ticked groups and gives them to the grid.
    // With validate, fromText and toText must be numbers first, or a warning
    // names the offending text and the result is false. Throws EConvertError
    // when a ticked group's text is not a number.
    bool ApplyCellColors(bool validate, const QString& fromText, const QString& toText);

    TCalcDataGrid* GetCalcDataGrid() const { return FCalcDataGrid; }
    bool IsCalculationRunning() const { return FRunning; }

    // Position of a progress bar of range 0..maximum after `done` of `pairs`
    // pairs: proportional, and the maximum exactly when every pair is done.
    static int ProgressPosition(std::uint64_t done, std::uint64_t pairs, int maximum);
    // The progress bar's maximum for `pairs` pairs (the bar is int-based).
    static int ProgressMaximum(std::uint64_t pairs);

public slots:
    // Starts the calculation loop now: one Step per pair, in time slices that
    // return to the event loop. Called by the calculation queue.
    void RunCalculation();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void BtnCancelClick();
    void TrackBarDecimalChange();
    void BtnSaveCsvFileClick();
    void ShapeCellColorClick(int group);
    void EditCellColorFromChange(int group);
    void CheckBoxCellColorClick(int group);

private:
    static constexpr int GroupCount = 4;

    void CreateComponents();
    QWidget* CreateSidePanel();
    QWidget* CreateColorGroup(int group);
    void RunSlice();
    void FinishCalculation(bool finished);
    void ApplyCellColorsGuarded(int group);

    const TNumberFormat FNumberFormat;
    TCalculator* FCalculator = nullptr;
    TCalcDataGrid* FCalcDataGrid = nullptr;
    bool FCancel = false;

    bool FQueued = false;
    bool FRunning = false;
    bool FEnded = false;
    bool FInSlice = false;
    bool FCloseRequested = false;
    std::uint64_t FPairCount = 0;
    std::uint64_t FPairsDone = 0;
    QTimer* FSliceTimer = nullptr;

    QWidget* PanelTop = nullptr;
    QProgressBar* ProgressBarCalc = nullptr;
    QPushButton* BtnCancel = nullptr;
    QShortcut* ShortcutCancel = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QSlider* TrackBarDecimal = nullptr;
    QPushButton* BtnSaveCsvFile = nullptr;
    QFileDialog* SaveDialogCsv = nullptr;
    QColorDialog* ColorDialogCell = nullptr;
    std::array<QCheckBox*, GroupCount> CheckBoxCellColor{};
    std::array<QLineEdit*, GroupCount> EditCellColorFrom{};
    std::array<QLineEdit*, GroupCount> EditCellColorTo{};
    std::array<TColorShape*, GroupCount> ShapeCellColor{};
};
