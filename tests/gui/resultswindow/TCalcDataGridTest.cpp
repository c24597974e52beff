// The result grid on its own: texts, headers, colours and painting.
#include <QtTest>

#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>

#include <memory>

#include "ModalDriver.h"
#include "TestCalculator.h"
#include "TestLabels.h"
#include "common/TTableCopy.h"
#include "common/TTaskPanel.h"
#include "resultswindow/TCalcDataGrid.h"
#include "resultswindow/TCalcDataModel.h"

namespace {

// Three persons with the similarities of the example file: A-B 0.5, A-C 0.25, B-C 1.
std::unique_ptr<TTestCalculator> ThreePersons(const std::u16string& firstLabel = u"A")
{
    // The map keys are pairs of person indexes into the label list, and the values are their
    // similarities; the calculator reports a pair only after a Step has reached it.
    auto calculator = std::make_unique<TTestCalculator>(
        std::vector<std::u16string>{firstLabel, u"B", u"C"},
        std::map<TTestCalculator::TPair, long double>{{{0, 1}, 0.5L}, {{0, 2}, 0.25L}, {{1, 2}, 1.0L}});
    // The other tests' comments show one pair becoming computed per Step, so three steps leave
    // none of the three pairs blank.
    for (int k = 0; k < 3; ++k)
        calculator->Step();
    // Callers keep the returned owner alive while the grid holds only its raw pointer.
    return calculator;
}

}  // namespace

// Qt Test runs each private slot as one test function, in the order declared, on a fresh grid
// built inside the slot.
class TCalcDataGridTest : public QObject {
    Q_OBJECT
private slots:
    void showsLabelsInHeadersAndValuesInCells();
    void cellTextsFollowDecimals();
    void colourRulesFirstMatchWinsAndSparesTheDiagonal();
    void selectedCellKeepsItsRuleColour();
    void isReadOnlyWithSingleCellSelection();
    void valueColumnsHoldTheirWidestTextAndWiden();
    void labelColumnFitsEveryLabelAndCanBeDragged();
    void copiesCellAndMatrixAsShown();
    void veryLargeMatrixIsCopiedOnlyWhenAgreed();
};

void TCalcDataGridTest::showsLabelsInHeadersAndValuesInCells()
{
    // An ampersand in the first label checks that labels are shown literally and not taken as a
    // mnemonic marker.
    auto calculator = ThreePersons(u"A&B");
    // With no parent the grid is its own top-level widget, so later tests can show it and grab its
    // pixels.
    TCalcDataGrid grid(TNumberFormat(), nullptr);
    grid.GetModel()->SetDecimals(2);
    grid.GetModel()->SetCalculator(calculator.get(), LabelsOf(calculator->GetPersons()));
    // The Qt model has only value rows and columns, while GetCellText takes grid coordinates with
    // labels at row 0 and column 0, so model index (r, c) is grid cell (c + 1, r + 1).
    QAbstractItemModel* model = grid.model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 3);

    // Grid coordinates: corner and diagonal empty, labels in row 0 and column 0.
    const struct {
        int col, row;
        const char* text;
    } cells[] = {
        {0, 0, ""},     {1, 0, "A&B"},  {3, 0, "C"},    {0, 2, "B"},    {1, 1, ""},     {2, 2, ""},
        {2, 1, "0.50"}, {1, 2, "0.50"}, {3, 1, "0.25"}, {3, 2, "1.00"}, {2, 3, "1.00"},
    };
    // Grid (2, 1) is column B, row A, giving 0.50; grid (1, 2) is its mirror; grid (3, 1) is A-C
    // at 0.25.
    for (const auto& cell : cells)
        QCOMPARE(grid.GetModel()->GetCellText(cell.col, cell.row), QString::fromUtf8(cell.text));

    // The view shows row 0 and column 0 as its headers; the ampersand is text.
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("A&B"));
    // Vertical section 1 is the second person, so it carries the row label B.
    QCOMPARE(model->headerData(1, Qt::Vertical).toString(), QStringLiteral("B"));
    QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("0.50"));
    // Model (1, 1) is the B-B diagonal, which gives an empty string rather than 1.
    QCOMPARE(model->data(model->index(1, 1)).toString(), QString());

    // TextAlignmentRole arrives as a QVariant, so it is converted before comparing with alignment
    // flags.
    const auto alignment = [](const QVariant& value) { return value.value<Qt::Alignment>(); };
    // Column labels are centred, row labels left aligned and numbers right aligned, each
    // vertically centred.
    QCOMPARE(alignment(model->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole)), Qt::AlignCenter);
    QCOMPARE(alignment(model->headerData(0, Qt::Vertical, Qt::TextAlignmentRole)), Qt::AlignLeft | Qt::AlignVCenter);
    QCOMPARE(alignment(model->data(model->index(0, 1), Qt::TextAlignmentRole)), Qt::AlignRight | Qt::AlignVCenter);

    // Horizontal section 0 is the first value column; Interactive means the user may drag its
    // width.
    QCOMPARE(grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
}

