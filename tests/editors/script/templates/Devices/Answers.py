# Answers.py — a test template whose GenerateSysex answers from a table of cases.
from sveditor import *

SELF_LIST = [1]
SELF_LIST.append(SELF_LIST)

CASES = {
    'checksum': [0xF0, 0x1F, 0x7E, 0x25, 0x00, 0x02, -999, 0xF7],
    'two_checksums': [0x10, -999, -999],
    'no_start': [0x01, 0x02, -999],
    'wide_item': [0x01, 0x1F0, -999],
    'pair': [[300, 2]],
    'negative_pair': [[-1, 3]],
    'empty_pair': [[5, 0]],
    'triple': [[1, 2, 3]],
    'single': [[1]],
    'tuple_item': [(1, 2)],
    'float_item': [1.5],
    'tuple_answer': (1, 2),
    'none_answer': None,
    'max_item': [2**63 - 1, -2**63],
    'huge_item': [0x7F, 2**64],
    'long_pair': [[1, 2**31 - 1]],
    'self_list': SELF_LIST,
    'bool_items': [True, False],
}
MODES = {'one': 1, 'zero': 0, 'none': None, 'text': 'cue-key', 'true': True}
REFERENCES = {'cue': [3, -1, 7], 'subcue': []}
case = 'checksum'
mode = 'one'


def Choose(name, mode_name):
    global case, mode
    case = name
    mode = mode_name


def GenerateSysex():
    return CASES[case]


def GetDefaultTrackFromTopMode():
    return MODES[mode]


def GetReferences(kind):
    return REFERENCES[kind]


def GenerateWarning():
    return 5
