# System_Exclusive.py — a system-exclusive message typed as hex bytes, sent as it is written.
from sveditor import *
from svsysex import parse_hex_bytes, sysex_problems


def CreateGUI():
    AddWidget(type='textedit', name='bytes', label='Bytes (hex)',
              tooltip='Hex bytes separated by blanks, for example F0 7E 7F 06 01 F7; CS stands for the '
                      'checksum of the bytes after F0')


def SetGUIToDefaults():
    SetValue('bytes', 'F0 F7')


def Items():
    return parse_hex_bytes(GetValue('bytes'), GetValue('checksum'))


def GenerateSysex():
    items, reason = Items()
    return items if reason is None and items else None


def GenerateWarning():
    items, reason = Items()
    if reason is not None:
        return 'The typed bytes are not taken, and the entry keeps its earlier ones: ' + reason
    problems = sysex_problems(items, GetValue('checksum'))
    if problems:
        return 'This is no system-exclusive message: ' + '; '.join(problems)
    return ''


def GenerateHelp():
    return ('Sends the bytes exactly as typed, in hex: F0, the data bytes (each below 80) and F7. '
            'The word CS is replaced by the frame\'s checksum of the bytes from the F0 before it.')
