#!/usr/bin/python3
# The HTTP server of the network reads' tests, on 127.0.0.1 at a port of
# the system's choosing, written to PORT_FILE once listening; it stops when
# the file STOP appears (or after two minutes).
#
#   http_server.py PORT_FILE STOP DIR [CERT KEY]
#
# With a certificate and its key it speaks TLS instead.
#
#   /files/NAME     the file NAME of DIR
#   /slow           4000 bytes in 40 pieces, 50 ms apart
#   /stall          the headers of 1000 bytes, then nothing until the stop
#   /stall-part     the headers and 100 of 1000 bytes, then nothing
#   /short          announces 1000 bytes, sends 10 and closes
#   /reset          announces 1000 bytes, sends 10 and resets the connection
#   /404, /500      an error page with a body
#   /redirect       302 to /files/a.txt
#   /redirect-loop  302 to itself
#   /redirect-ftp   302 to an ftp: URL
#   /too-long       announces 5000000000 bytes
import http.server
import os
import socket
import ssl
import struct
import sys
import threading
import time

port_file, stop_file, folder = sys.argv[1:4]
tls = sys.argv[4:6]
deadline = time.time() + 120


def stopping():
    return os.path.exists(stop_file) or time.time() > deadline


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def head(self, code, length, extra=()):
        self.send_response(code)
        self.send_header("Content-Length", str(length))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.flush()

    def do_GET(self):
        p = self.path
        if p.startswith("/files/"):
            name = os.path.join(folder, os.path.basename(p[7:]))
            if not os.path.isfile(name):
                body = b"<html>no such file</html>"
                self.head(404, len(body))
                self.wfile.write(body)
                return
            with open(name, "rb") as f:
                data = f.read()
            self.head(200, len(data))
            self.wfile.write(data)
        elif p == "/slow":
            self.head(200, 4000)
            for _ in range(40):
                if stopping():
                    return
                self.wfile.write(b"s" * 100)
                self.wfile.flush()
                time.sleep(0.05)
        elif p in ("/stall", "/stall-part"):
            self.head(200, 1000)
            if p == "/stall-part":
                self.wfile.write(b"p" * 100)
                self.wfile.flush()
            while not stopping():
                time.sleep(0.05)
        elif p == "/short":
            self.head(200, 1000)
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            self.close_connection = True
        elif p == "/reset":
            self.head(200, 1000)
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True
        elif p in ("/404", "/500"):
            body = b"<html>error page</html>"
            self.head(int(p[1:]), len(body))
            self.wfile.write(body)
        elif p == "/redirect":
            self.head(302, 0, [("Location", "/files/a.txt")])
        elif p == "/redirect-loop":
            self.head(302, 0, [("Location", "/redirect-loop")])
        elif p == "/redirect-ftp":
            self.head(302, 0, [("Location", "ftp://127.0.0.1/a.txt")])
        elif p == "/too-long":
            self.head(200, 5000000000)
            self.wfile.write(b"x" * 10)
            self.close_connection = True
        else:
            self.head(404, 0)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(tls) == 2:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(tls[0], tls[1])
    server.socket = context.wrap_socket(server.socket, server_side=True)
tmp = port_file + ".tmp"
with open(tmp, "w") as f:
    f.write(str(server.server_address[1]))
os.rename(tmp, port_file)
threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
while not stopping():
    time.sleep(0.05)
server.shutdown()
