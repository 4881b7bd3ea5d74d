# tk2_client.py — plays the console daemon towards one software console module: TCP to its port, UDP from loopback.
#
# Written from the packet format with the helpers of tests/tkd/fake_module.py (build_packet,
# parse_records, StreamReader), sharing nothing with the module's C++ code. Every packet
# it sends starts with the daemon's clock record 18/1 (uint16 clock, uint16 sequence).
#
# Usage: tk2_client.py --port N
# Key reports (3/<id>/00) that a module with keys sends as a daemon connects are skipped.
# Runs these steps in order, printing one line each (or "FAIL <step> <reason>" and exit 1):
#   "IDENTITY <kind> <b1> <b2> <b3>"  identify (1/0) answered by TCP with command 0 on control 1
#   "SPLIT <kind>"                     the same request written one byte at a time
#   "UDP <kind>"                       after 19/0 with 01 00 00 00 sent by UDP, the identity
#                                      comes by UDP to the datagrams' own port
#   "TCP <kind>"                       after 19/0 without data, by TCP again
#   "CLOSED"                           a header with flag 2 closes the session

import argparse
import os
import socket
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tkd'))
from fake_module import build_packet, parse_records, StreamReader  # noqa: E402

TIMEOUT = 10.0
sequence = [0]


def daemon_packet(records):
    clock = struct.pack('<HH', 0x1234, sequence[0] & 0xFFFF)
    sequence[0] += 1
    return build_packet([(18, 1, clock)] + records)


def fail(step, reason):
    print('FAIL %s %s' % (step, reason), flush=True)
    sys.exit(1)


def read_identity(step, sock, reader):
    sock.settimeout(TIMEOUT)
    while True:
        try:
            data = sock.recv(4096)
        except socket.timeout:
            fail(step, 'no answer')
        if not data:
            fail(step, 'closed')
        for packet in reader.feed(data):
            if not is_key_report(packet):
                return identity_of(step, packet)


def is_key_report(packet):
    """A module with keys reports each of them released (3/<id>/00) as a daemon comes."""
    records = parse_records(packet)
    return bool(records) and all(r[0] == 3 and r[2] == b'\x00' for r in records)


def identity_of(step, packet):
    records = parse_records(packet)
    if len(records) != 1 or records[0][0] != 0 or records[0][1] != 1 or len(records[0][2]) != 4:
        fail(step, 'unexpected records %r' % (records,))
    return records[0][2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--port', type=int, required=True)
    port = parser.parse_args().port
    tcp = socket.create_connection(('127.0.0.1', port), timeout=TIMEOUT)
    tcp.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    reader = StreamReader()
    identify = daemon_packet([(1, 0, b'')])

    tcp.sendall(identify)
    ident = read_identity('IDENTITY', tcp, reader)
    print('IDENTITY %d %d %d %d' % tuple(ident), flush=True)

    for byte in daemon_packet([(1, 0, b'')]):
        tcp.sendall(bytes([byte]))
    print('SPLIT %d' % read_identity('SPLIT', tcp, reader)[0], flush=True)

    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(('127.0.0.1', 0))
    udp.settimeout(TIMEOUT)
    udp.sendto(daemon_packet([(19, 0, b'\x01\x00\x00\x00')]), ('127.0.0.1', port))
    # The datagram and the TCP request take different paths: ask again until the
    # answer comes by UDP.
    for _ in range(50):
        tcp.sendall(daemon_packet([(1, 0, b'')]))
        tcp.settimeout(0.2)
        try:
            data = udp.recv(2048)
        except socket.timeout:
            try:
                reader.feed(tcp.recv(4096))  # answered by TCP: the mask was not there yet
            except socket.timeout:
                pass
            continue
        print('UDP %d' % identity_of('UDP', data)[0], flush=True)
        break
    else:
        fail('UDP', 'never answered by UDP')

    tcp.sendall(daemon_packet([(19, 0, b'')]) + daemon_packet([(1, 0, b'')]))
    print('TCP %d' % read_identity('TCP', tcp, StreamReader())[0], flush=True)

    tcp.sendall(struct.pack('<HHH', 0xBEEF, 2, 4) + b'\x01\x00\x00\x00')
    tcp.settimeout(TIMEOUT)
    try:
        while tcp.recv(4096):
            pass
    except socket.timeout:
        fail('CLOSED', 'still open')
    print('CLOSED', flush=True)


if __name__ == '__main__':
    main()
