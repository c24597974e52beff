#pragma once
// A percentage on standard error, redrawn in place, for runs long enough to
// need one. Shows nothing unless standard error is a terminal.
#include <chrono>
#include <cstdint>

class TProgressLine {
public:
    explicit TProgressLine(std::uint64_t total);
    ~TProgressLine();
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    void Update(std::uint64_t done);
    // Removes the line; also done on destruction, so an error message that
    // follows starts on a clean line.
    void Clear();

private:
    void Write(const char* text, std::size_t length);

    std::uint64_t total;
    bool enabled;
    bool shown = false;
    int lastPercent = -1;
    std::chrono::steady_clock::time_point start;
};
