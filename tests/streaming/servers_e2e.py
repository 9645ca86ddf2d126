#!/usr/bin/python3
# The streaming servers run under a real web server on loopback (lighttpd,
# apache2 or Python's http.server), driven by curl as a player would.
import base64, os, shutil, signal, socket, struct, subprocess, sys, tempfile, time, fcntl

STRMRD, STRMWR, KIND = sys.argv[1], sys.argv[2], sys.argv[3]
SANITY = 0xEDDEC172
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def graph(names, trans):
    b = struct.pack("<HHH", 0xEDDE, 1, len(names))
    for i, n in enumerate(names):
        b += struct.pack("<HH", i, len(n)) + n.encode()
    for t in trans:
        b += struct.pack("<HHII", *t)
    return b + struct.pack("<H", 0xFFFF)


def parse_graph(b):
    """States and {(from, to): (times, delay)} of a whole graph file, or None."""
    try:
        magic, version, n = struct.unpack_from("<HHH", b, 0)
        if magic != 0xEDDE or version != 1:
            return None
        at, names = 6, []
        for i in range(n):
            idx, ln = struct.unpack_from("<HH", b, at)
            names.append(b[at + 4:at + 4 + ln].decode())
            at += 4 + ln
        trans = {}
        while True:
            (f,) = struct.unpack_from("<H", b, at)
            if f == 0xFFFF:
                return (names, trans) if at + 2 == len(b) else None
            f, t, times, delay = struct.unpack_from("<HHII", b, at)
            trans[(names[f], names[t])] = (times, delay)
            at += 12
    except (struct.error, IndexError, UnicodeDecodeError):
        return None


def parse_reply(b):
    magic, code, ln = struct.unpack_from("<IHH", b, 0)
    if magic != SANITY or not b.endswith(b"\n"):
        return None
    return code, b[8:8 + ln].decode(), b[8 + ln:-1]


def sessions(prog):
    b = open(os.path.join(prog, "sessions.lst"), "rb").read()
    magic, n = struct.unpack_from("<Ii", b, 0)
    assert magic == SANITY and len(b) == 8 + 8 * n, "whole session list"
    return [struct.unpack_from("<II", b, 8 + 8 * i) for i in range(n)]


def write_list(prog, records):
    tmp = os.path.join(prog, "sessions.new")
    with open(tmp, "wb") as f:
        f.write(struct.pack("<Ii", SANITY, len(records)))
        for r in records:
            f.write(struct.pack("<II", *r))
    os.chmod(tmp, 0o666)
    os.replace(tmp, os.path.join(prog, "sessions.lst"))


root = tempfile.mkdtemp(prefix="strm-e2e-")
cgi = os.path.join(root, "cgi-bin")
prog = os.path.join(cgi, "strm", "prog")
data = os.path.join(cgi, "strm", "data")
os.makedirs(prog)
os.makedirs(data)
os.makedirs(os.path.join(root, "static"))
shutil.copy(STRMRD, os.path.join(cgi, "strmrd.exe"))
shutil.copy(STRMWR, os.path.join(cgi, "strmwr.exe"))
open(os.path.join(prog, "strm.ini"), "w").write("ShowGenericErrors = YES\nLogErrors = YES\n")
open(os.path.join(prog, "secret.qgb"), "w").write("secret")
write_list(prog, [])
piece = graph(["seg0001.qgs", "seg0002.qgs"], [(0, 1, 1, 10)])
open(os.path.join(data, "story.qgb"), "wb").write(piece)
open(os.path.join(root, "static", "story.qgb"), "wb").write(piece)
os.makedirs(os.path.join(data, "sub"))
os.symlink(os.path.join(prog, "secret.qgb"), os.path.join(data, "link.qgb"))
# The web server's user (www-data, nobody) reads and writes the folders.
for d, dirs, files in os.walk(root):
    os.chmod(d, 0o777)
    for f in files:
        p = os.path.join(d, f)
        if not os.path.islink(p):
            os.chmod(p, 0o777 if f.endswith(".exe") else 0o666)
os.chmod(root, 0o755)

port = free_port()
log = open(os.path.join(root, "server.log"), "w")
if KIND == "lighttpd":
    conf = os.path.join(root, "lighttpd.conf")
    open(conf, "w").write(f"""
server.document-root = "{root}"
server.bind = "127.0.0.1"
server.port = {port}
server.modules = ("mod_cgi")
server.max-worker = 0
server.errorlog = "{root}/error.log"
server.pid-file = "{root}/server.pid"
cgi.assign = (".exe" => "")
mimetype.assign = (".qgb" => "application/octet-stream")
""")
    server = subprocess.Popen(["/usr/sbin/lighttpd", "-D", "-f", conf], stdout=log, stderr=log, start_new_session=True)
