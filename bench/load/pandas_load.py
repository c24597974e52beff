"""Times pandas.read_csv on a CP932 table, each run in a process of its own.

    /usr/bin/python3 pandas_load.py FILE [RUNS]

Prints the median seconds and the median peak memory (ru_maxrss) of RUNS runs.
"""
import os
import resource
import statistics
import subprocess
import sys
import time


def once(path):
    import pandas

    start = time.perf_counter()
    frame = pandas.read_csv(path, encoding="cp932")
    seconds = time.perf_counter() - start
    peak_kb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"{seconds:.6f} {peak_kb} {frame.shape[0]} {frame.shape[1]}")


def main():
    if sys.argv[1] == "--once":
        once(sys.argv[2])
        return
    path = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    results = []
    for _ in range(runs):
        out = subprocess.run([sys.executable, __file__, "--once", path],
                             check=True, capture_output=True, text=True).stdout.split()
        results.append((float(out[0]), int(out[1]), out[2], out[3]))
    seconds = statistics.median(r[0] for r in results)
    peak_mb = statistics.median(r[1] for r in results) * 1024 / 1e6
    megabytes = os.path.getsize(path) / 1e6
    print(f"pandas.read_csv        {seconds:9.3f} {megabytes / seconds:9.0f} {peak_mb:10.1f} "
          f"{peak_mb / megabytes:12.2f}   ({results[0][2]} rows x {results[0][3]} columns)")


if __name__ == "__main__":
    main()
