/*
 * Builds tab-separated text from a model's display texts, quoting a field only where it needs
 * quotes. The table builder writes the header line, then each chosen row. It asks the progress
 * callback before every row and, once the first row's length is known, reserves room for the rest
 * of the text.
 */
#include "common/TabSeparatedText.h"

#include <QAbstractItemModel>

#include <algorithm>

namespace {

bool NeedsQuotes(const QString& field)
{
    return std::any_of(field.cbegin(), field.cend(), [](QChar c) {
        // Commas and spaces are left unquoted; only a tab, LF, CR or double quote needs quotes.
        return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('"');
    });
}

QString HeaderText(const QAbstractItemModel& model, int section, Qt::Orientation orientation)
{
    return model.headerData(section, orientation, Qt::DisplayRole).toString();
}

}  // namespace

void AppendTabSeparatedField(QString& text, const QString& field)
{
    if (!NeedsQuotes(field)) {
        text += field;
        return;
    }
    text += QLatin1Char('"');
    // Each double quote is doubled inside the quotes: a"b becomes "a""b".
    for (QChar c : field) {
        if (c == QLatin1Char('"'))
            text += QLatin1Char('"');
        text += c;
    }
    text += QLatin1Char('"');
}

QString TabSeparatedTable(const QAbstractItemModel& model, const QString& corner, const std::vector<int>& rows,
                          const std::vector<int>& columns, const TTableTextProgress& progress)
{
    QString text;
    const auto appendLine = [&](const QString& first, const auto& cellText) {
        AppendTabSeparatedField(text, first);
        for (int column : columns) {
            text += QLatin1Char('\t');
            AppendTabSeparatedField(text, cellText(column));
        }
        text += QLatin1Char('\n');
    };

    appendLine(corner, [&](int column) { return HeaderText(model, column, Qt::Horizontal); });
    bool reserved = false;
    std::size_t rowsDone = 0;
    for (int row : rows) {
        // rowsDone counts the rows before this one: with 4 rows the callback hears 0, 1, 2 and 3
        // of 4, never 4 of 4. Stopping gives a null QString.
        if (progress && !progress(rowsDone++, rows.size()))
            return {};
        const qsizetype before = text.size();
        appendLine(HeaderText(model, row, Qt::Vertical),
                   [&](int column) { return model.data(model.index(row, column), Qt::DisplayRole).toString(); });
        if (!reserved) {
            // The lines of one table are alike: room for all of them, as long
            // as the first, with some to spare, saves growing the text again
            // and again.
            reserved = true;
            const qsizetype line = text.size() - before;
            // Inside the loop `rows` is not empty, so size()-1 cannot wrap. For a first line of 80
            // characters and 1000 rows, 999×80 + 999×80/8 = 79920 + 9990 characters are added.
            const auto remaining = static_cast<qsizetype>(rows.size() - 1);
            text.reserve(text.size() + remaining * line + remaining * line / 8);
        }
    }
    return text;
}
