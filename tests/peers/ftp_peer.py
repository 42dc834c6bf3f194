"""FTP peer for the tests: pyftpdlib on 127.0.0.1, port 0.

usage: ftp_peer.py ROOT USER PASSWORD [--active-ok]
Prints "PORT <n>" once listening.
"""
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, user, password = sys.argv[1:4]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
handler = FTPHandler
handler.authorizer = authorizer
handler.passive_ports = None
handler.permit_foreign_addresses = False
server = FTPServer(("127.0.0.1", 0), handler)
print("PORT %d" % server.socket.getsockname()[1], flush=True)
server.serve_forever(timeout=0.2)
