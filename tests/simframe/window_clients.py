# window_clients.py — cue clients beside the server window: "<script> one_unsaved <cue port>" connects two
# GUI clients from two hosts, lets one change the project and fetch it (so only the other is unsaved),
# prints READY and holds both connections until its standard input closes; "deny_project" sets a
# default policy that denies loading and saving the project.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'cued'))
from cue_commands import client, cmd, obj, set_nodes, tree  # noqa: E402
from cued_client import policy, wait_for  # noqa: E402
from msgkit_wire import Msg, run_scenario  # noqa: E402


def scenario_one_unsaved(port):
    a = client(port, '127.0.0.2', 'a')
    b = client(port, '127.0.0.3', 'b')
    cmd(a, 'CueV', version=0x40601)
    cmd(b, 'CueV', version=0x40601)
    set_nodes(a, [('default/cues/1', obj('C'))])
    wait_for(a, lambda: 'dirty/127.0.0.3' in tree(a, 'svproj/dirty/*'), 'b dirty')
    cmd(a, 'CueK')
    wait_for(a, lambda: 'dirty/127.0.0.2' not in tree(a, 'svproj/dirty/*'), 'a clean')
    print('marks %r' % sorted(tree(a, 'svproj/dirty/*')), file=sys.stderr, flush=True)
    print('READY', flush=True)
    sys.stdin.read()


def scenario_deny_project(port):
    """A default policy that denies privileges 1 and 2; prints whether a plain client may
    still fetch the project (ALLOWED or REFUSED)."""
    admin = client(port, '127.0.0.2', 'admin')
    header, data = policy('Everyone', by_default=True, deny=(1 << 1) | (1 << 2))
    set_nodes(admin, [('default/policies/1', header), ('default/policies/1/apdata', data)])
    other = client(port, '127.0.0.3', 'other')
    other.send(Msg('CueK'))
    codes = [m.what_text() for m in other.barrier()]
    print('REFUSED' if '!Pr6' in codes else 'ALLOWED', flush=True)


if __name__ == '__main__':
    sys.exit(run_scenario(globals(), done_line=None))