elif KIND == "apache2":
    conf = os.path.join(root, "apache2.conf")
    mods = "/usr/lib/apache2/modules"
    user = "User www-data\nGroup www-data\n" if os.getuid() == 0 else ""
    open(conf, "w").write(f"""
ServerRoot "{root}"
ServerName 127.0.0.1
Listen 127.0.0.1:{port}
PidFile "{root}/server.pid"
ErrorLog "{root}/error.log"
LoadModule mpm_prefork_module {mods}/mod_mpm_prefork.so
LoadModule authz_core_module {mods}/mod_authz_core.so
LoadModule alias_module {mods}/mod_alias.so
LoadModule cgi_module {mods}/mod_cgi.so
{user}
DocumentRoot "{root}"
ScriptAlias /cgi-bin/ "{cgi}/"
<Directory "{root}">
  Require all granted
</Directory>
StartServers 2
MaxRequestWorkers 16
""")
    server = subprocess.Popen(["/usr/sbin/apache2", "-DFOREGROUND", "-f", conf], stdout=log, stderr=log, start_new_session=True)
else:
    server = subprocess.Popen(["/usr/bin/python3", "-m", "http.server", "--cgi", "--bind", "127.0.0.1", str(port)],
                              cwd=root, stdout=log, stderr=log, start_new_session=True)

base = f"http://127.0.0.1:{port}"


def curl(path, body=None):
    cmd = ["curl", "-s", "-g", "--max-time", "60", "-o", "-", base + path]
    if body is not None:
        cmd[1:1] = ["--data-binary", "@-", "-H", "Content-Type: application/octet-stream"]
    return subprocess.run(cmd, input=body, stdout=subprocess.PIPE, check=False).stdout


