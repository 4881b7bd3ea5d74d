# fake_frame.py — a scripted stand-in for a frame behind the frame link hub: answers polls and value requests, records commands.
"""A fake frame, written without the daemon's code.

Connects to a frame link hub on 127.0.0.1:PORT as client type 13 (it then hears what is
addressed to all targets), or with --listen waits on PORT for the hub to connect to it as
its upstream link (it then hears every target's traffic, as a frame does), and plays the
frame's processing targets (DSP ids given with --dsp, default 0 1 56):

  * a status poll (class 0x00 command 0x21) prints POLL <dev>, then POLLAT <dev> <seconds>
    with this process's monotonic clock at arrival, and is answered by one status report
    per DSP (16 words as two 7-bit bytes each, word 15 the DSP's boot ID);
  * control-point commands (class 0x31, type 0-4, 17, 18) are decoded and printed:
      CLEAR <dev>                       clear all subscriptions
      SUB <dev> <addr>[-<addr>] ...     subscribe (one line per sysex)
      UNSUB <dev> <addr>[-<addr>] ...
      SET <dev> <addr>[-<addr>]=<value> one line per entry; SETEND <dev> at the trailer
      REQ <dev> <id> <entries>          at the trailer of a value request
    <dev> is the device byte, or for a targeted command its targets (comma-separated);
    an address prints as p0.p1.p2.p3, a value as i<int>, l<int64>, t<text> or m<bytes>;
  * a value request is answered entry by entry (one reply sysex per entry with the stored
    value, int32 0 when none; a block whose addresses hold different values one reply per
    address), then with the empty reply that ends it;
  * with --echo every set entry comes straight back as a value report.
A configuration start (class 0x10 command 3, plain or in the targeted form) prints
CONFIGSTART; other frames print as "OTHER <class> <dev> <byte 4> [<data hex>]". Every received frame with a bad
checksum prints "BADSUM". With --record, every sysex of class 0x00, 0x11, 0x12 or 0x31 is also
printed as "HEARD <hex from the class byte>" (a targeted one as its inner sysex, after
"TARGETS <ids>"); a batch upload (streams 126/116 ordinary, 124/114 whole project; the first
of each pair LZRW1-A-compressed, decoded by the test peer of tests/support) prints
"BATCH <stream> <sysexes>" or "BATCHBAD <stream> <why>", then each sysex inside as HEARD.
The frame's flash (device 59) keeps uploaded files of types 0-3 (boot script, project,
HTML archive, unmanaged project): a finished upload prints "FLASHSTORED <type> <bytes>"
(or "FLASHBAD <type> checksum"); a read request (class 0x31 command 16) prints
"FLASHREQ <type>" and, when the file is kept, is answered from the report device (62) with
commands 86-89, the data chunks in reverse order, then prints "FLASHSENT <type> <bytes>".
Playback units: the engine (device 56) plays the virtual decks of units the frame
configuration gives no card; with --unit N (repeatable) device 64 + N answers the status
polls too, so the daemon counts unit N active. The unit commands the daemon sends them
for "__tapx_" keys (class 0x31, plain or targeted) are decoded and printed as
  TAPX <devices> wf <n> <a> <b> <c>        waveform request (command 44)
  TAPX <devices> ep <text> | ti <text>     path expansion (53), file information (61)
  TAPX <devices> pr <a> <b> <text>         waveform rendering (54)
  TAPX <devices> fi <text> | fr <text>     file format information (64)
while the value requests that follow them are answered from the stored values as for any
target (a test stores a unit's answer by setting the asked address through the daemon).
The drive commands to a unit print as
  DRIVE <devices> <name> <drive> [<drive>]  name: format, backup (source, target),
                                            vdfile, repair; status, mount, unmount
                                            carry no drive
A unit answers as a playback unit does: a drive status command with one value report of
the (Frame, Drive, Status/Size/Count) points of every drive given by "drive" (addresses
5.7/5.8/5.9.<frame>.<drive>; the sizes int64); a virtual-drive-file command with the
record (command 0x3A) of its record id holding the virtual drive tree (by default the
folder "show" with the stereo file "intro.wav" of 480,000 samples), printed as
VDFILE <unit> <drive> <record>; a path expansion (ep) by storing, for the value request
that follows, a message with one "string" per path at 5.27.<unit> (the paths an "expand"
order gave for that text, else the text itself unescaped when it holds no wildcard, else
none); a rendering (pr) by storing at 5.28.<unit> a message with int64 "wfmin" and
"wfmax" taken in turn from the "render" orders for that path (none left: an empty message).
Lines on standard input drive it:
  report <addr>=<value> ... one value report (class 0x31 command 0x30) from DSP 0; a value
                            is an int32, l<int64> or t<text>
  store <addr>=<value>      the value a request answers for that address (as in report)
  drive <frame> <drive> <size> <used> <status text...>
                            keeps a drive of the frame's unit (device 64 + frame) and
                            reports its three points from that unit
  hold <addr> [<n>]         after <n> more (default 0), value requests that ask for <addr>
                            go unanswered (HELD <dev> <id> at the trailer) until
                            "release", which answers them all and ends every hold
  expand <text> <path> ...  the paths the unit gives for the expansion of <text>
  render <path> <wfmin> <wfmax>  the next rendering answer of <path> (queued per path)
  vdrive <path>=<samples>[:<channels>] ...  the tree of later virtual drive files (a
                            path ending in "/" is a folder)
  cue <src> <cueid> <player>  a cue report (command 0x33) from <src>
  sysex <hex>               a command to the mixer daemon from DSP 0: command byte, then data
  raw <hex>                 a frame sysex as it is: the bytes after 1F 7E (class, device, ...)
  flash <type> <hex>        keep <hex> as flash file <type> (as if uploaded before)
  silence <dsp>             stop answering polls for that DSP; boot <dsp> <id> changes its boot ID
  close                     drop the connection and end (exit 0)
Prints READY once connected and declared; exits 1 when the hub closes the link.
"""
import argparse
import os
import select
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'zebtcpcomd'))

