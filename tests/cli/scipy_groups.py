#!/usr/bin/env python3
"""tavrin-matrix --groups against SciPy's linkage and fcluster on the same
distances: the matrix that tavrin-matrix writes (10 decimals), d = 1 - s.
Random tables without ties, each linkage, K = 1..8 and auto (the K of 2..10
with the largest mean silhouette width). Exits 77 (skipped) without SciPy.

    scipy_groups.py TAVRIN_MATRIX WORK_FOLDER
"""
import csv
import io
import random
import subprocess
import sys

try:
    import numpy as np
    from scipy.cluster.hierarchy import fcluster, linkage
    from scipy.spatial.distance import squareform
except ImportError:
    print("SciPy is not installed: skipped")
    sys.exit(77)

program, folder = sys.argv[1], sys.argv[2]


def run(args):
    done = subprocess.run([program, "--output-encoding", "utf-8"] + args, capture_output=True,
                          env={"LC_ALL": "C"})
    if done.returncode != 0:
        sys.exit("tavrin-matrix %s failed: %s" % (" ".join(args), done.stderr.decode()))
    return done.stdout.decode("utf-8-sig"), done.stderr.decode()


def first_appearance(labels):
    names = {}
    return [names.setdefault(x, len(names) + 1) for x in labels]


def silhouette(d, groups):
    n = len(groups)
    groups = np.asarray(groups)
    widths = np.zeros(n)
    for i in range(n):
        own = groups == groups[i]
        if own.sum() < 2:
            continue
        a = d[i, own].sum() / (own.sum() - 1)
        b = min(d[i, groups == g].mean() for g in set(groups.tolist()) if g != groups[i])
        widths[i] = (b - a) / max(a, b)
    return widths.mean()


failures = 0
rng = random.Random(25)
for case, (persons, items, measure) in enumerate([(40, 6, "value"), (70, 9, "tendency"), (25, 3, "tendency")]):
    path = "%s/scipy-groups-%d.csv" % (folder, case)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("name," + ",".join("q%d" % k for k in range(items)) + "\r\n")
        for p in range(persons):
            f.write("p%d," % p + ",".join("%.6f" % rng.uniform(-3, 3) for _ in range(items)) + "\r\n")
    matrix, _ = run(["-m", measure, "-d", "10", path])
    rows = list(csv.reader(io.StringIO(matrix)))[1:]
    s = np.array([[1.0 if cell == "" else float(cell) for cell in row[1:]] for row in rows])
    d = 1.0 - s
    np.fill_diagonal(d, 0.0)
    d = (d + d.T) / 2
    condensed = squareform(d, checks=False)
    for method in ["average", "complete", "single", "ward"]:
        tree = linkage(condensed, method=method)
        for k in range(1, 9):
            expected = first_appearance(fcluster(tree, k, criterion="maxclust"))
            out, _ = run(["-m", measure, "--groups", str(k), "--linkage", method, path])
            got = [int(line.split(",")[1]) for line in out.splitlines()[1:]]
            if got != expected:
                failures += 1
                print("case %d %s K=%d: got %s, SciPy %s" % (case, method, k, got, expected))
        widths = {k: silhouette(d, fcluster(tree, k, criterion="maxclust")) for k in range(2, 11)}
        best = max(widths, key=lambda k: (widths[k], -k))
        out, err = run(["-m", measure, "--groups", "auto", "--linkage", method, path])
        got = [int(line.split(",")[1]) for line in out.splitlines()[1:]]
        if got != first_appearance(fcluster(tree, best, criterion="maxclust")) or ("グループ数 %d " % best) not in err:
            failures += 1
            print("case %d %s auto: got %s (%s), expected K=%d" % (case, method, got, err.strip(), best))
print("%d differences" % failures)
sys.exit(1 if failures else 0)
