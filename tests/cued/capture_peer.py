# capture_peer.py — independent Python clients that capture into cues, share, individualize and batch-edit subcues.
#
# Mixer-settings subcue data, written here from the archive layout, not from the server's code:
#   data: what-code 0 (or 'dbon'), one message "mpsd_ae" per entry;
#   entry: what-code 'csi5', raw "cpas" = the address pattern (uint32 component count, then
#     per component uint32 byte length and packed ranges, each uint32 first | last << 16,
#     little-endian), raw "ae_t" (enabled) or "ae_d" (disabled) = uint32 wait ms, uint32
#     fade ms, then the flattened value (kind byte, payload);
#   compressed data: the same what-code and one raw "_zlib" = "zlic" little-endian, uint32
#     expanded size, then a zlib stream of the flattened message.
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from cue_peer import D, client, cmd, obj, set_nodes, tree, wait_for  # noqa: E402
from msgkit_wire import Msg, check, equal, flatten, unflatten  # noqa: E402

INPUT, OUTPUT, LEVEL, MUTE = -114, -113, -94, -91


def pattern(*components):
    """An indexed-block address pattern; a component is a number or a (first, last) range."""
    out = [struct.pack('<I', len(components))]
    for c in components:
        first, last = c if isinstance(c, tuple) else (c, c)
        out.append(struct.pack('<II', 4, (first & 0xFFFF) | (last & 0xFFFF) << 16))
    return b''.join(out)


def base_set(*components):
    return Msg('csi5').add('cpas', pattern(*components), 'RAWT')


def float_value(x):
    return bytes([2]) + struct.pack('<f', x)


def entry(components, value, enabled=True, wait=0, fade=0):
    e = Msg('csi5').add('cpas', pattern(*components), 'RAWT')
    e.add('ae_t' if enabled else 'ae_d', struct.pack('<II', wait, fade) + value, 'RAWT')
    return e


def settings(*entries):
    m = Msg(0)
    for e in entries:
        m.add('mpsd_ae', e)
    return m


def level(n, x, enabled=True):
    return entry((INPUT, LEVEL, n), float_value(x), enabled)


def packed(m):
    flat = flatten(m)
    return Msg(m.what).add('_zlib', struct.pack('<II', 0x7A6C6963, len(flat)) + zlib.compress(flat), 'RAWT')


def inflated(m):
    raw = m.values('_zlib', 'RAWT')
    if not raw:
        return m
    magic, size = struct.unpack('<II', raw[0][:8])
    check(magic in (0x7A6C6962, 0x7A6C6963), 'block magic %#x' % magic)
    flat = zlib.decompressobj().decompress(raw[0][8:])
    equal(len(flat), size, 'expanded size')
    return unflatten(flat)


def entries_of(data):
    """(pattern bytes, enabled, target bytes) of each entry of inflated data."""
    out = []
    for e in inflated(data).values('mpsd_ae'):
        enabled = e.has('ae_t')
        out.append((e.value('cpas'), enabled, e.value('ae_t' if enabled else 'ae_d')))
    return out


def same_entries(stored, sent, text):
    equal(entries_of(stored), entries_of(sent), text)


def same_entry_set(stored, sent, text):
    """The same entries in any order (merging mixer values may reorder them)."""
    equal(sorted(entries_of(stored)), sorted(entries_of(sent)), text)


def cue_entries(c, cue):
    """Entry number -> subcue id of a cue."""
    return {int(p.rsplit('/', 1)[1]): m.value('se_scid')
            for p, m in tree(c, D + 'cues/%d/*' % cue).items()}


def subcues(c):
    """Subcue id -> header payload."""
    return {int(p.rsplit('/', 1)[1]): m for p, m in tree(c, D + 'subcues/*').items()}


def data_of(c, subcue):
    return tree(c, D + 'subcues/%d/scd' % subcue)['default/subcues/%d/scd' % subcue]


def log_texts(c):
    return [m.value('o_name') for m in tree(c, 'svproj/log/*').values() if m.has('o_name')]


