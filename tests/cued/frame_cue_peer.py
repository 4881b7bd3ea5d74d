# frame_cue_peer.py — independent Python clients of the frame project session, written from the protocol.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from msgkit_wire import Client, Msg, check, equal, run_scenario  # noqa: E402

D = 'svproj/default/'


def scenario_cue_edits(port):
    """A cue created, renamed and removed; the server records the frame operations."""
    c = Client(port, source='127.0.0.2')
    c.send(Msg('CueB', **{D + 'cues/5': Msg('dbod', o_name='Intro')}))
    c.send(Msg('CueB', **{D + 'cues/5': Msg('dbod', o_name='Outro')}))
    c.send(Msg('CueH', **{'!SnKy': D + 'cues/5'}))
    c.barrier()


def scenario_report(port):
    c = Client(port, source='127.0.0.2')
    c.send(Msg('Cuec', requestID=3))
    replies = [m for m in c.barrier() if m.what_text() == 'Cre}']
    equal(len(replies), 1, 'one report reply')
    equal(replies[0].value('requestID'), 3, 'the request comes back as the reply')
    check(replies[0].has('reporttext'), 'the reply carries the report text')


def scenario_factory_default_needs_privilege(port):
    """Privilege 1 (open/clear project) refused: the project stays."""
    c = Client(port, source='127.0.0.2')
    c.send(Msg('TstD', priv=1))
    c.send(Msg('CueB', **{D + 'cues/9': Msg('dbod', o_name='Keep')}))
    c.send(Msg('CueO'))
    replies = c.barrier()
    check(any(m.what_text() == '!Pr6' for m in replies), 'the clear is refused')


def scenario_config_needs_send_config_privilege(port):
    """Privilege 8 (send config) refused: neither the config write nor the pass to the mixer goes through."""
    c = Client(port, source='127.0.0.2')
    c.send(Msg('TstD', priv=8))
    c.send(Msg('CueB', **{D + 'config': Msg('ovtD', version=1)}))
    c.send(Msg('CueP', msgs=Msg('ovtD', version=1)))
    replies = c.barrier()
    equal(sum(1 for m in replies if m.what_text() == '!Pr6'), 2, 'both commands are refused')


if __name__ == '__main__':
    sys.exit(run_scenario(globals()))
