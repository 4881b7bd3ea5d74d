# cue_peer.py — independent Python clients of the cue project session, written from the protocol.
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from msgkit_wire import Msg, check, equal, run_scenario  # noqa: E402
from cue_commands import client, cmd, obj, set_nodes, tree  # noqa: E402,F401

D = 'svproj/default/'


def full_prefix(c):
    """The full path of the project session's node ("/<host>/<id>/svproj")."""
    c.send(Msg('!Pc5', **{'!SnKy': 'svproj'}))
    for m in c.barrier():
        for name in m.names('MSGG'):
            return name
    raise AssertionError('no project node')


def wait_for(c, condition, text):
    for _ in range(500):
        if condition():
            return
        c.barrier()
    raise AssertionError('never happened: ' + text)


def local_now_micros():
    t = time.time()
    return int((t + time.localtime(t).tm_gmtoff) * 1000000)


# ---------------------------------------------------------------------------------------

def scenario_ids_and_names(port):
    a = client(port)
    cmd(a, 'CdIo', undotitle='New')
    set_nodes(a, [(D + 'cues/', obj(autoname='Cue')), (D + 'cues/', obj(autoname='Cue'))])
    set_nodes(a, [(D + 'cuelists/%lgid=default_cues%', obj('List'))])
    cmd(a, 'CdIp')
    cues = tree(a, D + 'cues/*')
    equal(sorted(cues), ['default/cues/0', 'default/cues/1'], 'two new cues')
    equal(cues['default/cues/0'].value('o_name'), 'Cue 0', 'autoname of the first')
    equal(cues['default/cues/1'].values('autoname'), [], 'autoname is consumed')
    check('default/cuelists/1' in tree(a, D + 'cuelists/*'), 'token names the last id of the folder')
    # A path that names its node takes its own id into the automatic name.
    set_nodes(a, [(D + 'cues/9', obj(autoname='Named')), (D + 'cues/10', obj('Plain'))])
    named = tree(a, D + 'cues/*')
    equal(named['default/cues/9'].values('o_name'), ['Named 9'], 'autoname of a named path')
    equal(named['default/cues/9'].values('autoname'), [], 'autoname of a named path is consumed')
    equal(named['default/cues/10'].values('o_name'), ['Plain'], 'a named path without autoname is stored as it is')
    # Tokens outside a batch resolve nothing; a path without "/" is taken as it is.
    set_nodes(a, [(D + 'maps/%lgid=default_cues%', obj('x')), (D + 'undo', obj('u')),
                  (D + 'notes/%clientip%', obj('n'))])
    equal(list(tree(a, D + 'maps/*')), [], 'token outside a batch')
    check('default/undo' in tree(a, D + '*'), 'fixed path kept')
    check('default/notes/127.0.0.2' in tree(a, D + 'notes/*'), 'client address token')
    # Free ids skip both forms of a child name: 5 and I6 taken, the counter at 5.
    cmd(a, 'CueC', **{'!SnKy': D + 'traj', 'append': [Msg('dbok')] * 5})
    set_nodes(a, [(D + 'traj/5', obj('five')), (D + 'traj/I6', obj('six'))])
    set_nodes(a, [(D + 'traj/', obj(autoname='T'))])
    equal(tree(a, D + 'traj/7').get('default/traj/7', Msg(0)).values('o_name'), ['T 7'], 'search from 5 gives 7')


def scenario_duplicates(port):
    a = client(port)
    rows = [(1, 'Mix', 'Mix #2'), (2, 'Mix5', 'Mix5 #2'), (4, '12', '13'), (5, 'Solo #7', 'Solo #2')]
    set_nodes(a, [(D + 'cues/%d' % i, obj(name, dates=[11, 22], o_per=5)) for i, name, _ in rows])
    cmd(a, 'CueF', **{'!SnKy': D + 'cues/*'})
    cues = tree(a, D + 'cues/*')
    by_name = {p.value('o_name'): (path, p) for path, p in cues.items()}
    for i, old, new in rows:
        check(new in by_name, 'copy of %s named %s: %r' % (old, new, sorted(by_name)))
        path, copy = by_name[new]
        check(path != 'default/cues/%d' % i, 'copy has a new id')
        equal(copy.values('o_per'), [], 'no o_per on the copy of ' + old)
        check(copy.values('o_cdate', 'LLNG')[0] > 1000, 'new creation time')
        equal(cues['default/cues/%d' % i].values('o_per'), [5], 'original keeps o_per')
    # Last match first: the copy of cue 5 took the first free id.
    equal(by_name['Solo #2'][0], 'default/cues/0', 'reverse order')
    # In an ordered parent the copy stands right before its original.
    cmd(a, 'CueC', **{'!SnKy': D + 'cuelists/1', 'append': [Msg('dboc', ce_cueid=1), Msg('dboc', ce_cueid=2)]})
    cmd(a, 'CueF', **{'!SnKy': D + 'cuelists/1/I1'})
    a.send(Msg('!Pc5', **{'!SnKy': D + 'cuelists/1'}))
    index = [v for m in a.barrier() if m.what_text() == '!Pr4' for n in m.names() for v in m.values(n)]
    entries = [v.split(':', 1)[1] for v in index if v.startswith('i')]
    equal(len(entries), 3, 'three entries %r' % index)
    equal(entries[0], 'I0', 'first stays')
    equal(entries[2], 'I1', 'original last')


