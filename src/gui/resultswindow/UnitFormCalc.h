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

#include "analysis/HierarchicalClustering.h"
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
class QTableView;
class TCalcDataGrid;
class TDendrogramView;
class TGroupPanel;
class TGroupProfileModel;
class TPersonMapView;
struct TMatrixGroups;
class TCellColorPanel;
class TCalculationLoop;
class TCalculator;
class TColorShape;
class TMatrixViewPanel;
class TNeighbourPanel;
class TTaskPanel;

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
    TGroupPanel* GetGroupPanel() const { return FGroupPanel; }
    TDendrogramView* GetDendrogramView() const { return FDendrogramView; }
    TPersonMapView* GetPersonMapView() const { return FPersonMapView; }
    TGroupProfileModel* GetGroupProfileModel() const { return FProfileModel; }
    // Each person's group (file order, 1..K) as cut now; empty before the
    // persons are grouped.
    const std::vector<std::int32_t>& GetPersonGroups() const { return FPersonGroups; }
    TCalcState GetState() const { return FState; }
    bool IsCalculationRunning() const { return FState == TCalcState::Running; }
    // Saving, the picture, the cluster order or the copy runs in the background.
    bool IsTaskRunning() const;
    // The calculation has ended and its matrix has not been saved since.
    bool HasUnsavedResult() const;

    // Position of a progress bar of range 0..maximum after `done` of `pairs`
    // pairs: proportional, and the maximum exactly when every pair is done.
    static int ProgressPosition(std::uint64_t done, std::uint64_t pairs, int maximum);
    // The progress bar's maximum for `pairs` pairs (the bar is int-based).
    static int ProgressMaximum(std::uint64_t pairs);
    // The window's title: the measure and the file's name (once the run's
    // settings are known, `fileName` not empty) and the state, such as
    // "傾向近似性 - survey.csv - 計算中 37%".
    static QString WindowTitle(TMeasure measure, const QString& fileName, TCalcState state, int percent);
    // The name the save dialog suggests: the input's base name and the measure.
    static QString SuggestedFileName(const QString& inputFile, TMeasure measure);
    // Where a window of `size` goes when `previous` (a frame) is the last
    // one shown: one step down and right of it, back to the top left of
    // `available` where it would leave it.
    static QPoint CascadePosition(const QRect& previous, const QSize& size, const QRect& available);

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
    void CalculationProgress(std::uint64_t pairsDone, std::uint64_t pairCount);
    void CalculationEnded(TCalcState end, const QString& error);
    void OrderChange(bool clusterOrder);
    void SelectPerson(int person);
    void BtnSaveImageClick();
    void SaveDialogImageFileSelected(const QString& fileName);
    void TaskBusyChange(bool busy);
    void GroupStart(TLinkage linkage);
    void GroupCountChange(int groups);
    void TreeOrderChange(bool treeOrder);
    void BtnSaveGroupsClick();
    void SaveDialogGroupsFileSelected(const QString& fileName);
    void GroupProfileShow();
    void PersonMapShow();
    void SaveDialogMapImageFileSelected(const QString& fileName);

private:
    void CreateComponents();
    QWidget* CreateSidePanel();
    void CreateNeighbourDock();
    void CreateGroupDocks();
    void StartGroupProfile();
    // False, after telling the user, when the analysis of the whole matrix
    // (`what`, as in "グループに分けられません") needs more memory than is free.
    bool HasMemoryForAnalysis(const QString& what);
    void UpdateTitle();
    // Places a window about to be shown for the first time: stepped from the
    // results window shown last, or from the main window.
    void PlaceCascaded();

    const TNumberFormat FNumberFormat;
    // The loop refers to the calculator: it is declared after it, so it goes first.
    std::unique_ptr<TCalculator> FCalculator;
    std::shared_ptr<const TTextList> FLabels;
    std::unique_ptr<TCalculationLoop> FLoop;
    TCalcState FState = TCalcState::Waiting;
    TCalcDataGrid* FCalcDataGrid = nullptr;
    QString FSavedFileName;  // the last name chosen in the save dialog
    bool FResultSaved = false;  // the matrix has been saved since the calculation ended
    QString FSavedImageName;  // and in the picture's
    TMeasure FMeasure = TMeasure::Value;
    std::vector<std::int32_t> FClusterOrder;  // made once, when first chosen

    TRunSettings FRunSettings;
    int FPercent = 0;  // of the pairs done, for the title

    QWidget* PanelTop = nullptr;
    TTaskPanel* TaskPanel = nullptr;
    bool FCloseWhenIdle = false;  // closed while work ran: closes once it has stopped
    QWidget* SidePanel = nullptr;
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
    QAction* ActionSaveCsvFile = nullptr;  // Ctrl+S
    QPushButton* BtnSaveImage = nullptr;
    QFileDialog* SaveDialogImage = nullptr;
    TMatrixViewPanel* FMatrixViewPanel = nullptr;
    TCellColorPanel* FCellColorPanel = nullptr;
    QDockWidget* DockNeighbours = nullptr;
    TNeighbourPanel* FNeighbourPanel = nullptr;
    QAction* ActionShowNeighbours = nullptr;

    // The groups: the last clustering, and its tree cut into the chosen number.
    std::shared_ptr<const TMatrixGroups> FGroups;
    std::vector<std::int32_t> FPersonGroups;
    TGroupPanel* FGroupPanel = nullptr;
    TDendrogramView* FDendrogramView = nullptr;
    QFileDialog* SaveDialogGroups = nullptr;
    QString FSavedGroupsName;
    QDockWidget* DockGroupProfile = nullptr;
    QTableView* TableGroupProfile = nullptr;
    TGroupProfileModel* FProfileModel = nullptr;
    QDockWidget* DockPersonMap = nullptr;
    TPersonMapView* FPersonMapView = nullptr;
    QLabel* LabelMapShares = nullptr;
    QPushButton* BtnSaveMapImage = nullptr;
    QFileDialog* SaveDialogMapImage = nullptr;
};
