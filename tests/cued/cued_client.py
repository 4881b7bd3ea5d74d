# cued_client.py — independent Python peers of the real cue server (simframe cued) on loopback:
# cue clients, an HTTP client, a discovery pinger and a stand-in for the mixer daemon.
# Written from the protocol; ports come from the command line (the cue port) and from the
# environment (CUED_HTTP_PORT, CUED_DISCOVERY_PORT, CUED_MIXER_PORT).
import fcntl
import os
import re
import socket
import struct
import subprocess
import sys
import termios
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from msgkit_wire import Client, Closed, ENC0, Msg, check, code, equal, flatten, run_scenario, unflatten  # noqa: E402
from cue_commands import client, cmd, obj, set_nodes, tree  # noqa: E402,F401

D = 'default/'          # project paths as clients write them in cue commands
P = 'svproj/default/'   # the same nodes as the tree database shows them
DEADLINE = 20


def updated_paths(messages):
    return [n.split('/svproj/', 1)[1] for m in messages if m.what_text() == '!Pr2' for n in m.names('MSGG')]


def subscribe(c, *patterns):
    m = Msg('!Pc1', **{'!SnQs': True})
    for p in patterns:
        m.add('SUBSCRIBE:' + p, True)
    c.send(m)
    c.barrier()


def wait_for(c, condition, text):
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        if condition():
            return
        c.barrier()
    raise AssertionError('never happened: ' + text)


def wait_for_update(c, wanted, text):
    """Waits for a Message pushed to `c` (a subscription update) for which `wanted` holds.
    Every Message a ping brings is looked at: an update may come just after a pong, and
    then only the next ping returns it."""
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        if any(wanted(m) for m in c.barrier()):
            return
    raise AssertionError('never happened: ' + text)


def go():
    """Tells the test program we wait, then waits for its go."""
    print('READY', flush=True)
    check(sys.stdin.readline().strip() == 'GO', 'no go from the test program')


# ---------------------------------------------------------------------------------------
# Client session

def scenario_ping(port):
    a = client(port)
    a.barrier()


def scenario_paths(port):
    a = client(port)
    subscribe(a, P + 'cues/*')
    got = set_nodes(a, [(D + 'cues/12', obj('Twelve'))], count=3)
    equal(updated_paths(got), ['default/cues/12'], 'a set lands below svproj/')
    # The project session sends a command it has no handler for back: its keys show the rewrite.
    a.send(Msg('Cuez').add('!SnKy', D + 'cues/3').add('!SnKy', D + 'cues/4'))
    back = [m for m in a.barrier() if m.what_text() == 'Cuez']
    equal(len(back), 1, 'unhandled command returned')
    equal(back[0].values('!SnKy'), [P + 'cues/3', P + 'cues/4'], 'keys prefixed, in order')


def scenario_survived(port):
    a = client(port)
    check('default/cues/12' in tree(a, P + 'cues/*'), 'the project of the first cycle')
    texts = [p.value('o_name') for p in tree(a, 'svproj/log/*').values()]
    check(any('has lost its connection to zebtpcomd' in t for t in texts), 'the reset notice in the kept log: %r' % texts)


def scenario_created_nodes(port):
    a = client(port)
    cmd(a, 'CueC', **{'!SnKy': D + 'cuelists/4', 'append': [Msg('dboc', ce_cueid=1), Msg('dboc', ce_cueid=2)]})
    cmd(a, 'CueE', **{'!SnKy': Msg('dboc', ce_cueid=9)})
    entries = tree(a, P + 'cuelists/4/*')
    equal(sorted(entries), ['default/cuelists/4/I0', 'default/cuelists/4/I1'], 'two entries')
    for path, entry in entries.items():
        equal(entry.values('ce_cueid'), [9], 'CueE payload on ' + path)
    # A client's 'CueE' before any 'CueC' of its own reaches no node.
    b = client(port, '127.0.0.3', 'b')
    cmd(b, 'CueE', **{'!SnKy': Msg('dboc', ce_cueid=5)})
    for path, entry in tree(b, P + 'cuelists/4/*').items():
        equal(entry.values('ce_cueid'), [9], 'untouched ' + path)


def scenario_project_node_is_the_servers(port):
    poser = client(port)
    editor = client(port, '127.0.0.3', 'editor')
    # A client that stores "svproj" under its own session poses as the project: the node
    # is refused, and the project's commands still reach the project alone.
    poser.send(Msg('!Pc4').add('svproj', Msg('dbod')).add('svproj/default/cues/77', obj('Fake'))
               .add('svprojx', Msg('dbod')))
    poser.barrier()
    editor.send(Msg('!Pc5', **{'!SnKy': 'svproj'}))
    holders = [n for m in editor.barrier() if m.what_text() == '!Pr2' for n in m.names('MSGG')]
    equal(len(holders), 1, 'one session holds "svproj": %r' % holders)
    check(not holders[0].startswith('/127.0.0.2/'), 'the poser holds no "svproj": %r' % holders)
    editor.send(Msg('!Pc5', **{'!SnKy': 'svprojx'}))
    check(any(m.what_text() == '!Pr2' for m in editor.barrier()), 'a name that only begins alike is stored')
    set_nodes(editor, [(D + 'cues/12', obj('Twelve'))])
    check('default/cues/12' in tree(editor, P + 'cues/12'), 'the project took the command')
    poser.expect_nothing()


def batch_of(*commands, **fields):
    batch = Msg('!Pc=', **fields)
    for c in commands:
        batch.add('!SnKy', c)
    return batch


def scenario_titled_batch(port):
    a = client(port)
    # "%lgid=default_cues%" names the cue made before it, but only inside an undo batch.
    a.send(batch_of(Msg('CueB').add(D + 'cues/', obj(autoname='Cue')),
                    Msg('CueB').add(D + 'notes/%lgid=default_cues%', obj('Note')), undotitle='New Cue'))
    a.barrier()
    equal(list(tree(a, P + 'notes/*')), ['default/notes/0'], 'the titled batch is one undo batch')
    a.send(batch_of(Msg('CueB').add(D + 'cues/', obj(autoname='Cue')),
                    Msg('CueB').add(D + 'keys/%lgid=default_cues%', obj('Key'))))
    a.barrier()
    equal(list(tree(a, P + 'keys/*')), [], 'a batch without a title is none')


def scenario_notices_stay_inside(port):
    a = client(port)
    subscribe(a, P + 'cues/*')
    # A notice from a client would open an undo batch past every check: it is dropped.
    a.send(Msg('CdIo', undotitle='x'))
    set_nodes(a, [(D + 'cues/', obj(autoname='Cue'))])
    set_nodes(a, [(D + 'texts/%lgid=default_cues%', obj('Text'))])
    equal(list(tree(a, P + 'texts/*')), [], "a client's 'CdIo' opens nothing")
    a.send(Msg('CdIp'))
    # A client that leaves tells every session with 'CdIs'; no client hears it.
    b = client(port, '127.0.0.3', 'b')
    b.barrier()
    b.close()
    seen = []
    for _ in range(50):
        seen += a.barrier()
    equal([m.what_text() for m in seen if m.what_text().startswith('CdI')], [], 'notices never reach a client')


def scenario_suppress_reply(port):
    a = client(port, '127.0.0.2', 'a')
    b = client(port, '127.0.0.3', 'b')
    for c in (a, b):
        subscribe(c, P + 'notes/*')
    got = set_nodes(a, [(D + 'notes/7', Msg(0, v=7))], suppressreply=True)
    check('default/notes/7' not in updated_paths(got), 'the sender does not hear its own change: %r' % got)
    check('default/notes/7' in updated_paths(b.barrier()), 'another subscriber does')
    got = set_nodes(a, [(D + 'notes/8', Msg(0, v=8))])
    check('default/notes/8' in updated_paths(got), 'without the flag the sender hears it too')


def updates_by_path(messages):
    """(path below svproj/, 'seq' of the payload) of every update, in arrival order."""
    return [(n.split('/svproj/', 1)[1], m.value(n).value('seq'))
            for m in messages if m.what_text() == '!Pr2' for n in m.names('MSGG')]


def scenario_fanout_each_gets_theirs(port):
    writer = client(port, '127.0.0.2', 'writer')
    fast = client(port, '127.0.0.3', 'fast')
    twin = client(port, '127.0.0.4', 'twin')
    other = client(port, '127.0.0.5', 'other')
    # A subscriber that reads nothing until the end, with a small window: the server has
    # to keep its updates queued while it serves the others.
    slow = Client(port, source='127.0.0.6', name='slow', receive_buffer=4096)
    for c in (fast, twin, slow):
        subscribe(c, P + 'notes/*')
    subscribe(other, P + 'keys/*')
    edits = 800
    blob = 'b' * 8000
    readers = {fast: [], twin: [], other: []}
    for i in range(edits):
        writer.send(Msg('CueB').add(D + 'notes/1', obj('Note', seq=i, blob=blob))
                    .add(D + 'keys/2', obj('Key', seq=i)))
        if i % 100 == 99:
            # Served up to here: each reader now has every update so far, the slow one
            # still not reading.
            writer.barrier()
            for c, got in readers.items():
                got += c.barrier()
            equal(updates_by_path(readers[fast]), [('default/notes/1', n) for n in range(i + 1)],
                  'every note edit so far, in order, nothing else')
    equal(updates_by_path(readers[other]), [('default/keys/2', n) for n in range(edits)], 'only the keys')
    updates = [flatten(m) for m in readers[fast] if m.what_text() == '!Pr2']
    equal([flatten(m) for m in readers[twin] if m.what_text() == '!Pr2'], updates, 'the same bytes to both')
    got_slow = []
    deadline = time.monotonic() + DEADLINE * 3
    while len(got_slow) < len(updates) and time.monotonic() < deadline:
        got_slow += [flatten(m) for m in slow.barrier() if m.what_text() == '!Pr2']
    equal(got_slow, updates, 'the slow one gets them all too, the same')


def scenario_versions(port):
    a = client(port)
    observer = client(port, '127.0.0.3', 'observer')  # a client never hears of its own nodes
    cmd(a, 'CueV', version=0x40601)
    observer.send(Msg('!Pc5', **{'!SnKy': '/*/*/guiclient'}))
    names = [n for m in observer.barrier() if m.what_text() == '!Pr2' for n in m.names('MSGG')]
    equal(len(names), 1, 'the session is marked as a GUI client')
    cmd(a, 'CueV', version=0x40500)
    cmd(a, 'CueV')
    print('VERSIONS SENT', flush=True)


def scenario_hardware_config_marks(port):
    a = client(port)
    observer = client(port, '127.0.0.3', 'observer')  # a client never hears of its own nodes

    def marks():
        observer.send(Msg('!Pc5', **{'!SnKy': '/*/*/wantshwconfig'}))
        return [n for m in observer.barrier() if m.what_text() == '!Pr2' for n in m.names('MSGG')]

    cmd(a, 'Cue^')
    equal(len(marks()), 1, "'Cue^' marks the session")
    cmd(a, 'Cue_')
    equal(marks(), [], "'Cue_' removes the mark")


# A stored password form as the clients make it (PBKDF2-SHA256, 1 iteration, of "secret"
# under a zero salt), computed here with Python's own hashlib.
def stored_form(password, iterations=1):
    import hashlib
    salt = bytes(16)
    digest = hashlib.pbkdf2_hmac('sha256', password.encode(), salt, iterations, 32)
    return 'pbkdf2-sha256$%d$%s$%s' % (iterations, salt.hex(), digest.hex())