try:
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            time.sleep(0.1)

    # A session started and its file fetched, with "^" sent as it is and encoded.
    for q, sid in (("story.qgb&id^42", 42), ("story.qgb&id%5E43", 43), ("story.qgb&ID%5e42", 42)):
        r = parse_reply(curl("/cgi-bin/strmrd.exe?" + q))
        check(r == (0, "", piece), f"read {q}: {r!r}")
    check(sorted(s[0] for s in sessions(prog)) == [42, 43], f"sessions after reads: {sessions(prog)}")
    r = parse_reply(curl("/cgi-bin/strmrd.exe?missing.qgb&id^44"))
    check(r == (0, "", b""), f"missing piece: {r!r}")

    # Refused requests: the generic message with code 1021, nothing served.
    generic = ("An error has occurred in the Brivane Quillon Rillcast Server. Contact your server adminstrator."
               "  Error code: 1021")
    for q in ("../prog/strm.ini&id^1", "..%2fprog%2fsecret.qgb&id^1", "%2e%2e%2fprog%2fsecret.qgb&id^1",
              "/etc/passwd&id^1", "%2Fetc%2Fpasswd&id^1", "a/../../x.qgb&id^1", "&id^1", "", "link.qgb&id^1",
              "story.qgb&id^" + "1" * 300, "a" * 270 + ".qgb&id^1"):
        r = parse_reply(curl("/cgi-bin/strmrd.exe?" + q))
        check(r == (1021, generic, b""), f"refused {q[:40]}: {r!r}")
    errors = open(os.path.join(prog, "errorlog.txt")).read()
    check(errors.count("Internal Error 1021\n") == 11, "error log lines for refused reads")

    # A POST upload merged for a listed session.
    up = graph(["seg0001.qgs", "seg0002.qgs"], [(0, 1, 2, 5)])
    out = curl("/cgi-bin/strmwr.exe?story.qgb&id^42", up)
    check(out == b"wrmarkov.exe done\n\n", f"write reply {out!r}")
    g = parse_graph(open(os.path.join(data, "story.qgb"), "rb").read())
    check(g and g[1] == {("seg0001.qgs", "seg0002.qgs"): (3, 15)}, f"after POST: {g}")
    check(sorted(s[0] for s in sessions(prog)) == [43, 44], "POST ended its session")

    # A chunked upload sent out of order, with "+" both raw and encoded.
    up = graph(["seg0002.qgs", "seg0003.qgs", "x" * 61], [(0, 1, 1, 1)])
    text = base64.b64encode(up).decode()
    assert "+" in text or "/" in text
    n = len(text)
    cuts = [0, n // 3, 2 * n // 3, n]
    order = [2, 0, 1]
    for k, i in enumerate(order):
        chunk = text[cuts[i]:cuts[i + 1]]
        if k == 1:
            chunk = chunk.replace("+", "%2B").replace("/", "%2F").replace("=", "%3D")
        q = f"story.qgb&id^43&total^{n}&offset^{cuts[i]}&len^{cuts[i + 1] - cuts[i]}&data^{chunk}"
        check(curl("/cgi-bin/strmwr.exe?" + q) == b"wrmarkov.exe done\n\n", "chunk reply")
        done = parse_graph(open(os.path.join(data, "story.qgb"), "rb").read())
        check((("seg0002.qgs", "seg0003.qgs") in done[1]) == (k == 2), f"merged only after the last chunk ({k})")
    check(not os.path.exists(os.path.join(data, "td43.qgb")), "temporary deleted")
    check(not os.path.exists(os.path.join(data, "td43.qgb.len")), "length file deleted")
    check([s[0] for s in sessions(prog)] == [44], "chunked upload ended its session")
    # The write server stores nothing for a refused name.
    write_list(prog, [(7, 0xFFFFFFF0)])
    for q in ("../prog/x.qgb&id^7", "%2e%2e%2fprog%2fx.qgb&id^7", "/tmp/x.qgb&id^7"):
        check(curl("/cgi-bin/strmwr.exe?" + q, up) == b"wrmarkov.exe done\n\n", "refused write reply")
    check(not os.path.exists(os.path.join(prog, "x.qgb")) and not os.path.exists(os.path.join(prog, "x.lok")),
          "nothing written outside the data folder")
    check(len(sessions(prog)) == 1, "refused writes end no session")

    # 200 parallel session starts leave 200 records.
    write_list(prog, [])
    urls = "\n".join(f"{base}/cgi-bin/strmrd.exe?story.qgb&id^{1000 + i}" for i in range(200))
    subprocess.run(["xargs", "-P", "8", "-n", "1", "curl", "-s", "-g", "-o", "/dev/null"], input=urls.encode(),
                   check=True)
    check(sorted(s[0] for s in sessions(prog)) == list(range(1000, 1200)), "200 parallel starts, 200 records")

    # 50 parallel POSTs to one piece sum exactly, while readers see whole files.
    write_list(prog, [(2000 + i, 0xFFFFFFF0) for i in range(50)])
    up_file = os.path.join(root, "up.bin")
    open(up_file, "wb").write(graph(["seg0001.qgs", "seg0002.qgs"], [(0, 1, 1, 2)]))
    before = parse_graph(open(os.path.join(data, "story.qgb"), "rb").read())[1][("seg0001.qgs", "seg0002.qgs")]
    posts = "\n".join(f"{base}/cgi-bin/strmwr.exe?story.qgb&id^{2000 + i}" for i in range(50))
    writers = subprocess.Popen(["xargs", "-P", "8", "-n", "1", "curl", "-s", "-g", "-o", "/dev/null",
                                "--data-binary", "@" + up_file, "-H", "Content-Type: application/octet-stream"],
                               stdin=subprocess.PIPE)
    writers.stdin.write(posts.encode())
    writers.stdin.close()
    reads = 0
    while writers.poll() is None or reads < 5:
        r = parse_reply(curl("/cgi-bin/strmrd.exe?story.qgb&id^-1"))
        check(r is not None and r[0] == 0 and parse_graph(r[2]) is not None,
              "a reader during merges parses a whole file: "
              + (repr(r[:2]) + f", {len(r[2])} bytes" if r is not None else "no reply"))
        reads += 1
    after = parse_graph(open(os.path.join(data, "story.qgb"), "rb").read())[1][("seg0001.qgs", "seg0002.qgs")]
    check(after == (before[0] + 50, before[1] + 100), f"50 POSTs sum exactly: {before} -> {after}")
    check(not [s for s in sessions(prog) if 2000 <= s[0] < 2050], "every POST ended its session")

    # A lock holder killed: the next request gets the lock, not a give-up after 40 s.
    holder = subprocess.Popen(["/usr/bin/python3", "-c",
                               "import fcntl,os,sys,time\n"
                               f"fd=os.open('{prog}/sessions.lok', os.O_RDWR|os.O_CREAT, 0o666)\n"
                               "os.chmod(fd, 0o666)\n"
                               "fcntl.flock(fd, fcntl.LOCK_EX)\nprint('held', flush=True)\ntime.sleep(600)\n"],
                              stdout=subprocess.PIPE)
    holder.stdout.readline()
    start = time.monotonic()
    reader = subprocess.Popen(["curl", "-s", "-g", "-o", "-", base + "/cgi-bin/strmrd.exe?story.qgb&id^3000"],
                              stdout=subprocess.PIPE)
    time.sleep(1.0)
    check(reader.poll() is None, "the request waits while the lock is held")
    holder.send_signal(signal.SIGKILL)
    holder.wait()
    killed = time.monotonic()
    r = parse_reply(reader.communicate()[0])
    print(f"reply {time.monotonic() - killed:.2f} s after the holder's kill ({KIND})")
    check(r is not None and r[0] == 0, f"request after the holder died: {r!r}")
    check(3000 in [s[0] for s in sessions(prog)], "session added after the holder died")

    if KIND == "lighttpd" and os.environ.get("STRM_TIME_READS"):
        for label, path in (("strmrd", "/cgi-bin/strmrd.exe?story.qgb&id^-1"), ("static", "/static/story.qgb")):
            t0 = time.monotonic()
            subprocess.run(["xargs", "-P", "8", "-n", "1", "curl", "-s", "-g", "-o", "/dev/null"],
                           input="\n".join([base + path] * 1000).encode(), check=True)
            print(f"1000 {label} requests: {time.monotonic() - t0:.2f} s")
finally:
    server.send_signal(signal.SIGTERM)
    try:
        server.wait(timeout=10)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()
    if failures:
        print(open(os.path.join(root, "server.log")).read())
        if os.path.exists(os.path.join(root, "error.log")):
            print(open(os.path.join(root, "error.log")).read()[-3000:])
    else:
        shutil.rmtree(root, ignore_errors=True)

print(f"{KIND}: {len(failures)} failures")
sys.exit(1 if failures else 0)
