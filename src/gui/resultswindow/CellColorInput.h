#pragma once
// What the user types into the range fields of "セルの色": the text as the
// number reader takes it, and the warning for a text that is no number.
#include <QString>

// The text with the full-width forms a Japanese input method types turned
// into their ASCII forms: digits ０-９, signs ＋ and － (also − and the long
// vowel mark ー, which the input method gives for the minus key), the
// decimal points ． and 。 (also half-width ｡), the comma ，, ｅ/Ｅ of an
// exponent and the ideographic space. Everything else stays as it is, so a
// text that was no number stays none.
QString NarrowNumberText(const QString& typed);

// The warning for the range text `text` of colour group `group` (from 0)
// that is no number: the text followed by "は不正な値です。", or, for an
// empty text, which field of which group is empty.
QString RangeValueWarning(int group, bool fromField, const QString& text);
