/*
 * Turns an exception into the command's one-line Japanese message by testing its dynamic type in
 * turn. The cases are floating-point faults by kind, failed saves with the file name and system
 * error text, data sets too large with needed and available memory, and allocation failure.
 * Anything else gives its own what() text.
 */
#include "ErrorText.h"

#include <new>

#include "calc/EFloatingPointError.h"
#include "data/EDataSetTooLarge.h"
#include "sys/EFileSaveError.h"
#include "sys/MemoryEstimate.h"

namespace {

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
    // Other, and any value outside the named cases, falls through to the generic floating-point
    // message.
    return "浮動小数点数のエラーです。";
}

}  // namespace

std::string ErrorText(const std::exception& error)
{
    if (const auto* fault = dynamic_cast<const EFloatingPointError*>(&error))
        return FloatingPointText(fault->Fault());
    if (const auto* save = dynamic_cast<const EFileSaveError*>(&error))
        return "ファイル '" + save->FileName() + "' に保存できません: " + save->code().message();
    if (const auto* tooLarge = dynamic_cast<const EDataSetTooLarge*>(&error))
        return "メモリが足りません: この表を作るには約 " + MemorySizeText(tooLarge->NeededBytes()) +
            " 必要ですが、使えるのは約 " + MemorySizeText(tooLarge->AvailableBytes()) + " です";
    // This test comes after EDataSetTooLarge, so if that type derives from bad_alloc, its more
    // detailed message wins.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "メモリが足りません";
    return error.what();
}
