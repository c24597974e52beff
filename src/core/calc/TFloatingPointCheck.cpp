#include "calc/TFloatingPointCheck.h"

#include "calc/TCalculator.h"

void TFloatingPointCheck::Throw(int flags)
{
    if (flags & FE_INVALID)
        throw EFloatingPointError("浮動小数点演算が不正です。");
    if (flags & FE_DIVBYZERO)
        throw EFloatingPointError("浮動小数点数のゼロによる除算です。");
    throw EFloatingPointError("浮動小数点数のオーバーフローです。");
}
