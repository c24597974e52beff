/*
 * Places the persons on two axes by classical scaling without forming an n x n matrix.
 * ClassicalScaling runs Lanczos steps, and in each one TProduct computes B times the newest Krylov
 * vector in one parallel pass over the pairs. The alpha and beta coefficients form a small
 * tridiagonal matrix, which SymmetricEigen diagonalises. Once the two leading Ritz pairs settle,
 * or the step limit is reached, their vectors are mapped back through the Krylov basis, then
 * scaled and signed.
 */
#include "analysis/PersonMap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <random>

#include "run/TParallelRunner.h"

namespace {

using TVector = std::vector<double>;

double Dot(const TVector& a, const TVector& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += a[i] * b[i];
    return sum;
}

// Afterwards the entries sum to zero up to rounding, so the vector is orthogonal to the all-ones
// vector, which B sends to 0.
void Centre(TVector& v)
{
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    for (double& x : v)
        x -= mean;
}

// y = B x for B = -1/2 J D^2 J, x centred already: D^2 x over the pairs in
// a fixed number of row pieces, each summed into its own vector and the
// pieces added in order, so that the result does not depend on the threads.
class TProduct {
public:
    TProduct(const TDistanceMatrix& distances, unsigned threads, std::stop_token stop)
        : distances(distances), threads(threads), stop(stop)
    {
        const std::int32_t n = distances.PersonCount();
        const double pairs = static_cast<double>(n) * static_cast<double>(n - 1) / 2;
        // There are at most 16 pieces and never more pieces than rows holding pairs; the count
        // depends only on n and never on the threads.
        const std::size_t pieces = std::min<std::size_t>(16, static_cast<std::size_t>(std::max(n - 1, 1)));
        // Row bounds with about equal pairs in each piece.
        bounds.push_back(0);
        std::int32_t row = 0;
        double done = 0;
        for (std::size_t k = 1; k < pieces; ++k) {
            const double target = pairs * static_cast<double>(k) / static_cast<double>(pieces);
            // Row i holds n - 1 - i pairs. For n = 5 (10 pairs, 4 pieces, targets 2.5, 5 and 7.5),
            // rows 0, 1 and 2 add 4, 3 and 2 pairs, giving bounds 0, 1, 2, 3, 5. One long row can
            // pass several targets and leave a piece empty.
            while (row < n && done < target)
                done += static_cast<double>(n - 1 - row++);
            bounds.push_back(row);
        }
        bounds.push_back(n);
        sums.assign(pieces, TVector(static_cast<std::size_t>(n)));
    }

    // x must be centred and y already of size n. Then J D^2 J x = J D^2 x, so only the left
    // centring is applied after the sum.
    void Apply(const TVector& x, TVector& y)
    {
        TRunOptions options;
        options.Threads = threads;
        options.Stop = stop;
        TParallelRunner runner(
            sums.size(), [&](TParallelRunner::TPiece& piece) { AddRows(piece.Index(), x); }, options);
        if (!runner.Run())
            throw EAnalysisStopped();
        std::fill(y.begin(), y.end(), 0.0);
        // Adding the pieces in index order fixes the rounding, whichever thread filled each piece.
        for (const TVector& part : sums)
            for (std::size_t i = 0; i < y.size(); ++i)
                y[i] += part[i];
        Centre(y);
        for (double& v : y)
            v *= -0.5;
    }

private:
    // Each pair (i, j) is read once and used both ways: d^2 x_j goes into row i and d^2 x_i into
    // row j. The zero diagonal of D is skipped, and a piece writes only to its own vector.
    void AddRows(std::size_t piece, const TVector& x)
    {
        TVector& y = sums[piece];
        std::fill(y.begin(), y.end(), 0.0);
        const std::int32_t n = distances.PersonCount();
        // The last row has no pairs, so the test i + 1 < n keeps Row from being asked for it.
        for (std::int32_t i = bounds[piece]; i < bounds[piece + 1] && i + 1 < n; ++i) {
            const double* row = distances.Row(i);
            const double xi = x[static_cast<std::size_t>(i)];
            double yi = 0;
            for (std::int32_t j = i + 1; j < n; ++j) {
                const double d = ClusterDistance(row[j - i - 1]);
                const double d2 = d * d;
                yi += d2 * x[static_cast<std::size_t>(j)];
                y[static_cast<std::size_t>(j)] += d2 * xi;
            }
            y[static_cast<std::size_t>(i)] += yi;
        }
    }

