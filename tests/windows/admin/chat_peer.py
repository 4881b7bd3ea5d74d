# chat_peer.py — other machines' chat windows on the real cue server, written from the protocol:
# GUI client sessions with presence nodes and name hints, which report the pages and chat lines
# they receive. Run as: chat_peer.py <scenario> <cue port>.
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'cued'))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
from msgkit_wire import Msg, check, run_scenario  # noqa: E402
from cue_commands import client, obj  # noqa: E402
from cued_client import go  # noqa: E402

DEADLINE = 20


def gui_window(port, host, name, status):
    c = client(port, host, name)
    c.send(Msg('CueV', version=0))
    c.send(Msg('!Pc4').add('sv4chat/name', Msg(0, name=name)).add('sv4chat/status', Msg(0, status=status)))
    c.barrier()
    return c


def next_message(c, wanted, text):
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        for m in c.barrier():
            if wanted(m):
                return m
    raise AssertionError('never came: ' + text)


def chat_texts(m):
    return [m.value(n).value('o_cmt') for n in m.names('MSGG') if '/svproj/chat/' in n] if m.what_text() == '!Pr2' else []


def scenario_machines(port):
    """127.0.0.2 runs one window (no name hint), 127.0.0.3 two (hint "Cy desk"). Reports the
    pages each gets and the paging line; then removes Bea's status and Cy's name."""
    bea = gui_window(port, '127.0.0.2', 'Bea', 'Busy')
    cy = gui_window(port, '127.0.0.3', 'Cy', 'Away')
    cy2 = gui_window(port, '127.0.0.3', 'Cy too', 'Here')
    cy.send(Msg('!Pc4').add('unamehint', Msg(0, uname='Cy desk')))
    bea.send(Msg('!Pc1', **{'SUBSCRIBE:svproj/chat/*': True}))
    for c in (bea, cy, cy2):
        c.barrier()
    go()
    for c, label in ((cy, 'cy'), (cy2, 'cy2')):
        page = next_message(c, lambda m: m.what_text() == 'Cp2q', 'a page for ' + label)
        print('PAGED %s %s %s' % (label, page.value('uname'), page.value('alertflag')), flush=True)
    line = next_message(bea, lambda m: any(t.startswith('[Paging') for t in chat_texts(m)), 'the paging line')
    print('LINE ' + [t for t in chat_texts(line) if t.startswith('[Paging')][0], flush=True)
    check(not [m for m in bea.barrier() if m.what_text() == 'Cp2q'], 'the other machine was paged too')
    go()
    bea.send(Msg('!Pc6', **{'!SnKy': 'sv4chat/status'}))
    cy.send(Msg('!Pc6', **{'!SnKy': 'sv4chat/name'}))
    bea.barrier()
    cy.barrier()
    print('REMOVED', flush=True)
    go()


def scenario_say(port, forged):
    """A line from 127.0.0.2 that claims to come from the dotted address `forged`."""
    c = client(port, '127.0.0.2', 'sayer')
    a, b, c3, d = (int(x) for x in forged.split('.'))
    claimed = (a << 24) | (b << 16) | (c3 << 8) | d
    entry = obj('Dee', what='dbo|', dates=[0, 0], o_cmt='from afar', ce_ip=claimed - (1 << 32) if a >= 128 else claimed)
    c.send(Msg('CueC', **{'!SnKy': 'chat'}).add('append', entry))
    c.barrier()
    print('SAID', flush=True)
    go()


if __name__ == '__main__':
    sys.exit(run_scenario(globals()))
