/*
 * Builds four colour-rule groups, each a checkbox, a From and a To edit and a swatch, and turns
 * the ticked groups into a list of colour ranges sent out by RulesChanged. Ticking a box checks
 * that group's two texts first; if one is bad, a warning opens, and closing it unticks the box
 * again. Editing either text unticks its group, and unticking rebuilds the list through the same
 * toggled handler, so every change ends in one rebuild. All swatches share one colour dialog, and
 * FColorGroup records which group opened it.
 */
#include "resultswindow/TCellColorPanel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "common/ErrorText.h"
#include "common/MessageDlg.h"
#include "resultswindow/CellColorInput.h"
#include "resultswindow/TColorShape.h"
#include "text/NumberText.h"

namespace {

struct TColorGroupStart {
    bool Ticked;
    const char* From;
    const char* To;
    QColor Color;
};

// Starting values for groups 0 to 3, in group order; the count matches GroupCount, which
// CreateColorGroup indexes with. Only the first two groups start ticked, yet no rules are sent
// until ApplyRules runs or a box changes.
const TColorGroupStart ColorGroupStarts[] = {
    {true, "0.7", "1", QColor(255, 255, 0)},
    {true, "0.5", "0.7", QColor(255, 255, 128)},
    {false, "", "", QColor(255, 255, 255)},
    {false, "", "", QColor(255, 255, 255)},
};

// Appends the 1-based group number, so group 0 of "CheckBoxCellColor" becomes
// "CheckBoxCellColor1".
QString Numbered(const char* name, int group)
{
    return QString::fromLatin1(name) + QString::number(group + 1);
}

// A start text written with a full stop, in the user's decimal separator.
QString LocaleNumber(const char* text, TNumberFormat format)
{
    // For example "0.7" becomes "0,7" when the separator is a comma; an empty start text stays
    // empty.
    return QString::fromLatin1(text).replace(QLatin1Char('.'), QChar(format.DecimalSeparator()));
}

}  // namespace

