#!/usr/bin/python3
"""A support server for problem reports (standard library only).

Usage: report_server.py RECORD_DIR [--tls CERT KEY]

Listens on 127.0.0.1 on a free port (in TLS with the certificate and key given) and prints "READY <port>"
once it accepts connections. A report is one
POST of a multipart form ("multipart/form-data") with the fields "action" ("bugreport"), "caseid" (only
when a case is continued), "produkt", "prio", "titel", "text", "email", "sendcopy", "version" and the file
part "file" ("report.zip"). Each POST is recorded before the answer goes out:
  RECORD_DIR/NNNN.json   {"method", "path", "content_type", "parts": [{"name", "filename", "content_type",
                         "value" (text parts, Windows-1252), "size"}]}
  RECORD_DIR/NNNN-<name> the bytes of each file part
The answer is status 200 with "OK" CR LF and the case ID: the continued case, else the next new number from
4711 on. A file RECORD_DIR/answer replaces it for the following requests: its first line is the status
code, optionally followed by one header line ("302 Location: http://..."), the rest (after that line's LF)
the body as it stands; a first line "silent" gives no answer at all, the connection stays open until the
client goes. Every answer closes the connection.
"""

import email.parser
import email.policy
import json
import os
import socketserver
import ssl
import sys
import threading

RECORDS = sys.argv[1]
lock = threading.Lock()
state = {"count": 0, "next_case": 4711}


def parse_form(content_type, body):
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    parts = []
    if not message.is_multipart():
        return parts
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        filename = part.get_param("filename", header="content-disposition")
        data = part.get_payload(decode=True) or b""
        parts.append({
            "name": name,
            "filename": filename,
            "content_type": part.get("Content-Type"),
            "value": None if filename is not None else data.decode("cp1252", "replace"),
            "size": len(data),
            "data": data,
        })
    return parts


class Handler(socketserver.StreamRequestHandler):
    def read_request(self):
        head = b""
        while b"\r\n\r\n" not in head:
            line = self.rfile.readline()
            if not line:
                return None
            head += line
        lines = head.decode("latin-1").split("\r\n")
        method, path, _ = (lines[0].split(" ", 2) + ["", ""])[:3]
        headers = {}
        for line in lines[1:]:
            if ":" in line:
                key, value = line.split(":", 1)
                headers[key.strip().lower()] = value.strip()
        length = int(headers.get("content-length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        return method, path, headers, body

    def handle(self):
        if isinstance(self.request, ssl.SSLSocket):
            try:
                self.request.do_handshake()
            except (ssl.SSLError, OSError):
                return
        request = self.read_request()
        if request is None:
            return
        method, path, headers, body = request
        parts = parse_form(headers.get("content-type", ""), body) if method == "POST" else []
        with lock:
            state["count"] += 1
            number = "%04d" % state["count"]
            for part in parts:
                if part["filename"] is not None:
                    with open(os.path.join(RECORDS, number + "-" + part["name"]), "wb") as f:
                        f.write(part["data"])
            record = {"method": method, "path": path, "content_type": headers.get("content-type", ""),
                      "parts": [{k: v for k, v in p.items() if k != "data"} for p in parts]}
            with open(os.path.join(RECORDS, number + ".json"), "w") as f:
                json.dump(record, f)
            answer_file = os.path.join(RECORDS, "answer")
            silent = False
            if os.path.exists(answer_file):
                with open(answer_file, "rb") as f:
                    status_line, _, answer = f.read().partition(b"\n")
                silent = status_line.strip() == b"silent"
                code, _, extra = status_line.strip().partition(b" ")
                status = 0 if silent else int(code)
                header = extra + b"\r\n" if extra else b""
            else:
                header = b""
                fields = {p["name"]: p["value"] for p in parts}
                case = fields.get("caseid")
                if not case:
                    case = str(state["next_case"])
                    state["next_case"] += 1
                status, answer = 200, b"OK\r\n" + case.encode("latin-1") + b"\r\n"
        if silent:
            try:
                while self.rfile.read(1):
                    pass
            except (OSError, ssl.SSLError):
                pass
            return
        self.wfile.write(b"HTTP/1.1 %d Answer\r\n%sContent-Type: text/plain\r\nContent-Length: %d\r\n"
                         b"Connection: close\r\n\r\n" % (status, header, len(answer)) + answer)


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
if "--tls" in sys.argv:
    at = sys.argv.index("--tls")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[at + 1], sys.argv[at + 2])
    # The handshake runs in the request's thread: a client that never completes it holds nobody else.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
print("READY %d" % server.server_address[1], flush=True)
server.serve_forever()