def scenario_use_counts(port):
    a = client(port)
    set_nodes(a, [(D + 'subcues/7', obj('Sub', dates=[0, 0], o_uc=99)), (D + 'cues/3', obj('Cue', dates=[5, 5]))])
    equal(tree(a, D + 'subcues/7')['default/subcues/7'].values('o_uc'), [], 'wrong count fixed at once')
    set_nodes(a, [(D + 'cues/3/0', Msg('dbof', se_scid=7)), (D + 'cues/3/1', Msg('dbof', se_scid=7))])
    equal(tree(a, D + 'subcues/7')['default/subcues/7'].values('o_uc'), [2], 'two entries use subcue 7')
    cmd(a, 'CdIo', undotitle='Link')
    cmd(a, 'CueC', **{'!SnKy': D + 'cuelists/4', 'append': Msg('dboc', ce_cueid=3)})
    equal(tree(a, D + 'cues/3')['default/cues/3'].values('o_uc'), [], 'counts wait for the batch end')
    cmd(a, 'CdIp')
    equal(tree(a, D + 'cues/3')['default/cues/3'].values('o_uc'), [1], 'flushed at the batch end')
    cmd(a, 'CueH', **{'!SnKy': D + 'cuelists/4/*'})
    equal(tree(a, D + 'cues/3')['default/cues/3'].values('o_uc'), [], 'count gone with the entry')
    # A node outside the project, made where an entry was just removed, is no entry.
    set_nodes(a, [(D + 'subcues/8', obj('Sub8', dates=[0, 0])), (D + 'cues/9', obj('Cue9')),
                  ('svproj/other/cues/9', obj('Elsewhere'))])
    set_nodes(a, [(D + 'cues/9/0', Msg('dbof', se_scid=8))])
    equal(tree(a, D + 'subcues/8')['default/subcues/8'].values('o_uc'), [1], 'the entry uses subcue 8')
    cmd(a, 'CueH', **{'!SnKy': D + 'cues/9/0'})
    set_nodes(a, [('svproj/other/cues/9/0', Msg('dbof', se_scid=8))])
    equal(tree(a, D + 'subcues/8')['default/subcues/8'].values('o_uc'), [], 'only entries of the project count')


def scenario_forced_notify(port):
    a = client(port)
    set_nodes(a, [(D + 'subcues/7', obj('Sub', dates=[0, 0]))])
    a.send(Msg('!Pc1', **{'SUBSCRIBE:svproj/default/*/*': True, 'SUBSCRIBE:svproj/default/cues/*/*': True,
                          '!SnQs': True}))
    got = set_nodes(a, [(D + 'cues/3/0', Msg('dbof', se_scid=7))], suppressreply=True)
    paths = [n.split('/svproj/', 1)[1] for m in got if m.what_text() == '!Pr2' for n in m.names('MSGG')]
    check('default/cues/3/0' not in paths, 'own change suppressed: %r' % paths)
    check('default/subcues/7' in paths, 'the server\'s count update forced through: %r' % paths)


def scenario_cowkey(port):
    a = client(port)
    set_nodes(a, [(D + 'subcues/5', obj('Shared', dates=[1, 1])), (D + 'subcues/5/scd', Msg(0, v='old')),
                  (D + 'subcues/6', obj('Single', dates=[1, 1])), (D + 'subcues/6/scd', Msg(0, v='one'))])
    set_nodes(a, [(D + 'cues/1/0', Msg('dbof', se_scid=5)), (D + 'cues/2/0', Msg('dbof', se_scid=5)),
                  (D + 'cues/3/0', Msg('dbof', se_scid=5)), (D + 'cues/4/0', Msg('dbof', se_scid=6))])
    set_nodes(a, [(D + 'subcues/5/scd', Msg(0, v='new'))], cowkey='cues/2/0')
    cues = tree(a, D + 'cues/*/*')
    equal(cues['default/cues/2/0'].value('se_scid'), 5, 'the keyed entry keeps the edited subcue')
    moved = {cues['default/cues/1/0'].value('se_scid'), cues['default/cues/3/0'].value('se_scid')}
    equal(len(moved), 1, 'both others move to one copy')
    copy = moved.pop()
    check(copy not in (5, 6), 'a new subcue')
    subs = tree(a, D + 'subcues/*')
    data = tree(a, D + 'subcues/*/scd')
    equal(data['default/subcues/%d/scd' % copy].value('v'), 'old', 'copy holds the old content')
    equal(data['default/subcues/5/scd'].value('v'), 'new', 'edited subcue has the new content')
    equal(subs['default/subcues/%d' % copy].value('o_name'), 'Shared', 'copy keeps the name')
    equal(subs['default/subcues/5'].value('o_name'), 'Shared #2', 'edited subcue gets a unique name')
    # Used once: edited in place.
    set_nodes(a, [(D + 'subcues/6/scd', Msg(0, v='two'))], cowkey='cues/4/0')
    equal(len(tree(a, D + 'subcues/*')), len(subs), 'no copy for a single user')


def scenario_dirty(port):
    a = client(port, '127.0.0.2', 'a')
    b = client(port, '127.0.0.3', 'b')
    b.barrier()
    set_nodes(a, [(D + 'cues/1', obj('C'))])
    wait_for(a, lambda: {'dirty/127.0.0.2', 'dirty/127.0.0.3'} <= set(tree(a, 'svproj/dirty/*')), 'both dirty')
    # Marks that are there stay as they are: further changes tell nobody of them again.
    watcher = client(port, '127.0.0.3', 'watcher')
    watcher.send(Msg('!Pc1', **{'!SnQs': True}).add('SUBSCRIBE:svproj/dirty/*', True))
    watcher.barrier()
    for name in ('C2', 'C3'):
        set_nodes(a, [(D + 'cues/1', obj(name))])
        a.barrier()
    marks_heard = [n for m in watcher.barrier() if m.what_text() == '!Pr2' for n in m.names('MSGG')]
    equal(marks_heard, [], 'marks stored again')
    # A host that arrives once every other one has its mark gets its own at the next change.
    late = client(port, '127.0.0.4', 'late')
    late.barrier()
    set_nodes(a, [(D + 'cues/1', obj('C4'))])
    wait_for(a, lambda: 'dirty/127.0.0.4' in tree(a, 'svproj/dirty/*'), 'late host dirty')
    set_nodes(a, [(D + 'cues/1', obj('C5'))])  # every other host has its mark: none made
    a.barrier()
    # A client leaving as its host's only session clears that host's mark.
    cmd(a, 'CdIs')
    wait_for(a, lambda: 'dirty/127.0.0.2' not in tree(a, 'svproj/dirty/*'), 'a clean')
    check('dirty/127.0.0.3' in tree(a, 'svproj/dirty/*'), 'b still dirty')
    # A mark cleared is made again by the next change from another host.
    set_nodes(b, [(D + 'cues/1', obj('C6'))])
    wait_for(a, lambda: 'dirty/127.0.0.2' in tree(a, 'svproj/dirty/*'), 'a dirty again')
    cmd(a, 'CdIs')
    set_nodes(a, [(D + 'cues/2', obj('C'))], nodirty=True)
    set_nodes(a, [('svproj/log/x', obj('C'))])
    a.send(Msg('CueC', **{'!SnKy': 'chat', 'nodirty': True}).add('append', obj('Chat line', what='dbo|')))
    a.barrier()
    marks = set(tree(a, 'svproj/dirty/*'))
    check('dirty/127.0.0.2' not in marks and 'dirty/127.0.0.3' in marks, 'no mark from nodirty or the log: %r' % marks)


