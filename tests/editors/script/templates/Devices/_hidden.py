# bad-name.py — a file whose name is no module name: never listed, never imported.
IMPORTED = True
