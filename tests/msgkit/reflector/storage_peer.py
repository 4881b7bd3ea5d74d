# storage_peer.py — an independent client of the tree database protocol, and the scenarios the server tests run with it.
#
# The message codec and the stream client live in tests/support/msgkit_wire.py.
#
# Usage: storage_peer.py <scenario> <port>. Exit status 0 when every check held. Scenarios
# that need the test program to act in between print "READY <text>" and wait for one line
# on standard input.

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))

from msgkit_wire import (Client, ENC0, Msg, check, code, equal, flatten, run_scenario)  # noqa: E402


def payload(**fields):
    return Msg(0, **fields)


def set_data(client, quiet=False, **paths):
    cmd = Msg('!Pc4')
    for path, value in paths.items():
        cmd.add(path.replace('__', '/'), value)
    if quiet:
        cmd.add('!SnQ2', True)
    client.send(cmd)


def keyed(what, *keys, **extra):
    cmd = Msg(what)
    for key in keys:
        cmd.add('!SnKy', key)
    for name, value in extra.items():
        cmd.add(name, value)
    return cmd


def subscribe(client, *patterns, quiet=True, filters=None):
    cmd = Msg('!Pc1')
    for pattern in patterns:
        cmd.add('SUBSCRIBE:' + pattern, (filters or {}).get(pattern, True), None)
    if quiet:
        cmd.add('!SnQs', True)
    client.send(cmd)


def int_filter(field, op, value):
    """A hand-built archive of the 32-bit integer filter ("qfl6")."""
    return Msg('qfl6').add('fn', field).add('op', op, 'BYTE').add('val', value, 'LONG')


def data_of(result):
    """node path -> list of payloads, for the message fields of a "!Pr2"."""
    return {name: result.values(name, 'MSGG') for name in result.names('MSGG')}


# ---------------------------------------------------------------------------------------
# Scenarios

def scenario_set_get_remove(port):
    a, b = Client(port, name='A'), Client(port, name='B')
    ra, rb = a.root(), b.root()
    set_data(a, a__x=payload(v=1), a__y=payload(v=2))
    a.expect_nothing()  # no answer to a store

    b.send(keyed('!Pc5', 'a/*'))
    got = b.expect('!Pr2')
    equal(got.names(), [ra + '/a/x', ra + '/a/y'], 'query result paths')
    equal(got.value(ra + '/a/x', 'MSGG').value('v', 'LONG'), 1, 'stored payload')
    b.expect_nothing()

    # A client's own nodes are left out of its queries.
    a.send(keyed('!Pc5', 'a/*'))
    a.expect_nothing()
    # An absolute pattern names host and session itself.
    b.send(keyed('!Pc5', ra + '/a/y'))
    equal(b.expect('!Pr2').names(), [ra + '/a/y'], 'absolute query')

    # A second store replaces the payload.
    set_data(a, a__x=payload(v=10))
    a.barrier()
    b.send(keyed('!Pc5', 'a/x'))
    equal(b.expect('!Pr2').value(ra + '/a/x', 'MSGG').value('v', 'LONG'), 10, 'replaced payload')

    # Paths that begin with "/" or are empty store nothing; B cannot write into A's tree.
    set_data(b, **{'/' + ra[1:] + '/a/z': payload(v=3)})
    b.send(Msg('!Pc4').add('', payload(v=4)))
    b.barrier()
    b.send(keyed('!Pc5', '*', '*/*'))
    paths = []
    for msg in b.barrier():
        paths += msg.names('MSGG')
    equal(sorted(paths), sorted([ra + '/a', ra + '/a/x', ra + '/a/y']), 'nothing stored by B')

    # Removal below one's own node only; host and session nodes stay.
    b.send(keyed('!Pc6', '*'))
    a.send(keyed('!Pc6', 'a/x'))
    a.barrier()
    b.send(keyed('!Pc5', 'a/*'))
    equal(b.expect('!Pr2').names(), [ra + '/a/y'], 'after removal')
    a.send(keyed('!Pc6', '*'))
    a.barrier()
    b.send(keyed('!Pc5', '/*/*'))
    equal(sorted(b.expect('!Pr2').names()), sorted([ra]), 'session nodes stay')