def scenario_log_indicators(port):
    a = client(port, '127.0.0.2', 'a')
    b = client(port, '127.0.0.3', 'b')
    c = client(port, '127.0.0.4', 'c')
    b.barrier()
    c.barrier()
    entries = [Msg('dbos', o_name='info', le_sev=4), Msg('dbos', o_name='bad', le_sev=2)]
    for e in entries:
        e.fields['le_sev'][0] = 'BYTE'
    # c has a worse entry still unseen.
    set_nodes(a, [('svproj/logi/127.0.0.4', Msg('dbos', o_name='older').add('le_sev', 1, 'BYTE'))])
    cmd(a, 'CueC', **{'!SnKy': 'svproj/log', 'append': entries})
    logi = tree(a, 'svproj/logi/*')
    equal(logi['logi/127.0.0.3'].value('o_name'), 'bad', 'other host gets the error')
    equal(logi['logi/127.0.0.4'].value('o_name'), 'older', 'a critical entry stays')
    check('logi/127.0.0.2' not in logi, 'the writer\'s host gets none')
    log = tree(a, 'svproj/log/*')
    equal(sorted(e.value('le_src') for e in log.values()), [0x7F000002] * 2, 'source is the writer')


def scenario_log_trim(port):
    a = client(port)
    cmd(a, 'CueC', **{'!SnKy': 'svproj/log', 'append': [Msg('dbos', o_name='e%d' % i) for i in range(1050)]})
    wait_for(a, lambda: len(tree(a, 'svproj/log/*')) == 1000, 'trimmed to 1000')
    names = {p.value('o_name') for p in tree(a, 'svproj/log/*').values()}
    check('e49' not in names and 'e50' in names and 'e1049' in names, 'the 50 oldest went')


def scenario_server_log_lines(port):
    a = client(port)
    cmd(a, 'CdIp')  # no batch open: ignored and logged
    def found():
        return [p for p in tree(a, 'svproj/log/*').values() if 'without an open batch' in p.value('o_name')]
    wait_for(a, lambda: found(), 'warning in the log')
    entry = found()[0]
    equal(entry.value('le_sev', 'BYTE'), 3, 'warning severity')
    equal(entry.value('le_src'), -3, 'the server wrote it')


def scenario_deletion(port):
    a = client(port)
    a.send(Msg('!Pc1', **{'SUBSCRIBE:svproj/default/cues/*': True, '!SnQs': True}))
    set_nodes(a, [(D + 'cues/1', obj('One')), (D + 'cues/2', obj('Two'))])
    cmd(a, 'CueC', **{'!SnKy': D + 'cuelists/4', 'append': Msg('dboc', ce_cueid=1)})
    prefix = full_prefix(a)
    a.send(Msg('CueH', checkrefs='cues').add('!SnKy', D + 'cues/1').add('!SnKy', D + 'cues/2'))
    got = a.barrier()
    whats = [m.what_text() for m in got]
    check('Cres' in whats and '!Pr2' in whats and whats.index('!Pr2') < whats.index('Cres'), 'removal first: %r' % whats)
    res = got[whats.index('Cres')]
    equal(res.value('odcnt'), 2, 'objects named')
    equal(res.value('checkrefs').value('checkrefs'), 'cues', 'kind')
    equal(res.value(prefix + '/default/cues/1'), prefix + '/default/cuelists/4/I0', 'referring entry')
    equal(sorted(tree(a, D + 'cues/*')), ['default/cues/1'], 'used cue stays')
    # Remove mode: references first, then the objects.
    a.send(Msg('CueH', removerefs='cues').add('!SnKy', D + 'cues/1'))
    equal([m.what_text() for m in a.barrier() if m.what_text() == 'Cres'], [], 'no answer in remove mode')
    equal(tree(a, D + 'cues/*'), {}, 'cue removed')
    equal(tree(a, D + 'cuelists/4/*'), {}, 'entry removed')
    # Index sets: a slot that used the set points nowhere, the type stays.
    slot = Msg(0, sss_iuh=True, sss_id=8)
    stdata = Msg('dbor', cps_cs=Msg(0, slot0=slot))
    for v in (8, 3, 8):
        stdata.add('cps_ps', v)
    set_nodes(a, [(D + 'csets/8', obj('Set')), (D + 'stypes/2/stdata', stdata)])
    set_nodes(a, [(D + 'psets/8', obj('P'))])
    a.send(Msg('CueH', removerefs='csets').add('!SnKy', D + 'csets/8'))
    a.barrier()
    data = tree(a, D + 'stypes/2/stdata')['default/stypes/2/stdata']
    equal(data.values('cps_ps'), [8, 3, 8], 'an index set id leaves the control-point sets alone')
    a.send(Msg('CueH', removerefs='psets').add('!SnKy', D + 'psets/8'))
    a.barrier()
    data = tree(a, D + 'stypes/2/stdata')['default/stypes/2/stdata']
    equal(data.value('cps_cs').value('slot0').value('sss_id'), -1, 'slot cleared')
    equal(data.values('cps_ps'), [3], 'both pset references deleted')
    equal(tree(a, D + 'csets/*'), {}, 'set removed')


