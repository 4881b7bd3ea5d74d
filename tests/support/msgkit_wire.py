# msgkit_wire.py — an independent message codec and stream client for the Python test peers.
#
# Wire format (this code shares nothing with the C++ encoder):
#   stream frame: uint32 body size, uint32 encoding ("Enc0".."Enc9"), body; little-endian.
#   body: "PM00", what-code, field count, then per field: uint32 name length (with its zero),
#   name, uint32 type code, uint32 data size, data. Codes are four characters read big-endian,
#   stored little-endian. Compressed bodies ("Enc1".."Enc9"): "zlib"/"zlic", expanded size,
#   then deflate data that continues from frame to frame.

import inspect
import os
import socket
import struct
import sys
import zlib


def code(text):
    return int.from_bytes(text.encode('latin-1'), 'big')


def code_text(value):
    return value.to_bytes(4, 'big').decode('latin-1')


PM00 = code('PM00')
ENC0 = code('Enc0')

FIXED = {'BOOL': ('<B', 1), 'BYTE': ('<b', 1), 'SHRT': ('<h', 2), 'LONG': ('<i', 4),
         'LLNG': ('<q', 8), 'FLOT': ('<f', 4), 'DBLE': ('<d', 8)}


class Msg:
    """A what-code and named fields in order; each field is [type, [values]]."""

    def __init__(self, what, **kwargs):
        self.what = code(what) if isinstance(what, str) else what
        self.fields = {}
        for name, value in kwargs.items():
            self.add(name, value)

    def add(self, name, value, type_code=None):
        if type_code is None:
            if isinstance(value, Msg):
                type_code = 'MSGG'
            elif isinstance(value, bool):
                type_code = 'BOOL'
            elif isinstance(value, int):
                type_code = 'LONG'
            elif isinstance(value, str):
                type_code = 'CSTR'
            elif isinstance(value, bytes):
                type_code = 'RAWT'
            else:
                raise TypeError(value)
        field = self.fields.setdefault(name, [type_code, []])
        if field[0] != type_code:
            raise TypeError('field %s holds %s, not %s' % (name, field[0], type_code))
        field[1].append(value)
        return self

    def what_text(self):
        return code_text(self.what)

    def has(self, name, type_code=None):
        return name in self.fields and (type_code is None or self.fields[name][0] == type_code)

    def values(self, name, type_code=None):
        if not self.has(name, type_code):
            return []
        return list(self.fields[name][1])

    def value(self, name, type_code=None):
        found = self.values(name, type_code)
        if not found:
            raise KeyError('no field %r (%s) in %s' % (name, type_code, self))
        return found[0]

    def names(self, type_code=None):
        return [n for n, f in self.fields.items() if type_code is None or f[0] == type_code]

    def __repr__(self):
        parts = []
        for name, (tc, vals) in self.fields.items():
            parts.append('%s(%s)=%r' % (name, tc, vals))
        return '<%s %s>' % (self.what_text(), ', '.join(parts))


def flatten(msg):
    out = [struct.pack('<III', PM00, msg.what, len(msg.fields))]
    for name, (tc, vals) in msg.fields.items():
        data = encode_block(tc, vals)
        raw_name = name.encode('latin-1') + b'\0'
        out.append(struct.pack('<I', len(raw_name)) + raw_name)
        out.append(struct.pack('<II', code(tc), len(data)) + data)
    return b''.join(out)


def encode_block(tc, vals):
    if tc in FIXED:
        fmt, _ = FIXED[tc]
        return b''.join(struct.pack(fmt, int(v) if tc == 'BOOL' else v) for v in vals)
    if tc == 'CSTR':
        parts = [struct.pack('<I', len(vals))]
        for v in vals:
            raw = v.encode('latin-1') + b'\0'
            parts.append(struct.pack('<I', len(raw)) + raw)
        return b''.join(parts)
    if tc == 'MSGG':
        parts = []
        for v in vals:
            raw = flatten(v)
            parts.append(struct.pack('<I', len(raw)) + raw)
        return b''.join(parts)
    parts = [struct.pack('<I', len(vals))]
    for v in vals:
        parts.append(struct.pack('<I', len(v)) + v)
    return b''.join(parts)


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n > len(self.data) - self.pos:
            raise ValueError('truncated: %d bytes wanted, %d left' % (n, len(self.data) - self.pos))
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def u32(self):
        return struct.unpack('<I', self.take(4))[0]

    def left(self):
        return len(self.data) - self.pos


def unflatten(data):
    r = Reader(data)
    if r.u32() != PM00:
        raise ValueError('not a flattened message')
    msg = Msg(r.u32())
    for _ in range(r.u32()):
        name = r.take(r.u32()).split(b'\0')[0].decode('latin-1')
        tc = code_text(r.u32())
        block = r.take(r.u32())
        msg.fields[name] = [tc, decode_block(tc, block)]
    return msg


