#!/usr/bin/env python3
# idle_cpu.py — the CPU each daemon of a Simframe instance uses while nothing happens.
#
# Usage: idle_cpu.py <simframe binary> [seconds] [repetitions] [instance]
# Per repetition: `simframe startall shmem=Simframe-<instance>` (release build, defaults;
# instance 67 unless given), which returns once the simulator holds the cue server's
# project; 5 s to settle; then each daemon's user + system CPU time over the given seconds
# (60 by default), read from /proc; then `stopall`. Prints each repetition's share of one
# core per daemon, then per daemon the median and spread over the repetitions (3 by
# default). The goal for the frame engine simulator (zarudoduvo) is about 0, as for the
# other daemons: it should sleep until its next due event while nothing plays.

import os
import statistics
import subprocess
import sys
import time

ROLES = ['zebtcpcomd', 'zarudoduvo', 'ravozo', 'tkd', 'cued', 'filewebserve']
SETTLE_SECONDS = 5


def daemons(instance):
    """Role -> process id of the instance's daemons, found by their command lines."""
    key = 'shmem=Simframe-%d' % instance
    found = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/cmdline' % entry, 'rb') as f:
                args = f.read().split(b'\0')
        except OSError:
            continue
        words = [a.decode(errors='replace') for a in args]
        if key in words and len(words) > 1 and words[1] in ROLES:
            found[words[1]] = int(entry)
    return found


def cpu_seconds(pid):
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    # utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def one_run(binary, instance, seconds):
    key = 'shmem=Simframe-%d' % instance
    started = subprocess.run([binary, 'startall', key], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             timeout=60, text=True)
    if 'is ready' not in started.stdout:
        subprocess.run([binary, 'stopall', key], stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT, timeout=60)
        sys.exit('Simframe-%d did not become ready:\n%s' % (instance, started.stdout))
    try:
        time.sleep(SETTLE_SECONDS)
        pids = daemons(instance)
        missing = [r for r in ROLES if r not in pids]
        if missing:
            sys.exit('Simframe-%d runs no %s' % (instance, ', '.join(missing)))
        before = {r: cpu_seconds(p) for r, p in pids.items()}
        begin = time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - begin
        return {r: 100.0 * (cpu_seconds(p) - before[r]) / elapsed for r, p in pids.items()}
    finally:
        subprocess.run([binary, 'stopall', key], stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT, timeout=60)


def main():
    binary = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    instance = int(sys.argv[4]) if len(sys.argv) > 4 else 67
    runs = []
    for rep in range(repetitions):
        shares = one_run(binary, instance, seconds)
        runs.append(shares)
        print('rep %d: ' % rep + ', '.join('%s %.3f%%' % (r, shares[r]) for r in ROLES), flush=True)
    for role in ROLES:
        values = [run[role] for run in runs]
        print('%-12s idle CPU over %.0f s: median %.3f%%, spread %.3f-%.3f%%'
              % (role, seconds, statistics.median(values), min(values), max(values)))


if __name__ == '__main__':
    main()
