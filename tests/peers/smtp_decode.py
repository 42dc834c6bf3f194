"""Decodes mail attachments for the tests, independently of the program's encoders.

usage: smtp_decode.py mime MESSAGE OUTDIR   - every attachment part of a MIME message
       smtp_decode.py uu MESSAGE OUTDIR     - every "begin ... end" block of a text
       smtp_decode.py strict MESSAGE OUTDIR - a MIME message as today's mail readers take
                                              it (policy default)
Writes each attachment as OUTDIR/<n>.bin (n from 1, in message order) and prints one line
"<n> <filename> <content-type>" per attachment. The strict mode first prints
"SUBJECT <subject>", "FROM <from>", "TEXT <charset> <first line of the text part>",
"DEFECTS <count of defects found anywhere>", "RAW8BIT <header lines with bytes above 127>",
"EIGHTBIT <lines of the whole message with bytes above 127>", "DATE <seconds since the
epoch> <offset from UTC in seconds>" (or "DATE none"), "MESSAGEID <the header as it stands>"
and one line "PART <content-type> <charset or -> <filename or ->" per leaf part; it writes
the text part's decoded text as OUTDIR/body.txt (UTF-8, lines ended by LF), and takes the
attachments from the MIME parts and from the "begin ... end" blocks of the decoded text.
"""
import binascii
import email
import email.policy
import os
import sys

mode, message, outdir = sys.argv[1:4]
os.makedirs(outdir, exist_ok=True)
data = open(message, "rb").read()
n = 0


def uu_blocks(lines):
    """The "begin ... end" blocks of a list of byte lines: (name bytes, data) pairs."""
    i = 0
    while i < len(lines):
        if lines[i].startswith(b"begin "):
            name = lines[i].split(b" ", 2)[2]
            out = b""
            i += 1
            while lines[i].strip() != b"end":
                line = lines[i]
                # Only the characters the count needs: the padding of the last group
                # may be any character.
                count = (line[0] - 32) & 63 if line else 0
                out += binascii.a2b_uu(line[:1 + (count * 4 + 2) // 3])
                i += 1
            yield name, out
        i += 1


def emit(name, ctype, payload):
    global n
    n += 1
    with open(os.path.join(outdir, "%d.bin" % n), "wb") as f:
        f.write(payload)
    print("%d %s %s" % (n, name, ctype))


if mode == "mime":
    msg = email.message_from_bytes(data, policy=email.policy.compat32)
    for part in msg.walk():
        if part.get_content_disposition() == "attachment":
            emit(part.get_filename(), part.get_content_type(), part.get_payload(decode=True))
elif mode == "strict":
    head = data.split(b"\r\n\r\n", 1)[0]
    raw8bit = sum(1 for line in head.split(b"\r\n") if any(b > 127 for b in line))
    for part in email.message_from_bytes(data, policy=email.policy.compat32).walk():
        if part.get_content_disposition() == "attachment":
            for key in ("Content-Type", "Content-Disposition"):
                if any(ord(c) > 127 for c in str(part.get(key, ""))):
                    raw8bit += 1
    eightbit = sum(1 for line in data.split(b"\r\n") if any(b > 127 for b in line))
    msg = email.message_from_bytes(data, policy=email.policy.default)
    defects = 0
    for part in msg.walk():
        defects += len(part.defects)
        for _, value in part.items():
            defects += len(getattr(value, "defects", ()))
    print("SUBJECT %s" % msg["subject"])
    print("FROM %s" % msg["from"])
    body = msg.get_body(preferencelist=("plain",))
    text = ""
    if body is not None:
        text = body.get_content()
        print("TEXT %s %s" % (body.get_content_charset(), text.splitlines()[0] if text else ""))
    with open(os.path.join(outdir, "body.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(text.splitlines()) + ("\n" if text else ""))
    print("DEFECTS %d" % defects)
    print("RAW8BIT %d" % raw8bit)
    print("EIGHTBIT %d" % eightbit)
    date = msg["Date"]
    when = getattr(date, "datetime", None) if date is not None else None
    if when is not None and when.utcoffset() is not None:
        print("DATE %d %d" % (int(when.timestamp()), int(when.utcoffset().total_seconds())))
    else:
        print("DATE none")
    print("MESSAGEID %s" % (msg["Message-ID"] if msg["Message-ID"] is not None else "none"))
    for part in msg.walk():
        if not part.is_multipart():
            print("PART %s %s %s" % (part.get_content_type(), part.get_content_charset() or "-",
                                     part.get_filename() or "-"))
    for part in msg.iter_attachments():
        emit(part.get_filename(), part.get_content_type(), part.get_payload(decode=True))
    for name, out in uu_blocks([line.encode("utf-8") for line in text.splitlines()]):
        emit(name.decode("utf-8"), "-", out)
elif mode == "uu":
    lines = data.split(b"\r\n") if b"\r\n" in data else data.split(b"\n")
    for name, out in uu_blocks(lines):
        emit(name.decode("utf-8", "replace"), "-", out)
else:
    sys.exit("unknown mode " + mode)
