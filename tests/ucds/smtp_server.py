# A loopback SMTP server of the test: it listens on 127.0.0.1 (any port),
# writes the port to the file given, serves one connection, and after each
# command writes what it has been given to the store file, a line each:
# "C command" (every line outside the message text), "D line" (the message
# text once its closing "." came, its dot-stuffing undone), "E" (a command
# came before the greeting was whole), then "M Name value" for each main
# field of the message as Python's email package reads it and "B line" for
# each line of its decoded body, and last "X" once the connection is over
# (the store is then whole). Options, comma-separated: multiline (a greeting of
# three lines, the last after a pause), nonamehelo (HELO with a name is
# refused), reject=ADDR (RCPT for it answered 550), data250 (DATA answered
# 250), silent (nothing after the greeting), closedata (closes in the
# middle of the message text).
import atexit
import email
import os
import socket
import sys
import time

port_file, store_file, options = sys.argv[1], sys.argv[2], sys.argv[3].split(",")
rejected = [o[7:] for o in options if o.startswith("reject=")]
srv = socket.socket()
srv.bind(("127.0.0.1", 0))
srv.listen(1)
srv.settimeout(20)
with open(port_file + ".tmp", "w") as f:
    f.write(str(srv.getsockname()[1]))
os.rename(port_file + ".tmp", port_file)
try:
    c, _ = srv.accept()
except socket.timeout:
    sys.exit(0)  # the client was refused before it connected
c.settimeout(20)
store = {"commands": [], "data": None, "early": False}


def save():
    with open(store_file + ".tmp", "w") as f:
        for line in store["commands"]:
            f.write("C " + line + "\n")
        if store["data"] is not None:
            for line in store["data"].split("\r\n")[:-1]:
                f.write("D " + line + "\n")
            # The message as a mail reader parses it.
            m = email.message_from_string(store["data"])
            for name in ("From", "To", "Subject", "Content-Type", "Content-Transfer-Encoding"):
                if m.get(name) is not None:
                    f.write("M %s %s\n" % (name, m.get(name)))
            payload = m.get_payload(decode=True).decode("latin-1")
            for line in payload.replace("\r\n", "\n").split("\n"):
                f.write("B " + line + "\n")
        if store["early"]:
            f.write("E\n")
        if store.get("done"):
            f.write("X\n")
    os.rename(store_file + ".tmp", store_file)



def finish():
    store["done"] = True
    save()


save()
atexit.register(finish)
if "multiline" in options:
    c.sendall(b"220-first line\r\n220-second line\r\n")
    time.sleep(0.3)
    c.setblocking(False)
    try:
        if c.recv(1024):
            store["early"] = True
    except BlockingIOError:
        pass
    c.setblocking(True)
    c.settimeout(20)
    c.sendall(b"220 ready\r\n")
else:
    c.sendall(b"220 ready\r\n")
buf = b""
in_data = False
data = []


def lines():
    global buf
    while True:
        while b"\r\n" not in buf:
            try:
                more = c.recv(65536)
            except (socket.timeout, ConnectionError):
                return
            if not more:
                return
            buf += more
        line, buf = buf.split(b"\r\n", 1)
        yield line.decode("latin-1")


for line in lines():
    if in_data:
        if line == ".":
            in_data = False
            store["data"] = "".join(data)
            save()
            c.sendall(b"250 accepted\r\n")
            continue
        data.append((line[1:] if line.startswith(".") else line) + "\r\n")
        if "closedata" in options and len(data) == 3:
            save()
            c.close()
            sys.exit(0)
        continue
    store["commands"].append(line)
    save()
    if "silent" in options:
        continue
    word = line.split(" ")[0].upper()
    if word == "HELO":
        if "nonamehelo" in options and line != "HELO":
            c.sendall(b"501 no names here\r\n")
        else:
            c.sendall(b"250 hello\r\n")
    elif line.startswith("MAIL FROM:"):
        c.sendall(b"250 sender ok\r\n")
    elif line.startswith("RCPT TO:"):
        addr = line[len("RCPT TO:<"):-1]
        if addr in rejected:
            c.sendall(b"550 no such user " + addr.encode() + b"\r\n")
        else:
            c.sendall(b"250 recipient ok\r\n")
    elif line == "DATA":
        if "data250" in options:
            c.sendall(b"250 not now\r\n")
        else:
            in_data = True
            c.sendall(b"354 go ahead\r\n")
    elif line == "QUIT":
        c.sendall(b"221 bye\r\n")
        c.close()
        sys.exit(0)
    else:
        c.sendall(b"500 what\r\n")
