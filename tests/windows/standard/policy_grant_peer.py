# policy_grant_peer.py — a client of the running cue server that sets up access policies and
# obtains a grant, or checks what a window could write once it presented its grants.
#
# Usage: policy_grant_peer.py <setup|check> <port>. "setup" prints "GRANT <text>" for policy
# "Boss"; both print "DONE" and exit 0 when every step was answered and every check held.

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'cued'))

from cued_client import D, DEADLINE, EDIT_CUES, P, client, equal, next_login_reply, policy, set_nodes, stored_form, tree  # noqa: E402
from msgkit_wire import Msg  # noqa: E402


def scenario_setup(port):
    admin = client(port, '127.0.0.2', 'admin')
    # "Operator" is in force by default and denies editing cues; "Boss" grants it.
    op_header, op_data = policy('Operator', by_default=True, deny=1 << EDIT_CUES)
    boss_header, boss_data = policy('Boss', stored_form('secret'), grant=1 << EDIT_CUES)
    boss_header.add('aph_pr', 1.0, 'FLOT')
    crew_header, crew_data = policy('Crew', stored_form('other'), grant=1 << EDIT_CUES)
    set_nodes(admin, [(D + 'policies/1', op_header), (D + 'policies/1/apdata', op_data),
                      (D + 'policies/2', boss_header), (D + 'policies/2/apdata', boss_data),
                      (D + 'policies/3', crew_header), (D + 'policies/3/apdata', crew_data)])
    admin.send(Msg('CuLg', policy='Boss', password='secret'))
    reply = next_login_reply(admin)
    equal(reply.value('granted'), True, 'Boss opened')
    print('GRANT', reply.value('grant'), flush=True)
    print('DONE', flush=True)


def scenario_check(port):
    # The window's write may still be on its way: wait for it (a refused one never comes).
    c = client(port)
    deadline = time.monotonic() + DEADLINE
    while not tree(c, P + 'cues/*') and time.monotonic() < deadline:
        time.sleep(0.05)
    equal(sorted(tree(c, P + 'cues/*')), ['default/cues/31'], 'the window wrote its cue')
    print('DONE', flush=True)


SCENARIOS = {'setup': scenario_setup, 'check': scenario_check}

if __name__ == '__main__':
    SCENARIOS[sys.argv[1]](int(sys.argv[2]))
