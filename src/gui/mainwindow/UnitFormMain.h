#pragma once
// The main window: opens a CSV file, shows it in the data grid, lists its
// items for ticking, and starts calculations, each in a results window of
// its own.
#include <QMainWindow>
#include <QStringList>

#include "data/TDataSet.h"
#include "read/TCsvLoadResult.h"
#include "read/TReadAccount.h"
#include "read/TextEncoding.h"
#include "text/TNumberFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCloseEvent;
class QActionGroup;
class QComboBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFileDialog;
class QLabel;
class QListWidget;
class QMenu;
class QMimeData;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolButton;
class QWidget;
class TCsvDataGrid;
class TTaskPanel;
class TFormHelp;

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // Numbers read, shown and written follow `format`.
    explicit TFormMain(TNumberFormat format, QWidget* owner = nullptr);
    ~TFormMain() override;

    // Starts reading the file (a path as the file dialog gives it) off the
    // GUI thread and, once read, shows it with an account of what it held:
    // what the open command does once the user has picked the file. The
    // status bar shows the read's progress and a cancel button meanwhile.
    // A file that cannot be read, and a cancelled read, leave the window as
    // it was; the first is warned of, and so is one that gives nothing to
    // show or whose table lacks part of it. The text is read in `encoding`,
    // or in the one detected. Does nothing while a read is under way.
    void OpenCsvFile(const QString& fileName, TEncodingChoice encoding = TEncodingChoice::Auto);
    bool IsReading() const;
    // Opens the file named on the command line (what "open with" on the
    // desktop passes), if there is one: the arguments as
    // QCoreApplication::arguments() gives them, the program first.
    void OpenFileArgument(const QStringList& arguments);

public slots:
    void ActionFileOpenCsvExecute();
    void ActionFileCloseExecute();
    // Reads the open file again in the chosen encoding.
    void ActionFileReopenExecute(TEncodingChoice encoding);
    void ActionCalcStartExecute();
    void ActionCalcItemCheckExecute();
    void ActionCalcItemCheckNOExecute();
    // "ヘルプ": the guide and the version.
    void ActionHelpGuideExecute();
    void ActionHelpAboutExecute();

public:
    // The question closing asks while calculations run or results are
    // unsaved ("計算中 2 件、保存していない結果 1 件があります。終了しますか?");
    // empty when there is nothing to lose.
    static QString CloseQuestion(int running, int unsaved);
    // The question for the results windows open now.
    QString GetCloseQuestion() const;

protected:
    // Closing asks first while anything would be lost; No keeps everything.
    void closeEvent(QCloseEvent* event) override;
    // A file dropped on the window is opened as the open command would.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The file a drop would open: the first local file among the dropped
    // URLs; empty when there is none or while a file is being read.
    QString DroppedFile(const QMimeData* data) const;
    void CreateActions();
    void CreateMenuAndToolBar();
    void CreatePanel();
    void CreateOpenDialog();
    void SetItemsChecked(bool checked);
    void ShowDataSet();
    // What a read on the pool thread hands back.
    struct TReadOutcome {
        TCsvLoadResult Loaded;
        TDataSet DataSet;
        TReadAccount Account;
        bool TooLarge = false;  // the data set would not fit
        std::string TooLargeFigures;  // how much it needs and how much there is
    };
    void ShowReadOutcome(const QString& fileName, TEncodingChoice encoding, TReadOutcome& outcome);
    void SetReading(bool reading);
    void UpdateReopenMenu(TEncodingChoice encoding);
    // "survey.csv - Tavrin" while a file is open, "Tavrin" before.
    void UpdateTitle();
    // The positions of the ticked items, ascending.
    std::vector<std::int32_t> TickedItems() const;
    // Shows or hides the advice under "項目の標準化".
    void UpdateScalingHint();
    void SetTabOrder();

    // Components.
    QAction* ActionFileOpenCsv = nullptr;
    QAction* ActionFileClose = nullptr;
    QAction* ActionCalcStart = nullptr;
    QAction* ActionCalcItemCheck = nullptr;
    QAction* ActionCalcItemCheckNO = nullptr;
    QAction* ActionFileReopenAuto = nullptr;
    QAction* ActionFileReopenCp932 = nullptr;
    QAction* ActionFileReopenUtf8 = nullptr;
    QAction* ActionFileReopenUtf16 = nullptr;
    QActionGroup* ActionGroupReopen = nullptr;
    QMenu* MenuFileReopen = nullptr;
    QMenu* F1 = nullptr;
    QToolBar* ActionToolBar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* LabelReadAccount = nullptr;
    QLabel* LabelEncoding = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Panel3 = nullptr;
    QLabel* Label1 = nullptr;
    QListWidget* ListBoxHeaders = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QComboBox* ComboBoxCalcType = nullptr;
    QLabel* LabelMissing = nullptr;
    QComboBox* ComboBoxMissing = nullptr;
    QLabel* LabelMinItems = nullptr;
    QSpinBox* SpinEditMinItems = nullptr;
    QLabel* LabelScaling = nullptr;
    QComboBox* ComboBoxScaling = nullptr;
    QLabel* LabelArithmetic = nullptr;
    QComboBox* ComboBoxArithmetic = nullptr;
    QLabel* LabelScalingHint = nullptr;  // advice to scale, when the ticked items call for it
    QMenu* MenuHelp = nullptr;
    QAction* ActionHelpGuide = nullptr;
    QAction* ActionHelpAbout = nullptr;
    TFormHelp* FFormHelp = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QFileDialog* OpenDialogCsv = nullptr;
    TTaskPanel* TaskPanel = nullptr;
    bool FCloseWhenIdle = false;  // closed while reading: closes once the read has stopped

    // The data set of the open file. Once read it is never changed, only
    // replaced by the next file's, so the grid shows these very lists.
    const TNumberFormat FNumberFormat;
    // The file shown, as it was opened; empty while none is.
    QString FFileName;
    TEncodingChoice FReadEncoding = TEncodingChoice::Auto;  // what it was read in
    std::shared_ptr<const TDataSet> FDataSet;
    TCsvDataGrid* FCsvDataGrid = nullptr;
};

// The program's main window.
extern TFormMain* FormMain;
