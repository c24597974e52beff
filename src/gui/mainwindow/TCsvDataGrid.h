#pragma once
// The grid of the main window: the open file's header row across the top,
// one person per row below it with the label on the left and the values,
// as numbers, to the right. It shows the lists it was given and nothing
// else; it cannot be edited.
//
// The top row and the label column are the view's headers, so they stay in
// place while the values scroll; the label column's name is painted in the
// top-left corner. Column names too long for their column lose their
// middle, the tooltip giving them whole. A column widens to fit the numbers
// of the rows in sight (never narrower than it is, and never one the user
// has sized). Tab leaves the grid; the arrow keys move in it.
#include <QSet>
#include <QTableView>

#include <memory>

#include "calc/TCalcOptions.h"
#include "data/TDataSet.h"
#include "text/TNumberFormat.h"

class QAbstractButton;
class TCsvDataModel;

class TCsvDataGrid : public QTableView {
    Q_OBJECT
public:
    TCsvDataGrid(TNumberFormat format, QWidget* owner);
    ~TCsvDataGrid() override;

    // Replaces the data set the grid shows: a snapshot that nobody changes
    // any more, shared with whoever made it (a data set of 100 MB is not
    // held twice).
    void SetData(std::shared_ptr<const TDataSet> dataSet);

    // What the top-left corner shows: header entry 0.
    QString GetCornerText() const;
    // How the cells without an answer are counted, for their tooltip.
    void SetMissingRule(TMissingRule rule);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PaintCorner();
    void SetFirstCellCurrent();
    // Widens the columns in sight to the numbers of the rows in sight.
    void FitColumnsInSight();

    TCsvDataModel* FModel = nullptr;
    QAbstractButton* FCorner = nullptr;
    bool FFitting = false;  // the columns are being widened by the grid itself
    QSet<int> FUserSized;  // columns the user has sized, left as they are
};
