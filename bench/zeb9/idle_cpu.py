#!/usr/bin/env python3
# idle_cpu.py — the CPU each daemon of a Simframe instance uses while nothing happens.
#
# Usage: idle_cpu.py <simframe binary> [seconds] [repetitions] [instance]
# Per repetition: `simframe startall shmem=Simframe-<instance>` (release build, defaults;
# instance 67 unless given), which returns once the simulator holds the cue server's
# project; 5 s to settle; then each daemon's user + system CPU time over the given seconds
# (60 by default), read from /proc; then `stopall`. Prints each repetition's share of one
# core per daemon, then per daemon the median and spread over the repetitions (3 by
# default). /proc/<pid>/stat counts in clock ticks (10 ms: 0.05% of a core over 20 s), so
# the CPU time the scheduler keeps in nanoseconds (/proc/<pid>/schedstat, every thread)
# is reported beside it. The goal for the frame engine simulator (zarudoduvo) is about 0, as for the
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


def scheduled_seconds(pid):
    total = 0
    for task in os.listdir('/proc/%d/task' % pid):
        try:
            with open('/proc/%d/task/%s/schedstat' % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            continue  # a thread that ended meanwhile
    return total / 1e9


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
        before = {r: (cpu_seconds(p), scheduled_seconds(p)) for r, p in pids.items()}
        begin = time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - begin
        after = {r: (cpu_seconds(p), scheduled_seconds(p)) for r, p in pids.items()}
        return {r: tuple(100.0 * (after[r][i] - before[r][i]) / elapsed for i in range(2)) for r in pids}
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
        print('rep %d: ' % rep + ', '.join('%s %.3f%% (%.4f%%)' % (r, shares[r][0], shares[r][1]) for r in ROLES),
              flush=True)
    for role in ROLES:
        ticks = [run[role][0] for run in runs]
        scheduled = [run[role][1] for run in runs]
        print('%-12s idle CPU over %.0f s: median %.3f%%, spread %.3f-%.3f%% (scheduler: median %.4f%%, spread '
              '%.4f-%.4f%%)' % (role, seconds, statistics.median(ticks), min(ticks), max(ticks),
                                statistics.median(scheduled), min(scheduled), max(scheduled)))


if __name__ == '__main__':
    main()