def scenario_subscriptions(port):
    a, b = Client(port, name='A'), Client(port, name='B')
    ra = a.root()
    subscribe(b, 'a/*')
    b.barrier()

    # Two paths changed by one command reach the subscriber in one "!Pr2".
    set_data(a, a__x=payload(v=1), a__y=payload(v=2))
    a.barrier()
    got = b.expect('!Pr2')
    equal(got.names(), [ra + '/a/x', ra + '/a/y'], 'one result for one command')
    b.expect_nothing()

    # A quiet store is not reported.
    set_data(a, quiet=True, a__q=payload(v=9))
    a.barrier()
    b.expect_nothing()

    # "!MxUp" splits the results.
    b.send(Msg('!Pc1').add('!MxUp', 2))
    b.barrier()
    set_data(a, a__p=payload(v=3), a__r=payload(v=4), a__s=payload(v=5))
    a.barrier()
    equal(b.expect('!Pr2').names(), [ra + '/a/p', ra + '/a/r'], 'first part')
    equal(b.expect('!Pr2').names(), [ra + '/a/s'], 'second part')
    b.send(keyed('!Pc3', '!MxUp'))
    b.barrier()

    # A store and a removal in one batch: the data, then the removal, in two results.
    a.send(Msg('!Pc=').add('!SnKy', Msg('!Pc4').add('a/z', payload(v=7)))
           .add('!SnKy', keyed('!Pc6', 'a/z')))
    a.barrier()
    first = b.expect('!Pr2')
    equal(first.names(), [ra + '/a/z'], 'data first')
    second = b.expect('!Pr2')
    equal(second.values('!SnRd', 'CSTR'), [ra + '/a/z'], 'removal second')
    equal(second.names('MSGG'), [], 'removal only')

    # Removals are listed in "!SnRd".
    a.send(keyed('!Pc6', 'a/x', 'a/y'))
    a.barrier()
    equal(sorted(b.expect('!Pr2').values('!SnRd', 'CSTR')), [ra + '/a/x', ra + '/a/y'], 'removed paths')

    # Subscribing (not quietly) answers with the current data.
    subscribe(b, 'a/p', quiet=False)
    equal(b.expect('!Pr2').names(), [ra + '/a/p'], 'initial data')

    # Own changes reach a client only when it reflects to itself.
    subscribe(a, 'a/*')
    set_data(a, a__p=payload(v=30))
    a.expect_nothing()
    equal(b.expect('!Pr2').names(), [ra + '/a/p'], 'B sees A')
    a.send(Msg('!Pc1').add('!Self', True))
    set_data(a, a__p=payload(v=31))
    equal(a.expect('!Pr2').names(), [ra + '/a/p'], 'reflect to self')
    b.barrier()


def scenario_filters(port):
    a, b = Client(port, name='A'), Client(port, name='B')
    ra = a.root()
    subscribe(b, 'f/*', filters={'f/*': int_filter('v', 2, 5)})  # v > 5
    b.barrier()

    set_data(a, f__n=payload(v=7))
    a.barrier()
    equal(b.expect('!Pr2').names(), [ra + '/f/n'], 'passes the filter')
    set_data(a, f__n=payload(v=3))
    a.barrier()
    got = b.expect('!Pr2')
    equal(got.values('!SnRd', 'CSTR'), [ra + '/f/n'], 'left the filtered view')
    set_data(a, f__n=payload(v=9), f__m=payload(v=1))
    a.barrier()
    equal(b.expect('!Pr2').names(), [ra + '/f/n'], 'back in view; m filtered out')
    b.expect_nothing()

    # Re-subscribing with another filter (v < 5): the current data first, then the
    # nodes that left and entered the view.
    subscribe(b, 'f/*', quiet=False, filters={'f/*': int_filter('v', 1, 5)})
    equal(b.expect('!Pr2').names(), [ra + '/f/m'], 'query with the new filter')
    diff = b.expect('!Pr2')
    equal(diff.values('!SnRd', 'CSTR'), [ra + '/f/n'], 'n left')
    equal(diff.names('MSGG'), [ra + '/f/m'], 'm entered')
    b.expect_nothing()

    # A query with a filter.
    b.send(keyed('!Pc5', 'f/*').add('!SnFl', int_filter('v', 0, 9)))
    equal(b.expect('!Pr2').names(), [ra + '/f/n'], 'filtered query')


