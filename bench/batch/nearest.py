"""Each person's most similar other, as a user would script it in double
precision: pandas read_csv, then SciPy pdist and argmin (value) or NumPy
corrcoef and argmax (tendency).

usage: nearest.py value|tendency INPUT.csv OUTPUT.csv
"""
import sys

import numpy as np
import pandas as pd
from scipy.spatial.distance import pdist, squareform

measure, source, target = sys.argv[1:4]
table = pd.read_csv(source, encoding="cp932", index_col=0)
x = table.to_numpy(dtype=float)
if measure == "value":
    distance = squareform(pdist(np.abs(x)))
    np.fill_diagonal(distance, np.inf)
    other = distance.argmin(axis=1)
    value = 1 / (1 + distance[np.arange(len(x)), other])
else:
    r = np.corrcoef(x)
    np.fill_diagonal(r, -np.inf)
    other = r.argmax(axis=1)
    value = r[np.arange(len(x)), other]
labels = table.index.to_numpy()
with open(target, "w", encoding="cp932", newline="") as out:
    out.write("person,rank,other,value\r\n")
    for p in range(len(x)):
        out.write(f"{labels[p]},1,{labels[other[p]]},{value[p]:.2f}\r\n")