def policy(name, password_form=None, by_default=False, grant=0, deny=0):
    header = Msg('dboz').add('o_name', name)
    if password_form is not None:
        header.add('aph_pw', password_form)
    if by_default:
        header.add('aph_df', True)
    data = Msg('dbo{')
    if grant:
        data.add('apd_gb', grant, 'LLNG')
    if deny:
        data.add('apd_db', deny, 'LLNG')
    return header, data


def scenario_password_hashes_hidden(port):
    a = client(port)
    # Two more subscribers: an update that reaches several is handed to each alike.
    others = [client(port, '127.0.0.%d' % (3 + i), 'other%d' % i) for i in range(2)]
    header, data = policy('Locked', stored_form('secret'))
    for c in [a] + others:
        subscribe(c, P + 'policies/*')
    got = set_nodes(a, [(D + 'policies/3', header), (D + 'policies/3/apdata', data)])
    # An update without a password between two with one: each goes out as it is.
    set_nodes(a, [(D + 'policies/3', Msg('dboz').add('o_name', 'Open'))])
    set_nodes(a, [(D + 'policies/3', header)])
    sent = [m.value(n) for m in got if m.what_text() == '!Pr2' for n in m.names('MSGG') if n.endswith('/policies/3')]
    check(sent, 'the policy node reached its subscriber')
    for c in others:
        seen = [(n.split('/svproj/', 1)[1], m.value(n)) for m in c.barrier() if m.what_text() == '!Pr2'
                for n in m.names('MSGG')]
        equal([path for path, _ in seen], ['default/policies/3'] * 3, c.name + ' heard every change')
        equal([payload.values('aph_pw') for _, payload in seen], [[]] * 3, c.name + ': no password form')
        equal([payload.values('aph_haspw') for _, payload in seen], [[True], [], [True]], c.name + ': the marks')
    for payload in sent + [tree(a, P + 'policies/3')['default/policies/3']]:
        equal(payload.values('aph_pw'), [], 'no password form goes out')
        equal(payload.values('aph_haspw'), [True], 'only the mark that one is set')
    # The whole subtree as a tree request does not show it either.
    a.send(Msg('!PcC', **{'!SnKy': P + 'policies'}))
    raw = b''.join(flatten(m) for m in a.barrier())
    check(b'pbkdf2' not in raw, 'no password form in a tree reply')


def scenario_clear_password_refused(port):
    a = client(port)
    header, _ = policy('Clear', 'plain-text')
    # A stored form first and a clear password second: every one of them is looked at.
    both, _ = policy('Both', stored_form('secret'))
    both.add('aph_pw', 'plain-text')
    nested = Msg('dbod').add('inner', Msg('dbod').add('deeper', header))
    for label, command in (('a header', Msg('CueB').add(D + 'policies/4', header)),
                           ('the second form of a header', Msg('CueB').add(D + 'policies/4', both)),
                           ('two levels down', Msg('CueB').add(D + 'policies/4', nested)),
                           ('a created object', Msg('CueC', **{'!SnKy': D + 'policies/4'}).add('append', header))):
        a.send(command)
        replies = [m.what_text() for m in a.barrier()]
        check('!Pr6' in replies, label + ' refused: %r' % replies)
        equal(tree(a, P + 'policies/4'), {}, label + ': nothing stored')
        equal(tree(a, P + 'policies/4/*'), {}, label + ': nothing created')


def scenario_written_header_keeps_password(port):
    """A header written back with only the has-password mark keeps the stored form:
    renaming a protected policy or changing its priority leaves it protected."""
    admin = client(port, '127.0.0.2', 'admin')
    header, data = policy('Boss', stored_form('secret'))
    set_nodes(admin, [(D + 'policies/5', header), (D + 'policies/5/apdata', data)])
    for name, priority in (('Boss renamed', 0.0), ('Boss renamed', 3.0)):
        echoed = tree(admin, P + 'policies/5')['default/policies/5']
        equal(echoed.values('aph_haspw'), [True], 'the client sees the mark')
        back = Msg('dboz').add('o_name', name).add('aph_haspw', True)
        if priority:
            back.add('aph_pr', priority, 'FLOT')
        got = set_nodes(admin, [(D + 'policies/5', back)])
        check('!Pr6' not in [m.what_text() for m in got], 'the write is taken')
        stored = tree(admin, P + 'policies/5')['default/policies/5']
        equal((stored.value('o_name'), stored.values('aph_haspw')), (name, [True]), 'still protected')
        c = client(port, '127.0.0.4', 'a')
        c.send(Msg('CuLg', policy=name, password='wrong'))
        equal(next_login_reply(c).value('granted'), False, 'a wrong password still fails')
        c.send(Msg('CuLg', policy=name, password='secret'))
        r = next_login_reply(c)
        equal(r.value('granted'), True, 'the old password still opens it')
    # A created node (a duplicate) never keeps a mark: it has no stored form behind it.
    cmd(admin, 'CueC', **{'!SnKy': D + 'policies', 'append': [Msg('dboz').add('o_name', 'Copy').add('aph_haspw', True)]})
    created = {p: m for p, m in tree(admin, P + 'policies/*').items() if m.values('o_name') == ['Copy']}
    equal(len(created), 1, 'the duplicate was created')
    equal(list(created.values())[0].values('aph_haspw'), [], 'no mark without a password')
    # Without the mark the writer means no password.
    set_nodes(admin, [(D + 'policies/5', Msg('dboz').add('o_name', 'Open'))])
    equal(tree(admin, P + 'policies/5')['default/policies/5'].values('aph_haspw'), [], 'password removed')


EDIT_CUES = 25


def next_login_reply(c):
    """The oldest login reply not yet taken (one barrier may bring several)."""
    held = c.__dict__.setdefault('login_replies', [])
    deadline = time.monotonic() + DEADLINE
    while not held and time.monotonic() < deadline:
        held += [m for m in c.barrier() if m.what_text() == 'CuLr']
    check(held, 'no login reply')
    return held.pop(0)


def scenario_policy_login(port):
    admin = client(port, '127.0.0.2', 'admin')
    # "Operator" applies by default and denies editing cues; "Boss" (password) grants it.
    op_header, op_data = policy('Operator', by_default=True, deny=1 << EDIT_CUES)
    boss_header, boss_data = policy('Boss', stored_form('secret'), grant=1 << EDIT_CUES)
    boss_header.add('aph_pr', 1.0, 'FLOT')
    set_nodes(admin, [(D + 'policies/1', op_header), (D + 'policies/1/apdata', op_data),
                      (D + 'policies/2', boss_header), (D + 'policies/2/apdata', boss_data)])
    a = client(port, '127.0.0.3', 'a')
    a.send(Msg('CueB').add(D + 'cues/30', obj('Refused')))
    check('!Pr6' in [m.what_text() for m in a.barrier()], 'the default policy refuses editing cues')

    def login(c, **fields):
        c.send(Msg('CuLg', **fields))
        return next_login_reply(c)

    r = login(a, policy='Boss', password='wrong')
    equal((r.value('granted'), r.value('reason')), (False, 'wrong password'), 'wrong password')
    equal(r.values('grant'), [], 'no grant for a wrong password')
    r = login(a, policy='Nobody', password='x')
    equal(r.value('reason'), 'unknown policy', 'unknown policy')
    r = login(a, policy='Boss', password='secret')
    equal(r.value('granted'), True, 'right password')
    equal(r.values('bygrant'), [], 'an answer to a password is not marked as one to a grant')
    grant = r.value('grant')
    check(grant.startswith('grant2$') and 'secret' not in grant, 'a grant text')
    got = set_nodes(a, [(D + 'cues/31', obj('Allowed'))])
    check('!Pr6' not in [m.what_text() for m in got], 'the opened policy grants editing cues')
    check('default/cues/31' in tree(a, P + 'cues/*'), 'stored')
    # Another window presents the grant in place of the password.
    b = client(port, '127.0.0.3', 'b')
    r = login(b, policy='Boss', grant=grant)
    equal((r.value('granted'), r.values('bygrant')), (True, [True]), 'the grant opens the policy')
    r = login(b, policy='Boss', grant=grant[:-1] + ('0' if grant[-1] != '0' else '1'))
    equal((r.value('granted'), r.values('bygrant')), (False, [True]), 'a changed grant does not')
    r = login(b, policy='Nobody', grant=grant)
    equal((r.value('reason'), r.values('bygrant')), ('unknown policy', [True]), 'any answer to a grant is marked')
    # A changed password voids every opening and grant made with the old one.
    header2, _ = policy('Boss', stored_form('other'), grant=0)
    header2.add('aph_pr', 1.0, 'FLOT')
    set_nodes(admin, [(D + 'policies/2', header2)])
    a.send(Msg('CueB').add(D + 'cues/32', obj('Refused again')))
    check('!Pr6' in [m.what_text() for m in a.barrier()], 'the old opening is void')
    r = login(b, policy='Boss', grant=grant)
    equal(r.value('granted'), False, 'the old grant is void')


def scenario_policy_changes_apply_to_the_next_edit(port):
    """Each edit is checked against the policies as they are then: a policy made, the
    policies folder removed and made again, and changed privileges each decide the very
    next edit."""
    admin = client(port, '127.0.0.2', 'admin')
    a = client(port, '127.0.0.3', 'a')
    deny_header, deny_data = policy('Operator', by_default=True, deny=1 << EDIT_CUES)
    other_header, other_data = policy('Other', by_default=True)
    steps = (
        ('an unrelated policy', lambda: set_nodes(admin, [(D + 'policies/7', other_header),
                                                          (D + 'policies/7/apdata', other_data)]), True),
        ('a policy that denies editing cues', lambda: set_nodes(admin, [(D + 'policies/1', deny_header),
                                                                         (D + 'policies/1/apdata', deny_data)]), False),
        ('the policies folder removed', lambda: cmd(admin, 'CueH', **{'!SnKy': D + 'policies'}), True),
        ('the denying policy made again', lambda: set_nodes(admin, [(D + 'policies/1', deny_header),
                                                                     (D + 'policies/1/apdata', deny_data)]), False),
        ('its privileges changed', lambda: set_nodes(admin, [(D + 'policies/1/apdata', other_data)]), True),
        ('changed back', lambda: set_nodes(admin, [(D + 'policies/1/apdata', deny_data)]), False),
    )
    for number, (label, change, allowed) in enumerate(steps):
        change()
        got = set_nodes(a, [(D + 'cues/%d' % (60 + number), obj(label))])
        equal('!Pr6' not in [m.what_text() for m in got], allowed, label + ': the next edit taken')


