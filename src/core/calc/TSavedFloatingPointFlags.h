#pragma once
// Keeps the caller's floating-point flags across work whose flags are
// recorded elsewhere: saved on construction, put back on destruction.
#include <cfenv>

class TSavedFloatingPointFlags {
public:
    TSavedFloatingPointFlags() { std::fegetexceptflag(&saved, FE_ALL_EXCEPT); }
    ~TSavedFloatingPointFlags() { std::fesetexceptflag(&saved, FE_ALL_EXCEPT); }
    TSavedFloatingPointFlags(const TSavedFloatingPointFlags&) = delete;
    TSavedFloatingPointFlags& operator=(const TSavedFloatingPointFlags&) = delete;

private:
    std::fexcept_t saved;
};
