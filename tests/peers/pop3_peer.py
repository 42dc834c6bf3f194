"""Scripted POP3 peer for the tests (log-in only): a TCP server on 127.0.0.1, port 0.

usage: pop3_peer.py USER PASSWORD [MODE]
MODE: ok (default)  +OK to the greeting, USER, PASS (when it matches) and QUIT
      user-err      -ERR to USER
      silent        accepts connections and never says a word
A wrong password gets "-ERR [AUTH] Invalid login". Prints "PORT <n>", then
"C <command line>" for every line a client sends, in order.
"""
import signal
import socket
import sys
import threading

user, password = sys.argv[1], sys.argv[2]
mode = sys.argv[3] if len(sys.argv) > 3 else "ok"

listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print("PORT %d" % listener.getsockname()[1], flush=True)
lock = threading.Lock()
held = []


def serve(conn):
    if mode == "silent":
        held.append(conn)
        return
    f = conn.makefile("rb")
    conn.sendall(b"+OK POP3 test peer ready\r\n")
    authorised_user = None
    try:
        for raw in f:
            line = raw.rstrip(b"\r\n").decode("latin-1")
            with lock:
                print("C " + line, flush=True)
            verb, _, arg = line.partition(" ")
            verb = verb.upper()
            if verb == "USER":
                if mode == "user-err":
                    conn.sendall(b"-ERR no such mailbox\r\n")
                else:
                    authorised_user = arg
                    conn.sendall(b"+OK send your password\r\n")
            elif verb == "PASS":
                if authorised_user == user and arg == password:
                    conn.sendall(b"+OK maildrop locked and ready\r\n")
                else:
                    conn.sendall(b"-ERR [AUTH] Invalid login\r\n")
            elif verb == "QUIT":
                conn.sendall(b"+OK bye\r\n")
                break
            else:
                conn.sendall(b"-ERR unknown command\r\n")
    finally:
        conn.close()


def accept_forever():
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


threading.Thread(target=accept_forever, daemon=True).start()
signal.sigwait({signal.SIGTERM, signal.SIGINT})
