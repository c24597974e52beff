#pragma once
// The colour rules of the results window ("セルの色"): four groups
// ("条件1" to "条件4"), each a range "から" .. "まで" and a colour, on while
// "有効にする" is ticked. A ticked group whose texts are not numbers is
// warned of and goes off again. Every change of the ticked groups hands the
// rules over (RulesChanged), in group order: the first that holds a value
// colours its cell.
#include <QWidget>

#include <array>
#include <vector>

#include "resultswindow/TCalcDataGridCellColor.h"
#include "text/TNumberFormat.h"

class QCheckBox;
class QColor;
class QColorDialog;
class QLineEdit;
class TColorShape;

class TCellColorPanel : public QWidget {
    Q_OBJECT
public:
    // Texts typed and shown follow `format`.
    explicit TCellColorPanel(TNumberFormat format, QWidget* parent = nullptr);

    // Builds the rules of the ticked groups again and hands them over, as a
    // click on the first group's box does.
    void ApplyRules();

signals:
    void RulesChanged(const std::vector<TCalcDataGridCellColor>& rules);

private:
    static constexpr int GroupCount = 4;

    QWidget* CreateColorGroup(int group);
    // Builds the colour rules of the ticked groups and hands them over.
    // Throws EConvertError when a ticked group's text is not a number.
    void ApplyCellColors();
    void CheckBoxCellColorClick(int group);
    void EditCellColorFromChange(int group);
    void ShapeCellColorClick(int group);
    void ColorDialogCellColorSelected(const QColor& color);

    const TNumberFormat FNumberFormat;
    int FColorGroup = -1;  // the group whose colour the colour dialog chooses
    QColorDialog* ColorDialogCell = nullptr;
    std::array<QCheckBox*, GroupCount> CheckBoxCellColor{};
    std::array<QLineEdit*, GroupCount> EditCellColorFrom{};
    std::array<QLineEdit*, GroupCount> EditCellColorTo{};
    std::array<TColorShape*, GroupCount> ShapeCellColor{};
};
