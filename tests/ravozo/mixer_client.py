# mixer_client.py — an independent client of the mixer protocol, and the scenarios the mixer server tests run with it.
#
# Sets travel as archives: a sub-message whose what-code is the set's kind, holding the
# flattened set as raw data under "cpas" (addresses) or "cpvs" (values). Little-endian:
#   address list: uint32 count, then per address a header byte (bits 0-3: components n
#     stored, bits 4-7: width w of each, 1 or 2) and n components of value + 128.
#   value list: int32 repeat start, int32 declared size, uint32 count, then per value
#     its kind byte (0x40 added when an int32 auxiliary word follows) and payload, or a
#     repeat byte 0x80 + (n - 1) for n more copies of the value before it.
#
# Usage: mixer_client.py <scenario> <port>. Exit status 0 when every check held. Scenarios
# that need the test program to act in between print "READY <text>" and wait for one line
# on standard input.

import os
import select
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))

from msgkit_wire import Client, Closed, ENC0, Msg, check, equal, flatten, run_scenario  # noqa: E402

# Name codes used by the scenarios.
NAMES = {'Automation': -107, 'Active': -51, 'CueList': -18, 'ID': -47, 'Master': -123, 'Input': -114,
         'Output': -113, 'Aux': -112, 'Level': -94, 'Trim': -93, 'Mute': -91, 'Pan': -89, 'EQ': -84,
         'Dynamics': -83, 'Label': -80, 'Select': -79, 'Frequency': -37, 'Q': -36, 'Ratio': -32,
         'Delay': -53}


def addr(*components):
    """An address as eight int16 components; names are looked up in NAMES."""
    out = [NAMES[c] if isinstance(c, str) else c for c in components]
    if len(out) > 8:
        raise ValueError('more than eight components')
    return tuple(out + [0] * (8 - len(out)))


# ---------------------------------------------------------------------------------------
# Address sets

def flatten_addresses(addresses):
    out = [struct.pack('<I', len(addresses))]
    for a in addresses:
        used = max((i + 1 for i, c in enumerate(a) if c != 0), default=0)
        width = 1 if all(-128 <= c <= 127 for c in a) else 2
        out.append(bytes([width << 4 | used]))
        for c in a[:used]:
            out.append(bytes([c + 128]) if width == 1 else struct.pack('<H', (c + 128) & 0xFFFF))
    return b''.join(out)


def unflatten_addresses(data):
    if len(data) < 4:
        return []
    count = struct.unpack('<I', data[:4])[0]
    pos, out = 4, []
    for _ in range(count):
        if pos >= len(data):
            raise ValueError('address list ends after %d of %d' % (len(out), count))
        header = data[pos]
        pos += 1
        used, width = header & 0x0F, header >> 4
        if header >= 0x30 or used > 8:
            raise ValueError('bad address header %#x' % header)
        if len(data) - pos < used * width:
            raise ValueError('address components past the end')
        components = []
        for _ in range(used if width else 0):
            if width == 1:
                components.append(data[pos] - 128)
            else:
                raw = struct.unpack('<H', data[pos:pos + 2])[0]
                components.append(((raw - 128 + 0x8000) & 0xFFFF) - 0x8000)
            pos += width
        out.append(tuple(components + [0] * (8 - len(components))))
    return out


def address_set(addresses, kind='csi1'):
    """The archive of an explicit address list."""
    return Msg(kind).add('cpas', flatten_addresses(addresses), 'RAWT')


def block_set(corner0, corner1):
    return Msg('csi2').add('cpas', flatten_addresses([corner0, corner1]), 'RAWT')


def read_address_set(archive):
    """The addresses of an archived set, in iteration order."""
    kind = archive.what_text()
    raw = archive.values('cpas', 'RAWT')
    if kind == 'csi4':  # records of [uint32 size][uint32 type code][the sub-set's bytes];
        # sub-sets of kinds not read here are left out
        data = raw[0] if raw else b''
        out, pos = [], 0
        while pos + 8 <= len(data):
            size, type_code = struct.unpack_from('<II', data, pos)
            try:
                out += read_address_set(Msg(type_code).add('cpas', data[pos + 8:pos + 8 + size], 'RAWT'))
            except ValueError:  # a sub-set of a kind not read here adds nothing
                pass
            pos += 8 + size
        return out
    listed = unflatten_addresses(raw[0]) if raw else []
    if kind in ('csi1', 'csi3', 'csi6'):
        return listed[:1] if kind == 'csi6' else listed
    if kind == 'csi2':
        c0 = listed[0] if listed else addr()
        c1 = listed[1] if len(listed) > 1 else c0
        out = [()]
        for a, b in zip(c0, c1):
            step = 1 if b >= a else -1
            out = [prefix + (v,) for prefix in out for v in range(a, b + step, step)]
        return out
    raise ValueError('address set kind %s not read here' % kind)


# ---------------------------------------------------------------------------------------
# Values

class Value:
    """A control-point value: kind 0 unset, 1 bool, 2 float, 3 int32, 4 string, 8 address,
    9 int64 (5 point, 6 message, 7 configuration carry their payload as read)."""

    def __init__(self, kind, payload=None, aux=0):
        self.kind, self.payload, self.aux = kind, payload, aux

    def key(self):
        return (self.kind, self.payload)

    def __eq__(self, other):
        return isinstance(other, Value) and self.key() == other.key()

    def __hash__(self):
        return hash(self.key())

    def __repr__(self):
        return 'Value(%d, %r%s)' % (self.kind, self.payload, ', aux=%d' % self.aux if self.aux else '')


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def unset():
    return Value(0)


def boolean(b):
    return Value(1, bool(b))


def flt(x):
    return Value(2, f32(x))


def i32(n):
    return Value(3, n)


def text(s):
    return Value(4, s)


def flatten_value(v):
    kind_byte = v.kind | (0x40 if v.aux else 0)
    out = bytes([kind_byte]) + (struct.pack('<i', v.aux) if v.aux else b'')
    if v.kind == 0:
        payload = b''
    elif v.kind == 1:
        payload = bytes([1 if v.payload else 0])
    elif v.kind == 2:
        payload = struct.pack('<f', v.payload)
    elif v.kind == 3:
        payload = struct.pack('<i', v.payload)
    elif v.kind == 4:
        payload = v.payload.encode('latin-1') + b'\0'
    elif v.kind == 5:
        payload = struct.pack('<2f', *v.payload)
    elif v.kind == 8:
        payload = struct.pack('<8h', *v.payload)
    elif v.kind == 9:
        payload = struct.pack('<q', v.payload)
    elif v.kind in (6, 7):  # a flattened Message, to the end of the item
        payload = bytes(v.payload)
    else:
        raise ValueError('kind %d not written here' % v.kind)
    return out + payload


def unflatten_value(data, pos):
    """(value, next position); a string, message or configuration takes the rest of its
    item, so only the fixed kinds may be followed by more values."""
    kind = data[pos]
    pos += 1
    aux = 0
    if kind & 0x40:
        aux = struct.unpack('<i', data[pos:pos + 4])[0]
        pos += 4
        kind &= ~0x40
    sizes = {0: 0, 1: 1, 2: 4, 3: 4, 5: 8, 8: 16, 9: 8}
    if kind in sizes:
        size = sizes[kind]
        chunk = data[pos:pos + size]
        if len(chunk) != size:
            raise ValueError('value of kind %d cut short' % kind)
        payload = {0: lambda: None, 1: lambda: chunk[0] != 0, 2: lambda: struct.unpack('<f', chunk)[0],
                   3: lambda: struct.unpack('<i', chunk)[0], 5: lambda: struct.unpack('<2f', chunk),
                   8: lambda: struct.unpack('<8h', chunk), 9: lambda: struct.unpack('<q', chunk)[0]}[kind]()
        return Value(kind, payload, aux), pos + size
    if kind == 4:
        end = data.find(b'\0', pos)
        if end < 0:
            raise ValueError('string without its zero byte')
        return Value(4, data[pos:end].decode('latin-1'), aux), end + 1
    if kind in (6, 7):
        return Value(kind, bytes(data[pos:]), aux), len(data)
    raise ValueError('bad value kind byte %#x' % data[pos - 1])


