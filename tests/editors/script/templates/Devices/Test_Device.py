# Test_Device.py — a test template that keeps a target id and a level in its widgets.
from sveditor import *
from svtest_helpers import seven_bit_pair

restored = []


def CreateGUI():
    AddWidget(type='spin', name='target')
    AddWidget(type='spin', name='level')
    AddWidget(type='label', name='scratch', temporary=1)


def SetGUIToDefaults():
    SetValue('target', 0)
    SetValue('level', 64)
    SetValue('scratch', 'temp')


def RemapReference(kind, old, new):
    if kind == 'subcue' and GetValue('target') == old:
        SetValue('target', new)


def GenerateSysex():
    return [0xF0, 0x7D] + seven_bit_pair(GetValue('target')) + [GetValue('level'), GetValue('checksum'), 0xF7]


def GetReferences(kind):
    return [GetValue('target')] if kind == 'subcue' else []


def GetDefaultTrackFromTopMode():
    return 'key-%d' % GetValue('target')


def GenerateWarning():
    return '  level high \n' if GetValue('level') > 100 else ''


def SaveUserData():
    return {'target': GetValue('target')}


def RestoreUserData(data):
    restored.append(data)