    const TDistanceMatrix& distances;
    const unsigned threads;
    const std::stop_token stop;
    std::vector<std::int32_t> bounds;
    std::vector<TVector> sums;
};

// Eigenvalues and eigenvectors (columns of `vectors`) of the symmetric m x m
// matrix `a` (row by row), by cyclic Jacobi rotations.
void SymmetricEigen(std::vector<double> a, std::size_t m, TVector& values, std::vector<double>& vectors)
{
    // The rotations are multiplied into an identity start, so at the end column k holds the
    // eigenvector of values[k].
    vectors.assign(m * m, 0.0);
    for (std::size_t i = 0; i < m; ++i)
        vectors[i * m + i] = 1.0;
    // There are at most 100 sweeps, and the stop test uses the absolute off-diagonal sum of
    // squares.
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        for (std::size_t p = 0; p < m; ++p)
            for (std::size_t q = p + 1; q < m; ++q)
                off += a[p * m + q] * a[p * m + q];
        if (off < 1e-30)
            break;
        for (std::size_t p = 0; p < m; ++p)
            for (std::size_t q = p + 1; q < m; ++q) {
                const double apq = a[p * m + q];
                if (std::fabs(apq) < 1e-300)
                    continue;
                // theta and the smaller root t of t^2 + 2 theta t - 1 = 0 give the rotation that
                // zeroes a[p][q]. Taking the smaller root keeps the angle within 45 degrees.
                const double theta = (a[q * m + q] - a[p * m + p]) / (2 * apq);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1);
                const double s = t * c;
                for (std::size_t k = 0; k < m; ++k) {
                    const double akp = a[k * m + p];
                    const double akq = a[k * m + q];
                    a[k * m + p] = c * akp - s * akq;
                    a[k * m + q] = s * akp + c * akq;
                }
                for (std::size_t k = 0; k < m; ++k) {
                    const double apk = a[p * m + k];
                    const double aqk = a[q * m + k];
                    a[p * m + k] = c * apk - s * aqk;
                    a[q * m + k] = s * apk + c * aqk;
                }
                for (std::size_t k = 0; k < m; ++k) {
                    const double vkp = vectors[k * m + p];
                    const double vkq = vectors[k * m + q];
                    vectors[k * m + p] = c * vkp - s * vkq;
                    vectors[k * m + q] = s * vkp + c * vkq;
                }
            }
    }
    values.resize(m);
    for (std::size_t i = 0; i < m; ++i)
        values[i] = a[i * m + i];
}

}  // namespace

