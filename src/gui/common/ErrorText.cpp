/*
 * Turns a caught exception into the sentence shown to the user. ErrorText tests the exception
 * against the program's own error types in a fixed order. Floating-point and conversion errors go
 * to helpers that pick a fixed sentence by fault kind. Any other exception falls back to its own
 * what() text.
 */
#include "common/ErrorText.h"

#include <QString>
#include <new>

#include "calc/EFloatingPointError.h"
#include "sys/EFileSaveError.h"
#include "text/NumberText.h"

namespace {

QString FloatingPointText(TFloatingPointFault fault)
{
    // Other, and any value outside the listed cases, falls through to the general floating-point
    // sentence after the switch.
    switch (fault) {
    case TFloatingPointFault::Invalid:
        return QStringLiteral("浮動小数点演算が不正です。");
    case TFloatingPointFault::DivideByZero:
        return QStringLiteral("浮動小数点数のゼロによる除算です。");
    case TFloatingPointFault::Overflow:
        return QStringLiteral("浮動小数点数のオーバーフローです。");
    case TFloatingPointFault::Underflow:
        return QStringLiteral("浮動小数点数のアンダーフローです。");
    case TFloatingPointFault::Other:
        break;
    }
    return QStringLiteral("浮動小数点数のエラーです。");
}

QString ConvertText(const EConvertError& error)
{
    const QString text = QString::fromStdString(error.Text());
    // Only NotANumber gets the not-a-number wording; every other fault is reported as an
    // unsupported format, with the offending text quoted.
    if (error.Fault() == TConvertFault::NotANumber)
        return QStringLiteral("'%1' は浮動小数点数ではありません").arg(text);
    return QStringLiteral("書式 '%1' には対応していません").arg(text);
}

}  // namespace

QString ErrorText(const std::exception& error)
{
    if (const auto* fault = dynamic_cast<const EFloatingPointError*>(&error))
        return FloatingPointText(fault->Fault());
    if (const auto* convert = dynamic_cast<const EConvertError*>(&error))
        return ConvertText(*convert);
    if (const auto* save = dynamic_cast<const EFileSaveError*>(&error))
        return QStringLiteral("ファイル '%1' に保存できません: %2")
            .arg(QString::fromStdString(save->FileName()), QString::fromStdString(save->code().message()));
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("メモリが足りません。");
    // The what() text of any other exception, the standard library's included, is read as UTF-8.
    return QString::fromUtf8(error.what());
}
