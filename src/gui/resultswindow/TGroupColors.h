#pragma once
// The colour of each group wherever the results window shows groups: the
// label column, the tree, the map of persons and the pictures.
#include <QColor>

// Group g (from 1) in full strength, for points and lines; groups beyond
// the palette's length take its colours again. Invalid for g < 1.
QColor GroupColor(int group);
// The same, light enough to keep black text readable on it.
QColor GroupBackgroundColor(int group);
