# show_client.py — independent Python clients of a whole Simframe instance playing a show: the
# operator's capture of mixer settings into the cues svdo made, and mixer clients that
# watch what each go does to input 1 and to the player's transport points.
import os
import select
import socket
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'support'))
sys.path.insert(0, os.path.join(HERE, '..', 'cued'))
sys.path.insert(0, os.path.join(HERE, '..', 'ravozo'))
from msgkit_wire import Closed, Msg, check, run_scenario  # noqa: E402
from capture_peer import INPUT, LEVEL, MUTE, capture, entry, float_value, inflated, settings  # noqa: E402
from cue_commands import set_nodes  # noqa: E402
from cue_peer import client, cmd, obj, tree  # noqa: E402
from mixer_client import MixerClient, addr, flt, level_holds, simulator_card_config  # noqa: E402

# The show: cue id, name, input 1 level (dB), its fade (ms), input 1 mute. The cues are
# made by svdo ("create cue 11 name=Intro"); the settings are captured into them here.
SHOW = [
    (11, 'Intro', -10.0, 0, True),
    (12, 'Verse', -30.0, 4000, False),
    (13, 'Outro', -3.0, 0, True),
]
DEADLINE = 20
SETTLE = 0.5
D = 'default/'          # project paths as clients write them in cue commands
P = 'svproj/default/'   # the same nodes as the tree database shows them


def boolean_value(b):
    return bytes([1, 1 if b else 0])


def cue_settings(level_db, fade_ms, muted):
    return settings(entry((INPUT, LEVEL, 0), float_value(level_db), fade=fade_ms),
                    entry((INPUT, MUTE, 0), boolean_value(muted)))


def scenario_program(port):
    """As the operator's program does after a capture: each cue of SHOW gets a mixer-settings
    subcue ('CueL'), and the cues are appended to the default cue list in SHOW's order ('CueC')."""
    c = client(port, host='127.0.0.1')
    lists = sorted(int(p.rsplit('/', 1)[1]) for p in tree(c, P + 'cuelists/*'))
    check(lists, 'the project has no cue list')
    cues = tree(c, P + 'cues/*')
    for cue, name, *_ in SHOW:
        check('default/cues/%d' % cue in cues, 'cue %d (%s) was not made' % (cue, name))
    for cue, name, level_db, fade_ms, muted in SHOW:
        capture(c, [D + 'cues/%d' % cue], [('Inputs', cue_settings(level_db, fade_ms, muted))])
    cmd(c, 'CueC', **{'!SnKy': D + 'cuelists/%d' % lists[0],
                      'append': [obj(what='dboc', ce_cueid=cue) for cue, *_ in SHOW]})
    entries = tree(c, P + 'cues/*/*')
    for cue, name, *_ in SHOW:
        check(any(p.startswith('default/cues/%d/' % cue) for p in entries), 'cue %d has no subcue' % cue)
    print('PROGRAMMED cue list %d' % lists[0], flush=True)


def scenario_reuse(port):
    """Captures one mixer setting into the first cue of SHOW, waits until the cue server has
    sent that subcue to the frame engine simulator (which adds its precomputed "__wf" to the
    stored data), captures the same setting into the second cue and checks that both cues
    share the one subcue."""
    c = client(port, host='127.0.0.1')
    data = cue_settings(-6.0, 0, False)

    def reused():
        return {int(p.rsplit('/', 1)[1]): m for p, m in tree(c, P + 'subcues/*').items()
                if m.values('sc_tstr') == ['Reuse']}
    capture(c, [D + 'cues/%d' % SHOW[0][0]], [('Reuse', data)])
    subs = reused()
    check(len(subs) == 1, 'one subcue for the first capture: %r' % subs)
    subcue = list(subs)[0]
    path = P + 'subcues/%d/scd' % subcue
    until = time.monotonic() + DEADLINE
    while not inflated(tree(c, path)['default/subcues/%d/scd' % subcue]).has('__wf'):
        check(time.monotonic() < until, 'subcue %d never went to the simulator' % subcue)
        time.sleep(0.1)
    capture(c, [D + 'cues/%d' % SHOW[1][0]], [('Reuse', data)])
    subs = reused()
    check(list(subs) == [subcue], 'the second capture reuses subcue %d: %r' % (subcue, subs))
    check(subs[subcue].values('o_uc') == [2], 'used by both cues: %r' % subs[subcue])
    print('REUSED subcue %d' % subcue, flush=True)


def near(value, db):
    return value is not None and value.kind == 2 and abs(value.payload - db) < 0.1


def scenario_watch(port):
    """Subscribed to input 1's level and mute. After each line from the test program (one
    svdo go), waits for the next cue's level and mute and prints "CUE <n> <name> level=<dB>
    mute=<0|1>" as the engine reported them, with the count of distinct levels seen on the
    way: a fade shows several, a cut one or two."""
    watch(port, 0)


def scenario_watch_from_second(port):
    """As watch, for the gos that follow the first cue (which has played already)."""
    watch(port, 1)


