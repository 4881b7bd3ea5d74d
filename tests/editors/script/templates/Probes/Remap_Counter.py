# Remap_Counter.py — a test template that reports the RemapReference calls it received.
from sveditor import *

calls = []


def CreateGUI():
    del calls[:]


def SetGUIToDefaults():
    pass


def RemapReference(kind, old, new):
    calls.append((kind, old, new))


def GenerateSysex():
    return [len(calls) & 0x7F, len(calls) >> 7, 1 if calls and calls[0] == ('subcue', 0, 1) else 0,
            1 if ('cue', 99, 100) in calls else 0]
