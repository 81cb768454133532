# An independent codec of the wire frame, standard library only: Blowfish is
# written here from the published algorithm (its tables are the hexadecimal
# digits of pi, computed below) and checked against the published test
# vectors before use; zlib and MD5 come with Python.
#
# Run as a program, it reads one command per line:
#   make <code> <configured level> <peer version> <password or -> <body hex>
#       prints the frame as this codec packs it, in hex
#   read <password or -> <frame hex>
#       prints "<code> <compression byte> <total length> <plain body hex>"
import hashlib
import struct
import sys
import zlib

SIGNATURE = hashlib.md5(b"VesoraData").digest()


def pi_hex_digits(count):
    # pi = 16 atan(1/5) - 4 atan(1/239) in fixed point, with guard digits.
    bits = 4 * (count + 16)
    one = 1 << bits

    def atan_inverse(x):
        total = term = one // x
        n, sign, x2 = 3, -1, x * x
        while term:
            term //= x2
            total += sign * (term // n)
            n, sign = n + 2, -sign
        return total

    pi = 16 * atan_inverse(5) - 4 * atan_inverse(239)
    fraction = pi - 3 * one
    return format(fraction >> 64, "x").zfill(count)[:count]


DIGITS = pi_hex_digits((18 + 4 * 256) * 8)
WORDS = [int(DIGITS[i:i + 8], 16) for i in range(0, len(DIGITS), 8)]
INITIAL_P = WORDS[:18]
INITIAL_S = [WORDS[18 + 256 * box:18 + 256 * (box + 1)] for box in range(4)]


class Blowfish:
    def __init__(self, key):
        self.p = list(INITIAL_P)
        self.s = [list(box) for box in INITIAL_S]
        for i in range(18):
            word = 0
            for j in range(4):
                word = (word << 8) | key[(4 * i + j) % len(key)]
            self.p[i] ^= word
        left = right = 0
        for i in range(0, 18, 2):
            left, right = self.encipher_words(left, right)
            self.p[i], self.p[i + 1] = left, right
        for box in range(4):
            for i in range(0, 256, 2):
                left, right = self.encipher_words(left, right)
                self.s[box][i], self.s[box][i + 1] = left, right

    def f(self, x):
        s = self.s
        h = (s[0][x >> 24] + s[1][(x >> 16) & 255]) & 0xFFFFFFFF
        return ((h ^ s[2][(x >> 8) & 255]) + s[3][x & 255]) & 0xFFFFFFFF

    def encipher_words(self, left, right):
        for i in range(16):
            left ^= self.p[i]
            right ^= self.f(left)
            left, right = right, left
        left, right = right, left
        return left ^ self.p[17], right ^ self.p[16]

    def decipher_words(self, left, right):
        for i in range(17, 1, -1):
            left ^= self.p[i]
            right ^= self.f(left)
            left, right = right, left
        left, right = right, left
        return left ^ self.p[0], right ^ self.p[1]

    def encipher(self, block):
        return struct.pack(">II", *self.encipher_words(*struct.unpack(">II", block)))

    def decipher(self, block):
        return struct.pack(">II", *self.decipher_words(*struct.unpack(">II", block)))


# Published test vectors (key, plain, cipher).
for key, plain, cipher in [("0000000000000000", "0000000000000000", "4ef997456198dd78"),
                           ("ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"),
                           ("3000000000000000", "1000000000000001", "7d856f9a613063f2"),
                           ("0123456789abcdef", "1111111111111111", "61f9c3802281b096")]:
    assert Blowfish(bytes.fromhex(key)).encipher(bytes.fromhex(plain)).hex() == cipher
    assert Blowfish(bytes.fromhex(key)).decipher(bytes.fromhex(cipher)).hex() == plain


def cbc(cipher, data, decipher):
    # Whole blocks from a zero chain; a shorter tail stays as it is.
    out, chain = bytearray(data), bytes(8)
    for at in range(0, len(data) - len(data) % 8, 8):
        block = bytes(data[at:at + 8])
        if decipher:
            plain = bytes(a ^ b for a, b in zip(cipher.decipher(block), chain))
            out[at:at + 8], chain = plain, block
        else:
            enciphered = cipher.encipher(bytes(a ^ b for a, b in zip(block, chain)))
            out[at:at + 8], chain = enciphered, enciphered
    return bytes(out)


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