def watch(port, first):
    level, mute = addr('Input', 'Level', 0), addr('Input', 'Mute', 0)
    c = MixerClient(port, name='W')
    c.subscribe([level, mute])
    c.updates_in_barrier()
    print('READY subscribed', flush=True)
    for n, (cue, name, level_db, fade_ms, muted) in list(enumerate(SHOW))[first:]:
        check(sys.stdin.readline().strip() != '', 'no go from the test program')
        seen = []
        c.sock.settimeout(DEADLINE)
        try:
            while not (near(c.known.get(level), level_db) and c.known.get(mute) is not None and
                       c.known.get(mute).kind == 1 and bool(c.known.get(mute).payload) == muted):
                got = c.next_update()
                if level in got and got[level].kind == 2 and (not seen or seen[-1] != got[level].payload):
                    seen.append(got[level].payload)
        except (socket.timeout, Closed):
            raise AssertionError('cue %d (%s): level %r mute %r, levels seen %r' %
                                 (cue, name, c.known.get(level), c.known.get(mute), seen))
        # A fade may come within reach of its level before its last step: the values are
        # printed once no report came for half a second.
        c.sock.settimeout(SETTLE)
        try:
            while True:
                c.next_update()
        except socket.timeout:
            pass
        print('CUE %d %s level=%.1f mute=%d steps=%d' % (n + 1, name, c.known.get(level).payload,
                                                         bool(c.known.get(mute).payload), len(seen)), flush=True)
        if fade_ms:
            check(len(seen) >= 3, 'cue %d (%s) faded in %d steps: %r' % (cue, name, len(seen), seen))


def scenario_land(port):
    """Subscribed to input 1's level and mute. Each line from the test program names the cue
    of SHOW that the go it just ran should have played; waits until input 1 reads that cue's
    level and mute and prints "AT <name>", or fails naming what it read instead."""
    level, mute = addr('Input', 'Level', 0), addr('Input', 'Mute', 0)
    c = MixerClient(port, name='L')
    c.subscribe([level, mute])
    c.updates_in_barrier()
    print('READY subscribed', flush=True)
    by_name = {name: (level_db, muted) for _, name, level_db, _, muted in SHOW}
    for line in sys.stdin:
        name = line.strip()
        check(name in by_name, 'no cue named %r' % name)
        level_db, muted = by_name[name]
        c.sock.settimeout(DEADLINE)
        try:
            while not (near(c.known.get(level), level_db) and c.known.get(mute) is not None and
                       c.known.get(mute).kind == 1 and bool(c.known.get(mute).payload) == muted):
                c.next_update()
        except (socket.timeout, Closed):
            raise AssertionError('not at %s: level %r mute %r' % (name, c.known.get(level), c.known.get(mute)))
        print('AT %s' % name, flush=True)


# Player 0's transport points as the transport window follows them.
AUTOMATION, ACTIVE, NEXT, STATUS, CUELIST, CUEENTRY, CUE, ID = -107, -51, -50, -8, -18, -17, -16, -47
PLAYER_LIST = (AUTOMATION, ACTIVE, CUELIST, ID, 0, 0, 0, 0)
PLAYER_ACTIVE = (AUTOMATION, ACTIVE, CUEENTRY, ID, 0, 0, 0, 0)
PLAYER_NEXT = (AUTOMATION, NEXT, CUEENTRY, ID, 0, 0, 0, 0)
PLAYER_CUE = (AUTOMATION, ACTIVE, CUE, ID, 0, 0, 0, 0)
PLAYER_STATUS = (AUTOMATION, STATUS, CUEENTRY, ID, 0, 0, 0, 0)


def scenario_transport(port):
    """Subscribed to player 0's active cue list, active entry, on-deck entry, active cue and
    status entry. After each line from the test program (one svdo go), waits until the
    player reports the go's cue as active, its entry as the active entry of the player's
    list and the on-deck entry as the next one (after the last, none), with no status
    entry, and prints "TRANSPORT <n> cue=<id>"; a go's active entry must be the entry that
    was on deck before it."""
    points = [PLAYER_LIST, PLAYER_ACTIVE, PLAYER_NEXT, PLAYER_CUE, PLAYER_STATUS]
    c = MixerClient(port, name='T')
    c.subscribe(points)
    c.updates_in_barrier()
    print('READY subscribed', flush=True)

    def number(a):
        v = c.known.get(a)
        return v.payload if v is not None and v.kind == 3 else None

    def reached(cue, last, on_deck_before):
        cue_list, active, on_deck = number(PLAYER_LIST), number(PLAYER_ACTIVE), number(PLAYER_NEXT)
        if number(PLAYER_CUE) != cue or cue_list is None or cue_list < 0 or number(PLAYER_STATUS) != -1:
            return False
        if active is None or active >> 16 != cue_list:
            return False
        if on_deck_before is not None and active != on_deck_before:
            return False
        if last:
            return on_deck == -1  # the show is over: nothing on deck
        return on_deck is not None and on_deck >> 16 == cue_list and on_deck != active

    on_deck_before = None
    for n, (cue, name, *_) in enumerate(SHOW):
        check(sys.stdin.readline().strip() != '', 'no go from the test program')
        c.sock.settimeout(DEADLINE)
        try:
            while not reached(cue, n == len(SHOW) - 1, on_deck_before):
                c.next_update()
        except (socket.timeout, Closed):
            raise AssertionError('go %d (%s): %r' % (n + 1, name, {p: c.known.get(p) for p in points}))
        on_deck_before = number(PLAYER_NEXT)
        print('TRANSPORT %d cue=%d' % (n + 1, cue), flush=True)