def scenario_subscription_counts(port):
    a, b = Client(port, name='A'), Client(port, name='B')
    ra = a.root()
    set_data(a, a__x=payload(v=1))
    a.barrier()
    subscribe(b, 'a/*', '*/x')  # both match a/x
    b.barrier()
    set_data(a, a__x=payload(v=2))
    a.barrier()
    equal(b.expect('!Pr2').values(ra + '/a/x', 'MSGG')[0].value('v'), 2, 'two patterns, one report')
    b.expect_nothing()

    b.send(keyed('!Pc3', 'SUBSCRIBE:\\*/x'))
    b.barrier()
    set_data(a, a__x=payload(v=3))
    a.barrier()
    equal(b.expect('!Pr2').names(), [ra + '/a/x'], 'one pattern left')

    b.send(keyed('!Pc3', 'SUBSCRIBE:*'))
    b.barrier()
    set_data(a, a__x=payload(v=4))
    a.barrier()
    b.expect_nothing()

    # Nodes created after the subscription are counted too.
    subscribe(b, 'n/*')
    b.barrier()
    set_data(a, n__new=payload(v=5))
    a.barrier()
    equal(b.expect('!Pr2').names(), [ra + '/n/new'], 'new node')


def scenario_ordered(port):
    a, b = Client(port, name='A'), Client(port, name='B')
    ra = a.root()
    lst = ra + '/list'
    set_data(a, list=payload())
    a.barrier()
    subscribe(b, 'list', 'list/*')
    b.barrier()

    # Generated names count on from the node's own counter ("I<n>", "I<n+1>", ...);
    # a node taken from the pool continues where it stopped.
    a.send(keyed('!Pc8', 'list').add('x', payload(v=1)).add('x', payload(v=2)))
    a.barrier()
    made = b.expect('!Pr2').names()
    equal(len(made), 2, 'two new children')
    n = int(made[0].rsplit('/I', 1)[1])
    name = lambda k: 'I%d' % (n + k)
    equal(made, [lst + '/' + name(0), lst + '/' + name(1)], 'consecutive names')
    equal(b.expect('!Pr4').values(lst, 'CSTR'), ['i0:' + name(0), 'i1:' + name(1)], 'index inserts')

    a.send(keyed('!Pc8', 'list').add(name(1), payload(v=3)))
    a.barrier()
    equal(b.expect('!Pr2').names(), [lst + '/' + name(2)], 'inserted child')
    equal(b.expect('!Pr4').values(lst, 'CSTR'), ['i1:' + name(2)], 'insert before the second')

    # Move the first before the second: [0 2 1] -> [2 0 1].
    a.send(Msg('!Pc?').add('list/' + name(0), name(1)))
    a.barrier()
    equal(b.expect('!Pr4').values(lst, 'CSTR'), ['r0:' + name(0), 'i1:' + name(0)], 'reorder')
    b.expect_nothing()

    b.send(keyed('!Pc5', 'list'))
    equal(b.expect('!Pr2').names(), [lst], 'list node')
    equal(b.expect('!Pr4').values(lst, 'CSTR'),
          ['c', 'i0:' + name(2), 'i1:' + name(0), 'i2:' + name(1)], 'full listing')

    a.send(keyed('!Pc6', 'list/' + name(2)))
    a.barrier()
    msgs = b.barrier()
    equal([m.what_text() for m in msgs], ['!Pr2', '!Pr4'], 'removal results')
    equal(msgs[0].values('!SnRd', 'CSTR'), [lst + '/' + name(2)], 'removed child')
    equal(msgs[1].values(lst, 'CSTR'), ['r0:' + name(2)], 'index removal')

    # A client that keeps indexes sees its own nodes in queries; index changes of its own
    # nodes always reach it.
    subscribe(a, 'list')
    a.barrier()
    a.send(keyed('!Pc8', 'list').add('x', payload(v=4)))
    equal(a.expect('!Pr4').values(lst, 'CSTR'), ['i2:' + name(3)], 'own index change')
    b.barrier()
    a.send(keyed('!Pc5', 'list'))
    equal(a.expect('!Pr2').names(), [lst], 'own node included')
    equal(a.expect('!Pr4').values(lst, 'CSTR'), ['c', 'i0:' + name(0), 'i1:' + name(1), 'i2:' + name(3)],
          'own listing')