def capture(c, keys, pairs, **extra):
    m = Msg('CueL')
    for k in keys:
        m.add('!SnKy', k)
    for type_text, data in pairs:
        m.add('ststr', type_text)
        m.add('capdata', data)
    for k, v in extra.items():
        for item in (v if isinstance(v, list) else [v]):
            m.add(k, item)
    c.send(m)
    return c.barrier()


def sub(name, **fields):
    """A subcue header."""
    return obj(name, what='dboe', **fields)


def two_cues(c):
    set_nodes(c, [(D + 'cues/1', obj('Cue A')), (D + 'cues/2', obj('Cue B'))])


MIX = settings(level(5, 0.5), level(6, 0.25))
DECK = settings(entry((OUTPUT, MUTE, 1), float_value(1.0)))
MIX2 = settings(level(5, 0.75))


# ---------------------------------------------------------------------------------------

def scenario_capture_shares_equal_data(port):
    a = client(port)
    two_cues(a)
    capture(a, [D + 'cues/1', D + 'cues/2'], [('Mix', MIX), ('Deck', Msg(3).add('mpsd_ae', level(9, 0.1)))])
    subs = subcues(a)
    equal(len(subs), 2, 'one subcue per capture, shared by both cues: %r' % subs)
    by_type = {h.value('sc_tstr'): i for i, h in subs.items()}
    equal(sorted(by_type), ['Deck', 'Mix'], 'type texts')
    mix, deck = by_type['Mix'], by_type['Deck']
    equal(subs[mix].value('o_name'), 'Cue A: Mix', 'named after the first cue and the type')
    equal((subs[mix].values('sc_type'), subs[deck].values('sc_type')), ([], [3]), 'type from the data, 0 left out')
    equal((subs[mix].value('o_uc'), subs[deck].value('o_uc')), (2, 2), 'each used by both cues')
    for cue in (1, 2):
        equal(sorted(cue_entries(a, cue).values()), sorted([mix, deck]), 'cue %d entries' % cue)
    same_entries(data_of(a, mix), MIX, 'stored data field by field')

    # Equal data again, plain or compressed, reuses the subcue; other data replaces by type.
    capture(a, [D + 'cues/1'], [('Mix', MIX)])
    capture(a, [D + 'cues/1'], [('Mix', packed(MIX))])
    equal(len(subcues(a)), 2, 'a plain and a compressed form of equal data are one subcue')
    capture(a, [D + 'cues/1'], [('Mix', MIX2)])
    subs = subcues(a)
    equal(len(subs), 3, 'different data is a new subcue')
    new = [i for i in subs if i not in (mix, deck)][0]
    equal(subs[new].value('o_name'), 'Cue A: Mix 2', 'second subcue for the target numbered')
    equal(sorted(cue_entries(a, 1).values()), sorted([new, deck]), 'the Mix entry repointed, not added')
    equal(subs[mix].value('o_uc'), 1, 'the old subcue keeps cue 2')
    same_entries(data_of(a, new), MIX2, 'new data stored')

    # Without replacing by type a second entry of the type is added, from the template.
    capture(a, [D + 'cues/2'], [('Mix', MIX2)], replacesubbytype=False,
            entries=Msg('dbof', se_scid=-1, note='from template'))
    entries = tree(a, D + 'cues/2/*')
    equal(len(entries), 3, 'a third entry in cue 2')
    added = [m for m in entries.values() if m.has('note')]
    equal([(m.value('note'), m.value('se_scid')) for m in added], [('from template', new)], 'template entry')


def uploaded(m):
    """Data as the upload to the frame engine simulator leaves it: the same entries plus the
    precomputed wait/fade and auto-select messages, and an instance mark inside an entry."""
    out = unflatten(flatten(m))
    out.values('mpsd_ae')[0].add('sss_iuh', 1)
    return out.add('__wf', Msg('ovtO').add('wf', 7)).add('__as', Msg('ovtE').add('as', 9))


