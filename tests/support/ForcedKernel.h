#pragma once
// TAVRIN_KERNEL set for the calculators built while it lives.
#include <cstdlib>
#include <string>

class TForcedKernel {
public:
    explicit TForcedKernel(const std::string& name) { ::setenv("TAVRIN_KERNEL", name.c_str(), 1); }
    ~TForcedKernel() { ::unsetenv("TAVRIN_KERNEL"); }
    TForcedKernel(const TForcedKernel&) = delete;
    TForcedKernel& operator=(const TForcedKernel&) = delete;
};
