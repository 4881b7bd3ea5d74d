# daemon_standin.py — stands in for the cue daemon or the mixer daemon: accepts the console daemon's session and reports what it sends.
#
# Usage: daemon_standin.py cued|mixer [--port N]
# Prints "LISTENING <port>", "CONNECTED" per accepted connection, "CLOSED" when it ends,
# and per message received "MSG <what-code>" (a "!Pc=" batch reports the messages it
# carries instead), followed by
#   cued:  "LOGENTRY key=<!SnKy> sev=<le_sev, 4 when absent> src=<le_src> text=<o_name>"
#          for every entry appended to a node ("CueC" with "append");
#          "CUE <what> key=<!SnKy> player=<clplayerid, '-' when absent>" for a cue recall
#          or update ("CueG", "CueU");
#          "SUBSCRIBE <path>" per path a subscription request ("!Pc1") names;
#          "CUEJ list=<cuelistid> entry=<cueentryidx> player=<clplayerid>" for a track from
#          top ("Cuej"), answered (after "tftc" below) with the reply 'Cre' 0x81 carrying
#          the request's "pingtag" values and "tftc"
#   mixer: "PLAYER <what> player=<clplayerid> delta=<delta>" ('-' when absent) for a
#          player command ("ovt8", "ovt9", "ovt?")
#   mixer: "SUB <count> <address>;<address>..." for a subscription ("ovt1"), or
#          "SUBKIND <kind>" for a set of a kind not expanded here,
#          "SET <number of addresses>" for a set ("ovt4"), followed by
#          "SETADDR <address>;<address>...".
# Orders on standard input, each answered by "DONE <word>":
#   meter text <dotted address or nothing> | meter int <n>   (mixer) sends an "ovr1" with
#       that value for System LowLevel Meter Server
#   config <players> <frames> [<Kind>=<n> ...]   (mixer) sends an "ovr1" with the
#       configuration for System Config: Automation mapped to 0..players-1, Frame to
#       0..frames-1, each named kind (Input=8) to 0..n-1
#   value <c0,c1,...> <n>       (mixer) sends an "ovr1" with int32 n for that address
#   bool <c0,c1,...> <0|1>      (mixer) the same with a bool
#   tftc <n>     (cued) answers every later track from top with that count
#   cue <id> <name> | list <id> <name> | entry <list> <number> <cue id>   (cued) sends the
#       node "default/cues/<id>", "default/cuelists/<id>" or "default/cuelists/<list>/I<n>"
#       as subscribed data ("!Pr2")
#   order <list> <position> <number>   (cued) inserts entry I<number> into the list's
#       ordered index at that position ("!Pr4")
#   close        closes the current connection (the listener stays)
#   quit

import argparse
import os
import select
import socket
import struct
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'support'))
sys.path.insert(0, os.path.join(HERE, '..', 'ravozo'))

from msgkit_wire import ENC0, Msg, flatten, unflatten  # noqa: E402
from mixer_client import Value, address_set, boolean, i32, read_address_set, text, value_set  # noqa: E402

METER_SERVER = (-115, -70, -88, -13, 0, 0, 0, 0)
SYSTEM_CONFIG = (-115, -95, 0, 0, 0, 0, 0, 0)
TRACK_FROM_TOP_REPLY = 0x43726581  # 'Cre' and 0x81
SERVER_ROOT = '/127.0.0.1/1/svproj/'  # host and session clauses, then the project root


def field(msg, name, absent='-'):
    values = msg.fields.get(name, [None, [absent]])[1]
    return values[0] if values else absent


def index_range(count):
    """A packed index range 0..count-1: first in the low half, last in the high half."""
    return (count - 1) << 16


