# cue_peer.py — independent Python clients of the cue project session, written from the protocol.
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from msgkit_wire import Client, Msg, check, equal  # noqa: E402

D = 'svproj/default/'


def client(port, host='127.0.0.2', name='client'):
    return Client(port, source=host, name=name)


def obj(name=None, dates=None, what='dbod', **fields):
    m = Msg(what)
    if name is not None:
        m.add('o_name', name)
    if dates is not None:
        for v in dates:
            m.add('o_cdate', v, 'LLNG')
    for k, v in fields.items():
        m.add(k, v)
    return m


def cmd(c, what, **fields):
    m = Msg(what)
    for k, v in fields.items():
        for item in (v if isinstance(v, list) else [v]):
            m.add(k, item)
    c.send(m)
    return c.barrier()


def set_nodes(c, nodes, **extra):
    m = Msg('CueB')
    for path, payload in nodes:
        m.add(path, payload)
    for k, v in extra.items():
        m.add(k, v)
    c.send(m)
    return c.barrier()


def tree(c, pattern):
    """Path below "svproj/" -> payload of every node matching `pattern` (relative)."""
    c.send(Msg('!Pc5', **{'!SnKy': pattern}))
    found = {}
    for m in c.barrier():
        if m.what_text() != '!Pr2':
            continue
        for name in m.names('MSGG'):
            found[name.split('/svproj/', 1)[1]] = m.value(name)
    return found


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
    set_nodes(a, [(D + 'cues/%d' % i, obj(name, [11, 22], o_per=5)) for i, name, _ in rows])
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
    set_nodes(a, [(D + 'subcues/7', obj('Sub', [0, 0], o_uc=99)), (D + 'cues/3', obj('Cue', [5, 5]))])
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


def scenario_forced_notify(port):
    a = client(port)
    set_nodes(a, [(D + 'subcues/7', obj('Sub', [0, 0]))])
    a.send(Msg('!Pc1', **{'SUBSCRIBE:svproj/default/*/*': True, 'SUBSCRIBE:svproj/default/cues/*/*': True,
                          '!SnQs': True}))
    got = set_nodes(a, [(D + 'cues/3/0', Msg('dbof', se_scid=7))], suppressreply=True)
    paths = [n.split('/svproj/', 1)[1] for m in got if m.what_text() == '!Pr2' for n in m.names('MSGG')]
    check('default/cues/3/0' not in paths, 'own change suppressed: %r' % paths)
    check('default/subcues/7' in paths, 'the server\'s count update forced through: %r' % paths)


def scenario_cowkey(port):
    a = client(port)
    set_nodes(a, [(D + 'subcues/5', obj('Shared', [1, 1])), (D + 'subcues/5/scd', Msg(0, v='old')),
                  (D + 'subcues/6', obj('Single', [1, 1])), (D + 'subcues/6/scd', Msg(0, v='one'))])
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
    # A client leaving as its host's only session clears that host's mark.
    cmd(a, 'CdIs')
    wait_for(a, lambda: 'dirty/127.0.0.2' not in tree(a, 'svproj/dirty/*'), 'a clean')
    check('dirty/127.0.0.3' in tree(a, 'svproj/dirty/*'), 'b still dirty')
    cmd(a, 'CdIs')
    set_nodes(a, [(D + 'cues/2', obj('C'))], nodirty=True)
    set_nodes(a, [('svproj/log/x', obj('C'))])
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
    set_nodes(a, [(D + 'cues/1', obj('Kept', [7, 8])), (D + 'cues/1/0', Msg('dbof', se_scid=2)),
                  (D + 'subcues/2', obj('S', [7, 8]))])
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
    set_nodes(a, [(D + 'cues/3', obj('C', [0, 0])), (D + 'cues/4', obj('D', [0, 0]))])
    before = local_now_micros()
    cmd(a, 'CdIo', undotitle='Edit')
    set_nodes(a, [(D + 'cues/3/0', Msg('dbof', se_scid=1))])
    got = set_nodes(a, [(D + 'cues/3/1', Msg('dbof', se_scid=1)), (D + 'cues/4', obj('D2', [1, 1]))])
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


def scenario_stamps_off(port):
    a = client(port)
    set_nodes(a, [(D + 'cues/3', obj('C', [0, 5]))])
    set_nodes(a, [(D + 'cues/3/0', Msg('dbof', se_scid=1))])
    t = tree(a, D + 'cues/3')['default/cues/3'].values('o_cdate', 'LLNG')
    check(t[0] > 0, 'creation time filled without the option')
    equal(t[1], 5, 'no change time without the option')


def scenario_recheck_without_key(port):
    a = client(port, '127.0.0.2', 'a')
    a.send(Msg('Cueq'))
    a.barrier()  # still served: without a table name nobody is dropped


SCENARIOS = {name[len('scenario_'):]: fn for name, fn in globals().items() if name.startswith('scenario_')}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in SCENARIOS:
        print('usage: cue_peer.py <%s> <port>' % '|'.join(sorted(SCENARIOS)))
        return 2
    SCENARIOS[sys.argv[1]](int(sys.argv[2]))
    print('OK')
    return 0


if __name__ == '__main__':
    sys.exit(main())