def scenario_store_config(port):
    """As the configuration window does, stores the simulator card's configuration in the
    project ("default/config"); the cue server hands it to the mixer daemon (whose port is
    one below the cue server's in every instance), which configures the frame: input 1's
    level, set through the mixer, then holds."""
    c = client(port, host='127.0.0.1')
    set_nodes(c, [(D + 'config', simulator_card_config())])
    w = MixerClient(port - 1, name='W')
    h = MixerClient(port - 1, name='H')
    level = addr('Input', 'Level', 0)
    h.subscribe([level])
    h.barrier()
    deadline = time.monotonic() + DEADLINE
    while not level_holds(w, h, level, flt(-20.0)):
        check(time.monotonic() < deadline, 'input 1 level never held: %r' % (h.known.get(level),))
    print('CONFIGURED', flush=True)


def scenario_save_to_flash(port):
    """As the auto-start dialog and "save to flash" do: a boot script that boots from flash
    and, after its start-up delay, starts the project's cue list on player 0 with its
    auto-go, then the project stored in the frame's flash ('Cue]'). The delay gives the
    mixer daemon time to configure the restarted frame, which resets its players."""
    c = client(port, host='127.0.0.1')
    lists = sorted(int(p.rsplit('/', 1)[1]) for p in tree(c, P + 'cuelists/*'))
    check(lists, 'the project has no cue list')
    script = Msg('dbod')
    script.add('action', 0, 'LONG')
    script.add('startupdelay', 2, 'LONG')
    script.add('startupcuelist', lists[0], 'LONG')
    script.add('autostartcuelist', True)
    set_nodes(c, [('bootscript', script)])
    c.send(Msg('Cue]'))
    c.barrier()
    print('SAVED', flush=True)


def scenario_level_times(port):
    """Subscribed to input 1's level, prints "CHANGE <dB> <CLOCK_MONOTONIC ns>" the moment
    each new level arrives (the benchmark of a show compares it with the time it ran svdo
    go); ends when the connection does."""
    level = addr('Input', 'Level', 0)
    c = MixerClient(port, name='T')
    c.subscribe([level])
    c.updates_in_barrier()
    print('READY subscribed', flush=True)
    try:
        while True:
            value = c.next_update().get(level)
            if value is not None and value.kind == 2:
                print('CHANGE %.1f %d' % (value.payload, time.monotonic_ns()), flush=True)
    except (Closed, ConnectionResetError):
        pass


def scenario_fan_out(port, clients='1'):
    """`clients` mixer clients, each on a connection of its own, subscribed to input 1's
    level. Each time every one of them has followed the second cue's fade from the first
    cue's level to its own, prints "FANOUT <reports of each client, comma-separated>
    <CLOCK_MONOTONIC ns the last one got there>"; a client's reports count from its first
    one after the first cue's level. Ends when a connection does."""
    level = addr('Input', 'Level', 0)
    start_db, end_db = SHOW[0][2], SHOW[1][2]
    watchers = [MixerClient(port, name='F%d' % n) for n in range(int(clients))]
    for c in watchers:
        c.subscribe([level])
    for c in watchers:
        c.updates_in_barrier()
    print('READY subscribed %d' % len(watchers), flush=True)
    counting = [None] * len(watchers)  # reports since the first cue's level, None before it
    arrived = [None] * len(watchers)   # (reports, ns) once at the second cue's level
    by_socket = {c.sock: n for n, c in enumerate(watchers)}

    def take(n):
        value = watchers[n].next_update().get(level)
        if counting[n] is not None:
            counting[n] += 1
        if value is None or value.kind != 2:
            return
        if abs(value.payload - start_db) < 0.1:
            counting[n] = 0
        elif abs(value.payload - end_db) < 0.1 and counting[n] is not None:
            arrived[n] = (counting[n], time.monotonic_ns())
            counting[n] = None

    try:
        while True:
            readable, _, _ = select.select(list(by_socket), [], [])
            for sock in readable:
                n = by_socket[sock]
                take(n)
                while len(watchers[n].buffer) >= 8:  # whole reports already read
                    take(n)
            if all(a is not None for a in arrived):
                print('FANOUT %s %d' % (','.join(str(a[0]) for a in arrived), max(a[1] for a in arrived)),
                      flush=True)
                arrived = [None] * len(watchers)
    except (Closed, ConnectionResetError):
        pass


if __name__ == '__main__':
    sys.exit(run_scenario(globals()))
