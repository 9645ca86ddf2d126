#!/usr/bin/python3
# FTP servers for the FTP library's tests, on 127.0.0.1 at a port of the
# system's choosing, written to PORT_FILE once listening.
#
#   ftp_server.py PORT_FILE LOG STOP pyftpdlib DIR
#       pyftpdlib serving DIR to user "u" with password "p" (all rights),
#       until the file STOP appears.
#   ftp_server.py PORT_FILE LOG STOP SCENARIO
#       one scripted conversation with odd replies (below); LOG gets a line
#       "C <command>" per command and "E <event>" for what the test checks.
import os
import socket
import sys
import threading
import time

port_file, log_file, stop_file, mode = sys.argv[1:5]
deadline = time.time() + 120


def log(line):
    with open(log_file, "a") as f:
        f.write(line + "\n")


def announce(port):
    tmp = port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, port_file)


def run_pyftpdlib(folder):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    # Its log would fill the test's output.
    sys.stderr = open(os.devnull, "w")
    authorizer = DummyAuthorizer()
    authorizer.add_user("u", "p", folder, perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0.2
    handler.log_prefix = ""
    server = FTPServer(("127.0.0.1", 0), handler)
    announce(server.socket.getsockname()[1])
    while not os.path.exists(stop_file) and time.time() < deadline:
        server.serve_forever(timeout=0.05, blocking=False)
    server.close_all()


def wait_for(path):
    while not os.path.exists(path) and time.time() < deadline:
        time.sleep(0.02)


def run_scenario(name):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    announce(listener.getsockname()[1])
    conn, _ = listener.accept()
    split = name == "split"
    pending = b""

    def send(text):
        data = text.encode("latin-1")
        if split:
            for b in data:
                conn.sendall(bytes([b]))
                time.sleep(0.002)
        else:
            conn.sendall(data)

    def read_line():
        nonlocal pending
        while b"\n" not in pending:
            chunk = conn.recv(4096)
            if not chunk:
                return None
            pending += chunk
        line, pending = pending.split(b"\n", 1)
        return line.rstrip(b"\r").decode("latin-1")

    def early():
        # Whether a command came before the reply was complete.
        conn.setblocking(False)
        try:
            got = conn.recv(4096, socket.MSG_PEEK)
        except BlockingIOError:
            got = b""
        conn.setblocking(True)
        return bool(got)

    if name == "silent-greeting":
        wait_for(stop_file)
        return
    if name == "multiline":
        send("220-Welcome\r\n220-to the odd server\r\n")
        time.sleep(0.3)
        if early():
            log("E early USER")
        send("220 ready\r\n")
    else:
        send("220 ready\r\n")
    data_addr = None
    while True:
        line = read_line()
        if line is None:
            log("E closed")
            return
        log("C " + line)
        verb = line.split(" ")[0].upper()
        arg = line[len(verb) + 1:]
        if verb == "USER":
            send("230 no password needed\r\n" if name == "nopass" else "331 password please\r\n")
        elif verb == "PASS":
            if name == "multiline":
                send("230-Logged in\r\n230-Rules follow\r\n")
                wait_for(stop_file + ".go")
                if early():
                    log("E early command")
                send("230 done\r\n")
            else:
                send("230 logged in\r\n")
        elif verb == "PWD":
            if name == "silent":
                continue
            send('257 "/a ""quoted"" dir" is the current directory\r\n')
            if name == "late-error":
                time.sleep(0.2)
                send("421 idle too long\r\n")
                log("E late sent")
        elif verb == "TYPE":
            send("200 type set\r\n")
        elif verb == "PORT":
            p = [int(x) for x in arg.split(",")]
            data_addr = ("%d.%d.%d.%d" % tuple(p[:4]), p[4] * 256 + p[5])
            send("200 port set\r\n")
        elif verb in ("LIST", "NLST", "RETR"):
            body = ("one.txt\r\ntwo.txt\r\n" if verb != "RETR" else "file body\n").encode()
            if name == "foreign":
                intruder = socket.socket()
                intruder.bind(("127.0.0.2", 0))
                intruder.connect(data_addr)
                try:
                    intruder.sendall(b"INTRUDER\r\n")
                    intruder.settimeout(5)
                    if intruder.recv(10) == b"":
                        log("E intruder closed")
                except (ConnectionResetError, BrokenPipeError):
                    log("E intruder closed")
                intruder.close()
            send("150 opening\r\n")
            d = socket.create_connection(data_addr)
            d.sendall(body)
            if name == "226-before-close":
                send("226 done\r\n")
                time.sleep(0.3)
                d.close()
            else:
                d.close()
                time.sleep(0.3)
                send("226 done\r\n")
        elif verb == "ABOR":
            log("E abort")
            send("502 abort not implemented\r\n" if name == "refuse-abort" else "225 nothing to abort\r\n")
        elif verb == "QUIT":
            send("221 bye\r\n")
            conn.close()
            return
        else:
            send("502 not here\r\n")


if mode == "pyftpdlib":
    run_pyftpdlib(sys.argv[5])
else:
    try:
        run_scenario(mode)
    except (ConnectionResetError, BrokenPipeError):
        log("E reset")
