# project_peer.py — a stand-in cue server for the project tab that fails it: "<script> pong" answers
# every ping but never sends the project; "<script> hangup" closes the connection once the tab's
# request (the message after its login) has arrived. Listens on 127.0.0.1, port 0, prints
# "PORT <n>", serves one connection and exits 0 when it ends (1 on a time-out).
import os
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from msgkit_wire import Client, Closed, Msg  # noqa: E402


class Accepted(Client):
    """The server's side of one connection, read and written as a client does."""

    def __init__(self, sock):  # noqa: super().__init__ would connect
        self.name = 'tab'
        self.sock = sock
        self.sock.settimeout(60)
        self.buffer = b''
        self.inflater = None
        self.inflate_level = None
        self.encodings = []


def main():
    mode = sys.argv[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(('127.0.0.1', 0))
    listener.listen(1)
    listener.settimeout(60)
    print('PORT %d' % listener.getsockname()[1], flush=True)
    try:
        sock, _ = listener.accept()
    except socket.timeout:
        return 1
    tab = Accepted(sock)
    received = 0
    try:
        while True:
            msg = tab.recv()
            received += 1
            if mode == 'hangup' and received == 2:
                break
            if mode == 'pong' and msg.what_text() == '!Pc9':
                tab.send(Msg('!Pr5'))
    except (Closed, ConnectionResetError):
        pass
    except socket.timeout:
        return 1
    sock.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
