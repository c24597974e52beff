/*
 * Turns an exception that stopped a command into one Japanese line of text. ErrorText tests the
 * exception's dynamic type in a fixed order: the program's own error classes first, then
 * std::bad_alloc, and finally the exception's what() text. Helpers build the floating-point,
 * conversion and memory parts of the message. SystemErrorText and MemoryFiguresText are also
 * offered on their own, so that other messages quote errno text and memory figures in the same
 * words.
 */
#include "ErrorWords.h"

#include <new>
#include <system_error>

#include "calc/EExactInput.h"
#include "calc/EFloatingPointError.h"
#include "calc/EKernelChoice.h"
#include "sys/EFileSaveError.h"
#include "sys/MemoryEstimate.h"
#include "text/NumberText.h"

namespace Words {

namespace {

// Other, and any value the switch does not list, leaves the switch and gets the general
// floating-point sentence below it.
std::string FloatingPointText(TFloatingPointFault fault)
{
    switch (fault) {
    case TFloatingPointFault::Invalid:
        return "浮動小数点演算が不正です。";
    case TFloatingPointFault::DivideByZero:
        return "浮動小数点数のゼロによる除算です。";
    case TFloatingPointFault::Overflow:
        return "浮動小数点数のオーバーフローです。";
    case TFloatingPointFault::Underflow:
        return "浮動小数点数のアンダーフローです。";
    case TFloatingPointFault::Other:
        break;
    }
    return "浮動小数点数のエラーです。";
}

// Only NotANumber gets the "not a floating-point number" wording. Every other fault is reported as
// an unsupported format, and both wordings quote the error's text.
std::string ConvertText(const EConvertError& error)
{
    if (error.Fault() == TConvertFault::NotANumber)
        return "'" + error.Text() + "' は浮動小数点数ではありません";
    return "書式 '" + error.Text() + "' には対応していません";
}

}  // namespace

std::string SystemErrorText(int error)
{
    // The number is read in the generic (errno) category. For example, ENOENT gives "No such file
    // or directory", which the save message appends after its colon.
    return std::generic_category().message(error);
}

std::string MemoryFiguresText(const EMemoryShort& error)
{
    const std::string work = error.Work() == TMemoryWork::Table ? "この表を作るには" : "この計算には";
    // Late means memory ran out partway through, so only the needed size is given. Otherwise the
    // available size follows it.
    if (error.Late())
        return work + "約 " + MemorySizeText(error.NeededBytes()) + " 必要で、途中で足りなくなりました";
    return work + "約 " + MemorySizeText(error.NeededBytes()) + " 必要ですが、使えるのは約 " +
        MemorySizeText(error.AvailableBytes()) + " です";
}

// The first type that matches decides the text. An exception of no listed type falls through to
// its own what() text.
std::string ErrorText(const std::exception& error)
{
    if (const auto* fault = dynamic_cast<const EFloatingPointError*>(&error))
        return FloatingPointText(fault->Fault());
    if (const auto* convert = dynamic_cast<const EConvertError*>(&error))
        return ConvertText(*convert);
    if (const auto* save = dynamic_cast<const EFileSaveError*>(&error))
        return "ファイル '" + save->FileName() + "' に保存できません: " + SystemErrorText(save->code().value());
    if (const auto* memory = dynamic_cast<const EMemoryShort*>(&error))
        return "メモリが足りません: " + MemoryFiguresText(*memory);
    // Known separates a loop name that exists but this processor cannot run from a name that does
    // not exist. Both messages end with the list of choices.
    if (const auto* kernel = dynamic_cast<const EKernelChoice*>(&error))
        return "環境変数 TAVRIN_KERNEL の '" + kernel->Name() +
            (kernel->Known() ? "' はこのプロセッサでは使えません" : "' という計算ループはありません") +
            " (選べるのは " + EKernelChoice::Joined(kernel->Choices()) + ")";
    if (const auto* input = dynamic_cast<const EExactInput*>(&error)) {
        // Person and Item count from 0 past the header row and label column, so adding 2 gives the
        // file's position. For example, person 1, item 1 prints "3 行 3 列".
        const std::string place =
            std::to_string(input->Person() + 2) + " 行 " + std::to_string(input->Item() + 2) + " 列";
        if (input->Kind() == EExactInput::TKind::NotFinite)
            return "正確な値 (--arithmetic exact) では計算できません: " + place + " の値が有限の数ではありません";
        return "正確な値 (--arithmetic exact) では計算できません: " + place +
            " の数は桁数が多すぎるか指数が大きすぎて、正確な小数として保たれていません";
    }
    // A bare bad_alloc carries no figures, so it gets only the short sentence.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "メモリが足りません";
    return error.what();
}

}  // namespace Words
