"""SMTP peer for the tests: aiosmtpd on 127.0.0.1, port 0.

usage: smtp_peer.py SPOOL MODE USER PASSWORD CERTDIR [GREETING_DELAY [READ_RATE]]
MODE: plain | starttls | tls | silent. With USER, AUTH LOGIN/PLAIN is offered and required.
CERTDIR holds server.crt and server.key for the TLS modes.
Each message is stored as SPOOL/<n>.eml with an envelope header block.
A recipient whose address begins with "reject" is refused with 550; a message to a
recipient beginning with "full" is refused with 452 after its data; to a recipient
beginning with "stall" the data is taken and never answered; to a recipient beginning
with "late<N>" the message is stored and its data answered N seconds later.
"silent" accepts connections and never says a word (for time-outs).
GREETING_DELAY (seconds, plain mode): each connection is accepted at once and only
handed to the server, whose greeting then follows, after that long.
READ_RATE (bytes a second, plain mode): what the client sends is read no faster than that,
through a small receive buffer, so that the rest waits on the client's side.
Prints "PORT <n>".
"""
import asyncio
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

spool, mode, user, password, certdir, greeting_delay, read_rate = (sys.argv[1:8] + [""] * 7)[:7]
os.makedirs(spool, exist_ok=True)
counter = [0]


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("reject"):
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if any(r.lower().startswith("full") for r in envelope.rcpt_tos):
            return "452 4.3.1 Insufficient system storage"
        if any(r.lower().startswith("stall") for r in envelope.rcpt_tos):
            await asyncio.sleep(3600)
        counter[0] += 1
        path = os.path.join(spool, "%d.eml" % counter[0])
        with open(path + ".part", "wb") as f:
            f.write(b"X-Envelope-From: " + envelope.mail_from.encode() + b"\r\n")
            for rcpt in envelope.rcpt_tos:
                f.write(b"X-Envelope-To: " + rcpt.encode() + b"\r\n")
            f.write(envelope.original_content or envelope.content)
        os.replace(path + ".part", path)
        for r in envelope.rcpt_tos:
            late = r.lower()
            if late.startswith("late"):
                digits = late[4:].split("@")[0]
                await asyncio.sleep(float(digits or "0"))
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user \
        and auth_data.password.decode() == password
    # handled=False: the server answers a refusal with its own 535.
    return AuthResult(success=ok, handled=False)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


if mode == "silent":
    import signal
    import threading

    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    held = []

    def accept_forever():
        while True:
            conn, _ = listener.accept()
            held.append(conn)  # kept open, never answered

    threading.Thread(target=accept_forever, daemon=True).start()
    print("PORT %d" % listener.getsockname()[1], flush=True)
    signal.sigwait({signal.SIGTERM, signal.SIGINT})
    sys.exit(0)

kwargs = {}
context = None
if mode in ("starttls", "tls"):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(os.path.join(certdir, "server.crt"), os.path.join(certdir, "server.key"))
if user:
    kwargs.update(authenticator=authenticator, auth_required=True, auth_require_tls=False)
if mode == "starttls":
    kwargs.update(tls_context=context, require_starttls=False)
if mode == "tls":
    kwargs.update(ssl_context=context)

port = free_port()
controller = Controller(Handler(), hostname="127.0.0.1", port=port, ready_timeout=10, **kwargs)
controller.start()
if greeting_delay or read_rate:
    import threading
    import time

    rate = int(read_rate or "0")

    def pipe(src, dst, limit=0):
        try:
            while True:
                if limit:
                    # A tenth of a second's worth at a time.
                    data = src.recv(max(1, limit // 10))
                    time.sleep(0.1)
                else:
                    data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    backend = port

    def delayed(conn):
        time.sleep(float(greeting_delay or "0"))
        try:
            upstream = socket.create_connection(("127.0.0.1", backend))
        except OSError:
            conn.close()
            return
        threading.Thread(target=pipe, args=(upstream, conn), daemon=True).start()
        pipe(conn, upstream, rate)

    front = socket.socket()
    if rate:
        front.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
    front.bind(("127.0.0.1", 0))
    front.listen(8)

    def accept_forever():
        while True:
            conn, _ = front.accept()
            threading.Thread(target=delayed, args=(conn,), daemon=True).start()

    threading.Thread(target=accept_forever, daemon=True).start()
    port = front.getsockname()[1]
print("PORT %d" % port, flush=True)
try:
    asyncio.get_event_loop_policy()
    import signal
    signal.sigwait({signal.SIGTERM, signal.SIGINT})
finally:
    controller.stop()
