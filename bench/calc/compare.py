"""SciPy, NumPy and pandas on the benchmark data sets, and the table.

compare.py time REPEATS FILE     prints "<file> <tool> <median s>" lines
compare.py table REPEATS RESULTS prints the table of bench_calc's and this
                                 script's figures with the ratios that the
                                 calculators are held to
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


def time_tools(repeats, path):
    name = path.rsplit("/", 1)[-1]
    x = np.loadtxt(path, delimiter=",")
    print(f"{name} scipy pdist {median_seconds(lambda: pdist(np.abs(x)), repeats):.6f}")
    print(f"{name} numpy corrcoef {median_seconds(lambda: np.corrcoef(x), repeats):.6f}")
    print(f"{name} pandas corr {median_seconds(lambda: pd.DataFrame(x).T.corr(), repeats):.6f}")


def table(repeats, results_path):
    figures = {}
    names = []
    with open(results_path) as f:
        for line in f:
            name, a, b, seconds = line.split()
            figures[(name, a, b)] = float(seconds)
            if name not in names:
                names.append(name)

    def short(name):
        return name.removeprefix("data_").removesuffix(".csv")

    print(f"wall-clock seconds, medians of {repeats} runs (plain: one run); building the calculator included")
    header = ("data", "measure", "Step", "RunAll 1", "RunAll 2", "plain", "pdist", "corrcoef", "pandas")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for name in names:
        for measure, tools in (("value", {"pdist": ("scipy", "pdist")}),
                               ("tendency", {"corrcoef": ("numpy", "corrcoef"), "pandas": ("pandas", "corr")})):
            cells = [short(name), measure]
            cells += [f"{figures[(name, measure, way)]:.3f}" for way in ("steps", "runall1", "runall2", "plain")]
            cells += [f"{figures[(name, *tools[t])]:.3f}" if t in tools else "" for t in ("pdist", "corrcoef", "pandas")]
            print("| " + " | ".join(cells) + " |")

    print()
    print("| data | value RunAll 2 / pdist (<= 1.2) | tendency RunAll 2 / corrcoef (<= 2) "
          "| pandas / tendency RunAll 2 (>= 5) | plain / Step, value (>= 2.5) | plain / Step, tendency (>= 2.5) |")
    print("|---|---|---|---|---|---|")
    for name in names:
        f = lambda a, b: figures[(name, a, b)]
        print(f"| {short(name)} | {f('value', 'runall2') / f('scipy', 'pdist'):.2f} "
              f"| {f('tendency', 'runall2') / f('numpy', 'corrcoef'):.2f} "
              f"| {f('pandas', 'corr') / f('tendency', 'runall2'):.1f} "
              f"| {f('value', 'plain') / f('value', 'steps'):.1f} "
              f"| {f('tendency', 'plain') / f('tendency', 'steps'):.1f} |")


if __name__ == "__main__":
    if sys.argv[1] == "time":
        time_tools(int(sys.argv[2]), sys.argv[3])
    else:
        table(int(sys.argv[2]), sys.argv[3])
