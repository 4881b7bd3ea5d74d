# fake_daemon.py — a stand-in daemon for svdo: listens on a free instance's port, takes one
# Message in the standard framing and prints it, decoded by the independent msgkit_wire codec.
#
#   fake_daemon.py BASEPORT   -> prints "LISTEN <instance>", then "WHAT <code>" and one
#                                "FIELD <name> <type> <values>" line per field (nested
#                                Messages as "{what: field=values ...}"), then "END".
import os
import random
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import msgkit_wire  # noqa: E402


def text_of(tc, values):
    parts = []
    for v in values:
        if isinstance(v, msgkit_wire.Msg):
            inner = ' '.join('%s=%s' % (n, text_of(f[0], f[1])) for n, f in v.fields.items())
            parts.append('{%s: %s}' % (v.what_text(), inner))
        elif isinstance(v, bytes):
            parts.append(v.hex())
        else:
            parts.append(str(v))
    return '[' + ', '.join(parts) + ']'


def main():
    base = int(sys.argv[1])
    listener = None
    for instance in random.sample(range(60, 180), 120):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            s.bind(('127.0.0.1', base + 100 * instance))
        except OSError:
            s.close()
            continue
        listener = s
        break
    listener.listen(4)
    listener.settimeout(60)
    print('LISTEN %d' % instance, flush=True)
    conn, _ = listener.accept()
    conn.settimeout(60)
    data = b''
    while True:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk
    size, encoding = int.from_bytes(data[0:4], 'little'), int.from_bytes(data[4:8], 'little')
    assert encoding == msgkit_wire.ENC0, 'encoding %#x' % encoding
    assert len(data) == 8 + size, 'frame of %d bytes, %d arrived' % (size, len(data) - 8)
    msg = msgkit_wire.unflatten(data[8:])
    print('WHAT %s' % msg.what_text())
    for name, (tc, values) in msg.fields.items():
        print('FIELD %s %s %s' % (name, tc, text_of(tc, values)))
    print('END', flush=True)


main()
