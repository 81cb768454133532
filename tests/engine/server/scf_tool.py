#!/usr/bin/env python3
"""An independent reader and writer of the server's configuration files
(".scf"), written from the file's description alone: Python's standard
library, and Blowfish from the cryptography package (python3-cryptography,
installed by scripts/setup). The tests check the server's own reading and
writing against it.

  scf_tool.py read FILE PASSWORD [SEED_LOW SEED_HIGH] [--interval-bytes]
      prints "version N", then the configuration as dump lines
  scf_tool.py write FILE PASSWORD VERSION [SEED_LOW SEED_HIGH]
      writes a file of VERSION's layout from dump lines on standard input
  scf_tool.py open FILE PASSWORD OUT
      writes the deciphered, expanded body to OUT
  scf_tool.py sections FILE PASSWORD
      prints "<section> <offset>" for each section of the body, then "end <size>"
  scf_tool.py seal OUT PASSWORD VERSION IN [--raw]
      writes the body in IN as a file: compressed (unless --raw), enciphered

Dump lines, fields separated by tabs, texts as raw bytes, dates as the 16 hex
digits of the bits of the 8-byte float:
  authorized PATTERN / blocked PATTERN
  limits DENY MAX TIMEOUT INTERVAL EXPIRES MAXDEAD
  temp DIRECTORY
  user NAME RESERVED PASSWORD DESCRIPTION ADMIN MAXCONN
  database NAME DESCRIPTION DIRECTORY / dbuser DATABASE ENTRY RIGHTS
  procedure NAME DESCRIPTION / procuser PROCEDURE ENTRY RIGHTS
  event NAME DESCRIPTION RUNTYPE START END STARTTIME ENDTIME INTERVAL DAYS DOM DOW MONTHS LASTRUN
     (DAYS and MONTHS as strings of 0 and 1)
"""
import hashlib
import struct
import sys
import warnings
import zlib

# Blowfish is deprecated by the cryptography package (it stays for peers that
# need it); newer releases keep it among the "decrepit" ciphers.
warnings.filterwarnings("ignore", message=".*Blowfish.*")
try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
except ImportError:
    from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
from cryptography.hazmat.primitives.ciphers import Cipher, modes


def _chained(password):
    """Blowfish under the password's MD5 digest, CBC from a zero vector."""
    return Cipher(Blowfish(hashlib.md5(password.encode("utf-8")).digest()), modes.CBC(bytes(8)))


def encipher(data, password):
    """CBC from a zero vector over the whole 8-byte blocks; the tail stays plain."""
    whole = len(data) - len(data) % 8
    step = _chained(password).encryptor()
    return step.update(bytes(data[:whole])) + step.finalize() + bytes(data[whole:])


def decipher(data, password):
    whole = len(data) - len(data) % 8
    step = _chained(password).decryptor()
    return step.update(bytes(data[:whole])) + step.finalize() + bytes(data[whole:])


def scramble(data, low, high):
    """XOR each byte with both bytes of a counter whose low byte rises and high byte falls."""
    if len(data) & 0xFFFF == 0:
        return bytes(data)
    out = bytearray()
    for byte in data:
        out.append(byte ^ low ^ high)
        low, high = (low + 1) & 255, (high - 1) & 255
    return bytes(out)


# ---- The layouts ----

def _gates(version):
    plain = version < 40000
    return {
        "plain": plain,
        "events": not plain,
        "procedures": version > 40400,
        "user_limit": not plain and version >= 40900,
        "db_description": not plain and version >= 42200,
        "proc_description": version >= 42300,
    }


class Reader:
    def __init__(self, data, seed=None):
        self.data, self.at, self.seed = data, 0, seed

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("short body")
        part = self.data[self.at:self.at + n]
        self.at += n
        return part

    def fixed(self, fmt):
        return struct.unpack("<" + fmt, self.take(struct.calcsize(fmt)))[0]

    def text(self):
        raw = self.take(self.fixed("i"))
        return scramble(raw, *self.seed) if self.seed else raw


