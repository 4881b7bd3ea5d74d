# fake_daemon.py — a stand-in daemon for svdo: listens on a free instance's port and prints each
# Message a connection delivers in the standard framing, decoded by the independent msgkit_wire codec.
#
#   fake_daemon.py BASEPORT   -> prints "LISTEN <instance>", then for every connection that
#                                closes: "WHAT <code>", one "FIELD <name> <type> <values>" line
#                                per field (nested Messages as "{what: field=values ...}") and
#                                "END"; or "BAD <reason>" for bytes that are no single frame.
#
# Every connection is served until it closes, so a stray client of another program (one that
# retries a daemon port of the same instance) neither holds up nor replaces svdo's delivery.
import os
import random
import selectors
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import msgkit_wire  # noqa: E402

LIFETIME_SECONDS = 60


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


def report(data):
    if len(data) < 8:
        return 'BAD frame header of %d bytes\n' % len(data)
    size, encoding = int.from_bytes(data[0:4], 'little'), int.from_bytes(data[4:8], 'little')
    if encoding != msgkit_wire.ENC0:
        return 'BAD encoding %#x\n' % encoding
    if len(data) != 8 + size:
        return 'BAD frame of %d bytes, %d arrived\n' % (size, len(data) - 8)
    try:
        msg = msgkit_wire.unflatten(data[8:])
    except ValueError as error:
        return 'BAD %s\n' % error
    lines = ['WHAT %s' % msg.what_text()]
    lines += ['FIELD %s %s %s' % (name, tc, text_of(tc, values)) for name, (tc, values) in msg.fields.items()]
    return '\n'.join(lines) + '\nEND\n'


def listen(base):
    # Instances 181-499, as in SvdoTestSupport.h: above the ports other tests' servers use.
    for instance in random.sample(range(181, 500), 319):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            s.bind(('127.0.0.1', base + 100 * instance))
        except OSError:
            s.close()
            continue
        s.listen(16)
        return s, instance
    sys.exit('no free instance port of %d' % base)


def main():
    listener, instance = listen(int(sys.argv[1]))
    listener.setblocking(False)
    selector = selectors.DefaultSelector()
    selector.register(listener, selectors.EVENT_READ)
    received = {}
    print('LISTEN %d' % instance, flush=True)
    deadline = time.monotonic() + LIFETIME_SECONDS
    while time.monotonic() < deadline:
        for key, _ in selector.select(timeout=1):
            if key.fileobj is listener:
                try:
                    conn, _ = listener.accept()
                except BlockingIOError:
                    continue
                conn.setblocking(False)
                selector.register(conn, selectors.EVENT_READ)
                received[conn] = b''
                continue
            conn = key.fileobj
            try:
                chunk = conn.recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                chunk = b''
            if chunk:
                received[conn] += chunk
                continue
            selector.unregister(conn)
            conn.close()
            print(report(received.pop(conn)), end='', flush=True)


main()
