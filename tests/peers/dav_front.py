#!/usr/bin/python3
"""A WebDAV server that lies about its uploads, for the tests (standard library only).

Usage: dav_front.py UPSTREAM_PORT CONTROL_DIR

Listens on 127.0.0.1 on a free port and prints "READY <port>" once it accepts connections. Every request
goes on to the real WebDAV server on 127.0.0.1:UPSTREAM_PORT (its Host and Destination headers naming that
server) and its answer comes back unchanged; every answer closes the connection.

While a file of these names lies in CONTROL_DIR, a PUT of a data file (any name not beginning "index.dat")
is answered "201 Created" as a full or broken server does:
  put-nothing   and not passed on: nothing is stored
  put-half      and only the first half of its body is passed on
While a file "overwrite-ignored" lies there, a MOVE goes on without its Overwrite header, so the server
replaces what is at the target, as a server ignoring that header does. While a file "read-after-move-fails"
lies there, the first GET after a MOVE that passed is answered "500 Internal Server Error" (a blip).
While a file "if-match-ignored" lies there, the If-Match and If-None-Match headers are dropped before a
request goes on, as nginx and rclone serve webdav ignore them.
While a file "delay" lies there (holding a number of milliseconds), every request waits that long before it
is passed on, as on a server far away. While a file "throttle" lies there (holding a number of bytes), the
body of a request is read and its answer passed back at that many bytes a second, as on a slow line; once
one of them has gone on for a second, the front makes a file "throttled". While a file "stop-after" lies there (holding a regular expression),
the first request whose first line matches it is passed on and answered, and the front makes a file
"stopped": from then on every request waits unanswered, and ends without being passed on once "stopped" is
gone, so a client killed meanwhile stopped exactly after that request. The first line of every request goes
into CONTROL_DIR/requests.log.

While a file "cut-put-held" lies there, the body of a PUT goes on to the server as it comes. When its client goes
before the body is complete, the server is left writing what came, as a busy server that has not yet seen the
connection end: the front makes a file "cut-held" and keeps its connection to the server open until the server
has refused a request of the same target (423 Locked, or 500 and above) and that answer has gone back, or until a
file "cut-release" lies there. Then it ends the body short, waits for the server's answer to the PUT (so the
server is done with the file) and makes a file "cut-released" holding that answer's first line, or "no answer".

The file "fail" of front_common.py fails one request as on a real network:
  lose   it is passed on and done, and the connection is closed before its answer comes back
  error  it is answered "503 Service Unavailable" and not passed on
  cut    the connection is closed before it is passed on
"""

import os
import re
import socket
import socketserver
import sys
import threading
import time

import front_common

upstream_port = None
control_dir = None
# The targets of the cut PUTs the server still writes, each with the event that lets it go.
held_cuts = {}
held_cuts_lock = threading.Lock()


def lying(name):
    return os.path.exists(os.path.join(control_dir, name))


def throttle():
    """The bytes a second of the file "throttle", 0 while there is none."""
    try:
        with open(os.path.join(control_dir, "throttle")) as f:
            return max(int(f.read().strip() or "0"), 0)
    except (FileNotFoundError, ValueError):
        return 0


