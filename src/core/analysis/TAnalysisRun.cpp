/*
 * Checks for a stop, thins out progress reports, and derives runs for parts of the work whose
 * shares map into the parent's range.
 */
#include "analysis/TAnalysisRun.h"

void TAnalysisRun::Step(std::uint64_t done, std::uint64_t total)
{
    if (stop.stop_requested())
        throw EAnalysisStopped();
    if (!progress)
        return;
    const double share = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    if (share >= 1.0 || share - reported >= 0.001) {
        reported = share;
        progress(from + (to - from) * (share > 1.0 ? 1.0 : share));
    }
}

TAnalysisRun TAnalysisRun::Part(double partFrom, double partTo) const
{
    TAnalysisRun part = *this;
    part.from = from + (to - from) * partFrom;
    part.to = from + (to - from) * partTo;
    // A reported value of -1 makes the part's first Step report.
    part.reported = -1;
    return part;
}
