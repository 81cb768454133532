# What the Python clients of the server's tests share: the values of a body
# (each an int32 length and its bytes), read back from a body, and exact
# reads from a socket.
import struct


def values(*items):
    return b"".join(struct.pack("<i", len(item)) + item for item in items)


def parse(body):
    found, at = [], 0
    while at < len(body):
        size, = struct.unpack_from("<i", body, at)
        assert 0 <= size <= len(body) - at - 4, "a value past the body"
        found.append(body[at + 4:at + 4 + size])
        at += 4 + size
    return found


def receive_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise EOFError("closed")
        data += chunk
    return data
