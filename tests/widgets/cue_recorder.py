# cue_recorder.py — a client of the cue server holding a cue and a subcue node, recording the commands routed to them.
#
# Usage: cue_recorder.py <scenario> <port>. Prints "READY" once its nodes are stored, then
# "GOT <what> <key> <player>" for every command it receives. Exit status 0 when every
# check held.

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))

from msgkit_wire import Client, Msg, equal  # noqa: E402


def hold_nodes(client, paths):
    store = Msg('!Pc4')
    for path in paths:
        store.add(path, Msg('node'))
    client.send(store)
    client.expect_nothing()  # stored once the ping comes back


def scenario_recall_and_update(port):
    client = Client(port, name='cues')
    hold_nodes(client, ['default/subcues/12', 'default/cues/7'])
    print('READY', flush=True)
    got = []
    for _ in range(2):
        msg = client.recv()
        line = (msg.what_text(), msg.value('!SnKy', 'CSTR'), msg.value('clplayerid', 'LONG'))
        print('GOT %s %s %d' % line, flush=True)
        got.append(line)
    equal(got, [('CueG', 'default/subcues/12', 2), ('CueU', 'default/cues/7', 0)], 'commands')
    client.expect_nothing()


SCENARIOS = {'recall_and_update': scenario_recall_and_update}

if __name__ == '__main__':
    SCENARIOS[sys.argv[1]](int(sys.argv[2]))
    print('PASS', flush=True)
