/*
 * Turns raised floating-point flags into one EFloatingPointError: invalid first, then divide by
 * zero, otherwise overflow.
 */
#include "calc/TFloatingPointCheck.h"

#include "calc/EFloatingPointError.h"

void TFloatingPointCheck::Throw(int flags)
{
    if (flags & FE_INVALID)
        throw EFloatingPointError(TFloatingPointFault::Invalid);
    if (flags & FE_DIVBYZERO)
        throw EFloatingPointError(TFloatingPointFault::DivideByZero);
    throw EFloatingPointError(TFloatingPointFault::Overflow);
}
