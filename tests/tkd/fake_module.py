# fake_module.py — a console module as the daemon meets it: listens on TCP and UDP and speaks the module packet format.
#
# Written from the packet format, sharing nothing with the C++ code (little-endian):
#   packet:  EF BE, flag 01 00, uint16 payload length, then command records back to back;
#   record:  uint8 code, uint8 data length n, uint16 control id, n data bytes.
# The daemon starts every packet with record 18/1 (4 bytes: uint16 clock, uint16 sequence);
# a module starts its own with record 6/1 of the same form.
#
# Usage: fake_module.py [--port N | --tcp-port N --udp-port N] [--type T] [--silent]
# As a module does, it answers every command 1 (identify, keep-alive) with a command 0
# announcing its type (not with --silent), and follows command 19: a non-zero value makes
# "send auto" report over UDP, 0 over TCP ("UPSTREAM <value>" is printed).
# Prints "LISTENING tcp=<port> udp=<port>" once both sockets listen, then one line per
# packet received:
#   "PACKET tcp|udp len=<payload length> bytes=<packet size>" followed by
#   "CMD tcp|udp <code> <control id> <data as hex, '-' when empty>" per record, and
#   "ENDPACKET tcp|udp".
# A malformed packet prints "BAD tcp|udp <reason>". Orders on standard input, each
# answered by "DONE <word>":
#   send tcp|udp|auto <code>/<id>/<hex> ...  one packet of these records after a 6/1 clock
#                                        record (UDP goes to the address the daemon's last
#                                        datagram came from; auto follows command 19)
#   raw tcp|udp <hex>                    these bytes as they are
#   identify                             a command 0 announcing the module type
#   close                                closes the TCP connection (the listener stays)
#   quit                                 ends the module

import argparse
import select
import socket
import struct
import sys
import threading
import time

MAGIC = 0xBEEF
HEADER = 6
MAX_PACKET = 1024


def build_packet(records, flag=1):
    """records: (code, control id, data bytes) tuples."""
    body = b''.join(struct.pack('<BBH', code, len(data), cid) + data for code, cid, data in records)
    return struct.pack('<HHH', MAGIC, flag, len(body)) + body


def parse_records(packet):
    """The records of a whole packet (header not checked); raises ValueError on a record
    that runs past the end. One to three trailing bytes are ignored."""
    out, pos = [], HEADER
    while len(packet) - pos >= 4:
        code, n, cid = struct.unpack_from('<BBH', packet, pos)
        if pos + 4 + n > len(packet):
            raise ValueError('record %d/%d runs past the end' % (code, cid))
        out.append((code, cid, bytes(packet[pos + 4:pos + 4 + n])))
        pos += 4 + n
    return out


class StreamReader:
    """Cuts a TCP byte stream into packets, checking magic and size as a module does."""

    def __init__(self):
        self.buffer = b''

    def feed(self, data):
        self.buffer += data
        packets = []
        while len(self.buffer) >= HEADER:
            magic, _flag, length = struct.unpack_from('<HHH', self.buffer, 0)
            if magic != MAGIC or HEADER + length > MAX_PACKET:
                raise ValueError('bad header %s' % self.buffer[:HEADER].hex())
            if len(self.buffer) < HEADER + length:
                break
            packets.append(self.buffer[:HEADER + length])
            self.buffer = self.buffer[HEADER + length:]
        return packets


