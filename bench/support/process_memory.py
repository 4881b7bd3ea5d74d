"""What the memory benchmarks share: a process's resident size, its peak while a round
runs and its settled size after, free loopback ports and a log file search."""

import socket
import threading
import time


def rss_mb(pid):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith('VmRSS:'):
                return int(line.split()[1]) / 1024.0
    return 0.0


def free_port(kind=socket.SOCK_STREAM):
    s = socket.socket(socket.AF_INET, kind)
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


def free_instance(first=60, last=99):
    """A Simframe instance number whose hub port (2980 + 100 n) is free now."""
    for n in range(first, last + 1):
        s = socket.socket()
        try:
            s.bind(('127.0.0.1', 2980 + 100 * n))
            return n
        except OSError:
            continue
        finally:
            s.close()
    raise SystemExit('no Simframe instance from %d to %d has its hub port free' % (first, last))


def wait_port(port):
    for _ in range(500):
        try:
            socket.create_connection(('127.0.0.1', port), 0.2).close()
            return True
        except OSError:
            time.sleep(0.02)
    return False


class Sampler(threading.Thread):
    """The largest resident size of `pid` seen every 10 ms until `running` turns false."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peak, self.running = pid, 0.0, True

    def run(self):
        while self.running:
            self.peak = max(self.peak, rss_mb(self.pid))
            time.sleep(0.01)


def settled(pid):
    """The resident size once it has not changed for half a second (at most 5 s)."""
    last, still = rss_mb(pid), 0
    for _ in range(100):
        time.sleep(0.05)
        now = rss_mb(pid)
        still = still + 1 if now == last else 0
        last = now
        if still >= 10:
            break
    return last


def log_has(path, text):
    with open(path, errors='replace') as f:
        return text in f.read()
