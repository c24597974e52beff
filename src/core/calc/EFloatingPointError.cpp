/*
 * Gives each floating-point fault a fixed short text and stores the fault beside that text in the
 * exception.
 */
#include "calc/EFloatingPointError.h"

namespace {

const char* Describe(TFloatingPointFault fault)
{
    switch (fault) {
    case TFloatingPointFault::Invalid:
        return "invalid floating-point operation";
    case TFloatingPointFault::DivideByZero:
        return "floating-point division by zero";
    case TFloatingPointFault::Overflow:
        return "floating-point overflow";
    case TFloatingPointFault::Underflow:
        return "floating-point underflow";
    // Other, like any value outside the named cases, falls through to the generic text.
    case TFloatingPointFault::Other:
        break;
    }
    return "floating-point error";
}

}  // namespace

EFloatingPointError::EFloatingPointError(TFloatingPointFault fault) : std::runtime_error(Describe(fault)), fault(fault)
{
}
