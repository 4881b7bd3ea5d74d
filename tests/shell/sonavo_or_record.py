#!/usr/bin/python3
# sonavo_or_record.py — runs sonavo under this script's own name, so the windows it starts
# in child processes come back here: a child ("stdin" last) records its arguments and its
# decoded start-up message in $SONAVO_RECORD_DIR/<pid> instead of opening a window.
import os
import sys

if len(sys.argv) > 1 and sys.argv[-1] == "stdin":
    data = sys.stdin.buffer.read()
    n = (len(data) - 1) // 2
    flat = bytes((((data[1 + n + i] - 65) * 16) + (data[1 + i] - 65)) & 0xFF for i in range(n))
    record = os.path.join(os.environ["SONAVO_RECORD_DIR"], str(os.getpid()))
    with open(record + ".tmp", "wb") as out:
        out.write(("\t".join(sys.argv[1:]) + "\n").encode())
        out.write(bytes([data[0] if data else 255]))
        out.write(flat)
    os.rename(record + ".tmp", record)
else:
    os.execv(os.environ["SONAVO_PROGRAM"], [sys.argv[0]] + sys.argv[1:])
