#pragma once
// The results window: runs one calculation pair by pair without blocking
// the program, shows the similarity matrix as it fills, and lets the user
// choose the decimals, colour value ranges and save the matrix as CSV.
#include <QMainWindow>
#include <QString>

#include "calc/TCalcOptions.h"
#include "output/TResultMatrixText.h"
#include "text/TNumberFormat.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "resultswindow/TCalcState.h"
#include "resultswindow/TRunSettings.h"

class QAction;
class QCheckBox;
class QColor;
class QDockWidget;
class QColorDialog;
class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSlider;
class QSplitter;
class QStatusBar;
class QWidget;
class TCalcDataGrid;
class TCalculationLoop;
class TCalculator;
class TColorShape;
class TMatrixViewPanel;
class TNeighbourPanel;

class TFormCalc : public QMainWindow {
    Q_OBJECT
public:
    // owner: the main window; the results window is a top-level window of its
    // own that frees itself when closed.
    // Numbers typed or shown follow `format`.
    TFormCalc(TNumberFormat format, QWidget* owner);
    ~TFormCalc() override;

    // The calculation of this window, deleted with it. Call once, before the
    // window is shown.
    // `labels`: the persons' labels in file order (a data set's Labels()).
    void SetCalculator(std::unique_ptr<TCalculator> calculator, std::shared_ptr<const TTextList> labels);
    // The measure of the calculation: sets the heat map's scale and whether
    // the neighbour list also shows the most negative. Value similarity
    // until called.
    void SetMeasure(TMeasure measure);
    // What the calculation was run on and with, shown above the grid; once
    // a run that leaves missing answers out ends, the line adds how many
    // pairs have no value.
    void SetRunSettings(const TRunSettings& settings);

    TCalcDataGrid* GetCalcDataGrid() const { return FCalcDataGrid; }
    TNeighbourPanel* GetNeighbourPanel() const { return FNeighbourPanel; }
    TCalcState GetState() const { return FState; }
    bool IsCalculationRunning() const { return FState == TCalcState::Running; }

    // Position of a progress bar of range 0..maximum after `done` of `pairs`
    // pairs: proportional, and the maximum exactly when every pair is done.
    static int ProgressPosition(std::uint64_t done, std::uint64_t pairs, int maximum);
    // The progress bar's maximum for `pairs` pairs (the bar is int-based).
    static int ProgressMaximum(std::uint64_t pairs);

public slots:
    // Starts the calculation now (a waiting window only): one Step per pair,
    // in time slices that return to the event loop. Called by the
    // calculation queue.
    void RunCalculation();
    // Opens the nearest-persons list for `person` (file order, from 0).
    void ShowNeighbours(int person);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void BtnCancelClick();
    void TrackBarDecimalChange();
    void BtnSaveCsvFileClick();
    void SaveDialogCsvFileSelected(const QString& fileName);
    void ShapeCellColorClick(int group);
    void ColorDialogCellColorSelected(const QColor& color);
    void EditCellColorFromChange(int group);
    void CheckBoxCellColorClick(int group);
    void CalculationProgress(std::uint64_t pairsDone, std::uint64_t pairCount);
    void CalculationEnded(TCalcState end, const QString& error);
    void OrderChange(bool clusterOrder);
    void SelectPerson(int person);
    void BtnSaveImageClick();
    void SaveDialogImageFileSelected(const QString& fileName);

private:
    static constexpr int GroupCount = 4;

    void CreateComponents();
    QWidget* CreateSidePanel();
    QWidget* CreateColorGroup(int group);
    void CreateNeighbourDock();
    // Builds the colour rules of the ticked groups and gives them to the
    // grid. Throws EConvertError when a ticked group's text is not a number.
    void ApplyCellColors();
    // Writes the matrix as the grid shows it; throws std::runtime_error.
    // Returns the labels written with '?' for characters CP932 lacks.
    TLabelsNotInCp932 SaveResult(const QString& fileName) const;

    const TNumberFormat FNumberFormat;
    // The loop refers to the calculator: it is declared after it, so it goes first.
    std::unique_ptr<TCalculator> FCalculator;
    std::shared_ptr<const TTextList> FLabels;
    std::unique_ptr<TCalculationLoop> FLoop;
    TCalcState FState = TCalcState::Waiting;
    TCalcDataGrid* FCalcDataGrid = nullptr;
    int FColorGroup = -1;  // the group whose colour the colour dialog chooses
    QString FSavedFileName;  // the last name chosen in the save dialog
    QString FSavedImageName;  // and in the picture's
    TMeasure FMeasure = TMeasure::Value;
    std::vector<std::int32_t> FClusterOrder;  // made once, when first chosen

    TRunSettings FRunSettings;

    QWidget* PanelTop = nullptr;
    QLabel* LabelSettings = nullptr;
    QProgressBar* ProgressBarCalc = nullptr;
    QPushButton* BtnCancel = nullptr;
    QShortcut* ShortcutCancel = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QSlider* TrackBarDecimal = nullptr;
    QLabel* LabelDecimal = nullptr;  // the number of decimals, beside the slider
    QPushButton* BtnSaveCsvFile = nullptr;
    QFileDialog* SaveDialogCsv = nullptr;
    QPushButton* BtnSaveImage = nullptr;
    QFileDialog* SaveDialogImage = nullptr;
    TMatrixViewPanel* FMatrixViewPanel = nullptr;
    QDockWidget* DockNeighbours = nullptr;
    TNeighbourPanel* FNeighbourPanel = nullptr;
    QAction* ActionShowNeighbours = nullptr;
    QColorDialog* ColorDialogCell = nullptr;
    std::array<QCheckBox*, GroupCount> CheckBoxCellColor{};
    std::array<QLineEdit*, GroupCount> EditCellColorFrom{};
    std::array<QLineEdit*, GroupCount> EditCellColorTo{};
    std::array<TColorShape*, GroupCount> ShapeCellColor{};
};
