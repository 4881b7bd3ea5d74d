#!/usr/bin/env python3
# stalled_log_client_memory.py — the mixer daemon's resident memory while a client that
# asked for log lines stops reading and a flood of log lines goes on, in rounds, and what
# it keeps once that client is gone.
#
# Usage: stalled_log_client_memory.py <simframe binary> [rounds] [repetitions] [seconds]
# Runs the hub and `simframe ravozo` of a free instance (release build, defaults; the hub
# on that instance's port, ravozo's client and OSC ports free loopback ones); per round one
# mixer client asks for every log line and stops reading (a small receive buffer) for the
# given seconds (20 by default) while the daemon logs a flood: 200 UDP senders each send
# 20 OSC /log lines of about 1,500 bytes a second (the daemon admits only a few of them a
# second in all), and 4 threads open and close connections as fast as they can (each
# connection logs a line as it comes and one as it goes, at debug level). Prints per round
# the daemon's RSS when idle, its peak (sampled every 10 ms) and 3 s after the client has
# gone, in MB, whether the client was dropped and whether lines were held back; then the
# median and spread over the repetitions of the peak above the first idle (goal: at most
# twice the 32 MiB output cap) and of what is kept after the client is gone (goal: less
# than 16 MB).

import os
import socket
import statistics
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'support'))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))

from msgkit_wire import Client, Msg  # noqa: E402
from process_memory import Sampler, free_instance, free_port, log_has, settled, wait_port  # noqa: E402

SENDERS = 200
LINES_PER_SENDER = 20  # what the daemon admits per sender and second
TEXT_BYTES = 1500
CHURNERS = 4  # threads opening and closing connections


def osc_string(text):
    data = text.encode() + b'\0'
    return data + b'\0' * (-len(data) % 4)


def log_datagram(n):
    return osc_string('/log') + osc_string(',is') + struct.pack('>i', 1) + osc_string(('line %d ' % n).ljust(TEXT_BYTES, 'x'))


def one_round(port, oscport, pid, log, seconds):
    idle = settled(pid)
    sampler = Sampler(pid)
    sampler.start()
    slow = Client(port, name='S', receive_buffer=4096)
    slow.send(Msg('ovt>', loglevel=6))
    senders = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(SENDERS)]
    datagram = log_datagram(0)
    start = time.monotonic()
    churning = [True]

    def churn():
        while churning[0]:
            try:
                socket.create_connection(('127.0.0.1', port)).close()
            except OSError:
                time.sleep(0.01)

    churners = [threading.Thread(target=churn) for _ in range(CHURNERS)]
    for t in churners:
        t.start()
    for second in range(seconds):
        for s in senders:
            for _ in range(LINES_PER_SENDER):
                s.sendto(datagram, ('127.0.0.1', oscport))
        rest = start + second + 1 - time.monotonic()
        if rest > 0:
            time.sleep(rest)
    churning[0] = False
    for t in churners:
        t.join()
    for s in senders:
        s.close()
    dropped = log_has(log, 'Dropping')
    held_back = log_has(log, 'Not forwarding log lines')
    slow.close()
    time.sleep(3)  # the client's end is seen and the heap trimmed
    after = settled(pid)
    sampler.running = False
    sampler.join()
    return idle, sampler.peak, after, dropped, held_back


def main():
    binary = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    seconds = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    above = []
    kept = []
    log = '/tmp/stalled_log_client_%d.log' % os.getpid()
    try:
        for rep in range(repetitions):
            port, oscport = free_port(), free_port(socket.SOCK_DGRAM)
            instance = free_instance()
            hub_port = 2980 + 100 * instance
            hub = subprocess.Popen([binary, 'zebtcpcomd', 'shmem=Simframe-%d' % instance], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.STDOUT)
            if not wait_port(hub_port):
                hub.terminate()
                sys.exit('the hub did not start on port %d' % hub_port)
            with open(log, 'a') as out:
                server = subprocess.Popen([binary, 'ravozo', 'shmem=Simframe-%d' % instance, 'port=%d' % port,
                                           'oscport=%d' % oscport, 'host=127.0.0.1:%d' % hub_port],
                                          stdout=out, stderr=subprocess.STDOUT)
            try:
                if not wait_port(port):
                    sys.exit('ravozo did not start on port %d' % port)
                first_idle = None
                worst = 0.0
                worst_kept = 0.0
                for r in range(rounds):
                    open(log, 'w').close()
                    idle, peak, after, dropped, held_back = one_round(port, oscport, server.pid, log, seconds)
                    first_idle = idle if first_idle is None else first_idle
                    worst = max(worst, peak - first_idle)
                    worst_kept = max(worst_kept, after - first_idle)
                    print('rep %d round %d: idle %.1f MB, peak %.1f MB, after %.1f MB, client dropped=%s, lines held back=%s'
                          % (rep, r, idle, peak, after, dropped, held_back), flush=True)
                above.append(worst)
                kept.append(worst_kept)
            finally:
                server.terminate()
                server.wait()
                hub.terminate()
                hub.wait()
    finally:
        if os.path.exists(log) and not os.environ.get('KEEP_LOG'):
            os.unlink(log)
    print('peak above idle (MB): median %.1f, spread %.1f-%.1f, goal <= 64.0'
          % (statistics.median(above), min(above), max(above)))
    print('kept after the client is gone (MB): median %.1f, spread %.1f-%.1f, goal < 16.0'
          % (statistics.median(kept), min(kept), max(kept)))


if __name__ == '__main__':
    main()
