# Exits.py — a test template that ends its calls with SystemExit.
import sys
from sveditor import *


def CreateGUI():
    sys.exit(3)


def GenerateSysex():
    raise SystemExit('stop')


def SaveUserData():
    sys.exit(0)
