# A loopback SMTP server for the tests: listens on 127.0.0.1 (a free port,
# printed on stdout), writes each accepted message as <n>.eml and its
# envelope as <n>.env into the folder given, logs every RCPT and AUTH to
# "log", and refuses with 550 the addresses listed in the file "reject"
# (read at every RCPT, so a test can change it between runs).
import asyncio
import os
import sys

from aiosmtpd.smtp import SMTP, AuthResult

folder = sys.argv[1]
count = 0


def log(line):
    with open(os.path.join(folder, "log"), "a", encoding="utf-8") as f:
        f.write(line + "\n")


def rejected():
    try:
        with open(os.path.join(folder, "reject"), encoding="utf-8") as f:
            return set(l.strip() for l in f if l.strip())
    except FileNotFoundError:
        return set()


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        log("RCPT " + repr(address))
        if address in rejected():
            return "550 refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        with open(os.path.join(folder, "%d.eml" % count), "wb") as f:
            f.write(envelope.original_content)
        with open(os.path.join(folder, "%d.env" % count), "w", encoding="utf-8") as f:
            f.write(repr(envelope.mail_from) + "\n")
            for r in envelope.rcpt_tos:
                f.write(repr(r) + "\n")
        return "250 OK"


def authenticate(server, session, envelope, mechanism, auth_data):
    log("AUTH " + mechanism)
    return AuthResult(success=True)


async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(Handler(), auth_require_tls=False, authenticator=authenticate, enable_SMTPUTF8=True,
                     decode_data=False),
        "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
