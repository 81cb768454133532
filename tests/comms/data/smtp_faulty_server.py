# A loopback SMTP server that misbehaves on purpose, for the tests: listens
# on 127.0.0.1 (a free port, printed on stdout), writes each message it
# stores as <n>.eml with its recipients in <n>.env, and logs every command
# as "<connection> <command>" to "log" in the folder given.
#
#   smtp_faulty_server.py FOLDER LATE_SECONDS
#
# What it does wrong, by recipient:
#   late@...   the first RCPT for it is answered LATE_SECONDS late, after the
#              client has given up, with "250 OK"; later ones at once
#   slow@...   the message is stored and its final reply comes LATE_SECONDS
#              late, after the client has given up
#   drop@...   the message is stored, then the connection is closed before
#              the reply to the end of its data
#   refuse@... refused with "550 5.1.1 Mailbox unknown"
import os
import socket
import sys
import threading
import time

folder, late = sys.argv[1], float(sys.argv[2])
lock = threading.Lock()
state = {"messages": 0, "connections": 0, "late_done": False}


def log(line):
    with lock, open(os.path.join(folder, "log"), "a", encoding="utf-8") as f:
        f.write(line + "\n")


def store(data, rcpts):
    with lock:
        state["messages"] += 1
        n = state["messages"]
    with open(os.path.join(folder, "%d.eml" % n), "wb") as f:
        f.write(data)
    with open(os.path.join(folder, "%d.env" % n), "w", encoding="utf-8") as f:
        f.write("\n".join(rcpts) + "\n")


def serve(conn, number):
    reader = conn.makefile("rb")

    def send(text):
        conn.sendall(text.encode() + b"\r\n")

    send("220 faulty ESMTP")
    rcpts = []
    while True:
        line = reader.readline()
        if not line:
            return
        command = line.decode("utf-8", "replace").rstrip("\r\n")
        log("%d %s" % (number, command))
        verb = command[:4].upper()
        if verb in ("EHLO", "HELO"):
            send("250 faulty")
        elif verb == "MAIL":
            rcpts = []
            send("250 OK")
        elif verb == "RCPT":
            address = command[command.find("<") + 1:command.rfind(">")]
            if address.startswith("refuse@"):
                send("550 5.1.1 Mailbox unknown")
                continue
            rcpts.append(address)
            if address.startswith("late@") and not state["late_done"]:
                state["late_done"] = True
                time.sleep(late)
            send("250 OK")
        elif verb == "DATA":
            send("354 go ahead")
            data = b""
            while True:
                chunk = reader.readline()
                if not chunk:
                    return
                if chunk == b".\r\n":
                    break
                data += chunk
            store(data, rcpts)
            if any(r.startswith("drop@") for r in rcpts):
                conn.close()
                return
            if any(r.startswith("slow@") for r in rcpts):
                time.sleep(late)
            send("250 OK stored")
        elif verb == "QUIT":
            send("221 bye")
            return
        else:
            send("250 OK")


def main():
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        state["connections"] += 1
        threading.Thread(target=serve, args=(conn, state["connections"]), daemon=True).start()


main()
