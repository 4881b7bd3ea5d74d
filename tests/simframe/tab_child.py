# tab_child.py — a stand-in daemon for the server window's tabs: prints as told and ends on SIGTERM as told.
#   lines     "a\r\n", "b\r\n", then "sp" and (a moment later) "lit\n", then "tail" without a line end
#   slowterm  prints "up <pid>", ends with code 1 1.5 s after SIGTERM
#   ignoreterm prints "up <pid>", ignores SIGTERM
#   idle      prints "up <pid>", ends with code 0 on SIGTERM
import os
import signal
import sys
import time

mode = sys.argv[1]


def out(text):
    sys.stdout.write(text)
    sys.stdout.flush()


def slow(*_):
    time.sleep(1.5)
    sys.exit(1)


if mode == 'lines':
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    out('a\r\nb\r\n')
    time.sleep(0.3)
    out('sp')
    time.sleep(0.3)
    out('lit\n')
    out('tail')
elif mode == 'slowterm':
    signal.signal(signal.SIGTERM, slow)
    out('up %d\n' % os.getpid())
elif mode == 'ignoreterm':
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    out('up %d\n' % os.getpid())
else:
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    out('up %d\n' % os.getpid())
while True:
    time.sleep(0.1)
