#pragma once
// Tab-separated text as spreadsheets paste it, cell for cell: one line per
// row, each ended by "\n", fields separated by a tab. A field that holds a
// tab, a line break or a double quote is put in double quotes, with each of
// its double quotes doubled; every other field is written as it is.
#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

class QAbstractItemModel;

// Appends one field to `text`, quoted where it needs to be.
void AppendTabSeparatedField(QString& text, const QString& field);

// The model's table as a view shows it: a first line of `corner` and the
// column headers, then one line per row, its header first, then its cells.
// `rows` and `columns` are the model's row and column numbers in the order
// shown. Every text is the model's DisplayRole text, so the copy reads
// exactly what the view shows. Built in one pass; reads the model only, so
// it may run on another thread while the model stays as it is.
// `progress`, when given, hears before each row how many rows are done of
// how many; false stops the build and gives a null text.
using TTableTextProgress = std::function<bool(std::size_t rowsDone, std::size_t rows)>;
QString TabSeparatedTable(const QAbstractItemModel& model, const QString& corner, const std::vector<int>& rows,
                          const std::vector<int>& columns, const TTableTextProgress& progress = {});