def flatten_value_block(values):
    out = [struct.pack('<I', len(values))]
    previous, repeating = None, False
    for v in values:
        if previous is not None and v == previous and v.aux == previous.aux:
            if repeating and out[-1][0] < 0xFF:
                out[-1] = bytes([out[-1][0] + 1])
            else:
                out.append(bytes([0x80]))
                repeating = True
            continue
        out.append(flatten_value(v))
        previous, repeating = v, False
    return b''.join(out)


def unflatten_value_block(data):
    if len(data) < 4:
        return []
    count = struct.unpack('<I', data[:4])[0]
    pos, out = 4, []
    while pos < len(data):
        if data[pos] & 0x80:
            repeat = data[pos] - 0x80 + 1
            if not out or len(out) + repeat > count:
                raise ValueError('repeat byte without room or value before it')
            out += [out[-1]] * repeat
            pos += 1
            continue
        if len(out) >= count:
            raise ValueError('more values than the count %d' % count)
        v, pos = unflatten_value(data, pos)
        out.append(v)
    if len(out) != count:
        raise ValueError('%d values for a count of %d' % (len(out), count))
    return out


def value_set(values):
    """The archive of a value list (repeat start -1, declared size -1)."""
    return Msg('cvi1').add('cpvs', struct.pack('<ii', -1, -1) + flatten_value_block(values), 'RAWT')


def read_value_set(archive, limit):
    """The first `limit` values an archived set yields."""
    kind = archive.what_text()
    raw = archive.values('cpvs', 'RAWT')
    data = raw[0] if raw else b''
    if kind == 'cvi1':
        if len(data) < 8:
            return []
        start, declared = struct.unpack('<ii', data[:8])
        stored = unflatten_value_block(data[8:])
        size = declared if declared >= 0 else len(stored)
        out = list(stored[:size])
        if stored:
            again = max(0, min(len(stored) - 1, start if start >= 0 else len(stored) + start))
            while len(out) < min(size, limit):
                out += stored[again:]
        return out[:min(size, limit)]
    if kind == 'cvi4':
        if len(data) < 4:
            return [unset()]
        repeat = struct.unpack('<I', data[:4])[0]
        v, _ = unflatten_value(data, 4)
        return [v] * min(repeat, limit)
    raise ValueError('value set kind %s not read here' % kind)


def pairs_of(msg):
    """address -> value for a message with "a" and "v"; checks the pairing."""
    addresses = read_address_set(msg.value('a', 'MSGG'))
    values = read_value_set(msg.value('v', 'MSGG'), len(addresses))
    equal(len(values), len(addresses), 'one value per address in %s' % msg.what_text())
    out = {}
    for a, v in zip(addresses, values):
        check(a not in out, 'address %r listed twice' % (a,))
        out[a] = v
    return out


# ---------------------------------------------------------------------------------------
# The client

class MixerClient(Client):
    """One connection to a mixer server; keeps the newest value it was told per address."""

    def __init__(self, port, name='client', receive_buffer=None):
        super().__init__(port, name=name, receive_buffer=receive_buffer)
        self.known = {}
        self.updates = 0

    def subscribe(self, addresses):
        self.send(Msg('ovt1').add('a', address_set(addresses)))

    def unsubscribe(self, addresses):
        self.send(Msg('ovt2').add('a', address_set(addresses)))

    def unsubscribe_all(self):
        self.send(Msg('ovt3'))

    def set(self, values_by_address, flags=None):
        cmd = Msg('ovt4').add('a', address_set(list(values_by_address)))
        cmd.add('v', value_set(list(values_by_address.values())))
        if flags is not None:
            cmd.add('flags', flags, 'LONG')
        self.send(cmd)

    def adjust(self, deltas_by_address, minimum=None, maximum=None):
        cmd = Msg('ovtF').add('a', address_set(list(deltas_by_address)))
        cmd.add('v', value_set(list(deltas_by_address.values())))
        if minimum is not None:
            cmd.add('minv', value_set(minimum))
        if maximum is not None:
            cmd.add('maxv', value_set(maximum))
        self.send(cmd)

    def request(self, key, addresses=None, flags=None):
        cmd = Msg('ovt7').add('k', key)
        if addresses is not None:
            cmd.add('a', address_set(addresses))
        if flags is not None:
            cmd.add('flags', flags, 'LONG')
        self.send(cmd)

    def log_level(self, level):
        self.send(Msg('ovt>').add('loglevel', level, 'LONG'))

    def take(self, msg):
        """Folds an "ovr1" into the known values; returns its pairs."""
        got = pairs_of(msg)
        check(got, '%s: an empty "ovr1"' % self.name)
        self.known.update(got)
        self.updates += 1
        return got

    def next_update(self, skip=('!Pr5',)):
        """The pairs of the next "ovr1"; other messages of the kinds in `skip` are passed over."""
        while True:
            msg = self.recv()
            if msg.what_text() == 'ovr1':
                return self.take(msg)
            check(msg.what_text() in skip, '%s: expected "ovr1", got %r' % (self.name, msg))

    def wait_for_values(self, wanted):
        """Reads updates until every address of `wanted` holds its value."""
        while any(self.known.get(a) != v for a, v in wanted.items()):
            self.next_update()

    def updates_in_barrier(self):
        """Pings; the "ovr1" pairs that arrived before the answer, every other message refused."""
        found = []
        for msg in self.barrier():
            check(msg.what_text() == 'ovr1', '%s: unexpected %r' % (self.name, msg))
            found.append(self.take(msg))
        return found


def frame(msg):
    """The stream frame of one message, for sending several in one write."""
    body = flatten(msg)
    return struct.pack('<II', len(body), ENC0) + body


def channel_levels(count, kind='Input'):
    return [addr(kind, 'Level', i) for i in range(count)]


def seed(writer, values_by_address):
    """Stores values and waits until the server has handled the request."""
    writer.set(values_by_address)
    writer.barrier()


# ---------------------------------------------------------------------------------------
# Scenarios

def scenario_coalesce(port):
    """Two subscribers; a third client sets three addresses in one request: each subscriber
    receives them in one "ovr1", with nothing after it."""
    w = MixerClient(port, name='W')
    a, b = MixerClient(port, name='A'), MixerClient(port, name='B')
    levels = channel_levels(3)
    first = {x: flt(0.25) for x in levels}
    seed(w, first)
    for c in (a, b):
        c.subscribe(levels)
        c.wait_for_values(first)  # the subscription answers with the stored values
    for c in (a, b):
        equal(c.updates_in_barrier(), [], c.name + ': nothing after the initial values')

    second = {levels[0]: flt(0.5), levels[1]: flt(-1.0), levels[2]: text('loud')}
    w.set(second)
    for c in (a, b):
        equal(c.next_update(), second, c.name + ': one "ovr1" with all three')
        equal(c.updates_in_barrier(), [], c.name + ': no second "ovr1"')

    # Setting the same values again tells nobody; an address nobody watches neither.
    w.set({**second, addr('Output', 'Level', 9): flt(0.5)})
    w.barrier()
    for c in (a, b):
        equal(c.updates_in_barrier(), [], c.name + ': unchanged values are not sent')

    # After "ovt2" only the remaining addresses are reported.
    a.unsubscribe(levels[:2])
    a.barrier()
    w.set({levels[0]: flt(0.75), levels[2]: text('soft')})
    equal(b.next_update(), {levels[0]: flt(0.75), levels[2]: text('soft')}, 'B keeps all')
    equal(a.next_update(), {levels[2]: text('soft')}, 'A keeps the third only')
    equal(a.updates_in_barrier(), [], 'A: no more')
    # After "ovt3" none.
    a.unsubscribe_all()
    a.barrier()
    w.set({levels[2]: text('gone')})
    equal(b.next_update(), {levels[2]: text('gone')}, 'B still told')
    equal(a.updates_in_barrier(), [], 'A after "ovt3"')


