"""SciPy, NumPy and pandas on the benchmark data sets, and the tables.

compare.py time REPEATS FILE     prints "<file> <tool> <median s>" lines for
                                 each tool that is installed
compare.py table REPEATS RESULTS prints bench_calc's and this script's
                                 figures with the ratios that the
                                 calculators are held to
"""
import os
import statistics
import sys
import time


def median_seconds(work, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def time_tools(repeats, path):
    try:
        import numpy as np
    except ImportError:
        print("numpy is not installed: no comparison", file=sys.stderr)
        return
    name = path.rsplit("/", 1)[-1]
    x = np.loadtxt(path, delimiter=",")
    try:
        from scipy.spatial.distance import pdist
        print(f"{name} scipy pdist {median_seconds(lambda: pdist(np.abs(x)), repeats):.6f}", flush=True)
    except ImportError:
        print("scipy is not installed: pdist skipped", file=sys.stderr)
    print(f"{name} numpy corrcoef {median_seconds(lambda: np.corrcoef(x), repeats):.6f}", flush=True)
    try:
        import pandas as pd
        print(f"{name} pandas corr {median_seconds(lambda: pd.DataFrame(x).T.corr(), repeats):.6f}", flush=True)
    except ImportError:
        print("pandas is not installed: corr skipped", file=sys.stderr)


def short(name):
    return name.removesuffix(".csv").removeprefix("data_")


def cell(figures, key, digits=3):
    return f"{figures[key]:.{digits}f}" if key in figures else "-"


def ratio(figures, top, bottom, goal=None):
    """top / bottom with the goal it is held to, "-" when a figure is missing."""
    if top not in figures or bottom not in figures:
        return "-"
    r = figures[top] / figures[bottom]
    if goal is None:
        return f"{r:.2f}"
    return f"{r:.2f} ({'met' if r >= goal else 'missed'})"


def table(repeats, results_path):
    figures = {}
    names = []
    with open(results_path) as f:
        for line in f:
            name, a, b, seconds = line.split()
            figures[(name, a, b)] = float(seconds)
            if name not in names:
                names.append(name)
    cores = os.cpu_count()
    tools = {"value": [("pdist", ("scipy", "pdist"))],
             "tendency": [("corrcoef", ("numpy", "corrcoef")), ("pandas", ("pandas", "corr"))]}

    mixed = [n for n in names if n.startswith("data_")]
    survey = [n for n in names if not n.startswith("data_")]
    print(f"wall-clock seconds, medians of {repeats} runs (plain: one run; 20,000 persons: see run.sh); "
          f"building the calculator included; RunAll all = {cores} threads")
    if mixed:
        print()
        header = ("data", "measure", "Step", "RunAll 1", "RunAll all", "plain", "pdist", "corrcoef", "pandas")
        print("| " + " | ".join(header) + " |")
        print("|" + "---|" * len(header))
        for name in mixed:
            for measure in ("value", "tendency"):
                cells = [short(name), measure]
                cells += [cell(figures, (name, measure, way)) for way in ("steps", "runall1", "runallall", "plain")]
                present = dict(tools[measure])
                cells += [cell(figures, (name, *present[t])) if t in present else ""
                          for t in ("pdist", "corrcoef", "pandas")]
                print("| " + " | ".join(cells) + " |")
        print()
        print("| data | value RunAll all / pdist (<= 1.2) | tendency RunAll all / corrcoef (<= 2) "
              "| pandas / tendency RunAll all (>= 5) | plain / Step, value (>= 2.5) | plain / Step, tendency (>= 2.5) |")
        print("|---|---|---|---|---|---|")
        for name in mixed:
            print(f"| {short(name)} | {ratio(figures, (name, 'value', 'runallall'), (name, 'scipy', 'pdist'))} "
                  f"| {ratio(figures, (name, 'tendency', 'runallall'), (name, 'numpy', 'corrcoef'))} "
                  f"| {ratio(figures, (name, 'pandas', 'corr'), (name, 'tendency', 'runallall'))} "
                  f"| {ratio(figures, (name, 'value', 'plain'), (name, 'value', 'steps'))} "
                  f"| {ratio(figures, (name, 'tendency', 'plain'), (name, 'tendency', 'steps'))} |")
    if survey:
        print()
        print("Survey answers 1-5 and three-decimal reals: seconds (processor seconds of RunAll in brackets), "
              "and how many times faster RunAll on all cores is than each tool")
        header = ("data", "measure", "RunAll 1", "RunAll all", "tool", "tool s", "tool / RunAll all")
        print("| " + " | ".join(header) + " |")
        print("|" + "---|" * len(header))
        for name in survey:
            answers4000 = name.startswith("answers_4000x")
            for measure in ("value", "tendency"):
                for tool, key in tools[measure]:
                    goal = None
                    if answers4000:
                        goal = {"pdist": 2.0, "corrcoef": 1.0}.get(tool)
                    ours = [f"{cell(figures, (name, measure, way))} ({cell(figures, (name, measure, 'cpu-' + way))})"
                            for way in ("runall1", "runallall")]
                    print(f"| {short(name)} | {measure} | {ours[0]} | {ours[1]} | {' '.join(key)} "
                          f"| {cell(figures, (name, *key))} "
                          f"| {ratio(figures, (name, *key), (name, measure, 'runallall'), goal)} |")
        print()
        print("Goals on answers 1-5 at 4,000 x 50: value at least 2x faster than pdist, "
              "tendency at least as fast as corrcoef (ratios >= 2 and >= 1).")


if __name__ == "__main__":
    if sys.argv[1] == "time":
        time_tools(int(sys.argv[2]), sys.argv[3])
    else:
        table(int(sys.argv[2]), sys.argv[3])