def scenario_capture_reuses_uploaded_data(port):
    a = client(port)
    two_cues(a)
    # Each stored form of MIX that has been uploaded: plain and compressed.
    for subcue, stored in ((3, uploaded(MIX)), (4, packed(uploaded(DECK)))):
        set_nodes(a, [(D + 'subcues/%d' % subcue, sub('Stored %d' % subcue, sc_tstr='Mix')),
                      (D + 'subcues/%d/scd' % subcue, stored)])
    set_nodes(a, [(D + 'cues/1/0', Msg('dbof', se_scid=3)), (D + 'cues/1/1', Msg('dbof', se_scid=4))])
    capture(a, [D + 'cues/2'], [('Mix', MIX)])
    capture(a, [D + 'cues/2'], [('Mix', DECK)], replacesubbytype=False)
    subs = subcues(a)
    equal(sorted(subs), [3, 4], 'equal captures reuse the uploaded subcues: %r' % subs)
    equal(sorted(cue_entries(a, 2).values()), [3, 4], 'cue 2 points at both')
    equal((subs[3].value('o_uc'), subs[4].value('o_uc')), (2, 2), 'each used by both cues')
    capture(a, [D + 'cues/2'], [('Mix', MIX2)], replacesubbytype=False)
    equal(len(subcues(a)), 3, 'different data still gets its own subcue')


def scenario_capture_follows_renames_and_removals(port):
    a = client(port)
    two_cues(a)
    capture(a, [D + 'cues/1'], [('Mix', MIX)])
    capture(a, [D + 'cues/2'], [('Mix', MIX2)])
    equal({i: h.value('o_name') for i, h in subcues(a).items()}, {0: 'Cue A: Mix', 1: 'Cue B: Mix'}, 'first ids')
    # A renamed subcue counts for the next number.
    renamed = subcues(a)[0]
    renamed.fields['o_name'] = ['CSTR', ['Cue B: Mix 7']]
    set_nodes(a, [(D + 'subcues/0', renamed)])
    capture(a, [D + 'cues/2'], [('Mix', DECK)], replacesubbytype=False)
    equal(subcues(a)[2].value('o_name'), 'Cue B: Mix 8', 'numbered after the renamed one')
    # A removed subcue frees its id, and its data is no longer found.
    cmd(a, 'CueH', **{'!SnKy': D + 'cues/2/*'})
    cmd(a, 'CueH', **{'!SnKy': D + 'subcues/1'})
    equal(sorted(subcues(a)), [0, 2], 'subcue 1 removed')
    capture(a, [D + 'cues/2'], [('Mix', MIX2)])
    subs = subcues(a)
    equal(sorted(subs), [0, 1, 2], 'the lowest free id is taken again')
    same_entries(data_of(a, 1), MIX2, 'a new subcue for data that left with the removed one')
    equal(cue_entries(a, 2), {0: 1}, 'cue 2 uses it')


def scenario_capture_unify_merges(port):
    a = client(port)
    two_cues(a)
    capture(a, [D + 'cues/1'], [('Mix', MIX)])
    old = list(subcues(a))[0]
    capture(a, [D + 'cues/1'], [('Mix', settings(level(7, 0.125)))], unifymerge=True)
    subs = subcues(a)
    equal(len(subs), 2, 'merged data is a new subcue')
    merged = [i for i in subs if i != old][0]
    equal(cue_entries(a, 1), {0: merged}, 'the entry repointed to the merged subcue')
    equal(subs[merged].value('o_name'), 'Cue A: Mix #2', 'the found subcue name made unique')
    got = sorted(p for p, _, _ in entries_of(data_of(a, merged)))
    want = sorted(pattern(INPUT, LEVEL, n) for n in (5, 6, 7))
    equal(got, want, 'merged data holds the old and the captured addresses')
    check(data_of(a, merged).has('_zlib'), 'merged data is stored compressed')


def scenario_overwrite_updates_shared_subcue(port):
    a = client(port)
    two_cues(a)
    capture(a, [D + 'cues/1', D + 'cues/2'], [('Mix', MIX)])
    mix = list(subcues(a))[0]
    m = Msg('CueT', **{'!SnKy': D + 'cues/1'})
    m.add('ststr', 'Mix').add('capdata', MIX2)
    # The second pair matches nothing: it is captured as by 'CueL' for cue 1 only.
    m.add('ststr', 'Fx').add('capdata', DECK)
    # A type without data ends the pairs.
    m.add('ststr', 'Lonely')
    a.send(m)
    a.barrier()
    same_entries(data_of(a, mix), MIX2, 'the shared subcue overwritten')
    subs = subcues(a)
    equal(sorted(h.value('sc_tstr') for h in subs.values()), ['Fx', 'Mix'], 'the unmatched pair captured, no Lonely')
    fx = [i for i, h in subs.items() if h.value('sc_tstr') == 'Fx'][0]
    equal(sorted(cue_entries(a, 1).values()), sorted([mix, fx]), 'cue 1 got the capture')
    equal(list(cue_entries(a, 2).values()), [mix], 'cue 2 unchanged but sees the new data')


