#!/usr/bin/env python3
# osc_peer.py — an independent OSC 1.0 encoder and decoder for the OSC tests.
#
# Written from the OSC 1.0 format alone (it shares nothing with the C++ code): big-endian
# numbers; strings end with a zero and are zero-padded to a multiple of 4; a message is an
# address, a type-tag string beginning with ',' and the arguments; a bundle is "#bundle",
# an 8-byte time tag (seconds since 1900 and a 32-bit fraction) and elements, each a
# 4-byte size and that many bytes. The system's own tags: A (address blob: byte count
# 2k, k big-endian int16 components up to the last non-zero one, padding), P (two floats),
# M and C (byte count, a flattened message, padding).
#
#   osc_peer.py encode '<json>'   prints the packet as hex
#   osc_peer.py decode <hex>      prints one message as text
#   osc_peer.py timetag <unix seconds> <microseconds>   prints the time tag as hex
import json
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import msgkit_wire  # noqa: E402


def pad(raw):
    return raw + b'\0' * (-len(raw) % 4)


def ostring(text):
    return pad(text.encode('latin-1') + b'\0')


def blob(raw):
    return pad(struct.pack('>I', len(raw)) + raw)


def address_blob(components):
    used = list(components)
    while used and used[-1] == 0:
        used.pop()
    return blob(b''.join(struct.pack('>h', c) for c in used))


def make_msg(spec):
    msg = msgkit_wire.Msg(spec.get('what', 0))
    for name, (tc, values) in spec.get('fields', {}).items():
        for v in values:
            msg.add(name, make_msg(v) if tc == 'MSGG' else v, tc)
    return msg


def argument(tag, value):
    if tag in 'TFNI':
        return b''
    if tag == 'i':
        return struct.pack('>i', value)
    if tag == 'f':
        return struct.pack('>f', value)
    if tag in 'ht':
        return struct.pack('>q' if tag == 'h' else '>Q', value)
    if tag == 'd':
        return struct.pack('>d', value)
    if tag == 's':
        return ostring(value)
    if tag == 'b':
        return blob(bytes.fromhex(value))
    if tag == 'P':
        return struct.pack('>ff', value[0], value[1])
    if tag == 'A':
        return address_blob(value)
    if tag in 'MC':
        return blob(msgkit_wire.flatten(make_msg(value)))
    raise ValueError('unknown tag ' + tag)


def encode(spec):
    if 'raw' in spec:
        return bytes.fromhex(spec['raw'])
    if 'bundle' in spec:
        out = b'#bundle\0' + struct.pack('>Q', spec['bundle'])
        for element in spec.get('elements', []):
            body = encode(element)
            size = element.get('size', len(body))
            out += struct.pack('>I', size & 0xFFFFFFFF) + body
        return out
    out = ostring(spec['msg'])
    if spec.get('notags'):
        return out
    args = spec.get('args', [])
    out += ostring(spec.get('tags', ',' + ''.join(a[0] for a in args)))
    for a in args:
        out += argument(a[0], a[1] if len(a) > 1 else None)
    return out


class Cursor:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if n > len(self.data) - self.pos:
            raise ValueError('truncated')
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def string(self):
        end = self.data.index(b'\0', self.pos)
        text = self.data[self.pos:end].decode('latin-1')
        self.pos = end + 1 + (-(end + 1 - self.pos) % 4)
        return text

    def blob(self):
        n = struct.unpack('>I', self.take(4))[0]
        raw = self.take(n)
        self.take(-n % 4)
        return raw


def describe_msg(msg):
    fields = ','.join('%s:%s=%r' % (n, tc, [describe_msg(v) if tc == 'MSGG' else v for v in vals])
                      for n, (tc, vals) in msg.fields.items())
    return '%s{%s}' % (msgkit_wire.code_text(msg.what), fields)


def decode(data):
    c = Cursor(data)
    words = [c.string()]
    tags = c.string()
    words.append(tags)
    for tag in tags[1:]:
        if tag == 'i':
            words.append(str(struct.unpack('>i', c.take(4))[0]))
        elif tag == 'f':
            words.append(repr(struct.unpack('>f', c.take(4))[0]))
        elif tag in 'ht':
            words.append(str(struct.unpack('>q', c.take(8))[0]))
        elif tag == 's':
            words.append(repr(c.string()))
        elif tag in 'TFN':
            words.append(tag)
        elif tag == 'P':
            words.append('(%r,%r)' % struct.unpack('>ff', c.take(8)))
        elif tag in 'Ab':
            raw = c.blob()
            words.append('[%s]' % ' '.join(str(v) for v in struct.unpack('>%dh' % (len(raw) // 2), raw[:len(raw) // 2 * 2])))
        elif tag in 'MC':
            words.append(describe_msg(msgkit_wire.unflatten(c.blob())))
        else:
            raise ValueError('unknown tag ' + tag)
    if c.pos != len(data):
        raise ValueError('%d bytes left over' % (len(data) - c.pos))
    return ' '.join(words)


def main():
    if sys.argv[1] == 'encode':
        print(encode(json.loads(sys.argv[2])).hex())
    elif sys.argv[1] == 'decode':
        print(decode(bytes.fromhex(sys.argv[2])))
    elif sys.argv[1] == 'timetag':
        seconds, micros = int(sys.argv[2]), int(sys.argv[3])
        print('%016x' % (((((seconds + 2208988800) % 2**32) << 32) + micros * 4295) % 2**64))


if __name__ == '__main__':
    main()
