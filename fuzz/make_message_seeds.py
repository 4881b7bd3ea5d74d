#!/usr/bin/env python3
"""make_message_seeds.py — writes the seeds of the Message-level fuzz targets with the
independent Python codecs of the test peers (nothing here comes from the C++ encoders):

  StorageReflectSessionFuzz, MixerRequestsFuzz: client conversations, records of a control
    byte, a uint16 little-endian length and a flattened Message;
  MixerConfigFuzz, ZebConfigRestoreFuzz: one flattened "ovt5" configuration;
  QuilDiskLoadFuzz: one flattened virtual disk tree;
  VirtualDiskModelFuzz: a selector byte and one flattened virtual disk tree;
  FlatMessageViewFuzz: one group's clipboard archive of controls."""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', 'tests', 'support'))
sys.path.insert(0, os.path.join(here, '..', 'tests', 'ravozo'))
from msgkit_wire import Msg, flatten  # noqa: E402
from mixer_client import addr, address_set, block_set, flatten_addresses, flt, i32, text, value_set  # noqa: E402



def record(sender, msg):
    body = msg if isinstance(msg, bytes) else flatten(msg)
    return struct.pack('<BH', sender, len(body)) + body


def with_raw_message(what, name, raw):
    """A Message whose field `name` holds one already-flattened Message."""
    head = flatten(Msg(what))
    count = struct.unpack_from('<I', head, 8)[0] + 1
    raw_name = name.encode('latin-1') + b'\0'
    block = struct.pack('<I', len(raw)) + raw
    field = struct.pack('<I', len(raw_name)) + raw_name + struct.pack('<II', int.from_bytes(b'MSGG', 'big'), len(block)) + block
    return head[:8] + struct.pack('<I', count) + head[12:] + field


def keys(what, *patterns, **extra):
    m = Msg(what, **extra)
    for pattern in patterns:
        m.add('!SnKy', pattern)
    return m


def set_data(**paths):
    m = Msg('!Pc4')
    for path, payload in paths.items():
        m.add(path, payload)
    return m


seeds = {}
seeds['set-get-remove'] = [
    (0, Msg('!Pc4', **{'a/b': Msg('DATA', x=5, s='banana')})),
    (0, keys('!Pc5', 'a/*')),
    (0, keys('!Pc6', 'a/b')),
    (0, keys('!Pc5', '/*/*/a/*')),
]
sub = Msg('!Pc1')
sub.add('SUBSCRIBE:/*/*/a/*', '')
seeds['subscribe-and-change'] = [
    (1, sub),
    (0, Msg('!Pc4', **{'a/x': Msg('DATA', x=1)})),
    (0, Msg('!Pc4', **{'a/x': Msg('DATA', x=2)})),
    (0, keys('!Pc6', 'a/x')),
    (1, Msg('!Pc3', **{'SUBSCRIBE:/*/*/a/*': ''})),
]
seeds['ordered-children'] = [
    (0, Msg('!Pc4', list=Msg('LIST'))),
    (0, with_raw_message('!Pc8', 'list', flatten(Msg('ITEM', n=1)))),
    (0, with_raw_message('!Pc8', 'list', flatten(Msg('ITEM', n=2)))),
    (0, keys('!Pc?', 'list/*')),
    (0, keys('!Pc5', 'list/*')),
]
batch = Msg('!Pc=')
batch.add('!SnKy', Msg('!Pc4', **{'b/c': Msg('DATA', y=3)}))
batch.add('!SnKy', keys('!Pc5', 'b/*'))
seeds['batch'] = [(0, batch), (0, Msg('!Pc9', token='t'))]
seeds['data-trees'] = [
    (0, Msg('!Pc4', **{'t/u/v': Msg('DATA', z=1)})),
    (1, keys('!PcC', '/*/*/t', **{'!TRid': 'req', '!MDep': 2})),
    (1, Msg('!PcD', **{'!TRid': 'req'})),
]
seeds['parameters'] = [
    (0, Msg('!Pc1', **{'!Self': True, '!MxUp': 3, '!Priv': 15, '!Dsub': False})),
    (0, Msg('!Pc2')),
    (0, keys('!Pc3', '!Self')),
    (0, Msg('!Pc7')),
]
seeds['kick-and-bans'] = [
    (0, Msg('!Pc1', **{'!Priv': 15})),
    (0, keys('!Pc;', '10.*')),
    (0, keys('!Pc<', '10.*')),
    (0, keys('!Pc@', '127.*')),
    (0, keys('!PcA', '127.*')),
    (0, keys('!Pc:', '*')),
]
filter_seed = os.path.join(here, 'corpus', 'QueryFilterFuzz', 'string-pattern')
if os.path.exists(filter_seed):
    with open(filter_seed, 'rb') as f:
        raw_filter = f.read()
    query = with_raw_message('!Pc5', '!SnFl', raw_filter)
    seeds['filtered-query'] = [
        (0, Msg('!Pc4', **{'f/g': Msg('DATA', s='banana')})),
        (0, keys('!Pc5', 'f/*')),
        (0, query),
    ]