from frame_link_client import FrameReader, checksum, frame  # noqa: E402

SUPPORT_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support')

SIMULATOR_CLIENT_TYPE = 13
TO_MIXER = 0x3E
RECORDED_CLASSES = (0x00, 0x11, 0x12, 0x31)
FLASH_DEVICE = 59
REPORT_DEVICE = 62
FLASH_TYPES = (0, 1, 2, 3)
FLASH_CHUNK = 100  # data bytes per read-back sysex
BATCH_STREAMS = {126: True, 116: False, 124: True, 114: False}  # stream id: compressed


def load_lzrw_decompress():
    """The decompressor of the LZRW1-A test peer kept in tests/support/Lzrw1aPeer.h."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support', 'Lzrw1aPeer.h')
    with open(path) as f:
        text = f.read()
    script = text.split('R"PY(', 1)[1].split(')PY"', 1)[0].split('\ndata = open(', 1)[0]
    space = {}
    exec(script, space)
    return space['decompress']


def batch_checksum(block):
    """Sum of the little-endian 32-bit words plus the trailing bytes, modulo 2^32."""
    whole = len(block) - len(block) % 4
    words = sum(int.from_bytes(block[i:i + 4], 'little') for i in range(0, whole, 4))
    return (words + sum(block[whole:])) & 0xFFFFFFFF


def hex_text(data):
    return ' '.join('%02X' % b for b in data)


def value5(data, pos):
    return sum(data[pos + i] << (7 * i) for i in range(5))


def untarget(body):
    """(target ids or None, the inner sysex body 1F 7E class device ...)."""
    if len(body) < 7 or body[2] != 0x31 or body[4] != 0x08:
        return None, body
    first, span = body[5], body[6]
    targets = [7 * (first + i) + bit for i in range(span) for bit in range(7) if body[7 + i] >> bit & 1]
    return targets, body[7 + span:]


def u14(n):
    return bytes([n & 0x7F, (n >> 7) & 0x7F])


def groups(n, count):
    return bytes([(n >> (7 * i)) & 0x7F for i in range(count)])


def read_u14(data, pos):
    return data[pos] | data[pos + 1] << 7


def int_item(n):
    """A value item for an int32 with the fewest 7-bit groups that hold it."""
    n &= 0xFFFFFFFF
    size = 0 if n == 0 else 1 if n < 1 << 7 else 2 if n < 1 << 14 else 3 if n < 1 << 21 else 4 if n < 1 << 28 else 5
    return bytes([2]) + u14(size) + groups(n, size)


def text_item(text):
    """A value item for a text (7-bit characters)."""
    data = text.encode('latin-1')
    return bytes([1]) + u14(len(data)) + bytes(b & 0x7F for b in data)


def int64_item(n):
    """A value item for an int64: as many 7-bit groups as it needs, at least one."""
    n &= 0xFFFFFFFFFFFFFFFF
    size = max(1, (n.bit_length() + 6) // 7)
    return bytes([3]) + u14(size) + groups(n, size)


def value_item(text):
    """A report's value: t<text>, l<int64>, or a plain int32."""
    if text.startswith('t'):
        return text_item(text[1:])
    if text.startswith('l'):
        return int64_item(int(text[1:]))
    return int_item(int(text))


