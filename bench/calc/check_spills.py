#!/usr/bin/env python3
"""Looks for spills in the innermost loops of the exact sums' product kernels.

    python3 bench/calc/check_spills.py [OBJECT]

OBJECT defaults to build/src/core/CMakeFiles/tavrin_core.dir/calc/TExactSums.cpp.o.
Disassembles each kernel function (objdump -d), takes every backward jump as
a loop from its target to itself, keeps the loops that hold no other loop,
and of those the loops over the items (a third or more of their
instructions are products and sums). It lists their instructions that address the
stack (%rsp, or %rbp where it is the frame pointer): a sum moved through
memory is a vector register stored or loaded there. Reloads of integer
registers (addresses and bounds that do not change in the loop) are shown
too. Exits 1 when an item loop moves a vector register through the stack.
"""
import re
import subprocess
import sys
from pathlib import Path

root = Path(__file__).resolve().parents[2]
obj = sys.argv[1] if len(sys.argv) > 1 else str(
    root / "build/src/core/CMakeFiles/tavrin_core.dir/calc/TExactSums.cpp.o")
# Each kernel and the tile functions it calls.
kernels = {"avx512": ["ProductsAvx512", "TAvx512Tiles"], "avx2": ["ProductsAvx2", "TAvx2Tiles"],
           "generic": ["ProductsGeneric", "TGenericTiles"]}

symbols = subprocess.run(["nm", obj], capture_output=True, text=True, check=True).stdout.split("\n")
failed = False
functions = []
for kernel, patterns in kernels.items():
    names = sorted({line.split()[-1] for line in symbols
                    if any(p in line for p in patterns) and line.split()[-2:-1] in (["t"], ["T"], ["W"], ["w"])})
    if not names:
        print(f"{kernel}: not found")
        failed = True
    functions += [(kernel, name) for name in names]
for kernel, name in functions:
    text = subprocess.run(["objdump", "-d", "--no-show-raw-insn", f"--disassemble={name}", obj],
                          capture_output=True, text=True, check=True).stdout
    code = []
    for line in text.split("\n"):
        m = re.match(r"\s+([0-9a-f]+):\s+(.*)$", line)
        if m:
            code.append((int(m.group(1), 16), m.group(2).strip()))
    # %rbp addresses the stack only where the function sets it up as its frame.
    framed = any(re.match(r"mov\s+%rsp,%rbp", ins) for _, ins in code)
    loops = []
    for address, instruction in code:
        m = re.match(r"j\w+\s+([0-9a-f]+)\b", instruction)
        if m and int(m.group(1), 16) <= address:
            loops.append((int(m.group(1), 16), address))
    innermost = [(a, b) for a, b in loops
                 if not any((c, d) != (a, b) and a <= c and d <= b for c, d in loops)]
    demangled = subprocess.run(["c++filt", name], capture_output=True, text=True).stdout.strip()
    print(f"{kernel}: {demangled.replace('(anonymous namespace)::', '').split('(')[0]}: {len(code)} instructions, {len(loops)} loops, "
          f"{len(innermost)} innermost")
    for a, b in sorted(set(innermost)):
        body = [ins for addr, ins in code if a <= addr <= b]
        fma = sum(1 for ins in body if ins.startswith("vfmadd"))
        mul = sum(1 for ins in body if re.match(r"v?mulpd", ins))
        add = sum(1 for ins in body if re.match(r"v?addpd", ins))
        # The loops over the items: products and sums make up a third of them or more.
        if 3 * (fma + mul + add) < len(body):
            continue
        stack = [ins for ins in body if "(%rsp" in ins or (framed and "(%rbp" in ins)]
        vectors = [ins for ins in stack if re.search(r"%[xyz]mm", ins)]
        print(f"  item loop {a:#x}-{b:#x}: {len(body)} instructions, fma {fma}, mul {mul}, add {add}; "
              f"stack: {len(vectors)} vector (sums), {len(stack) - len(vectors)} other")
        for ins in stack:
            print(f"    {ins}")
        failed = failed or bool(vectors)
sys.exit(1 if failed else 0)