class Handler(socketserver.BaseRequestHandler):
    def read_request(self):
        data = b""
        while b"\r\n\r\n" not in data:
            piece = self.request.recv(65536)
            if not piece:
                return None, None
            data += piece
        head, _, body = data.partition(b"\r\n\r\n")
        m = re.search(rb"\r\ncontent-length:\s*(\d+)", head, re.IGNORECASE)
        length = int(m.group(1)) if m else 0
        self.length = length
        self.streamed = head.startswith(b"PUT ") and lying("cut-put-held")
        if self.streamed:
            return head, body
        while len(body) < length:
            rate = throttle()
            piece = self.request.recv(max(rate // 10, 1) if rate else 65536)
            if not piece:
                # The client went before its body was complete: as a real server, nothing of it is done.
                return None, None
            body += piece
            if rate:
                self.slowed(len(body), rate)
        return head, body

    def slowed(self, done, rate):
        """The pause of a throttled transfer after done bytes."""
        if done > rate:
            open(os.path.join(control_dir, "throttled"), "w").close()
        time.sleep(0.1)

    def answer(self, piece):
        """Passes a piece of the answer back, at the pace of the file "throttle"."""
        while piece:
            rate = throttle()
            step = max(rate // 10, 1) if rate else len(piece)
            self.request.sendall(piece[:step])
            piece = piece[step:]
            self.answered += step
            if rate:
                self.slowed(self.answered, rate)

    def created(self):
        self.request.sendall(b"HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")

    def handle(self):
        self.answered = 0
        self.streamed = False
        try:
            head, body = self.read_request()
            if head is None:
                return
            lines = head.split(b"\r\n")
            method, target = lines[0].split(b" ")[:2]
            with open(os.path.join(control_dir, "requests.log"), "ab") as log:
                log.write(lines[0] + b"\n")
            if lying("stopped"):
                while lying("stopped"):
                    time.sleep(0.02)
                return
            failure = self.server.fail.failure_of(lines[0])
            if failure == "cut":
                front_common.gap(control_dir)
                return
            if failure == "error":
                front_common.gap(control_dir)
                self.request.sendall(
                    b"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                return
            if failure == "hold" and not self.server.fail.hold():
                return
            stop = None
            try:
                with open(os.path.join(control_dir, "stop-after"), "rb") as f:
                    stop = re.compile(f.read())
            except FileNotFoundError:
                pass
            name = target.rsplit(b"/", 1)[-1]
            if method == b"PUT" and not name.startswith(b"index.dat"):
                if lying("put-nothing"):
                    self.created()
                    return
                if lying("put-half"):
                    body = body[: len(body) // 2]
            if method == b"GET" and lying("moved"):
                os.remove(os.path.join(control_dir, "moved"))
                self.request.sendall(
                    b"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                return
            try:
                with open(os.path.join(control_dir, "delay")) as f:
                    time.sleep(int(f.read().strip() or "0") / 1000.0)
            except (FileNotFoundError, ValueError):
                pass
            own = ("127.0.0.1:%d" % self.server.server_address[1]).encode()
            real = ("127.0.0.1:%d" % upstream_port).encode()
            out = [lines[0]]
            for line in lines[1:]:
                key = line.split(b":", 1)[0].strip().lower()
                if key in (b"connection", b"keep-alive"):
                    continue
                if key == b"overwrite" and method == b"MOVE" and lying("overwrite-ignored"):
                    continue
                if key in (b"if-match", b"if-none-match") and lying("if-match-ignored"):
                    continue
                if key == b"content-length":
                    line = b"Content-Length: %d" % (self.length if self.streamed else len(body))
                if key in (b"host", b"destination"):
                    line = line.replace(own, real)
                out.append(line)
            out.append(b"Connection: close")
            if self.streamed:
                self.stream_put(target, b"\r\n".join(out) + b"\r\n\r\n", body)
                return
            with held_cuts_lock:
                cut = held_cuts.get(target)
            with socket.create_connection(("127.0.0.1", upstream_port)) as server:
                server.sendall(b"\r\n".join(out) + b"\r\n\r\n" + body)
                if failure == "lose":
                    # The server has done it once its answer is complete; the client never hears of it.
                    while server.recv(65536):
                        pass
                    front_common.gap(control_dir)
                    return
                first = True
                refused = False
                while True:
                    piece = server.recv(65536)
                    if not piece:
                        break
                    if first and method == b"MOVE" and lying("read-after-move-fails") and piece[9:10] == b"2":
                        open(os.path.join(control_dir, "moved"), "w").close()
                    # Stopped before the client has the answer, so its next request is held.
                    if first and stop is not None and stop.search(lines[0]):
                        open(os.path.join(control_dir, "stopped"), "w").close()
                    if first and (piece[9:12] == b"423" or piece[9:10] == b"5"):
                        refused = True
                    first = False
                    self.answer(piece)
                if cut is not None and refused:
                    cut.set()
        except (ConnectionError, OSError):
            pass

    def stream_put(self, target, head, body):
        """Passes a PUT on as its body comes (see "cut-put-held" above)."""
        refused = threading.Event()
        with socket.create_connection(("127.0.0.1", upstream_port)) as server:
            server.sendall(head + body)
            sent = len(body)
            while sent < self.length:
                try:
                    piece = self.request.recv(65536)
                except (ConnectionError, OSError):
                    piece = b""
                if not piece:
                    break
                server.sendall(piece)
                sent += len(piece)
            cut = sent < self.length
            if cut:
                with held_cuts_lock:
                    held_cuts[target] = refused
                open(os.path.join(control_dir, "cut-held"), "w").close()
                while not refused.wait(0.01) and not lying("cut-release"):
                    pass
                with held_cuts_lock:
                    held_cuts.pop(target, None)
                server.shutdown(socket.SHUT_WR)
            answer = b""
            while True:
                piece = server.recv(65536)
                if not piece:
                    break
                answer += piece
                if not cut:
                    self.answer(piece)
            if cut:
                # Whole when it is seen: written aside first.
                released = os.path.join(control_dir, "cut-released")
                with open(released + "~", "wb") as f:
                    f.write((answer.split(b"\r\n", 1)[0] or b"no answer") + b"\n")
                os.replace(released + "~", released)


def main():
    global upstream_port, control_dir
    upstream_port, control_dir = int(sys.argv[1]), sys.argv[2]
    front_common.serve(Handler)


if __name__ == "__main__":
    main()
