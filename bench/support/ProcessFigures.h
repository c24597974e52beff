#pragma once
// What the benchmarks read of their own process: processor time, which a
// busy machine disturbs less than the wall clock, and peak resident memory.
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

// Processor seconds of the whole process so far.
inline double CpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The process's peak resident memory (VmHWM) in KiB; -1 when unknown.
inline long PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}
