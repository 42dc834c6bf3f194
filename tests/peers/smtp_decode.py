"""Decodes mail attachments for the tests, independently of the program's encoders.

usage: smtp_decode.py mime MESSAGE OUTDIR   - every attachment part of a MIME message
       smtp_decode.py uu MESSAGE OUTDIR     - every "begin ... end" block of a text
       smtp_decode.py strict MESSAGE OUTDIR - a MIME message as today's mail readers take
                                              it (policy default)
Writes each attachment as OUTDIR/<n>.bin (n from 1, in message order) and prints one line
"<n> <filename> <content-type>" per attachment. The strict mode first prints
"SUBJECT <subject>", "FROM <from>", "TEXT <charset> <first line of the text part>",
"DEFECTS <count of defects found anywhere>" and "RAW8BIT <header lines with bytes above 127>".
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
    msg = email.message_from_bytes(data, policy=email.policy.default)
    defects = 0
    for part in msg.walk():
        defects += len(part.defects)
        for _, value in part.items():
            defects += len(getattr(value, "defects", ()))
    print("SUBJECT %s" % msg["subject"])
    print("FROM %s" % msg["from"])
    body = msg.get_body(preferencelist=("plain",))
    if body is not None:
        text = body.get_content()
        print("TEXT %s %s" % (body.get_content_charset(), text.splitlines()[0] if text else ""))
    print("DEFECTS %d" % defects)
    print("RAW8BIT %d" % raw8bit)
    for part in msg.iter_attachments():
        emit(part.get_filename(), part.get_content_type(), part.get_payload(decode=True))
elif mode == "uu":
    lines = data.split(b"\r\n") if b"\r\n" in data else data.split(b"\n")
    i = 0
    while i < len(lines):
        if lines[i].startswith(b"begin "):
            name = lines[i].split(b" ", 2)[2].decode("utf-8", "replace")
            out = b""
            i += 1
            while lines[i].strip() != b"end":
                line = lines[i]
                # Only the characters the count needs: the padding of the last group
                # may be any character.
                count = (line[0] - 32) & 63 if line else 0
                out += binascii.a2b_uu(line[:1 + (count * 4 + 2) // 3])
                i += 1
            emit(name, "-", out)
        i += 1
else:
    sys.exit("unknown mode " + mode)
