# access_policy_peer.py — another session of the running cue server beside the access policy
# windows: it sets up the policies, counts the GUI clients, recalls a cue and logs in.
#
# Usage: access_policy_peer.py <scenario> <port> [<argument>...]; prints "OK" when every step
# was answered and every check held.

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'cued'))

from cued_client import D, DEADLINE, next_login_reply, obj, policy, set_nodes, stored_form  # noqa: E402
from cue_commands import client  # noqa: E402
from msgkit_wire import Msg, check, equal, run_scenario  # noqa: E402

RECALL_CUES = 22


def scenario_setup(port):
    """Cue 1; "Operator" in force by default denies recalling cues, "Boss" (password
    "secret", a higher priority) grants it."""
    admin = client(port, '127.0.0.2', 'admin')
    set_nodes(admin, [(D + 'cues/1', obj('First'))])
    op_header, op_data = policy('Operator', by_default=True, deny=1 << RECALL_CUES)
    boss_header, boss_data = policy('Boss', stored_form('secret'), grant=1 << RECALL_CUES)
    boss_header.add('aph_pr', 1.0, 'FLOT')
    got = set_nodes(admin, [(D + 'policies/1', op_header), (D + 'policies/1/apdata', op_data),
                            (D + 'policies/2', boss_header), (D + 'policies/2/apdata', boss_data)])
    check('!Pr6' not in [m.what_text() for m in got], 'the policies were stored')


EDIT_ACCESS_POLICIES = 33


def scenario_deny_policy_edits(port):
    """"Operator" (in force by default) now also denies editing access policies."""
    admin = client(port, '127.0.0.2', 'admin')
    _, op_data = policy('Operator', by_default=True, deny=(1 << RECALL_CUES) | (1 << EDIT_ACCESS_POLICIES))
    got = set_nodes(admin, [(D + 'policies/1/apdata', op_data)])
    check('!Pr6' not in [m.what_text() for m in got], 'the denial was stored')


def gui_clients(c):
    c.send(Msg('!Pc5', **{'!SnKy': '/*/*/guiclient'}))
    return sum(len(m.names('MSGG')) for m in c.barrier() if m.what_text() == '!Pr2')


def scenario_clients(port, count):
    """Waits until at least `count` GUI clients have announced themselves."""
    c = client(port, '127.0.0.3', 'counter')
    deadline = time.monotonic() + DEADLINE * 3
    while gui_clients(c) < int(count) and time.monotonic() < deadline:
        time.sleep(0.05)
    equal(gui_clients(c) >= int(count), True, 'GUI clients connected')


def scenario_recall_refused(port):
    """This session holds only the default policies: its recall is refused."""
    c = client(port, '127.0.0.3', 'python')
    c.send(Msg('CueG', **{'!SnKy': D + 'cues/1', 'clplayerid': 0}))
    refused = [m for m in c.barrier() if m.what_text() == '!Pr6']
    check(refused, 'the recall is refused')
    equal(refused[0].value('!Rjct').what_text(), 'CueG', 'the refused command comes back')


def scenario_login(port, name, password, expected):
    """A password login of policy `name` from another machine; granted as `expected` says."""
    c = client(port, '127.0.0.4', 'login')
    c.send(Msg('CuLg', policy=name, password=password))
    equal(next_login_reply(c).value('granted'), expected == 'granted', 'login of %s' % name)


if __name__ == '__main__':
    sys.exit(run_scenario(globals()))