def scenario_undo_needs_privileges(port):
    """Undo and redo of a step need the privileges of its edits, also for its owner's host."""
    admin = client(port, '127.0.0.2', 'admin')
    op_header, op_data = policy('Operator', by_default=True, deny=1 << EDIT_CUES)
    boss_header, boss_data = policy('Boss', stored_form('secret'), grant=1 << EDIT_CUES)
    boss_header.add('aph_pr', 1.0, 'FLOT')
    set_nodes(admin, [(D + 'policies/1', op_header), (D + 'policies/1/apdata', op_data),
                      (D + 'policies/2', boss_header), (D + 'policies/2/apdata', boss_data)])
    boss = client(port, '127.0.0.3', 'boss')
    boss.send(Msg('CuLg', policy='Boss', password='secret'))
    equal(next_login_reply(boss).value('granted'), True, 'Boss opened')
    boss.send(batch_of(Msg('CueB').add(D + 'cues/40', obj('Forty')), undotitle='Make cue'))
    boss.barrier()
    # Same host, so the same owner of the step, but only the default policy.
    other = client(port, '127.0.0.3', 'other')

    def step(which):
        return tree(boss, P + which).get('default/' + which)

    def refused(c, what, token):
        c.send(Msg(what, undotoken=token))
        got = [m.what_text() for m in c.barrier()]
        return '!Pr6' in got

    made = step('undo')
    check(made is not None and made.value('undotitle') == 'Make cue', 'the step is published')
    check(refused(other, 'CueR', made.value('undotoken')), 'undo without Edit Cues is refused')
    check('default/cues/40' in tree(boss, P + 'cues/*'), 'the cue stays')
    check(not refused(boss, 'CueR', made.value('undotoken')), 'undo with Edit Cues runs')
    equal(tree(boss, P + 'cues/*'), {}, 'the cue is gone')
    redo = step('redo')
    check(redo is not None, 'the step can be redone')
    check(refused(other, 'CueS', redo.value('undotoken')), 'redo without Edit Cues is refused')
    equal(tree(boss, P + 'cues/*'), {}, 'still gone')
    check(not refused(boss, 'CueS', redo.value('undotoken')), 'redo with Edit Cues runs')
    check('default/cues/40' in tree(boss, P + 'cues/*'), 'the cue is back')


def scenario_kept_across_kill(port):
    """100 edits paced over about six seconds; the test program kills the server with
    SIGKILL right after the last reply and starts it again. Every edit answered more than
    a second (and a margin for a busy machine's file writes) before the kill is back, and
    what is back is a whole prefix of the edits."""
    a = client(port)
    answered = []
    for i in range(100):
        set_nodes(a, [(D + 'cues/%d' % (100 + i), obj('Edit %d' % i))])
        answered.append(time.monotonic())
        time.sleep(0.06)
    go()  # killed and started again in between
    killed = time.monotonic()
    b = client(port)
    kept = sorted(int(k.rsplit('/', 1)[1]) - 100 for k in tree(b, P + 'cues/*') if int(k.rsplit('/', 1)[1]) >= 100)
    equal(kept, list(range(len(kept))), 'the kept edits are the oldest ones, without gaps')
    print('KEPT %d' % len(kept), flush=True)
    lost = answered[len(kept):]
    check(all(t > answered[-1] - 2.5 for t in lost),
          'only edits of the last second are lost: %d of 100 kept' % len(kept))
    check(killed >= answered[-1], 'clock')
    for i in kept:
        equal(tree(b, P + 'cues/%d' % (100 + i))['default/cues/%d' % (100 + i)].value('o_name'), 'Edit %d' % i,
              'the kept edit')


def scenario_name_cue(port, name):
    """Names cue 50 `name` and checks that the server holds it."""
    a = client(port)
    set_nodes(a, [(D + 'cues/50', obj(name))])
    equal(tree(a, P + 'cues/50')['default/cues/50'].value('o_name'), name, 'the edit is held')


def scenario_kept_across_term(port):
    """Ten quick edits; the test program stops the server with SIGTERM right after the last
    reply, as Simframe's window and stopall do, and starts it again: every edit is back,
    the last ones too, though they came within the second the writer waits."""
    a = client(port)
    for i in range(10):
        set_nodes(a, [(D + 'cues/%d' % (200 + i), obj('Late %d' % i))])
    go()  # stopped and started again in between
    b = client(port)
    kept = sorted(int(k.rsplit('/', 1)[1]) - 200 for k in tree(b, P + 'cues/*') if int(k.rsplit('/', 1)[1]) >= 200)
    equal(kept, list(range(10)), 'every edit answered before the stop is kept')


def scenario_forged_grant(port):
    """Grants minted from what a project save holds (the policy id and stored form) are refused."""
    import hashlib
    import hmac
    admin = client(port, '127.0.0.2', 'admin')
    form = stored_form('secret')
    header, data = policy('Boss', form, grant=1 << EDIT_CUES)
    set_nodes(admin, [(D + 'policies/2', header), (D + 'policies/2/apdata', data)])
    a = client(port, '127.0.0.3', 'a')
    for name, key, text in (('keyed by the stored form', form.encode(), b'cued policy grant:2'),
                            ('keyed by the stored form, with it', form.encode(), b'cued policy grant:2\0' + form.encode())):
        digest = hmac.new(key, text, hashlib.sha256).hexdigest()
        for prefix in ('grant1$', 'grant2$'):
            a.send(Msg('CuLg', policy='Boss', grant=prefix + digest))
            r = next_login_reply(a)
            equal(r.value('granted'), False, 'forged grant %s%s refused' % (prefix, name))
    a.send(Msg('CuLg', policy='Boss', password='secret'))
    r = next_login_reply(a)
    equal(r.value('granted'), True, 'the password opens it')
    b = client(port, '127.0.0.3', 'b')
    b.send(Msg('CuLg', policy='Boss', grant=r.value('grant')))
    equal(next_login_reply(b).value('granted'), True, 'the grant it returned opens it too')


def scenario_login_attempts_limited(port):
    admin = client(port, '127.0.0.2', 'admin')
    header, data = policy('Boss', stored_form('secret'))
    set_nodes(admin, [(D + 'policies/2', header), (D + 'policies/2/apdata', data)])
    a = client(port, '127.0.0.4', 'a')
    for _ in range(5):
        a.send(Msg('CuLg', policy='Boss', password='guess'))
    reasons = [next_login_reply(a).value('reason') for _ in range(5)]
    equal(reasons, ['wrong password'] * 5, 'five wrong guesses are checked')
    a.send(Msg('CuLg', policy='Boss', password='secret'))
    r = next_login_reply(a)
    equal((r.value('granted'), r.value('reason')), (False, 'too many attempts'), 'then the address waits')
    # Another address is not held back.
    b = client(port, '127.0.0.5', 'b')
    b.send(Msg('CuLg', policy='Boss', password='secret'))
    equal(next_login_reply(b).value('granted'), True, 'other address')


def operator_token():
    """The instance's operator token, read where the runtime keeps it: the instance's
    private folder below $XDG_RUNTIME_DIR (the test gives each server its own)."""
    path = os.path.join(os.environ['XDG_RUNTIME_DIR'], 'sonavo', 'instance-0', 'operator.token')
    check(os.stat(path).st_mode & 0o777 == 0o600, 'the token file is private')
    with open(path) as f:
        return f.read().strip()


def reset_reply(c):
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        got = [m for m in c.barrier() if m.what_text() == 'CuLx']
        if got:
            return got[0]
    raise AssertionError('no reset reply')


def scenario_operator_token(port):
    token = operator_token()
    equal(len(token), 64, 'a 256-bit token in hex')
    admin = client(port, '127.0.0.2', 'admin')
    op_header, op_data = policy('Operator', by_default=True, deny=1 << EDIT_CUES)
    boss_header, boss_data = policy('Boss', stored_form('secret'), grant=1 << EDIT_CUES)
    set_nodes(admin, [(D + 'policies/1', op_header), (D + 'policies/1/apdata', op_data),
                      (D + 'policies/2', boss_header), (D + 'policies/2/apdata', boss_data)])
    a = client(port, '127.0.0.3', 'a')
    a.send(Msg('CueB').add(D + 'cues/40', obj('Refused')))
    check('!Pr6' in [m.what_text() for m in a.barrier()], 'the default policy refuses editing cues')
    # Resetting passwords needs the operator login.
    a.send(Msg('CuLx'))
    equal(reset_reply(a).value('reason'), 'not permitted', 'reset refused before the login')
    a.send(Msg('CuLg', token=token[:-1] + ('0' if token[-1] != '0' else '1')))
    r = next_login_reply(a)
    equal((r.value('granted'), r.value('reason')), (False, 'wrong token'), 'a wrong token')
    a.send(Msg('CuLg', token=token))
    r = next_login_reply(a)
    equal((r.value('granted'), r.value('operator')), (True, True), 'the token logs in')
    got = set_nodes(a, [(D + 'cues/41', obj('Allowed'))])
    check('!Pr6' not in [m.what_text() for m in got], 'the operator may edit cues')
    check('default/cues/41' in tree(a, P + 'cues/*'), 'stored')
    # A grant made with the old password, to see it voided below.
    b = client(port, '127.0.0.4', 'b')
    b.send(Msg('CuLg', policy='Boss', password='secret'))
    grant = next_login_reply(b).value('grant')
    # The reset clears every stored password: "Boss" opens without one now.
    a.send(Msg('CuLx'))
    equal(reset_reply(a).value('cleared'), 1, 'one policy had a password')
    equal(tree(a, P + 'policies/2')['default/policies/2'].values('aph_haspw'), [], 'no password mark left')
    c = client(port, '127.0.0.5', 'c')
    c.send(Msg('CuLg', policy='Boss', password=''))
    equal(next_login_reply(c).value('granted'), True, 'no password needed after the reset')
    # The operator sets a new one; the old grant stays void.
    header2, _ = policy('Boss', stored_form('new'), grant=1 << EDIT_CUES)
    set_nodes(a, [(D + 'policies/2', header2)])
    c.send(Msg('CuLg', policy='Boss', grant=grant))
    equal(next_login_reply(c).value('granted'), False, 'the old grant is void')
    # Logging out ends the operator login.
    a.send(Msg('CuLo'))
    a.send(Msg('CueB').add(D + 'cues/42', obj('Refused again')))
    check('!Pr6' in [m.what_text() for m in a.barrier()], 'after the logout the defaults hold again')


def scenario_token_attempts_limited(port):
    token = operator_token()
    wrong = token[:-1] + ('0' if token[-1] != '0' else '1')
    a = client(port, '127.0.0.6', 'a')
    for _ in range(5):
        a.send(Msg('CuLg', token=wrong))
    reasons = [next_login_reply(a).value('reason') for _ in range(5)]
    equal(reasons, ['wrong token'] * 5, 'five wrong tokens are refused')
    a.send(Msg('CuLg', token=token))
    r = next_login_reply(a)
    equal((r.value('granted'), r.value('reason')), (False, 'too many attempts'), 'then the address waits')
    b = client(port, '127.0.0.7', 'b')
    b.send(Msg('CuLg', token=token))
    equal(next_login_reply(b).value('granted'), True, 'another address is not held back')


def scenario_boss_password(port):
    admin = client(port, '127.0.0.2', 'admin')
    header, data = policy('Boss', stored_form('forgotten'))
    set_nodes(admin, [(D + 'policies/2', header), (D + 'policies/2/apdata', data)])
    admin.send(Msg('CuLg', policy='Boss', password=''))
    equal(next_login_reply(admin).value('granted'), False, 'the password is needed')


def scenario_boss_open(port):
    a = client(port, '127.0.0.3', 'a')
    equal(tree(a, P + 'policies/2')['default/policies/2'].values('aph_haspw'), [], 'no password left')
    a.send(Msg('CuLg', policy='Boss', password=''))
    equal(next_login_reply(a).value('granted'), True, 'the policy opens without one')


def scenario_lemur_node(port):
    """The Lemur reboot detector is there (its node "lemurreboot") exactly when
    CUED_EXPECT_LEMUR is 1."""
    a = client(port)
    a.send(Msg('!Pc5', **{'!SnKy': '/*/*/lemurreboot'}))
    found = [n for m in a.barrier() if m.what_text() == '!Pr2' for n in m.names('MSGG')]
    equal(len(found), int(os.environ['CUED_EXPECT_LEMUR']), 'lemurreboot nodes: %r' % found)


