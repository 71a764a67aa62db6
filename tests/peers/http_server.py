#!/usr/bin/python3
"""HTTP server for the HTTP client tests (standard library only).

Usage: http_server.py RECORD_DIR [--port N] [--tls CERT KEY]

Listens on 127.0.0.1 (port 0 picks a free one) and prints "READY <port>" once it accepts connections.
Every request's exact bytes (request line, headers and body) are written to RECORD_DIR/NNNN.req, numbered
from 0001 in the order they arrive, before the answer goes out. Every answer ends by closing the connection.

Paths (a request in absolute form, as through a proxy, is served by its path):
  /plain                 200 with Content-Length
  /nolength              200 without Content-Length and without chunking; the close ends the body
  /chunked               chunked body, sizes, data and line ends split across writes
  /continue              "100 Continue" before the real answer
  /duplicate             the header X-Twice twice ("first", then "second")
  /status/NNN            status NNN with the reason "Reason NNN" (302 also sends Location: /plain)
  /echo                  200 with the request body as the answer's body
  /slow                  the header, then silence for 30 seconds (or until the client goes)
  /close                 closes without any answer
  /short                 announces 100 bytes of body, sends 10 and closes
  /short/N               announces N bytes of body (4 GiB and more too), sends 10 and closes
  /basic/...             Basic with anna:geheim, else 401 and a Basic challenge
  /redirect?to=URL       302 to URL (taken as it stands after "to=")
  /size/N                200 with a body of N bytes
  /size/N/SSS            status SSS with a body of N bytes (an error page larger than the file asked for)
Hostile answers, each sent until the client gives up (at most a few hundred megabytes):
  /hostile/header-line   a header line without end
  /hostile/headers       header lines without end
  /hostile/body          a body without length and without end (with any query, as a server script)
  /hostile/chunk-size    a chunked body whose size line never ends
  /hostile/drip          a body of one byte every 0.2 seconds
  /hostile/propfind      a multi-status answer whose names would leave the folder
  /hostile/listing/      a chunked multi-status answer of a folder that lists files without end
  /hostile/failing/      a folder with a.txt and sub/b.txt whose sub/ answers 500 once a file "fail-sub"
                         lies in the record folder
  /digest/VARIANT/...    Digest with anna:geheim, else 401 and a challenge: VARIANT md5last (algorithm=MD5
                         last), md5comma (algorithm=MD5, followed by more), sha1comma (unquoted SHA1 and a
                         comma), sha1quoted ("SHA1"), noqop (no qop), tricky (a realm with a comma and the word
                         nonce inside). The response is checked with hashlib against the uri sent.
"""

import hashlib
import os
import re
import secrets
import socket
import socketserver
import ssl
import sys
import threading
import time
import base64

USER = "anna"
PASSWORD = "geheim"
REALM = "vusk test"

record_dir = None
record_lock = threading.Lock()
record_count = 0


def record(raw):
    global record_count
    with record_lock:
        record_count += 1
        name = os.path.join(record_dir, "%04d.req" % record_count)
        with open(name + ".tmp", "wb") as f:
            f.write(raw)
        os.replace(name + ".tmp", name)


def parse_params(text):
    params = {}
    for m in re.finditer(r'(\w+)\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^\s,]+))', text):
        value = m.group(2) if m.group(2) is not None else m.group(3)
        params[m.group(1).lower()] = re.sub(r"\\(.)", r"\1", value)
    return params


# variant: (challenge with the realm and the nonce to fill in, realm, hash algorithm)
CHALLENGES = {
    "md5last": ('realm="%s", qop="auth", nonce="%s", opaque="0pq", algorithm=MD5', REALM, "md5"),
    "md5comma": ('realm="%s", algorithm=MD5, qop="auth", nonce="%s", opaque="0pq"', REALM, "md5"),
    "sha1comma": ('realm="%s", algorithm=SHA1, qop="auth", nonce="%s"', REALM, "sha1"),
    "sha1quoted": ('realm="%s", qop="auth", nonce="%s", algorithm="SHA1"', REALM, "sha1"),
    "noqop": ('realm="%s", nonce="%s", opaque="0pq"', REALM, "md5"),
    "tricky": ('realm="%s", nonce="%s", qop="auth"', "vusk, nonce=wrong", "md5"),
}


