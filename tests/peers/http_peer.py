"""HTTP peer for the tests: serves ROOT on 127.0.0.1, port 0. Prints "PORT <n>"."""
import functools
import http.server
import sys

root = sys.argv[1]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=root)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