def scenario_data_trees(port):
    a, b = Client(port, name='A'), Client(port, name='B')
    ra = a.root()
    t = ra + '/t'
    set_data(a, t=payload(v=0), t__k=payload(v=1), t__k__deep=payload(v=2))
    a.send(keyed('!Pc8', 't').add('x', payload(v=3)))
    a.barrier()

    b.send(keyed('!PcC', 't', **{'!MDep': 0}))
    tree = b.expect('!Pr7').value(t, 'MSGG')
    equal(tree.names(), ['data'], 'depth 0: data only')

    b.send(keyed('!PcC', 't', **{'!MDep': 1, '!TRid': 'r1'}))
    reply = b.expect('!Pr7')
    equal(reply.value('!TRid', 'CSTR'), 'r1', 'request id')
    tree = reply.value(t, 'MSGG')
    equal(tree.names(), ['data', 'index', 'kids'], 'depth 1 fields')
    indexed = tree.value('index').values('!SnKy')
    equal(len(indexed), 1, 'one index entry')
    check(indexed[0].startswith('I'), 'generated name %r' % indexed)
    kids = tree.value('kids')
    equal(kids.names(), ['k', indexed[0]], 'children in order')
    equal(kids.value('k').names(), ['data'], 'children without their children')

    b.send(keyed('!PcC', 't'))
    tree = b.expect('!Pr7').value(t, 'MSGG')
    equal(tree.value('kids').value('k').value('kids').value('deep').value('data').value('v'), 2, 'no limit')

    b.send(Msg('!PcC').add('!TRid', 'empty'))
    reply = b.expect('!Pr7')
    equal(reply.names(), ['!TRid'], 'no keys: empty reply')

    # Cancelling removes replies still waiting in the outgoing queue.
    b.send(Msg('!Pc=').add('!SnKy', keyed('!PcC', 't', **{'!TRid': 't1', '!MDep': 0}))
           .add('!SnKy', keyed('!PcC', 't', **{'!TRid': 't2', '!MDep': 0}))
           .add('!SnKy', Msg('!PcD').add('!TRid', 't1')))
    msgs = b.barrier()
    equal([m.value('!TRid') for m in msgs], ['t2'], 'only t2 left')
    b.send(Msg('!Pc=').add('!SnKy', keyed('!PcC', 't', **{'!MDep': 0})).add('!SnKy', Msg('!PcD')))
    b.expect_nothing()


def scenario_discard_waiting(port):
    b = Client(port, name='B')
    rb = b.root()
    b.send(Msg('!Pc1').add('!Self', True))
    subscribe(b, 'x*')
    b.barrier()
    # The results of the first two stores still wait in B's queue when "!Pc7" arrives.
    b.send(Msg('!Pc=').add('!SnKy', Msg('!Pc4').add('x1', payload(v=1)))
           .add('!SnKy', Msg('!Pc4').add('x2', payload(v=2)))
           .add('!SnKy', keyed('!Pc7', 'x1')))
    msgs = b.barrier()
    equal([m.names() for m in msgs], [[rb + '/x2']], 'x1 discarded')

    b.send(Msg('!Pc=').add('!SnKy', Msg('!Pc4').add('x1', payload(v=3)))
           .add('!SnKy', Msg('!Pc9').add('keep', 1))
           .add('!SnKy', Msg('!Pc7')))
    msgs = b.barrier()
    equal([m.what_text() for m in msgs], ['!Pr5'], 'all "!Pr2" dropped, others kept')