def scenario_capture_without_keys_does_nothing(port):
    a = client(port)
    two_cues(a)
    a.send(Msg('CueL', ststr='Mix', capdata=MIX))
    a.barrier()
    a.send(Msg('CueT', ststr='Mix', capdata=MIX, **{'!SnKy': D + 'cues/1'}))
    a.barrier()
    equal(subcues(a), {}, 'no subcue without keys, and no subcue folder for CueT')


def scenario_individualize(port):
    a = client(port)
    set_nodes(a, [(D + 'cues/1', obj('Cue A')), (D + 'cues/2', obj('Cue B')), (D + 'cues/3', obj('Cue C'))])
    names = ['S0', 'S1', 'S2']
    set_nodes(a, [(D + 'subcues/%d' % i, sub(n, sc_tstr='Mix', sc_type=0)) for i, n in enumerate(names)] +
              [(D + 'subcues/%d/scd' % i, settings(level(i, 0.5))) for i in range(3)])
    set_nodes(a, [(D + 'cues/%d/%d' % (c, i), Msg('dbof', se_scid=i)) for c in (1, 2) for i in range(3)])
    cmd(a, 'Cuen', **{'!SnKy': D + 'cues/1'})
    subs = subcues(a)
    mine = cue_entries(a, 1)
    check(all(s >= 3 for s in mine.values()), 'cue 1 uses copies: %r' % mine)
    equal(sorted(subs[s].value('o_name') for s in mine.values()), ['Cue A: S0', 'Cue A: S1', 'Cue A: S2'],
          'copies named after the cue')
    equal(cue_entries(a, 2), {0: 0, 1: 1, 2: 2}, 'cue 2 keeps the originals')
    same_entries(data_of(a, mine[1]), settings(level(1, 0.5)), 'copy holds the data')
    # A subcue selected directly: every use gets a copy but the one that is left last.
    set_nodes(a, [(D + 'cues/3/0', Msg('dbof', se_scid=0))])
    cmd(a, 'Cuen', **{'!SnKy': D + 'subcues/0'})
    users = [cue_entries(a, c)[0] for c in (2, 3)]
    equal(sorted(u == 0 for u in users), [False, True], 'one use copied, the last keeps the original: %r' % users)


def scenario_share(port):
    a = client(port)
    set_nodes(a, [(D + 'cues/1', obj('Cue A')), (D + 'cues/2', obj('Cue B')), (D + 'cues/3', obj('Cue C'))])
    set_nodes(a, [(D + 'subcues/4', sub('Four', sc_tstr='Mix')), (D + 'subcues/4/scd', MIX),
                  (D + 'subcues/5', sub('Five', sc_tstr='Mix')), (D + 'subcues/5/scd', packed(MIX)),
                  (D + 'subcues/6', sub('Six', sc_tstr='Mix', o_per=0x1)), (D + 'subcues/6/scd', MIX),
                  (D + 'subcues/7', sub('Seven', sc_tstr='Mix')), (D + 'subcues/7/scd', MIX2)])
    set_nodes(a, [(D + 'cues/1/0', Msg('dbof', se_scid=4)), (D + 'cues/2/0', Msg('dbof', se_scid=5)),
                  (D + 'cues/2/1', Msg('dbof', se_scid=5)), (D + 'cues/3/0', Msg('dbof', se_scid=6)),
                  (D + 'cues/3/1', Msg('dbof', se_scid=7))])
    cmd(a, 'Cueo', **{'!SnKy': [D + 'cues/1', D + 'cues/3/0']})
    subs = subcues(a)
    equal(cue_entries(a, 1), {0: 5}, 'cue 1 moved to the most used equal subcue')
    equal(cue_entries(a, 3)[0], 5, 'the locked one too')
    check(4 not in subs, 'subcue 4 lost its last user and went')
    check(6 in subs, 'subcue 6 lacks the delete and edit bits and stays')
    equal(subs[5].value('o_uc'), 4, 'four users now')
    # Used by one entry only and equal to nothing else: renamed after the cue.
    cmd(a, 'Cueo', **{'!SnKy': D + 'cues/3/1'})
    equal(subcues(a)[7].value('o_name'), 'Cue C: Seven', 'renamed after its cue')
    equal(cue_entries(a, 3)[1], 7, 'and kept')