def scenario_queries(port):
    a = client(port)
    a.send(Msg('CueQ', **{'!SnKy': D + 'cues/*'}))
    equal([(m.what_text(), m.names()) for m in a.barrier()], [('Crer', [])], 'empty answer')
    set_nodes(a, [(D + 'subcues/1', obj('A', what='dboe', sc_tstr='A')), (D + 'subcues/1/scd', Msg(0, a=1)),
                  (D + 'subcues/2', obj('X', what='dboe', sc_type=1, sc_tstr='X')), (D + 'subcues/2/scd', Msg(1)),
                  (D + 'subcues/3', obj('B', what='dboe', sc_type=3, sc_tstr='B')), (D + 'subcues/3/scd', Msg(3))])
    set_nodes(a, [(D + 'cues/9/0', Msg('dbof', se_scid=1)), (D + 'cues/9/1', Msg('dbof', se_scid=2)),
                  (D + 'cues/9/2', Msg('dbof', se_scid=3)), (D + 'cues/9/3', Msg('dbof', se_scid=1))])
    a.send(Msg('CueQ', **{'!SnKy': D + 'cues/9'}))
    crer = a.expect('Crer').value('9')
    equal(sorted(crer.names()), ['A', 'B'], 'mixer and deck subcues by type text')
    equal(crer.values('A'), [0, 3], 'entry numbers in entry order')
    a.barrier()
    a.send(Msg('Cue`', requestID=77, **{'!SnKy': D + 'cues/9'}))
    reply = a.expect('Cre|')
    equal(reply.value('requestID'), 77, 'request fields kept')
    per = reply.value('9')
    equal(sorted(per.value('entries').names()), ['0', '1', '2', '3'], 'entries by number')
    equal(sorted(per.value('subcues').names()), ['1', '2', '3'], 'each subcue once')
    equal(per.value('subcuedata').value('1').value('a'), 1, 'subcue data')
    a.barrier()
    set_nodes(a, [(D + 'stypes/1', Msg('dboq', o_name='A'))])
    cmd(a, 'Cuea', **{'!SnKy': D + 'cues/9/*'})
    equal(sorted(tree(a, D + 'cues/9/*')), ['default/cues/9/1', 'default/cues/9/2'], 'entries of type A removed')


def scenario_replies_and_rights(port):
    a = client(port)
    a.send(Msg('Cuez', keep='me', n=3))
    back = a.expect('Cuez')
    equal((back.value('keep'), back.value('n')), ('me', 3), 'unknown code comes back unchanged')
    a.barrier()
    cmd(a, 'TstD', priv=25)
    a.send(Msg('CueB', **{D + 'cues/1': obj('X')}))
    refused = a.expect('!Pr6')
    equal(refused.value('!Rjct').what_text(), 'CueB', 'refused command returned')
    a.barrier()
    equal(tree(a, D + 'cues/*'), {}, 'nothing stored')
    set_nodes(a, [(D + 'cuelists/1', obj('L'))])
    check('default/cuelists/1' in tree(a, D + 'cuelists/*'), 'other folders still writable')
    # Each command needs the privileges of the paths it names, whatever the one before named.
    a.send(Msg('CueB', **{D + 'cues/1': obj('X')}))
    a.expect('!Pr6')
    a.barrier()
    set_nodes(a, [(D + 'cuelists/2', obj('L2')), (D + 'cuelists/3', obj('L3'))])
    a.send(Msg('CueB', **{D + 'cuelists/2': obj('L2'), D + 'cues/3': obj('X')}))
    a.expect('!Pr6')
    a.barrier()
    equal(tree(a, D + 'cues/*'), {}, 'nothing stored after a permitted edit either')
    a.send(Msg('CueH', **{'!SnKy': D + '*/1'}))
    a.expect('!Pr6')
    a.barrier()
    check('default/cuelists/1' in tree(a, D + 'cuelists/*'), 'a wildcard folder needs every right')


def scenario_pointer_refused(port):
    a = client(port)
    b = client(port, '127.0.0.3')
    b.barrier()
    m = Msg('CueC', **{'!SnKy': D + 'cuelists/1', 'append': Msg('dboc')})
    m.add('csirp', b'\x00' * 8, 'PNTR')
    a.send(m)
    check(a.wait_closed(), 'a pointer from the wire drops the sender')
    equal(tree(b, D + 'cuelists/*/*'), {}, 'nothing inserted')


def scenario_newest_gui_client(port):
    a1 = client(port, '127.0.0.2', 'a1')
    a2 = client(port, '127.0.0.2', 'a2')
    c = client(port, '127.0.0.3', 'c')
    cmd(a1, 'CueV')
    cmd(a2, 'CueV')
    a1.barrier()  # a1 spoke last
    cmd(c, 'CueW', ip=0x7F000002)
    cmd(c, 'CueW', ip=0x7F000002, msgs=Msg('Hiya', n=1))
    equal([m.what_text() for m in a1.barrier()], ['Hiya'], 'newest of the host gets it')
    equal(a2.barrier(), [], 'only once per host')


def scenario_populate(port):
    a = client(port)
    set_nodes(a, [(D + 'cues/1', obj('Kept', dates=[7, 8])), (D + 'cues/1/0', Msg('dbof', se_scid=2)),
                  (D + 'subcues/2', obj('S', dates=[7, 8]))])
    cmd(a, 'CueC', **{'!SnKy': 'svproj/log', 'append': Msg('dbos', o_name='before')})


def scenario_restored(port):
    a = client(port)
    cues = tree(a, D + 'cues/*')
    equal(cues['default/cues/1'].value('o_name'), 'Kept', 'project kept')
    equal(tree(a, D + 'subcues/2')['default/subcues/2'].value('o_uc'), 1, 'counts rebuilt')
    log = [p for _, p in sorted(tree(a, 'svproj/log/*').items(), key=lambda kv: int(kv[0].rsplit('I', 1)[1]))]
    equal([p.value('o_name') for p in log][:1], ['before'], 'old entry kept')
    reset = [p for p in log if 'resetting itself' in p.value('o_name')]
    equal(len(reset), 1, 'one reset entry')
    equal(reset[0].value('o_name'),
          'Automation daemon (cued) has lost its connection to zebtpcomd and is now resetting itself!', 'text')
    equal((reset[0].value('le_sev', 'BYTE'), reset[0].value('le_src')), (1, -3), 'critical, from the server')


def scenario_stamps(port):
    a = client(port)
    a.send(Msg('!Pc1', **{'SUBSCRIBE:svproj/default/cues/3': True, '!SnQs': True}))
    set_nodes(a, [(D + 'cues/3', obj('C', dates=[0, 0])), (D + 'cues/4', obj('D', dates=[0, 0]))])
    before = local_now_micros()
    cmd(a, 'CdIo', undotitle='Edit')
    set_nodes(a, [(D + 'cues/3/0', Msg('dbof', se_scid=1))])
    got = set_nodes(a, [(D + 'cues/3/1', Msg('dbof', se_scid=1)), (D + 'cues/4', obj('D2', dates=[1, 1]))])
    equal([m for m in got if m.what_text() == '!Pr2'], [], 'no stamp of cue 3 inside the batch')
    got = cmd(a, 'CdIp')
    after = local_now_micros()
    updates = [m for m in got if m.what_text() == '!Pr2']
    equal(len(updates), 1, 'cue 3 stamped once at the end')
    cues = tree(a, D + 'cues/*')
    t3 = cues['default/cues/3'].values('o_cdate', 'LLNG')
    t4 = cues['default/cues/4'].values('o_cdate', 'LLNG')
    equal(t3[1], t4[1], 'one batch, one time')
    check(before - 2000000 <= t3[1] <= after + 2000000, 'the batch time in local time: %d..%d %d' % (before, after, t3[1]))
    check(t3[0] > 0, 'creation time filled')


