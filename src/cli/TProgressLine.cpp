/*
 * Draws a percentage on standard error, redrawn in place. The constructor checks once whether
 * standard error is a terminal and notes the start time. Update writes a carriage return and the
 * percentage only after the delay and only when the whole percent changed. Clear, also run by the
 * destructor, erases the line.
 */
#include "TProgressLine.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "MatrixInput.h"
#include "sys/WriteAll.h"

namespace {

// Short runs finish before a percentage would help.
constexpr std::chrono::milliseconds Delay(500);

}  // namespace

TProgressLine::TProgressLine(std::uint64_t total)
    : total(total), enabled(::isatty(STDERR_FILENO) == 1), start(std::chrono::steady_clock::now())
{
}

TProgressLine::~TProgressLine()
{
    Clear();
}

void TProgressLine::Update(std::uint64_t done)
{
    if (!enabled || total == 0 || std::chrono::steady_clock::now() - start < Delay)
        return;
    // Whole percents: done 250 of total 1000 gives 25, and a repeat of the last percent is not
    // redrawn.
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == lastPercent)
        return;
    lastPercent = percent;
    char text[96];
    const int length =
        std::snprintf(text, sizeof text, "\r%.40s: 計算中 %3d%%", MatrixInput::ProgramName().c_str(), percent);
    Write(text, static_cast<std::size_t>(length));
    shown = true;
}

void TProgressLine::Clear()
{
    if (!shown)
        return;
    static const char erase[] = "\r\033[K";
    Write(erase, sizeof erase - 1);
    shown = false;
    // Resetting lastPercent lets the next Update after a Clear redraw even at an unchanged
    // percent.
    lastPercent = -1;
}

void TProgressLine::Write(const char* text, std::size_t length)
{
    // Progress is a courtesy: a failed write is not an error of the run.
    WriteAll(STDERR_FILENO, std::string_view(text, length));
}
