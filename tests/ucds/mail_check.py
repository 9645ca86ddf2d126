#!/usr/bin/python3
# Reads a message the mail encoder wrote, as a mail reader would, and says
# what it found, a line per item:
#   defects N                       problems the parser noted
#   header NAME HEX CHARSET         a header's decoded bytes (charset or -)
#   address FIELD NAMEHEX ADDR      each address of From, To and CC
#   multipart TYPE                  a container part
#   part TYPE FILENAME CHARSET HEX  a leaf part's decoded bytes ("-" empty)
#   file TOOL NAME HEX              what munpack or uudecode extracted
# The report is written to OUT.tmp and renamed to OUT when whole.
import email
import email.header
import email.utils
import os
import subprocess
import sys
import tempfile


def hx(b):
    return b.hex() if b else "-"


def main():
    src, out = sys.argv[1], sys.argv[2]
    data = open(src, "rb").read()
    msg = email.message_from_bytes(data)
    lines = []
    defects = len(msg.defects)
    for name in ("From", "To", "CC", "Bcc", "Subject"):
        v = msg.get(name)
        if v is None:
            continue
        raw = b""
        cs = "-"
        for piece, charset in email.header.decode_header(str(v)):
            raw += piece if isinstance(piece, bytes) else piece.encode("latin-1")
            if charset:
                cs = charset
        lines.append("header %s %s %s" % (name, hx(raw), cs))
        if name not in ("Subject", "Bcc"):
            for n, a in email.utils.getaddresses([str(v)]):
                lines.append("address %s %s %s" % (name, hx(n.encode("latin-1")), a or "-"))
    for part in msg.walk():
        defects += len(part.defects) if part is not msg else 0
        if part.is_multipart():
            lines.append("multipart %s" % part.get_content_type())
            continue
        payload = part.get_payload(decode=True) or b""
        lines.append("part %s %s %s %s" % (part.get_content_type(), part.get_filename() or "-",
                                           part.get_content_charset() or "-", hx(payload)))
    lines.insert(0, "defects %d" % defects)
    for tool in ("munpack", "uudecode"):
        with tempfile.TemporaryDirectory() as d:
            # The tools read mail as a Unix mailbox keeps it: lines ended by LF.
            local = os.path.join(d, "message.txt")
            with open(local, "wb") as f:
                f.write(data.replace(b"\r\n", b"\n"))
            out_dir = os.path.join(d, "out")
            os.mkdir(out_dir)
            cmd = ["munpack", "-q", "-C", out_dir, local] if tool == "munpack" else ["uudecode", local]
            subprocess.run(cmd, cwd=out_dir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for f in sorted(os.listdir(out_dir)):
                lines.append("file %s %s %s" % (tool, f, hx(open(os.path.join(out_dir, f), "rb").read())))
    with open(out + ".tmp", "w") as f:
        f.write("\n".join(lines) + "\n")
    os.rename(out + ".tmp", out)


main()