# ---------------------------------------------------------------------------------------
# HTML log page

def http_get(port, request=b'GET / HTTP/1.0\r\n\r\n'):
    s = socket.create_connection(('127.0.0.1', port), timeout=DEADLINE)
    if request:
        try:
            s.sendall(request)
        except (BrokenPipeError, ConnectionResetError):
            return b''
    data = b''
    while True:
        try:
            chunk = s.recv(65536)
        except ConnectionResetError:
            break  # a refused connection may be reset rather than closed
        if not chunk:
            break
        data += chunk
    s.close()
    return data


def scenario_html_log(port):
    http = int(os.environ['CUED_HTTP_PORT'])
    a = client(port)
    entries = [Msg('dbos', o_name='first'),
               Msg('dbos', o_name='<b>bold</b> & "quoted"').add('le_sev', 3, 'BYTE').add('o_cmt', 'note <x>')]
    cmd(a, 'CueC', **{'!SnKy': 'log', 'append': entries})
    page = subprocess.run(['curl', '-s', '-i', 'http://127.0.0.1:%d/' % http], capture_output=True,
                          timeout=DEADLINE, check=True).stdout
    head, _, rest = page.partition(b'\r\n\r\n')
    lines = head.split(b'\r\n')
    equal(lines[0], b'HTTP/1.0 200  OK', 'status line (two blanks)')
    equal(lines[1:3], [b'content-type: text/html', b'connection: close'], 'headers')
    length = int(lines[3].split(b': ')[1])
    equal(len(rest), length, 'curl reads content-length bytes')
    html = rest.decode('latin-1')
    check(html.startswith('<html><body><h1>Quil Corvane Log -- generated at '), html[:80])
    check(html.endswith('</pre></body></html>\r\n'), html[-40:])
    warning = html.find('&lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot;')
    check(warning > 0, 'text escaped: ' + html)
    check(html.find('</i> first') > warning, 'newest first')
    check('<b><i>warn ' in html and '[note &lt;x&gt;]' in html, 'warning bold, comment escaped')
    check('<b>bold' not in html, 'client text never becomes markup')
    # On the wire a CR LF follows that content-length does not count.
    raw_head, _, raw_body = http_get(http).partition(b'\r\n\r\n')
    raw_length = int(raw_head.split(b'\r\n')[3].split(b': ')[1])
    equal(len(raw_body), raw_length + 2, 'the page and one CR LF more')
    check(raw_body.endswith(b'</html>\r\n\r\n'), 'ends with the uncounted CR LF')
    # No request at all: the same page all the same.
    silent = http_get(http, b'')
    check(silent.startswith(b'HTTP/1.0 200  OK\r\n') and b'</i> first' in silent, 'page without a request')


def scenario_html_log_bounded(port):
    http = int(os.environ['CUED_HTTP_PORT'])
    a = client(port)
    # 1,000 entries of 1 KB: twice what a page shows, so the oldest are left out.
    entries = [Msg('dbos', o_name='entry %04d %s' % (i, 'x' * 1024)) for i in range(1000)]
    cmd(a, 'CueC', **{'!SnKy': 'log', 'append': entries})

    def page():
        head, _, rest = http_get(http).partition(b'\r\n\r\n')
        length = int(head.split(b'\r\n')[3].split(b': ')[1])
        equal(len(rest), length + 2, 'content-length counts the page')
        return rest.decode('latin-1')

    first = page()
    check(len(first) < 600 * 1024, 'page bounded: %d bytes' % len(first))
    check('entry 0999 ' in first and 'entry 0000 ' not in first, 'the newest entries are shown')
    check(re.search(r'<i>\.\.\. [0-9]+ older entries not shown</i>\r\n</pre></body></html>', first) is not None,
          'the left-out entries are counted: ' + first[-200:])
    equal(page()[first.index('</h1>'):], first[first.index('</h1>'):], 'the same log gives the same entries')
    # A change shows on the next page.
    cmd(a, 'CueC', **{'!SnKy': 'log', 'append': [Msg('dbos', o_name='entry after')]})
    later = page()
    check(later.find('</i> entry after') < later.find('entry 0999 '), 'the new entry is shown first')


def scenario_html_log_never_read(port):
    http = int(os.environ['CUED_HTTP_PORT'])
    a = client(port)
    entries = [Msg('dbos', o_name='entry %04d %s' % (i, 'x' * 1024)) for i in range(1000)]
    cmd(a, 'CueC', **{'!SnKy': 'log', 'append': entries})
    # A client that asks and never reads. Loopback buffers take a whole page at once, so a
    # crowd of such clients would each hold one in the kernel and press on every other
    # connection's memory: what waits for one of them must stay small.
    s = socket.create_connection(('127.0.0.1', http), timeout=DEADLINE)
    s.sendall(b'GET / HTTP/1.0\r\n\r\n')
    mine = s.getsockname()[1]

    def queued():
        server_side = 0
        with open('/proc/net/tcp') as table:
            for line in table.readlines()[1:]:
                fields = line.split()
                local, remote = fields[1].split(':'), fields[2].split(':')
                if int(local[1], 16) == http and int(remote[1], 16) == mine:
                    server_side = int(fields[4].split(':')[0], 16)  # tx_queue
        unread = struct.unpack('i', fcntl.ioctl(s, termios.FIONREAD, b'\0\0\0\0'))[0]
        return server_side + unread

    last, steady = -1, 0
    deadline = time.time() + DEADLINE
    while steady < 5 and time.time() < deadline:
        time.sleep(0.1)
        now = queued()
        steady = steady + 1 if now == last else 0
        last = now
    check(0 < last <= 384 * 1024, 'bytes waiting for a client that never reads: %d' % last)
    # Once it reads, the whole page comes.
    data = b''
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    head, _, rest = data.partition(b'\r\n\r\n')
    length = int(head.split(b'\r\n')[3].split(b': ')[1])
    equal(len(rest), length + 2, 'the whole page')
    check(length > 500 * 1024, 'a page larger than what waits: %d bytes' % length)


# ---------------------------------------------------------------------------------------
# Discovery

def ping_socket():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(('127.0.0.2', 0))
    s.settimeout(DEADLINE)
    return s


def scenario_discovery(port):
    target = ('127.0.0.1', int(os.environ['CUED_DISCOVERY_PORT']))
    s = ping_socket()
    # Each row is something that must get no answer; the ping after it must come back first.
    ignored = [b'not a message', flatten(Msg('!Pc1', n=1)), flatten(Msg('!Pc9', pad='x' * 2100))]
    for i, data in enumerate(ignored):
        s.sendto(data, target)
        s.sendto(flatten(Msg('!Pc9', n=100 + i)), target)
        answer = unflatten(s.recvfrom(4096)[0])
        equal((answer.what_text(), answer.values('n')), ('!Pc9', [100 + i]), 'only the ping after row %d' % i)
        equal(answer.values('title'), ['Simframe (Linux)'], 'title added')
    s.sendto(flatten(Msg('!Pc9', n=7, title='Mine')), target)
    equal(unflatten(s.recvfrom(4096)[0]).values('title'), ['Mine', 'Simframe (Linux)'], 'title appended')
    for n in range(3):
        s.sendto(flatten(Msg('!Pc9', n=n)), target)
    equal([unflatten(s.recvfrom(4096)[0]).value('n') for _ in range(3)], [0, 1, 2], 'a burst in order')


# ---------------------------------------------------------------------------------------
# Allowed clients

def scenario_recheck_allowed(port):
    a = client(port)
    a.barrier()
    go()  # the test program writes a table that does not list this host
    b = Client(port, source='127.0.0.3', name='b')
    check(b.wait_closed(), 'a new connection is refused')
    http = int(os.environ['CUED_HTTP_PORT'])
    equal(http_get(http), b'', 'the log page is refused')
    s = ping_socket()
    s.settimeout(2)
    s.sendto(flatten(Msg('!Pc9', n=1)), ('127.0.0.1', int(os.environ['CUED_DISCOVERY_PORT'])))
    try:
        s.recvfrom(4096)
        raise AssertionError('a refused sender got an answer')
    except socket.timeout:
        pass
    a.send(Msg('Cueq'))
    check(a.wait_closed(), "'Cueq' ends the session the table no longer allows")


def own_client(port):
    own = os.environ['CUED_OWN_ADDRESS']
    c = Client.__new__(Client)
    c.name = 'own'
    c.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    c.sock.settimeout(DEADLINE)
    c.sock.bind((own, 0))
    c.sock.connect((own, port))
    c.buffer, c.inflater, c.inflate_level, c.encodings, c.ping_tag = b'', None, None, [], 0
    return c


def scenario_recheck_without_table(port):
    """A peer at this machine's own address, served while the table lists it: once the
    table is gone, 'Cueq' ends it, as a new connection would be refused."""
    c = own_client(port)
    c.barrier()
    go()  # the test program removes the table
    local = client(port)
    local.send(Msg('Cueq'))
    check(c.wait_closed(), "'Cueq' without a table ends a peer that is not loopback")
    local.barrier()


def scenario_own_address(port):
    """A peer at this machine's own non-loopback address (CUED_OWN_ADDRESS); prints whether
    the cue port served it."""
    own = os.environ['CUED_OWN_ADDRESS']
    c = Client.__new__(Client)
    c.name = 'own'
    c.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    c.sock.settimeout(DEADLINE)
    c.sock.bind((own, 0))
    c.sock.connect((own, port))
    c.buffer, c.inflater, c.inflate_level, c.encodings, c.ping_tag = b'', None, None, [], 0
    try:
        c.barrier()
    except (Closed, ConnectionResetError, BrokenPipeError):
        print('REFUSED', flush=True)
        return
    # Served: even the right operator token does not log in from another machine.
    c.send(Msg('CuLg', token=operator_token()))
    r = next_login_reply(c)
    equal((r.value('granted'), r.value('reason')), (False, 'not local'), 'the token is for local tools only')
    print('SERVED', flush=True)


# ---------------------------------------------------------------------------------------
# Mixer daemon stand-in

class MixerLink:
    """The mixer daemon's end of cued's connection."""

    def __init__(self, listener):
        self.sock, _ = listener.accept()
        self.sock.settimeout(DEADLINE)
        self.buffer = b''

    def recv(self):
        while True:
            if len(self.buffer) >= 8:
                size, _ = struct.unpack('<II', self.buffer[:8])
                if len(self.buffer) >= 8 + size:
                    body, self.buffer = self.buffer[8:8 + size], self.buffer[8 + size:]
                    return unflatten(body)
            chunk = self.sock.recv(65536)
            if not chunk:
                raise Closed('mixer link closed')
            self.buffer += chunk

    def send(self, msg):
        body = flatten(msg)
        self.sock.sendall(struct.pack('<II', len(body), ENC0) + body)

    def expect_start(self):
        """The connect messages, in any order with the subscription."""
        seen = {}
        while not all(k in seen for k in ('ovt;', 'ovt>', '!Pc4', 'ovt1')):
            m = self.recv()
            seen[m.what_text()] = m
        equal(seen['ovt>'].values('loglevel'), [4], 'log lines of levels 1 to 4')
        check(seen['!Pc4'].has('mixermonitor', 'MSGG'), 'the node that names this link')
        return seen


