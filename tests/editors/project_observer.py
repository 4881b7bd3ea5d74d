#!/usr/bin/env python3
# project_observer.py — prints what the cue server stores of cues, cue lists and subcues
# (subcue data inflated) and the undo title on top, one node a line; "undo" first undoes
# the top step (as the client of 127.0.0.1 that made it); "externals" prints each externals
# entry's category/template, stored control names and bytes.
#   project_observer.py show|undo|externals <port>
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', 'cued'))
from capture_peer import inflated  # noqa: E402
from cue_commands import client, cmd, tree  # noqa: E402

D = 'svproj/default/'
PATTERNS = ('cues/*', 'cues/*/*', 'cuelists/*', 'cuelists/*/*', 'subcues/*', 'subcues/*/scd')


def fields(m):
    out = []
    for name in m.names():
        values = m.values(name)
        shown = [v.what_text() if hasattr(v, 'what_text') else v for v in values]
        out.append('%s=%s' % (name, shown[0] if len(shown) == 1 else shown))
    return ' '.join(out)


def show(c):
    for pattern in PATTERNS:
        for path, m in sorted(tree(c, D + pattern).items()):
            if path.endswith('/scd'):
                data = inflated(m)
                print('%s %s%s %s' % (path, data.what, ' (zlib)' if m.has('_zlib') else '', fields(data)))
            else:
                print('%s %s %s' % (path, m.what_text(), fields(m)))
    top = tree(c, D + 'undo').get('default/undo')
    print('undo: %s' % (top.value('undotitle') if top is not None else '-'))


def externals(c):
    for path, m in sorted(tree(c, D + 'subcues/*/scd').items()):
        data = inflated(m)
        for e in data.values('ssd_ext'):
            gui = e.values('se_gui')
            names = sorted(gui[0].names()) if gui else []
            raw = e.values('se_ssx')
            print('%s %s/%s gui=%s bytes=%s' % (path, e.value('se_type'), e.value('se_cmd'), ','.join(names),
                                              bytes(raw[0]).hex() if raw else ''))


def main():
    scenario, port = sys.argv[1], int(sys.argv[2])
    c = client(port, '127.0.0.1', 'observer')
    if scenario == 'externals':
        externals(c)
        print('DONE')
        return
    if scenario == 'undo':
        top = tree(c, D + 'undo').get('default/undo')
        if top is not None:
            cmd(c, 'CueR', undotoken=top.value('undotoken'))
    show(c)
    print('DONE')


if __name__ == '__main__':
    main()