def decode_block(tc, block):
    r = Reader(block)
    if tc in FIXED:
        fmt, width = FIXED[tc]
        if len(block) % width:
            raise ValueError('bad %s block' % tc)
        vals = [struct.unpack(fmt, block[i:i + width])[0] for i in range(0, len(block), width)]
        return [bool(v) for v in vals] if tc == 'BOOL' else vals
    if tc in ('RECT', 'POIN'):
        width = 16 if tc == 'RECT' else 8
        if len(block) % width:
            raise ValueError('bad %s block' % tc)
        fmt = '<%df' % (width // 4)
        return [struct.unpack(fmt, block[i:i + width]) for i in range(0, len(block), width)]
    if tc == 'MSGG':
        vals = []
        while r.left():
            vals.append(unflatten(r.take(r.u32())))
        return vals
    count = r.u32()
    vals = []
    for _ in range(count):
        raw = r.take(r.u32())
        vals.append(raw.split(b'\0')[0].decode('latin-1') if tc == 'CSTR' else raw)
    return vals


class Closed(Exception):
    pass


class Client:
    """One connection to the server, with a deadline on every wait."""

    def __init__(self, port, source='127.0.0.1', name='client', receive_buffer=None):
        self.name = name
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if receive_buffer is not None:
            # Set before connecting, so the window the peer sees stays small.
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        self.sock.settimeout(60)
        self.sock.bind((source, 0))
        self.sock.connect(('127.0.0.1', port))
        self.buffer = b''
        self.inflater = None
        self.inflate_level = None
        self.encodings = []  # encoding word of every frame received
        self.ping_tag = 0

    def close(self):
        self.sock.close()

    def send(self, msg):
        body = flatten(msg)
        self.sock.sendall(struct.pack('<II', len(body), ENC0) + body)

    def send_raw(self, data):
        self.sock.sendall(data)

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise Closed('%s: connection closed' % self.name)
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def recv(self):
        size, encoding = struct.unpack('<II', self._read(8))
        body = self._read(size)
        self.encodings.append(encoding)
        if encoding != ENC0:
            level = encoding - ENC0
            if not 1 <= level <= 9:
                raise ValueError('bad encoding word %#x' % encoding)
            magic = code_text(struct.unpack('<I', body[:4])[0])
            if self.inflater is None or level != self.inflate_level or magic == 'zlic':
                self.inflater = zlib.decompressobj()
                self.inflate_level = level
            expanded = struct.unpack('<I', body[4:8])[0]
            body = self.inflater.decompress(body[8:])
            if len(body) != expanded:
                raise ValueError('expanded %d bytes, header says %d' % (len(body), expanded))
        return unflatten(body)

    def expect(self, what):
        msg = self.recv()
        if msg.what_text() != what:
            raise AssertionError('%s: expected %s, got %r' % (self.name, what, msg))
        return msg

    def barrier(self):
        """Pings and returns every Message that arrived before the answer."""
        self.ping_tag += 1
        self.send(Msg('!Pc9', tag=self.ping_tag))
        before = []
        while True:
            msg = self.recv()
            if msg.what_text() == '!Pr5' and msg.values('tag', 'LONG') == [self.ping_tag]:
                return before
            before.append(msg)

    def expect_nothing(self):
        stray = self.barrier()
        check(stray == [], '%s: expected nothing, got %r' % (self.name, stray))

    def root(self):
        self.send(Msg('!Pc2'))
        return self.expect('!Pr1').value('!Root', 'CSTR')

    def wait_closed(self):
        try:
            while True:
                self.recv()
        except Closed:
            return True
        except (ConnectionResetError, BrokenPipeError):
            return True


def check(condition, text):
    if not condition:
        raise AssertionError(text)


def equal(actual, expected, text=''):
    if actual != expected:
        raise AssertionError('%s: expected %r, got %r' % (text, expected, actual))


def run_scenario(namespace, done_line='OK'):
    """The main of a peer script: "<script> <scenario> <port> [<argument>...]" runs the
    function scenario_<scenario> of `namespace` with the port and the arguments (as text)
    and prints `done_line` (if any) when it returns; 2 on a usage error (an unknown
    scenario, or arguments the scenario does not take), 1 when the server closed the
    connection."""
    scenarios = {name[len('scenario_'):]: fn for name, fn in namespace.items() if name.startswith('scenario_')}
    fn = scenarios.get(sys.argv[1]) if len(sys.argv) >= 3 else None
    usage = fn is None or not sys.argv[2].isdigit()
    if not usage:
        try:
            inspect.signature(fn).bind(int(sys.argv[2]), *sys.argv[3:])
        except TypeError:
            usage = True
    if usage:
        print('usage: %s <%s> <port> [<argument>...]' % (os.path.basename(sys.argv[0]), '|'.join(sorted(scenarios))),
              file=sys.stderr)
        if fn is not None:
            print('  %s takes %s' % (sys.argv[1], inspect.signature(fn)), file=sys.stderr)
        return 2
    try:
        fn(int(sys.argv[2]), *sys.argv[3:])
    except Closed as closed:
        print('connection closed: %s' % closed, file=sys.stderr)
        return 1
    if done_line:
        print(done_line, flush=True)
    return 0
