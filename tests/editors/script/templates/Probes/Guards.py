# Guards.py — a test template that reports what the module lets it do from restricted calls.
import sys
from sveditor import *

outcome = []


def CreateGUI():
    AddWidget(type='spin', name='w')
    SetValue('w', 1)


def SetGUIToDefaults():
    pass


def GenerateSysex():
    result = []
    try:
        SetValue('w', 2)
        result.append(0)
    except RuntimeError as e:
        result.append(1 if str(e) == "PythonTemplate:  You aren't allowed to call that function from here!" else 2)
    result.append(GetValue('w'))
    try:
        import cwd_only_module  # noqa: F401
        result.append(1)
    except ImportError:
        result.append(0)
    result.append(1 if '' in sys.path or '.' in sys.path else 0)
    return result


def SaveUserData():
    return [1, 'b', 2.5, {'k': 1, 5: 2}]


def RestoreUserData(data):
    outcome.append(data)