def scenario_fake_mixer(port):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(('127.0.0.1', int(os.environ['CUED_MIXER_PORT'])))
    listener.listen(4)
    listener.settimeout(DEADLINE)
    mixer = MixerLink(listener)
    mixer.expect_start()
    a = client(port)
    subscribe(a, 'svproj/log/*', P + 'cues/*')
    # A log line of the mixer daemon lands in the project log.
    entry = Msg('dbos', o_name='mixer says hello').add('le_src', -2)
    mixer.send(Msg('ovr5', logmessage=entry))

    def hello_logged(m):
        return m.what_text() == '!Pr2' and any(m.value(n).value('o_name') == 'mixer says hello'
                                               for n in m.names('MSGG') if '/svproj/log/' in n)

    wait_for_update(a, hello_logged, 'the mixer log line in svproj/log')
    # Recall notices and ping replies become notices that no client hears.
    mixer.send(Msg('ovr3', subcueids=1, clplayerid=0))
    mixer.send(Msg('ovr4', cueids=1, clplayerid=0))
    mixer.send(Msg('!Pr5'))
    # Its cue commands name project paths already: they are not prefixed again.
    mixer.send(Msg('CueB').add(P + 'cues/77', obj('From the mixer')))
    wait_for(a, lambda: 'default/cues/77' in tree(a, P + 'cues/*'), 'the mixer command applied as sent')
    late = []
    for _ in range(20):
        late += a.barrier()
    equal([m.what_text() for m in late if m.what_text().startswith('CdI')], [], 'no notice reaches a client')
    # What the project session sends back to the mixer's commands ('Cuez' has no handler
    # and returns to its sender) goes nowhere: only 'ovtU' passes to the mixer daemon.
    mixer.send(Msg('Cuez').add('!SnKy', P + 'cues/1'))
    mixer.send(Msg('CueB').add(P + 'cues/78', obj('After')))
    wait_for(a, lambda: 'default/cues/78' in tree(a, P + 'cues/*'), 'the mixer commands handled')
    for _ in range(20):
        a.barrier()  # server passes enough for anything queued to the mixer to be written
    mixer.sock.setblocking(False)
    try:
        while True:
            chunk = mixer.sock.recv(65536)
            if not chunk:
                break
            mixer.buffer += chunk
    except BlockingIOError:
        pass
    mixer.sock.setblocking(True)
    stray = []
    while len(mixer.buffer) >= 8 and len(mixer.buffer) >= 8 + struct.unpack('<I', mixer.buffer[:4])[0]:
        stray.append(mixer.recv().what_text())
    # Besides them only the project signature goes out, set as a value ('ovt4') when
    # the cues changed.
    equal([w for w in stray if w != 'ovt4'], [], 'nothing more went to the mixer')
    equal(len(mixer.buffer), 0, 'no partial message left')
    # The link drops: cued comes back within about two seconds and starts over.
    mixer.sock.close()
    again = MixerLink(listener)
    again.expect_start()
    print('RECONNECTED', flush=True)


def scenario_mixer_log_line(port):
    a = client(port)

    def texts():
        return [p.value('o_name') for p in tree(a, 'svproj/log/*').values()]

    wait_for(a, lambda: any('is now online' in t for t in texts()), 'a line of the mixer daemon in the project log')


def scenario_frame_log_line(port):
    # The fake frame sent "&W" + this text from DSP 5: a warning from that processor,
    # pushed to a subscriber without a request of its own.
    a = client(port)
    subscribe(a, 'svproj/log/*')

    def from_frame(m):
        return m.what_text() == '!Pr2' and any(
            m.value(n).value('o_name') == 'hello from the frame' and m.value(n).value('le_sev') == 3 and
            m.value(n).value('le_src') == 5 for n in m.names('MSGG') if '/svproj/log/' in n)

    go()
    wait_for_update(a, from_frame, 'the frame log line in svproj/log')


def scenario_subcue_to_frame(port):
    # A sync-map subcue reaches the frame as its data, is recalled without delay by
    # player 2, then removed; the test program reads what the fake frame heard.
    a = client(port)
    a.send(Msg('CueB', **{D + 'subcues/5': obj('Sync')}))
    a.send(Msg('CueB', **{D + 'subcues/5/scd': Msg(2)}))
    a.send(Msg('CueG', **{'!SnKy': D + 'subcues/5', 'clplayerid': 2, 'nodelay': True}))
    a.send(Msg('CueH', **{'!SnKy': D + 'subcues/5/scd'}))
    a.barrier()


def scenario_frame_flash_and_requests(port):
    # GUI clients at 127.0.0.2 and .3. The fake frame kept a boot script (action 1) that
    # cued read back at its first delivery; the first client stores the project in the
    # frame's flash, gets a window request the frame addressed to it, then opens the stored
    # project; the second gets a selection addressed to an IP alias.
    a = client(port)
    a.send(Msg('CueV', version=0x40601))
    a.barrier()
    b = client(port, '127.0.0.3', 'booth')
    b.send(Msg('CueV', version=0x40601))
    b.barrier()

    def script():
        return tree(a, 'svproj/bootscript').get('bootscript')

    wait_for(a, lambda: script() is not None and script().value('action') == 1, 'the boot script from flash')
    a.send(Msg('CueB', **{D + 'subcues/9': obj('Kept')}))
    a.send(Msg('CueB', **{D + 'sfiles/1': obj('show.lyt')}))
    a.send(Msg('CueB', **{D + 'sfiles/1/sfd': Msg('sfdt', layout=b'pages')}))
    a.send(Msg('Cue]'))
    a.barrier()
    go()
    # Both requests may come in one read: every pushed Message is kept and looked at.
    pushed = []

    def requested(wanted, text):
        deadline = time.monotonic() + DEADLINE
        while not any(wanted(m) for m in pushed):
            check(time.monotonic() < deadline, 'never happened: ' + text)
            pushed.extend(a.barrier())

    requested(lambda m: m.what_text() == 'Cret' and m.value('wintype') == 133, 'the window request')
    requested(lambda m: m.what == 0x4372657F and m.value('filedata').value('layout') == b'pages' and
              m.value('morelayout') is False and m.value('loadports') is True, 'the layout request')
    # The selection went to the alias "stage", which the frame's alias table names 127.0.0.3.
    wait_for_update(b, lambda m: m.what_text() == 'Crev' and m.value('selindices') == '1-4', 'the aliased selection')

    def subcues():
        return tree(a, P + 'subcues/*')

    a.send(Msg('CueH', **{'!SnKy': D + 'subcues/9'}))
    wait_for(a, lambda: 'default/subcues/9' not in subcues(), 'the subcue removed')
    a.send(Msg('Cue\\'))
    wait_for(a, lambda: 'default/subcues/9' in subcues(), 'the project read back from flash')


def scenario_mixer_monitor_node(port):
    # `port` is the mixer daemon's: the node cued stored there names its connection.
    m = client(port, '127.0.0.2', 'mixer client')

    def nodes():
        m.send(Msg('!Pc5', **{'!SnKy': '/*/*/mixermonitor'}))
        return [n for x in m.barrier() if x.what_text() == '!Pr2' for n in x.names('MSGG')]

    wait_for(m, lambda: len(nodes()) == 1, "cued's node in the mixer daemon")


# ---------------------------------------------------------------------------------------
# Project report

def report_of(c):
    """The report text of one 'Cuec', its 24-character date replaced by "<date>"."""
    c.send(Msg('Cuec', tag='mine'))
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        got = [m for m in c.barrier() if m.what_text() == 'Cre}']
        if got:
            equal(got[0].values('tag'), ['mine'], "the command's own fields come back")
            text = got[0].value('reporttext')
            head = 'Report Generated on '
            check(text.startswith(head), text[:60])
            date = text[len(head):len(head) + 24]
            check(time.strptime(date, '%a %b %d %H:%M:%S %Y') is not None, 'a dated heading: %r' % date)
            return head + '<date>' + text[len(head) + 24:]
    raise AssertionError('no report')


REPORT_HEADING = 'Report Generated on <date>\nby Sonavo v4.6.1 (Build #8819, Jan  2 2008)\n\n'


def scenario_project_report(port):
    a = client(port)
    equal(report_of(a), REPORT_HEADING + 'Project Title is: Untitled\n\nProject Notes:\n\n'
          'Mixer Configuration:\n\nCue Lists:\n\n0: Default Cue List\n\nCues by ID:\n\nCues by Name:\n\n'
          'Subcues by ID:\n\nSubcues by Name:\n\n\nEnd of Report.\n', 'the default project')
    set_nodes(a, [(D + 'title', Msg(0, title='Big Show')), (D + 'notes', Msg(0, notes='Bring coffee')),
                  (D + 'cuelists/2', obj('Main', 'dbob', o_cmt='Act 1')), (D + 'cuelists/10', obj('Encore', 'dbob')),
                  (D + 'cuelists/1', obj('Pre', 'dbob')),
                  (D + 'cues/12', obj('Intro')), (D + 'cues/12/1', Msg('dbof', se_scid=41)),
                  (D + 'cues/9', obj('Bows', o_cmt='Softly')), (D + 'cues/100', obj('after')),
                  (D + 'subcues/41', obj('Level', 'dboe', sc_tstr='Mixer'))])

    def entry(cue, trigger, follow, delay, frames=0):
        return Msg('dboc', ce_cueid=cue, ce_timestamp=frames, ce_afid=follow, ce_delay=delay, ce_trig=trigger)

    cmd(a, 'CueC', **{'!SnKy': D + 'cuelists/1',
                      'append': [entry(9, 3, 4, 100000, 30 * 3661 + 5), entry(77, 7, -1, 0), entry(100, 7, -1, 0),
                                 entry(12, 1, -2, 1500)]})
    report = report_of(a)
    lists = report[report.index('Cue Lists:'):report.index('Cues by ID:')]
    equal(lists, 'Cue Lists:\n\n'
          '0: Default Cue List\n'
          '1: Pre\n'
          ' Index     Time     Trg AutoF Delay CueID Cue Name\n'
          '     0  01:01:01:05 [T]     4 100.00     9 Bows {Softly}\n'
          '     1              [?]                77 \n'
          '     2              [?]               100 after\n'
          '     3              [A]  NEXT  1.50    12 Intro\n'
          '\n'
          '2: Main {Act 1}\n'
          '10: Encore\n'
          '\n', 'lists by number, the entries of each in order')
    rest = report[report.index('Cues by ID:'):]
    equal(rest[:rest.index('Subcues by Name:')],
          'Cues by ID:\n    ID  Cue Name:\n     9  Bows {Softly}\n    12  Intro\n   100  after\n\n'
          'Cues by Name:\n    ID  Cue Name:\n     9  Bows {Softly}\n    12  Intro\n         41 Level [Mixer]\n'
          '   100  after\n\n'
          'Subcues by ID:\n    ID  Subcue Name:\n    41  Level [Mixer]\n\n', 'the listings')
    check(report.startswith(REPORT_HEADING + 'Project Title is: Big Show\n\nProject Notes:\n\nBring coffee\n\n'),
          report[:200])
    check(report.endswith('\nEnd of Report.\n'), report[-40:])


# ---------------------------------------------------------------------------------------
# Track from top

TRACK_REPLY = 0x43726581


def track(c, **fields):
    """The reply to one 'Cuej', or None when none comes within a few passes."""
    c.send(Msg('Cuej', **fields))
    for _ in range(5):
        got = [m for m in c.barrier() if m.what == TRACK_REPLY]
        if got:
            return got[0]
    return None


