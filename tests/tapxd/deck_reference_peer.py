# deck_reference_peer.py — a client of the running cue server that names the cue and subcue a timeline's deck entries refer to.
#
# Usage: deck_reference_peer.py <scenario> <port>. Prints "DONE" once the nodes are stored
# and exits 0 when every step was answered.

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'cued'))

from cue_commands import obj, set_nodes  # noqa: E402
from cued_client import D, client  # noqa: E402


def scenario_name_references(port):
    # Cue 12 and subcue 12: one number, two objects.
    c = client(port)
    set_nodes(c, [(D + 'cues/12', obj('Opening')), (D + 'subcues/12', obj('Door slam', what='dboe'))])
    print('DONE', flush=True)


def scenario_rename_cue(port):
    c = client(port)
    set_nodes(c, [(D + 'cues/12', obj('Finale'))])
    print('DONE', flush=True)


SCENARIOS = {'name_references': scenario_name_references, 'rename_cue': scenario_rename_cue}

if __name__ == '__main__':
    SCENARIOS[sys.argv[1]](int(sys.argv[2]))