class Module:
    def __init__(self, tcp_port, udp_port, module_type, silent):
        self.module_type = module_type
        self.silent = silent
        self.upstream = 0
        self.lock = threading.Lock()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(('127.0.0.1', tcp_port))
        self.listener.listen(4)
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.udp.bind(('127.0.0.1', udp_port))
        self.conn = None
        self.reader = StreamReader()
        self.udp_peer = None
        self.sequence = {'tcp': 0, 'udp': 0}
        self.running = True

    def say(self, text):
        with self.lock:
            sys.stdout.write(text + '\n')
            sys.stdout.flush()

    def report(self, route, packet):
        try:
            records = parse_records(packet)
        except ValueError as error:
            self.say('BAD %s %s' % (route, error))
            return
        length = struct.unpack_from('<H', packet, 4)[0] if len(packet) >= HEADER else 0
        lines = ['PACKET %s len=%d bytes=%d' % (route, length, len(packet))]
        for code, cid, data in records:
            lines.append('CMD %s %d %d %s' % (route, code, cid, data.hex() if data else '-'))
        lines.append('ENDPACKET %s' % route)
        self.say('\n'.join(lines))
        for code, _cid, data in records:
            if code == 19 and len(data) >= 4:
                self.upstream = struct.unpack_from('<i', data, 0)[0]
                self.say('UPSTREAM %d' % self.upstream)
            elif code == 1 and not self.silent:
                self.send('tcp', self.identity())

    def serve(self):
        while self.running:
            sockets = [self.listener, self.udp] + ([self.conn] if self.conn else [])
            ready, _, _ = select.select(sockets, [], [], 0.2)
            for s in ready:
                if s is self.listener:
                    conn, _ = self.listener.accept()
                    if self.conn:
                        self.conn.close()
                    self.conn, self.reader = conn, StreamReader()
                    self.say('CONNECTED')
                elif s is self.udp:
                    data, peer = self.udp.recvfrom(2048)
                    self.udp_peer = peer
                    self.report('udp', data)
                else:
                    data = self.conn.recv(4096)
                    if not data:
                        self.conn.close()
                        self.conn = None
                        self.say('DISCONNECTED')
                        continue
                    try:
                        for packet in self.reader.feed(data):
                            self.report('tcp', packet)
                    except ValueError as error:
                        self.say('BAD tcp %s' % error)
                        self.conn.close()
                        self.conn = None

    def stamped(self, route, records):
        clock = int(time.time() * 1e6) // 64 & 0xFFFF
        seq = self.sequence[route]
        self.sequence[route] = (seq + 1) & 0xFFFF
        return build_packet([(6, 1, struct.pack('<HH', clock, seq))] + records)

    def identity(self):
        return self.stamped('tcp', [(0, 1, bytes([self.module_type, 0, 0, 0]))])

    def route(self, word):
        if word == 'auto':
            return 'udp' if self.upstream != 0 and self.udp_peer else 'tcp'
        return word

    def send(self, route, data):
        if route == 'tcp':
            if self.conn:
                self.conn.sendall(data)
        elif self.udp_peer:
            self.udp.sendto(data, self.udp_peer)

    def order(self, line):
        words = line.split()
        if not words:
            return
        word = words[0]
        if word == 'send':
            records = []
            for item in words[2:]:
                code, cid, data = item.split('/')
                records.append((int(code), int(cid), bytes.fromhex(data)))
            route = self.route(words[1])
            self.send(route, self.stamped(route, records))
        elif word == 'raw':
            self.send(words[1], bytes.fromhex(words[2]))
        elif word == 'identify':
            self.send('tcp', self.identity())
        elif word == 'close':
            if self.conn:
                self.conn.close()
                self.conn = None
        elif word == 'quit':
            self.running = False
        self.say('DONE %s' % word)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--port', type=int, default=None, help='TCP and UDP port, as a software module has')
    parser.add_argument('--tcp-port', type=int, default=0)
    parser.add_argument('--udp-port', type=int, default=0)
    parser.add_argument('--type', type=int, default=0)
    parser.add_argument('--silent', action='store_true', help='never answer command 1')
    args = parser.parse_args()
    if args.port is not None:
        args.tcp_port = args.udp_port = args.port
    module = Module(args.tcp_port, args.udp_port, args.type, args.silent)
    server = threading.Thread(target=module.serve, daemon=True)
    server.start()
    module.say('LISTENING tcp=%d udp=%d' % (module.listener.getsockname()[1], module.udp.getsockname()[1]))
    for line in sys.stdin:
        module.order(line.strip())
        if not module.running:
            break
    module.running = False
    server.join()


if __name__ == '__main__':
    main()