def scenario_routing(port):
    a, b, c = Client(port, name='A'), Client(port, name='B'), Client(port, name='C')
    ra, rb = a.root(), b.root()
    set_data(a, inbox=payload(), p1=payload(), p2=payload(), r__x=payload(), r__y=payload())
    a.barrier()

    # To the owner of the matching node; "session" is overwritten with the sender's id.
    b.send(keyed('umsg', 'inbox', session='forged'))
    got = a.expect('umsg')
    equal(got.value('session', 'CSTR'), rb.split('/')[-1], 'sender id')
    c.expect_nothing()
    b.expect_nothing()

    # Two matching nodes right below the session node: delivered twice; two in one
    # deeper branch: once.
    b.send(keyed('twic', 'p*'))
    b.send(keyed('once', 'r/*'))
    b.expect_nothing()  # B's Messages are handled before A asks
    msgs = a.barrier()
    equal([m.what_text() for m in msgs], ['twic', 'twic', 'once'], 'walk visits')

    # Without keys: to every other session.
    b.send(Msg('bcst'))
    a.expect('bcst')
    c.expect('bcst')
    b.expect_nothing()

    # A default route from the parameters.
    b.send(keyed('!Pc1', 'inbox'))
    b.send(Msg('dflt'))
    a.expect('dflt')
    c.expect_nothing()

    # Result codes from a client are routed like any Message; codes past "!PcQ" too.
    c.send(Msg('!Pr2').add('x', 1))
    c.send(Msg('!PcR'))
    c.expect_nothing()
    equal([m.what_text() for m in a.barrier()], ['!Pr2', '!PcR'], 'routed codes')
    equal([m.what_text() for m in b.barrier()], ['!Pr2', '!PcR'], 'routed codes')


def scenario_commands(port):
    a = Client(port, name='A')
    for what in ['!Pc0', '!PcB', '!PcE', '!PcQ']:
        cmd = Msg(what).add('n', 5)
        a.send(cmd)
        reply = a.expect('!Pr3')
        rejected = reply.value('!Rjct', 'MSGG')
        equal((rejected.what_text(), rejected.value('n')), (what, 5), 'rejected command')
    a.send(Msg('!Pc9').add('s', 'text').add('i', 7))
    pong = a.expect('!Pr5')
    equal((pong.value('s'), pong.value('i')), ('text', 7), 'ping fields')
    a.send(Msg('!Pc>'))
    a.send(Msg('!Pc=').add('!SnKy', Msg('!Pc9').add('inner', 1)))
    equal(a.expect('!Pr5').value('inner'), 1, 'ping in a batch')
    for what in ['!Pc:', '!Pc;', '!Pc<', '!Pc@', '!PcA']:
        a.send(keyed(what, '*'))
        equal(a.expect('!Pr6').value('!Rjct', 'MSGG').what_text(), what, 'no privilege')
    a.expect_nothing()


def scenario_parameters(port):
    a = Client(port, name='A')
    a.send(Msg('!Pc1').add('!Priv', -1).add('!MxUp', 'many').add('mine', 'kept').add('!Msv', 'client'))
    a.send(Msg('!Pc2'))
    p = a.expect('!Pr1')
    equal(p.has('!Priv'), False, '"!Priv" not accepted')
    equal(p.value('!MxUp', 'CSTR'), 'many', 'stored as sent')
    equal(p.value('mine', 'CSTR'), 'kept', 'other parameter')
    equal(p.value('!Msv', 'CSTR'), '3.31', 'version replaces client field')
    root = p.value('!Root', 'CSTR')
    equal(root.split('/')[1], '127.0.0.1', 'host clause')
    for name in ['!Mav', '!Mus', '!Mmx', '!Mup', '!Mns']:
        check(p.has(name, 'LLNG'), 'int64 field ' + name)
    equal(p.value('!Mns'), 1000000, 'default node limit')
    equal(p.value('!Mmx'), 0xFFFFFFFF, 'no memory limit')

    # "!Enc" switches the outgoing encoding; a string means "Enc0".
    a.send(Msg('!Pc1').add('!Enc', code('Enc5')))
    a.send(Msg('!Pc2'))
    a.expect('!Pr1')
    equal(a.encodings[-1], code('Enc5'), 'compressed reply')
    a.send(Msg('!Pc2'))
    a.expect('!Pr1')  # the deflate stream goes on from the previous frame
    a.send(Msg('!Pc1').add('!Enc', 'plain'))
    a.send(Msg('!Pc2'))
    a.expect('!Pr1')
    equal(a.encodings[-1], ENC0, 'plain again')

    a.send(keyed('!Pc3', 'm*', '!MxUp'))
    a.send(Msg('!Pc2'))
    p = a.expect('!Pr1')
    equal((p.has('mine'), p.has('!MxUp')), (False, False), 'removed by pattern')
    a.send(keyed('!Pc3', '[bad'))
    a.expect_nothing()