class Writer:
    def __init__(self, seed=None):
        self.out, self.seed = bytearray(), seed

    def fixed(self, fmt, value):
        self.out += struct.pack("<" + fmt, value)

    def text(self, value):
        raw = scramble(value, *self.seed) if self.seed else value
        self.fixed("i", len(raw))
        self.out += raw


def _date(value):
    return b"%016x" % struct.unpack("<Q", struct.pack("<d", value))[0]


def _undate(text):
    return struct.unpack("<d", struct.pack("<Q", int(text, 16)))[0]


def parse(body, version, seed=None, interval_bytes=False, offsets=None):
    g = _gates(version)
    r = Reader(body, seed if g["plain"] else None)
    lines = []
    mark = (lambda name: offsets.append((name, r.at))) if offsets is not None else (lambda name: None)
    mark("addresses")
    for kind in (b"authorized", b"blocked"):
        for _ in range(r.fixed("i")):
            lines.append(kind + b"\t" + r.text())
    limits = [r.fixed("B")] + [r.fixed("H") for _ in range(5)]
    lines.append(b"limits\t" + b"\t".join(b"%d" % v for v in limits))
    lines.append(b"temp\t" + r.text())
    mark("users")
    for _ in range(r.fixed("i")):
        name, reserved, password, description = r.text(), r.text(), r.text(), r.text()
        admin = r.fixed("B")
        limit = r.fixed("H") if g["user_limit"] else 100
        lines.append(b"\t".join([b"user", name, reserved, password, description, b"%d" % admin, b"%d" % limit]))
    mark("databases")
    for _ in range(r.fixed("i")):
        name = r.text()
        description = r.text() if g["db_description"] else b""
        directory = r.text()
        lines.append(b"\t".join([b"database", name, description, directory]))
        for _ in range(r.fixed("i")):
            entry = r.text()
            rights = r.fixed("B") if g["plain"] else r.fixed("i")
            lines.append(b"\t".join([b"dbuser", name, entry, b"%d" % rights]))
    if g["procedures"]:
        mark("procedures")
        for _ in range(r.fixed("i")):
            name = r.text()
            description = r.text() if g["proc_description"] else b""
            lines.append(b"\t".join([b"procedure", name, description]))
            for _ in range(r.fixed("i")):
                entry = r.text()
                lines.append(b"\t".join([b"procuser", name, entry, b"%d" % r.fixed("i")]))
    if g["events"]:
        mark("events")
        for _ in range(r.fixed("i")):
            name, description = r.text(), r.text()
            run_type = r.fixed("B")
            dates = [_date(r.fixed("d")) for _ in range(4)]
            raw_interval = r.take(4)
            interval = struct.unpack("<H", raw_interval[:2])[0]
            days = b"".join(b"1" if r.fixed("B") else b"0" for _ in range(7))
            dom, dow = r.fixed("B"), r.fixed("B")
            months = b"".join(b"1" if r.fixed("B") else b"0" for _ in range(12))
            last = _date(r.fixed("d"))
            lines.append(b"\t".join([b"event", name, description, b"%d" % run_type] + dates +
                                    [b"%d" % interval, days, b"%d" % dom, b"%d" % dow, months, last]))
            if interval_bytes:
                lines.append(b"interval-bytes\t" + name + b"\t" + raw_interval.hex().encode())
    mark("end")
    return lines


