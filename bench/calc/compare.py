"""Times SciPy, NumPy and pandas on the benchmark data sets and prints them
beside the calculator's figures (the output of bench_calc), with the ratios
that the calculator is held to.

Usage: compare.py REPEATS CALC_RESULTS FILE...
"""
import statistics
import sys
import time

import numpy as np
import pandas as pd
from scipy.spatial.distance import pdist


def median_seconds(work, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def read_calc(path):
    figures = {}
    with open(path) as f:
        for line in f:
            name, measure, way, seconds = line.split()
            figures[(name, measure, way)] = float(seconds)
    return figures


def main(repeats, calc_path, files):
    calc = read_calc(calc_path)
    rows = []
    for path in files:
        name = path.rsplit("/", 1)[-1]
        x = np.loadtxt(path, delimiter=",")
        python = {
            "pdist": median_seconds(lambda: pdist(np.abs(x)), repeats),
            "corrcoef": median_seconds(lambda: np.corrcoef(x), repeats),
            "pandas": median_seconds(lambda: pd.DataFrame(x).T.corr(), max(1, repeats // 2)),
        }
        rows.append((name, python))

    print(f"medians of {repeats} runs, seconds (building the calculator included)")
    header = ("data", "measure", "Step", "RunAll 1", "RunAll 2", "plain", "pdist", "corrcoef", "pandas")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for name, python in rows:
        for measure, others in (("value", ("pdist",)), ("tendency", ("corrcoef", "pandas"))):
            cells = [name.removeprefix("data_").removesuffix(".csv"), measure]
            cells += [f"{calc[(name, measure, way)]:.3f}" for way in ("steps", "runall1", "runall2", "plain")]
            cells += [f"{python[o]:.3f}" if o in others else "" for o in ("pdist", "corrcoef", "pandas")]
            print("| " + " | ".join(cells) + " |")

    print()
    print("ratios (goal in brackets)")
    for name, python in rows:
        short = name.removeprefix("data_").removesuffix(".csv")
        value2 = calc[(name, "value", "runall2")]
        tend2 = calc[(name, "tendency", "runall2")]
        print(f"{short}: value RunAll 2 / pdist = {value2 / python['pdist']:.2f} (<= 1.2); "
              f"tendency RunAll 2 / corrcoef = {tend2 / python['corrcoef']:.2f} (<= 2); "
              f"pandas / tendency RunAll 2 = {python['pandas'] / tend2:.1f} (>= 5); "
              f"plain / Step: value {calc[(name, 'value', 'plain')] / calc[(name, 'value', 'steps')]:.1f}, "
              f"tendency {calc[(name, 'tendency', 'plain')] / calc[(name, 'tendency', 'steps')]:.1f} (>= 2.5)")


if __name__ == "__main__":
    main(int(sys.argv[1]), sys.argv[2], sys.argv[3:])
