#!/usr/bin/env python3
"""Writes a deflated zip archive: firmware_zip_peer.py OUT ENTRY:SIZE ...

Each entry holds SIZE bytes: F0 1F, then byte i = (i * 7 + len(ENTRY)) % 256."""
import sys
import zipfile


def content(name, size):
    body = bytes((i * 7 + len(name)) % 256 for i in range(2, size))
    return (b"\xf0\x1f" + body)[:size]


def main():
    with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
        for spec in sys.argv[2:]:
            name, size = spec.rsplit(":", 1)
            archive.writestr(name, content(name, int(size)))


if __name__ == "__main__":
    main()
