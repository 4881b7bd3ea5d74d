# stream_frame_peer.py — an outside peer for the framed message stream, built on Python's zlib.
#
# Connects to 127.0.0.1:<port>, reads frames ([uint32 size][uint32 encoding][body],
# little-endian), inflates "Enc1".."Enc9" bodies with one decompressobj per direction
# (a new one when the level changes or a "zlic" block arrives), checks each flattened
# message's outline, and echoes the flattened bytes back compressed with its own
# continuing compressobj at the same level. Prints one line per frame received and
# exits after echoing the message whose what-code is "done".
import socket
import struct
import sys
import zlib

ENC0 = 0x456E6330
WHAT_DONE = 0x646F6E65
MIN_COMPRESS = 32


def read_exact(sock, n):
    data = bytearray()
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError("peer closed after %d of %d bytes" % (len(data), n))
        data += chunk
    return bytes(data)


def check_outline(flat):
    """Walks the flattened message: "PM00", what, field count, then name/type/size/data."""
    if flat[0:4] != b"00MP":
        raise ValueError("not a flattened message: %r" % flat[0:4])
    what, count = struct.unpack_from("<II", flat, 4)
    pos = 12
    for _ in range(count):
        (name_len,) = struct.unpack_from("<I", flat, pos)
        pos += 4
        if flat[pos + name_len - 1] != 0:
            raise ValueError("field name without its zero byte")
        pos += name_len
        _type, size = struct.unpack_from("<II", flat, pos)
        pos += 8 + size
    if pos != len(flat):
        raise ValueError("outline ends at %d of %d bytes" % (pos, len(flat)))
    return what, count


def main():
    port = int(sys.argv[1])
    sock = socket.create_connection(("127.0.0.1", port), timeout=20)
    recv_level, inflater = None, None
    send_level, deflater = None, None
    while True:
        size, encoding = struct.unpack("<II", read_exact(sock, 8))
        level = encoding - ENC0
        if not 0 <= level <= 9:
            raise ValueError("bad encoding word %08x" % encoding)
        body = read_exact(sock, size)
        magic, new_stream = "-", 0
        if level == 0:
            flat = body
        else:
            if level != recv_level:
                inflater, recv_level = zlib.decompressobj(), level
            magic = body[0:4][::-1].decode("ascii")
            (expanded,) = struct.unpack_from("<i", body, 4)
            if magic == "zlic":
                inflater = zlib.decompressobj()
            elif magic != "zlib":
                raise ValueError("bad block magic %r" % magic)
            new_stream = 1 if body[8] == 0x78 else 0
            flat = inflater.decompress(body[8:])
            if len(flat) != expanded:
                raise ValueError("block expanded to %d, header said %d" % (len(flat), expanded))
        what, count = check_outline(flat)
        print("%d %s %d %08x %d %d" % (level, magic, new_stream, what, count, len(flat)), flush=True)

        # Echo: compressed on our own continuing stream when the sender compressed.
        if level == 0 or len(flat) < MIN_COMPRESS:
            reply = struct.pack("<II", len(flat), ENC0) + flat
        else:
            if level != send_level:
                deflater, send_level = zlib.compressobj(level), level
            data = deflater.compress(flat) + deflater.flush(zlib.Z_SYNC_FLUSH)
            block = b"bilz" + struct.pack("<i", len(flat)) + data
            reply = struct.pack("<II", len(block), ENC0 + level) + block
        sock.sendall(reply)
        if what == WHAT_DONE:
            break
    sock.close()


if __name__ == "__main__":
    main()
