"""DNS peer for the tests: a UDP server on 127.0.0.1, port 0, with canned replies.

usage: dns_peer.py
Prints "PORT <n>", then "Q <name> <qtype>" for every question it receives, in order.
Replies by question name (case ignored):
  pref.example.test     three MX answers, preferences 20, 10, 10 (names compressed)
  full.example.test     two MX answers, preferences 30 and 5, every name written out
  cname.example.test    a CNAME answer first, then an MX answer
  nx.example.test       NXDOMAIN
  servfail.example.test SERVFAIL
  loop.example.test     an MX answer whose exchange name points at itself
  trunc.example.test    two answers announced, the datagram cut inside the second (TC set)
  big.example.test      a reply of more than 255 bytes whose third exchange points past 255
  wrongid.example.test  first a reply with another identifier, then the right one
  stranger.example.test first a reply without the response flag, then the right one
  silent.example.test   no reply at all
  base.test             one MX answer, mx.base.test
  local.test            one MX answer, localhost
  anything else         no error, no answers
"""
import socket
import struct
import sys

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("127.0.0.1", 0))
print("PORT %d" % sock.getsockname()[1], flush=True)


def labels(name):
    out = b""
    for label in name.split("."):
        out += bytes([len(label)]) + label.encode()
    return out


def name_bytes(name):
    return labels(name) + b"\0"


def header(qid, ancount, rcode=0, tc=False):
    flags = 0x8180 | rcode | (0x0200 if tc else 0)
    return struct.pack(">HHHHHH", qid, flags, 1, ancount, 0, 0)


def rr(owner, rtype, rdata, ttl=300):
    return owner + struct.pack(">HHIH", rtype, 1, ttl, len(rdata)) + rdata


def mx(owner, preference, exchange):
    return rr(owner, 15, struct.pack(">H", preference) + exchange)


PTR_QNAME = b"\xc0\x0c"  # the question's name


def reply_for(qid, qname, question):
    name = qname.lower()
    if name == "pref.example.test":
        # "example.test" inside the question starts at 12 + 1 + len("pref")
        suffix = struct.pack(">H", 0xC000 | (12 + 1 + len("pref")))
        answers = [mx(PTR_QNAME, 20, labels("mx20") + suffix),
                   mx(PTR_QNAME, 10, labels("mx10a") + suffix),
                   mx(PTR_QNAME, 10, labels("mx10b") + suffix)]
        return header(qid, 3) + question + b"".join(answers)
    if name == "full.example.test":
        answers = [mx(name_bytes(qname), 30, name_bytes("b.mail.test")),
                   mx(name_bytes(qname), 5, name_bytes("a.mail.test"))]
        return header(qid, 2) + question + b"".join(answers)
    if name == "cname.example.test":
        answers = [rr(PTR_QNAME, 5, name_bytes("real.example.test")),
                   mx(name_bytes("real.example.test"), 10, name_bytes("mx.real.example.test"))]
        return header(qid, 2) + question + b"".join(answers)
    if name == "nx.example.test":
        return header(qid, 0, rcode=3) + question
    if name == "servfail.example.test":
        return header(qid, 0, rcode=2) + question
    if name == "loop.example.test":
        start = 12 + len(question)
        # owner (2) + type/class/ttl/rdlength (10) + preference (2): the exchange begins here
        exchange_at = start + 2 + 10 + 2
        answer = mx(PTR_QNAME, 10, struct.pack(">H", 0xC000 | exchange_at))
        return header(qid, 1) + question + answer
    if name == "trunc.example.test":
        answers = [mx(PTR_QNAME, 10, name_bytes("first.example.test")),
                   mx(PTR_QNAME, 20, name_bytes("second.example.test"))]
        whole = header(qid, 2, tc=True) + question + b"".join(answers)
        return whole[:-9]
    if name == "big.example.test":
        # a long first exchange pushes the second one past offset 255; the third points there
        padding = ".".join(["l%02d" % i + "x" * 56 for i in range(3)]) + ".pad.example.test"
        prefix = header(qid, 3) + question
        first = mx(PTR_QNAME, 60, name_bytes(padding))
        far_at = len(prefix) + len(first) + 2 + 10 + 2
        assert far_at > 255
        second = mx(PTR_QNAME, 50, name_bytes("far.example.test"))
        third = mx(PTR_QNAME, 1, labels("near") + struct.pack(">H", 0xC000 | far_at))
        return prefix + first + second + third
    if name == "base.test":
        return header(qid, 1) + question + mx(PTR_QNAME, 10, name_bytes("mx.base.test"))
    if name == "local.test":
        return header(qid, 1) + question + mx(PTR_QNAME, 10, name_bytes("localhost"))
    return header(qid, 0) + question


while True:
    data, peer = sock.recvfrom(4096)
    if len(data) < 17:
        continue
    qid = struct.unpack(">H", data[:2])[0]
    pos = 12
    parts = []
    while data[pos] != 0:
        n = data[pos]
        parts.append(data[pos + 1:pos + 1 + n].decode("latin-1"))
        pos += 1 + n
    qname = ".".join(parts)
    qtype = struct.unpack(">H", data[pos + 1:pos + 3])[0]
    question = data[12:pos + 5]
    print("Q %s %d" % (qname, qtype), flush=True)
    lname = qname.lower()
    if lname == "silent.example.test":
        continue
    if lname == "wrongid.example.test":
        sock.sendto(header(qid ^ 0x5A5A, 1) + question + mx(PTR_QNAME, 1, name_bytes("wrong.example.test")), peer)
        sock.sendto(header(qid, 1) + question + mx(PTR_QNAME, 1, name_bytes("right.example.test")), peer)
        continue
    if lname == "stranger.example.test":
        query_like = struct.pack(">HHHHHH", qid, 0x0100, 1, 1, 0, 0)
        sock.sendto(query_like + question + mx(PTR_QNAME, 1, name_bytes("wrong.example.test")), peer)
        sock.sendto(header(qid, 1) + question + mx(PTR_QNAME, 1, name_bytes("right.example.test")), peer)
        continue
    sock.sendto(reply_for(qid, qname, question), peer)
