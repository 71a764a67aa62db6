#!/usr/bin/python3
"""An SMTP server that never stops talking, for the tests of the mail client's bounds, on 127.0.0.1.

Greets, then answers EHLO with "250-" lines without end (until the client goes or after a few hundred
megabytes). Prints "READY" when it listens; ends on SIGTERM or when its standard input closes.
"""
import argparse
import socketserver
import sys
import threading


class Talker(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.sendall(b"220 endless ESMTP\r\n")
        line = b""
        while not line.endswith(b"\r\n"):
            data = self.request.recv(1024)
            if not data:
                return
            line += data
        block = b"250-" + b"x" * 70 + b"\r\n"
        block *= 1000
        try:
            for _ in range(5000):
                self.request.sendall(block)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    args = parser.parse_args()
    server = Server(("127.0.0.1", args.port), Talker)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("READY", flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
