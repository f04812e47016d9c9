#!/usr/bin/env python3
"""A plain HTTP/1.1 server in keep-alive mode for the keep-alive connection's tests.

Prints its port on the first line, then answers until its standard input closes: POST /echo
with "echo:" and the body, GET /ping with "pong". Requests on one connection are read from one
buffered stream, so pipelined requests that arrive together are all answered, in order.
"""
import http.server
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self, body):
        self.send_response(200)
        self.send_header("Content-Type", "application/x-protobuf")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.answer(b"echo:" + self.rfile.read(length))

    def do_GET(self):
        self.answer(b"pong")

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
server.shutdown()
