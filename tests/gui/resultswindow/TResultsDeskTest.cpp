// What the results window says and accepts around its numbers: the range
// fields' input, their warnings, the window's title and state, saving.
#include <QtTest>

#include "resultswindow/CellColorInput.h"

// Tests two free functions of the cell colour input with table-driven data, and no window is
// created.
class TResultsDeskTest : public QObject {
    Q_OBJECT

private slots:
    void narrowNumberText_data();
    void narrowNumberText();
    void rangeValueWarning_data();
    void rangeValueWarning();
};

void TResultsDeskTest::narrowNumberText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("narrow");
    // Full-width digits, signs, stops and exponent letters become their ASCII forms, one character
    // for one.
    QTest::newRow("full-width decimal") << QStringLiteral("０．３") << QStringLiteral("0.3");
    QTest::newRow("every digit") << QStringLiteral("０１２３４５６７８９") << QStringLiteral("0123456789");
    QTest::newRow("full-width minus") << QStringLiteral("－０．５") << QStringLiteral("-0.5");
    QTest::newRow("minus sign") << QStringLiteral("−1") << QStringLiteral("-1");
    // The long vowel mark, a common slip for a minus sign, is also read as a minus.
    QTest::newRow("long vowel mark as minus") << QStringLiteral("ー０．２") << QStringLiteral("-0.2");
    QTest::newRow("full-width plus") << QStringLiteral("＋１") << QStringLiteral("+1");
    QTest::newRow("ideographic full stop") << QStringLiteral("０。７") << QStringLiteral("0.7");
    QTest::newRow("half-width full stop") << QStringLiteral("0｡7") << QStringLiteral("0.7");
    // A comma stays a comma, so reading it as a decimal mark is left to the locale.
    QTest::newRow("comma for comma locales") << QStringLiteral("０，５") << QStringLiteral("0,5");
    QTest::newRow("exponent") << QStringLiteral("１ｅ－３") << QStringLiteral("1e-3");
    QTest::newRow("capital exponent") << QStringLiteral("１Ｅ２") << QStringLiteral("1E2");
    // Ideographic spaces become ASCII spaces and are not trimmed.
    QTest::newRow("ideographic space") << QStringLiteral("　0.5　") << QStringLiteral(" 0.5 ");
    QTest::newRow("ASCII unchanged") << QStringLiteral("-0.25e1") << QStringLiteral("-0.25e1");
    // Text that holds no number passes through unchanged.
    QTest::newRow("no number stays none") << QStringLiteral("ａｂｃ") << QStringLiteral("ａｂｃ");
    // Kanji numerals are left as they are, but the full-width stop between them is still narrowed.
    QTest::newRow("kanji numerals stay") << QStringLiteral("〇．五") << QStringLiteral("〇.五");
    QTest::newRow("empty") << QString() << QString();
}

void TResultsDeskTest::narrowNumberText()
{
    QFETCH(QString, typed);
    QFETCH(QString, narrow);
    QCOMPARE(NarrowNumberText(typed), narrow);
}

void TResultsDeskTest::rangeValueWarning_data()
{
    // Groups are counted from 0 while the message counts from 1, so group 2 is reported as 条件3.
    // `from` selects 「から」 when true and 「まで」 when false.
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("from");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("warning");
    // A text that is not a number is quoted back at the start of the message.
    QTest::newRow("a text that is no number")
        << 0 << true << QStringLiteral("abc") << QStringLiteral("abcは不正な値です。");
    QTest::newRow("empty from of group 3")
        << 2 << true << QString() << QStringLiteral("条件3 の「から」に範囲の数値を入力してください。");
    // Text made only of spaces counts as empty and gets the same request for a value.
    QTest::newRow("spaces only in to of group 4")
        << 3 << false << QStringLiteral("  ") << QStringLiteral("条件4 の「まで」に範囲の数値を入力してください。");
}

void TResultsDeskTest::rangeValueWarning()
{
    QFETCH(int, group);
    QFETCH(bool, from);
    QFETCH(QString, text);
    QFETCH(QString, warning);
    QCOMPARE(RangeValueWarning(group, from, text), warning);
}

int RunResultsDeskTest(int argc, char** argv)
{
    TResultsDeskTest test;
    // qExec returns the number of failed tests.
    return QTest::qExec(&test, argc, argv);
}

#include "TResultsDeskTest.moc"
