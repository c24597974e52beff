"""Writes a CP932 table of PERSONS rows and ITEMS items for the batch benchmark.

Labels are Japanese, values have two decimals and a fifth of them are negative,
so that the absolute values of the value similarity matter; with a fourth
argument "answers" the values are survey answers 1 to 5 instead. Fixed seed.
"""
import random
import sys

persons, items, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
answers = len(sys.argv) > 4 and sys.argv[4] == "answers"
rng = random.Random(persons * 1000 + items)
lines = ["氏名," + ",".join(f"項目{k + 1}" for k in range(items))]
for p in range(persons):
    if answers:
        values = (str(rng.randint(1, 5)) for _ in range(items))
    else:
        values = (f"{rng.uniform(-20, 100) if rng.random() < 0.2 else rng.uniform(0, 100):.2f}"
                  for _ in range(items))
    lines.append(f"人物{p + 1:05d}," + ",".join(values))
with open(path, "wb") as out:
    out.write(("\r\n".join(lines) + "\r\n").encode("cp932"))
