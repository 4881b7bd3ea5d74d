# sfiles_peer.py — another client of the real cue server that writes and reads the project's
# support files, written from the protocol. Run as: sfiles_peer.py edit <cue port>; then
# commands on stdin:
#   "ADD <tag> <id> <name hex> <comment hex> <data hex>" ("-" for empty) writes a header ("dboy") and its
#       "sfd" content as one level-9 "zlic" block, then prints "ADD<tag>";
#   "LIST <tag>" prints "LIST<tag> <json>": id -> name, cmt, size (null without "sf_h"),
#       magic, count (the block's recorded size), level9 (the deflate header says level 9),
#       data (hex of what zlib restores after the 8 header bytes, or "BAD");
#   "END" stops.
import json
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'cued'))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
from msgkit_wire import Msg, run_scenario  # noqa: E402
from cue_commands import client, obj, set_nodes, tree  # noqa: E402

D = 'default/'


def raw(word):
    return b'' if word == '-' else bytes.fromhex(word)


def text(word):
    return raw(word).decode('latin-1')  # the wire library carries str as bytes 1:1


def block(data):
    packer = zlib.compressobj(9)
    return b'zlic'[::-1] + struct.pack('<I', len(data)) + packer.compress(data) + packer.flush(zlib.Z_SYNC_FLUSH)


def describe(headers, contents):
    out = {}
    for path, header in headers.items():
        if path.count('/') != 2:
            continue
        entry = {'name': header.value('o_name').encode('latin-1').hex() if header.has('o_name') else '',
                 'cmt': header.value('o_cmt').encode('latin-1').hex() if header.has('o_cmt') else '',
                 'size': header.value('sf_h') if header.has('sf_h') else None,
                 'what': header.what_text()}
        content = contents.get(path + '/sfd')
        raw = content.value('filedata', 'RAWT') if content is not None and content.has('filedata', 'RAWT') else b''
        entry['blocks'] = len(content.values('filedata')) if content is not None else 0
        entry['magic'] = raw[:4][::-1].decode('latin-1') if len(raw) >= 4 else ''
        entry['count'] = struct.unpack('<I', raw[4:8])[0] if len(raw) >= 8 else -1
        entry['level9'] = raw[8:10] == b'\x78\xda'
        try:
            entry['data'] = zlib.decompressobj().decompress(raw[8:]).hex()
        except zlib.error:
            entry['data'] = 'BAD'
        out[path.split('/')[-1]] = entry
    return out


def scenario_edit(port):
    c = client(port, '127.0.0.2', 'support files peer')
    c.send(Msg('CueV', version=0))
    c.barrier()
    print('READY', flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words or words[0] == 'END':
            break
        tag = words[1] if len(words) > 1 else ''
        if words[0] == 'ADD':
            node, name, comment, data = words[2], text(words[3]), text(words[4]), raw(words[5])
            header = obj(name, what='dboy', o_cmt=comment)
            if data:
                header.add('sf_h', len(data))
            set_nodes(c, [(D + 'sfiles/' + node, header),
                          (D + 'sfiles/' + node + '/sfd', Msg(0).add('filedata', block(data)))])
            print('ADD' + tag, flush=True)
        elif words[0] == 'LIST':
            headers = tree(c, 'svproj/' + D + 'sfiles/*')
            contents = tree(c, 'svproj/' + D + 'sfiles/*/sfd')
            print('LIST%s %s' % (tag, json.dumps(describe(headers, contents), sort_keys=True)), flush=True)


if __name__ == '__main__':
    sys.exit(run_scenario(globals()))
