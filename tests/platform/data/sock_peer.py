# A loopback peer for the socket tests: after a pause it connects to the
# port given, sends a line, and closes once the other side has answered.
import socket
import sys
import time

port, pause = int(sys.argv[1]), float(sys.argv[2])
time.sleep(pause)
s = socket.create_connection(("127.0.0.1", port), timeout=10)
s.sendall(b"late line\r\n")
s.recv(64)
time.sleep(pause)
s.close()