def scenario_stamps_follow_the_object(port):
    a = client(port)

    def stamp(cue):
        return tree(a, D + 'cues/' + cue)['default/cues/' + cue].values('o_cdate', 'LLNG')[1]

    set_nodes(a, [(D + 'cues/5', obj('E', dates=[0, 0]))])
    stamps = [stamp('5')]
    for i in range(2):
        set_nodes(a, [(D + 'cues/5/0', Msg('dbof', se_scid=i))])
        stamps.append(stamp('5'))
    check(0 < stamps[0] < stamps[1] < stamps[2], 'each edit in a row stamps the cue: %r' % stamps)
    # Removed and made again: the new cue is the one stamped.
    cmd(a, 'CueH', **{'!SnKy': D + 'cues/5'})
    equal(tree(a, D + 'cues/*'), {}, 'cue removed')
    set_nodes(a, [(D + 'cues/5', obj('F', dates=[0, 0]))])
    made = stamp('5')
    set_nodes(a, [(D + 'cues/5/0', Msg('dbof', se_scid=1))])
    check(stamp('5') > made, 'the cue made again is stamped: %d after %d' % (stamp('5'), made))
    # Entries of three cues in one batch: each cue stamped once, at the batch time.
    set_nodes(a, [(D + 'cues/6', obj('G', dates=[0, 0])), (D + 'cues/7', obj('H', dates=[0, 0]))])
    before = [stamp(c) for c in ('5', '6', '7')]
    cmd(a, 'CdIo', undotitle='Edit')
    set_nodes(a, [(D + 'cues/6/0', Msg('dbof', se_scid=1)), (D + 'cues/7/0', Msg('dbof', se_scid=1)),
                  (D + 'cues/5/1', Msg('dbof', se_scid=1)), (D + 'cues/6/1', Msg('dbof', se_scid=1))])
    cmd(a, 'CdIp')
    after = [stamp(c) for c in ('5', '6', '7')]
    equal(len(set(after)), 1, 'one batch, one time: %r' % after)
    check(all(b < t for b, t in zip(before, after)), 'every cue of the batch stamped: %r then %r' % (before, after))


def scenario_stamps_off(port):
    a = client(port)
    set_nodes(a, [(D + 'cues/3', obj('C', dates=[0, 5]))])
    set_nodes(a, [(D + 'cues/3/0', Msg('dbof', se_scid=1))])
    t = tree(a, D + 'cues/3')['default/cues/3'].values('o_cdate', 'LLNG')
    check(t[0] > 0, 'creation time filled without the option')
    equal(t[1], 5, 'no change time without the option')


def scenario_recheck_without_key(port):
    a = client(port, '127.0.0.2', 'a')
    a.send(Msg('Cueq'))
    a.barrier()  # still served: without a table name nobody is dropped


# ---------------------------------------------------------------------------------------
# Undo and redo

def history(c, which='undo'):
    """The published "undo" or "redo" node's payload, or None."""
    return tree(c, D + which).get('default/' + which)


def index_order(c, path):
    c.send(Msg('!Pc5', **{'!SnKy': path}))
    index = [v for m in c.barrier() if m.what_text() == '!Pr4' for n in m.names() for v in m.values(n)]
    return [v.split(':', 1)[1] for v in index if v.startswith('i')]


def batch(c, title, *steps):
    if title is None:
        cmd(c, 'CdIo')
    else:
        cmd(c, 'CdIo', undotitle=title)
    for step in steps:
        step()
    cmd(c, 'CdIp')


def name_of(c, path):
    found = tree(c, D + path).get('default/' + path)
    return None if found is None else found.value('o_name')


def log_texts(c):
    return [p.value('o_name') for p in tree(c, 'svproj/log/*').values() if p.has('o_name')]


def scenario_undo_redo(port):
    a = client(port, '127.0.0.2', 'a')
    b = client(port, '127.0.0.3', 'b')
    batch(a, 'Make cue', lambda: set_nodes(a, [(D + 'cues/1', obj('One'))]))
    made = history(a)
    equal((made.value('undotitle'), made.value('undoowner')), ('Make cue', '127.0.0.2'), 'published step')
    batch(a, 'Rename', lambda: set_nodes(a, [(D + 'cues/1', obj('Uno')), (D + 'cues/1/0', Msg('dbof', se_scid=5))]))
    renamed = history(a)
    check(renamed.value('undotoken') != made.value('undotoken'), 'a new token per step')
    # Refused silently: old token, no token, another host with the right token.
    for who, fields in ((a, {'undotoken': made.value('undotoken')}), (a, {}),
                        (b, {'undotoken': renamed.value('undotoken')})):
        cmd(who, 'CueR', **fields)
        equal(name_of(a, 'cues/1'), 'Uno', 'not undone by %s %r' % (who.name, fields))
        equal(history(a, 'redo'), None, 'nothing to redo')
    # The whole batch is one step, reversed last change first.
    cmd(a, 'CueR', undotoken=renamed.value('undotoken'))
    equal(name_of(a, 'cues/1'), 'One', 'payload back')
    equal(tree(a, D + 'cues/1/*'), {}, 'created entry removed')
    redo = history(a, 'redo')
    equal((redo.value('undotitle'), redo.value('undoowner')), ('Rename', '127.0.0.2'), 'redo published')
    equal(history(a).value('undotitle'), 'Make cue', 'older step on top again')
    cmd(a, 'CueS', undotoken=redo.value('undotoken'))
    equal(name_of(a, 'cues/1'), 'Uno', 'redone')
    check('default/cues/1/0' in tree(a, D + 'cues/1/*'), 'entry back')
    equal(history(a, 'redo'), None, 'redo queue empty')
    # Undo a creation removes the node with its subtree; any new batch drops the redo.
    cmd(a, 'CueR', undotoken=history(a).value('undotoken'))
    cmd(a, 'CueR', undotoken=history(a).value('undotoken'))
    equal(tree(a, D + 'cues/*'), {}, 'cue gone')
    check(history(a, 'redo') is not None, 'redo there')
    batch(a, None, lambda: None)
    equal(history(a, 'redo'), None, 'an untitled batch drops the redo too')