def scenario_track_from_top(port):
    # List 7 plays cues 1, 2, 3 (no subcues); player 2 is tracked through its second entry.
    a = client(port)
    set_nodes(a, [(D + 'cuelists/7', obj('Show', 'dbob'))] + [(D + 'cues/%d' % n, obj('Cue %d' % n)) for n in (1, 2, 3)])
    cmd(a, 'CueC', **{'!SnKy': D + 'cuelists/7', 'append': [Msg('dboc', ce_cueid=n) for n in (1, 2, 3)]})
    r = track(a, cuelistid=7, cueentryidx=1, clplayerid=2, pingtag='t1')
    check(r is not None, 'a reply')
    equal((r.value('tftc'), r.values('pingtag')), (667, ['t1']), 'the first set id and the ping tag')
    r = track(a, cuelistid=7, cueentryidx=-1, clplayerid=2)
    equal((r.value('tftc'), r.values('pingtag')), (-1, []), 'nothing tracked before the first entry')
    equal(track(a, cuelistid=99, cueentryidx=0, clplayerid=2), None, 'no such list: no reply')
    r = track(a, cuelistid=7, cueentryidx=0, clplayerid=2)
    equal(r.value('tftc'), 669, 'every run takes the next id, one that tracked nothing too')



def scenario_show_upload(port):
    # Cue list 7 playing cues 1-3, and sync-map subcue 5: the show the test program then
    # finds in the frame engine that the cue server uploaded it to.
    a = client(port)
    set_nodes(a, [(D + 'cuelists/7', obj('Show', 'dbob'))] + [(D + 'cues/%d' % n, obj('Cue %d' % n)) for n in (1, 2, 3)])
    cmd(a, 'CueC', **{'!SnKy': D + 'cuelists/7', 'append': [Msg('dboc', ce_cueid=n) for n in (1, 2, 3)]})
    a.send(Msg('CueB', **{D + 'subcues/5': obj('Sync')}))
    a.send(Msg('CueB', **{D + 'subcues/5/scd': Msg(2)}))
    a.barrier()

# ---------------------------------------------------------------------------------------
# Support files sent to devices

LOOPBACK = 0x7F000001


def independent_block(data):
    """A compressed block that starts a stream of its own: "zlic", the expanded size, zlib data."""
    z = zlib.compressobj(6)
    return struct.pack('<II', code('zlic'), len(data)) + z.compress(data) + z.flush(zlib.Z_SYNC_FLUSH)


def file_bytes(size):
    return bytes((i * 7 + 3) & 0xFF for i in range(size))


def send_request(c, proto, port, title, ip=LOOPBACK, data=None, **extra):
    m = Msg('Cuek', proto=proto, ip=ip, title=title).add('port', port - 65536 if port > 32767 else port, 'SHRT')
    if data is not None:
        m.add('filedata', data)
    for k, (v, t) in extra.items():
        m.add(k, v, t)
    c.send(m)
    c.barrier()


def receive_stream(listener):
    """Everything one connection to `listener` brings until the sender closes it."""
    conn, _ = listener.accept()
    conn.settimeout(DEADLINE)
    data = b''
    while True:
        try:
            chunk = conn.recv(65536)
        except socket.timeout:
            raise AssertionError('the sender kept the connection open after %r' % data[:200])
        if not chunk:
            break
        data += chunk
    conn.close()
    return data


def receive_lemur_packet(listener):
    """One upload message as a Lemur reads it: the length word, then that many bytes; then
    the Lemur closes the connection (the sender waits for that)."""
    conn, _ = listener.accept()
    conn.settimeout(DEADLINE)
    data = b''
    while len(data) < 4 or len(data) < 4 + struct.unpack('>I', data[:4])[0]:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk
    conn.close()
    return data


def osc_text(text):
    raw = text.encode() + b'\0'
    return raw + bytes(-len(raw) % 4)


def lemur_packet(title, data):
    """The Lemur upload message as a Lemur reads it: length word, "/jzml" ",b", the blob."""
    blob = ('<RESET/><OSC request="1"><PROJECT title="%s" version="1620">\n' % title).encode() + data
    body = osc_text('/jzml') + osc_text(',b') + struct.pack('>I', len(blob)) + blob + bytes(-len(blob) % 4)
    return struct.pack('>I', len(body)) + body


def scenario_send_support_files(port):
    a = client(port)
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(('127.0.0.1', 0))
    udp.settimeout(DEADLINE)
    tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    tcp.bind(('127.0.0.1', 0))
    tcp.listen(4)
    tcp.settimeout(DEADLINE)
    content = file_bytes(3000)
    set_nodes(a, [(D + 'sfiles/1', obj('B.txt', 'dboy')), (D + 'sfiles/1/sfd', Msg(0, filedata=independent_block(b'other'))),
                  (D + 'sfiles/2', obj('A.txt', 'dboy')), (D + 'sfiles/2/sfd', Msg(0, filedata=independent_block(content)))])
    # UDP: the first match of the pattern by name, in datagrams of at most 1,500 bytes.
    send_request(a, 1, udp.getsockname()[1], '*.txt')
    datagrams = [udp.recvfrom(4096)[0], udp.recvfrom(4096)[0]]
    equal([len(d) for d in datagrams], [1500, 1500], 'two full datagrams')
    equal(b''.join(datagrams), content, 'A.txt, expanded')
    # TCP: data sent with the request goes out unchanged, and the connection closes after it.
    inline = file_bytes(5000)
    send_request(a, 0, tcp.getsockname()[1], 'absent.bin', data=inline)
    equal(receive_stream(tcp), inline, 'the inline data over TCP')
    # A Lemur: the project wrapped in its upload message, the title cut at ".jzml".
    send_request(a, 2, tcp.getsockname()[1], 'show.jzml', data=b'\x01\x02\x03\x04\x05',
                 lemura=(1, 'BYTE'), lemurid=(12, 'SHRT'))
    equal(receive_lemur_packet(tcp), lemur_packet('show', b'\x01\x02\x03\x04\x05'), 'the Lemur packet')
    # Only to addresses that may be peers: with no table, loopback alone.
    send_request(a, 0, tcp.getsockname()[1], 'A.txt', ip=0x08080808)
    tcp.settimeout(1)
    try:
        tcp.accept()
        raise AssertionError('a refused request connected somewhere')
    except socket.timeout:
        pass

    def logged():
        return [p.value('o_name') for p in tree(a, 'svproj/log/*').values()]

    wait_for(a, lambda: any('not an allowed client address' in t for t in logged()), 'the refusal in the log')


# ---------------------------------------------------------------------------------------
# Playback-channel summaries

def packed_ranges(indices):
    return b''.join(struct.pack('<hh', i, i) for i in indices)


def deck_data(units, decks, channel_lists):
    """Deck subcue data (kind 3): one entry of "take.wav" per list of channels."""
    m = Msg(3)
    if units:
        m.add('rld_uni', packed_ranges(units))
    if decks:
        m.add('rld_dek', packed_ranges(decks))
    for n, channels in enumerate(channel_lists):
        entry = Msg(0, rle_fn='take.wav').add('rld_id', n, 'BYTE')
        for c in channels:
            entry.add('rle_chn', c, 'SHRT')
        m.add('rld_e', entry)
    return m


def scenario_seed_deck_cue(port):
    # Cue 1 "Deck" plays deck subcue 5, whose one entry plays channel 1 of unit 0.
    a = client(port)
    set_nodes(a, [(D + 'subcues/5', obj('Walk-in (1,*)', 'dboe', sc_type=3, sc_tstr='Deck (1,*)')),
                  (D + 'cues/1', obj('Deck')), (D + 'cues/1/1', Msg('dbof', se_scid=5))])
    set_nodes(a, [(D + 'subcues/5/scd', deck_data([0], [0], [[1]]))])
    wait_for(a, lambda: tree(a, P + 'cues/1')['default/cues/1'].values('c_rlch') == [',1:1'], 'the summary')


def scenario_channel_summaries(port):
    a = client(port)
    observer = client(port, '127.0.0.3', 'observer')
    subscribe(observer, P + 'cues/*')
    # Cue 1 plays deck subcue 5 twice; the subcue's one entry plays channels 2 and 3 of unit 1.
    set_nodes(a, [(D + 'subcues/5', obj('Walk-in (1,*)', 'dboe', sc_type=3, sc_tstr='Deck (1,*)')),
                  (D + 'cues/1', obj('Doors')), (D + 'cues/1/1', Msg('dbof', se_scid=5)),
                  (D + 'cues/1/2', Msg('dbof', se_scid=5))])
    set_nodes(a, [(D + 'subcues/5/scd', deck_data([1], [0], [[2, 3]]))])

    def summarised(m):
        return m.what_text() == '!Pr2' and any(m.value(n).values('c_rlch') == [',258:2,259:2']
                                               for n in m.names('MSGG') if n.endswith('/cues/1'))

    wait_for_update(observer, summarised, 'the summary of cue 1 pushed to a subscriber')
    equal(tree(a, P + 'cues/1')['default/cues/1'].values('c_rlch'), [',258:2,259:2'], 'stored with the cue')

    def header():
        return tree(a, P + 'subcues/5')['default/subcues/5']

    # Outside an undo batch the deck mark in the name stays as it is ...
    equal((header().value('o_name'), header().value('sc_tstr')), ('Walk-in (1,*)', 'Deck (1,*)'), 'left alone')
    # ... inside one it follows the decks (unit 1, deck 2), stored when the batch closes.
    a.send(batch_of(Msg('CueB').add(D + 'subcues/5/scd', deck_data([0], [1], [[2, 3]])), undotitle='Edit'))
    a.barrier()
    wait_for(a, lambda: header().value('o_name') == 'Walk-in (1,2)', 'the mark follows the decks')
    equal(header().value('sc_tstr'), 'Deck (1,2)', 'the type text follows too')
    wait_for(a, lambda: tree(a, P + 'cues/1')['default/cues/1'].values('c_rlch') == [',2:2,3:2'],
             'the summary follows the new unit')


# ---------------------------------------------------------------------------------------
# Lemur controllers

def scenario_lemur_restart(port):
    """A fake Lemur on loopback (CUED_LEMUR_PING_PORT for pings, CUED_LEMUR_PROBE_PORT for
    uploads) showing cue 12 restarts: its answer to a ping gets it probed with the empty
    project, and the server recalls the cue (the test program reads the log lines)."""
    a = client(port)
    pings = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    pings.bind(('127.0.0.1', int(os.environ['CUED_LEMUR_PING_PORT'])))
    pings.settimeout(DEADLINE)
    uploads = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    uploads.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    uploads.bind(('127.0.0.1', int(os.environ['CUED_LEMUR_PROBE_PORT'])))
    uploads.listen(4)
    uploads.settimeout(DEADLINE)
    set_nodes(a, [(D + 'cues/12', obj('Twelve'))])
    watched = time.monotonic()
    send_request(a, 2, uploads.getsockname()[1], 'show.jzml', data=b'<JZML/>', lemura=(1, 'BYTE'), lemurid=(12, 'SHRT'))
    equal(receive_lemur_packet(uploads), lemur_packet('show', b'<JZML/>'), 'the project')
    # Pings start five seconds after the first watch, then come once a second.
    ping, detector = pings.recvfrom(4096)
    first = time.monotonic()
    equal(ping, b'/lemur\0\0', 'the ping')
    check(first - watched > 4.5, 'not before five seconds: %.2f' % (first - watched))
    equal(pings.recvfrom(4096)[0], b'/lemur\0\0', 'the next ping')
    check(time.monotonic() - first > 0.5, 'about a second later')
    # A Lemur that kept running (second int32 not 0) is left alone; a restarted one is probed.
    answer = osc_text('/lemur') + osc_text(',sii') + osc_text('Lemur') + struct.pack('>ii', 1, 1)
    pings.sendto(answer, detector)
    pings.sendto(answer[:-4] + struct.pack('>i', 0), detector)
    probe = receive_lemur_packet(uploads)
    equal(len(probe), 96, 'the probe is 96 bytes')
    equal(probe, lemur_packet('(no project sent)', b''), 'the empty project')
    uploads.settimeout(2)
    try:
        uploads.accept()
        raise AssertionError('a second probe')
    except socket.timeout:
        pass