// The same model is reformatted each time SetDecimals changes, without setting the calculator
// again.
void TCalcDataGridTest::cellTextsFollowDecimals()
{
    // With zero decimals 0.7 rounds to 1, and -0.001 rounds to 0 with no minus sign, which also
    // holds at two decimals as 0.00.
    TTestCalculator calculator({u"A", u"B", u"C"}, {{{0, 1}, 0.7L}, {{0, 2}, -0.001L}, {{1, 2}, 0.3L}});
    for (int k = 0; k < 2; ++k)  // (1,2) stays not computed: blank
        calculator.Step();
    TCalcDataGrid grid(TNumberFormat(), nullptr);
    grid.GetModel()->SetCalculator(&calculator, LabelsOf(calculator.GetPersons()));

    const struct {
        int decimals;
        const char *ab, *ac, *bc;
    } cases[] = {
        {0, "1", "0", ""},
        {2, "0.70", "0.00", ""},
        {10, "0.7000000000", "-0.0010000000", ""},
    };
    for (const auto& c : cases) {
        grid.GetModel()->SetDecimals(c.decimals);
        // Grid (1, 3) is row C, column A, so it reads the A-C value through the mirror.
        QCOMPARE(grid.GetModel()->GetCellText(2, 1), QString::fromLatin1(c.ab));
        QCOMPARE(grid.GetModel()->GetCellText(1, 3), QString::fromLatin1(c.ac));
        // B-C was never reached by a Step, so every decimals setting leaves it blank.
        QCOMPARE(grid.GetModel()->GetCellText(3, 2), QString::fromLatin1(c.bc));
    }
}

