/*
 * Turns the reader's load result and its account of a file into Japanese text for the command line
 * and the windows. LoadErrorText gives one reason for a failed load. DamageTexts lists what part
 * of the file the table lost, and FindingTexts puts that damage first, then adds row-length and
 * cell findings. ReadAccountStatusText packs the same findings into one status line, and
 * ReadAccountWarningText picks a headline and appends the damage sentences to it. A finding
 * appears only when its count is nonzero, and its "first" position comes from the account field
 * that matches it.
 */
#include "ReadWords.h"

#include "ErrorWords.h"

namespace Words {

namespace {

// Counts print in full as unsigned 64-bit digits, with no grouping separators.
std::string Number(std::uint64_t n)
{
    return std::to_string(n);
}

// The positions are printed as stored, already counted from 1 in the file. For example, the second
// cell of the third line reads "3 行 2 列".
std::string Place(const TCellPlace& cell)
{
    return Number(cell.Row) + " 行 " + Number(cell.Column) + " 列";
}

}  // namespace

std::string LoadErrorText(const TCsvLoadResult& result, bool regularFilesOnly)
{
    // None, AlreadyLoaded and Cancelled have no reason of their own. Like ReadError, they end in
    // the general read-error sentence below the switch.
    switch (result.Error) {
    case TCsvLoadError::None:
    case TCsvLoadError::AlreadyLoaded:
    case TCsvLoadError::Cancelled:
        break;
    case TCsvLoadError::NotFound:
        return "ファイルがありません";
    case TCsvLoadError::IsFolder:
        return "フォルダーです";
    case TCsvLoadError::NoPermission:
        return "読み取りの許可がありません";
    case TCsvLoadError::NotRegularFile:
        // regularFilesOnly changes only the wording of this one case.
        return regularFilesOnly ? "通常のファイルではありません (パイプやデバイスは開けません)"
                                : "読み込める種類のファイルではありません";
    case TCsvLoadError::TooLarge:
        return "4 GiB 以上のファイルは読み込めません";
    case TCsvLoadError::ReadError:
        break;
    }
    std::string text = "読み込み中にエラーが起きました";
    // A SystemError of 0 means no errno was recorded, so the parenthesised system text is left
    // off.
    if (result.SystemError != 0)
        text += " (" + SystemErrorText(result.SystemError) + ")";
    return text;
}

std::vector<std::string> DamageTexts(const TReadAccount& account)
{
    std::vector<std::string> texts;
    // The order of these pushes fixes the order of the damage sentences: the UTF-8 guess, the open
    // quote, dropped bytes, replaced characters, then CR-only line ends.
    if (account.LooksLikeUtf8)
        texts.push_back("UTF-8 のように見えますが、UTF-8 の文字にならないバイトがあるため CP932 として読みました "
                        "(文字コードに UTF-8 を指定すると UTF-8 として読めます)");
    // A line number of 0 means no quote was left open, since lines count from 1.
    if (account.UnclosedQuoteLine != 0)
        texts.push_back(Number(account.UnclosedQuoteLine) +
                        " 行目で開いた引用符 (\") が閉じられていないため、そこからファイルの終わりまでの " +
                        Number(account.UnclosedQuoteLines) + " 行が一つのセルになり、行として読まれていません");
    if (account.DroppedBytes != 0)
        texts.push_back(std::string(EncodingShortName(account.Encoding)) + " の文字でないバイト " +
                        Number(account.DroppedBytes) +
                        " 個を読み飛ばしました (最初: " + Number(account.FirstDroppedByteLine) + " 行目)");
    if (account.ReplacedCharacters != 0)
        texts.push_back("CP932 の文字にならない符号 " + Number(account.ReplacedCharacters) +
                        " 個を置換文字 (\xEF\xBF\xBD) として読みました (最初: " +
                        Number(account.FirstReplacedCharacterLine) + " 行目)");
    if (account.LoneReturns != 0)
        texts.push_back("CR だけの行末 (古い Mac の形式) が " + Number(account.LoneReturns) +
                        " 個あり、行の区切りとして読んでいません (最初: " + Number(account.FirstLoneReturnLine) +
                        " 行目)");
    return texts;
}

std::vector<std::string> FindingTexts(const TReadAccount& account, bool cellsAreGaps)
{
    // One phrase serves short rows, non-number cells and empty cells alike. Longer rows get their
    // own wording, because their extra cells become items either way.
    const std::string taken = cellsAreGaps ? "空欄としてペアごとに除外します" : "0 として扱います";
    // The damage comes first, then rows shorter and longer than the header, then non-number cells,
    // then empty cells.
    std::vector<std::string> texts = DamageTexts(account);
    if (account.ShorterRows != 0)
        texts.push_back("見出し行よりセルの少ない行が " + Number(account.ShorterRows) + " 行あり、足りないセルは " +
                        taken + " (最初: " + Number(account.FirstShorterRow) + " 行)");
    if (account.LongerRows != 0)
        texts.push_back("見出し行よりセルの多い行が " + Number(account.LongerRows) +
                        " 行あり、見出しのない列も項目になります (最初: " + Number(account.FirstLongerRow) + " 行)");
    if (account.NotNumberCells != 0)
        texts.push_back("数値でないセルが " + Number(account.NotNumberCells) + " 個あり、" + taken +
                        " (最初: " + Place(account.FirstNotNumberCell) + ")");
    if (account.EmptyCells != 0)
        texts.push_back("空のセルが " + Number(account.EmptyCells) + " 個あり、" + taken +
                        " (最初: " + Place(account.FirstEmptyCell) + ")");
    return texts;
}

std::string ReadAccountStatusText(const TReadAccount& account)
{
    // An empty file and a file without rows return at once, with no counts. Otherwise each finding
    // is added in short, in an order that differs from FindingTexts: cells first, the UTF-8 guess
    // and the open quote last.
    if (account.Bytes == 0)
        return "ファイルは空です。";
    if (account.Rows == 0)
        return "行がありません。";
    std::string text = Number(account.Persons) + " 人 x " + Number(account.Items) + " 項目を読み込みました。";
    if (account.NotNumberCells != 0)
        text += "数値でないセル " + Number(account.NotNumberCells) + " 個 (最初: " + Place(account.FirstNotNumberCell) +
            ")。";
    if (account.EmptyCells != 0)
        text += "空のセル " + Number(account.EmptyCells) + " 個 (最初: " + Place(account.FirstEmptyCell) + ")。";
    if (account.ShorterRows != 0)
        text += "見出しより短い行 " + Number(account.ShorterRows) + " 行 (最初: " + Number(account.FirstShorterRow) +
            " 行)。";
    if (account.LongerRows != 0)
        text += "見出しより長い行 " + Number(account.LongerRows) + " 行 (最初: " + Number(account.FirstLongerRow) +
            " 行)。";
    if (account.DroppedBytes != 0)
        text += "読み飛ばしたバイト " + Number(account.DroppedBytes) +
            " 個 (最初: " + Number(account.FirstDroppedByteLine) + " 行目)。";
    if (account.ReplacedCharacters != 0)
        text += "置換文字 " + Number(account.ReplacedCharacters) +
            " 個 (最初: " + Number(account.FirstReplacedCharacterLine) + " 行目)。";
    if (account.LoneReturns != 0)
        text += "CR だけの行末 " + Number(account.LoneReturns) + " 個 (最初: " + Number(account.FirstLoneReturnLine) +
            " 行目)。";
    if (account.LooksLikeUtf8)
        text += "UTF-8 に見えるファイルを CP932 として読みました。";
    if (account.UnclosedQuoteLine != 0)
        text += "閉じられていない引用符 (" + Number(account.UnclosedQuoteLine) + " 行目から " +
            Number(account.UnclosedQuoteLines) + " 行)。";
    return text;
}

std::string ReadAccountWarningText(const TReadAccount& account, const std::string& fileName)
{
    std::string text;
    // Only the first condition that holds picks the headline. When none holds, the empty text is
    // returned before the damage loop, so row-length or cell findings alone raise no warning here.
    if (account.Bytes == 0)
        text = "ファイル '" + fileName + "' は空です。";
    else if (account.Rows == 0)
        text = "ファイル '" + fileName + "' には行がありません。";
    else if (account.Persons == 0)
        text = "ファイル '" + fileName + "' には見出し行しかなく、人の行がありません。";
    else if (account.DamagesTable())
        text = "ファイル '" + fileName + "' の一部を読み込めませんでした。";
    else
        return text;
    // Damage sentences follow even an empty-file or no-rows headline, each on a line of its own
    // and closed with "。".
    for (const std::string& damage : DamageTexts(account))
        text += "\n" + damage + "。";
    return text;
}

}  // namespace Words
