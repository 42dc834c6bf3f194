"""Decodes mail attachments for the tests, independently of the program's encoders.

usage: smtp_decode.py mime MESSAGE OUTDIR   - every attachment part of a MIME message
       smtp_decode.py uu MESSAGE OUTDIR     - every "begin ... end" block of a text
Writes each attachment as OUTDIR/<n>.bin (n from 1, in message order) and prints one line
"<n> <filename> <content-type>" per attachment.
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
