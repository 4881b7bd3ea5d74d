# cue_project_peer.py — a client of the running cue server that builds the project nodes a widget test then reads.
#
# Usage: cue_project_peer.py <scenario> <port>. Prints "DONE" once the nodes are stored
# and exits 0 when every step was answered.

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'cued'))

from cued_client import D, P, client, cmd, equal, tree  # noqa: E402
from msgkit_wire import Msg  # noqa: E402


def scenario_cue_list_using_cue(port):
    # Cue list 4 names cue 7 in its second entry, cue 2 in its first.
    c = client(port)
    cmd(c, 'CueC', **{'!SnKy': D + 'cuelists/4', 'append': [Msg('dboc', ce_cueid=2), Msg('dboc', ce_cueid=7)]})
    equal(sorted(tree(c, P + 'cuelists/4/*')), ['default/cuelists/4/I0', 'default/cuelists/4/I1'], 'two entries')
    print('DONE', flush=True)


SCENARIOS = {'cue_list_using_cue': scenario_cue_list_using_cue}

if __name__ == '__main__':
    SCENARIOS[sys.argv[1]](int(sys.argv[2]))