TCellColorPanel::TCellColorPanel(TNumberFormat format, QWidget* parent) : QWidget(parent), FNumberFormat(format)
{
    setObjectName(QStringLiteral("CellColorPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int g = 0; g < GroupCount; ++g)
        layout->addWidget(CreateColorGroup(g));

    // One dialog for all four swatches; ShapeCellColorClick sets FColorGroup before opening it.
    ColorDialogCell = new QColorDialog(this);
    ColorDialogCell->setObjectName(QStringLiteral("ColorDialogCell"));
    connect(ColorDialogCell, &QColorDialog::colorSelected, this, &TCellColorPanel::ColorDialogCellColorSelected);
}

void TCellColorPanel::ApplyRules()
{
    CheckBoxCellColorClick(0);
}

QWidget* TCellColorPanel::CreateColorGroup(int g)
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
    check->setAccessibleName(QStringLiteral("条件%1 を有効にする").arg(g + 1));
    check->setChecked(start.Ticked);

    // The format is captured by value. The lambda puts an edit in column 0 and its caption in
    // column 1 of the given row, and makes the caption the edit's buddy.
    auto makeEdit = [box, layout, format = FNumberFormat](const char* name, int g, const char* text,
                                                          const QString& label, int row) {
        auto* edit = new QLineEdit(LocaleNumber(text, format), box);
        edit->setObjectName(Numbered(name, g));
        edit->setAccessibleName(QStringLiteral("条件%1 %2").arg(g + 1).arg(label));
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
    shape->setAccessibleName(QStringLiteral("条件%1 の色").arg(g + 1));
    shape->SetColor(start.Color);

    // Row 0 holds the checkbox across all three columns; the swatch spans rows 1 and 2 in column
    // 2, and column 1 takes the spare width.
    layout->addWidget(check, 0, 0, 1, 3);
    layout->addWidget(shape, 1, 2, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    layout->setColumnStretch(1, 1);

    // Connected after the start values are in, so that they build no rules.
    // toggled, not clicked: unticking a box from code rebuilds the rules too.
    connect(check, &QCheckBox::toggled, this, [this, g] { CheckBoxCellColorClick(g); });
    // Changing either text goes to the same handler, which unticks the group; the untick then
    // rebuilds the rules through the toggled connection above. A group that is already unticked
    // emits nothing.
    connect(EditCellColorFrom[g], &QLineEdit::textChanged, this, [this, g] { EditCellColorFromChange(g); });
    connect(EditCellColorTo[g], &QLineEdit::textChanged, this, [this, g] { EditCellColorFromChange(g); });
    connect(shape, &TColorShape::clicked, this, [this, g] { ShapeCellColorClick(g); });
    return box;
}

void TCellColorPanel::ApplyCellColors()
{
    std::vector<TCalcDataGridCellColor> colors;
    for (int g = 0; g < GroupCount; ++g) {
        if (!CheckBoxCellColor[g]->isChecked())
            continue;
        // Full-width digits are narrowed before parsing in the panel's format; a failed parse
        // throws, and the caller catches it.
        const long double a =
            StrToFloat(NarrowNumberText(EditCellColorFrom[g]->text()).toStdU16String(), FNumberFormat);
        const long double b = StrToFloat(NarrowNumberText(EditCellColorTo[g]->text()).toStdU16String(), FNumberFormat);
        // min and max accept a reversed range: From 1 and To 0.7 give the rule 0.7 to 1.
        colors.push_back({ShapeCellColor[g]->GetColor(), std::min(a, b), std::max(a, b)});
    }
    // Sent even when no group is ticked, so the receiver then gets an empty list.
    emit RulesChanged(colors);
}

void TCellColorPanel::CheckBoxCellColorClick(int g)
{
    QCheckBox* check = CheckBoxCellColor[g];
    // Ticking checks the group's own texts; unticking always succeeds.
    if (check->isChecked()) {
        // From is checked before To, and only the first bad text is warned of. Only this group's
        // texts are checked here.
        for (const bool from : {true, false}) {
            const QString text = (from ? EditCellColorFrom[g] : EditCellColorTo[g])->text();
            long double value = 0;
            // Full-width digits from a Japanese input method count as digits.
            if (!TryStrToFloat(NarrowNumberText(text).toStdU16String(), value, FNumberFormat)) {
                // The group goes off once the warning has been answered; the
                // rules are then rebuilt without it.
                QMessageBox* box = OpenWarning(this, RangeValueWarning(g, from, text));
                // Unticking raises toggled again, which re-enters this method unticked and
                // rebuilds the rules without this group. Until the warning closes, the box stays
                // ticked and the earlier rules stand.
                connect(box, &QMessageBox::finished, check, [check] { check->setChecked(false); });
                return;
            }
        }
    }
    // ApplyCellColors parses every ticked group, not only this one, so a failure is reported here
    // and does not leave the slot.
    try {
        ApplyCellColors();
    } catch (const std::exception& e) {
        // The rules stay as they were.
        OpenError(this, ErrorText(e));
    }
}

void TCellColorPanel::EditCellColorFromChange(int g)
{
    // A changed range switches its rule off until the box is ticked again.
    CheckBoxCellColor[g]->setChecked(false);
}

void TCellColorPanel::ShapeCellColorClick(int g)
{
    // Stored because the dialog is shared and reports only the colour.
    FColorGroup = g;
    ColorDialogCell->setCurrentColor(ShapeCellColor[g]->GetColor());
    // open() returns at once; the choice arrives later through colorSelected.
    ColorDialogCell->open();
}

void TCellColorPanel::ColorDialogCellColorSelected(const QColor& color)
{
    // No swatch has opened the dialog yet.
    if (FColorGroup < 0)
        return;
    ShapeCellColor[FColorGroup]->SetColor(color);
    // A ticked rule takes its new colour at once.
    if (CheckBoxCellColor[FColorGroup]->isChecked())
        CheckBoxCellColorClick(FColorGroup);
}
