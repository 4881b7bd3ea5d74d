# Transport_Layout.py — names a Tactora transport module to the frame's console daemon and sets the cue-list player it plays.
#
# The entry is a console control command (module data of type 2) for the transport
# logic of the module at the given address: the page group of its fader, then one
# settings record. The console daemon opens the module when the frame sends it, from a
# cue that holds the entry or when the entry is auditioned.
from sveditor import *
from svsysex import console_control, parse_module_address

TRANSPORT_LOGIC = 2
MODULE_DATA_LAYOUT = 2
SETTINGS_RECORD = 125
LABEL_TEXT = ' MUTE '
PLAYERS = 32
PAGE_GROUPS = 126


def CreateGUI():
    AddWidget(type='textentry', name='module', label='Module Address', widestexpectedstring='255.255.255.255',
              tooltip='The IPv4 address of the transport module, as set on the module')
    AddWidget(type='menu', name='player', label='Cue List Player',
              items='\n'.join('Player %d=%d' % (p + 1, p) for p in range(PLAYERS)))
    AddWidget(type='menu', name='pagegroup', label='Page Group',
              items='\n'.join('%d=%d' % (g, g) for g in range(PAGE_GROUPS)),
              tooltip='The page group whose page is added to the player: other modules on it page the player too')
    AddWidget(type='menu', name='fadergroup', label='Fader Page Group',
              items='\n'.join('%d=%d' % (g, g) for g in range(PAGE_GROUPS)))
    AddWidget(type='checkbox', name='stopall', text='STOP Stops Every Player')
    AddWidget(type='checkbox', name='entrynumbers', text='Show Cue List Entry Numbers')


def SetGUIToDefaults():
    SetValue('module', '10.0.0.1')
    SetValue('player', 0)
    SetValue('pagegroup', 0)
    SetValue('fadergroup', 0)
    SetValue('stopall', 1)
    SetValue('entrynumbers', 1)


def SettingsRecord():
    record = [SETTINGS_RECORD, GetValue('player'), GetValue('pagegroup'), 1 if GetValue('stopall') else 0]
    record += [0] * 32      # no label addresses: the module keeps its own mute label
    record += [0, 0, 0, 0]  # label colours, used only with a label address
    record += [0]           # label flag
    record += [ord(c) for c in LABEL_TEXT]
    record += [1 if GetValue('entrynumbers') else 0]
    return record


def GenerateSysex():
    target = parse_module_address(GetValue('module'))
    if target is None:
        return None  # the warning says why; the entry keeps the bytes it had
    body = [GetValue('fadergroup')] + SettingsRecord()
    return console_control(MODULE_DATA_LAYOUT, TRANSPORT_LOGIC, target, body, GetValue('checksum'))


def GetDefaultTrackFromTopMode():
    # Tracking from the top sends the module's latest layout, once.
    target = parse_module_address(GetValue('module'))
    return 'Tactora Transport Layout ' + (target or GetValue('module').strip())


def GenerateWarning():
    if parse_module_address(GetValue('module')) is None:
        return ('The module address [%s] is not an IPv4 address such as 10.0.0.1; the entry keeps its earlier '
                'bytes' % GetValue('module').strip())
    return ''


def GenerateHelp():
    return ('Names the Tactora transport module at the given address to the console daemon and makes it '
            'play the chosen cue-list player (plus the page of its page group). Audition the entry, or play '
            'a cue that holds it, and the console daemon connects to the module; its GO then plays the '
            'next cue of the player\'s cue list.')