seeds['user-message-routed'] = [
    (1, Msg('!Pc1', **{'!Self': True})),
    (0, Msg('USER', **{'!SnKy': '/*/*', 'text': 'hello'})),
]



def write_corpus(target, seeds_by_name):
    folder = os.path.join(here, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds_by_name.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    print('wrote', len(seeds_by_name), 'seeds to', folder)


def conversation(records):
    return b''.join(record(control, msg) for control, msg in records)


write_corpus('StorageReflectSessionFuzz', {name: conversation(records) for name, records in seeds.items()})

# ---- Mixer requests: bit 0 of the control byte picks the client, bit 1 adds a pulse.
levels = [addr('Input', 'Level', i) for i in range(4)]
mixer = {}
mixer['subscribe-set-pulse'] = [
    (0, Msg('ovt1').add('a', address_set(levels))),
    (1, Msg('ovt4').add('a', address_set(levels[:2])).add('v', value_set([flt(-10.0), flt(0.0)]))),
    (2, Msg('ovt2').add('a', address_set(levels[1:]))),
    (3, Msg('ovt3')),
]
mixer['block-subscribe-adjust'] = [
    (0, Msg('ovt1').add('a', block_set(addr('Input', 'Level', 0), addr('Input', 'Level', 7)))),
    (1, Msg('ovtF').add('a', address_set(levels)).add('v', value_set([flt(1.0)] * 4))
        .add('minv', value_set([flt(-90.0)])).add('maxv', value_set([flt(10.0)]))),
    (2, Msg('ovt1')),
]
mixer['keyed-request-cancel-copy'] = [
    (1, Msg('ovt4').add('a', address_set(levels)).add('v', value_set([i32(1), text('x'), flt(2.0), i32(-3)]))),
    (0, Msg('ovt7').add('k', 'key1').add('a', address_set(levels))),
    (0, Msg('ovt=').add('k', 'key1')),
    (0, Msg('ovtC').add('a', address_set(levels[:2])).add('d', address_set(levels[2:]))),
    (2, Msg('ovt0')),
]
selects = [addr('Input', 'Select'), addr('Output', 'Select')]
mixer['select-index-ranges'] = [
    (0, Msg('ovt1').add('a', address_set([addr('Input', 'Select', i) for i in range(8)]))),
    (1, Msg('ovt4').add('a', address_set([addr('Input', 'Select', i) for i in range(8)]))
        .add('v', value_set([i32(0)] * 8))),
    (0, Msg('ovtE').add('a_n', flatten_addresses(selects), 'RAWT').add('v', '1-4,7').add('v', '*')),
    (2, Msg('ovtE').add('a_n', flatten_addresses(selects), 'RAWT').add('v', 'None').add('v', '2')),
]
mixer['log-level-and-recorder'] = [
    (0, Msg('ovt>').add('loglevel', 6, 'LONG')),
    (1, Msg('ovtM').add('host', '127.0.0.1').add('port', 9, 'LONG')),
    (2, Msg('ovt;')),
    (2, Msg('ovt<')),
]
mixer['storage-commands-too'] = [
    (0, Msg('!Pc4', **{'m/n': Msg('DATA', x=1)})),
    (1, keys('!Pc5', '/*/*/m/*')),
    (0, Msg('!Pc9')),
]
write_corpus('MixerRequestsFuzz', {name: conversation(records) for name, records in mixer.items()})


# ---- Configurations ("ovt5").
def channel(cdx, stp=None, ttl=None):
    m = Msg(0, cdx=cdx)
    if stp is not None:
        m.add('stp', stp, 'LONG')
    if ttl is not None:
        m.add('ttl', ttl)
    return m


def row(channels, **plugins):
    r = Msg(0)
    if plugins:
        p = Msg(0)
        for k, v in plugins.items():
            p.add(k, v)
        r.add('plugins', p)
    for c in channels:
        r.add('channel', c)
    return r


def card(card_type, dspid=None, rows=(), **extra):
    c = Msg(0, cardType=card_type)
    if dspid is not None:
        c.add('dspid', dspid, 'LONG')
    for k, v in extra.items():
        c.add(k, v)
    for r in rows:
        c.add('row', r)
    return c


def frame(cards, enabled=True):
    f = Msg(0, enabled=enabled)
    state = Msg(0)
    for _ in range(4):
        state.add('slot', Msg(0))
    for c in cards:
        state.add('slot', Msg(0, card=c))
    f.add('state', state)
    return f


def config(frames, **counts):
    m = Msg('ovt5', numbuses=counts.get('numbuses', 2), numvgroups=counts.get('numvgroups', 1),
            numassigns=counts.get('numassigns', 3))
    for f in frames:
        m.add('frame', f)
    return m


analog = card(12, rows=[row([channel(0, ttl='Vox'), channel(1, 0, 'Main L')], eq=True, numeqs=4,
                            dynamics=True, comptype=2, delay=True, delayms=12),
                        row([channel(2, 2)], eq=True, numeqs=10)])
network = card(16, dspid=40, ip='10.0.0.9', netmask='255.255.255.0',
               rows=[row([channel(3), channel(4, 5)], eq=False)])
playback = card(17, dspid=41, tapxid=0, rows=[row([channel(5), channel(6)])])
ambra = card(18, ambraid=1, rows=[row([channel(7)])])
configs = {
    'one-analog-card': config([frame([analog])]),
    'network-playback-ambra': config([frame([analog, network]), frame([playback, ambra])]),
    'frame-off-and-empty': config([frame([analog], enabled=False), Msg(0, enabled=True)]),
    'many-eq-bands': config([frame([card(12, rows=[row([channel(0)], eq=True, numeqs=32768)])])]),
    'system-plugins-page': config([frame([]) for _ in range(32)] + [frame([card(12, rows=[row([channel(9)], executeon=3)])])]),
}
write_corpus('MixerConfigFuzz', {name: flatten(m) for name, m in configs.items()})
# The configuration window restores the same configurations, and moves old-style Ambra extensions.
old_style = config([frame([card(28, dspid=33, rows=[row([channel(7)])])])] + [frame([], enabled=False) for _ in range(31)] +
                   [frame([card(18, rows=[row([channel(8)], executeon=33)]), card(19, rows=[row([], executeon=50)])])])
write_corpus('ZebConfigRestoreFuzz', dict({name: flatten(m) for name, m in configs.items()},
                                          **{'old-style-ambra-extensions': flatten(old_style)}))


# ---- Virtual disk trees: folders are sub-messages, files hold ".s" samples and ".c" channels.
def disk_file(samples, channels=None):
    f = Msg(0)
    f.add('.s', samples, 'LLNG')
    if channels is not None:
        f.add('.c', channels, 'BYTE')
    return f


disks = {
    'one-file': Msg(0, **{'song.wav': disk_file(48000, 2)}),
    'nested-folders': Msg(0, a=Msg(0, b=Msg(0, **{'c.wav': disk_file(96000, 1)})), **{'top.wav': disk_file(10)}),
    'folder-named-like-file': Msg(0, **{'x.wav': Msg(0, **{'y.wav': disk_file(5)})}),
    'samples-wrong-type': Msg(0, **{'bad.wav': Msg(0, **{'.s': 'text'})}),
    'last-mod-time-present': Msg(0, **{'__lastmodtime__': 7, 'song.wav': disk_file(1)}),
}
write_corpus('QuilDiskLoadFuzz', {name: flatten(m) for name, m in disks.items()})
write_corpus('QuilDiskLoadFuzz', {'empty-file': b''})
# VirtualDiskModelFuzz: a first byte choosing drive index and sort order, then the tree.
disks['leaving-the-folder'] = Msg(0, **{'..': Msg(0, **{'x.wav': disk_file(5)}), 'a b.wav': disk_file(7, 2)})
write_corpus('VirtualDiskModelFuzz', {name: bytes([3]) + flatten(m) for name, m in disks.items()})


# TableDropFuzz: a first byte choosing table, own drag and row, then the dropped payload.
def table_drop(selector, msg):
    return bytes([selector]) + flatten(msg)


def pset(name):
    return Msg('dbol', o_name=name)


drops = {
    'two-objects-plain': table_drop(0x04, Msg('dbol', drg_desc='Control Point Sets')
                                    .add('drg_key', 4).add('drg_obj', pset('a'))
                                    .add('drg_key', 5).add('drg_obj', pset('b'))),
    'reorder-indexed-own': table_drop(0x0B, Msg('dbol').add('drg_key', 1).add('drg_obj', pset('a'))
                                      .add('drg_key', 3).add('drg_obj', pset('c'))),
    'deep-tree': table_drop(0x01, Msg('dbol', __deep=True).add('default/psets/I2', pset('tree'))
                            .add('default/psets/x', pset('no id'))),
    'pending-host-key': table_drop(0x00, Msg('dbol', __pendingkey='__asyncdrag:7:3')),
    'key-without-object': table_drop(0x00, Msg('dbol').add('drg_key', 9)),
}
write_corpus('TableDropFuzz', drops)


# FlatMessageViewFuzz: a group's clipboard archive, as a copy of cells writes it (per
# strip an "sv4v", per control an "sv4v" of its linked values and its value).
def control(address, value):
    linked = Msg('tklA').add('a', Msg('csi3').add('cpas', struct.pack('<I', 1) + address, 'RAWT')) \
                        .add('v', Msg('cvi1').add('cpvs', b'\xff' * 8 + struct.pack('<I', 1) + value, 'RAWT'))
    return Msg('sv4v').add('subval', linked).add('values', value, 'cpvv')


float_value = bytes([2]) + struct.pack('<f', 0.25)
strip = Msg('sv4v')
for holder in range(3):
    strip.add('values', control(bytes([0x14, 0x0e, 0x22, 0x81 + holder]), float_value))
group = Msg('sv4v').add('values', strip).add('values', Msg('sv4v').add('values', Msg('sv4v')))
write_corpus('FlatMessageViewFuzz', {'group-archive': flatten(group)})
