"""The Android ABI table, cmake/android/abis.txt, for the Python scripts.

    import android_abis
    android_abis.rows()          # [{"abi": "arm64-v8a", "arch": "arm64", ...}, ...]
    android_abis.row("x86")      # one row; exits when the table has no such ABI
    android_abis.names()         # the ABIs in the table's order

A column given as "-" reads as the empty text. A malformed table (a row
before the column names, a row with another number of columns, an empty
column, an ABI twice) stops the calling script with the line at fault.
"""
import os
import sys

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "cmake", "android", "abis.txt")


def rows(path=TABLE):
    names, out = None, []
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("#:"):
                names = [c.strip() for c in line[2:].split("|")]
                continue
            if not line.strip() or line.startswith("#"):
                continue
            cols = [c.strip() for c in line.split("|")]
            if names is None:
                sys.exit(f"{path}:{lineno}: a row before the '#:' line that names the columns")
            if len(cols) != len(names) or not all(cols):
                sys.exit(f"{path}:{lineno}: expected {len(names)} non-empty columns ('-' for none), got {len(cols)}")
            r = {n: "" if c == "-" else c for n, c in zip(names, cols)}
            if any(o["abi"] == r["abi"] for o in out):
                sys.exit(f"{path}:{lineno}: {r['abi']} listed twice")
            out.append(r)
    if not out:
        sys.exit(f"{path}: no ABI")
    return out


def names(path=TABLE):
    return [r["abi"] for r in rows(path)]


def row(abi, path=TABLE):
    for r in rows(path):
        if r["abi"] == abi:
            return r
    sys.exit(f"{path}: no ABI {abi} (the table has {', '.join(names(path))})")
