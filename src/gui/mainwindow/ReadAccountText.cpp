/*
 * Turns a load result, and the account of what reading a CSV file found, into Japanese text for
 * the user. LoadErrorText says why a file could not be read. ReadAccountStatusText gives one line
 * of sentences with the count and first place of each kind of problem. ReadAccountWarningText
 * gives a lead sentence followed by DamageTexts' sentences, one per line, or an empty string when
 * the table is whole.
 */
#include "mainwindow/ReadAccountText.h"

#include <QStringList>

#include <cstring>

namespace {

QString Place(const TCellPlace& cell)
{
    // Row first, then column.
    return QStringLiteral("%1 行 %2 列").arg(cell.Row).arg(cell.Column);
}

// The sentences of what the table lacks of the file.
QStringList DamageTexts(const TReadAccount& account)
{
    QStringList texts;
    // Each problem adds one sentence, on its own, in this fixed order; an account with no problems
    // gives an empty list.
    if (account.LooksLikeUtf8)
        texts << QStringLiteral("UTF-8 のように見えますが、UTF-8 の文字にならないバイトがあるため CP932 として"
                                "読みました (「文字コードを指定して開き直す」で UTF-8 として読めます)。");
    if (account.UnclosedQuoteLine != 0)
        texts << QStringLiteral("%1 行目で開いた引用符 (\") が閉じられていないため、そこからファイルの終わりまでの "
                                "%2 行が一つのセルになり、行として読まれていません。")
                     .arg(account.UnclosedQuoteLine)
                     .arg(account.UnclosedQuoteLines);
    if (account.DroppedBytes != 0)
        texts << QStringLiteral("%1 の文字でないバイト %2 個を読み飛ばしました (最初: %3 行目)。")
                     .arg(QString::fromLatin1(EncodingShortName(account.Encoding)))
                     .arg(account.DroppedBytes)
                     .arg(account.FirstDroppedByteLine);
    if (account.ReplacedCharacters != 0)
        texts << QStringLiteral(
                     "CP932 の文字にならない符号 %1 個を置換文字 (\uFFFD) として読みました (最初: %2 行目)。")
                     .arg(account.ReplacedCharacters)
                     .arg(account.FirstReplacedCharacterLine);
    if (account.LoneReturns != 0)
        texts << QStringLiteral(
                     "CR だけの行末 (古い Mac の形式) が %1 個あり、行の区切りとして読んでいません (最初: %2 行目)。")
                     .arg(account.LoneReturns)
                     .arg(account.FirstLoneReturnLine);
    return texts;
}

}  // namespace

QString LoadErrorText(const TCsvLoadResult& result)
{
    // ReadError, as well as None and AlreadyLoaded, ends in the general error text below.
    switch (result.Error) {
    case TCsvLoadError::None:
    case TCsvLoadError::AlreadyLoaded:
        break;
    case TCsvLoadError::NotFound:
        return QStringLiteral("ファイルがありません。");
    case TCsvLoadError::IsFolder:
        return QStringLiteral("フォルダーです。");
    case TCsvLoadError::NoPermission:
        return QStringLiteral("読み取りの許可がありません。");
    case TCsvLoadError::NotRegularFile:
        return QStringLiteral("通常のファイルではありません (パイプやデバイスは開けません)。");
    case TCsvLoadError::TooLarge:
        return QStringLiteral("4 GiB 以上のファイルは読み込めません。");
    case TCsvLoadError::ReadError:
        break;
    }
    // SystemError holds an errno value; strerror gives the C library's text for it, read as local
    // 8-bit.
    if (result.SystemError != 0)
        return QStringLiteral("読み込み中にエラーが起きました (%1)。")
            .arg(QString::fromLocal8Bit(std::strerror(result.SystemError)));
    return QStringLiteral("読み込み中にエラーが起きました。");
}

QString ReadAccountStatusText(const TReadAccount& account)
{
    // An empty file, or one without rows, gives only its own sentence; the other counts are not
    // shown then.
    if (account.Bytes == 0)
        return QStringLiteral("ファイルは空です。");
    if (account.Rows == 0)
        return QStringLiteral("行がありません。");
    // Each nonzero count below appends a sentence with where it first occurs; zero counts add
    // nothing, so a file without problems gives only this first sentence.
    QString text = QStringLiteral("%1 人 x %2 項目を読み込みました。").arg(account.Persons).arg(account.Items);
    if (account.NotNumberCells != 0)
        text += QStringLiteral("数値でないセル %1 個 (最初: %2)。")
                    .arg(account.NotNumberCells)
                    .arg(Place(account.FirstNotNumberCell));
    if (account.EmptyCells != 0)
        text +=
            QStringLiteral("空のセル %1 個 (最初: %2)。").arg(account.EmptyCells).arg(Place(account.FirstEmptyCell));
    if (account.ShorterRows != 0)
        text += QStringLiteral("見出しより短い行 %1 行 (最初: %2 行)。")
                    .arg(account.ShorterRows)
                    .arg(account.FirstShorterRow);
    if (account.LongerRows != 0)
        text += QStringLiteral("見出しより長い行 %1 行 (最初: %2 行)。")
                    .arg(account.LongerRows)
                    .arg(account.FirstLongerRow);
    if (account.DroppedBytes != 0)
        text += QStringLiteral("読み飛ばしたバイト %1 個 (最初: %2 行目)。")
                    .arg(account.DroppedBytes)
                    .arg(account.FirstDroppedByteLine);
    if (account.ReplacedCharacters != 0)
        text += QStringLiteral("置換文字 %1 個 (最初: %2 行目)。")
                    .arg(account.ReplacedCharacters)
                    .arg(account.FirstReplacedCharacterLine);
    if (account.LoneReturns != 0)
        text += QStringLiteral("CR だけの行末 %1 個 (最初: %2 行目)。")
                    .arg(account.LoneReturns)
                    .arg(account.FirstLoneReturnLine);
    if (account.LooksLikeUtf8)
        text += QStringLiteral("UTF-8 に見えるファイルを CP932 として読みました。");
    if (account.UnclosedQuoteLine != 0)
        text += QStringLiteral("閉じられていない引用符 (%1 行目から %2 行)。")
                    .arg(account.UnclosedQuoteLine)
                    .arg(account.UnclosedQuoteLines);
    return text;
}

QString ReadAccountWarningText(const TReadAccount& account, const QString& fileName)
{
    QString lead;
    // The first case that matches picks the lead: an empty file, then no rows, then a header with
    // no persons, then damage; a file with persons and no damage gives an empty string.
    if (account.Bytes == 0)
        lead = QStringLiteral("ファイル '%1' は空です。");
    else if (account.Rows == 0)
        lead = QStringLiteral("ファイル '%1' には行がありません。");
    else if (account.Persons == 0)
        lead = QStringLiteral("ファイル '%1' には見出し行しかなく、人の行がありません。");
    else if (account.DamagesTable())
        lead = QStringLiteral("ファイル '%1' の一部を読み込めませんでした。");
    else
        return QString();
    // %1 takes the file name; the damage sentences follow, one per line, after any lead, the
    // empty-file and header-only leads included.
    QStringList lines{lead.arg(fileName)};
    lines << DamageTexts(account);
    return lines.join(QLatin1Char('\n'));
}
