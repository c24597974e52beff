"""Writes a wide table: a header of COLUMNS one-letter item names (about
2 bytes a column, 100 MB for the default 50 million) and two persons with a
few values each, CP932 with CR LF line ends. For the peak memory of reading
a file whose shape is all columns:

    /usr/bin/python3 make_wide.py OUT.csv [COLUMNS]
    /usr/bin/time -v build/bench/load/bench_load --once build OUT.csv
"""
import sys


def main():
    path = sys.argv[1]
    columns = int(sys.argv[2]) if len(sys.argv) > 2 else 50_000_000
    with open(path, "wb") as out:
        out.write("氏名".encode("cp932"))
        chunk = b",a" * 1_000_000
        for _ in range(columns // 1_000_000):
            out.write(chunk)
        out.write(b",a" * (columns % 1_000_000))
        out.write(b"\r\n")
        out.write("甲,1,2,3\r\n乙,4,5,6\r\n".encode("cp932"))


if __name__ == "__main__":
    main()