def scenario_undo_rules(port):
    a = client(port, '127.0.0.2', 'a')
    batch(a, 'Make', lambda: set_nodes(a, [(D + 'cues/1', obj('One'))]))
    before = history(a)
    # A titled batch that changes nothing leaves no step.
    batch(a, 'Nothing', lambda: None)
    equal(history(a).fields, before.fields, 'undo node unchanged')
    cmd(a, 'CueR', undotoken=before.value('undotoken'))
    equal(tree(a, D + 'cues/*'), {}, 'the step before it is the newest')
    cmd(a, 'CueS', undotoken=history(a, 'redo').value('undotoken'))
    # Undo inside a batch is refused with a log line.
    cmd(a, 'CdIo', undotitle='Open')
    cmd(a, 'CueR', undotoken=history(a).value('undotoken'))
    cmd(a, 'CdIp')
    check(name_of(a, 'cues/1') == 'One', 'nothing undone inside the batch')
    wait_for(a, lambda: "Can't undo or redo from within a batch!" in log_texts(a), 'refusal logged')
    # An untitled step stays unpublished: the token shown belongs to the older step.
    shown = history(a)
    batch(a, None, lambda: set_nodes(a, [(D + 'cues/2', obj('Two'))]))
    cmd(a, 'CueR', undotoken=shown.value('undotoken'))
    check(name_of(a, 'cues/2') == 'Two' and name_of(a, 'cues/1') == 'One', 'untitled step blocks the undo')
    # Clearing forgets both sides.
    cmd(a, 'Cue[')
    equal((history(a), history(a, 'redo')), (None, None), 'history cleared')


def scenario_undo_index(port):
    a = client(port, '127.0.0.2', 'a')
    batch(a, 'List', lambda: cmd(a, 'CueC', **{'!SnKy': D + 'cuelists/1',
                                               'append': [Msg('dboc', ce_cueid=i) for i in (7, 8, 9)]}))
    order = index_order(a, D + 'cuelists/1')
    equal(len(order), 3, 'three entries')
    batch(a, 'Drop', lambda: cmd(a, 'CueH', **{'!SnKy': D + 'cuelists/1/' + order[1]}))
    equal(index_order(a, D + 'cuelists/1'), [order[0], order[2]], 'middle removed')
    cmd(a, 'CueR', undotoken=history(a).value('undotoken'))
    equal(index_order(a, D + 'cuelists/1'), order, 'back at its old position')
    cmd(a, 'CueS', undotoken=history(a, 'redo').value('undotoken'))
    equal(index_order(a, D + 'cuelists/1'), [order[0], order[2]], 'redone by position')
    cmd(a, 'CueR', undotoken=history(a).value('undotoken'))
    cmd(a, 'CueR', undotoken=history(a).value('undotoken'))
    equal(index_order(a, D + 'cuelists/1'), [], 'insertions undone')
    equal(tree(a, D + 'cuelists/1/*'), {}, 'entries removed')


def scenario_undo_trim(port):
    a = client(port, '127.0.0.2', 'a')
    big = 'x' * 40000
    for i in range(5):
        batch(a, 'Big %d' % i, lambda i=i: set_nodes(a, [(D + 'notes', obj('n', notes=big + str(i)))]))
    # One step alone above the limit stays.
    batch(a, 'Huge', lambda: set_nodes(a, [(D + 'notes', obj('n', notes='y' * 150000))]))
    batch(a, 'After', lambda: set_nodes(a, [(D + 'notes', obj('n', notes='z'))]))
    equal(history(a).value('undotitle'), 'After', 'newest published')


# ---------------------------------------------------------------------------------------
# Project transfer and merge

def fetch(c, **extra):
    c.send(Msg('CueK', **extra))
    reply = c.expect('Creq')
    c.barrier()
    return reply


def as_command(project, what):
    m = Msg(what)
    m.fields = dict(project.fields)
    return m


def kid(node, *names):
    for name in names:
        node = node.value('kids').value(name)
    return node


def scenario_project_roundtrip(port):
    a = client(port, '127.0.0.2', 'a')
    b = client(port, '127.0.0.3', 'b')
    batch(a, 'Make', lambda: set_nodes(a, [(D + 'cues/1', obj('One')), (D + 'notes', obj('N', notes=''))]),
          lambda: cmd(a, 'CueC', **{'!SnKy': D + 'cuelists/2', 'append': [Msg('dboc', ce_cueid=1)] * 2}))
    batch(a, 'Rename', lambda: set_nodes(a, [(D + 'cues/1', obj('Uno'))]))
    cmd(a, 'CueR', undotoken=history(a).value('undotoken'))
    wait_for(a, lambda: 'dirty/127.0.0.2' in tree(a, 'svproj/dirty/*'), 'a dirty')
    p = fetch(a, keep='me')
    equal(p.value('keep'), 'me', 'request fields come back')
    equal(p.value('proj_format'), 9, 'format')
    equal(p.values('data'), [], 'no payload of the project node')
    equal(kid(p, 'cues', '1').value('data').value('o_name'), 'One', 'tree in node-tree form')
    entries = kid(p, 'cuelists', '2').value('index').values('!SnKy')
    equal(len(entries), 2, 'index of the cue list')
    undos, redos = p.values('proj_undos'), p.values('proj_redos')
    equal([(u.what_text(), u.value('uop_lab')) for u in undos], [('Undo', 'Make')], 'undo steps')
    equal([(r.what_text(), r.value('uop_lab')) for r in redos], [('Undo', 'Rename')], 'redo steps')
    step = undos[0]
    equal(len(step.values('opc')), len(step.values('opp')), 'parallel op fields')
    equal(len(step.values('opc')), len(step.values('opm')), 'parallel op fields')
    wait_for(a, lambda: 'dirty/127.0.0.2' not in tree(a, 'svproj/dirty/*'), 'requester clean after fetching')
    old_tokens = {history(a).value('undotoken'), history(a, 'redo').value('undotoken')}
    # Another host loads it: same tree, the history now its own with fresh tokens.
    set_nodes(b, [(D + 'cues/9', obj('Gone'))])
    b.send(as_command(p, 'CueJ'))
    b.barrier()
    equal(sorted(tree(b, D + 'cues/*')), ['default/cues/1'], 'replaced, not added')
    equal(index_order(b, D + 'cuelists/2'), entries, 'index order kept')
    u, r = history(b), history(b, 'redo')
    equal((u.value('undotitle'), u.value('undoowner'), r.value('undotitle'), r.value('undoowner')),
          ('Make', '127.0.0.3', 'Rename', '127.0.0.3'), 'history owned by the loader')
    check(u.value('undotoken') not in old_tokens and r.value('undotoken') not in old_tokens, 'fresh tokens')
    wait_for(b, lambda: tree(b, 'svproj/dirty/*') == {}, 'everyone clean after a load')
    cmd(a, 'CueS', undotoken=r.value('undotoken'))
    equal(name_of(b, 'cues/1'), 'One', 'the old owner cannot redo')
    cmd(b, 'CueS', undotoken=r.value('undotoken'))
    equal(name_of(b, 'cues/1'), 'Uno', 'the loader can')
    # The same project again: same tree and history.
    again = fetch(b)
    b.send(as_command(again, 'CueJ'))
    b.barrier()
    equal(name_of(b, 'cues/1'), 'Uno', 'reloaded')
    equal(history(b).value('undotitle'), 'Rename', 'history reloaded')


