# cue_wire_recorder.py — a pass-through between a client and the cue server that prints every message the client sends.
#
# Usage: cue_wire_recorder.py <listen port> <server port>. Prints LISTENING once bound, then
# forwards every connection on 127.0.0.1:<listen port> to 127.0.0.1:<server port> both ways,
# and decodes the client's stream (plain or deflated frames, tests/support/msgkit_wire.py's
# codec) into one line per message:
#   SENT <what> <name>=<value> ...
# with text, integer and boolean fields by value, a message field in braces (its what-code
# and fields, one level down), other fields by their type code. The commands of a batch ('!Pc=' and its
# "!SnKy" messages) print as "BATCH <title>", the commands each indented by two blanks,
# then "ENDBATCH". Ends when its standard input closes.

import os
import socket
import struct
import sys
import threading
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))

from msgkit_wire import ENC0, code_text, unflatten  # noqa: E402

PRINT_LOCK = threading.Lock()


def shown(tc, value):
    if tc in ('CSTR', 'LONG', 'BOOL', 'BYTE', 'SHRT', 'LLNG'):
        return str(value)
    if tc == 'MSGG':
        return '{%s}' % describe(value, False)
    return tc


def describe(msg, nested=True):
    """The what-code and the fields; a message field's own fields only one level down."""
    words = [msg.what_text()]
    for name, (tc, values) in msg.fields.items():
        if tc == 'MSGG' and not nested:
            words.append('%s={%s}' % (name, ','.join(v.what_text() for v in values)))
            continue
        for value in values:
            words.append('%s=%s' % (name, shown(tc, value)))
    return ' '.join(words)


def report(msg, lines):
    if msg.what_text() == '!Pc=':
        titles = msg.fields.get('undotitle', ['CSTR', ['-']])[1]
        lines.append('BATCH %s' % (titles[0] if titles else '-'))
        for name, (tc, values) in msg.fields.items():
            if name == '!SnKy' and tc == 'MSGG':
                for inner in values:
                    lines.append('  SENT ' + describe(inner))
        lines.append('ENDBATCH')
    else:
        lines.append('SENT ' + describe(msg))


class ClientStream:
    """Frames of the client's stream as they arrive: uint32 size, uint32 encoding, body."""

    def __init__(self):
        self.buffer = b''
        self.inflater = None
        self.level = None

    def feed(self, data):
        self.buffer += data
        lines = []
        while len(self.buffer) >= 8:
            size, encoding = struct.unpack_from('<II', self.buffer)
            if len(self.buffer) < 8 + size:
                break
            body, self.buffer = self.buffer[8:8 + size], self.buffer[8 + size:]
            if encoding != ENC0:
                level = encoding - ENC0
                magic = code_text(struct.unpack_from('<I', body)[0])
                if self.inflater is None or level != self.level or magic == 'zlic':
                    self.inflater = zlib.decompressobj()
                    self.level = level
                body = self.inflater.decompress(body[8:])
            try:
                report(unflatten(body), lines)
            except (ValueError, struct.error) as error:
                lines.append('UNREADABLE %s' % error)
        return lines


def pump(source, target, stream):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            if stream is not None:
                lines = stream.feed(data)
                if lines:
                    with PRINT_LOCK:
                        print('\n'.join(lines), flush=True)
            target.sendall(data)
    except OSError:
        pass
    for s in (source, target):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(listener, server_port):
    while True:
        try:
            client, _ = listener.accept()
        except OSError:
            return
        try:
            server = socket.create_connection(('127.0.0.1', server_port))
        except OSError:
            client.close()
            continue
        threading.Thread(target=pump, args=(client, server, ClientStream()), daemon=True).start()
        threading.Thread(target=pump, args=(server, client, None), daemon=True).start()


def main():
    if len(sys.argv) != 3:
        print('usage: cue_wire_recorder.py <listen port> <server port>', file=sys.stderr)
        return 2
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(('127.0.0.1', int(sys.argv[1])))
    listener.listen(8)
    threading.Thread(target=serve, args=(listener, int(sys.argv[2])), daemon=True).start()
    print('LISTENING', flush=True)
    sys.stdin.read()  # until the test goes
    return 0


if __name__ == '__main__':
    sys.exit(main())
