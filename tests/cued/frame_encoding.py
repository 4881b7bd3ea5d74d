#!/usr/bin/env python3
"""Independent encoder of the frame's counted, split (seven-bit) and message forms.

Each argument is "counted:<decimal>", "split:<hex bytes>", "message:<hex bytes of a
flattened Message>" ("message:" alone is a null Message), "nibbles:<hex bytes>" (an
externals entry's data: low nibble, high nibble per byte, then the end mark 55) or
"indexlist:<first-last,...>" (a component's ranges); one line of hex per argument."""
import sys


def counted(value):
    septets = []
    while value:
        septets.append(value & 0x7F)
        value >>= 7
    return [len(septets)] + septets


def split(data):
    groups = (len(data) + 6) // 7
    low = [b & 0x7F for b in data]
    tops = []
    for g in range(groups):
        bits = 0
        for i, b in enumerate(data[7 * g:7 * g + 7]):
            if b & 0x80:
                bits |= 1 << i
        tops.append(bits)
    return counted(len(data) + groups) + low + tops


def message(data):
    if data is None:
        return [0, 0]
    return counted(len(data)) + split(data)


def nibbles(data):
    out = []
    for b in data:
        out += [b & 0x0F, b >> 4]
    return out + [0x55]


def two(v):
    return [v & 0x7F, (v >> 7) & 0x7F]


def indexlist(text):
    ranges = [tuple(int(x) for x in r.split('-')) for r in text.split(',') if r]
    out = two(sum(1 if a == b else 2 for a, b in ranges))
    for a, b in ranges:
        out += two(a) if a == b else two(a | 0x2000) + two(b)
    return out


def main():
    for arg in sys.argv[1:]:
        kind, _, text = arg.partition(":")
        if kind == "counted":
            out = counted(int(text))
        elif kind == "split":
            out = split(bytes.fromhex(text))
        elif kind == "nibbles":
            out = nibbles(bytes.fromhex(text))
        elif kind == "indexlist":
            out = indexlist(text)
        else:
            out = message(bytes.fromhex(text) if text else None)
        print(" ".join("%02X" % b for b in out))


if __name__ == "__main__":
    main()
