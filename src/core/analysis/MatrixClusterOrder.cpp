#include "analysis/MatrixClusterOrder.h"

#include <algorithm>
#include <cmath>

#include "calc/TCalculator.h"

std::uint64_t ClusterOrderMemoryBytes(std::uint64_t persons)
{
    const std::uint64_t pairs = persons * (persons > 0 ? persons - 1 : 0) / 2;
    return pairs * sizeof(double) + persons * 64;
}

std::vector<std::int32_t> MatrixClusterOrder(const TCalculator& calculator, const TOrderProgress& progress)
{
    return ClusterOrder(
        calculator.GetPersonCount(),
        [&calculator](std::int32_t i, std::int32_t j) {
            const double distance = 1.0 - static_cast<double>(calculator.GetValue(i, j));
            // Similarities lie in [-1, 1]: distances in [0, 2].
            return std::isnan(distance) ? 2.0 : std::clamp(distance, 0.0, 2.0);
        },
        progress);
}
