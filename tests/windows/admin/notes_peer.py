# notes_peer.py — another client of the real cue server that reads and writes the project notes,
# written from the protocol. Run as: notes_peer.py edit <cue port>; then commands on stdin:
# "SET <tag> <hex of UTF-8>" writes the notes and prints "SET<tag>"; "GET <tag>" prints
# "NOTES<tag> <hex of UTF-8>" (or "NOTES<tag> -" without a notes node); "END" stops.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'cued'))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
from msgkit_wire import Msg, run_scenario  # noqa: E402
from cue_commands import client, set_nodes, tree  # noqa: E402

D = 'default/'


def scenario_edit(port):
    c = client(port, '127.0.0.2', 'notes peer')
    c.send(Msg('CueV', version=0))
    c.barrier()
    print('READY', flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words or words[0] == 'END':
            break
        tag = words[1] if len(words) > 1 else ''
        if words[0] == 'SET':
            text = bytes.fromhex(words[2] if len(words) > 2 else '').decode('latin-1')  # the wire library carries str as bytes 1:1
            set_nodes(c, [(D + 'notes', Msg(0, notes=text))])
            print('SET' + tag, flush=True)
        elif words[0] == 'GET':
            node = tree(c, 'svproj/' + D + 'notes').get('default/notes')
            hex_text = '-' if node is None else node.value('notes').encode('latin-1').hex()
            print('NOTES%s %s' % (tag, hex_text), flush=True)


if __name__ == '__main__':
    sys.exit(run_scenario(globals()))
