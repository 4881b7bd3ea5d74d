#!/usr/bin/env python3
# discovery_responder.py — a stand-in cue server for server discovery, written from the datagram format.
#
# usage: discovery_responder.py answer <port>
# Binds UDP <port> on all addresses and prints "READY". Every datagram that holds a flattened
# '!Pc9' is answered to its sender three ways: a good answer (the ping plus "title") from
# <port>, the same answer from another port (which the client must ignore), and bytes that
# are no message from <port> (also ignored). Ends when standard input closes.

import os
import select
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
import msgkit_wire as wire  # noqa: E402


def main():
    port = int(sys.argv[2])
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(('', port))
    other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other.bind(('127.0.0.1', 0))
    print('READY', flush=True)
    pings = 0
    while True:
        ready, _, _ = select.select([server, sys.stdin], [], [], 30)
        if not ready or sys.stdin in ready:
            return
        data, sender = server.recvfrom(4096)
        try:
            ping = wire.unflatten(data)
        except ValueError:
            continue
        if ping.what_text() != '!Pc9':
            continue
        pings += 1
        print('PING %d' % pings, flush=True)
        answer = wire.flatten(wire.Msg('!Pc9', title='Simframe (Linux)'))
        other.sendto(answer, sender)
        server.sendto(b'not a message', sender)
        server.sendto(answer, sender)


if __name__ == '__main__':
    main()
