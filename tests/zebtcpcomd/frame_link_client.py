# frame_link_client.py — an independent frame link client: frames sysex itself, declares a client type, answers and expects payloads.
"""A frame link client written without the daemon's code.

It connects to a frame link hub on 127.0.0.1 (TCP), declares its client type with link
command 0, prints "READY" and then:
  --send HEX       sends one payload (1F 7E ...; framing and checksum added here),
  --answer REQ=REP when a received payload starts with REQ, sends the payload REP,
  --expect HEX     waits until a payload starting with HEX arrives (every --expect, in any order),
  --expect-containing HEX
                   the same for a payload holding HEX anywhere (a debug text's words).
Every received frame is printed as "RECV <payload hex>" ("BADSUM <hex>" when its checksum
is wrong). Exit code 0 once every expected payload arrived (or at once without --expect,
after the sends), 1 on time-out or a closed connection, 2 on a bad checksum.
With --udp the payloads go out as datagrams to the same port, and nothing is read.
"""
import argparse
import socket
import sys
import time


def checksum(body):
    """The byte after a frame's payload: the bytes from 1F on, summed, negated, 7 bits."""
    return (-sum(body)) & 0x7F


def frame(payload):
    return bytes([0xF0]) + payload + bytes([checksum(payload), 0xF7])


def parse_hex(text):
    return bytes.fromhex(text.replace(" ", "").replace(":", ""))


class FrameReader:
    """Splits a byte stream into sysex frames (F0 ... F7)."""

    def __init__(self):
        self.pending = bytearray()
        self.held = []  # frames read ahead, handed out by the next feed

    def feed(self, data):
        self.pending += data
        frames, self.held = self.held, []
        while True:
            start = self.pending.find(0xF0)
            if start < 0:
                self.pending.clear()
                return frames
            end = self.pending.find(0xF7, start)
            if end < 0:
                del self.pending[:start]
                return frames
            frames.append(bytes(self.pending[start + 1:end]))
            del self.pending[:end + 1]


LINK_TYPE_QUERY = bytes([0x1F, 0x7E, 0x30, 0x3F, 0x0C])
LINK_TYPE_ANSWER = bytes([0x1F, 0x7E, 0x30, 0x3E, 0x00, 0x00])


def wait_for(sock, reader, prefix, deadline):
    """Reads until a frame starting with `prefix` arrives; frames before it are dropped."""
    while time.monotonic() < deadline:
        sock.settimeout(max(deadline - time.monotonic(), 0.01))
        try:
            data = sock.recv(65536)
        except socket.timeout:
            return False
        if not data:
            return False
        frames = reader.feed(data)
        for i, received in enumerate(frames):
            if received[:-1].startswith(prefix):
                reader.held = frames[i + 1:]
                return True
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--type", type=int, default=None, help="client type for link command 0")
    parser.add_argument("--index", type=int, nargs=2, default=(0, 0))
    parser.add_argument("--send", action="append", default=[])
    parser.add_argument("--answer", action="append", default=[])
    parser.add_argument("--expect", action="append", default=[])
    parser.add_argument("--expect-containing", action="append", default=[])
    parser.add_argument("--udp", action="store_true")
    parser.add_argument("--timeout", type=float, default=20.0)
    args = parser.parse_args()

    payloads = []
    if args.type is not None:
        payloads.append(bytes([0x1F, 0x7E, 0x30, 0x3F, 0x00, args.type & 0x7F,
                               args.index[0] & 0x7F, args.index[1] & 0x7F]))
    payloads += [parse_hex(p) for p in args.send]

    if args.udp:
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        for payload in payloads:
            sock.sendto(frame(payload), ("127.0.0.1", args.port))
        print("SENT", flush=True)
        return 0

    sock = socket.create_connection(("127.0.0.1", args.port), timeout=args.timeout)
    reader = FrameReader()
    deadline = time.monotonic() + args.timeout
    if args.type is not None:
        # Declare the type, then ask the link type (command 12): its answer comes back
        # only after the hub has acted on the declaration.
        sock.sendall(frame(payloads.pop(0)) + frame(LINK_TYPE_QUERY))
        if not wait_for(sock, reader, LINK_TYPE_ANSWER, deadline):
            print("NOSYNC", flush=True)
            return 1
    print("READY", flush=True)
    for payload in payloads:
        sock.sendall(frame(payload))

    answers = []
    for pair in args.answer:
        request, reply = pair.split("=", 1)
        answers.append((parse_hex(request), parse_hex(reply)))
    waiting = [parse_hex(e) for e in args.expect]
    waiting_within = [parse_hex(e) for e in args.expect_containing]
    if not waiting and not waiting_within and not answers:
        return 0

    serve_until_deadline = not waiting and not waiting_within
    data = b""
    while waiting or waiting_within or serve_until_deadline:
        for received in reader.feed(data):
            body, sent_sum = received[:-1], received[-1] if received else 0
            if not received or checksum(body) != sent_sum:
                print("BADSUM", received.hex(), flush=True)
                return 2
            print("RECV", body.hex(), flush=True)
            for request, reply in answers:
                if body.startswith(request):
                    sock.sendall(frame(reply))
            waiting = [w for w in waiting if not body.startswith(w)]
            waiting_within = [w for w in waiting_within if w not in body]
        if not waiting and not waiting_within and not serve_until_deadline:
            break
        left = deadline - time.monotonic()
        if left <= 0:
            print("TIMEOUT", flush=True)
            return 1 if waiting or waiting_within else 0
        sock.settimeout(left)
        try:
            data = sock.recv(65536)
        except socket.timeout:
            data = b""
            continue
        if not data:
            print("CLOSED", flush=True)
            return 1
    print("DONE", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
