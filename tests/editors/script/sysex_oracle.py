# sysex_oracle.py — runs script templates under plain python3 with a stub sveditor and
# prints the bytes each GenerateSysex answer stands for, encoded from the template
# protocol's rules on its own (7-bit groups, checksum placeholders, 64-bit items).
#
# Usage: python3 sysex_oracle.py <job file> <unused>
# Job file: the templates folder on the first line, then one job per line:
#   <module>\t<widget values as a Python dict>\t<module function to call first, or "">
# Prints per job "OK <hex bytes>" or "FAIL".
import ast
import os
import sys
import types

CHECKSUM = -999
MAX_BYTES = 1 << 20
values = {}


def _get_value(name, *rest, **keywords):
    if name == 'checksum':
        return CHECKSUM
    return values[name]


def _nothing(*args, **keywords):
    return None


stub = types.ModuleType('sveditor')
for name in ('AddWidget', 'RemoveWidget', 'SetLabel', 'SetValue', 'SetEnabled', 'SetVisible', 'ShowMessageBox'):
    setattr(stub, name, _nothing)
stub.GetValue = _get_value
stub.GetEnabled = stub.GetVisible = lambda *a, **k: 1
stub.HasWidget = lambda *a, **k: 0
stub.__all__ = [n for n in dir(stub) if not n.startswith('_')]
sys.modules['sveditor'] = stub


class Malformed(Exception):
    pass


def items_of(answer, depth=0):
    if not isinstance(answer, list) or depth >= 64:
        raise Malformed()
    out = []
    for element in answer:
        if isinstance(element, list):
            pair = items_of(element, depth + 1)
            if len(pair) != 2:
                raise Malformed()
            value = pair[0] % (1 << 64)
            count = pair[1] & 0xFFFFFFFF
            if count >= 1 << 31:
                count -= 1 << 32
            if len(out) + max(count, 0) > MAX_BYTES:
                raise Malformed()
            for _ in range(max(count, 0)):
                out.append(value & 0x7F)
                value >>= 7
        elif isinstance(element, int):
            if not -(1 << 63) <= element < (1 << 63) or len(out) >= MAX_BYTES:
                raise Malformed()
            out.append(int(element))
        else:
            raise Malformed()
    return out


def encode(answer):
    out = items_of(answer)
    for i, item in enumerate(out):
        if item != CHECKSUM:
            continue
        start = i
        while start > 0 and out[start - 1] != 240:
            start -= 1
        out[i] = -sum(x & 0xFF for x in out[start:i]) & 0x7F
    return bytes(x & 0xFF for x in out)


def main():
    with open(sys.argv[1]) as jobs:
        lines = jobs.read().splitlines()
    folder = lines[0]
    sys.path[:0] = [os.path.join(folder, entry) for entry in sorted(os.listdir(folder))]
    for line in lines[1:]:
        module_name, widget_values, first_call = line.split('\t')
        values.clear()
        values.update(ast.literal_eval(widget_values))
        module = __import__(module_name)
        if first_call:
            call = ast.parse(first_call, mode='eval').body
            getattr(module, call.func.id)(*[ast.literal_eval(a) for a in call.args])
        try:
            print(('OK ' + encode(module.GenerateSysex()).hex(' ').upper()).rstrip())
        except Malformed:
            print('FAIL')
        sys.stdout.flush()


main()