class StandIn:
    def __init__(self, role, port):
        self.role = role
        self.lock = threading.Lock()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(('127.0.0.1', port))
        self.listener.listen(4)
        self.conn = None
        self.buffer = b''
        self.running = True
        self.track_count = None

    def say(self, text_line):
        with self.lock:
            sys.stdout.write(text_line + '\n')
            sys.stdout.flush()

    def frames(self):
        while len(self.buffer) >= 8:
            size, encoding = struct.unpack_from('<II', self.buffer, 0)
            if encoding != ENC0:
                raise ValueError('encoding %#x not expected from the console daemon' % encoding)
            if len(self.buffer) < 8 + size:
                return
            body, self.buffer = self.buffer[8:8 + size], self.buffer[8 + size:]
            yield unflatten(body)

    def report(self, msg):
        what = msg.what_text()
        if what == '!Pc=':  # a batch: the requests inside, in order
            for inner in msg.fields.get('!SnKy', ['MSGG', []])[1]:
                if isinstance(inner, Msg):
                    self.report(inner)
            return
        lines = ['MSG %s' % what]
        if self.role == 'cued' and what == 'CueC':
            key = msg.fields.get('!SnKy', ['CSTR', ['']])[1][0]
            for entry in msg.fields.get('append', ['MSGG', []])[1]:
                sev = entry.fields.get('le_sev', [None, [4]])[1][0]
                src = entry.fields.get('le_src', [None, [-1]])[1][0]
                name = entry.fields.get('o_name', [None, ['']])[1][0]
                lines.append('LOGENTRY key=%s sev=%d src=%d text=%s' % (key, sev, src, name))
        elif self.role == 'cued' and what in ('CueG', 'CueU'):
            key = msg.fields.get('!SnKy', ['CSTR', ['']])[1][0]
            player = msg.fields.get('clplayerid', [None, ['-']])[1][0]
            lines.append('CUE %s key=%s player=%s' % (what, key, player))
        elif self.role == 'cued' and what == '!Pc1':
            for name in msg.fields:
                if name.startswith('SUBSCRIBE:'):
                    lines.append('SUBSCRIBE %s' % name[len('SUBSCRIBE:'):])
        elif self.role == 'cued' and what == 'Cuej':
            lines.append('CUEJ list=%s entry=%s player=%s' % (field(msg, 'cuelistid'), field(msg, 'cueentryidx'),
                                                              field(msg, 'clplayerid')))
            if self.track_count is not None:
                reply = Msg(TRACK_FROM_TOP_REPLY)
                for tag in msg.fields.get('pingtag', ['CSTR', []])[1]:
                    reply.add('pingtag', tag)
                self.send(reply.add('tftc', self.track_count))
        elif self.role == 'mixer' and what in ('ovt8', 'ovt9', 'ovt?'):
            lines.append('PLAYER %s player=%s delta=%s' % (what, field(msg, 'clplayerid'), field(msg, 'delta')))
        elif self.role == 'mixer' and what in ('ovt1', 'ovt4'):
            for archive in msg.fields.get('a', ['MSGG', []])[1]:
                try:
                    addresses = read_address_set(archive)
                except ValueError:  # a kind this reader does not expand
                    lines.append('SUBKIND %s' % archive.what_text())
                    continue
                if what == 'ovt1':
                    lines.append('SUB %d ' % len(addresses) + ';'.join(','.join(str(c) for c in a) for a in addresses))
                else:
                    lines.append('SET %d' % len(addresses))
                    lines.append('SETADDR ' + ';'.join(','.join(str(c) for c in a) for a in addresses))
        self.say('\n'.join(lines))

    def serve(self):
        while self.running:
            sockets = [self.listener] + ([self.conn] if self.conn else [])
            ready, _, _ = select.select(sockets, [], [], 0.2)
            for s in ready:
                if s is self.listener:
                    conn, _ = self.listener.accept()
                    if self.conn:
                        self.conn.close()
                    self.conn, self.buffer = conn, b''
                    self.say('CONNECTED')
                    continue
                data = self.conn.recv(65536)
                if not data:
                    self.conn.close()
                    self.conn = None
                    self.say('CLOSED')
                    continue
                self.buffer += data
                for msg in self.frames():
                    self.report(msg)

    def send(self, msg):
        if self.conn:
            body = flatten(msg)
            self.conn.sendall(struct.pack('<II', len(body), ENC0) + body)

    def order(self, line):
        words = line.split()
        if not words:
            return
        word = words[0]
        if word == 'meter':
            value = text(words[2] if len(words) > 2 else '') if words[1] == 'text' else i32(int(words[2]))
            update = Msg('ovr1').add('a', address_set([METER_SERVER])).add('v', value_set([value]))
            self.send(update)
        elif word == 'config':
            players, frames = int(words[1]), int(words[2])
            single = Msg(0)
            if players > 0:
                single.add('Automation', index_range(players))
            if frames > 0:
                single.add('Frame', index_range(frames))
            for extra in words[3:]:
                kind, count = extra.split('=')
                single.add(kind, index_range(int(count)))
            config = Msg(0).add('single', single).add('double', Msg(0)).add('singlevr', Msg(0)).add('doublevr', Msg(0))
            value = Value(7, flatten(config))
            self.send(Msg('ovr1').add('a', address_set([SYSTEM_CONFIG])).add('v', value_set([value])))
        elif word in ('value', 'bool'):
            address = tuple(int(c) for c in words[1].split(',')) + (0,) * 8
            value = i32(int(words[2])) if word == 'value' else boolean(int(words[2]) != 0)
            update = Msg('ovr1').add('a', address_set([address[:8]])).add('v', value_set([value]))
            self.send(update)
        elif word in ('cue', 'list', 'entry'):
            if word == 'entry':
                path, node = 'default/cuelists/%s/I%s' % (words[1], words[2]), Msg('dboc').add('ce_cueid', int(words[3]))
            else:
                folder, kind = ('cues', 'dbod') if word == 'cue' else ('cuelists', 'dbob')
                path, node = 'default/%s/%s' % (folder, words[1]), Msg(kind).add('o_name', ' '.join(words[2:]))
            self.send(Msg('!Pr2').add(SERVER_ROOT + path, node))
        elif word == 'order':
            change = 'i%s:I%s' % (words[2], words[3])
            self.send(Msg('!Pr4').add(SERVER_ROOT + 'default/cuelists/' + words[1], change))
        elif word == 'tftc':
            self.track_count = int(words[1])
        elif word == 'close':
            if self.conn:
                self.conn.close()
                self.conn = None
        elif word == 'quit':
            self.running = False
        self.say('DONE %s' % word)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('role', choices=['cued', 'mixer'])
    parser.add_argument('--port', type=int, default=0)
    args = parser.parse_args()
    standin = StandIn(args.role, args.port)
    server = threading.Thread(target=standin.serve, daemon=True)
    server.start()
    standin.say('LISTENING %d' % standin.listener.getsockname()[1])
    for line in sys.stdin:
        standin.order(line.strip())
        if not standin.running:
            break
    standin.running = False
    server.join()


if __name__ == '__main__':
    main()
