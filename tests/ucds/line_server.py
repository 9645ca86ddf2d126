# A loopback line server for the mail library's socket tests. It listens on
# 127.0.0.1 (any port), writes the port to the file given, serves one
# connection and exits. Modes: "talk" answers lines (below), "silent" never
# writes, "close" closes at once, "reset" resets at once; "sink" drops all
# it gets from any number of connections (for the benchmark); "smtpsink"
# speaks just enough SMTP to take message after message (the benchmark).
import socket
import os
import struct
import sys
import time

mode, port_file = sys.argv[1], sys.argv[2]
srv = socket.socket()
srv.bind(("127.0.0.1", 0))
srv.listen(1)
srv.settimeout(20)
with open(port_file + ".tmp", "w") as f:
    f.write(str(srv.getsockname()[1]))
os.rename(port_file + ".tmp", port_file)
if mode == "sink":
    # Takes connection after connection and drops what they send, until
    # none comes for the time-out.
    while True:
        try:
            c, _ = srv.accept()
        except socket.timeout:
            sys.exit(0)
        c.settimeout(20)
        while c.recv(1 << 20):
            pass
        c.close()
if mode == "smtpsink":
    # Greets, answers each command with 250 (DATA with 354), takes the
    # message text up to its lone ".", and QUIT with 221.
    while True:
        try:
            c, _ = srv.accept()
        except socket.timeout:
            sys.exit(0)
        c.settimeout(20)
        c.sendall(b"220 sink\r\n")
        buf, in_data = b"", False
        while True:
            try:
                more = c.recv(1 << 20)
            except (socket.timeout, ConnectionError):
                break
            if not more:
                break
            buf += more
            while True:
                if in_data:
                    end = buf.find(b"\r\n.\r\n")
                    if end < 0:
                        buf = buf[-4:]
                        break
                    buf, in_data = buf[end + 5:], False
                    c.sendall(b"250 taken\r\n")
                    continue
                if b"\r\n" not in buf:
                    break
                line, buf = buf.split(b"\r\n", 1)
                if line == b"DATA":
                    in_data = True
                    buf = b"\r\n" + buf
                    c.sendall(b"354 go\r\n")
                elif line == b"QUIT":
                    c.sendall(b"221 bye\r\n")
                else:
                    c.sendall(b"250 ok\r\n")
        c.close()
c, _ = srv.accept()
c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
c.settimeout(20)

def reset():
    c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    c.close()
    sys.exit(0)

if mode == "silent":
    time.sleep(10)
    sys.exit(0)
if mode == "close":
    c.close()
    sys.exit(0)
if mode == "reset":
    reset()

# The greeting one byte per segment, slowly.
for b in b"220 ready\r\n":
    c.sendall(bytes([b]))
    time.sleep(0.01)
buf = b""
while True:
    try:
        data = c.recv(65536)
    except socket.timeout:
        break
    if not data:
        break
    buf += data
    while b"\r\n" in buf:
        line, buf = buf.split(b"\r\n", 1)
        if line == b"EHLO":
            c.sendall(b"250-first\r\n250-second\r\n250 last\r\n")
        elif line == b"LONG":
            c.sendall(b"250 " + b"x" * 2000 + b"\r\n")
        elif line == b"SHORT":
            c.sendall(b"25\r\n")
        elif line == b"RESET":
            reset()
        elif line == b"QUIT":
            c.sendall(b"221 bye\r\n")
            c.close()
            sys.exit(0)
        else:
            shown = line if len(line) < 200 else b"%d bytes" % len(line)
            c.sendall(b"250 got " + shown + b"\r\n")
