"""Writes a table of one of the shapes that the memory of reading is measured
on, about 60-120 MB each, CP932 with CR LF line ends, fixed seed:

    wide    a header of 50 million one-letter columns, two persons of 3 values
    survey  1,000,000 persons x 50 answers 1-5
    square  2,000 persons x 25,000 answers 1-5
    tall    10,000,000 persons x 1 answer 1-5
    empty   1,000,000 persons x 50 empty cells

    /usr/bin/python3 make_shapes.py SHAPE OUT.csv
"""
import random
import sys

ANSWERS = [b"1", b"2", b"3", b"4", b"5"]


def write_table(out, persons, items, cell):
    out.write(("氏名," + ",".join(f"q{k + 1}" for k in range(items)) + "\r\n").encode("cp932"))
    chunk = []
    for p in range(persons):
        chunk.append(f"p{p + 1},".encode() + b",".join(cell() for _ in range(items)) + b"\r\n")
        if len(chunk) >= 2000:
            out.write(b"".join(chunk))
            chunk.clear()
    out.write(b"".join(chunk))


def write_wide(out, columns=50_000_000):
    out.write("氏名".encode("cp932"))
    block = b",a" * 1_000_000
    for _ in range(columns // 1_000_000):
        out.write(block)
    out.write(b",a" * (columns % 1_000_000))
    out.write(b"\r\n")
    out.write("甲,1,2,3\r\n乙,4,5,6\r\n".encode("cp932"))


def main():
    shape, path = sys.argv[1], sys.argv[2]
    rng = random.Random(20261217)
    answer = lambda: rng.choice(ANSWERS)
    with open(path, "wb") as out:
        if shape == "wide":
            write_wide(out)
        elif shape == "survey":
            write_table(out, 1_000_000, 50, answer)
        elif shape == "square":
            write_table(out, 2_000, 25_000, answer)
        elif shape == "tall":
            write_table(out, 10_000_000, 1, answer)
        elif shape == "empty":
            write_table(out, 1_000_000, 50, lambda: b"")
        else:
            sys.exit(f"make_shapes.py: unknown shape {shape}")


if __name__ == "__main__":
    main()