void TCalcDataGridTest::colourRulesFirstMatchWinsAndSparesTheDiagonal()
{
    // Four persons give six pairs; five are listed and stepped, leaving (2, 3) without a value.
    TTestCalculator calculator({u"A", u"B", u"C", u"D"},
                               {{{0, 1}, 0.7L}, {{0, 2}, 0.5L}, {{0, 3}, 0.2L}, {{1, 2}, 1.0L}, {{1, 3}, -0.1L}});
    for (int k = 0; k < 5; ++k)  // (2,3) stays not computed
        calculator.Step();
    TCalcDataGrid grid(TNumberFormat(), nullptr);
    grid.GetModel()->SetDecimals(2);
    // The palette's Base colour is what GetCellColor reports for any cell no rule colours.
    const QColor background = grid.palette().color(QPalette::Base);
    const QColor yellow(255, 255, 0), cream(255, 255, 128), blue(0, 0, 255);
    // Each rule is a colour with a lower and an upper bound, both inclusive, and rules are tried
    // in list order.
    grid.GetModel()->SetCellColors({{yellow, 0.7L, 1.0L}, {cream, 0.5L, 0.7L}});
    // Rules set before any calculator colour nothing, since no cell has a value yet.
    QCOMPARE(grid.GetCellColor(2, 1), background);  // no calculator yet

    grid.GetModel()->SetCalculator(&calculator, LabelsOf(calculator.GetPersons()));
    const struct {
        int col, row;
        QColor color;
    } cells[] = {
        {2, 1, yellow},  // 0.7: both rules hold it, the first wins
        {1, 2, yellow},  // the mirrored cell
        {3, 1, cream},  // 0.5: lower bound included
        {3, 2, yellow},  // 1: upper bound included
        {4, 1, background},  // 0.2: no rule
        {4, 3, background},  // (2,3) not computed
        {2, 2, background},  // the diagonal reads 1 but is never coloured
    };
    for (const auto& cell : cells)
        QCOMPARE(grid.GetCellColor(cell.col, cell.row), cell.color);
    // The diagonal gives no BackgroundRole at all, so the view paints it with its default brush.
    QCOMPARE(grid.model()->data(grid.model()->index(1, 1), Qt::BackgroundRole), QVariant());

    // A rule with its bounds reversed matches nothing; an empty list clears.
    grid.GetModel()->SetCellColors({{blue, 1.0L, 0.0L}});
    // Grid (2, 1) holds 0.7, which cannot lie between 1 and 0 once the bounds are reversed.
    QCOMPARE(grid.GetCellColor(2, 1), background);
    grid.GetModel()->SetCellColors({{blue, -0.5L, 0.0L}});
    // Grid (4, 2) is row B, column D, value -0.1, inside [-0.5, 0].
    QCOMPARE(grid.GetCellColor(4, 2), blue);
    // The calculator reads 0 for a pair not computed, but a blank cell takes no colour.
    QCOMPARE(grid.GetCellColor(4, 3), background);
    // An empty rule list removes all colouring, so -0.1 reverts to the background.
    grid.GetModel()->SetCellColors({});
    QCOMPARE(grid.GetCellColor(4, 2), background);
}

void TCalcDataGridTest::selectedCellKeepsItsRuleColour()
{
    auto calculator = ThreePersons();
    TCalcDataGrid grid(TNumberFormat(), nullptr);
    grid.GetModel()->SetDecimals(2);
    grid.GetModel()->SetCalculator(calculator.get(), LabelsOf(calculator->GetPersons()));
    const QColor rule(0, 200, 0);
    grid.GetModel()->SetCellColors({{rule, 0.4L, 0.6L}});
    // The size is enough for every cell to be visible, so visualRect and the grabbed image cover
    // them.
    grid.resize(400, 200);
    grid.show();
    // Grabbing before the window is exposed could give an image that was never painted.
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // Model cell (0, 1) is grid cell (2, 1), value 0.5; model (1, 1) is the diagonal.
    const QModelIndex value = grid.model()->index(0, 1);
    const QModelIndex diagonal = grid.model()->index(1, 1);
    grid.setFocus();
    grid.setCurrentIndex(value);
    QVERIFY(grid.selectionModel()->isSelected(value));

    // Grab renders the viewport as it is currently painted, selection included.
    const QImage image = grid.viewport()->grab().toImage();
    const QRect valueRect = grid.visualRect(value);
    // Sample inside the cell, clear of the focus frame and the text at the right.
    const QPoint inside = valueRect.topLeft() + QPoint(6, valueRect.height() / 2);
    // The selected cell keeps its rule colour instead of the selection highlight.
    QCOMPARE(image.pixelColor(inside), rule);
    grid.setCurrentIndex(diagonal);
    const QImage after = grid.viewport()->grab().toImage();
    const QRect diagonalRect = grid.visualRect(diagonal);
    // The diagonal, once selected, still shows the Base colour: selection does not paint a
    // highlight there.
    QCOMPARE(after.pixelColor(diagonalRect.topLeft() + QPoint(6, diagonalRect.height() / 2)),
             grid.palette().color(QPalette::Base));
    // Moving the current index away leaves the earlier cell painted in its rule colour.
    QCOMPARE(after.pixelColor(inside), rule);
}