def scenario_save_project(port):
    """Asks the cue server for its project ('CueK') and writes the flattened answer
    ('Creq') to the file named by SONAVO_PROJECT_FILE, as a client saves a project."""
    c = client(port)
    c.send(Msg('CueK'))
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        for m in c.barrier():
            if m.what_text() == 'Creq':
                with open(os.environ['SONAVO_PROJECT_FILE'], 'wb') as out:
                    out.write(flatten(m))
                print('saved %d fields' % len(m.fields), flush=True)
                return
    raise AssertionError('no project came')


def scenario_load_project(port):
    """Loads the project that save_project wrote ('CueJ' carrying the saved fields)."""
    with open(os.environ['SONAVO_PROJECT_FILE'], 'rb') as saved:
        project = unflatten(saved.read())
    project.what = code('CueJ')
    c = client(port)
    c.send(project)
    c.barrier()


# --- Edits of a second client while a capture window watches the project ---

def scenario_capture_two_cues(port):
    set_nodes(client(port), [(D + 'cues/0', obj('Cue 0')), (D + 'cues/2', obj('Cue 2'))])


def scenario_capture_delete_cue2(port):
    cmd(client(port), 'CueH', **{'!SnKy': D + 'cues/2'})


def scenario_capture_cue12(port):
    set_nodes(client(port), [(D + 'cues/12', obj('Twelve'))])


def scenario_capture_unlocked_type(port):
    """A subcue type that may be edited (unlocked, enabled, deletable) capturing sets 0 and 1."""
    header = obj('Custom Levels', what=0, sth_cat='custom', o_per=2 | 4 | 8)
    header.add('sth_dow', 90.0, 'FLOT')
    data = Msg(0).add('cps_ps', 0).add('cps_ps', 1).add('cps_cs', Msg(0))
    set_nodes(client(port), [(D + 'stypes/90', header), (D + 'stypes/90/stdata', data)])


def scenario_capture_main_index_sets(port):
    """Index sets 40 "Main Inputs" and 41 "Main Outputs": copies of the default project's sets 0
    (inputs) and 1 (outputs) under other names, so each names the same select key."""
    c = client(port)
    found = tree(c, P + 'csets/*')
    nodes = []
    for source, target, name in ((0, 40, 'Main Inputs'), (1, 41, 'Main Outputs')):
        node = found['default/csets/%d' % source]
        node.fields['o_name'] = ['CSTR', [name]]
        nodes.append((D + 'csets/%d' % target, node))
    set_nodes(c, nodes)


def scenario_capture_unlocked_set(port):
    """Control-point set 90: a copy of the default project's set 0 that may be edited."""
    c = client(port)
    node = tree(c, P + 'psets/0')['default/psets/0']
    node.fields['o_name'] = ['CSTR', ['Custom Set']]
    node.fields['o_per'] = ['LONG', [2 | 4 | 8]]
    set_nodes(c, [(D + 'psets/90', node)])


def scenario_capture_deny_edit_cues(port):
    """A default policy that denies editing cues: no capture may make or change one."""
    header, data = policy('No Cue Edits', by_default=True, deny=1 << EDIT_CUES)
    set_nodes(client(port, '127.0.0.2', 'admin'), [(D + 'policies/5', header), (D + 'policies/5/apdata', data)])


def scenario_capture_deny_privilege(port, privilege):
    """A default policy that denies one privilege (by number) and grants every other."""
    header, data = policy('Denies %s' % privilege, by_default=True, deny=1 << int(privilege))
    set_nodes(client(port, '127.0.0.2', 'admin'), [(D + 'policies/6', header), (D + 'policies/6/apdata', data)])


def scenario_capture_sort_cues(port):
    set_nodes(client(port), [(D + 'cues/5', obj('gamma')), (D + 'cues/6', obj('alpha')),
                             (D + 'cues/7', obj('Beta'))])


def stored_capture(c, name):
    """(cue id, type string of each entry's subcue, data of each) of the cue called `name`."""
    from capture_peer import cue_entries, data_of, subcues
    ids = [int(p.rsplit('/', 1)[1]) for p, m in tree(c, P + 'cues/*').items() if m.value('o_name') == name]
    equal(len(ids), 1, 'cues called %r' % name)
    headers = subcues(c)
    kept = sorted(cue_entries(c, ids[0]).items())
    return ids[0], [headers[s].value('sc_tstr') for _, s in kept], [data_of(c, s) for _, s in kept]


def scenario_capture_window_opening(port):
    """The capture window's new cue "Opening": one "Input Levels" subcue holding input n's level n/8."""
    from capture_peer import level, same_entry_set, settings
    cue, types, data = stored_capture(client(port), 'Opening')
    equal(types, ['Input Levels'], 'subcue types of cue %d' % cue)
    same_entry_set(data[0], settings(*[level(n, n / 8) for n in range(8)]), 'captured levels')


def scenario_capture_window_opening_halved(port):
    """"Update Subcues" on "Opening": its one subcue now holds input n's level n/16."""
    from capture_peer import level, same_entry_set, settings
    cue, types, data = stored_capture(client(port), 'Opening')
    equal(types, ['Input Levels'], 'subcue types of cue %d' % cue)
    same_entry_set(data[0], settings(*[level(n, n / 16) for n in range(8)]), 'captured levels')


