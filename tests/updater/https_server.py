#!/usr/bin/env python3
"""A small HTTPS server for the updater tests, on 127.0.0.1 only.

Answers GET requests from routes.json in the served folder, read afresh for
each request: {"/path": {"status": 200, "file": "name", "headers": {...}}}.
A route without "file" has an empty body; one with "no_length"
announces no length and ends the body by closing the connection. A route
with "stall" accepts the request and never answers; one with "trickle" (bytes
per second) answers 200 without a length and sends the body that slowly, for
ever. Every request is appended to the
log file as one JSON line with its path and headers. The chosen port is
written to the port file once the server listens.
"""

import argparse
import http.server
import json
import os
import ssl
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    options = parser.parse_args()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, format, *args):
            pass

        def do_GET(self):
            with open(options.log, "a") as log:
                log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
            with open(os.path.join(options.root, "routes.json")) as f:
                routes = json.load(f)
            route = routes.get(self.path, {"status": 404})
            if route.get("stall"):
                while True:
                    time.sleep(3600)
            if route.get("trickle"):
                self.send_response(200)
                self.send_header("Connection", "close")
                self.end_headers()
                while True:
                    self.wfile.write(b"x" * route["trickle"])
                    self.wfile.flush()
                    time.sleep(1)
            body = b""
            if "file" in route:
                with open(os.path.join(options.root, route["file"]), "rb") as f:
                    body = f.read()
            self.send_response(route["status"])
            headers = route.get("headers", {})
            for name, value in headers.items():
                self.send_header(name, value)
            if route.get("no_length"):
                self.send_header("Connection", "close")
                self.close_connection = True
            elif route["status"] != 204 and "Content-Length" not in headers:
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if route["status"] != 204:
                self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    temporary = options.port_file + ".part"
    with open(temporary, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(temporary, options.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
