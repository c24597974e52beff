"""Checks that two result matrices agree: the tool's file and the script's.

The tool leaves the diagonal empty; the script writes 1.00 there. Off the
diagonal both show two decimals, and may differ by one unit in the last
place where a value lies on a rounding boundary.
"""
import sys

import numpy as np
import pandas as pd

ours = pd.read_csv(sys.argv[1], encoding="cp932", index_col=0).to_numpy(dtype=float)
theirs = pd.read_csv(sys.argv[2], encoding="cp932", index_col=0).to_numpy(dtype=float)
np.fill_diagonal(ours, 1.0)
difference = np.nanmax(np.abs(ours - theirs))
print(f"  largest difference between the two matrices: {difference:.4f}")
sys.exit(0 if ours.shape == theirs.shape and difference <= 0.0100001 else 1)
