# msc_peer.py — MIDI Show Control messages built by mido, an independent MIDI library: one
# "<name> <hex>" line per message, for the engine's show control reception.
import sys

import mido

ALL_CALL = 0x7F
LIGHTING = 0x01
MOVING_LIGHTS = 0x02
GO, STOP, TIMED_GO, LOAD, ALL_OFF, RESTORE, RESET = 0x01, 0x02, 0x04, 0x05, 0x08, 0x09, 0x0A
STANDBY_PLUS, STANDBY_MINUS, MTC_CHASE_ON = 0x11, 0x12, 0x19
TIME_30FPS_1H_0M_5S = [0x61, 0x00, 0x05, 0x00, 0x00]  # rate bits 11 (30 fps), hour 1


def msc(command, q_number='', q_list='', device=5, command_format=LIGHTING, data=()):
    """F0 7F <device> 02 <format> <command> <data> <Q_number> [00 <Q_list>] F7, as mido frames it."""
    body = [0x7F, device, 0x02, command_format, command] + list(data) + list(q_number.encode('ascii'))
    if q_list:
        body += [0x00] + list(q_list.encode('ascii'))
    return mido.Message('sysex', data=body)


MESSAGES = [
    ('GoCue', msc(GO, '14')),
    ('GoCueOnPlayer', msc(GO, '14', '2')),
    ('GoTypeOneCue', msc(GO, '1.14')),
    ('GoListPosition', msc(GO, '3.2.5')),
    ('GoOtherDevice', msc(GO, '14', device=6)),
    ('GoAllCall', msc(GO, '14', device=ALL_CALL)),
    ('GoOtherFormat', msc(GO, '14', command_format=MOVING_LIGHTS)),
    ('TimedGo', msc(TIMED_GO, '12', data=TIME_30FPS_1H_0M_5S)),
    ('TimedGoTenBytes', msc(TIMED_GO, data=TIME_30FPS_1H_0M_5S[:3])),
    ('StopPlayer', msc(STOP, '', '3')),
    ('LoadListPosition', msc(LOAD, '3.2.5')),
    ('AllOff', msc(ALL_OFF)),
    ('Restore', msc(RESTORE)),
    ('Reset', msc(RESET)),
    ('StandbyPlus', msc(STANDBY_PLUS, '2')),
    ('StandbyMinus', msc(STANDBY_MINUS)),
    ('ChaseOn', msc(MTC_CHASE_ON, '1')),
]


def main():
    for name, message in MESSAGES:
        print(name, bytes(message.bytes()).hex(), flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
