# project_roundtrip_peer.py — a client of the running cue server that builds a small
# project, or checks that a fresh server holds it again after a project file was opened.
#
# Usage: project_roundtrip_peer.py <build|check> <port>. Prints "DONE" and exits 0 when
# every step was answered and every check held.

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'cued'))

from cued_client import D, P, client, cmd, equal, tree  # noqa: E402
from msgkit_wire import Msg  # noqa: E402


def scenario_build(port):
    # Cue list 4 plays cue 2, then cue 7.
    c = client(port)
    cmd(c, 'CueC', **{'!SnKy': D + 'cuelists/4', 'append': [Msg('dboc', ce_cueid=2), Msg('dboc', ce_cueid=7)]})
    equal(sorted(tree(c, P + 'cuelists/4/*')), ['default/cuelists/4/I0', 'default/cuelists/4/I1'], 'two entries')
    print('DONE', flush=True)


def scenario_check(port):
    c = client(port)
    entries = tree(c, P + 'cuelists/4/*')
    equal(sorted(entries), ['default/cuelists/4/I0', 'default/cuelists/4/I1'], 'entries after the open')
    equal([entries[k].value('ce_cueid') for k in sorted(entries)], [2, 7], 'cues of the entries')
    print('DONE', flush=True)


SCENARIOS = {'build': scenario_build, 'check': scenario_check}

if __name__ == '__main__':
    SCENARIOS[sys.argv[1]](int(sys.argv[2]))
