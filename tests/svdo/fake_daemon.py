# fake_daemon.py — a stand-in daemon for svdo: listens on a free instance's port, prints each
# Message a connection delivers in the standard framing, decoded by the independent msgkit_wire
# codec, and answers the questions svdo asks about its command's outcome.
#
#   fake_daemon.py BASEPORT [MODE]
#       prints "LISTEN <instance>", then for every Message: "WHAT <code>", one
#       "FIELD <name> <type> <values>" line per field (nested Messages as
#       "{what: field=values ...}") and "END"; "BAD <reason>" for bytes left over at the
#       close that are no whole frame, or for a frame it cannot read.
#   MODE "answer" (the default) answers as a daemon whose objects and control points all
#       exist: a ping "!Pc9" with its pong "!Pr5", a read "!Pc5" with one data item per
#       path (a folder's "<folder>/*" with one child, named by the count of cue-server
#       commands the connection brought so far: each command makes one), a keyed request
#       "ovt7" with int32 0 for each address of its list;
#   "refuse" answers the same, but refuses every cue-server command ("Cue?") with "!Pr6";
#   "empty" answers the same, but holds no objects: a read finds nothing;
#   "close" closes the connection, unanswered, once a ping arrives.
#
# Every connection is served until it closes, so a stray client of another program (one that
# retries a daemon port of the same instance) neither holds up nor replaces svdo's delivery.
import os
import random
import selectors
import socket
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'support'))
sys.path.insert(0, os.path.join(HERE, '..', 'ravozo'))
import msgkit_wire  # noqa: E402
from mixer_client import i32, read_address_set, value_set  # noqa: E402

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


def report(msg):
    lines = ['WHAT %s' % msg.what_text()]
    lines += ['FIELD %s %s %s' % (name, tc, text_of(tc, values)) for name, (tc, values) in msg.fields.items()]
    return '\n'.join(lines) + '\nEND\n'


def take_frames(data):
    """The whole frames at the front of `data` as (Message or error text) and the rest."""
    out = []
    while len(data) >= 8:
        size, encoding = int.from_bytes(data[0:4], 'little'), int.from_bytes(data[4:8], 'little')
        if encoding != msgkit_wire.ENC0:
            return out + ['encoding %#x' % encoding], b''
        if len(data) < 8 + size:
            break
        try:
            out.append(msgkit_wire.unflatten(data[8:8 + size]))
        except ValueError as error:
            out.append(str(error))
        data = data[8 + size:]
    return out, data


def answers(msg, mode, commands):
    """The Messages a daemon in `mode` sends back for `msg`, after `commands` cue-server
    commands on the same connection."""
    what = msg.what_text()
    if what == '!Pc9':
        pong = msgkit_wire.Msg('!Pr5')
        pong.fields = dict(msg.fields)
        return [pong]
    if what == '!Pc5':
        data = msgkit_wire.Msg('!Pr2')
        for key in msg.values('!SnKy', 'CSTR') if mode != 'empty' else []:
            path = key[:-1] + str(commands) if key.endswith('/*') else key
            data.add('/fake/1/' + path, msgkit_wire.Msg(0))
        return [data]
    if what == 'ovt7':
        asked = msg.values('a', 'MSGG')
        try:
            addresses = read_address_set(asked[0]) if asked else []
        except ValueError:
            addresses = []
        reply = msgkit_wire.Msg('ovr2').add('k', msg.value('k', 'CSTR'))
        if asked:
            reply.add('a', asked[0]).add('v', value_set([i32(0)] * len(addresses)))
        return [reply]
    if mode == 'refuse' and what.startswith('Cue'):
        return [msgkit_wire.Msg('!Pr6').add('!Rjct', msg)]
    return []


def send(conn, msg):
    body = msgkit_wire.flatten(msg)
    conn.sendall(len(body).to_bytes(4, 'little') + msgkit_wire.ENC0.to_bytes(4, 'little') + body)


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
    mode = sys.argv[2] if len(sys.argv) > 2 else 'answer'
    listener, instance = listen(int(sys.argv[1]))
    listener.setblocking(False)
    selector = selectors.DefaultSelector()
    selector.register(listener, selectors.EVENT_READ)
    received = {}
    commands = {}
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
                commands[conn] = 0
                continue
            conn = key.fileobj
            try:
                chunk = conn.recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                chunk = b''
            if chunk:
                frames, received[conn] = take_frames(received[conn] + chunk)
                closing = False
                for msg in frames:
                    if isinstance(msg, str):
                        print('BAD %s' % msg, flush=True)
                        continue
                    print(report(msg), end='', flush=True)
                    closing = closing or (mode == 'close' and msg.what_text() == '!Pc9')
                    commands[conn] += 1 if msg.what_text().startswith('Cue') else 0
                    for reply in ([] if closing else answers(msg, mode, commands[conn])):
                        try:
                            send(conn, reply)
                        except OSError:
                            pass  # the client left: nothing more to tell it
                if not closing:
                    continue
            selector.unregister(conn)
            conn.close()
            commands.pop(conn)
            left = received.pop(conn)
            if left:
                print('BAD frame cut after %d bytes' % len(left), flush=True)


main()
