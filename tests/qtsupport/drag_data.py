#!/usr/bin/env python3
"""drag_data.py — the program's drag data ("data/x-vnd.quil-sv4-data"), written from its byte table.

  drag_data.py read FILE
      prints "kind modifiers source_id description payload_size" of the data in FILE,
      or "refused" when the header does not parse.
  drag_data.py make OUT KIND MODIFIERS SOURCE_ID DESCRIPTION PAYLOAD_FILE
      writes the header, the payload bytes and 10 zero bytes to OUT.
"""
import struct
import sys

TYPE_CODE = b"dd4v"  # 'v4dd' as a little-endian uint32


def read(data):
    if len(data) < 21 or data[0:4] != TYPE_CODE:
        return None
    kind, modifiers, source_id = struct.unpack_from("<iiq", data, 4)
    end = data.find(b"\0", 20)
    if end < 0:
        return None
    description = data[20:end].decode("utf-8", "replace")
    return kind, modifiers, source_id, description, len(data) - end - 1


def make(kind, modifiers, source_id, description, payload):
    return (TYPE_CODE + struct.pack("<iiq", kind, modifiers, source_id) + description.encode("utf-8") + b"\0" +
            payload + bytes(10))


def main(argv):
    if argv[1] == "read":
        with open(argv[2], "rb") as f:
            parsed = read(f.read())
        print("refused" if parsed is None else " ".join(str(v) for v in parsed))
        return 0
    if argv[1] == "make":
        with open(argv[7], "rb") as f:
            payload = f.read()
        with open(argv[2], "wb") as f:
            f.write(make(int(argv[3]), int(argv[4]), int(argv[5]), argv[6], payload))
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
