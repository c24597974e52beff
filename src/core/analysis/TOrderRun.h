#pragma once
// The run of a cluster order told through a TOrderProgress: its share as
// thousandths, and a stop when the progress says false.
#include <memory>
#include <stop_token>

#include "analysis/TAnalysisRun.h"
#include "analysis/TClusterOrder.h"

inline TAnalysisRun OrderRun(const TOrderProgress& progress)
{
    if (!progress)
        return TAnalysisRun();
    auto stopper = std::make_shared<std::stop_source>();
    return TAnalysisRun(
        [progress, stopper](double share) {
            if (!progress(static_cast<std::uint64_t>(share * 1000), 1000))
                stopper->request_stop();
        },
        stopper->get_token());
}