def scenario_batch_modify(port):
    a = client(port)
    set_nodes(a, [(D + 'cues/1', obj('Cue A')), (D + 'cues/2', obj('Cue B'))])
    data = settings(level(5, 0.5), level(6, 0.25))
    set_nodes(a, [(D + 'subcues/3', sub('Shared', sc_tstr='Mix')), (D + 'subcues/3/scd', data),
                  (D + 'subcues/4', sub('Alone', sc_tstr='Mix')), (D + 'subcues/4/scd', data),
                  (D + 'subcues/8', sub('Deck', sc_tstr='Mix', sc_type=3)), (D + 'subcues/8/scd', data)])
    set_nodes(a, [(D + 'cues/1/0', Msg('dbof', se_scid=3)), (D + 'cues/2/0', Msg('dbof', se_scid=3)),
                  (D + 'cues/1/1', Msg('dbof', se_scid=8))])
    before = len(log_texts(a))
    # Without base sets nothing changes.
    cmd(a, 'Cuep', fcpop=1, **{'!SnKy': D + 'subcues/*'})
    # A base set that does not restore cancels the whole command.
    cmd(a, 'Cuep', fcpop=1, ibases=[base_set(INPUT, LEVEL, 5), Msg('csi1')], **{'!SnKy': D + 'subcues/*'})
    wait_for(a, lambda: any('Error restoring IndexedBlockAddressSet 1' in t for t in log_texts(a)), 'error logged')
    for s in (3, 4, 8):
        same_entries(data_of(a, s), data, 'subcue %d unchanged' % s)
    # Disable input 5 through cue 1: the shared subcue is copied for cue 1.
    cmd(a, 'Cuep', fcpop=1, ibases=base_set(INPUT, LEVEL, 5), **{'!SnKy': D + 'cues/1'})
    copy = cue_entries(a, 1)[0]
    check(copy not in (3, 4, 8), 'cue 1 got its own subcue: %d' % copy)
    equal(cue_entries(a, 2), {0: 3}, 'cue 2 keeps the shared one')
    same_entries(data_of(a, 3), data, 'the shared data unchanged')
    want = settings(level(5, 0.5, enabled=False), level(6, 0.25))
    same_entries(data_of(a, copy), want, 'the copy has input 5 disabled')
    same_entries(data_of(a, 8), data, 'deck subcues are left alone')
    # Directly on a subcue used by nobody: in place, under the batch label.
    cmd(a, 'Cuep', fcpop=2, fcnot=True, ibases=base_set(INPUT, LEVEL, 5), **{'!SnKy': D + 'subcues/4'})
    same_entries(data_of(a, 4), settings(level(5, 0.5)), 'entries not matching removed in place')
    wait_for(a, lambda: any(t.startswith('Batch-Updated Subcue #4: Alone') for t in log_texts(a)), 'in-place line')
    lines = log_texts(a)[before:]
    check(any(t.startswith('Batch-Updated Subcue #%d (was #3)' % copy) for t in lines), 'copy line: %r' % lines)


