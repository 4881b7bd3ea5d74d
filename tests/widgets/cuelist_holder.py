# cuelist_holder.py — a client of the cue server holding two cue-list nodes of the project, recording the commands routed to them.
#
# Usage: cuelist_holder.py <scenario> <port>. Prints "READY" once its nodes are stored, then
# "GOT <what> <key> nodelay=<0|1>" for every command it receives. Exit status 0 when every
# check held.

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))

from msgkit_wire import Client, Msg, equal  # noqa: E402


def scenario_instant_recall(port):
    client = Client(port, name='cuelists')
    store = Msg('!Pc4')
    store.add('svproj/default/cuelists/7', Msg(0, o_name='Encore', o_per=0xF))
    store.add('svproj/default/cuelists/2', Msg(0, o_name='Act & One', o_per=0xF))
    store.add('default/cuelists/7', Msg('node'))  # commands are routed by their "!SnKy" key
    client.send(store)
    client.expect_nothing()  # stored once the ping comes back
    print('READY', flush=True)
    msg = client.recv()
    line = (msg.what_text(), msg.value('!SnKy', 'CSTR'), int(bool(msg.values('nodelay', 'BOOL')[:1] == [True])))
    print('GOT %s %s nodelay=%d' % line, flush=True)
    equal(line, ('CueG', 'default/cuelists/7', 1), 'command')
    client.expect_nothing()


SCENARIOS = {'instant_recall': scenario_instant_recall}

if __name__ == '__main__':
    SCENARIOS[sys.argv[1]](int(sys.argv[2]))
    print('PASS', flush=True)
