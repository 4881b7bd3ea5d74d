# config_file_peer.py — reads a configuration file with Python's own zlib and message decoder.
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
from msgkit_wire import check, code, equal, run_scenario, unflatten  # noqa: E402


def scenario_read(port, path):
    """A "zlic" block at level 9 holding an 'ovt5' message with its counts."""
    with open(path, 'rb') as f:
        data = f.read()
    magic, expanded = struct.unpack_from('<Ii', data, 0)
    equal(magic, code('zlic'), 'one compressed block')
    equal(data[8:10], b'\x78\xda', 'zlib header of level 9')
    flat = zlib.decompressobj().decompress(data[8:])  # a sync-flushed stream, as blocks are
    equal(len(flat), expanded, 'the expanded size in the header')
    msg = unflatten(flat)
    equal(msg.what_text(), 'ovt5', 'a configuration message')
    equal(msg.value('numbuses'), 48, 'the bus count')
    check(msg.has('frame'), 'the frames')


if __name__ == '__main__':
    sys.exit(run_scenario(globals()))