def scenario_project_formats(port):
    a = client(port, '127.0.0.2', 'a')
    old = Msg('CueJ', kids=Msg(0, cues=Msg(0, kids=Msg(0, **{'4': Msg(0, data=obj('Old'))}))))
    a.send(old)
    a.barrier()
    equal(name_of(a, 'cues/4'), 'Old', 'format 0 loads')
    wait_for(a, lambda: 'Importing old project file format v0 (current file format version is v9)' in log_texts(a),
             'import line')
    newer = as_command(old, 'CueJ')
    newer.add('proj_format', 10)
    a.send(newer)
    a.barrier()
    wait_for(a, lambda: any(t.startswith('Unknown project file format version v10!!') for t in log_texts(a)),
             'newer format line')
    # A broken step empties the history only.
    broken = as_command(old, 'CueJ')
    broken.add('proj_format', 9)
    broken.add('proj_undos', Msg('Undo', opc=0, opp=D + 'cues/4', opm=Msg(0), uop_lab='Fine'))
    broken.add('proj_undos', Msg('Undo', opc=0))
    a.send(broken)
    a.barrier()
    equal(name_of(a, 'cues/4'), 'Old', 'project loaded')
    equal((history(a), history(a, 'redo')), (None, None), 'no history')
    # Steps that would reach outside the project, or match by pattern, are broken steps.
    for path in ('svproj/log', 'svproj/default/*', 'svproj/dirty/127.0.0.2'):
        hostile = as_command(old, 'CueJ')
        hostile.add('proj_format', 9)
        hostile.add('proj_undos', Msg('Undo', opc=0, opp=path, opm=Msg(0), uop_lab='Wipe'))
        a.send(hostile)
        a.barrier()
        equal(history(a), None, 'no step naming ' + path)


def scenario_refused_loads(port):
    """A load whose object tree is missing or does not restore is refused before anything
    is cleared: the project and its history stay, and the requester hears why ("!Pr3"
    with the command's code and a reason). A load with a tree still replaces the project."""
    a = client(port, '127.0.0.2', 'a')
    batch(a, 'Make', lambda: set_nodes(a, [(D + 'cues/1', obj('One'))]))
    made = history(a)
    check(made is not None, 'a step to keep')
    broken = (
        ('without kids', Msg('CueJ', proj_format=9)),
        ('kids of another type', Msg('CueJ', proj_format=9, kids='cues')),
        ('empty kids', Msg('CueJ', proj_format=9, kids=Msg(0))),
        ('kids holding no node', Msg('CueJ', proj_format=9, kids=Msg(0, cues=3))),
        ('nodes without data', Msg('CueJ', proj_format=9, kids=Msg(0, cues=Msg(0, kids=Msg(0))))),
    )
    for label, project in broken:
        a.send(project)
        reply = a.expect('!Pr3')
        equal(reply.value('!Rjct').what_text(), 'CueJ', label + ': the refusal names the load')
        check(reply.has('reason', 'CSTR'), label + ': the refusal says why')
        a.barrier()
        equal(name_of(a, 'cues/1'), 'One', label + ': the project stays')
        equal(history(a).value('undotoken'), made.value('undotoken'), label + ': the history stays')
    a.send(Msg('CueJ', proj_format=9, kids=Msg(0, cues=Msg(0, kids=Msg(0, **{'2': Msg(0, data=obj('Two'))})))))
    a.barrier()
    equal(sorted(tree(a, D + 'cues/*')), ['default/cues/2'], 'a load with a tree replaces the project')


def scenario_empty_payload_undo(port):
    a = client(port, '127.0.0.2', 'a')
    set_nodes(a, [(D + 'cues/1', Msg('dbod'))])
    batch(a, 'Fill', lambda: set_nodes(a, [(D + 'cues/1', obj('Full'))]))
    p = fetch(a)
    a.send(as_command(p, 'CueJ'))
    a.barrier()
    cmd(a, 'CueR', undotoken=history(a).value('undotoken'))
    found = tree(a, D + 'cues/1')
    check('default/cues/1' in found, 'a node that had no fields survives the undo')
    equal(found['default/cues/1'].values('o_name'), [], 'with its empty payload')
    # A file written before the mark keeps the old reading: an empty payload is "did not exist".
    p = fetch(a)
    undo = Msg('Undo', opc=0, opp=D + 'cues/1', opm=Msg(0), uop_lab='Old file')
    old = Msg('CueJ', kids=p.value('kids'), proj_format=9, proj_undos=undo)
    a.send(old)
    a.barrier()
    cmd(a, 'CueR', undotoken=history(a).value('undotoken'))
    equal(tree(a, D + 'cues/*'), {}, 'unmarked empty payload removes the node')


def merge(c, project):
    m = as_command(project, 'Cuee')
    c.send(m)
    return c.barrier()


