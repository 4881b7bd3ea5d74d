# svsysex.py — helpers the script templates share: hex text, 7-bit numbers and console module targets.
#
# Imported by the templates after "from sveditor import *"; nothing here calls sveditor.

SYSEX_START = 0xF0
SYSEX_END = 0xF7

# The frame's own system-exclusive header and its console control command.
FRAME_HEADER = [0x1F, 0x7E]
CONSOLE_CONTROL = 0x32
ALL_DEVICES = 0x3F


def parse_hex_bytes(text, checksum):
    """Reads hex bytes separated by blanks, commas or line ends ("F0 7E 7F ..." or
    "0xF0,0x7E"); the word CS stands for `checksum`. Returns (items, None), or
    (None, reason) naming the first word that is not a byte."""
    items = []
    for word in text.replace(',', ' ').split():
        if word.upper() == 'CS':
            items.append(checksum)
            continue
        digits = word[2:] if word[:2].lower() == '0x' else word
        if not 1 <= len(digits) <= 2 or any(c not in '0123456789abcdefABCDEF' for c in digits):
            return None, 'the word [%s] is not a hex byte (00 to FF)' % word
        items.append(int(digits, 16))
    return items, None


def sysex_problems(items, checksum):
    """What is wrong with a system-exclusive message of these items, as short texts."""
    problems = []
    if not items:
        return ['it holds no bytes']
    if items[0] != SYSEX_START:
        problems.append('it does not begin with F0')
    if items[-1] != SYSEX_END:
        problems.append('it does not end with F7')
    inner = [b for b in items[1:-1] if b != checksum]
    if any(b >= 0x80 for b in inner):
        problems.append('a data byte between F0 and F7 is 80 or more')
    return problems


def parse_module_address(text):
    """The 12-character module target of a console control command for an IPv4 address
    ("10.0.0.1", or its 12-digit form "010000000001"), or None."""
    text = text.strip()
    if len(text) == 12 and text.isdigit():
        octets = [int(text[i:i + 3]) for i in range(0, 12, 3)]
    else:
        parts = text.split('.')
        if len(parts) != 4 or any(not p.isdigit() or len(p) > 3 for p in parts):
            return None
        octets = [int(p) for p in parts]
    if any(o > 255 for o in octets):
        return None
    return '%03d%03d%03d%03d' % tuple(octets)


def console_control(subcommand, logic, target, body, checksum):
    """A console control sysex for the modules of `target` (12 characters) whose module
    logic is `logic`, carrying `body`, with the frame's checksum and end."""
    return ([SYSEX_START] + FRAME_HEADER + [CONSOLE_CONTROL, ALL_DEVICES, subcommand, logic] +
            [ord(c) for c in target] + body + [checksum, SYSEX_END])