def scenario_batch_modify_twice(port):
    a = client(port)
    set_nodes(a, [(D + 'cues/1', obj('Cue A')), (D + 'subcues/9', sub('Nine', sc_tstr='Mix')),
                  (D + 'subcues/9/scd', settings(level(5, -20.0), level(6, -30.0)))])
    set_nodes(a, [(D + 'cues/1/0', Msg('dbof', se_scid=9))])
    # Selected directly and through its cue: raised by 1 dB twice, in place both times
    # (the cue is its only user).
    cmd(a, 'Cuep', fcpop=4, fcval='1', ibases=base_set(INPUT, 5, LEVEL),
        **{'!SnKy': [D + 'subcues/9', D + 'cues/1']})
    equal(cue_entries(a, 1), {0: 9}, 'still subcue 9')
    same_entry_set(data_of(a, 9), settings(level(5, -18.0), level(6, -30.0)), 'input 5 raised twice, input 6 not')
    wait_for(a, lambda: len([t for t in log_texts(a) if t == 'Batch-Updated Subcue #9: Nine']) == 2, 'two lines')


def scenario_capture_rights(port):
    a = client(port)
    two_cues(a)
    for privilege in (24, 25):
        b = client(port, '127.0.0.3', 'b%d' % privilege)
        cmd(b, 'TstD', priv=privilege)
        for what in ('CueL', 'CueT', 'CueU', 'Cuep', 'Cuen', 'Cueo', 'CueY'):
            m = Msg(what, ststr='Mix', capdata=MIX, **{'!SnKy': D + 'cues/1'})
            b.send(m)
            equal(b.expect('!Pr6').value('!Rjct').what_text(), what, '%s refused without %d' % (what, privilege))
            b.barrier()
    equal(subcues(a), {}, 'nothing captured')


# ---------------------------------------------------------------------------------------
# Programming from the mixer's values: the test answers in the mixer's place between READY and GO.

UNSET_6 = entry((INPUT, LEVEL, 6), bytes([0]))
UNSET_7 = entry((INPUT, LEVEL, 7), bytes([0]))


def wait_for_test():
    print('READY', flush=True)
    sys.stdin.readline()


def programming_project(c, entries):
    """Cues 1 and 2, mixer subcues 3 (input 5 at 0.5, input 6 blank) and 5, externals 4."""
    set_nodes(c, [(D + 'cues/1', obj('Cue A')), (D + 'cues/2', obj('Cue B'))])
    set_nodes(c, [(D + 'subcues/3', sub('Three', sc_tstr='Mix')), (D + 'subcues/3/scd', settings(level(5, 0.5), UNSET_6)),
                  (D + 'subcues/4', sub('Ext', sc_tstr='Mix', sc_type=1)), (D + 'subcues/4/scd', Msg(1)),
                  (D + 'subcues/5', sub('Five', sc_tstr='Mix')), (D + 'subcues/5/scd', settings(level(5, 0.125)))])
    set_nodes(c, [(D + 'cues/%d/%d' % (cue, n), Msg('dbof', se_scid=s)) for cue, n, s in entries])


def scenario_update_cue_in_place(port):
    a = client(port)
    programming_project(a, [(1, 0, 3), (1, 1, 4), (1, 2, 3)])
    cmd(a, 'CueU', updatesubcue=True, **{'!SnKy': [D + 'cues/1', D + 'cues/2']})
    wait_for_test()
    wait_for(a, lambda: 'Updated 1 subcues in cue 1: Cue A' in log_texts(a), 'the summary line')
    stored = data_of(a, 3)
    check(stored.has('_zlib'), 'updated data is stored compressed')
    same_entry_set(stored, settings(level(5, 0.75), level(6, 0.25)), 'the mixer values in the shared subcue')
    equal(cue_entries(a, 1), {0: 3, 1: 4, 2: 3}, 'entries unchanged')


def scenario_update_blanks(port):
    a = client(port)
    programming_project(a, [(1, 0, 3)])
    cmd(a, 'CueU', ublanks=True, **{'!SnKy': D + 'subcues/3'})
    wait_for_test()
    wait_for(a, lambda: 'Updated Subcue #3: Three' in log_texts(a), 'the line of a subcue updated by itself')
    same_entry_set(data_of(a, 3), settings(level(5, 0.5), level(6, 0.25)), 'the blank filled, the set value kept')