// Fewer than two persons give all-zero coordinates, with Converged left true.
TPersonMap ClassicalScaling(const TDistanceMatrix& distances, TAnalysisRun run, unsigned threads)
{
    const std::int32_t n = distances.PersonCount();
    const std::size_t size = static_cast<std::size_t>(std::max(n, 0));
    TPersonMap map;
    map.X.assign(size, 0.0);
    map.Y.assign(size, 0.0);
    if (n < 2)
        return map;

    double trace = 0;  // sum of d^2 over the pairs, then / n
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        const double* row = distances.Row(i);
        for (std::int32_t j = i + 1; j < n; ++j) {
            const double d = ClusterDistance(row[j - i - 1]);
            trace += d * d;
        }
    }
    trace /= static_cast<double>(n);

    // Krylov vectors in the centred space, which B keeps (B 1 = 0).
    const std::size_t limit = std::min<std::size_t>(size - 1, 300);
    std::vector<TVector> q;
    TVector alpha, beta;
    TVector start(size);
    // A fixed seed makes the start vector, and with it the whole map, the same on every run.
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (double& v : start)
        v = uniform(random);
    Centre(start);
    const double startNorm = std::sqrt(Dot(start, start));
    for (double& v : start)
        v /= startNorm;
    q.push_back(std::move(start));

    TVector w(size);
    TProduct product(distances, threads, run.StopToken());
    TVector ritzValues, ritzVectors;
    std::size_t m = 0;
    bool invariant = false;
    map.Converged = false;
    while (m < limit) {
        product.Apply(q[m], w);
        const double a = Dot(q[m], w);
        alpha.push_back(a);
        // Full reorthogonalisation, twice, against every Krylov vector.
        for (int pass = 0; pass < 2; ++pass)
            for (const TVector& v : q) {
                // Subtracting every projection also removes the usual alpha q_m and beta q_{m-1}
                // terms, so w ends as the Lanczos residual. The second pass clears what rounding
                // left after the first.
                const double c = Dot(v, w);
                for (std::size_t i = 0; i < size; ++i)
                    w[i] -= c * v[i];
            }
        const double b = std::sqrt(Dot(w, w));
        ++m;
        run.Step(m, limit);
        const double scale = std::max(std::fabs(a), trace);
        // A residual tiny next to max(|alpha|, trace) means the Krylov space is invariant under B
        // and the Ritz values are exact. The 1e-300 floor keeps the bound positive when every
        // distance is 0.
        invariant = b <= 1e-12 * std::max(scale, 1e-300);
        // The small eigenproblem is solved at steps 5, 10, 15 and so on, at the limit, and when
        // the space is invariant.
        const bool check = invariant || m == limit || (m >= 4 && m % 5 == 0);
        if (check) {
            // T is m x m, with alpha on the diagonal and the m - 1 betas stored so far beside it;
            // the current b is not yet in beta.
            std::vector<double> t(m * m, 0.0);
            for (std::size_t i = 0; i < m; ++i) {
                t[i * m + i] = alpha[i];
                if (i + 1 < m)
                    t[i * m + i + 1] = t[(i + 1) * m + i] = beta[i];
            }
            SymmetricEigen(std::move(t), m, ritzValues, ritzVectors);
            std::vector<std::size_t> order(m);
            std::iota(order.begin(), order.end(), 0);
            std::sort(order.begin(), order.end(),
                      [&](std::size_t x, std::size_t y) { return ritzValues[x] > ritzValues[y]; });
            bool converged = true;
            // For a Ritz pair, the norm of B y - lambda y is |b| times the last entry of its small
            // eigenvector. Both leading pairs must bring this under 1e-9 of the largest |Ritz
            // value|; when the space is invariant the residual is zero and the test is skipped.
            const double largest = std::max(std::fabs(ritzValues[order[0]]), 1e-300);
            for (std::size_t k = 0; k < std::min<std::size_t>(2, m); ++k)
                if (!invariant && std::fabs(b * ritzVectors[(m - 1) * m + order[k]]) > 1e-9 * largest)
                    converged = false;
            // At the limit the Ritz pairs are used anyway. For example, with n = 2 the limit is 1,
            // so only X is set and Y stays 0.
            if (converged || m == limit) {
                map.Converged = converged;
                for (std::size_t k = 0; k < std::min<std::size_t>(2, m); ++k) {
                    const double lambda = ritzValues[order[k]];
                    map.Eigenvalues[k] = lambda;
                    map.ExplainedShares[k] = lambda > 0 && trace > 0 ? lambda / trace : 0.0;
                    TVector& axis = k == 0 ? map.X : map.Y;
                    std::fill(axis.begin(), axis.end(), 0.0);
                    for (std::size_t j = 0; j < m; ++j) {
                        const double c = ritzVectors[j * m + order[k]];
                        for (std::size_t i = 0; i < size; ++i)
                            axis[i] += c * q[j][i];
                    }
                    const double norm = std::sqrt(Dot(axis, axis));
                    // Scaling each axis to length sqrt(lambda) gives the scaling coordinates; a
                    // non-positive eigenvalue leaves the axis at 0.
                    const double stretch = lambda > 0 && norm > 0 ? std::sqrt(lambda) / norm : 0.0;
                    std::size_t biggest = 0;
                    for (std::size_t i = 0; i < size; ++i)
                        if (std::fabs(axis[i]) > std::fabs(axis[biggest]) * (1 + 1e-9))
                            biggest = i;
                    const double sign = axis[biggest] < 0 ? -1.0 : 1.0;
                    for (double& v : axis)
                        v *= sign * stretch;
                }
                return map;
            }
        }
        if (invariant)
            break;
        beta.push_back(b);
        for (double& v : w)
            v /= b;
        q.push_back(w);
    }
    return map;
}