def scenario_privileges(port):
    """The server grants privilege 0 and 2 to this host (the test program's patterns)."""
    a, b, c = Client(port, name='A'), Client(port, name='B'), Client(port, name='C')
    set_data(b, mark=payload())
    b.barrier()
    a.send(Msg('!Pc2'))
    equal(a.expect('!Pr1').value('!Priv', 'LONG'), 5, 'privilege bits 0 and 2')
    a.send(keyed('!Pc:', 'mark'))
    a.expect_nothing()
    check(b.wait_closed(), 'B kicked')
    a.send(keyed('!Pc:', '*'))  # nobody else owns a node right below the session
    a.expect_nothing()
    c.expect_nothing()
    a.send(keyed('!Pc;', '1.2.3.*'))
    equal(a.expect('!Pr6').value('!Rjct', 'MSGG').what_text(), '!Pc;', 'no ban privilege')
    a.send(keyed('!Pc<', '1.2.3.*'))  # passed to the factory, no answer
    a.expect_nothing()
    a.send(keyed('!Pc3', '!Priv'))
    a.send(keyed('!Pc:', '*'))
    a.expect('!Pr6')


def scenario_node_limit(port):
    a, b = Client(port, name='A'), Client(port, name='B')
    ra = a.root()
    a.send(Msg('!Pc2'))
    equal(a.expect('!Pr1').value('!Mns'), 3, 'configured limit')
    set_data(a, a__b__c__d=payload(v=1))
    refused = a.barrier()
    equal([m.what_text() for m in refused], ['!Pr8'], 'the refused store is answered')
    equal(refused[0].value('!Rjct', 'MSGG').names(), ['a/b/c/d'], 'with the command')
    b.send(keyed('!Pc5', 'a', 'a/*', 'a/*/*', 'a/*/*/*'))
    equal(sorted(b.expect('!Pr2').names()), [ra + '/a', ra + '/a/b', ra + '/a/b/c'], 'three nodes made')
    a.send(Msg('!Pc8').add('!SnKy', 'a').add('x', payload()))
    equal(a.expect('!Pr8').value('!Rjct', 'MSGG').what_text(), '!Pc8', 'refused insert')
    a.send(keyed('!Pc6', 'a'))
    set_data(a, z=payload(v=2))
    a.expect_nothing()
    b.send(keyed('!Pc5', '*'))
    equal(b.expect('!Pr2').names(), [ra + '/z'], 'room again after removal')


def scenario_stored_bytes(port):
    """The test program caps each session at 1000 stored bytes: a node costs its name
    plus its payload's flattened size (computed here by this peer's own encoder)."""
    a, b = Client(port, name='A'), Client(port, name='B')
    ra = a.root()
    a.send(Msg('!Pc2'))
    equal(a.expect('!Pr1').value('!Mbs', 'LLNG'), 1000, 'configured limit')

    def costing(name, charge):
        blob = payload(d='x' * (charge - len(name) - len(flatten(payload(d='')))))
        check(len(name) + len(flatten(blob)) == charge, 'blob for %s' % name)
        return blob

    def store(name, charge, refused=False):
        set_data(a, **{name: costing(name, charge)})
        got = a.barrier()
        if refused:
            equal([m.what_text() for m in got], ['!Pr8'], '%s refused' % name)
            equal(got[0].value('!Rjct', 'MSGG').names(), [name], 'the refused command')
        else:
            equal(got, [], '%s stored' % name)

    store('n1', 600)
    store('n2', 401, refused=True)   # 1001
    store('n2', 400)                 # exactly 1000
    store('n1', 601, refused=True)   # a replacement counts its new size against the old
    store('n1', 500)                 # 900
    store('n3', 101, refused=True)
    store('n3', 100)                 # 1000
    a.send(keyed('!Pc6', 'n2'))      # removal gives its 400 back
    store('n4', 400)
    b.send(keyed('!Pc5', '*'))
    got = b.expect('!Pr2')
    equal(got.names(), [ra + '/n1', ra + '/n3', ra + '/n4'], 'stored nodes')
    equal(len(flatten(got.value(ra + '/n1', 'MSGG'))) + 2, 500, 'the smaller replacement')