def scenario_capture_differences(port):
    a = client(port)
    programming_project(a, [(1, 0, 3), (2, 0, 3)])
    cmd(a, 'CueU', **{'!SnKy': D + 'cues/1'})
    cmd(a, 'CueU', uquiet=True, **{'!SnKy': D + 'subcues/3'})
    wait_for_test()
    wait_for(a, lambda: 'Captured differences for 1 subcues in cue 1: Cue A' in log_texts(a), 'the summary line')
    mine = cue_entries(a, 1)[0]
    check(mine not in (3, 4, 5), 'cue 1 moved to a new subcue: %d' % mine)
    equal(cue_entries(a, 2), {0: 3}, 'cue 2 keeps the old one')
    equal(subcues(a)[mine].value('o_name'), 'Cue A: Mix', 'named after the cue and the type')
    same_entry_set(data_of(a, mine), settings(level(5, 0.75), UNSET_6), 'the captured difference')
    # Two neighbours at one value are kept as one entry.
    same_entry_set(data_of(a, 3), settings(entry((INPUT, LEVEL, (5, 6)), float_value(0.5))), 'the quiet update, in place')
    check(not any(t.startswith('Updated Subcue #3') for t in log_texts(a)), 'no line for the quiet update')


def scenario_program_by_type(port):
    a = client(port)
    programming_project(a, [(1, 0, 3), (1, 1, 5), (1, 2, 4)])
    a.send(Msg('CueY', progkey='run1', ststr='Mix', **{'!SnKy': D + 'cues/1'}).add('ststr', 'Other'))
    crey = a.expect('Crey')
    equal((crey.value('prognum'), crey.value('progkey')), (2, 'run1'), 'two requests sent')
    a.barrier()
    a.send(Msg('CueX', progkey='none', ststr='Nothing', **{'!SnKy': D + 'cues/1'}))
    equal(a.barrier(), [], 'no reply when nothing was asked')
    wait_for_test()
    done = []
    while len(done) < 2:
        m = a.recv()
        if m.what_text() == 'Crez':
            done.append(m.value('progkey'))
    equal(done, ['run1', 'run1'], 'one reply per answer, with the key')
    moved = cue_entries(a, 1)
    check(moved[0] not in (3, 5) and moved[1] not in (3, 5), 'both programmed for the cue: %r' % moved)
    equal(moved[2], 4, 'externals entry untouched')
    same_entry_set(data_of(a, moved[1]), settings(level(5, 0.75)), 'programmed value')


def scenario_cancel_programming(port):
    a = client(port)
    programming_project(a, [(1, 0, 3)])
    a.send(Msg('CueX', progkey='12', ststr='Mix', **{'!SnKy': D + 'cues/1'}))
    equal(a.expect('Crey').value('prognum'), 1, 'one request')
    a.barrier()
    cmd(a, 'CueZ', progkey='1')
    wait_for_test()
    equal(a.barrier(), [], 'no reply for a cancelled key')
    same_entry_set(data_of(a, 3), settings(level(5, 0.5), UNSET_6), 'nothing stored')


def scenario_pending_then_reconnect(port):
    a = client(port)
    programming_project(a, [(1, 0, 3)])
    a.send(Msg('CueX', progkey='p', ststr='Mix', **{'!SnKy': D + 'cues/1'}))
    equal(a.expect('Crey').value('prognum'), 1, 'one request')
    a.barrier()
    cmd(a, 'CueU', updatesubcue=True, **{'!SnKy': D + 'cues/2'})
    set_nodes(a, [(D + 'cues/2/0', Msg('dbof', se_scid=5))])
    cmd(a, 'CueU', updatesubcue=True, **{'!SnKy': D + 'cues/2'})
    wait_for_test()
    cmd(a, 'CueZ', progkey='p')
    equal(a.barrier(), [], 'no reply for a request of the old link')
    same_entry_set(data_of(a, 3), settings(level(5, 0.5), UNSET_6), 'nothing stored')


def scenario_oversized_key_numbers(port):
    a = client(port)
    programming_project(a, [(1, 0, 3)])
    wait_for_test()
    equal(cue_entries(a, 1), {0: 3}, 'a copy cue past 32 bits names no cue')
    same_entry_set(data_of(a, 3), settings(level(5, 0.75), UNSET_6), 'updated in place')


# ---------------------------------------------------------------------------------------
# Against the real mixer daemon: the expected values are what a mixer client reads from it.

