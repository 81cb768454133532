#!/usr/bin/python3
"""A GSM modem on the far end of a pseudo-terminal pair, answering from a script.

    scripted_modem.py DEVICE SCRIPT.json LOG READY

The script is a JSON object:
  replies   command -> reply; a command given with its "=" also answers any
            command that starts with it. A reply is a text, or a list of [text, wait] parts,
            each written after its wait: a number of seconds, or the name of a file in
            the script's folder that the test creates when the part is to come.
  default   the reply to any other command ("\r\nOK\r\n")
  prompt    what AT+CMGS and each text line get back ("\r\n> "), or null for
            no prompt at all
  sent      the reply after Ctrl-Z
  chunks    "whole", "bytes" or "random": how each reply is cut into writes
  seed      seed of the random cuts
Every byte received is appended to LOG. READY is created once the port is
open. Commands end with CR; after AT+CMGS the modem reads message lines until
Ctrl-Z (sent) or ESC (abandoned).
"""
import json
import os
import random
import sys
import time

import serial

device, script_path, log_path, ready_path = sys.argv[1:5]
with open(script_path) as f:
    script = json.load(f)
replies = script.get("replies", {})
default = script.get("default", "\r\nOK\r\n")
prompt = script.get("prompt", "\r\n> ")
sent = script.get("sent", "\r\n+CMGS: 12\r\n\r\nOK\r\n")
chunks = script.get("chunks", "whole")
rng = random.Random(script.get("seed", 1))

port = serial.Serial(device, 9600, timeout=0.05)
log = open(log_path, "ab", buffering=0)
open(ready_path, "w").close()


def write(reply):
    parts = reply if isinstance(reply, list) else [[reply, 0]]
    for text, delay in parts:
        if isinstance(delay, str):
            flag = os.path.join(os.path.dirname(script_path), delay)
            while not os.path.exists(flag):
                time.sleep(0.01)
        elif delay:
            time.sleep(delay)
        data = text.encode("latin-1")
        if chunks == "bytes":
            pieces = [data[i:i + 1] for i in range(len(data))]
        elif chunks == "random":
            pieces, i = [], 0
            while i < len(data):
                n = rng.randint(1, 4)
                pieces.append(data[i:i + n])
                i += n
        else:
            pieces = [data]
        for piece in pieces:
            port.write(piece)
            port.flush()
            if chunks != "whole":
                time.sleep(0.003)


def reply_for(command):
    if command in replies:
        return replies[command]
    for key, reply in replies.items():
        if key.endswith("=") and command.startswith(key):
            return reply
    return default


line = b""
in_message = False
while True:
    data = port.read(256)
    if not data:
        continue
    log.write(data)
    for byte in data:
        c = bytes([byte])
        if in_message:
            if c == b"\x1a":
                in_message = False
                line = b""
                write(sent)
            elif c == b"\x1b":
                in_message = False
                line = b""
            elif c == b"\r":
                line = b""
                if prompt is not None:
                    write(prompt)
            elif c != b"\n":
                line += c
            continue
        if c == b"\r":
            command = line.decode("latin-1").strip()
            line = b""
            if not command:
                continue
            if command.startswith("AT+CMGS="):
                in_message = True
                reply = replies.get("AT+CMGS=", prompt)
                if reply is not None:
                    write(reply)
            else:
                write(reply_for(command))
        elif c != b"\n":
            line += c
