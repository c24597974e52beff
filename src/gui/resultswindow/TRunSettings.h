#pragma once
// What a calculation was run on and with, as its results window tells it.
#include <QString>
#include <QStringList>

#include <cstdint>

#include "calc/TCalcOptions.h"

struct TRunSettings {
    QString FileName;  // the path of the file read
    TCalcOptions Options;
    QStringList Items;  // the names of the chosen items, in item order
};

// One line for the window: file, measure, items, missing-answer rule and
// scaling; a long item list is cut short.
QString RunSettingsLine(const TRunSettings& settings);
// The same with the whole path and every item, for a tooltip.
QString RunSettingsDetail(const TRunSettings& settings);
// What the line adds once a calculation that leaves missing answers out has
// run: how many of its pairs have no value.
QString PairsWithoutValueText(std::uint64_t pairs);