def read_values(archive, limit, read_leaf):
    """The first `limit` values of an archived set; a multi set ('cvi3') is a run of
    records [uint32 size][uint32 kind][the member's flattened set]."""
    if archive.what_text() != 'cvi3':
        return read_leaf(archive, limit)
    data = (archive.values('cpvs', 'RAWT') or [b''])[0]
    out, pos = [], 0
    while pos + 8 <= len(data) and len(out) < limit:
        size, kind = struct.unpack('<II', data[pos:pos + 8])
        member = Msg(kind).add('cpvs', data[pos + 8:pos + 8 + size], 'RAWT')
        out += read_values(member, limit - len(out), read_leaf)
        pos += 8 + size
    return out


def mixer_values(mixer_port, indices):
    """Input level n -> the flattened value the mixer daemon answers for it, one address
    per request so that the answer's one value is that address's."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'ravozo'))
    from mixer_client import MixerClient, addr, flatten_value, read_value_set  # noqa: E402
    m = MixerClient(mixer_port, name='probe')
    out = {}
    for n in indices:
        m.request('probe%d' % n, [addr('Input', 'Level', n)])
        while True:
            reply = m.recv()
            if reply.what_text() == 'ovr2' and reply.value('k') == 'probe%d' % n:
                break
        values = read_values(reply.value('v', 'MSGG'), 1, read_value_set)
        equal(len(values), 1, 'one value for input %d' % n)
        out[n] = flatten_value(values[0])
    check(all(v[0] & 0x3F != 0 for v in out.values()), 'the frame holds values: %r' % out)
    m.close()
    return out


def check_mixer_values(data, expected, text):
    by_index = {}
    for pattern_bytes, enabled, target in entries_of(data):
        index = struct.unpack('<h', pattern_bytes[-4:-2])[0]
        by_index[index] = target[8:]
    equal(by_index, expected, text)


def mixer_project(c):
    """As programming_project, with subcue 3 on inputs 5 and 7 (7 blank): the fake frame
    answers a request entry by entry, and neighbours would travel as one entry."""
    programming_project(c, [(1, 0, 3)])
    set_nodes(c, [(D + 'subcues/3/scd', settings(level(5, 0.5), UNSET_7))])


def scenario_mixer_update(port, mixer_port):
    a = client(port)
    mixer_project(a)
    cmd(a, 'CueU', updatesubcue=True, **{'!SnKy': D + 'cues/1'})
    wait_for(a, lambda: 'Updated 1 subcues in cue 1: Cue A' in log_texts(a), 'the summary line')
    check_mixer_values(data_of(a, 3), mixer_values(mixer_port, [5, 7]), 'the mixer values in subcue 3')


def scenario_mixer_program(port, mixer_port):
    a = client(port)
    mixer_project(a)
    a.send(Msg('CueY', progkey='k1', ststr='Mix', **{'!SnKy': D + 'cues/1'}))
    equal(a.expect('Crey').value('prognum'), 1, 'one request')
    while True:
        m = a.recv()
        if m.what_text() == 'Crez':
            equal(m.value('progkey'), 'k1', 'the key without its mark')
            break
    mine = cue_entries(a, 1)[0]
    check(mine != 3, 'the cue moved to its programmed subcue')
    check_mixer_values(data_of(a, mine), mixer_values(mixer_port, [5, 7]), 'the mixer values in the new subcue')
    same_entry_set(data_of(a, 3), settings(level(5, 0.5), UNSET_7), 'the old subcue unchanged')


SCENARIOS = {name[len('scenario_'):]: fn for name, fn in globals().items() if name.startswith('scenario_')}


def main():
    # "<scenario>@<mixer port>" runs a scenario that also talks to the mixer daemon.
    name, _, mixer_port = sys.argv[1].partition('@') if len(sys.argv) == 3 else ('', '', '')
    if name not in SCENARIOS:
        print('usage: capture_peer.py <%s>[@<mixer port>] <port>' % '|'.join(sorted(SCENARIOS)))
        return 2
    if mixer_port:
        SCENARIOS[name](int(sys.argv[2]), int(mixer_port))
    else:
        SCENARIOS[name](int(sys.argv[2]))
    print('OK')
    return 0


if __name__ == '__main__':
    sys.exit(main())
