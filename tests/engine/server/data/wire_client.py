# A client of the database server written apart from it: frames are packed
# and read by the independent codec of the wire frame (its Blowfish, zlib and
# MD5), over a plain socket. It runs one session and prints what each reply
# said, one line per step, for the test to compare.
#
# Input (one line): <codec path> <port> <wire password> <user> <password>
import os
import socket
import struct
import sys

codec_path, port, wire, user, password = sys.stdin.read().split()
sys.path.insert(0, os.path.dirname(codec_path))
import wire_frame_codec as codec  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_frames import parse, receive_exactly, values  # noqa: E402


def receive(sock, key):
    head = receive_exactly(sock, 20)
    total, = struct.unpack_from("<I", head, 16)
    frame = head + receive_exactly(sock, total - 20)
    fields = codec.read(key, frame).split()
    body = bytes.fromhex(fields[3]) if len(fields) > 3 else b""
    return int(fields[0]), int(fields[1]), parse(body), frame


def show(name, reply):
    code, byte, found, _ = reply
    print(name, code, byte, " ".join(value.hex() or "-" for value in found))


sock = socket.create_connection(("127.0.0.1", int(port)), timeout=10)

# The connect travels plain and asks for encipherment from the next frame on.
sock.sendall(codec.make(0, 0, 42600, "-", values(struct.pack("<q", 42600), b"\x01", b"pyclient4242",
                                                  struct.pack("<i", 7))))
show("connect", receive(sock, "-"))

block = bytes([len(user)]) + user.encode() + bytes([len(password)]) + password.encode()
block += bytes(-len(block) % 8)
block = codec.cbc(codec.wire_cipher(wire), block, False)
sock.sendall(codec.make(20, 0, 42600, wire, values(struct.pack("<i", len(block)), block)))
show("login", receive(sock, wire))

# Asked with level 6: the replies say which level their size allowed.
params = values(b"\x01", b"\x00", b"\x05", struct.pack("<h", 250), b"\x01", struct.pack("<h", 10))
sock.sendall(codec.make(40, 6, 42600, wire, params))
show("params", receive(sock, wire))
sock.sendall(codec.make(5555, 6, 42600, wire, b""))
show("unknown", receive(sock, wire))

sock.sendall(codec.make(1, 0, 42600, wire, b""))
sock.settimeout(0.3)
try:
    sock.recv(1)
    print("ping answered")
except socket.timeout:
    print("ping silent")

sock.settimeout(10)
sock.sendall(codec.make(30, 0, 42600, wire, b""))
print("logout", "closed" if sock.recv(1) == b"" else "answered")
