#pragma once
// The nearest-persons list of the results window: the others ranked by
// their similarity to one chosen person, from the pairs computed so far,
// the top k of them (for tendency similarity also the k most negative at
// the bottom). A search box finds the person by label; the list copies as
// tab-separated text.
#include <QWidget>

#include "calc/TCalcOptions.h"

class QCompleter;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStringListModel;
class QTableView;
class TCalcDataModel;
class TNeighbourModel;

class TNeighbourPanel : public QWidget {
    Q_OBJECT
public:
    // Reads the values, labels and decimals from `source`, which outlives the panel's use.
    explicit TNeighbourPanel(const TCalcDataModel* source, QWidget* parent = nullptr);

    void SetMeasure(TMeasure measure);
    // Lists the neighbours of `person` (file order, from 0).
    void SetPerson(int person);
    int GetPerson() const { return FPerson; }
    // Whether every pair has been computed: the persons missing from the
    // list are then those without a value ("値のない N 人"), not those still
    // to come ("未計算の N 人").
    void SetAllPairsDone(bool done);
    // The persons' labels have changed (a new calculator); follows the
    // source's reset.
    void ReloadLabels();
    // Ranks again; follows the source's dataChanged (more pairs, other
    // decimals), at once while shown, otherwise when next shown.
    void Refresh();

    TNeighbourModel* GetModel() const { return FModel; }
    QString CopyText() const;

public slots:
    void CopyToClipboard();

signals:
    // The user chose a person in the search box or the list.
    void PersonFound(int person);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Search();

    const TCalcDataModel* FSource;
    TMeasure FMeasure = TMeasure::Value;
    int FPerson = -1;
    bool FStale = false;  // the source changed while hidden
    bool FAllPairsDone = false;

    QLabel* LabelNeighbourPerson = nullptr;
    QLineEdit* EditNeighbourSearch = nullptr;
    QCompleter* FCompleter = nullptr;
    QStringListModel* FLabels = nullptr;
    QSpinBox* SpinBoxNeighbourTop = nullptr;
    QTableView* TableNeighbours = nullptr;
    QPushButton* BtnCopyNeighbours = nullptr;
    TNeighbourModel* FModel = nullptr;
};