void TCalcDataGridTest::isReadOnlyWithSingleCellSelection()
{
    auto calculator = ThreePersons();
    TCalcDataGrid grid(TNumberFormat(), nullptr);
    grid.GetModel()->SetDecimals(2);
    grid.GetModel()->SetCalculator(calculator.get(), LabelsOf(calculator->GetPersons()));
    grid.resize(400, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Returns the centre of a model cell in viewport coordinates, where mouse events must be sent.
    const auto centre = [&grid](int row, int column) {
        return grid.visualRect(grid.model()->index(row, column)).center();
    };

    // Double click and F2 are the usual edit triggers of an item view; neither may open an editor.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, centre(0, 1));
    QTest::keyClick(&grid, Qt::Key_F2);
    QVERIFY(!grid.isPersistentEditorOpen(grid.model()->index(0, 1)));
    // No line edit child under the viewport means no editor was created, even briefly.
    QCOMPARE(grid.viewport()->findChildren<QLineEdit*>().size(), 0);

    // Shift and Ctrl clicks, and clicks on the labels, select no range.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(0, 1));
    // A Shift click would normally extend the selection from the earlier cell to model (2, 2).
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(2, 2));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, centre(1, 0));
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid.horizontalHeader()->sectionViewportPosition(1) + 10, 5));
    // After the plain, Shift, Ctrl and header clicks exactly one index remains selected.
    QCOMPARE(grid.selectionModel()->selectedIndexes().size(), 1);

    // Rows and columns cannot be reordered by dragging; the copy test moves sections only
    // programmatically.
    QVERIFY(!grid.horizontalHeader()->sectionsMovable() && !grid.verticalHeader()->sectionsMovable());
}

void TCalcDataGridTest::valueColumnsHoldTheirWidestTextAndWiden()
{
    // At six decimals -0.310219 gives nine characters, and at ten decimals -1 gives the longest
    // text of the three values.
    TTestCalculator calculator({u"A", u"B", u"C"}, {{{0, 1}, -0.310219L}, {{0, 2}, -1.0L}, {{1, 2}, 0.5L}});
    for (int k = 0; k < 3; ++k)
        calculator.Step();
    TCalcDataGrid grid(TNumberFormat(), nullptr);
    grid.GetModel()->SetDecimals(2);
    grid.GetModel()->SetCalculator(&calculator, LabelsOf(calculator.GetPersons()));
    grid.resize(900, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The grid's font is used for measuring, on the assumption that the cells draw text in it.
    const QFontMetrics metrics(grid.font());
    QHeaderView* header = grid.horizontalHeader();
    // No value text is cut: it fits its cell inside the 2-pixel margins.
    const auto allFit = [&] {
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                const QModelIndex index = grid.model()->index(row, col);
                // Four pixels are subtracted for a 2-pixel margin on each side of the text.
                if (metrics.horizontalAdvance(index.data().toString()) > grid.visualRect(index).width() - 4)
                    return false;
            }
        }
        return true;
    };
    QVERIFY(allFit());

    // The user widens the first column; the decimals then grow to 10.
    header->resizeSection(0, 400);
    // Column 0 was widened to 400 by hand, so later width changes must leave it untouched.
    grid.GetModel()->SetDecimals(6);
    QCOMPARE(grid.GetModel()->GetCellText(2, 1), QStringLiteral("-0.310219"));
    QVERIFY(allFit());
    grid.GetModel()->SetDecimals(10);
    QVERIFY(allFit());
    // The widest ten-decimal text is a minus sign, one digit, a point and ten digits, plus the
    // margins.
    const int widest = metrics.horizontalAdvance(QStringLiteral("-0.0000000000")) + 4;
    for (int col = 1; col < 3; ++col)
        QVERIFY2(grid.visualRect(grid.model()->index(0, col)).width() >= widest, qPrintable(QString::number(col)));
    // The user's 400 is kept although the column needs less.
    QCOMPARE(header->sectionSize(0), 400);
    // A drag cannot make a column narrower than its numbers.
    QVERIFY(header->minimumSectionSize() >= widest);
    QCOMPARE(header->sectionResizeMode(1), QHeaderView::Interactive);

    // Fewer decimals leave the columns as wide as they are.
    const int wide = header->sectionSize(1);
    grid.GetModel()->SetDecimals(0);
    // Going down to zero decimals narrows nothing, so column 1 keeps the width it reached at ten
    // decimals.
    QCOMPARE(header->sectionSize(1), wide);
    QVERIFY(allFit());
}

