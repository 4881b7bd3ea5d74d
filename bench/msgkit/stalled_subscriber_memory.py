#!/usr/bin/env python3
# stalled_subscriber_memory.py — the tree database server's resident memory while a subscriber
# that never reads is fed small changes until its output cap drops it, in rounds.
#
# Usage: stalled_subscriber_memory.py <msgkit-demo binary> [rounds] [repetitions]
# Runs the server (release build, defaults) on a free loopback port; per round one client
# subscribes to "s/*" and stops reading (a small receive buffer) while a writer stores
# 16-byte payloads under 1,000 names in commands of 100, answering a barrier every 20
# commands, until the subscriber is dropped. Prints per round the server's RSS when idle,
# its peak (sampled every 10 ms) and after the drop, in MB; then the median and spread
# of the peak above idle over the repetitions. The goal is a peak at most twice the
# 32 MiB cap above idle.

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'support'))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))

from msgkit_wire import Client, Msg  # noqa: E402
from process_memory import Sampler, free_port, log_has, settled, wait_port  # noqa: E402


def one_round(port, pid, log):
    idle = settled(pid)
    sampler = Sampler(pid)
    sampler.start()
    slow = Client(port, name='S', receive_buffer=4096)
    slow.send(Msg('!Pc1').add('SUBSCRIBE:s/*', True).add('!SnQs', True))
    slow.barrier()
    writer = Client(port, name='W')
    dropped = False
    start = time.monotonic()
    i = 0
    while not dropped and time.monotonic() - start < 120:
        cmd = Msg('!Pc4')
        for j in range(100):
            cmd.add('s/n%d' % ((i * 100 + j) % 1000), Msg(0).add('v', 'x' * 16))
        writer.send(cmd)
        i += 1
        if i % 20 == 0:
            writer.barrier()
            dropped = log_has(log, 'Dropping')
    writer.close()
    slow.close()
    after = settled(pid)
    sampler.running = False
    sampler.join()
    return idle, sampler.peak, after, dropped, i * 100


def main():
    binary = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    above = []
    for rep in range(repetitions):
        port = free_port()
        log = '/tmp/stalled_subscriber_%d.log' % os.getpid()
        with open(log, 'w') as out:
            server = subprocess.Popen([binary, 'port=%d' % port], stdout=out, stderr=subprocess.STDOUT)
        try:
            if not wait_port(port):
                sys.exit('the server did not start on port %d' % port)
            first_idle = None
            worst = 0.0
            for r in range(rounds):
                open(log, 'w').close()
                idle, peak, after, dropped, stores = one_round(port, server.pid, log)
                first_idle = idle if first_idle is None else first_idle
                worst = max(worst, peak - first_idle)
                print('rep %d round %d: idle %.1f MB, peak %.1f MB, after %.1f MB, dropped=%s after %d stores'
                      % (rep, r, idle, peak, after, dropped, stores), flush=True)
            above.append(worst)
        finally:
            server.terminate()
            server.wait()
            os.unlink(log)
    print('peak above idle (MB): median %.1f, spread %.1f-%.1f, goal <= 64.0'
          % (statistics.median(above), min(above), max(above)))


if __name__ == '__main__':
    main()