def scenario_unsubscribe_burst(port):
    """An "ovt3" behind a burst of "ovt1" drops the ones still queued: afterwards the client
    is told of nothing it subscribed to before the "ovt3"."""
    w, a = MixerClient(port, name='W'), MixerClient(port, name='A')
    burst = [addr('Aux', 'Level', i % 100, i // 100) for i in range(3000)]
    sentinel = addr('Output', 'Mute', 0)
    data = b''.join(frame(Msg('ovt1').add('a', address_set([x]))) for x in burst)
    data += frame(Msg('ovt3')) + frame(Msg('ovt1').add('a', address_set([sentinel])))
    a.send_raw(data)
    # Queued requests run in order, so the sentinel's first value means "ovt3" has run.
    while sentinel not in a.known:
        a.next_update()
    w.set({x: i32(i) for i, x in enumerate(burst)})
    w.set({sentinel: boolean(True)})
    equal(a.next_update(), {sentinel: boolean(True)}, 'only the sentinel is still watched')
    equal(a.updates_in_barrier(), [], 'nothing else')


def scenario_set_flags(port):
    """A set with "flags" 2 skips the local cache: the value reaches every subscriber, the
    setter included, only as the mixer reports it. A plain set is not echoed to its setter."""
    a, b = MixerClient(port, name='A'), MixerClient(port, name='B')
    mute = addr('Input', 'Mute', 3)
    for c in (a, b):
        c.subscribe([mute])
        c.wait_for_values({mute: boolean(False)})  # never set: the host mixer says false
    a.set({mute: boolean(True)}, flags=2)
    for c in (a, b):
        equal(c.next_update(), {mute: boolean(True)}, c.name + ': reported by the mixer')
    a.set({mute: i32(4)})
    equal(b.next_update(), {mute: i32(4)}, 'B told of the plain set')
    equal(a.updates_in_barrier(), [], 'no echo to the setter')


def scenario_keyed(port):
    """A keyed request is answered once, with the stored values of the named addresses."""
    w, a = MixerClient(port, name='W'), MixerClient(port, name='A')
    levels = channel_levels(4, 'Aux')
    stored = {levels[0]: flt(0.125), levels[1]: i32(-7), levels[2]: text('x')}
    seed(w, stored)
    a.request('k1', levels)
    reply = a.expect('ovr2')
    equal(reply.value('k', 'CSTR'), 'k1', 'key')
    got = pairs_of(reply)
    for address, value in stored.items():
        equal(got.get(address), value, 'stored value of %r' % (address,))
    check(set(got) <= set(levels), 'only requested addresses: %r' % got)
    equal(a.barrier(), [], 'answered once')
    # A second key gets its own answer; a request without "k" none.
    a.request('k2', levels[2:3])
    reply = a.expect('ovr2')
    equal((reply.value('k', 'CSTR'), pairs_of(reply)), ('k2', {levels[2]: text('x')}), 'second key')
    a.send(Msg('ovt7').add('a', address_set(levels)))
    equal(a.barrier(), [], 'no key, no answer')
    equal(w.barrier(), [], 'nothing for the writer')


def scenario_adjust(port):
    """"ovtF" adds deltas and clamps to the maximum; other subscribers see the result."""
    w, a = MixerClient(port, name='W'), MixerClient(port, name='A')
    pan = [addr('Input', 'Pan', i) for i in range(2)]
    seed(w, {pan[0]: flt(0.5), pan[1]: flt(0.25)})
    a.subscribe(pan)
    a.wait_for_values({pan[0]: flt(0.5), pan[1]: flt(0.25)})
    w.adjust({pan[0]: flt(0.75), pan[1]: flt(0.5)}, maximum=[flt(1.0)])
    a.wait_for_values({pan[0]: flt(1.0), pan[1]: flt(0.75)})
    w.adjust({pan[0]: flt(-3.0), pan[1]: flt(-3.0)}, minimum=[flt(-1.0)])
    a.wait_for_values({pan[0]: flt(-1.0), pan[1]: flt(-1.0)})


def scenario_copy(port):
    """"ovtC" gives every destination the next source's value (sources start over); a
    source without a value clears the destinations."""
    w, a = MixerClient(port, name='W'), MixerClient(port, name='A')
    source, empty = addr('Aux', 'Trim', 0), addr('Aux', 'Trim', 1)
    targets = [addr('Output', 'Trim', i) for i in range(3)]
    seed(w, {source: flt(-6.0)})
    a.subscribe(targets)
    a.wait_for_values({t: boolean(False) for t in targets})
    w.send(Msg('ovtC').add('a', address_set([source])).add('a', address_set(targets)))
    equal(a.next_update(), {t: flt(-6.0) for t in targets}, 'one source to three destinations')
    w.send(Msg('ovtC').add('a', address_set([empty])).add('a', address_set(targets[1:])))
    equal(a.next_update(), {t: unset() for t in targets[1:]}, 'an empty source clears')
    w.send(Msg('ovtC').add('a', address_set([source])))  # no destinations: nothing happens
    equal(w.barrier(), [], 'no answer to a copy')
    equal(a.updates_in_barrier(), [], 'nothing copied without destinations')


def scenario_select(port):
    """"ovtE" (passed on to the mixer) selects exactly the listed one-based indices under
    each kind address; "None" deselects every stored one."""
    w, a = MixerClient(port, name='W'), MixerClient(port, name='A')
    select = [addr('Input', 'Select', i) for i in range(5)]
    seed(w, {select[4]: boolean(True)})
    a.subscribe(select)
    a.wait_for_values({x: boolean(i == 4) for i, x in enumerate(select)})

    def choose(text):
        w.send(Msg('ovtE').add('a_n', flatten_addresses([addr('Input')]), 'RAWT').add('v', text))

    choose('1-3')
    a.wait_for_values({x: boolean(i < 3) for i, x in enumerate(select)})
    choose('None')
    a.wait_for_values({x: boolean(False) for x in select})
    equal(w.barrier(), [], 'no answer to a selection')


def scenario_recall_notices(port):
    """Recall notices ("ovr3", "ovr4") from another session reach only the clients that
    turned them on with "ovt;", and stop after "ovt<"; other messages pass unchanged."""
    w, a, b = MixerClient(port, name='W'), MixerClient(port, name='A'), MixerClient(port, name='B')
    a.send(Msg('ovt;'))
    a.barrier()

    def notice(what):
        return Msg(what).add('cueids', 7, 'LONG').add('clplayerid', -1, 'BYTE')

    w.send(notice('ovr4'))
    w.send(notice('ovr3'))
    w.send(Msg('note').add('t', 'hello'))
    w.barrier()  # handled, so already queued for A and B before their pings
    equal([(m.what_text(), m.values('cueids')) for m in a.barrier()],
          [('ovr4', [7]), ('ovr3', [7]), ('note', [])], 'A gets the notices and the message')
    equal([m.what_text() for m in b.barrier()], ['note'], 'B only the message')
    a.send(Msg('ovt<'))
    a.barrier()
    w.send(notice('ovr4'))
    w.barrier()
    equal(a.barrier(), [], 'notices off again')
    equal(b.barrier(), [], 'still none for B')


def scenario_bad_requests(port):
    """Requests that lack a required field change nothing and get no answer; the
    connection stays usable."""
    w, a = MixerClient(port, name='W'), MixerClient(port, name='A')
    levels = channel_levels(2, 'Output')
    seed(w, {levels[0]: flt(0.5), levels[1]: flt(0.5)})
    a.subscribe(levels)
    a.wait_for_values({levels[0]: flt(0.5), levels[1]: flt(0.5)})
    bad = [
        Msg('ovt4').add('a', address_set(levels)),                                   # no "v"
        Msg('ovt4').add('a', address_set(levels)).add('v', Msg(0)),                  # empty "v"
        Msg('ovt4').add('v', value_set([flt(0.0), flt(0.0)])),                       # no "a"
        Msg('ovtF').add('a', address_set(levels)),                                   # no deltas
        Msg('ovt4').add('a', Msg('csiZ')).add('v', value_set([flt(0.0)])),           # unknown kind
        Msg('ovt4').add('a', Msg('csi1').add('cpas', b'\x02\x00\x00\x00\x31', 'RAWT'))
                   .add('v', value_set([flt(0.0), flt(0.0)])),                       # bad header
        Msg('ovt1').add('a', Msg('csi1').add('cpas', b'\x05\x00\x00\x00\x11', 'RAWT')),  # cut short
        Msg('ovt7'),                                                                 # no key
        Msg('ovt=').add('k', 'never asked'),
        Msg('ovt0'), Msg('ovtW').add('x', 1),  # passed on: no session acts, no client sees them
    ]
    for cmd in bad:
        w.send(cmd)
    equal(w.barrier(), [], 'no answer to a bad request')
    equal(a.updates_in_barrier(), [], 'nothing changed')
    w.set({levels[1]: flt(0.0)})
    equal(a.next_update(), {levels[1]: flt(0.0)}, 'still serving')


def scenario_sleeper(port):
    """A subscriber that does not read while many changes flow receives, once it reads
    again, far fewer "ovr1" than there were changes, and ends with the newest values."""
    count, rounds = 1000, 40
    sleeper = MixerClient(port, name='S', receive_buffer=4096)
    w = MixerClient(port, name='W')
    watched = [addr('Input', 'Level', i) for i in range(count)]
    padding = 'p' * 1000

    def round_values(r):
        # Distinct per address, so no run of equal values shrinks the flattened sets.
        return {a: text('%04d-%04d-%s' % (r, i, padding)) for i, a in enumerate(watched)}

    seed(w, round_values(0))
    sleeper.subscribe(watched)
    sleeper.wait_for_values(round_values(0))
    sleeper.updates = 0
    # About 1 MB per round, 40 MB in all: far beyond what the socket buffers of a loaded
    # machine hold (a few MB), so most rounds must meet a full stream and be coalesced.
    # The sleeper reads nothing until the writer is done.
    for r in range(1, rounds + 1):
        w.set(round_values(r))
    w.barrier()
    seen = {a: 0 for a in watched}
    final = round_values(rounds)
    while any(sleeper.known.get(a) != v for a, v in final.items()):
        for a, v in sleeper.next_update().items():
            r = int(v.payload[:4])
            check(r >= seen[a], 'value of %r went back from round %d to %d' % (a, seen[a], r))
            seen[a] = r
    check(sleeper.updates < rounds // 2, '%d "ovr1" for %d rounds: not coalesced' % (sleeper.updates, rounds))
    equal(sleeper.updates_in_barrier(), [], 'nothing after the newest values')
    print('coalesced %d rounds into %d updates' % (rounds, sleeper.updates), flush=True)


def scenario_log_level(port):
    """"ovt>" 3 forwards warnings and worse as "ovr5"; 0 stops forwarding. The test program
    logs a warning and an informational line each time this scenario says READY."""
    a = MixerClient(port, name='A')
    a.log_level(3)
    a.barrier()
    print('READY log', flush=True)
    sys.stdin.readline()
    texts = []
    while not any('mixer-client-warning' in t for t in texts):
        msg = a.recv()
        if msg.what_text() != 'ovr5':
            continue
        for entry in msg.values('logmessage', 'MSGG'):
            texts.append(entry.value('o_name', 'CSTR'))
            equal(entry.values('le_src', 'LONG'), [-2], 'source is the mixer daemon')
            check(entry.values('le_sev', 'BYTE') and entry.value('le_sev', 'BYTE') <= 3,
                  'severity of %r' % entry)
    check(not any('mixer-client-info' in t for t in texts), 'informational line forwarded: %r' % texts)
    a.log_level(0)
    a.barrier()
    print('READY quiet', flush=True)
    sys.stdin.readline()
    for msg in a.barrier():
        check(msg.what_text() != 'ovr5' or not any(
            'mixer-client' in e.value('o_name', 'CSTR') for e in msg.values('logmessage', 'MSGG')),
            'forwarded after level 0: %r' % msg)


def scenario_server_id(port):
    """Generic database commands work on the mixer connection; parameters hold "serverid"."""
    a = MixerClient(port, name='A')
    a.send(Msg('!Pc2'))
    params = a.expect('!Pr1')
    check(params.has('serverid', 'LLNG'), 'int64 "serverid" in %r' % params)
    print('serverid %d' % params.value('serverid'), flush=True)


def scenario_codec(_port):
    """The archive forms of this client against hand-written bytes (no server needed)."""
    h = bytes.fromhex
    equal(flatten_addresses([(-114, -94, 5, 0, 0, 0, 0, 0), addr(300)]), h('02000000130e2285' '21ac01'),
          'two addresses')
    equal(flatten_addresses([addr()]), h('01000000' '10'), 'the zero address')
    equal(flatten_addresses([addr(200, -1)]), h('01000000' '22' '4801' '7f00'), 'wide components')
    equal(flatten_addresses([]), h('00000000'), 'empty list')
    equal(unflatten_addresses(h('02000000130e2285' '21ac01')), [addr('Input', 'Level', 5), addr(300)],
          'read back')
    equal(unflatten_addresses(h('010000')), [], 'under four bytes')
    for bad in ('01000000' '09', '01000000' '31', '02000000' '10', '01000000' '2100'):
        try:
            unflatten_addresses(h(bad))
        except ValueError:
            continue
        raise AssertionError('address list %s accepted' % bad)
    equal(read_address_set(block_set(addr(2, 5), addr(0, 6))),
          [addr(2, 5), addr(2, 6), addr(1, 5), addr(1, 6), addr(0, 5), addr(0, 6)], 'block order')

    for value, raw in [(unset(), '00'), (i32(5), '0305000000'), (Value(3, 5, aux=7), '43070000000500000'
                       '0'), (boolean(True), '0101'), (flt(-1.0), '02000080bf'), (text('ab'), '04616200')]:
        equal(flatten_value(value), h(raw), repr(value))
        equal(unflatten_value(h(raw), 0), (value, len(h(raw))), 'read ' + raw)
    equal(flatten_value_block([i32(7)] * 3 + [i32(9)]), h('04000000' '0307000000' '81' '0309000000'), 'run')
    equal(flatten_value_block([boolean(True)] * 130), h('82000000' '0101' 'ff' '80'), 'long run')
    equal(flatten_value_block([Value(3, 1, aux=1), Value(3, 1, aux=2)]),
          h('02000000' '430100000001000000' '430200000001000000'), 'words differ')
    equal(unflatten_value_block(h('82000000' '0101' 'ff' '80')), [boolean(True)] * 130, 'long run back')
    for bad in ('02000000' '0101', '01000000' '0101' '80', '01000000' '80', '01000000' '0a'):
        try:
            unflatten_value_block(h(bad))
        except ValueError:
            continue
        raise AssertionError('value block %s accepted' % bad)
    equal(value_set([]).value('cpvs', 'RAWT'), h('ffffffff' 'ffffffff' '00000000'), 'empty list')
    one = Msg('cvi1').add('cpvs', h('ffffffff' '03000000' '01000000' '0101'), 'RAWT')
    equal(read_value_set(one, 10), [boolean(True)] * 3, 'declared size repeats the last value')


def scenario_frame_daemon(port):
    """Against the mixer daemon with a fake frame: the subscription reaches the frame (the
    test program waits for it after READY), one frame report of two values arrives as ONE
    "ovr1" holding both, and a set travels on to the frame."""
    c = MixerClient(port, name='F')
    levels = channel_levels(5)
    c.subscribe(levels[3:5])
    c.barrier()
    print('READY subscribed', flush=True)
    sys.stdin.readline()
    got = c.next_update()
    equal(sorted(got), sorted(levels[3:5]), 'both reported values in one "ovr1"')
    check(all(v != unset() for v in got.values()), 'reported values are set: %r' % got)
    c.set({levels[2]: flt(0.5)})
    c.barrier()


def scenario_line_edit(port):
    """Beside a line edit bound to input 3's label in the test program: the name this client
    sets reaches the widget (the test program checks it after READY), and the name the user
    types there reaches this client."""
    c = MixerClient(port, name='E')
    label = addr('Input', 'Label', 2)
    c.subscribe([label])
    c.set({label: text('Vox')})
    c.wait_for_values({label: text('Vox')})
    print('READY named', flush=True)
    sys.stdin.readline()
    c.wait_for_values({label: text('Kick')})


def scenario_reelix_strips(port):
    """Beside unit 1's channels and decks views in the test program: seeds deck 3's status
    and label and channel 1's track count and deck mask (decks 1 and 5) of unit 1; then,
    for each line the test program sends after a transport click, waits for deck 3's
    status to become the next of 2, 1, 0, 3, 1 and prints "STEP <i> STATUS <value>"."""
    c = MixerClient(port, name='R')
    status = (-104, -75, -8, 1, 2, 0, 0, 0)   # Reelix Deck Status 1 2
    label = (-104, -75, -80, 1, 2, 0, 0, 0)   # Reelix Deck Label 1 2
    count = (-104, -40, -72, 1, 0, 0, 0, 0)   # Reelix Channel Count 1 0
    mask = (-104, -40, -75, 1, 0, 0, 0, 0)    # Reelix Channel Deck 1 0
    seeded = {status: i32(0), label: text('[#12 Intro]'), count: i32(3), mask: i32(0x11)}
    c.subscribe(list(seeded))
    c.set(seeded)
    c.wait_for_values(seeded)
    print('READY seeded', flush=True)
    for step, expected in enumerate((2, 1, 0, 3, 1)):
        sys.stdin.readline()
        c.wait_for_values({status: i32(expected)})
        print('STEP %d STATUS %d' % (step, expected), flush=True)


def scenario_window_mixer_menu(port):
    """Beside a standard window's Mixer menu in the test program: after READY the window
    cancels the trajectories (Bus Trajectory Duration 0..255 set to 0 in one request), sets
    System Mute (Silence!) and clears Automation Enable (Pause Fades); this client hears
    the values."""
    c = MixerClient(port, name='W')
    durations = [(-110, -81, -62, n, 0, 0, 0, 0) for n in (0, 17, 255)]  # Bus Trajectory Duration n
    mute = (-115, -91, 0, 0, 0, 0, 0, 0)                                # System Mute
    automation = (-107, -41, 0, 0, 0, 0, 0, 0)                          # Automation Enable
    watched = durations + [mute, automation]
    c.subscribe(watched)
    c.set(dict([(d, i32(7)) for d in durations] + [(mute, boolean(False)), (automation, boolean(True))]))
    c.wait_for_values(dict([(d, i32(7)) for d in durations]))
    print('READY watching', flush=True)
    sys.stdin.readline()
    c.wait_for_values(dict([(d, i32(0)) for d in durations] + [(mute, boolean(True)), (automation, boolean(False))]))


def scenario_fader(port):
    """Beside a level fader bound to input 3's level in the test program: the level this client
    sets moves the fader (the test program checks it after READY), and the fader dragged past
    its top reaches this client as the top of the range, +10 dB. The frame may round a level,
    so levels are compared to a tenth of a decibel."""
    c = MixerClient(port, name='F')
    level = addr('Input', 'Level', 2)

    def near(db):
        v = c.known.get(level)
        return v is not None and v.kind == 2 and abs(v.payload - db) < 0.1

    c.subscribe([level])
    c.set({level: flt(-20.0)})
    while not near(-20.0):
        c.next_update()
    print('READY moved', flush=True)
    sys.stdin.readline()
    while not near(10.0):
        c.next_update()


def scenario_bus_position(port):
    """Watches bus 3's position while a Panoscape view in the test program places it: after
    READY it waits for the map point (-300, 40) the test program's last move sends."""
    c = MixerClient(port, name='P')
    position = addr(-110, -65, 2)  # (Bus, Position, 2)

    def at(x, y):
        v = c.known.get(position)
        return v is not None and v.kind == 5 and abs(v.payload[0] - x) < 0.01 and abs(v.payload[1] - y) < 0.01

    c.subscribe([position])
    print('READY', flush=True)
    while not at(-300.0, 40.0):
        c.next_update()


def scenario_bus_transport(port):
    """Watches bus 1's trajectory player while the transport of a Panoscape bus page drives
    it; each step waits for one line on standard input. The fake frame echoes every set,
    its float values a little rounded, after the server has passed the set on: so each step
    waits for its own echo before the next. Before READY the player is stopped
    (Repetitions 0, Enable false). Play: Enable true, PositionPercent -1.0 and Repetitions
    -2.0 arrive; this client then sets Repetitions 3.0 and PositionPercent 0.5 as a running
    player would and prints PLAYING. Pause: Enable false (PAUSED). Play again: Enable true
    with position and repetitions untouched (RESUMED). Stop: Enable false, PositionPercent
    -1.0 and Duration int32 0 (STOPPED)."""
    c = MixerClient(port, name='T')
    enable, position, repetitions, duration = (addr(-110, -81, detail, 1) for detail in (-41, -64, -63, -62))

    def near(a, x):
        v = c.known.get(a)
        return v is not None and v.kind == 2 and abs(v.payload - x) < 0.01

    def wait_until(condition):
        while not condition():
            c.next_update()

    c.subscribe([enable, position, repetitions, duration])
    c.set({repetitions: flt(0.0), enable: boolean(False)})
    c.wait_for_values({repetitions: flt(0.0), enable: boolean(False)})
    print('READY', flush=True)
    sys.stdin.readline()
    c.wait_for_values({enable: boolean(True), position: flt(-1.0), repetitions: flt(-2.0)})
    c.set({repetitions: flt(3.0), position: flt(0.5)})
    wait_until(lambda: near(repetitions, 3.0) and near(position, 0.5))
    print('PLAYING', flush=True)
    sys.stdin.readline()
    c.wait_for_values({enable: boolean(False)})
    print('PAUSED', flush=True)
    sys.stdin.readline()
    while True:
        got = c.next_update()
        if got.get(enable) == boolean(True):
            break
    check(position not in got and repetitions not in got, 'resuming sent only Enable: %r' % got)
    check(near(position, 0.5) and near(repetitions, 3.0), 'the player kept its place: %r' % c.known)
    print('RESUMED', flush=True)
    sys.stdin.readline()
    c.wait_for_values({enable: boolean(False), position: flt(-1.0), duration: i32(0)})
    print('STOPPED', flush=True)


def scenario_bus_positions_set(port):
    """Sets the map positions of buses 1-4 and the labels of buses 3 and 4, as a Panoscape
    window of another operator would, and waits until the server has handled them."""
    c = MixerClient(port, name='B')
    c.set({addr(-110, -65, 1): Value(5, (500.0, -500.0)), addr(-110, -65, 2): Value(5, (10.0, 10.0)),
           addr(-110, -65, 3): Value(5, (0.0, 0.0)), addr(-110, -65, 4): Value(5, (-250.0, 125.0))})
    c.set({addr(-110, 'Label', 3): text('Band'), addr(-110, 'Label', 4): text('Choir')})
    c.barrier()


def scenario_resubscribe(port):
    """Across a restart of the mixer daemon: subscribed to input 1's level, this client sees
    its connection end (the test program kills the daemon after READY), connects again once
    the daemon listens, subscribes again and hears the level svdo sets after the second
    READY."""
    level = addr('Input', 'Level', 0)
    c = MixerClient(port, name='R')
    c.subscribe([level])
    c.barrier()
    print('READY subscribed', flush=True)
    sys.stdin.readline()
    try:
        while True:
            c.recv()
    except (Closed, ConnectionResetError):
        c.close()
    c = None
    for _ in range(200):
        try:
            c = MixerClient(port, name='R2')
            break
        except ConnectionRefusedError:
            time.sleep(0.1)
    check(c is not None, 'the restarted daemon never listened')
    c.subscribe([level])
    c.updates_in_barrier()  # the frame's report may come before the answer
    print('READY resubscribed', flush=True)
    sys.stdin.readline()
    c.wait_for_values({level: flt(-20.0)})


# Input names are held by the mixer daemon itself, so they keep the value a client set
# (levels go on to the frame, which answers for them).
STALL_COUNT, STALL_ROUNDS = 1000, 40


def stall_round_values(r):
    # Distinct per address and about 1 kB each: one round is about 1 MB of changes, 40 MB
    # in all, far beyond what the socket buffers of a loaded machine hold (a few MB).
    return {addr('Input', 'Label', i): text('%04d-%04d-%s' % (r, i, 'p' * 1000)) for i in range(STALL_COUNT)}


def report_stale_names(c, final):
    """Fails naming how many addresses of `final` lack their newest value at `c` and what
    it holds for them instead: an older round's name (an update lost on the way), a
    default label (the server's values changed after the last round) or nothing."""
    missing = [a for a, v in final.items() if c.known.get(a) != v]
    held = {}
    for a in missing:
        v = c.known.get(a)
        if v is None:
            shown = 'nothing'
        elif v.kind == 4 and len(v.payload) > 10 and v.payload[4] == '-':
            shown = 'round ' + v.payload[:4]
        else:
            shown = repr(v)[:40]
        held[shown] = held.get(shown, 0) + 1
    check(False, 'after %d updates, %d of %d names lack their newest value; they hold %r' %
          (c.updates, len(missing), len(final), sorted(held.items())[:8]))


def scenario_stalled_subscriber(port):
    """A subscriber that the test program stops (SIGSTOP) after READY and lets go on after
    the changes have flowed: it either ends with the newest names in far fewer updates than
    there were rounds, or finds itself dropped; never a backlog of every round."""
    c = MixerClient(port, name='S', receive_buffer=4096)
    c.subscribe(list(stall_round_values(0)))
    c.updates_in_barrier()
    print('READY subscribed', flush=True)
    sys.stdin.readline()
    c.updates = 0
    final = stall_round_values(STALL_ROUNDS)
    try:
        while any(c.known.get(a) != v for a, v in final.items()):
            c.next_update()
    except (Closed, ConnectionResetError):
        print('dropped after %d updates' % c.updates, flush=True)
        return
    except socket.timeout:
        report_stale_names(c, final)  # quiet for a minute with names still old
    check(c.updates < STALL_ROUNDS // 2, '%d "ovr1" for %d rounds: not coalesced' % (c.updates, STALL_ROUNDS))
    print('coalesced %d rounds into %d updates' % (STALL_ROUNDS, c.updates), flush=True)


def scenario_steady_subscriber(port):
    """Beside a stopped subscriber: every round of names a writer sets reaches this
    subscriber before the writer sends the next one."""
    w = MixerClient(port, name='W')
    c = MixerClient(port, name='C')
    c.subscribe(list(stall_round_values(0)))
    c.updates_in_barrier()
    for r in range(1, STALL_ROUNDS + 1):
        w.set(stall_round_values(r))
        try:
            c.wait_for_values(stall_round_values(r))
        except socket.timeout:
            report_stale_names(c, stall_round_values(r))  # round r, quiet for a minute
    print('every round of %d reached the running subscriber' % STALL_ROUNDS, flush=True)


def scenario_change_times(port):
    """Subscribed to input 1's name, prints "CHANGE <name> <CLOCK_MONOTONIC ns>" the moment
    each new name arrives (the benchmark of the whole instance compares it with the time it
    ran svdo); ends when the connection does."""
    c = MixerClient(port, name='T')
    name = addr('Input', 'Label', 0)
    c.subscribe([name])
    c.updates_in_barrier()
    print('READY subscribed', flush=True)
    try:
        while True:
            got = c.next_update()
            value = got.get(name)
            if value is not None and value.kind == 4:
                print('CHANGE %s %d' % (value.payload, time.monotonic_ns()), flush=True)
    except (Closed, ConnectionResetError):
        pass


def scenario_console(port):
    """Beside a console window flipped onto aux 2 in the test program: the send level of
    input 2 to aux 2 that this client sets moves that strip's fader (checked after READY),
    and the -6 dB the window then sends there reaches this client."""
    c = MixerClient(port, name='C')
    send = addr('Input', 'Aux', 'Level', 1, 2)

    def near(db):
        v = c.known.get(send)
        return v is not None and v.kind == 2 and abs(v.payload - db) < 0.1

    c.subscribe([send])
    c.set({send: flt(-20.0)})
    while not near(-20.0):
        c.next_update()
    print('READY sent', flush=True)
    sys.stdin.readline()
    while not near(-6.0):
        c.next_update()


def simulator_card_config():
    """The configuration an operator's editor sends for one analog card played by the frame
    engine simulator (DSP 56): slots 0-3 empty, the card in slot 3 with one row holding an
    input and an output channel, four buses, no VCA groups or assigns."""
    row = Msg(0).add('channel', Msg(0).add('cdx', 0)).add('channel', Msg(0).add('cdx', 1).add('stp', 0))
    card = Msg(0).add('dspid', 56).add('cardType', 12).add('row', row)
    state = Msg(0)
    for _ in range(4):
        state.add('slot', Msg(0))
    state.add('slot', Msg(0).add('card', card))
    frame = Msg(0).add('enabled', True).add('state', state)
    return Msg('ovt5').add('numbuses', 4).add('numvgroups', 0).add('numassigns', 0).add('frame', frame)


def delay_rows_config():
    """The simulator card with two rows, each an input and an output channel: row 1 with the
    Delay plug-in ticked at 100 ms, as the editor stores it, row 2 without plug-ins."""
    delay = Msg(0).add('eq', False).add('delay', True).add('dynamics', False).add('delayms', 100)
    ticked = (Msg(0).add('channel', Msg(0).add('cdx', 0)).add('channel', Msg(0).add('cdx', 0).add('stp', 0))
              .add('plugins', delay))
    plain = Msg(0).add('channel', Msg(0).add('cdx', 1)).add('channel', Msg(0).add('cdx', 1).add('stp', 0))
    card = Msg(0).add('dspid', 56).add('cardType', 12).add('row', ticked).add('row', plain)
    state = Msg(0)
    for _ in range(4):
        state.add('slot', Msg(0))
    state.add('slot', Msg(0).add('card', card))
    frame = Msg(0).add('enabled', True).add('state', state)
    return Msg('ovt5').add('numbuses', 4).add('numvgroups', 0).add('numassigns', 0).add('frame', frame)


def scenario_row_delays(port):
    """Installs `delay_rows_config`, waits until a level holds (the engine is configured),
    then sets delays as an operator does: on the row with the plug-in a delay holds and one
    past the row's 100 ms reads 100; on the row without it every delay reads 0. Prints
    "DELAYS HELD"."""
    w = MixerClient(port, name='W')
    w.send(delay_rows_config())
    c = MixerClient(port, name='H')
    level = addr('Input', 'Level', 0)
    cases = [(kind, row, set_ms, read_ms) for kind in ('Input', 'Output')
             for row, set_ms, read_ms in ((0, 12.5, 12.5), (0, 150.0, 100.0), (0, 7.0, 7.0), (1, 7.0, 0.0))]
    c.subscribe([level] + sorted({addr(kind, 'Delay', row) for kind, row, _, _ in cases}))
    c.barrier()
    deadline = time.monotonic() + 30
    while not level_holds(w, c, level, flt(-20.0)):
        check(time.monotonic() < deadline, 'input 1 level never held: last %r' % (c.known.get(level),))
    for kind, row, set_ms, read_ms in cases:
        delay = addr(kind, 'Delay', row)
        w.set({delay: flt(set_ms)})
        deadline = time.monotonic() + 10
        while not level_holds(None, c, delay, flt(read_ms), settle=1.0):
            check(time.monotonic() < deadline, '%s %d delay set to %r read %r, not %r' %
                  (kind, row + 1, set_ms, c.known.get(delay), read_ms))
    print('DELAYS HELD', flush=True)


def scenario_players(port, count, cue_list):
    """Installs a configuration of `count` cue-list players and no frames, as an operator's
    editor does, and has player 0 play cue list `cue_list`. Without frames the daemon keeps
    a player's state only while some client subscribes to it: this one stays subscribed,
    prints "READY playing" once the daemon holds the list, and ends at a line on stdin."""
    w = MixerClient(port, name='P')
    w.send(Msg('ovt5').add('numbuses', 0).add('numplayers', int(count)).add('numvgroups', 0).add('numassigns', 0))
    w.barrier()
    # A setter is not told its own values: a second client watches.
    watcher = MixerClient(port, name='W')
    cue_list_id = addr('Automation', 'Active', 'CueList', 'ID', 0)
    watcher.subscribe([cue_list_id])
    watcher.barrier()
    w.set({cue_list_id: i32(int(cue_list))})
    watcher.wait_for_values({cue_list_id: i32(int(cue_list))})
    print('READY playing', flush=True)
    sys.stdin.readline()


def level_holds(writer, watcher, level, value, settle=0.5):
    """`writer` (when given) sets `level` to `value`; `watcher` reads updates for `settle` s: True when
    the value it saw last is still `value`."""
    if writer is not None:
        writer.set({level: value})
    deadline = time.monotonic() + settle
    watcher.sock.settimeout(settle)
    try:
        while time.monotonic() < deadline:
            watcher.next_update()
    except socket.timeout:
        pass
    finally:
        watcher.sock.settimeout(60)
    return watcher.known.get(level) == value


def scenario_configure_and_hold_level(port):
    """Installs the simulator card's configuration as an operator's editor does, then sets
    input 1's level until the engine keeps it: the value a second client sees must stay,
    not turn unset with the engine's answer. Prints the value that held."""
    w = MixerClient(port, name='W')
    w.send(simulator_card_config())
    c = MixerClient(port, name='H')
    level = addr('Input', 'Level', 0)
    c.subscribe([level])
    c.barrier()
    deadline = time.monotonic() + 30
    while not level_holds(w, c, level, flt(-20.0)):
        check(time.monotonic() < deadline, 'input 1 level never held: last %r' % (c.known.get(level),))
    check(level_holds(w, c, level, flt(-6.0)), 'a second level did not hold: %r' % (c.known.get(level),))
    print('HELD %r' % (c.known.get(level),), flush=True)


def scenario_config_again_keeps_level(port, level_db):
    """As the cue server does whenever its link to the mixer daemon comes (again): hands over
    the simulator card's configuration marked as sent automatically. A new subscriber then
    must read input 1's level as `level_db` and keep reading it for two seconds, not the
    initial level that the configuration sent to the frame again would bring. Connects as
    soon as the daemon listens (it may just have been restarted). Prints "KEPT"."""
    level = addr('Input', 'Level', 0)
    wanted = flt(float(level_db))
    w = None
    for _ in range(300):
        try:
            w = MixerClient(port, name='A')
            break
        except ConnectionRefusedError:
            time.sleep(0.1)
    check(w is not None, 'the mixer daemon never listened')
    w.send(simulator_card_config().add('isautosent', True))
    w.barrier()
    c = MixerClient(port, name='K')
    c.subscribe([level])
    c.updates_in_barrier()
    deadline = time.monotonic() + 30
    while level not in c.known:
        check(time.monotonic() < deadline, 'input 1 level never reported')
        level_holds(None, c, level, wanted)
    check(level_holds(None, c, level, wanted, settle=2.0),
          'input 1 level reads %r after the configuration came again, not %r' % (c.known.get(level), wanted))
    print('KEPT %r' % (c.known.get(level),), flush=True)


def scenario_set_eq_band(port):
    """Sets band 2 of input 3's EQ (1000 Hz, -6 dB, Q 2.5) and the ratio of its second
    dynamics processor (4) until the engine's reports keep them, and waits for band 6 of
    input 1, never set, to read its starting 1000 Hz. Prints "SET" then."""
    w = MixerClient(port, name='W')
    c = MixerClient(port, name='E')
    band = {addr('Input', 'EQ', 'Frequency', 2, 1): flt(1000.0), addr('Input', 'EQ', 'Level', 2, 1): flt(-6.0),
            addr('Input', 'EQ', 'Q', 2, 1): flt(2.5), addr('Input', 'Dynamics', 'Ratio', 2, 1): flt(4.0)}
    fresh = addr('Input', 'EQ', 'Frequency', 0, 5)
    c.subscribe(list(band) + [fresh])
    c.updates_in_barrier()  # the frame's first report may come before the answer
    deadline = time.monotonic() + 30
    w.set(band)
    while not all(c.known.get(a) == v for a, v in band.items()) or c.known.get(fresh) != flt(1000.0):
        check(time.monotonic() < deadline, 'input 3 band 2 reads %r, input 1 band 6 %r' %
              ([c.known.get(a) for a in band], c.known.get(fresh)))
        if not level_holds(None, c, fresh, flt(1000.0)):
            w.set(band)
    print('SET', flush=True)


def scenario_watch_held_level(port):
    """Subscribed to input 1's level, after READY waits for the -12 dB that another program
    sets, then checks that it still reads -12 dB half a second later (the engine's answer
    came and kept it)."""
    c = MixerClient(port, name='L')
    level = addr('Input', 'Level', 0)
    c.subscribe([level])
    c.updates_in_barrier()
    print('READY subscribed', flush=True)
    sys.stdin.readline()
    c.wait_for_values({level: flt(-12.0)})
    check(level_holds(None, c, level, flt(-12.0)), 'the level turned to %r' % (c.known.get(level),))


def scenario_watch_system_config(port):
    """Subscribed to (System, Config), prints "READY", then waits for the daemon to publish
    an installed configuration's summary (a configuration value, kind 7, that flattens to
    some bytes; before one is installed the point holds no summary) and prints "CHANGED"
    with its size."""
    c = MixerClient(port, name='C')
    config = addr(-115, -95)  # System, Config
    c.subscribe([config])
    c.updates_in_barrier()
    print('READY %r' % (c.known.get(config),), flush=True)

    def installed():
        value = c.known.get(config)
        return value is not None and value.kind == 7 and len(value.payload) > 0

    deadline = time.monotonic() + 30
    while not installed():
        check(time.monotonic() < deadline, 'no configuration installed: %r' % (c.known.get(config),))
        c.next_update()
    print('CHANGED %d bytes' % len(c.known.get(config).payload), flush=True)

# ---------------------------------------------------------------------------------------
# Playback deck data: a "dbow" Message compressed into one "_zlib" block
# ([magic "zlic" or "zlib"][int32 inflated size][zlib data ended by a sync flush]).

ZLIB_INDEPENDENT_BLOCK = 0x7A6C6963


def scenario_reelix_unit(port):
    """Beside a Reelix units view in the test program: this client reports a status for unit
    1's label to acknowledge and a processor load of 0.25 for unit 2 (the test program checks
    the blinking and "25% CPU" after READY), then waits for the click's 0 on the status."""
    c = MixerClient(port, name='U')
    status = (-104, -20, -8, 0, 0, 0, 0, 0)  # Reelix ShapeFactor Status 0
    load = (-104, -30, 1, 0, 0, 0, 0, 0)     # Reelix DSP 1
    c.subscribe([status, load])
    c.set({status: i32(2), load: flt(0.25)})
    c.wait_for_values({status: i32(2), load: flt(0.25)})
    print('READY reported', flush=True)
    sys.stdin.readline()
    c.wait_for_values({status: i32(0)})
    print('ACKNOWLEDGED', flush=True)


def inflate_deck(v):
    """(wrapper, inner Message, zlib level bits) of a deck value; checks the block."""
    import zlib
    from msgkit_wire import unflatten
    equal(v.kind, 6, 'a deck value is a Message')
    wrapper = unflatten(bytes(v.payload))
    check('_zlib' in wrapper.fields, 'the deck value carries "_zlib": %r' % wrapper)
    block = wrapper.fields['_zlib'][1][0]
    magic, size = struct.unpack('<Ii', block[:8])
    equal(magic, ZLIB_INDEPENDENT_BLOCK, 'block magic')
    check(block[8] & 0x0F == 8, 'deflate data')
    inflated = zlib.decompressobj().decompress(block[8:])
    equal(len(inflated), size, 'inflated size')
    return wrapper, unflatten(inflated), block[9] >> 6


def deflate_deck(wrapper, inner):
    """A deck value of `inner`, compressed at level 9 as the widget does it."""
    import zlib
    flat = flatten(inner)
    z = zlib.compressobj(9)
    data = z.compress(flat) + z.flush(zlib.Z_SYNC_FLUSH)
    out = Msg(wrapper.what)
    out.fields['_zlib'] = [wrapper.fields['_zlib'][0], [struct.pack('<Ii', ZLIB_INDEPENDENT_BLOCK, len(flat)) + data]]
    return Value(6, flatten(out))


def scenario_tapx_deck(port):
    """Beside a timeline widget on deck (Reelix, Deck, Media, 0, 0): after READY the widget
    commits a deck; this client inflates it, prints its what-code, zlib level bits, field
    names in order and entry file names, then writes the deck back without its last entry."""
    c = MixerClient(port, name='T')
    deck = (-104, -75, -10, 0, 0, 0, 0, 0)
    c.subscribe([deck])
    c.barrier()
    print('READY subscribed', flush=True)
    sys.stdin.readline()
    while True:
        got = c.next_update()
        if deck in got and got[deck].kind == 6:
            wrapper, inner, level = inflate_deck(got[deck])
            if inner.values('rld_e', 'MSGG'):
                break
    names = []
    for entry in inner.values('rld_e', 'MSGG'):
        names += [v for n in entry.names('CSTR') for v in entry.values(n, 'CSTR')]
    print('DECK %s level=%d fields=%s' % (inner.what_text(), level, ','.join(inner.fields)), flush=True)
    print('ENTRIES %d %s' % (len(inner.values('rld_e', 'MSGG')), ','.join(names)), flush=True)
    inner.fields['rld_e'][1].pop()
    c.set({deck: deflate_deck(wrapper, inner)})
    c.barrier()


# ---------------------------------------------------------------------------------------
# A recorder between a window's mixer connection and the daemon

DRIVE_COMMAND_CODES = ('ovtP', 'ovtQ', 'ovtR', 'ovtH', 'ovtS', 'ovtJ', 'ovtN')


class FrameStream:
    """One direction of a stream: whole frames, each with a decoded copy of its body."""

    def __init__(self):
        self.buffer = b''
        self.inflater = None
        self.level = None

    def feed(self, data):
        import zlib
        from msgkit_wire import code_text, unflatten
        self.buffer += data
        out = []
        while len(self.buffer) >= 8:
            size, encoding = struct.unpack('<II', self.buffer[:8])
            if len(self.buffer) < 8 + size:
                break
            body = self.buffer[8:8 + size]
            self.buffer = self.buffer[8 + size:]
            if encoding != ENC0:
                level = encoding - ENC0
                check(1 <= level <= 9, 'bad encoding word %#x' % encoding)
                magic = code_text(struct.unpack('<I', body[:4])[0])
                if self.inflater is None or level != self.level or magic == 'zlic':
                    self.inflater = zlib.decompressobj()
                    self.level = level
                body = self.inflater.decompress(body[8:])
            out.append(unflatten(body))
        return out


def field_text(msg):
    """Every field of `msg` in order as name=TYPE[values]."""
    return ' '.join('%s=%s%r' % (name, tc, vals) for name, (tc, vals) in msg.fields.items() if tc != 'MSGG')


def tree_text(node, prefix=''):
    """The files of a virtual drive as path:samples:channels, folders as path/, in field order."""
    out = []
    for name in node.names('MSGG'):
        for child in node.values(name, 'MSGG'):
            path = prefix + name
            if child.has('.s', 'LLNG'):
                channels = child.values('.c', 'BYTE') or [1]
                out.append('%s:%d:%d' % (path, child.value('.s', 'LLNG'), channels[0]))
            else:
                out.append(path + '/')
                out += tree_text(child, path + '/')
    return out


def scenario_record_drive_commands(port):
    """Stands between one client and the mixer daemon on `port`: prints "READY <port>" with
    the port it listens on, passes every byte both ways unchanged and prints
      SENT <what> <fields>   each drive command the client sends ("ovtP" ... "ovtN")
      PING <key>             each keyed request whose key holds "sdd_ping"
      ANSWER <key>           the daemon's keyed answer ("ovr2") to such a request
      GOT ovr7 <fields> vdrive=<files>  each virtual drive reaching the client
    with fields as name=TYPE[values] in their order. A line "drop" on standard input
    (answered "DONE drop") closes both connections, so the client sees its connection go;
    either side closing ends it too."""
    import select
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(('127.0.0.1', 0))
    listener.listen(1)
    print('READY %d' % listener.getsockname()[1], flush=True)
    listener.settimeout(60)
    client, _ = listener.accept()
    listener.close()
    server = socket.create_connection(('127.0.0.1', port), timeout=20)
    upstream, downstream = FrameStream(), FrameStream()
    stdin_open = True
    while True:
        ready, _, _ = select.select([client, server] + ([sys.stdin] if stdin_open else []), [], [], 120)
        check(ready, 'nothing moved for two minutes')
        if sys.stdin in ready:
            line = sys.stdin.readline()
            if not line:
                stdin_open = False
            elif line.strip() == 'drop':
                print('DONE drop', flush=True)
                break
        if client in ready:
            data = client.recv(65536)
            if not data:
                break
            server.sendall(data)
            for msg in upstream.feed(data):
                what = msg.what_text()
                if what in DRIVE_COMMAND_CODES:
                    print('SENT %s %s' % (what, field_text(msg)), flush=True)
                elif what == 'ovt7' and 'sdd_ping' in ''.join(msg.values('k', 'CSTR')):
                    print('PING %s' % msg.value('k', 'CSTR'), flush=True)
        if server in ready:
            data = server.recv(65536)
            if not data:
                break
            client.sendall(data)
            for msg in downstream.feed(data):
                what = msg.what_text()
                if what == 'ovr2' and 'sdd_ping' in ''.join(msg.values('k', 'CSTR')):
                    print('ANSWER %s' % msg.value('k', 'CSTR'), flush=True)
                elif what == 'ovr7':
                    drives = msg.values('vdrive', 'MSGG')
                    files = ','.join(tree_text(drives[0])) if drives else '-'
                    print('GOT ovr7 %s vdrive=%s' % (field_text(msg), files), flush=True)
    client.close()
    server.close()

def parse_address_arg(text):
    """An address given as its components, comma-separated: "-105,-77,-114,-95,3"."""
    return addr(*[int(c) for c in text.split(',')])


def parse_value_arg(text_arg):
    """A value given as i<int32>, f<float>, b<0|1> or t<text>."""
    kind, rest = text_arg[0], text_arg[1:]
    if kind == 'i':
        return i32(int(rest))
    if kind == 'f':
        return flt(float(rest))
    if kind == 'b':
        return boolean(rest == '1')
    if kind == 't':
        return text(rest)
    raise ValueError('value %r' % text_arg)


def scenario_set(port, address, value):
    """Sets one address (components, comma-separated) to a value (i<n>, f<x>, b<0|1>,
    t<text>) and waits until the server has handled it."""
    c = MixerClient(port, name='S')
    seed(c, {parse_address_arg(address): parse_value_arg(value)})


def scenario_watch(port, *addresses):
    """Subscribes to the addresses given (each as its components, comma-separated) and
    prints "VALUE <components> <kind> <payload>" for every value it is told, in arrival
    order, until a line or the end of its standard input. The test program reads the
    lines after READY."""
    c = MixerClient(port, name='V')
    c.subscribe([parse_address_arg(a) for a in addresses])

    def show(msg):
        check(msg.what_text() == 'ovr1', 'V: unexpected %r' % msg)
        for a, v in c.take(msg).items():
            used = max((i + 1 for i, x in enumerate(a) if x != 0), default=1)
            print('VALUE %s %d %r' % (','.join(str(x) for x in a[:used]), v.kind, v.payload), flush=True)

    for msg in c.barrier():
        show(msg)
    print('READY watching', flush=True)
    c.sock.settimeout(None)
    while True:
        # A whole message may already wait in the client's buffer.
        readable = [c.sock] if c.buffer else select.select([c.sock, sys.stdin], [], [])[0]
        if sys.stdin in readable:
            return
        if c.sock in readable:
            msg = c.recv()
            if msg.what_text() != '!Pr5':
                show(msg)

if __name__ == '__main__':
    sys.exit(run_scenario(globals()))