void TCalcDataGridTest::labelColumnFitsEveryLabelAndCanBeDragged()
{
    // The longest label sits in the middle of many persons.
    std::vector<std::u16string> labels = TTestCalculator::Labels(400);
    const QString longLabel = QStringLiteral("とても長い名前の人とても長い名前の人");
    // Placing the long label at row 200 of 400 means the width must take in rows that are far from
    // the visible area.
    labels[200] = longLabel.toStdU16String();
    TTestCalculator calculator(labels);
    TCalcDataGrid grid(TNumberFormat(), nullptr);
    grid.GetModel()->SetDecimals(2);
    grid.GetModel()->SetCalculator(&calculator, LabelsOf(calculator.GetPersons()));
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QHeaderView* header = grid.verticalHeader();
    // The vertical header is the label column; its width is what was fitted to the labels.
    const int fitted = header->width();
    QVERIFY2(fitted >= QFontMetrics(header->font()).horizontalAdvance(longLabel), qPrintable(QString::number(fitted)));

    // Dragging its right edge widens it.
    const int y = header->sectionViewportPosition(0) + 5;
    // Pressing 2 pixels inside the right edge grabs the resize handle; moving to fitted + 60 adds
    // 62 pixels.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(fitted - 2, y));
    QTest::mouseMove(header->viewport(), QPoint(fitted + 60, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(fitted + 60, y));
    // The width is updated after the mouse events are processed, so the compare retries until it
    // holds.
    QTRY_COMPARE(header->width(), fitted + 62);

    // New labels are measured again once the user hands the width back.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->width() - 2, y));
    // A double click on the edge gives the width back to the fitted value.
    QTRY_COMPARE(header->width(), fitted);
    TTestCalculator shortLabels(TTestCalculator::Labels(3));
    grid.GetModel()->SetCalculator(&shortLabels, LabelsOf(shortLabels.GetPersons()));
    // Once the width is back to fitted, a calculator with short labels is measured again and the
    // column narrows.
    QTRY_VERIFY(header->width() < fitted);
}

void TCalcDataGridTest::copiesCellAndMatrixAsShown()
{
    // Labels that a spreadsheet would split unless quoted; B-C not computed yet.
    TTestCalculator calculator({u"A", u"B\tb", u"C \"c\""}, {{{0, 1}, 0.5L}, {{0, 2}, -0.25L}});
    // Two steps compute A-B and A-C, leaving B-C blank.
    calculator.Step();
    calculator.Step();
    TCalcDataGrid grid(TNumberFormat(), nullptr);
    grid.GetModel()->SetDecimals(2);
    grid.GetModel()->SetCalculator(&calculator, LabelsOf(calculator.GetPersons()));
    // The whole table is copied in the background, as the window does it.
    TTaskPanel panel;
    // The whole-table copy belongs to a TTableCopy child of the grid and runs through the task
    // panel it is given.
    grid.findChild<TTableCopy*>()->SetTaskPanel(&panel);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Key clicks reach the grid's shortcuts only once its window is active and the grid has focus.
    grid.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&grid));
    grid.setFocus();
    QTRY_VERIFY(grid.hasFocus());
    QClipboard* clipboard = QApplication::clipboard();

    // Ctrl+C: the current cell as shown, then the diagonal's empty text.
    grid.setCurrentIndex(grid.model()->index(0, 2));
    // Model (0, 2) is row A, column C, so Ctrl+C copies -0.25 exactly as displayed.
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("-0.25"));
    grid.setCurrentIndex(grid.model()->index(1, 1));
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QString());

    // Ctrl+Shift+C: the whole matrix with its labels, at the shown decimals.
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // Fields are tab separated and each row ends with a newline; a field with a tab or quote is
    // wrapped in quotes, with inner quotes doubled, so C "c" becomes "C ""c""".
    QTRY_COMPARE(clipboard->text(),
                 QStringLiteral("\tA\t\"B\tb\"\t\"C \"\"c\"\"\"\n"
                                "A\t\t0.50\t-0.25\n"
                                "\"B\tb\"\t0.50\t\t\n"
                                "\"C \"\"c\"\"\"\t-0.25\t\t\n"));

    // In the order shown: C moved before A across and down.
    grid.GetModel()->SetDecimals(1);
    // Moving visual section 2 to position 0 puts C first; the copy follows this visual order, and
    // -0.25 is shown as -0.3 at one decimal.
    grid.horizontalHeader()->moveSection(2, 0);
    grid.verticalHeader()->moveSection(2, 0);
    // Triggering the action directly takes the same path as Ctrl+Shift+C.
    grid.findChild<TTableCopy*>()->GetCopyTableAction()->trigger();
    QTRY_COMPARE(clipboard->text(),
                 QStringLiteral("\t\"C \"\"c\"\"\"\tA\t\"B\tb\"\n"
                                "\"C \"\"c\"\"\"\t\t-0.3\t\n"
                                "A\t-0.3\t\t0.5\n"
                                "\"B\tb\"\t\t0.5\t\n"));
}