def scenario_pattern_cap(port):
    """One message brings at most 1024 patterns (the default); the rest are refused."""
    a, b = Client(port, name='A'), Client(port, name='B')
    ra = a.root()
    set_data(a, p0=payload(v=0), p1023=payload(v=1), p1024=payload(v=2))
    a.barrier()
    query = Msg('!Pc5')
    for i in range(1025):
        query.add('!SnKy', 'p%d' % i)
    b.send(query)
    equal(b.expect('!Pr2').names(), [ra + '/p0', ra + '/p1023'], 'the 1025th pattern refused')
    b.expect_nothing()

    # The same holds for the subscriptions of one "!Pc1"; they are not kept as parameters.
    sub = Msg('!Pc1').add('!SnQs', True)
    for i in range(1025):
        sub.add('SUBSCRIBE:p%d' % i, True)
    b.send(sub)
    b.send(Msg('!Pc2'))
    kept = [n for n in b.expect('!Pr1').names() if n.startswith('SUBSCRIBE:')]
    equal((len(kept), kept[-1]), (1024, 'SUBSCRIBE:p1023'), 'subscriptions kept')
    set_data(a, p1023=payload(v=3), p1024=payload(v=4))
    a.barrier()
    equal(b.expect('!Pr2').names(), [ra + '/p1023'], 'only kept subscriptions report')
    b.expect_nothing()


def scenario_host_nodes(port):
    watcher = Client(port, name='W')
    subscribe(watcher, '/*', '/*/*')
    watcher.barrier()
    c = Client(port, source='127.0.0.2', name='C')
    rc = c.root()
    equal(rc.split('/')[1], '127.0.0.2', 'own host')
    got = data_of(watcher.expect('!Pr2'))
    equal(sorted(got), sorted(['/127.0.0.2', rc]), 'host and session node appear')
    d = Client(port, source='127.0.0.2', name='D')
    rd = d.root()
    equal(sorted(data_of(watcher.expect('!Pr2'))), [rd], 'only the session node')
    c.close()
    equal(watcher.expect('!Pr2').values('!SnRd'), [rc], 'host stays while D is there')
    d.close()
    equal(watcher.expect('!Pr2').values('!SnRd'), [rd, '/127.0.0.2'], 'last session takes the host')


def scenario_overlapping_subscribers(port):
    """Subscribers of one change each see exactly their own result, whatever else they get."""
    a = Client(port, name='A')
    b, c, d = Client(port, name='B'), Client(port, name='C'), Client(port, name='D')
    ra = a.root()
    subscribe(b, 'a/*')
    subscribe(c, 'a/x')
    subscribe(d, 'a/*', filters={'a/*': int_filter('v', 2, 2)})  # v > 2
    for client in (b, c, d):
        client.barrier()

    # a/x reaches all three; a/y only B (C does not subscribe, D filters it out), which
    # must not change what C and D get.
    set_data(a, a__x=payload(v=5), a__y=payload(v=1))
    a.barrier()
    equal(b.expect('!Pr2').names(), [ra + '/a/x', ra + '/a/y'], 'B: both in one result')
    got_c = c.expect('!Pr2')
    equal(got_c.names(), [ra + '/a/x'], 'C: its node only')
    equal(data_of(got_c)[ra + '/a/x'][0].values('v'), [5], 'C: the new value')
    equal(d.expect('!Pr2').names(), [ra + '/a/x'], 'D: what passes its filter')

    # One change, then a removal of the same node in one batch: each subscriber gets the
    # data first, then the removal alone.
    a.send(Msg('!Pc=').add('!SnKy', Msg('!Pc4').add('a/x', payload(v=7)))
           .add('!SnKy', keyed('!Pc6', 'a/x')))
    a.barrier()
    for name, client in (('B', b), ('C', c), ('D', d)):
        first, second = client.expect('!Pr2'), client.expect('!Pr2')
        equal(first.names('MSGG'), [ra + '/a/x'], name + ': data first')
        equal(second.values('!SnRd', 'CSTR'), [ra + '/a/x'], name + ': removal second')
        equal(second.names('MSGG'), [], name + ': removal only')
    for client in (b, c, d):
        client.expect_nothing()


