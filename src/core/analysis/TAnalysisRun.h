#pragma once
// How a long analysis of the matrix (clustering, silhouettes, the map of
// persons) reports how far it is and learns that it should stop: it runs on
// the thread that calls it, calls Progress there now and then, and ends with
// EAnalysisStopped soon after a stop is requested.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <stop_token>

// The analysis ended early because a stop was requested.
class EAnalysisStopped : public std::runtime_error {
public:
    EAnalysisStopped() : std::runtime_error("analysis stopped") { }
};

// The share of the work done, 0 to 1; called on the analysing thread.
using TAnalysisProgress = std::function<void(double share)>;

class TAnalysisRun {
public:
    TAnalysisRun() = default;
    TAnalysisRun(TAnalysisProgress progress, std::stop_token stop) : progress(std::move(progress)), stop(stop) { }

    // `done` of `total` steps are done: throws EAnalysisStopped when a stop
    // was requested, and reports when the share has grown by a thousandth
    // since the last report (or reached 1).
    void Step(std::uint64_t done, std::uint64_t total);
    std::stop_token StopToken() const { return stop; }
    // This run for a part of the work: its shares map to [from, to).
    TAnalysisRun Part(double from, double to) const;

private:
    TAnalysisProgress progress;
    std::stop_token stop;
    double from = 0;
    double to = 1;
    double reported = -1;
};
