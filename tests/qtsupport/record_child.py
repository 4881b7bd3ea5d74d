#!/usr/bin/python3
# record_child.py — stands in for a window child process: decodes its start-up message from
# standard input (flag byte, low-nibble letters, high-nibble letters) independently of the
# program, and records its arguments, the flag and the flattened message bytes in
# <record dir>/<pid> (the record dir is its first argument).
import os
import sys

data = sys.stdin.buffer.read()
n = (len(data) - 1) // 2
flat = bytes((((data[1 + n + i] - 65) * 16) + (data[1 + i] - 65)) & 0xFF for i in range(n))
record = os.path.join(sys.argv[1], str(os.getpid()))
with open(record + ".tmp", "wb") as out:
    out.write(("\t".join(sys.argv[2:]) + "\n").encode())
    out.write(bytes([data[0] if data else 255]))
    out.write(flat)
os.rename(record + ".tmp", record)