def scenario_merge(port):
    a = client(port, '127.0.0.2', 'a')
    # Current project: cue 0 "Same", cue 1 "Mine", list 5 -> cue 1, notes.
    set_nodes(a, [(D + 'cues/0', obj('Same', dates=[1, 1])), (D + 'cues/1', obj('Mine')),
                  (D + 'notes', obj('N', notes='ours'))])
    cmd(a, 'CueC', **{'!SnKy': D + 'cuelists/5', 'append': Msg('dboc', ce_cueid=1)})
    # Incoming: cue 1 equals our cue 0 (mapped), cue 0 is new content (identified),
    # cue 3 is new and free, list 5 refers to cue 0.
    incoming = Msg('Cuee', proj_format=9, kids=Msg(0,
        cues=Msg(0, kids=Msg(0, **{'0': Msg(0, data=obj('Theirs')), '1': Msg(0, data=obj('Same', dates=[9, 9])),
                                   '3': Msg(0, data=obj('Free'))})),
        cuelists=Msg(0, kids=Msg(0, **{'5': Msg(0, data=obj('L'), kids=Msg(0, I0=Msg(0, data=Msg('dboc', ce_cueid=0))),
                                                index=Msg(0, **{'!SnKy': 'I0'}))})),
        notes=Msg(0, data=obj('N', notes='theirs'))))
    merge(a, incoming)
    cues = {p: m.value('o_name') for p, m in tree(a, D + 'cues/*').items()}
    equal(cues, {'default/cues/0': 'Same', 'default/cues/1': 'Mine', 'default/cues/2': 'Theirs',
                 'default/cues/3': 'Free'}, 'lowest free id for the conflict, equal cue mapped')
    lists = tree(a, D + 'cuelists/*/*')
    refs = sorted((p.rsplit('/', 2)[1], m.value('ce_cueid')) for p, m in lists.items())
    equal(refs, [('0', 2), ('5', 1)], 'incoming list renumbered and pointing at the new cue id')
    equal(tree(a, D + 'notes')['default/notes'].value('notes'),
          'ours\n\n--- Project Merge Boundary ---\n\ntheirs', 'notes joined')
    texts = log_texts(a)
    wait_for(a, lambda: 'PROJECT MERGE:  Re-identified [Cue 0] as [Cue 2] to resolve ID conflict.' in log_texts(a),
             'identified line')
    check('PROJECT MERGE:  Re-mapped [Cue 1] as [Cue 0] to resolve ID conflict.' in log_texts(a), 'mapped line')
    del texts


def scenario_merge_self_and_old(port):
    a = client(port, '127.0.0.2', 'a')
    set_nodes(a, [(D + 'cues/0', obj('A')), (D + 'subcues/4', obj('S')), (D + 'notes', obj('N', notes='x'))])
    cmd(a, 'CueC', **{'!SnKy': D + 'cuelists/1', 'append': Msg('dboc', ce_cueid=0)})
    before = {p: m.fields for p, m in tree(a, D + '*/*').items()}
    merge(a, fetch(a))
    after = {p: m.fields for p, m in tree(a, D + '*/*').items()}
    equal(sorted(after), sorted(before), 'no object added')
    for path in before:
        if path != 'default/notes':
            equal(after[path], before[path], 'unchanged ' + path)
    equal(tree(a, D + 'notes')['default/notes'].value('notes'), 'x\n\n--- Project Merge Boundary ---\n\nx',
          'only the notes doubled')
    old = fetch(a)
    old.fields['proj_format'] = ['LONG', [8]]
    a.send(as_command(old, 'Cuee'))
    refusal = a.recv()
    equal((refusal.what, refusal.fields), (0x43726580, {}), 'merge refusal')
    a.barrier()
    wait_for(a, lambda: any(t.startswith("Merging old projects isn't supported") for t in log_texts(a)), 'refusal line')


def scenario_transfer_rights(port):
    a = client(port, '127.0.0.2', 'a')
    set_nodes(a, [(D + 'cues/1', obj('One'))])
    cmd(a, 'TstD', priv=[1, 2])
    for what in ('CueJ', 'Cuee', 'Cue[', 'CueK'):
        a.send(Msg(what, proj_format=9, kids=Msg(0)))
        equal(a.expect('!Pr6').value('!Rjct').what_text(), what, what + ' refused')
        a.barrier()
    equal(name_of(a, 'cues/1'), 'One', 'nothing changed')


def scenario_populate_history(port):
    a = client(port, '127.0.0.2', 'a')
    batch(a, 'Make', lambda: set_nodes(a, [(D + 'cues/1', obj('Kept'))]))
    check(history(a) is not None, 'a step before the reset')


def scenario_restored_without_history(port):
    a = client(port, '127.0.0.2', 'a')
    equal(name_of(a, 'cues/1'), 'Kept', 'tree kept')
    equal((history(a), history(a, 'redo')), (None, None), 'history gone')


def scenario_merge_set_references(port):
    a = client(port, '127.0.0.2', 'a')
    set_nodes(a, [(D + 'psets/1', obj('P mine')), (D + 'csets/2', obj('C mine'))])
    slots = Msg(0)
    slots.add('in1', Msg(0, sss_iuh=True, sss_id=2))
    slots.add('in2', Msg(0, sss_iuh=False, sss_id=2))
    stdata = Msg('dbot', cps_ps=1, cps_cs=slots)
    incoming = Msg('Cuee', proj_format=9, kids=Msg(0,
        psets=Msg(0, kids=Msg(0, **{'1': Msg(0, data=obj('P theirs'))})),
        csets=Msg(0, kids=Msg(0, **{'2': Msg(0, data=obj('C theirs'))})),
        stypes=Msg(0, kids=Msg(0, **{'3': Msg(0, data=obj('T'), kids=Msg(0, stdata=Msg(0, data=stdata)))}))))
    merge(a, incoming)
    names = {p: m.value('o_name') for p, m in tree(a, D + '*/*').items() if m.has('o_name')}
    equal(names, {'default/psets/1': 'P mine', 'default/psets/0': 'P theirs', 'default/csets/2': 'C mine',
                  'default/csets/0': 'C theirs', 'default/stypes/0': 'T'}, 'conflicts renumbered, referrer too')
    data = tree(a, D + 'stypes/0/stdata')['default/stypes/0/stdata']
    equal(data.values('cps_ps'), [0], 'control-point set reference follows')
    selections = data.value('cps_cs')
    equal(selections.value('in1').value('sss_id'), 0, 'index-set slot follows')
    equal(selections.value('in2').value('sss_id'), 2, 'a slot that uses no index set stays')


if __name__ == '__main__':
    sys.exit(run_scenario(globals()))
