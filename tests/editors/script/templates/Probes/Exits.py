# Exits.py — a test template that ends its calls with SystemExit, or never ends them.
import sys
from sveditor import *


def CreateGUI():
    sys.exit(3)


def GenerateSysex():
    raise SystemExit('stop')


def SaveUserData():
    sys.exit(0)


def Spin():
    while True:
        pass


def SpinPastCatches():
    while True:
        try:
            while True:
                pass
        except Exception:
            pass
        finally:
            pass