class Handler(socketserver.BaseRequestHandler):
    def read_request(self):
        data = b""
        while b"\r\n\r\n" not in data:
            piece = self.request.recv(4096)
            if not piece:
                return None, None, None
            data += piece
        head, _, body = data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers.setdefault(name.strip().lower(), value.strip())
        length = int(headers.get("content-length", "0") or 0)
        while len(body) < length:
            piece = self.request.recv(4096)
            if not piece:
                break
            body += piece
        record(head + b"\r\n\r\n" + body)
        return lines[0], headers, body

    def send(self, data):
        self.request.sendall(data if isinstance(data, bytes) else data.encode("latin-1"))

    def answer(self, status, reason, body=b"", extra=""):
        self.send("HTTP/1.1 %d %s\r\n%sContent-Length: %d\r\n\r\n" % (status, reason, extra, len(body)))
        self.send(body)

    def handle(self):
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            line, headers, body = self.read_request()
        except (ConnectionError, ssl.SSLError, OSError):
            return
        if line is None:
            return
        parts = line.split(" ")
        method, target = parts[0], parts[1] if len(parts) > 1 else "/"
        path = re.sub(r"^[a-zA-Z]+://[^/]*", "", target)
        try:
            self.dispatch(method, path, target, headers, body)
        except (ConnectionError, ssl.SSLError, OSError):
            pass

    def endless(self, head, piece, pause=0.0):
        self.send(head)
        for _ in range(20000):
            self.send(piece)
            if pause:
                time.sleep(pause)

    def dispatch(self, method, path, target, headers, body):
        self.method = method
        if path.startswith("/hostile/"):
            # A server script's query ("?open=index.dat") asks for the same answer.
            self.hostile(path[len("/hostile/"):].split("?")[0])
        elif path.startswith("/redirect?to="):
            self.answer(302, "Found", b"moved", "Location: %s\r\n" % path[len("/redirect?to="):])
        elif path.startswith("/size/"):
            parts = path.split("/")
            code = int(parts[3]) if len(parts) > 3 else 200
            self.answer(code, "OK" if code == 200 else "Reason %d" % code, b"s" * int(parts[2]))
        elif path == "/plain":
            self.answer(200, "OK", b"hello world", "Content-Type: text/plain\r\n")
        elif path == "/nolength":
            self.send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")
            time.sleep(0.05)
            self.send(b"first part, ")
            time.sleep(0.05)
            self.send(b"second part")
        elif path == "/chunked":
            self.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            pieces = [b"4\r", b"\nWiki", b"\r", b"\n5", b"\r\npedia\r\n", b"E\r\n in\r\n\r\nchunks.",
                      b"\r", b"\n0\r\n", b"X-Trailer: t\r\n\r\n"]
            for piece in pieces:
                time.sleep(0.05)
                self.send(piece)
        elif path == "/continue":
            self.send("HTTP/1.1 100 Continue\r\nX-Interim: yes\r\n\r\n")
            time.sleep(0.05)
            self.answer(201, "Created", b"after continue", "X-Final: yes\r\n")
        elif path == "/duplicate":
            self.answer(200, "OK", b"dup", "X-Twice: first\r\nx-twice: second\r\n")
        elif path.startswith("/status/"):
            code = int(path.split("/")[2])
            extra = "Location: /plain\r\n" if code == 302 else ""
            self.answer(code, "Reason %d" % code, b"status body\r\nsecond line", extra)
        elif path == "/echo":
            self.answer(200, "OK", body)
        elif path == "/slow":
            self.send("HTTP/1.1 200 OK\r\n\r\nstarted")
            self.request.settimeout(30)
            try:
                self.request.recv(1)
            except OSError:
                pass
        elif path == "/close":
            return
        elif path == "/short":
            self.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")
        elif path.startswith("/short/"):
            self.send("HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n0123456789" % int(path[7:]))
        elif path.startswith("/basic/"):
            expected = "Basic " + base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()
            if headers.get("authorization") == expected:
                self.answer(200, "OK", b"basic ok " + body)
            else:
                self.answer(401, "Unauthorized", b"no", 'WWW-Authenticate: Basic realm="%s"\r\n' % REALM)
        elif path.startswith("/digest/"):
            variant = path.split("/")[2]
            challenge, realm, algorithm = CHALLENGES[variant]
            auth = headers.get("authorization", "")
            if auth.startswith("Digest ") and self.digest_ok(auth[7:], method, target, realm, algorithm):
                self.answer(200, "OK", b"digest ok " + body)
            else:
                nonce = secrets.token_hex(16)
                self.answer(401, "Unauthorized", b"no",
                            "WWW-Authenticate: Digest " + challenge % (realm, nonce) + "\r\n")
        else:
            self.answer(404, "Not Found", b"missing")

    def hostile(self, what):
        if what == "header-line":
            self.endless("HTTP/1.1 200 OK\r\nX-Long: ", b"a" * 16384)
        elif what == "headers":
            self.endless("HTTP/1.1 200 OK\r\n", b"X-Again: and again\r\n" * 512)
        elif what == "body":
            self.endless("HTTP/1.0 200 OK\r\n\r\n", b"b" * 16384)
        elif what == "chunk-size":
            self.endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", b"0" * 16384)
        elif what.startswith("listing"):
            entry = ('<D:response><D:href>/hostile/listing/f%d.txt</D:href><D:propstat><D:prop><D:resourcetype/>'
                     '<D:getcontentlength>1</D:getcontentlength></D:prop></D:propstat></D:response>')
            piece = "".join(entry % n for n in range(80)).encode()
            start = b'<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">'
            self.send(b"HTTP/1.1 207 Multi-Status\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n"
                      + b"%x\r\n" % len(start) + start + b"\r\n")
            self.endless(b"", b"%x\r\n" % len(piece) + piece + b"\r\n")
        elif what.startswith("failing"):
            self.failing(what[len("failing"):].strip("/"))
        elif what == "drip":
            self.endless("HTTP/1.0 200 OK\r\n\r\n", b"d", 0.2)
        elif what.startswith("propfind"):
            names = ["good.txt", "../../outside.txt", "%2e%2e", "a%2fb.txt", "x:%2f%2fhost%2fy.txt", "..%5cwin.txt"]
            responses = "".join(
                '<D:response><D:href>/hostile/propfind/%s</D:href><D:propstat><D:prop><D:resourcetype/>'
                '<D:getcontentlength>1</D:getcontentlength>'
                '<D:getlastmodified>Sat, 32 Jan 2021 10:00:00 GMT</D:getlastmodified></D:prop></D:propstat>'
                '</D:response>' % name for name in names)
            named = ('<D:response><D:href>/hostile/propfind/x</D:href><D:propstat><D:prop>'
                     '<D:displayname>../../named.txt</D:displayname><D:resourcetype/></D:prop></D:propstat>'
                     '</D:response><D:response><D:href>/hostile/propfind/sub/</D:href><D:propstat><D:prop>'
                     '<D:displayname>../up</D:displayname><D:resourcetype><D:collection/></D:resourcetype>'
                     '</D:prop></D:propstat></D:response>')
            xml = ('<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">'
                   '<D:response><D:href>/hostile/propfind/</D:href><D:propstat><D:prop><D:resourcetype>'
                   '<D:collection/></D:resourcetype></D:prop></D:propstat></D:response>'
                   + responses + named + '</D:multistatus>')
            self.answer(207, "Multi-Status", xml.encode("utf-8"), "Content-Type: text/xml\r\n")
        else:
            self.answer(404, "Not Found", b"missing")

    def failing(self, rest):
        stamp = "<D:getlastmodified>Mon, 07 Dec 2026 10:00:00 GMT</D:getlastmodified>"
        def entry(href, folder, length=0):
            kind = "<D:resourcetype><D:collection/></D:resourcetype>" if folder else "<D:resourcetype/>"
            size = "" if folder else "<D:getcontentlength>%d</D:getcontentlength>" % length
            return ("<D:response><D:href>/hostile/failing/%s</D:href><D:propstat><D:prop>%s%s%s</D:prop>"
                    "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>" % (href, kind, size, stamp))
        if rest in ("a.txt", "sub/b.txt") and self.method != "PROPFIND":
            self.answer(200, "OK", rest[-5].encode() * 5, "Last-Modified: Mon, 07 Dec 2026 10:00:00 GMT\r\n")
            return
        if rest == "sub" and os.path.exists(os.path.join(record_dir, "fail-sub")):
            self.answer(500, "Internal Server Error", b"broken")
            return
        if rest == "":
            listed = entry("", True) + entry("a.txt", False, 5) + entry("sub/", True)
        elif rest == "sub":
            listed = entry("sub/", True) + entry("sub/b.txt", False, 5)
        elif rest in ("a.txt", "sub/b.txt"):
            listed = entry(rest, False, 5)
        else:
            self.answer(404, "Not Found", b"missing")
            return
        xml = '<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">' + listed + "</D:multistatus>"
        self.answer(207, "Multi-Status", xml.encode("utf-8"), "Content-Type: text/xml\r\n")

    def digest_ok(self, text, method, target, realm, algorithm):
        p = parse_params(text)
        h = lambda s: hashlib.new(algorithm, s.encode("latin-1")).hexdigest()
        if p.get("username") != USER or p.get("realm") != realm or p.get("uri") != target:
            return False
        ha1 = h("%s:%s:%s" % (USER, realm, PASSWORD))
        ha2 = h("%s:%s" % (method, p["uri"]))
        if "qop" in p:
            expected = h("%s:%s:%s:%s:%s:%s" % (ha1, p["nonce"], p["nc"], p["cnonce"], p["qop"], ha2))
        else:
            expected = h("%s:%s:%s" % (ha1, p["nonce"], ha2))
        return p.get("response") == expected


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global record_dir
    args = sys.argv[1:]
    record_dir = args.pop(0)
    port = 0
    tls = None
    while args:
        a = args.pop(0)
        if a == "--port":
            port = int(args.pop(0))
        elif a == "--tls":
            tls = (args.pop(0), args.pop(0))
    server = Server(("127.0.0.1", port), Handler)
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls[0], tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=True)
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
