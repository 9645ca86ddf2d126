#!/usr/bin/env python3
"""A video disc player on the far end of a serial line, for tests.

Reads one command a line from the device given, writes each to the log
(one a line, flushed), and answers as a player would: "OK", or the frame,
busy state or last frame asked for, or "REPLY <text>" to SEND; SLEEP <ms>
answers "OK" after that long. A play stays
busy for BUSY_POLLS busy queries, then stands on its target frame.
"""
import os
import sys
import time

LAST_FRAME = 54000
BUSY_POLLS = 3


def main():
    device, log_path = sys.argv[1], sys.argv[2]
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY)
    log = open(log_path, "a", buffering=1)
    frame, target, polls = 1, 1, 0
    pending = b""
    while True:
        chunk = os.read(fd, 256)
        if not chunk:
            break
        pending += chunk
        while b"\n" in pending:
            raw, pending = pending.split(b"\n", 1)
            line = raw.decode("latin-1").strip()
            if not line:
                continue
            log.write(line + "\n")
            word, _, rest = line.partition(" ")
            reply = "OK"
            if word == "PLAY":
                target = int(rest.split()[0])
                polls = BUSY_POLLS
            elif word == "SEEK":
                frame = target = int(rest)
                polls = 0
            elif word == "STOP":
                polls = 0
            elif word == "STEP+":
                frame += 1
            elif word == "STEP-":
                frame = max(1, frame - 1)
            elif word == "FRAME?":
                reply = str(frame)
            elif word == "LAST?":
                reply = str(LAST_FRAME)
            elif word == "BUSY?":
                if polls > 0:
                    polls -= 1
                    if polls == 0:
                        frame = target
                reply = "1" if polls > 0 else "0"
            elif word == "SEND":
                reply = "REPLY " + rest
            elif word == "SLEEP":
                # A slow player: the answer comes after the milliseconds given.
                time.sleep(int(rest) / 1000)
            os.write(fd, (reply + "\n").encode("latin-1"))


if __name__ == "__main__":
    main()
