"""Writes the benchmark data sets, one person a line, comma separated:
data_NxM.csv, random values with mixed signs and two decimals; survey
answers answers_NxM.csv (integers 1 to 5) and three-decimal reals
decimals3_NxM.csv at 4,000 and 20,000 persons by 50 items. Prints the
paths, the large sets last."""
import sys

import numpy as np

SIZES = [(1000, 50), (2000, 50), (4000, 50), (2000, 200)]
SURVEY_SIZES = [(4000, 50), (20000, 50)]


def main(folder):
    rng = np.random.default_rng(20261216)
    for n, m in SIZES:
        values = np.round(rng.uniform(-1000.0, 1000.0, (n, m)), 2)
        np.savetxt(f"{folder}/data_{n}x{m}.csv", values, fmt="%.2f", delimiter=",")
        print(f"{folder}/data_{n}x{m}.csv")
    for n, m in SURVEY_SIZES:
        answers = rng.integers(1, 6, (n, m))
        np.savetxt(f"{folder}/answers_{n}x{m}.csv", answers, fmt="%d", delimiter=",")
        print(f"{folder}/answers_{n}x{m}.csv")
        reals = np.round(rng.uniform(-1000.0, 1000.0, (n, m)), 3)
        np.savetxt(f"{folder}/decimals3_{n}x{m}.csv", reals, fmt="%.3f", delimiter=",")
        print(f"{folder}/decimals3_{n}x{m}.csv")


if __name__ == "__main__":
    main(sys.argv[1])
