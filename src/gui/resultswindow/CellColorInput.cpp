/*
 * Prepares range text typed into the colour-rule fields for number parsing, and words the warning
 * for a text that is still no number.
 */
#include "resultswindow/CellColorInput.h"

QString NarrowNumberText(const QString& typed)
{
    QString text = typed;
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        // Full-width digits are consecutive, so the offset from ０ gives the ASCII digit: ５ is 5
        // past ０, which gives '5'.
        if (u >= u'０' && u <= u'９')
            c = QChar(u'0' + (u - u'０'));
        else if (u == u'＋')
            c = QLatin1Char('+');
        else if (u == u'－' || u == u'−' || u == u'ー')
            c = QLatin1Char('-');
        else if (u == u'．' || u == u'。' || u == u'｡')
            c = QLatin1Char('.');
        else if (u == u'，')
            c = QLatin1Char(',');
        else if (u == u'ｅ')
            c = QLatin1Char('e');
        else if (u == u'Ｅ')
            c = QLatin1Char('E');
        else if (u == u'　')
            c = QLatin1Char(' ');
    }
    return text;
}

QString RangeValueWarning(int group, bool fromField, const QString& text)
{
    // Whitespace alone counts as empty, and group 0 is shown as 条件1.
    if (text.trimmed().isEmpty())
        return QStringLiteral("条件%1 の「%2」に範囲の数値を入力してください。")
            .arg(group + 1)
            .arg(fromField ? QStringLiteral("から") : QStringLiteral("まで"));
    return text + QStringLiteral("は不正な値です。");
}
