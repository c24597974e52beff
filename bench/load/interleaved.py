"""Paired A/B of two commands: A and B run in turn (A B B A A B ...), each run
a process of its own, so that both see the same machine. Each command prints
one line "<first s> <second s> <first cpu s> <second cpu s> <peak kB>" (as
bench_load --once and bench_calc_start do). Prints the medians of each phase,
of their sum and of the peak resident memory for A and for B, and the median
of the pair-by-pair ratios B/A.

    /usr/bin/python3 interleaved.py RUNS 'COMMAND_A' 'COMMAND_B'

For example, two builds of the loader (copy build/bench/load/bench_load aside
before rebuilding):
    interleaved.py 15 'old/bench_load --once build FILE' 'build/bench/load/bench_load --once build FILE'
"""
import shlex
import statistics
import subprocess
import sys


def run(command):
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    first, second, first_cpu, second_cpu, peak_kb = out.split()
    return {"first s": float(first), "second s": float(second), "wall s": float(first) + float(second),
            "first cpu s": float(first_cpu), "second cpu s": float(second_cpu),
            "cpu s": float(first_cpu) + float(second_cpu), "peak MB": int(peak_kb) * 1024 / 1e6}


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    runs = int(sys.argv[1])
    a, b = shlex.split(sys.argv[2]), shlex.split(sys.argv[3])
    before = loadavg()
    run(a)  # files into the page cache, code paged in
    run(b)
    results = {"A": [], "B": []}
    for i in range(runs):
        order = [("A", a), ("B", b)] if i % 2 == 0 else [("B", b), ("A", a)]
        for name, command in order:
            results[name].append(run(command))
    print(f"A: {sys.argv[2]}\nB: {sys.argv[3]}")
    print(f"{runs} runs each, interleaved; load average before/after: {before} / {loadavg()}")
    print(f"{'':14}{'A median':>10}{'B median':>10}{'B/A':>8}  (B/A: median of the pair ratios; A range; B range)")
    for key in results["A"][0]:
        xa = [r[key] for r in results["A"]]
        xb = [r[key] for r in results["B"]]
        ratio = statistics.median(y / x if x > 0 else float("nan") for x, y in zip(xa, xb))
        print(f"{key:14}{statistics.median(xa):10.3f}{statistics.median(xb):10.3f}{ratio:8.3f}"
              f"  ({min(xa):.3f}-{max(xa):.3f}; {min(xb):.3f}-{max(xb):.3f})")


if __name__ == "__main__":
    main()
