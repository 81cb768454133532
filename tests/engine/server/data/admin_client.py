# An administrator's client written apart from the server: frames are packed
# and read by the independent codec of the wire frame, over a plain socket.
# It connects enciphered to the admin port, logs in, sends each request it is
# given and prints each reply, one line per request.
#
# Input: a first line "<codec path> <port> <wire password> <user> <password>",
# then one line per request: its code, then its values in hexadecimal ("-"
# for an empty value). Output per request: "<status> <values in hex>".
import os
import socket
import struct
import sys

lines = sys.stdin.read().split("\n")
codec_path, port, wire, user, password = lines[0].split()
sys.path.insert(0, os.path.dirname(codec_path))
import wire_frame_codec as codec  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_frames import parse, receive_exactly, values  # noqa: E402


def exchange(sock, key, code, body):
    sock.sendall(codec.make(code, 0, 42600, key, body))
    head = receive_exactly(sock, 20)
    total, = struct.unpack_from("<I", head, 16)
    fields = codec.read(key, head + receive_exactly(sock, total - 20)).split()
    return int(fields[0]), parse(bytes.fromhex(fields[3]) if len(fields) > 3 else b"")


sock = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
status, _ = exchange(sock, "-", 0, values(struct.pack("<q", 42600), b"\x01", b"pyadmin", struct.pack("<i", 3)))
assert status == 0, "connect refused: %d" % status
block = bytes([len(user)]) + user.encode() + bytes([len(password)]) + password.encode()
block += bytes(-len(block) % 8)
block = codec.cbc(codec.wire_cipher(wire), block, False)
status, _ = exchange(sock, wire, 20, values(struct.pack("<i", len(block)), block))
assert status == 0, "login refused: %d" % status

for line in lines[1:]:
    if not line.strip():
        continue
    code, *hexes = line.split()
    body = values(*(b"" if h == "-" else bytes.fromhex(h) for h in hexes))
    status, found = exchange(sock, wire, int(code), body)
    print(status, " ".join(value.hex() or "-" for value in found))