def level_table(data):
    """Input number -> (wait, fade, value) bytes of every input level the data names."""
    from capture_peer import INPUT, LEVEL, entries_of
    table = {}
    for cpas, enabled, target in entries_of(data):
        count, = struct.unpack_from('<I', cpas)
        components, at = [], 4
        for _ in range(count):
            length, = struct.unpack_from('<I', cpas, at)
            ranges = struct.unpack_from('<%dI' % (length // 4), cpas, at + 4)
            components.append([(r & 0xFFFF, r >> 16) for r in ranges])
            at += 4 + length
        signed = [[(first - 0x10000 if first > 0x7FFF else first, last - 0x10000 if last > 0x7FFF else last)
                   for first, last in c] for c in components]
        if len(signed) < 3 or signed[0] != [(INPUT, INPUT)] or signed[1] != [(LEVEL, LEVEL)] or not enabled:
            continue
        for first, last in signed[2]:
            for n in range(first, last + 1):
                table[n] = target
    return table


def scenario_capture_old_cue(port):
    """Cue 3 "Old": one "Input Levels" subcue holding inputs 6-9 at 0.875."""
    from capture_peer import capture, level, settings
    c = client(port)
    set_nodes(c, [(D + 'cues/3', obj('Old'))])
    capture(c, [D + 'cues/3'], [('Input Levels', settings(*[level(n, 0.875) for n in range(6, 10)]))])


def scenario_capture_window_levels(port, name, expected):
    """The one subcue of cue `name` holds exactly the levels of `expected` ("n=value,...")."""
    from capture_peer import float_value
    cue, types, data = stored_capture(client(port), name)
    equal(types, ['Input Levels'], 'subcue types of cue %d' % cue)
    want = {}
    for item in expected.split(','):
        n, x = item.split('=')
        want[int(n)] = struct.pack('<II', 0, 0) + float_value(float(x))
    equal(level_table(data[0]), want, 'stored input levels')


def scenario_template_off_loop(port):
    """A merge whose externals template spins: a bystander is served while it runs, and
    the merge is still stored once the time limit stops the template."""
    started = os.path.join(os.environ['CUED_TEMPLATES'], 'started')
    a = client(port, name='merger')
    b = client(port, host='127.0.0.3', name='bystander')
    subscribe(a, P + 'subcues/*/scd')
    entry = Msg(0, se_type='Test', se_cmd='Spinner', se_gui=Msg(0))
    scd = Msg(1, ssd_ext=entry)
    subcue = Msg(0, data=obj('Spun', what='dbou'), kids=Msg(0, scd=Msg(0, data=scd)))
    a.send(Msg('Cuee', kids=Msg(0, subcues=Msg(0, kids=Msg(0, **{'7': subcue}))), proj_format=9))
    deadline = time.monotonic() + DEADLINE
    while not os.path.exists(started):
        check(time.monotonic() < deadline, 'the template never started')
        time.sleep(0.01)
    begin = time.monotonic()
    b.barrier()
    tree(b, P + 'subcues/*')
    waited = time.monotonic() - begin
    check(waited < 1.0, 'the bystander waited %.2f s while the template ran' % waited)
    # An edit sent meanwhile waits for the merge: it lands on the merged subcue, after it.
    b.send(Msg('CueB', **{D + 'subcues/7': obj('Edited', what='dbou')}))
    wait_for_update(a, lambda m: 'subcues/7/scd' in ' '.join(updated_paths([m])), 'the merged subcue data')
    wait_for(b, lambda: [p.value('o_name') for p in tree(b, P + 'subcues/7').values()] == ['Edited'],
             'the edit after the merge')


def spinner_subcue_data():
    return Msg(1, ssd_ext=Msg(0, se_type='Test', se_cmd='Spinner', se_gui=Msg(0)))


def served_while_template_runs(port, start):
    """`start(a)` makes the server run the spinning template for subcue 7; a bystander is
    served while it runs, and an edit it sends meanwhile lands once the template is
    stopped, after the subcue data."""
    started = os.path.join(os.environ['CUED_TEMPLATES'], 'started')
    a = client(port, name='loader')
    b = client(port, host='127.0.0.3', name='bystander')
    subscribe(a, P + 'subcues/*/scd')
    start(a)
    deadline = time.monotonic() + DEADLINE
    while not os.path.exists(started):
        check(time.monotonic() < deadline, 'the template never started')
        time.sleep(0.01)
    begin = time.monotonic()
    b.barrier()
    tree(b, P + 'subcues/*')
    waited = time.monotonic() - begin
    check(waited < 1.0, 'the bystander waited %.2f s while the template ran' % waited)
    b.send(Msg('CueB', **{D + 'subcues/7': obj('Edited', what='dbou')}))
    wait_for(b, lambda: [p.value('o_name') for p in tree(b, P + 'subcues/7').values()] == ['Edited'],
             'the edit sent while the template ran')
    check(D + 'subcues/7/scd' in tree(b, P + 'subcues/7/scd'), 'the subcue data is gone')


def scenario_template_off_loop_old_load(port):
    """A project of format 8 is loaded: its externals are regenerated through the template."""
    subcue = Msg(0, data=obj('Spun', what='dbou'), kids=Msg(0, scd=Msg(0, data=spinner_subcue_data())))
    served_while_template_runs(port, lambda a: a.send(
        Msg('CueJ', kids=Msg(0, subcues=Msg(0, kids=Msg(0, **{'7': subcue}))), proj_format=8)))


def scenario_template_off_loop_debug_store(port):
    """With debug reprocessing, every externals subcue sent to the frame goes through its template."""
    served_while_template_runs(port, lambda a: a.send(
        Msg('CueB', **{D + 'subcues/7': obj('Spun', what='dbou'), D + 'subcues/7/scd': spinner_subcue_data()})))


CHAT = 15
PAGE = 16


def chat_line(c, text, forged_ip=None):
    entry = obj('Sender', what='dbo|', dates=[0, 0], o_cmt=text)  # dates 0: the server fills them
    if forged_ip is not None:
        entry.add('ce_ip', forged_ip)
    c.send(Msg('CueC', **{'!SnKy': 'chat'}).add('append', entry))
    c.barrier()


def chat_sources(c):
    """Chat text -> stored "ce_ip" (None when the entry has none)."""
    return {m.value('o_cmt'): m.value('ce_ip') for m in tree(c, 'svproj/chat/*').values()}


def scenario_chat_source_stamped(port):
    """The stored source address of a chat line is the sender's connection, forged or not;
    the creation time is the server's."""
    a = client(port, '127.0.0.3', 'chatter')
    chat_line(a, 'forged', forged_ip=0x7F000009)
    chat_line(a, 'plain')
    first = [p for p, m in tree(a, 'svproj/chat/*').items() if m.value('o_cmt') == 'forged'][0]
    a.send(Msg('CueB', **{first: obj('Sender', what='dbo|', o_cmt='rewritten', ce_ip=0x0A000001)}))
    a.barrier()
    equal(chat_sources(a), {'rewritten': 0x7F000003, 'plain': 0x7F000003}, 'every line carries 127.0.0.3')
    # A line written behind another field of the same edit is stamped too.
    a.send(Msg('CueB', **{D + 'cues/71': obj('Cue'),
                          first: obj('Sender', what='dbo|', o_cmt='behind a cue', ce_ip=0x0A000001)}))
    a.barrier()
    equal(chat_sources(a), {'behind a cue': 0x7F000003, 'plain': 0x7F000003}, 'the later field carries 127.0.0.3')
    plain = [m for m in tree(a, 'svproj/chat/*').values() if m.value('o_cmt') == 'plain'][0]
    check(plain.values('o_cdate') and plain.value('o_cdate') > 0, 'the server stamps the time of an inserted line')


def scenario_chat_needs_privileges(port):
    """Without "Chat with Other Users" no line is added and the chat is not cleared; without
    "Send Chat Page Requests" no page reaches the paged machine, which gets it otherwise."""
    admin = client(port, '127.0.0.2', 'admin')
    chat_line(admin, 'kept')
    paged = client(port, '127.0.0.4', 'paged')
    paged.send(Msg('CueV', version=0))
    paged.barrier()
    page = Msg('Cp2q', alertflag=True, uname='Admin', session='').add('!SnKy', '/127.0.0.4/*/guiclient')
    admin.send(page)
    wait_for_update(paged, lambda m: m.what_text() == 'Cp2q' and m.value('uname') == 'Admin', 'the first page')
    header, data = policy('Quiet', by_default=True, deny=(1 << CHAT) | (1 << PAGE))
    set_nodes(admin, [(D + 'policies/1', header), (D + 'policies/1/apdata', data)])
    mute = client(port, '127.0.0.3', 'mute')
    chat_line(mute, 'refused')
    mute.send(Msg('CueH', **{'!SnKy': 'chat'}))
    mute.barrier()
    equal(sorted(chat_sources(admin)), ['kept'], 'no line added, none removed')
    mute.send(Msg('Cp2q', alertflag=True, uname='Mute', session='').add('!SnKy', '/127.0.0.4/*/guiclient'))
    mute.barrier()
    admin.barrier()
    got = [m.value('uname') for m in paged.barrier() if m.what_text() == 'Cp2q']
    check('Mute' not in got, 'the refused page arrived')



EDIT_CUE_LISTS = 26


def object_rule(*ids):
    """An access-policy rule naming objects: one indexed block address set of one
    component, each id a range of itself (uint32 component count, uint32 byte length of
    the component's ranges, int16 first and last per range)."""
    ranges = b''.join(struct.pack('<hh', i, i) for i in ids)
    return struct.pack('<II', 1, len(ranges)) + ranges


def rule_policy(name, grant=0, deny=0, rules=(), priority=None):
    """A policy applied by default; `rules` maps privilege ids to the ids they name."""
    header, data = policy(name, by_default=True, grant=grant, deny=deny)
    if priority is not None:
        header.add('aph_pr', priority, 'FLOT')
    for privilege, ids in rules:
        data.add('apd_r%d' % privilege, object_rule(*ids), 'csi5')
    return header, data


def cue_lists_tree(c):
    """Path -> flattened payload of every cue list and entry (Messages compare by their bytes)."""
    both = tree(c, P + 'cuelists/*') | tree(c, P + 'cuelists/*/*')
    return {path: flatten(payload) for path, payload in both.items()}


def scenario_object_rules(port):
    """A rule that names single cue lists decides for those lists only, on every command
    that edits a list: the same edit of list 0 is taken, of list 3 refused ("!Pr6") and list
    3 left as it was. A pattern or a whole folder that reaches list 3 is refused whole. The
    rules combine as the policies' priorities say: a rule-limited grant above a denial of
    all lists opens only the lists it names."""
    admin = client(port, '127.0.0.2', 'admin')
    for n in (0, 3):
        set_nodes(admin, [(D + 'cuelists/%d' % n, obj('List %d' % n, 'dbob'))])
        cmd(admin, 'CueC', **{'!SnKy': D + 'cuelists/%d' % n, 'append': [Msg('dboc', ce_cueid=1), Msg('dboc', ce_cueid=2)]})

    def edits(n):
        """Edits of list n, one per command that edits a list, each as a client sends it."""
        path = D + 'cuelists/%d' % n
        subtree = Msg(0).add('data', obj('Uploaded', 'dbob'))
        return (
            ('set the list', Msg('CueB').add(path, obj('Renamed', 'dbob'))),
            ('set an entry', Msg('CueB').add(path + '/I0', Msg('dboc', ce_cueid=2))),
            ('insert an entry', Msg('CueC', **{'!SnKy': path}).add('append', Msg('dboc', ce_cueid=1))),
            # A reorder names its path as the storage protocol does, under "svproj/".
            ('reorder its entries', Msg('CueD').add(P + 'cuelists/%d/I1' % n, 'I0')),
            ('duplicate an entry', Msg('CueF', **{'!SnKy': path + '/I0'})),
            ('remove an entry', Msg('CueH', **{'!SnKy': path + '/I1'})),
            ('upload the list', Msg('CueI').add(path, subtree)),
            ('add the new cue to it', Msg('CueM', **{'!SnKy': path})),
        )

    def refused(c, command):
        c.send(command)
        return '!Pr6' in [m.what_text() for m in c.barrier()]

    header, data = rule_policy('Operator', deny=1 << EDIT_CUE_LISTS, rules=[(EDIT_CUE_LISTS, (3,))])
    set_nodes(admin, [(D + 'policies/1', header), (D + 'policies/1/apdata', data)])
    a = client(port, '127.0.0.3', 'a')
    for (label, on0), (_, on3) in zip(edits(0), edits(3)):
        check(not refused(a, on0), label + ': list 0 refused')
        before = cue_lists_tree(admin)
        check(refused(a, on3), label + ': list 3 taken')
        after = cue_lists_tree(admin)
        equal({k: v for k, v in after.items() if '/3' in k}, {k: v for k, v in before.items() if '/3' in k},
              label + ': list 3 changed')
    # Reaching list 3 among others refuses the whole command: list 0 stays too.
    for label, command in (('every list by pattern', Msg('CueH', **{'!SnKy': D + 'cuelists/*'})),
                           ('the folder', Msg('CueH', **{'!SnKy': D + 'cuelists'})),
                           ('every entry of every list', Msg('CueH', **{'!SnKy': D + 'cuelists/*/*'}))):
        before = cue_lists_tree(admin)
        check(refused(a, command), label + ': taken')
        equal(cue_lists_tree(admin), before, label + ': a list changed')
    check(not refused(a, Msg('CueH', **{'!SnKy': D + 'cuelists/0/*'})), 'the entries of list 0 refused')

    # Highest priority first: a grant of list 0 alone above a denial of every list.
    deny_all = rule_policy('Nobody', deny=1 << EDIT_CUE_LISTS)
    only0 = rule_policy('List 0 only', grant=1 << EDIT_CUE_LISTS, rules=[(EDIT_CUE_LISTS, (0,))], priority=1.0)
    set_nodes(admin, [(D + 'policies/1', deny_all[0]), (D + 'policies/1/apdata', deny_all[1]),
                      (D + 'policies/2', only0[0]), (D + 'policies/2/apdata', only0[1])])
    check(not refused(a, Msg('CueB').add(D + 'cuelists/0', obj('Zero', 'dbob'))), 'the granted list 0 refused')
    check(refused(a, Msg('CueB').add(D + 'cuelists/3', obj('Three', 'dbob'))), 'list 3 taken past the grant')
    check(refused(a, Msg('CueB').add(D + 'cuelists/5', obj('Five', 'dbob'))), 'a new list 5 taken past the grant')


def scenario_deny_cue_list_3(port):
    """Makes cue list 3 and a policy, applied by default, that denies editing it alone."""
    admin = client(port, '127.0.0.2', 'admin')
    set_nodes(admin, [(D + 'cuelists/3', obj('List 3', 'dbob'))])
    header, data = rule_policy('Operator', deny=1 << EDIT_CUE_LISTS, rules=[(EDIT_CUE_LISTS, (3,))])
    set_nodes(admin, [(D + 'policies/1', header), (D + 'policies/1/apdata', data)])
    check('default/policies/1/apdata' in tree(admin, P + 'policies/*/*'), 'the policy is stored')


def scenario_trajectory_edits(port, trajectory, keys):
    """Beside a trajectory editor: moves the second of the editor's nodes (keys "a,b,c",
    each 1000 ms at pan 0) to pan 0.5 from outside, then, after the editor dragged it back
    down to pixel row 112 (pan about 0.01), checks the nodes the server holds: exactly these
    three, each 1000 ms with divergence and level 0, and only the dragged one changed."""
    c = client(port)
    keys = keys.split(',')
    base = D + 'traj/%s/' % trajectory

    def node(pan, name):
        m = obj(name, what='dbok')
        for v in (1000.0, pan, 0.0, 0.0):
            m.add('d', v, 'FLOT')
        return m
    set_nodes(c, [(base + 'I' + keys[1], node(0.5, 'N1'))])
    go()
    f32 = lambda v: struct.unpack('<f', struct.pack('<f', v))[0]  # noqa: E731
    # Row 112 of 200 plot rows below row 13, as single-precision steps: 1 - 99/200, then 2p - 1.
    position = f32(1.0 - f32(99.0 / 200.0))
    dragged = f32(f32(2.0 * position) - 1.0)
    held = tree(c, P + 'traj/%s/*' % trajectory)
    equal(sorted(held), sorted('default/traj/%s/I%s' % (trajectory, k) for k in keys), 'exactly the three nodes')
    for k, pan in zip(keys, (0.0, dragged, 0.0)):
        equal(held['default/traj/%s/I%s' % (trajectory, k)].values('d', 'FLOT'), [1000.0, pan, 0.0, 0.0],
              'node I%s after the drag' % k)


if __name__ == '__main__':
    sys.exit(run_scenario(globals()))
