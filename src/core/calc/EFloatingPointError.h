#pragma once
#include <stdexcept>

enum class TFloatingPointFault {
    Invalid,  // an invalid operation (0/0, the root of a negative number, ...)
    DivideByZero,
    Overflow,
    Underflow,  // a result too small to hold, where that loses the answer (the spread of a scaled item)
    Other,  // raised without a flag to name
};

// A floating-point error raised while a pair was computed. what() is a short
// technical text; the front ends word it for the user from Fault().
class EFloatingPointError : public std::runtime_error {
public:
    explicit EFloatingPointError(TFloatingPointFault fault);
    TFloatingPointFault Fault() const noexcept { return fault; }

private:
    TFloatingPointFault fault;
};
