"""Writes the benchmark data sets: persons x items of random values with
mixed signs and two decimals, one person a line, comma separated."""
import sys

import numpy as np

SIZES = [(1000, 50), (2000, 50), (4000, 50), (2000, 200)]


def main(folder):
    rng = np.random.default_rng(20261216)
    for n, m in SIZES:
        values = np.round(rng.uniform(-1000.0, 1000.0, (n, m)), 2)
        np.savetxt(f"{folder}/data_{n}x{m}.csv", values, fmt="%.2f", delimiter=",")
        print(f"{folder}/data_{n}x{m}.csv")


if __name__ == "__main__":
    main(sys.argv[1])