void TCalcDataGridTest::veryLargeMatrixIsCopiedOnlyWhenAgreed()
{
    auto calculator = ThreePersons();
    TCalcDataGrid grid(TNumberFormat(), nullptr);
    grid.GetModel()->SetDecimals(2);
    grid.GetModel()->SetCalculator(calculator.get(), LabelsOf(calculator->GetPersons()));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    auto* copy = grid.findChild<TTableCopy*>();
    QVERIFY(copy != nullptr);
    TTaskPanel panel;
    copy->SetTaskPanel(&panel);
    // Three labels plus the label row and column give a 4 by 4 table of 16 cells.
    QCOMPARE(copy->GetTableCellCount(), 16);  // labels included
    QClipboard* clipboard = QApplication::clipboard();

    // Up to the limit it copies at once; above it, only after a yes.
    copy->SetAskAboveCells(16);
    // The marker text shows whether the copy replaced the clipboard.
    clipboard->setText(QStringLiteral("before"));
    copy->GetCopyTableAction()->trigger();
    // At 16 cells and a limit of 16 the copy runs without a question, so the limit is inclusive.
    QTRY_COMPARE(clipboard->text(), copy->GetTableText());

    // With the limit at 15 the 16-cell table is above it, so every trigger asks first.
    copy->SetAskAboveCells(15);
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        clipboard->setText(QStringLiteral("before"));
        QString question;
        // The driver gets the modal widget that opens, records its text and presses the answer
        // under test.
        TModalDriver driver([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            question = box->text();
            box->button(answer)->click();
        });
        copy->GetCopyTableAction()->trigger();
        // The question must have appeared before its effect can be checked.
        QTRY_VERIFY(driver.Seen());
        // The message begins with a fixed sentence that carries the count of 16 cells.
        QVERIFY2(question.startsWith(QStringLiteral("表全体は 16 セルあります。")), qPrintable(question));
        if (answer == QMessageBox::No) {
            // There is no event to wait for when nothing should happen, so a short wait lets a
            // stray background copy show up before the clipboard is checked.
            QTest::qWait(20);
            QCOMPARE(clipboard->text(), QStringLiteral("before"));
        } else {
            QTRY_COMPARE(clipboard->text(), copy->GetTableText());
        }
    }
}

// Runs every test slot through QTest::qExec and returns its result, zero when all pass.
int RunCalcDataGridTest(int argc, char** argv)
{
    TCalcDataGridTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TCalcDataGridTest.moc"
