# window_state_peer.py — a client of the host daemon that watches every window's "orv" state node, as the windows do.
#
# The message codec and the stream client live in tests/support/msgkit_wire.py.
#
# Usage: window_state_peer.py watch <port>. Subscribes to "/*/*/orv" (with the current
# nodes) and prints one line per node change, until its standard input ends; each line on
# standard input sends 'ovh1' to every window of the machine.
#   ORV <type> <title> s=<session> w=<width> h=<height> wmode=<mode>
#   GONE s=<session>;
# A state without a geometry prints w=- h=-.

import os
import select
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))

from msgkit_wire import Client, Msg, code_text, run_scenario  # noqa: E402


def session_of(path):
    """The session id of "<host>/<session>/orv" (a leading "/" allowed)."""
    parts = path.strip('/').split('/')
    return parts[1] if len(parts) == 3 else None


def describe(state):
    title = state.values('title', 'CSTR')
    geometry = state.values('geometry', 'RECT')
    mode = state.values('wmode', 'LONG')
    if geometry:
        left, top, right, bottom = geometry[0]
        size = 'w=%d h=%d' % (round(right - left), round(bottom - top))
    else:
        size = 'w=- h=-'
    return '%s %s %s wmode=%s' % (code_text(state.what), title[0] if title else '-', size,
                                  mode[0] if mode else '-')


def scenario_watch(port):
    c = Client(port, name='watcher')
    c.send(Msg('!Pc1').add('SUBSCRIBE:/*/*/orv', True))
    print('READY subscribed', flush=True)
    while True:
        ready, _, _ = select.select([c.sock, sys.stdin], [], [], 60)
        if sys.stdin in ready:
            line = sys.stdin.readline()
            if not line:
                return
            c.send(Msg('ovh1'))  # no "!SnKy": the host daemon hands it to every window
        if c.sock not in ready:
            continue
        msg = c.recv()
        while True:
            if msg.what_text() == '!Pr2':
                for path in msg.values('!SnRd', 'CSTR'):
                    if session_of(path) is not None:
                        print('GONE s=%s;' % session_of(path), flush=True)
                for path in msg.names('MSGG'):
                    session = session_of(path)
                    if session is not None and path.rstrip('/').endswith('/orv'):
                        print('ORV %s s=%s' % (describe(msg.value(path, 'MSGG')), session), flush=True)
            # Messages already buffered are read before waiting again.
            if len(c.buffer) < 8:
                break
            msg = c.recv()


if __name__ == '__main__':
    sys.exit(run_scenario(globals(), done_line=None))