def message_item(msg):
    """A value item for a Message: its flattened bytes in 7-bit form behind their counts."""
    if SUPPORT_FOLDER not in sys.path:
        sys.path.insert(0, SUPPORT_FOLDER)
    from msgkit_wire import flatten
    data = flatten(msg)
    low = bytes(b & 0x7F for b in data)
    top = bytearray((len(data) + 6) // 7)
    for i, b in enumerate(data):
        if b & 0x80:
            top[i // 7] |= 1 << (i % 7)
    body = groups(len(data), 5) + low + bytes(top)
    return bytes([4]) + u14(5) + groups(len(body), 5) + body


def wire_message(what):
    if SUPPORT_FOLDER not in sys.path:
        sys.path.insert(0, SUPPORT_FOLDER)
    from msgkit_wire import Msg
    return Msg(what)


def drive_tree(files):
    """The virtual drive message of {path: (samples, channels) or None for a folder}."""
    root = wire_message(0)
    for path, sizes in files.items():
        node = root
        parts = [p for p in path.split('/') if p]
        for part in parts:
            if not node.has(part, 'MSGG'):
                node.add(part, wire_message(0))
            node = node.value(part, 'MSGG')
        if sizes is not None:
            node.add('.s', sizes[0], 'LLNG')
            node.add('.c', sizes[1], 'BYTE')
    return root


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == '\\' and i + 1 < len(text):
            i += 1
        out.append(text[i])
        i += 1
    return ''.join(out)


def has_wildcard(text):
    i = 0
    while i < len(text):
        if text[i] == '\\':
            i += 2
            continue
        if text[i] in '*?[':
            return True
        i += 1
    return False


def address_bytes(address):
    """A frame address (p0, p1, p2, p3) as six bytes: p1, p2 u14, p3 u14, p0."""
    p0, p1, p2, p3 = address
    return bytes([p1 & 0x7F]) + u14(p2) + u14(p3) + bytes([p0 & 0x3F])


def parse_address(text):
    parts = [int(x) for x in text.split('.')]
    return tuple((parts + [0, 0, 0, 0])[:4])


def address_text(address):
    return '.'.join(str(c) for c in address)


def read_address(data, pos):
    """Six bytes after a 0x00 marker: p1; p2 u14; p3 u14; p0 (bit 6 is a flag)."""
    p1 = data[pos]
    p2 = read_u14(data, pos + 1)
    p3 = read_u14(data, pos + 3)
    p0 = data[pos + 5] & 0xBF
    return (p0, p1, p2, p3)


def read_value(data, pos):
    """One value item at pos: (printable text, raw item bytes, next position)."""
    tag = data[pos]
    size = read_u14(data, pos + 1)
    start = pos + 3
    if tag == 2 or tag == 3:
        n = sum(data[start + i] << (7 * i) for i in range(size))
        end = start + size
        if tag == 2:
            n &= 0xFFFFFFFF
            text = 'i%d' % (n - (1 << 32) if n & 0x80000000 else n)
        else:
            text = 'l%d' % n
    elif tag == 1:
        end = start + size
        text = 't' + bytes(data[start:end]).decode('latin-1')
    elif tag == 4:
        total = sum(data[start + i] << (7 * i) for i in range(5))
        end = start + 5 + total
        text = 'm%d' % total
    else:
        raise ValueError('value tag %d' % tag)
    return text, bytes(data[pos:end]), end


def read_groups(data, pos, count):
    """An unsigned number of `count` 7-bit bytes, least significant first."""
    return sum(data[pos + i] << (7 * i) for i in range(count))


def read_nibble_text(data, pos):
    """Each byte as two, "A" plus its low nibble, then "A" plus its high nibble."""
    out = bytearray()
    while pos + 1 < len(data) and 0x41 <= data[pos] <= 0x50 and 0x41 <= data[pos + 1] <= 0x50:
        out.append((data[pos] - 0x41) | (data[pos + 1] - 0x41) << 4)
        pos += 2
    return out.decode('latin-1'), pos


UNIT_COMMANDS = {44, 53, 54, 61, 64}
# Drive commands to a playback unit: name and how many drive bytes follow the command.
DRIVE_COMMANDS = {0x16: ('format', 1), 0x19: ('backup', 2), 0x2A: ('vdfile', 1), 0x2E: ('status', 0),
                  0x38: ('mount', 0), 0x39: ('unmount', 0), 0x3F: ('repair', 1)}
ENGINE_DEVICE = 56
FIRST_UNIT_DEVICE = 64


def unit_command_text(command, data):
    """The printed form of a playback-unit command's data (after the command byte)."""
    if command == 44:
        n = read_groups(data, 0, 5)
        a, b, c = (read_groups(data, 5 + 10 * i, 10) for i in range(3))
        return 'wf %d %d %d %d' % (n, a, b, c)
    if command in (53, 61):
        return '%s %s' % ('ep' if command == 53 else 'ti', read_nibble_text(data, 0)[0])
    if command == 54:
        a, b = read_groups(data, 0, 10), read_groups(data, 10, 10)
        return 'pr %d %d %s' % (a, b, read_nibble_text(data, 20)[0])
    return '%s %s' % ('fr' if data[0] == 1 else 'fi', read_nibble_text(data, 1)[0])


def parse_entries(data, pos):
    """Entries of a command body: (first, last or None, value text or None, item bytes or None)."""
    entries = []
    value_text, value_item = None, None
    while pos < len(data):
        if data[pos] != 0x00:
            raise ValueError('entry starts with %#x at %d' % (data[pos], pos))
        first = read_address(data, pos + 1)
        pos += 7
        last = None
        if pos < len(data) and data[pos] == 0x00:
            last = read_address(data, pos + 1)
            pos += 7
        if pos < len(data) and data[pos] not in (0x7E, 0x7F):
            value_text, value_item, pos = read_value(data, pos)
        if pos < len(data) and data[pos] == 0x7E:
            pos += 6
        elif pos < len(data) and data[pos] == 0x7F:
            pos += 1
        entries.append((first, last, value_text, value_item))
    return entries


def span(first, last):
    """Every address of a block whose corners differ in one component; else the corners."""
    if last is None:
        return [first]
    differing = [i for i in range(4) if first[i] != last[i]]
    if len(differing) != 1:
        return [first, last]
    i = differing[0]
    return [first[:i] + (n,) + first[i + 1:] for n in range(first[i], last[i] + 1)]


class FakeFrame:
    def __init__(self, sock, dsps, echo):
        self.sock = sock
        # Each report leaves as it is made, as a frame's link sends it: with Nagle the
        # reports after the first of a burst waited for the hub's delayed acknowledgement
        # (up to 40 ms), in practice until the daemon's next command, so the echo of every
        # set arrived after the next set and a subscriber saw each value overtaken by the one before.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.boot = {dsp: 1000 + dsp for dsp in dsps}
        self.silent = set()
        self.echo = echo
        self.values = {}  # address -> item bytes
        self.reader = FrameReader()
        self.record = False
        self.uploads = {}  # stream id -> bytearray being uploaded
        self.decompress = None
        self.flash = {}  # flash file type -> bytes kept
        self.flash_uploads = {}  # flash file type -> bytearray being uploaded
        self.drives = {}  # (frame, drive) -> (status, size, used)
        self.held = {}  # address -> requests for it still answered before the rest wait
        self.held_ids = set()
        self.held_replies = []
        self.expansions = {}  # ep text -> paths
        self.renders = {}  # pr path -> [(wfmin, wfmax), ...]
        self.vdrive_files = {'show/': None, 'show/intro.wav': (480000, 2)}

    def send(self, payload):
        self.sock.sendall(frame(payload))

    def status_report(self, dsp):
        words = [0] * 16
        words[0] = 1234  # 12.34 % load
        words[15] = self.boot[dsp]
        return bytes([0x1F, 0x7E, 0x00, TO_MIXER, dsp, 0x21]) + b''.join(u14(w) for w in words)

    def recorded(self, body):
        """Prints a sysex of the recorded classes; follows batch uploads."""
        targets, inner = untarget(body)
        if len(inner) < 5 or inner[2] not in RECORDED_CLASSES:
            return
        if targets is not None:
            print('TARGETS', ' '.join(str(t) for t in targets), flush=True)
        print('HEARD', hex_text(inner[2:]), flush=True)
        if inner[2] == 0x31 and 0x0C <= inner[4] <= 0x0F and len(inner) >= 11 and inner[5] in BATCH_STREAMS:
            self.upload(inner[4], inner[5], value5(inner, 6), inner[11:])

    def upload(self, command, stream, value, data):
        if command == 0x0C:
            self.uploads[stream] = bytearray(value)
            return
        block = self.uploads.get(stream)
        if block is None:
            return
        if command == 0x0D:
            block[value:value + len(data)] = bytes(data)[:max(0, len(block) - value)]
        elif command == 0x0E:
            for i in range(7 * len(data)):
                if data[i // 7] >> (i % 7) & 1 and value + i < len(block):
                    block[value + i] |= 0x80
        elif command == 0x0F:
            del self.uploads[stream]
            self.finish_upload(stream, value, bytes(block))

    def finish_upload(self, stream, checksum_value, block):
        if batch_checksum(block) != checksum_value:
            print('BATCHBAD %d checksum' % stream, flush=True)
            return
        length = int.from_bytes(block[:4], 'little')
        data = block[4:]
        if BATCH_STREAMS[stream]:
            if self.decompress is None:
                self.decompress = load_lzrw_decompress()
            data = self.decompress(data)
        if len(data) != length:
            print('BATCHBAD %d length %d of %d' % (stream, len(data), length), flush=True)
            return
        sysexes = []
        start = 0
        while start < len(data):
            end = data.find(0xF7, start)
            if data[start] != 0xF0 or end < 0:
                print('BATCHBAD %d framing at %d' % (stream, start), flush=True)
                return
            sysexes.append(data[start + 1:end])
            start = end + 1
        print('BATCH %d %d' % (stream, len(sysexes)), flush=True)
        for sysex in sysexes:
            if not sysex or checksum(sysex[:-1]) != sysex[-1]:
                print('BATCHBAD %d sysex checksum' % stream, flush=True)
                continue
            self.recorded(sysex[:-1])

    def flash_upload(self, command, kind, value, data):
        """An upload to the flash device: begin, 7-bit bytes, top bits, end with checksum."""
        if command == 0x0C:
            self.flash_uploads[kind] = bytearray(value)
            return
        block = self.flash_uploads.get(kind)
        if block is None:
            return
        if command == 0x0D:
            block[value:value + len(data)] = bytes(data)[:max(0, len(block) - value)]
        elif command == 0x0E:
            for i in range(7 * len(data)):
                if data[i // 7] >> (i % 7) & 1 and value + i < len(block):
                    block[value + i] |= 0x80
        elif command == 0x0F:
            del self.flash_uploads[kind]
            if batch_checksum(bytes(block)) != value:
                print('FLASHBAD %d checksum' % kind, flush=True)
                return
            self.flash[kind] = bytes(block)
            print('FLASHSTORED %d %d' % (kind, len(block)), flush=True)

    def flash_read(self, kind):
        """Answers a read request as the frame does: 86, chunks (last first), 89."""
        print('FLASHREQ', kind, flush=True)
        data = self.flash.get(kind)
        if data is None:
            return
        head = bytes([0x1F, 0x7E, 0x31, REPORT_DEVICE, FLASH_DEVICE])
        self.send(head + bytes([86, kind]) + groups(len(data), 5))
        for offset in reversed(range(0, len(data), FLASH_CHUNK)):
            chunk = data[offset:offset + FLASH_CHUNK]
            low = bytes(b & 0x7F for b in chunk)
            top = bytearray((len(chunk) + 6) // 7)
            for i, b in enumerate(chunk):
                if b & 0x80:
                    top[i // 7] |= 1 << (i % 7)
            self.send(head + bytes([87, kind]) + groups(offset, 5) + low)
            self.send(head + bytes([88, kind]) + groups(offset, 5) + bytes(top))
        self.send(head + bytes([89, kind]) + groups(batch_checksum(data), 5))
        print('FLASHSENT %d %d' % (kind, len(data)), flush=True)

    def handle(self, body):
        # What the daemon sends has no source byte: 1F 7E class device command data.
        if len(body) < 5 or body[0] != 0x1F or body[1] != 0x7E:
            return
        if self.record:
            self.recorded(body)
        targets, inner = untarget(body)
        if len(inner) >= 6 and inner[2] == 0x31 and (inner[3] == FLASH_DEVICE or (targets and FLASH_DEVICE in targets)):
            if inner[4] == 16:
                self.flash_read(inner[5])
                return
            if 0x0C <= inner[4] <= 0x0F and len(inner) >= 11 and inner[5] in FLASH_TYPES:
                self.flash_upload(inner[4], inner[5], value5(inner, 6), inner[11:])
                return
        cls, dev = body[2], body[3]
        devices = targets if targets else [inner[3]] if len(inner) > 3 else []
        if (inner[2] == 0x31 and len(inner) >= 6 and inner[4] in UNIT_COMMANDS and
                any(d == ENGINE_DEVICE or d >= FIRST_UNIT_DEVICE for d in devices)):
            print('TAPX', ' '.join(str(d) for d in devices), unit_command_text(inner[4], inner[5:]), flush=True)
            self.unit_answer(devices, inner[4], inner[5:])
            return
        if (len(inner) >= 5 and inner[4] in DRIVE_COMMANDS and
                any(d >= FIRST_UNIT_DEVICE for d in devices)):
            name, drives = DRIVE_COMMANDS[inner[4]]
            words = [str(b) for b in inner[5:5 + drives]]
            print('DRIVE', ' '.join(str(d) for d in devices), name, *words, flush=True)
            for unit in (d - FIRST_UNIT_DEVICE for d in devices if d >= FIRST_UNIT_DEVICE):
                if name == 'status':
                    self.report_drives(unit)
                elif name == 'vdfile' and len(inner) >= 14:
                    self.send_drive_file(unit, inner[5], read_u14(inner, 12))
            return
        if cls == 0x00 and body[4] == 0x21:
            print('POLL', dev, flush=True)
            print('POLLAT %d %.3f' % (dev, time.monotonic()), flush=True)
            for dsp in sorted(self.boot):
                if dsp not in self.silent:
                    self.send(self.status_report(dsp))
            return
        if cls == 0x31 and body[4] == 0x08:
            # Targeted form: the bitmap of targets, then the inner header 1F 7E class device command.
            inner = body.find(bytes([0x1F, 0x7E]), 5)
            if inner > 0:
                body = body[inner:]
                cls = body[2]
                if targets:
                    dev = ','.join(str(t) for t in targets)
        if cls == 0x10 and len(body) > 4 and body[4] == 3:
            print('CONFIGSTART', flush=True)  # the configuration to targets that came on line
            return
        if cls == 0x31 and len(body) >= 6 and body[4] in (0, 1, 2, 3, 4, 17, 18):
            self.command(dev, body[4], body)
            return
        print('OTHER %#04x %s %d [%s]' % (cls, dev, body[4], body[5:].hex()), flush=True)

    def drive_report(self, frame_index, drive):
        status, size, used = self.drives[(frame_index, drive)]
        return b''.join(bytes([0]) + address_bytes((5, point, frame_index, drive)) + item
                        for point, item in ((7, text_item(status)), (9, int64_item(used)), (8, int64_item(size))))

    def report_drives(self, frame_index):
        """One value report from the unit with every drive it keeps."""
        items = b''.join(self.drive_report(f, d) for f, d in sorted(self.drives) if f == frame_index)
        if items:
            self.send(bytes([0x1F, 0x7E, 0x31, TO_MIXER, frame_index & 0x7F, 0x30]) + items)

    def send_drive_file(self, frame_index, drive, record):
        """The record of a virtual drive file: record id, then the tree as a Message value."""
        print('VDFILE %d %d %d' % (frame_index, drive, record), flush=True)
        item = message_item(drive_tree(self.vdrive_files))
        self.send(bytes([0x1F, 0x7E, 0x31, TO_MIXER, frame_index & 0x7F, 0x3A]) + u14(record) + item)

    def unit_answer(self, devices, command, data):
        """Stores what the value request after a path expansion or rendering reads."""
        units = sorted({d - FIRST_UNIT_DEVICE for d in devices if d >= FIRST_UNIT_DEVICE})
        if command == 53:
            text = read_nibble_text(data, 0)[0]
            paths = self.expansions.get(text)
            if paths is None:
                paths = [] if has_wildcard(text) else [unescape(text)]
            reply = wire_message(0)
            for path in paths:
                reply.add('string', path)
            for unit in units:
                self.values[(5, 27, unit, 0)] = message_item(reply)
        elif command == 54:
            text = read_nibble_text(data, 20)[0]
            queue = self.renders.get(text, [])
            reply = wire_message(0)
            if queue:
                low, high = queue.pop(0)
                reply.add('wfmin', low, 'LLNG')
                reply.add('wfmax', high, 'LLNG')
            for unit in units:
                self.values[(5, 28, unit, 0)] = message_item(reply)

    def command(self, dev, kind, body, holding=False):
        flags = body[5]
        header = 8 if kind == 4 else 10 if kind == 3 and flags & 0x04 else 6
        request_id = read_u14(body, 6) if kind == 4 else None
        entries = parse_entries(body, header)
        asked = [a for f, l, _, _ in entries for a in span(f, l) if a in self.held] if kind == 4 else []
        if asked and request_id not in self.held_ids and all(self.held[a] > 0 for a in asked):
            for a in set(asked):
                self.held[a] -= 1
            asked = []
        if kind == 4 and not holding and (request_id in self.held_ids or asked):
            # Kept, replies and trailer alike, until "release".
            self.held_ids.add(request_id)
            real_send, self.send = self.send, self.held_replies.append
            try:
                self.command(dev, kind, body, True)
            finally:
                self.send = real_send
            if not entries:
                print('HELD', dev, request_id, flush=True)
            return
        if kind == 2:
            print('CLEAR', dev, flush=True)
        elif kind in (0, 1):
            words = ['%s%s' % (address_text(f), '-' + address_text(l) if l else '') for f, l, _, _ in entries]
            print('SUB' if kind == 0 else 'UNSUB', dev, ' '.join(words), flush=True)
        elif kind in (3, 17, 18):
            if not entries:
                print('SETEND', dev, flush=True)
            for first, last, text, item in entries:
                where = address_text(first) + ('-' + address_text(last) if last else '')
                print('SET %s %s=%s' % (dev, where, text), flush=True)
                if kind == 3 and item is not None:
                    for address in span(first, last):
                        self.values[address] = item
                    if self.echo:
                        report = b''.join(bytes([0]) + address_bytes(a) + item for a in span(first, last))
                        self.send(bytes([0x1F, 0x7E, 0x31, TO_MIXER, 0, 0x30]) + report)
        elif kind == 4:
            if entries:
                # One reply sysex per entry: the request arrives across several replies. A
                # block whose addresses hold different values is answered address by address.
                for first, last, _, _ in entries:
                    line = last is not None and sum(first[i] != last[i] for i in range(4)) == 1
                    items = [self.values.get(a, int_item(0)) for a in span(first, last)] if line else []
                    if len(set(items)) > 1:
                        for address, item in zip(span(first, last), items):
                            self.send(bytes([0x1F, 0x7E, 0x31, TO_MIXER, 0, 0x31]) + u14(request_id) +
                                      bytes([0]) + address_bytes(address) + item)
                        continue
                    item = self.values.get(first, int_item(0))
                    addresses = bytes([0]) + address_bytes(first)
                    if last is not None:
                        addresses += bytes([0]) + address_bytes(last)
                    self.send(bytes([0x1F, 0x7E, 0x31, TO_MIXER, 0, 0x31]) + u14(request_id) + addresses + item)
                self.pending_entries = len(entries)
            else:
                print('REQ', dev, request_id, getattr(self, 'pending_entries', 0), flush=True)
                self.pending_entries = 0
                self.send(bytes([0x1F, 0x7E, 0x31, TO_MIXER, 0, 0x31]) + u14(request_id))

    def order(self, line):
        words = line.split()
        if not words:
            return True
        if words[0] == 'report':
            items = b''
            for pair in words[1:]:
                where, value = pair.split('=', 1)
                items += bytes([0]) + address_bytes(parse_address(where)) + value_item(value)
            self.send(bytes([0x1F, 0x7E, 0x31, TO_MIXER, 0, 0x30]) + items)
        elif words[0] == 'store':
            where, value = words[1].split('=', 1)
            self.values[parse_address(where)] = value_item(value)
        elif words[0] == 'drive':
            frame_index, drive, size, used = (int(w) for w in words[1:5])
            self.drives[(frame_index, drive)] = (line.split(None, 5)[5].strip() if len(words) > 5 else '', size, used)
            for point, item in ((7, text_item(self.drives[(frame_index, drive)][0])), (8, int64_item(size)),
                                (9, int64_item(used))):
                self.values[(5, point, frame_index, drive)] = item
            self.send(bytes([0x1F, 0x7E, 0x31, TO_MIXER, frame_index & 0x7F, 0x30]) +
                      self.drive_report(frame_index, drive))
        elif words[0] == 'hold':
            self.held[parse_address(words[1])] = int(words[2]) if len(words) > 2 else 0
        elif words[0] == 'release':
            self.held.clear()
            self.held_ids.clear()
            replies, self.held_replies = self.held_replies, []
            for reply in replies:
                self.send(reply)
        elif words[0] == 'expand':
            self.expansions[words[1]] = words[2:]
        elif words[0] == 'render':
            self.renders.setdefault(words[1], []).append((int(words[2]), int(words[3])))
        elif words[0] == 'vdrive':
            self.vdrive_files = {}
            for pair in words[1:]:
                path, _, sizes = pair.partition('=')
                samples, _, channels = sizes.partition(':')
                self.vdrive_files[path] = None if path.endswith('/') else (int(samples), int(channels or 1))
        elif words[0] == 'cue':
            src, cue, player = int(words[1]), int(words[2]), int(words[3])
            self.send(bytes([0x1F, 0x7E, 0x31, TO_MIXER, src, 0x33]) + u14(cue) + bytes([player & 0x7F]))
        elif words[0] == 'sysex':
            # A command to the mixer daemon from DSP 0: command byte and data in hex.
            self.send(bytes([0x1F, 0x7E, 0x31, TO_MIXER, 0]) + bytes.fromhex(words[1]))
        elif words[0] == 'raw':
            self.send(bytes([0x1F, 0x7E]) + bytes.fromhex(words[1]))
        elif words[0] == 'flash':
            self.flash[int(words[1])] = bytes.fromhex(words[2]) if len(words) > 2 else b''
        elif words[0] == 'silence':
            self.silent.add(int(words[1]))
        elif words[0] == 'boot':
            self.boot[int(words[1])] = int(words[2])
        elif words[0] == 'close':
            return False
        print('DONE', words[0], flush=True)
        return True

    def run(self):
        stdin_open = True
        while True:
            watch = [self.sock] + ([sys.stdin] if stdin_open else [])
            ready, _, _ = select.select(watch, [], [])
            if sys.stdin in ready:
                line = sys.stdin.readline()
                if not line:
                    stdin_open = False  # the test went away: keep serving until the hub closes
                elif not self.order(line):
                    return 0
            if self.sock in ready:
                data = self.sock.recv(65536)
                if not data:
                    print('CLOSED', flush=True)
                    return 1
                for received in self.reader.feed(data):
                    body = received[:-1]
                    if not received or checksum(body) != received[-1]:
                        print('BADSUM', received.hex(), flush=True)
                        continue
                    try:
                        self.handle(body)
                    except (ValueError, IndexError) as error:
                        print('BADBODY', body.hex(), error, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--port', type=int, required=True)
    parser.add_argument('--listen', action='store_true',
                        help='be the hub\'s upstream: listen on --port and serve the hub that connects')
    parser.add_argument('--dsp', type=int, action='append')
    parser.add_argument('--echo', action='store_true')
    parser.add_argument('--unit', type=int, action='append', default=[],
                        help='also play playback unit N (device 64 + N)')
    parser.add_argument('--record', action='store_true',
                        help='print every class 0x00/0x11/0x12/0x31 sysex heard, batches decoded')
    args = parser.parse_args()

    if args.listen:
        # As the frame's controller card the fake hears every target's traffic.
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(('127.0.0.1', args.port))
        listener.listen(1)
        print('LISTENING', flush=True)
        listener.settimeout(60)
        sock, _ = listener.accept()
        listener.close()
        sock.settimeout(None)
        print('READY', flush=True)
        fake = FakeFrame(sock, (args.dsp or [0, 1, 56]) + [FIRST_UNIT_DEVICE + u for u in args.unit], args.echo)
        fake.record = args.record
        return fake.run()

    sock = socket.create_connection(('127.0.0.1', args.port), timeout=20)
    sock.settimeout(None)
    declare = bytes([0x1F, 0x7E, 0x30, 0x3F, 0x00, SIMULATOR_CLIENT_TYPE, 0, 0])
    link_type_query = bytes([0x1F, 0x7E, 0x30, 0x3F, 0x0C])
    sock.sendall(frame(declare) + frame(link_type_query))
    fake = FakeFrame(sock, (args.dsp or [0, 1, 56]) + [FIRST_UNIT_DEVICE + u for u in args.unit], args.echo)
    fake.record = args.record
    # The link-type answer shows that the hub has taken the declaration.
    while True:
        data = sock.recv(65536)
        if not data:
            print('CLOSED', flush=True)
            return 1
        frames = fake.reader.feed(data)
        for i, received in enumerate(frames):
            if received[:-1].startswith(bytes([0x1F, 0x7E, 0x30, 0x3E, 0x00, 0x00])):
                fake.reader.held = frames[i + 1:]
                print('READY', flush=True)
                return fake.run()


if __name__ == '__main__':
    sys.exit(main())
