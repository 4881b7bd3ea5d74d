# panoscape_peer.py — a cue client that writes Panoscape maps and trajectories on the real cue server and
# reads back what a scene wrote: positions, removals, durations and the undo steps.
# Written from the protocol; the cue port comes from the command line.
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'cued'))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import msgkit_wire  # noqa: E402
from msgkit_wire import Msg, check, equal, run_scenario  # noqa: E402
from cue_commands import client, obj, set_nodes, tree  # noqa: E402

D = 'default/'
P = 'svproj/default/'

# Points ('BPNT': two floats) and rectangles ('RECT': four) are plain floats on the wire,
# one after another; the shared codec knows neither.
_WIDTHS = {'BPNT': 2, 'RECT': 4}
_encode_block = msgkit_wire.encode_block
_decode_block = msgkit_wire.decode_block


def _encode_with_points(tc, vals):
    if tc in _WIDTHS:
        return b''.join(struct.pack('<%df' % _WIDTHS[tc], *v) for v in vals)
    return _encode_block(tc, vals)


def _decode_with_points(tc, block):
    if tc in _WIDTHS:
        size = 4 * _WIDTHS[tc]
        check(len(block) % size == 0, 'bad %s block' % tc)
        return [struct.unpack('<%df' % _WIDTHS[tc], block[i:i + size]) for i in range(0, len(block), size)]
    return _decode_block(tc, block)


msgkit_wire.encode_block = _encode_with_points
msgkit_wire.decode_block = _decode_with_points


def node(x, y, kind=1):
    m = Msg('dboh')
    m.add('sn_pos', (float(x), float(y)), 'BPNT')
    m.add('sn_type', kind)
    return m


def wait_go(line='READY'):
    print(line, flush=True)
    check(sys.stdin.readline().strip() == 'GO', 'no go from the test program')


def undo_step(c):
    step = tree(c, P + 'undo').get('default/undo')
    check(step is not None, 'an undo step is published')
    return step


def scenario_map_edits(port):
    a = client(port)
    link = Msg('dboo', sl_trg=2)
    set_nodes(a, [(D + 'maps/3', obj('Stage', what='dbog')),
                  (D + 'maps/3/nodes/1', node(-500, -500)),
                  (D + 'maps/3/nodes/2', node(500, -500)),
                  (D + 'maps/3/nodes/3', node(0, 500)),
                  (D + 'maps/3/nodes/1/0', link),
                  (D + 'maps/3/sets/0', Msg('dboi').add('ts_n', 1).add('ts_n', 2).add('ts_n', 3))])
    wait_go()  # the scene moved node 1 by (5, -5) scene units
    nodes = tree(a, P + 'maps/3/nodes/*')
    equal(nodes['default/maps/3/nodes/1'].value('sn_pos'), (-490.0, -510.0), 'the stored position')
    step = undo_step(a)
    equal(step.value('undotitle'), 'Move Panoscape Item', 'one titled step')
    # Undo is the step owner's: a client of the scene's host.
    owner = client(port, '127.0.0.1', 'owner')
    owner.send(Msg('CueR', undotoken=step.value('undotoken')))
    check('!Pr6' not in [m.what_text() for m in owner.barrier()], 'the undo is taken')
    nodes = tree(a, P + 'maps/3/nodes/*')
    equal(nodes['default/maps/3/nodes/1'].value('sn_pos'), (-500.0, -500.0), 'one undo takes the move back')
    wait_go('UNDONE')  # the scene deleted node 2 (the link's target and a corner of the triset)
    equal(undo_step(a).value('undotitle'), 'Delete Panoscape Item', 'the delete is one step')
    check('default/maps/3/nodes/2' not in tree(a, P + 'maps/3/nodes/*'), 'the node is gone')
    check('default/maps/3/nodes/1/0' not in tree(a, P + 'maps/3/nodes/*/*'), 'the link to it is gone')
    equal(tree(a, P + 'maps/3/sets/*'), {}, 'its triset is gone')


def scenario_stage_map(port):
    """Writes map 3 with three nodes and a link, as another operator's window would, and
    leaves it there."""
    a = client(port)
    set_nodes(a, [(D + 'maps/3', obj('Stage', what='dbog')),
                  (D + 'maps/3/nodes/1', node(-500, -500)),
                  (D + 'maps/3/nodes/2', node(500, -500)),
                  (D + 'maps/3/nodes/3', node(0, 500)),
                  (D + 'maps/3/nodes/1/0', Msg('dboo', sl_trg=2))])
    check(len(tree(a, P + 'maps/3/nodes/*')) == 3, 'the map is stored')


def scenario_recording(port):
    a = client(port)
    set_nodes(a, [(D + 'traj/5', obj('Path', what='dboj'))])
    wait_go()  # the scene recorded three samples of its bus
    nodes = tree(a, P + 'traj/5/*')
    equal(len(nodes), 3, 'one node per sample')
    durations = sorted(m.values('d', 'FLOT')[0] for m in nodes.values())
    check(durations[0] == 0.0 and durations[1] > 0.0 and durations[2] > 0.0,
          'each sample completed the node before it; the last keeps the default: %r' % durations)
    positions = sorted(m.value('p') for m in nodes.values())
    equal(positions, [(-100.0, 0.0), (0.0, 0.0), (100.0, 0.0)], 'the sampled positions')
    # Another client locks the trajectory (its "o_per" loses bit 1).
    set_nodes(a, [(D + 'traj/5', obj('Path', what='dboj', o_per=-3))])
    print('LOCKED', flush=True)


EDIT_PANOSCAPES = 30
EDIT_TRAJECTORIES = 31


def scenario_edits_need_privileges(port):
    """A client whose policy denies editing maps and trajectories has its writes refused."""
    admin = client(port, '127.0.0.2', 'admin')
    set_nodes(admin, [(D + 'maps/3', obj('Stage', what='dbog')), (D + 'traj/5', obj('Path', what='dboj'))])
    header = Msg('dboz').add('o_name', 'Viewer').add('aph_df', True)
    data = Msg('dbo{').add('apd_db', (1 << EDIT_PANOSCAPES) | (1 << EDIT_TRAJECTORIES), 'LLNG')
    set_nodes(admin, [(D + 'policies/1', header), (D + 'policies/1/apdata', data)])
    viewer = client(port, '127.0.0.3', 'viewer')
    for path, payload in ((D + 'maps/3/nodes/9', node(10, 20)),
                          (D + 'traj/5/I1', Msg('dbok').add('p', (1.0, 2.0), 'BPNT'))):
        viewer.send(Msg('CueB').add(path, payload))
        check('!Pr6' in [m.what_text() for m in viewer.barrier()], 'the write to %s is refused' % path)
    check('default/maps/3/nodes/9' not in tree(admin, P + 'maps/3/nodes/*'), 'no node stored')
    check('default/traj/5/I1' not in tree(admin, P + 'traj/5/*'), 'no trajectory node stored')


if __name__ == '__main__':
    sys.exit(run_scenario(globals()))
