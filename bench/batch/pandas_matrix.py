"""The same job as a user would script it with pandas and SciPy.

usage: pandas_matrix.py value|tendency INPUT.csv OUTPUT.csv
"""
import sys

import pandas as pd
from scipy.spatial.distance import pdist, squareform

measure, source, target = sys.argv[1:4]
table = pd.read_csv(source, encoding="cp932", index_col=0)
if measure == "value":
    distance = squareform(pdist(table.abs().to_numpy()))
    matrix = pd.DataFrame(1 / (1 + distance), index=table.index, columns=table.index)
else:
    matrix = table.T.corr()
matrix.to_csv(target, float_format="%.2f", encoding="cp932")
