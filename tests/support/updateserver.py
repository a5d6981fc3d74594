#!/usr/bin/env python3
"""A small HTTPS server for the update tests, on 127.0.0.1 only.

Serves the files of --root with the certificate given. Prints "PORT n" once it listens,
"CONNECTION" for every connection it accepts and "GET path status" for every request.
Ends when its standard input closes (the test that started it has gone).
--user/--password demand basic authentication. --stall accepts connections and never
answers (no TLS handshake either); it reads and drops what the client sends and prints
"CLOSED" when a client closes its connection.
"""
import argparse
import base64
import functools
import os
import http.server
import selectors
import socket
import ssl
import sys
import threading


def end_with_parent():
    # The test holds our standard input open; when it goes away, however it ends, so do we.
    sys.stdin.read()
    os._exit(0)


def main():
    threading.Thread(target=end_with_parent, daemon=True).start()
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--stall", action="store_true")
    parser.add_argument("--redirect", default="",
                        help="answer GET /moved/REST with a redirect to this address + REST")
    args = parser.parse_args()

    if args.stall:
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        print("PORT", listener.getsockname()[1], flush=True)
        watched = selectors.DefaultSelector()
        watched.register(listener, selectors.EVENT_READ)
        while True:
            for key, _ in watched.select():
                if key.fileobj is listener:
                    conn, _ = listener.accept()
                    watched.register(conn, selectors.EVENT_READ)
                    print("CONNECTION", flush=True)
                    continue
                try:
                    data = key.fileobj.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    watched.unregister(key.fileobj)
                    key.fileobj.close()
                    print("CLOSED", flush=True)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    expected = ""
    if args.user:
        expected = "Basic " + base64.b64encode(f"{args.user}:{args.password}".encode()).decode()

    class Handler(http.server.SimpleHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *fargs):
            pass

        def log_request(self, code="-", size="-"):
            print("GET", self.path, code, flush=True)

        def do_GET(self):
            if args.redirect and self.path.startswith("/moved/"):
                self.send_response(302)
                self.send_header("Location", args.redirect + self.path[len("/moved/"):])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if expected and self.headers.get("Authorization", "") != expected:
                self.send_response(401)
                self.send_header("WWW-Authenticate", 'Basic realm="update"')
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            super().do_GET()

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        def get_request(self):
            conn, addr = self.socket.accept()
            print("CONNECTION", flush=True)
            return context.wrap_socket(conn, server_side=True, do_handshake_on_connect=False), addr

        def handle_error(self, request, client_address):
            print("ERROR", sys.exc_info()[1], flush=True)

    server = Server(("127.0.0.1", 0), functools.partial(Handler, directory=args.root))
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
