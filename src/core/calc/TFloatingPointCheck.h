#pragma once
// Reads the floating-point error flags of the calling thread and turns them
// into EFloatingPointError. Underflow, denormals and inexact results are no
// errors and are not looked at.
#include <cfenv>

class TFloatingPointCheck {
public:
    static constexpr int ErrorFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

    static void Clear() { std::feclearexcept(ErrorFlags); }
    static int Raised() { return std::fetestexcept(ErrorFlags); }
    // Throws EFloatingPointError naming the most serious of `flags`.
    [[noreturn]] static void Throw(int flags);
    // Makes sure `value` is worked out before the flags are read: the
    // compiler knows nothing of the flags and might otherwise compute it
    // after the test.
    template<class T>
    static void Settle(T& value)
    {
        asm volatile("" : "+m"(value));
    }
    static void ThrowIfRaised()
    {
        if (const int flags = Raised())
            Throw(flags);
    }
};
