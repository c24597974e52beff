"""Paired A/B of two bench_load builds on one file: A and B run in turn
(A B B A A B ...), each run a process of its own, so that both see the same
machine. Prints the medians of wall and CPU seconds (Load + BuildDataSet) and
peak resident memory of each, and the median of the pair-by-pair ratios B/A.

    /usr/bin/python3 interleaved.py BENCH_LOAD_A BENCH_LOAD_B FILE [RUNS]

RUNS defaults to 15. Build A from one commit and B from another (for example
copy build/bench/load/bench_load aside before rebuilding).
"""
import statistics
import subprocess
import sys


def run(binary, path):
    out = subprocess.run([binary, "--once", "build", path], check=True, capture_output=True, text=True).stdout
    load, build, load_cpu, build_cpu, peak_kb = out.split()
    return {"wall": float(load) + float(build), "cpu": float(load_cpu) + float(build_cpu),
            "peak": int(peak_kb) * 1024 / 1e6}


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    a, b, path = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 15
    loadavg_before = loadavg()
    run(a, path)  # the file into the page cache
    run(b, path)
    results = {"A": [], "B": []}
    for i in range(runs):
        order = [("A", a), ("B", b)] if i % 2 == 0 else [("B", b), ("A", a)]
        for name, binary in order:
            results[name].append(run(binary, path))
    print(f"{path}: {runs} runs each, interleaved; load average before/after: {loadavg_before} / {loadavg()}")
    print(f"{'':8}{'A median':>10}{'B median':>10}{'B/A':>8}  (B/A: median of pair ratios; A range, B range)")
    for key, unit in (("wall", "s"), ("cpu", "s"), ("peak", "MB")):
        xa = [r[key] for r in results["A"]]
        xb = [r[key] for r in results["B"]]
        ratio = statistics.median(y / x for x, y in zip(xa, xb))
        print(f"{key + ' ' + unit:8}{statistics.median(xa):10.3f}{statistics.median(xb):10.3f}{ratio:8.3f}"
              f"  ({min(xa):.3f}-{max(xa):.3f}; {min(xb):.3f}-{max(xb):.3f})")


if __name__ == "__main__":
    main()