def compose(lines, version, seed=None):
    g = _gates(version)
    w = Writer(seed if g["plain"] else None)
    rows = [line.split(b"\t") for line in lines if line]
    of = lambda kind: [row[1:] for row in rows if row[0] == kind]
    for kind in (b"authorized", b"blocked"):
        items = of(kind)
        w.fixed("i", len(items))
        for (pattern,) in items:
            w.text(pattern)
    limits = [int(v) for v in of(b"limits")[0]]
    w.fixed("B", limits[0])
    for v in limits[1:]:
        w.fixed("H", v)
    w.text(of(b"temp")[0][0])
    users = of(b"user")
    w.fixed("i", len(users))
    for name, reserved, password, description, admin, limit in users:
        for t in (name, reserved, password, description):
            w.text(t)
        w.fixed("B", int(admin))
        if g["user_limit"]:
            w.fixed("H", int(limit))
    databases = of(b"database")
    w.fixed("i", len(databases))
    for name, description, directory in databases:
        w.text(name)
        if g["db_description"]:
            w.text(description)
        w.text(directory)
        entries = [row for row in of(b"dbuser") if row[0] == name]
        w.fixed("i", len(entries))
        for _, entry, rights in entries:
            w.text(entry)
            if g["plain"]:
                w.fixed("B", int(rights) & 0xFF)  # the plain layout keeps eight rights
            else:
                w.fixed("i", int(rights))
    if g["procedures"]:
        procedures = of(b"procedure")
        w.fixed("i", len(procedures))
        for name, description in procedures:
            w.text(name)
            if g["proc_description"]:
                w.text(description)
            entries = [row for row in of(b"procuser") if row[0] == name]
            w.fixed("i", len(entries))
            for _, entry, rights in entries:
                w.text(entry)
                w.fixed("i", int(rights))
    if g["events"]:
        events = of(b"event")
        w.fixed("i", len(events))
        for (name, description, run_type, start, end, start_time, end_time, interval, days, dom, dow, months,
             last) in events:
            w.text(name)
            w.text(description)
            w.fixed("B", int(run_type))
            for d in (start, end, start_time, end_time):
                w.fixed("d", _undate(d))
            w.fixed("H", int(interval))
            w.fixed("B", days[0] - 48)
            w.fixed("B", days[1] - 48)
            for flag in days:
                w.fixed("B", flag - 48)
            w.fixed("B", int(dom))
            w.fixed("B", int(dow))
            for flag in months:
                w.fixed("B", flag - 48)
            w.fixed("d", _undate(last))
    return bytes(w.out)


def seal(body, password, version, compress=True):
    if version < 40000:
        return struct.pack("<q", version) + body
    packed = zlib.compress(body, 9) if compress else body
    return struct.pack("<q", version) + encipher(packed, password)


def unseal(data, password):
    version = struct.unpack("<q", data[:8])[0]
    if version < 40000:
        return version, data[8:]
    return version, zlib.decompress(decipher(data[8:], password))


def main(argv):
    command = argv[1]
    seed = None
    if command == "read":
        data = open(argv[2], "rb").read()
        if len(argv) > 5 and argv[4] != "--interval-bytes":
            seed = (int(argv[4]), int(argv[5]))
        version, body = unseal(data, argv[3])
        out = sys.stdout.buffer
        out.write(b"version %d\n" % version)
        for line in parse(body, version, seed, "--interval-bytes" in argv):
            out.write(line + b"\n")
    elif command == "write":
        version = int(argv[4])
        if len(argv) > 6:
            seed = (int(argv[5]), int(argv[6]))
        lines = sys.stdin.buffer.read().split(b"\n")
        data = seal(compose(lines, version, seed), argv[3], version)
        with open(argv[2], "wb") as f:
            f.write(data)
    elif command == "open":
        _, body = unseal(open(argv[2], "rb").read(), argv[3])
        open(argv[4], "wb").write(body)
    elif command == "sections":
        version, body = unseal(open(argv[2], "rb").read(), argv[3])
        offsets = []
        parse(body, version, offsets=offsets)
        for name, at in offsets:
            print(name, at if name != "end" else len(body))
    elif command == "seal":
        body = open(argv[5], "rb").read()
        with open(argv[2], "wb") as f:
            f.write(seal(body, argv[3], int(argv[4]), compress="--raw" not in argv))
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
