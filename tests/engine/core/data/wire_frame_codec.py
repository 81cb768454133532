# An independent codec of the wire frame: Blowfish comes from the Python
# cryptography package (python3-cryptography, installed by scripts/setup),
# zlib and MD5 come with Python; the chaining and the frame layout are written
# here from the frame's description.
#
# Run as a program, it reads one command per line:
#   make <code> <configured level> <peer version> <password or -> <body hex>
#       prints the frame as this codec packs it, in hex
#   read <password or -> <frame hex>
#       prints "<code> <compression byte> <total length> <plain body hex>"
import hashlib
import struct
import sys
import warnings
import zlib

# Blowfish is deprecated by the package (it stays for peers that need it);
# newer releases keep it among the "decrepit" ciphers.
warnings.filterwarnings("ignore", message=".*Blowfish.*")
try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
except ImportError:
    from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
from cryptography.hazmat.primitives.ciphers import Cipher, modes

SIGNATURE = hashlib.md5(b"VesoraData").digest()


def cbc(cipher, data, decipher):
    # Whole blocks from a zero chain; a shorter tail stays as it is.
    whole = len(data) - len(data) % 8
    chained = Cipher(cipher, modes.CBC(bytes(8)))
    step = chained.decryptor() if decipher else chained.encryptor()
    return step.update(bytes(data[:whole])) + step.finalize() + bytes(data[whole:])


def wire_cipher(password):
    return None if password == "-" else Blowfish(hashlib.md5(password.encode()).digest())


def make(code, configured, peer_version, password, body):
    used = configured
    if configured != 0 and peer_version >= 41100:
        used = 0 if len(body) <= 16 else 1 if len(body) <= 1024 else configured
    if used != 0:
        body = zlib.compress(body, used)
    byte = used if used == configured else used + 10 * configured
    total = (27 + len(body) + 7) // 8 * 8
    frame = SIGNATURE + struct.pack("<IBHI", total, byte, code, len(body)) + body
    frame += bytes(total - len(frame))
    cipher = wire_cipher(password)
    if cipher:
        frame = frame[:20] + cbc(cipher, frame[20:], False)
    return frame


def read(password, frame):
    assert frame[:16] == SIGNATURE
    total, = struct.unpack("<I", frame[16:20])
    assert total == len(frame) and total % 8 == 0 and total >= 32
    cipher = wire_cipher(password)
    if cipher:
        plain = frame[:20] + cbc(cipher, frame[20:], True)
        assert plain[-4:] == frame[-4:], "the last four bytes travel plain"
        frame = plain
    byte, code, length = struct.unpack("<BHI", frame[20:27])
    body = frame[27:27 + length]
    assert len(body) == length
    if (byte if byte < 10 else byte % 10) != 0:
        body = zlib.decompress(body)
    return "%d %d %d %s" % (code, byte, total, body.hex())


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "make":
            body = bytes.fromhex(words[5]) if len(words) > 5 else b""
            print(make(int(words[1]), int(words[2]), int(words[3]), words[4], body).hex())
        elif words[0] == "read":
            print(read(words[1], bytes.fromhex(words[2])))


# Imported by other scripts (a client of the server), it only lends its codec.
if __name__ == "__main__":
    main()