def scenario_flush_split(port):
    """Waits while the test program changes and removes one node within one command."""
    b = Client(port, name='B')
    subscribe(b, 'split/*')
    b.barrier()
    print('READY', flush=True)
    sys.stdin.readline()
    first = b.expect('!Pr2')
    second = b.expect('!Pr2')
    check(first.names('MSGG') and not first.has('!SnRd'), 'data first: %r' % first)
    equal(second.names('MSGG'), [], 'removal alone')
    equal(first.names('MSGG'), second.values('!SnRd'), 'same node')


def scenario_flood(port):
    flooder, other, watcher = Client(port, name='F'), Client(port, name='O'), Client(port, name='W')
    rf = flooder.root()
    subscribe(watcher, 'a/*')
    watcher.barrier()
    # 3000 stores in 30 commands, never waiting: the node limit (1000) holds, and the other
    # client is answered meanwhile.
    for i in range(30):
        cmd = Msg('!Pc4')
        for j in range(100):
            cmd.add('a/n%d' % (i * 100 + j), payload(v=i))
        flooder.send(cmd)
        other.send(Msg('!Pc9').add('round', i))
    for i in range(30):
        equal(other.expect('!Pr5').value('round'), i, 'other client answered')
    stored = set()
    refused = []
    for msg in flooder.barrier():
        if msg.what_text() == '!Pr8':
            refused.append(msg.value('!Rjct', 'MSGG').what_text())
        else:
            stored |= set(msg.names('MSGG'))
    equal(stored, set(), 'no echo to the flooder')
    # "a" and a/n0 .. a/n998 fill the limit; the command holding a/n999 and every later
    # one are answered once each.
    equal(refused, ['!Pc4'] * 21, 'one refusal per command past the limit')
    watcher_paths = set()
    for msg in watcher.barrier():
        watcher_paths |= set(msg.names('MSGG'))
    equal(len(watcher_paths), 999, 'nodes below the limit (a counts too)')

    # Subscriptions are parameters: beyond the limit (10000) they are refused.
    for i in range(12):
        cmd = Msg('!Pc1').add('!SnQs', True)
        for j in range(1000):
            cmd.add('SUBSCRIBE:s%d/*' % (i * 1000 + j), True)
        flooder.send(cmd)
    flooder.send(Msg('!Pc2'))
    params = flooder.expect('!Pr1')
    equal(len([n for n in params.names() if n.startswith('SUBSCRIBE:')]), 10000, 'parameter limit')
    other.send(Msg('!Pc9'))
    other.expect('!Pr5')


def scenario_slow_reader(port):
    """A subscriber that never reads is dropped once its queued output passes the cap."""
    writer, slow = Client(port, name='W'), Client(port, name='S')
    subscribe(slow, 'big/*')
    slow.barrier()
    # 40 MiB of changes for S, far beyond the socket buffers and the cap.
    blob = 'x' * 102400
    for i in range(400):
        set_data(writer, **{'big__n%d' % (i % 50): payload(data=blob)})
        if i % 50 == 49:
            writer.barrier()  # the writer stays served throughout
    writer.send(Msg('!Pc2'))
    writer.expect('!Pr1')
    check(slow.wait_closed(), 'slow reader dropped')


if __name__ == '__main__':
    sys.exit(run_scenario(globals()))
