"""Writes the load benchmark's table: a header row and PERSONS rows of a
Japanese label and ITEMS numbers, CP932 with CR LF line ends, fixed seed.

Numbers mix signs, integers and a few decimals (-12.345, 7, 0.5, 812345.6789)
so that a row is about 500 bytes and the default table about 100 MB.

    /usr/bin/python3 make_table.py OUT.csv [PERSONS [ITEMS]]
"""
import random
import sys


def number(rng):
    kind = rng.random()
    sign = "-" if rng.random() < 0.4 else ""
    if kind < 0.15:
        return sign + str(rng.randrange(0, 10000))
    if kind < 0.3:
        return sign + f"{rng.random():.1f}"
    if kind < 0.65:
        return sign + f"{rng.uniform(0, 1000000):.3f}"
    return sign + f"{rng.uniform(0, 1000000):.4f}"


def main():
    path = sys.argv[1]
    persons = int(sys.argv[2]) if len(sys.argv) > 2 else 200_000
    items = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    rng = random.Random(20261216)
    with open(path, "wb") as out:
        header = "氏名," + ",".join(f"項目{k + 1:02d}" for k in range(items))
        out.write((header + "\r\n").encode("cp932"))
        chunk = []
        for p in range(persons):
            values = ",".join(number(rng) for _ in range(items))
            chunk.append(f"被験者{p + 1:06d},{values}\r\n")
            if len(chunk) == 10_000:
                out.write("".join(chunk).encode("cp932"))
                chunk.clear()
        out.write("".join(chunk).encode("cp932"))


if __name__ == "__main__":
    main()
