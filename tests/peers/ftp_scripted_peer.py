"""A scripted FTP peer for the tests: plays a fixed script on one control connection.

usage: ftp_scripted_peer.py SCRIPT.json
Prints "PORT <n>" once listening, then one line per event:
  RECV <command line>        a command the client sent
  DATA <bytes> <sha256>      what a data connection brought (data_recv_all)
  CONNECT_OK / CONNECT_FAIL <reason> / CONNECT_CLOSED
  CLIENT_CLOSED              the client closed the control connection
  DONE                       the script ran to its end
  ERROR <text>               the script could not go on

Each step of the script is an object with one of these keys:
  send: text                 sent as it stands on the control connection ("{pasv}" is
                             replaced by the numbers of the data listener, "{pasv_port}"
                             by its port)
  sleep: seconds
  expect: prefix             read one command line; it must start with the prefix
  pasv_listen: "a,b,c,d"     open a data listener on 127.0.0.1; the address shown in
                             "{pasv}" is the one given here
  data_accept: seconds       accept the data connection
  data_send: {"text": t} or {"size": n, "seed": s}
  data_close: true
  data_recv_all: seconds     read the data connection to its end
  data_recv: n               read n bytes of the data connection (fewer when it ends)
  port_connect: {"from": address, "send": n} connect to the address of the last PORT
                             command from the given local address; send n bytes when
                             connected (0: none); the connection is kept as the data
                             connection when it is accepted
  expect_closed: seconds     wait for the client to close the control connection
  close: true                close the control connection
"""
import hashlib
import json
import random
import socket
import sys
import time

script = json.load(open(sys.argv[1]))
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(1)
print("PORT %d" % listener.getsockname()[1], flush=True)

listener.settimeout(30)
control, _ = listener.accept()
control.settimeout(30)
pending = b""
data_listener = None
data = None
pasv_text = ""
last_port = None


def say(text):
    print(text, flush=True)


def read_line():
    global pending
    while b"\n" not in pending:
        chunk = control.recv(4096)
        if not chunk:
            raise EOFError("control connection closed")
        pending += chunk
    line, pending = pending.split(b"\n", 1)
    return line.rstrip(b"\r").decode("utf-8", "replace")


def payload(spec):
    if "text" in spec:
        return spec["text"].encode("utf-8")
    rnd = random.Random(spec.get("seed", 1))
    return bytes(rnd.getrandbits(8) for _ in range(spec["size"]))


try:
    for step in script:
        if "send" in step:
            text = step["send"].replace("{pasv}", pasv_text)
            if data_listener is not None:
                text = text.replace("{pasv_port}", str(data_listener.getsockname()[1]))
            control.sendall(text.encode("utf-8"))
        elif "sleep" in step:
            time.sleep(step["sleep"])
        elif "expect" in step:
            line = read_line()
            say("RECV " + line)
            if not line.startswith(step["expect"]):
                say("ERROR expected %s" % step["expect"])
                break
            if line.startswith("PORT "):
                nums = [int(x) for x in line[5:].split(",")]
                last_port = (".".join(str(n) for n in nums[:4]), nums[4] * 256 + nums[5])
        elif "pasv_listen" in step:
            data_listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            data_listener.bind(("127.0.0.1", 0))
            data_listener.listen(4)
            port = data_listener.getsockname()[1]
            pasv_text = "%s,%d,%d" % (step["pasv_listen"], port // 256, port % 256)
        elif "data_accept" in step:
            data_listener.settimeout(step["data_accept"])
            data, peer = data_listener.accept()
            data.settimeout(30)
            say("DATA_FROM %s" % peer[0])
        elif "data_send" in step:
            data.sendall(payload(step["data_send"]))
        elif "data_close" in step:
            data.close()
            data = None
        elif "data_recv_all" in step:
            data.settimeout(step["data_recv_all"])
            got = b""
            while True:
                chunk = data.recv(65536)
                if not chunk:
                    break
                got += chunk
            say("DATA %d %s" % (len(got), hashlib.sha256(got).hexdigest()))
        elif "data_recv" in step:
            got = b""
            while len(got) < step["data_recv"]:
                chunk = data.recv(min(65536, step["data_recv"] - len(got)))
                if not chunk:
                    break
                got += chunk
            say("DATA %d %s" % (len(got), hashlib.sha256(got).hexdigest()))
        elif "port_connect" in step:
            spec = step["port_connect"]
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.settimeout(5)
            try:
                s.bind((spec.get("from", "127.0.0.1"), 0))
                s.connect(last_port)
            except OSError as e:
                say("CONNECT_FAIL %s" % e.__class__.__name__)
                s.close()
                continue
            # An accepted connection stays open; a refused one is closed by the client.
            s.settimeout(spec.get("wait", 0.5))
            try:
                closed = s.recv(1, socket.MSG_PEEK) == b""
            except socket.timeout:
                closed = False
            except OSError:
                closed = True
            if closed:
                say("CONNECT_CLOSED")
                s.close()
            else:
                say("CONNECT_OK")
                s.settimeout(30)
                data = s
        elif "expect_closed" in step:
            control.settimeout(step["expect_closed"])
            try:
                while True:
                    chunk = control.recv(4096)
                    if not chunk:
                        say("CLIENT_CLOSED")
                        break
                    pending += chunk
            except socket.timeout:
                say("ERROR client kept the connection")
            except OSError:
                say("CLIENT_CLOSED")
        elif "close" in step:
            control.close()
    else:
        say("DONE")
except Exception as e:  # the test reads what happened from the output
    say("ERROR %s %s" % (e.__class__.__name__, e))
time.sleep(0.2)
