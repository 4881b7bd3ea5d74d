# cue_commands.py — the cue protocol's client-side basics shared by the Python peers of the
# cue server: connecting, database objects, commands, node writes and tree reads.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from msgkit_wire import Client, Msg  # noqa: E402


def client(port, host='127.0.0.2', name='client'):
    return Client(port, source=host, name=name)


def obj(name=None, what='dbod', dates=None, **fields):
    """A database object: its name, creation/modification dates (LLNG) and other fields."""
    m = Msg(what)
    if name is not None:
        m.add('o_name', name)
    if dates is not None:
        for v in dates:
            m.add('o_cdate', v, 'LLNG')
    for k, v in fields.items():
        m.add(k, v)
    return m


def cmd(c, what, **fields):
    m = Msg(what)
    for k, v in fields.items():
        for item in (v if isinstance(v, list) else [v]):
            m.add(k, item)
    c.send(m)
    return c.barrier()


def set_nodes(c, nodes, **extra):
    m = Msg('CueB')
    for path, payload in nodes:
        m.add(path, payload)
    for k, v in extra.items():
        m.add(k, v)
    c.send(m)
    return c.barrier()


def tree(c, pattern):
    """Path below "svproj/" -> payload of every node matching `pattern` (relative)."""
    c.send(Msg('!Pc5', **{'!SnKy': pattern}))
    found = {}
    for m in c.barrier():
        if m.what_text() != '!Pr2':
            continue
        for name in m.names('MSGG'):
            found[name.split('/svproj/', 1)[1]] = m.value(name)
    return found
