#!/usr/bin/python3
"""The server script of an exchange folder, for the tests (standard library only).

Usage: script_server.py ROOT RECORD_DIR

Listens on 127.0.0.1 on a free port and prints "READY <port>" once it accepts connections. Every request's
exact bytes are written to RECORD_DIR/NNNN.req (numbered from 0001) before the answer goes out. Every answer
closes the connection.

The folder lives in ROOT; names are paths below it ("/" or "\\" between folders). A name that is empty,
absolute, holds a ".." part or a NUL is refused with "ERROR bad name" and touches nothing.

Requests to /s.php (any other script name behaves the same unless listed below):
  GET ?open=NAME           200 and the document, 404 when missing. The document "index.dat" of a folder
                           that holds no such file is made from the records of its data files (below),
                           between an "indexbegin" and an "indexend" line; while "no-end-line" lies in
                           RECORD_DIR, as scripts written before the end line answer: every record and
                           no "indexend" line.
  GET ?copy=A&to=B         copies A (a made index too) to B
  GET ?deletefile=NAME     deletes the file
  GET ?delete=ID           deletes the data file uploaded with that id, and its record
  GET ?remove=NAME         drops the record whose id is the last part of NAME; the data file stays
  POST multipart "savefile"   stores the part under its file name; keeps the three earlier contents as
                              NAME.backup1 (newest) to NAME.backup3
  POST multipart "file" with "save", "filename", "text", "date", "size"
                           stores the file under "filename" and remembers the record under the id "save"
  Any other command        "ERROR unknown command"
While a file "fail-uploads" lies in RECORD_DIR, data-file uploads answer "ERROR upload refused".
Lying answers, each while its file lies in RECORD_DIR (status 200, nothing stored):
  post-limit      (holding a number of bytes) a POST whose body is longer gets what PHP sends past its
                  post_max_size: the warning page, and nothing of the script, which saw no parts
  silent-uploads  data-file uploads get an empty body
  silent-saves    "savefile" posts get an empty body
Failures answer status 200 with a body whose first line starts "ERROR".
While a file "lose-uploads" lies in RECORD_DIR, data-file uploads answer "OK" and store nothing.
Stored files are written beside their target first and renamed over it, so a request that is cut short
never leaves a partial file. A body shorter than its Content-Length stores nothing.

Scripts with a behaviour of their own:
  /login.php   200 and an HTML login form with a password field, for every request
  /close.php   closes the connection without an answer
  /cut.php     announces 1000 bytes of a body, sends 10 and closes
  /moved.php   302 with Location: the same request to /s.php
  /away.php    302 with Location: the same request to /s.php on the host name "localhost"
  /status/NNN.php  status NNN with the body "status NNN"

Text parts and names are decoded the way the system writes its texts: UTF-8 when the bytes are valid
UTF-8 holding a multi-byte sequence, otherwise Windows-1252. Disposition parameters carry %22, %0D and %0A
for a quote, CR and LF.
"""

import json
import os
import re
import shutil
import socket
import socketserver
import sys
import threading
import urllib.parse
import uuid

root = None
record_dir = None
lock = threading.Lock()
record_count = 0


def record(raw):
    global record_count
    with lock:
        record_count += 1
        name = os.path.join(record_dir, "%04d.req" % record_count)
        with open(name + ".tmp", "wb") as f:
            f.write(raw)
        os.replace(name + ".tmp", name)


def text_of(raw):
    try:
        text = raw.decode("utf-8")
        if any(ord(c) > 127 for c in text):
            return text
    except UnicodeDecodeError:
        pass
    return raw.decode("cp1252", errors="replace")


def bytes_of(text):
    try:
        return text.encode("cp1252")
    except UnicodeEncodeError:
        return text.encode("utf-8")


def switch(name):
    """The text of the switch file in RECORD_DIR, None when it is not there."""
    try:
        with open(os.path.join(record_dir, name), encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None


class BadName(Exception):
    pass


def safe_path(name):
    parts = name.replace("\\", "/").split("/")
    if not name or name.startswith(("/", "\\")) or "\0" in name or ".." in parts or re.match(r"^[A-Za-z]:", name):
        raise BadName(name)
    parts = [p for p in parts if p not in ("", ".")]
    if not parts:
        raise BadName(name)
    return os.path.join(root, *parts), "/".join(parts)


def write_atomic(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    side = path + ".part~"
    with open(side, "wb") as f:
        f.write(data)
    os.replace(side, path)


def records_file():
    return os.path.join(record_dir, "records.json")


def load_records():
    try:
        with open(records_file(), encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


def save_records(records):
    side = records_file() + ".tmp"
    with open(side, "w", encoding="utf-8") as f:
        json.dump(records, f, ensure_ascii=False, indent=1)
    os.replace(side, records_file())


def escape(value):
    return value.replace("|", "\\|").replace("\r", "").replace("\n", "\\n")


def made_index(folder):
    """The index of a folder ("" or "sub/") from the records of the data files below it, between the two
    completeness lines the system reads an index as whole by. While "index-cut" lies in RECORD_DIR (holding
    a number N, optionally followed by "fatal") the answer breaks off after N records as a script stopped by
    its language's memory or time limit does, with PHP's error text behind them when "fatal" is given."""
    lines = []
    for rid, r in load_records().items():
        if not r["filename"].startswith(folder):
            continue
        lines.append("ID=%s|Type=file|Text=%s|DataFile=%s|DataDate=%s|DataSize=%s\r\n" % (
            escape(rid), escape(r["text"]), escape(r["filename"][len(folder):]).replace("/", "\\\\"),
            escape(r["date"]), escape(r["size"])))
    begin, end = "{%s}" % uuid.uuid4(), "{%s}" % uuid.uuid4()
    head = "ID=%s|Type=indexbegin|Text=%s\r\n" % (begin, end)
    cut = switch("index-cut")
    if cut is not None:
        words = cut.split()
        kept = head + "".join(lines[:int(words[0])])
        if "fatal" in words:
            kept += ("<br />\n<b>Fatal error</b>:  Allowed memory size of 134217728 bytes exhausted (tried to "
                     "allocate 20480 bytes) in <b>/var/www/s.php</b> on line <b>42</b><br />\n")
        return kept
    if switch("no-end-line") is not None:
        return head + "".join(lines)
    return head + "".join(lines) + "ID=%s|Type=indexend|Text=%s\r\n" % (end, begin)


def read_document(name):
    path, clean = safe_path(name)
    if os.path.isfile(path):
        with open(path, "rb") as f:
            return f.read()
    if clean == "index.dat" or clean.endswith("/index.dat"):
        return bytes_of(made_index(clean[:-len("index.dat")]))
    return None


def parse_multipart(content_type, body):
    m = re.search(r'boundary=("?)([^";]+)\1', content_type)
    if not m:
        return None
    delimiter = b"--" + m.group(2).encode("latin-1")
    pieces = body.split(delimiter)
    if len(pieces) < 3 or not pieces[-1].startswith(b"--"):
        return None
    parts = []
    for piece in pieces[1:-1]:
        if not piece.startswith(b"\r\n") or not piece.endswith(b"\r\n"):
            return None
        head, sep, content = piece[2:-2].partition(b"\r\n\r\n")
        if not sep:
            return None
        headers = {}
        for line in head.split(b"\r\n"):
            key, _, value = line.partition(b":")
            headers[key.strip().lower().decode("latin-1")] = value.strip()
        disp = headers.get("content-disposition", b"")
        params = {}
        for pm in re.finditer(rb'(\w+)="([^"]*)"', disp):
            raw = pm.group(2).replace(b"%22", b'"').replace(b"%0D", b"\r").replace(b"%0A", b"\n")
            params[pm.group(1).decode("latin-1")] = text_of(raw)
        parts.append((params.get("name", ""), params.get("filename"), content))
    return parts


class Handler(socketserver.BaseRequestHandler):
    def read_request(self):
        data = b""
        while b"\r\n\r\n" not in data:
            piece = self.request.recv(65536)
            if not piece:
                return None, None, None, False
            data += piece
        head, _, body = data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers.setdefault(name.strip().lower(), value.strip())
        length = int(headers.get("content-length", "0") or 0)
        while len(body) < length:
            piece = self.request.recv(65536)
            if not piece:
                break
            body += piece
        record(head + b"\r\n\r\n" + body)
        return lines[0], headers, body, len(body) == length

    def send(self, data):
        self.request.sendall(data if isinstance(data, bytes) else data.encode("latin-1"))

    def answer(self, status, reason, body=b"", extra=""):
        if isinstance(body, str):
            body = bytes_of(body)
        self.send("HTTP/1.1 %d %s\r\n%sContent-Length: %d\r\nConnection: close\r\n\r\n" % (
            status, reason, extra, len(body)))
        self.send(body)

    def handle(self):
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            line, headers, body, complete = self.read_request()
            if line is None:
                return
            parts = line.split(" ")
            method, target = parts[0], parts[1] if len(parts) > 1 else "/"
            path, _, query = target.partition("?")
            self.dispatch(method, path, query, headers, body, complete)
        except (ConnectionError, OSError):
            pass

    def dispatch(self, method, path, query, headers, body, complete):
        if path == "/close.php":
            return
        if path == "/cut.php":
            self.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789")
            return
        if path == "/login.php":
            self.answer(200, "OK", '<html><form><input name="user"><input type="password" name="pw"></form></html>')
            return
        if path == "/moved.php":
            self.answer(302, "Found", "moved", "Location: /s.php?%s\r\n" % query)
            return
        if path == "/away.php":
            location = "http://localhost:%d/s.php?%s" % (self.server.server_address[1], query)
            self.answer(302, "Found", "moved", "Location: %s\r\n" % location)
            return
        m = re.match(r"^/status/(\d+)\.php$", path)
        if m:
            code = int(m.group(1))
            self.answer(code, "Reason %d" % code, "status %d" % code)
            return
        try:
            with lock:
                if method == "POST":
                    reply = self.post(headers, body, complete)
                else:
                    reply = self.get(query)
        except BadName as e:
            reply = (200, "ERROR bad name: %s" % e.args[0])
        except OSError as e:
            reply = (200, "ERROR %s" % e.strerror)
        self.answer(reply[0], "OK" if reply[0] == 200 else "Not Found", reply[1])

    def get(self, query):
        fields = urllib.parse.parse_qsl(query, keep_blank_values=True, encoding="latin-1")
        if not fields:
            return 200, "ERROR no command"
        values = {k: text_of(v.encode("latin-1")) for k, v in fields}
        command = fields[0][0]
        if command == "open":
            data = read_document(values["open"])
            return (404, "not found") if data is None else (200, data)
        if command == "copy":
            data = read_document(values["copy"])
            if data is None:
                return 200, "ERROR copy: source not found"
            target, _ = safe_path(values.get("to", ""))
            write_atomic(target, data)
            return 200, "OK"
        if command == "deletefile":
            path, _ = safe_path(values["deletefile"])
            if not os.path.isfile(path):
                return 200, "ERROR file not found"
            os.remove(path)
            return 200, "OK"
        if command == "delete":
            records = load_records()
            r = records.pop(values["delete"], None)
            if r is None:
                return 200, "ERROR id not found"
            path, _ = safe_path(r["filename"])
            if os.path.isfile(path):
                os.remove(path)
            save_records(records)
            return 200, "OK"
        if command == "remove":
            records = load_records()
            rid = values["remove"].replace("\\", "/").split("/")[-1]
            if records.pop(rid, None) is None:
                return 200, "ERROR id not found"
            save_records(records)
            return 200, "OK"
        return 200, "ERROR unknown command"

    def post(self, headers, body, complete):
        if not complete:
            return 200, "ERROR body cut short"
        limit = switch("post-limit")
        if limit is not None and len(body) > int(limit or "0"):
            return 200, ("<br />\n<b>Warning</b>:  POST Content-Length of %d bytes exceeds the limit of %s bytes "
                         "in <b>Unknown</b> on line <b>0</b><br />\n" % (len(body), limit.strip()))
        parts = parse_multipart(headers.get("content-type", ""), body)
        if parts is None:
            return 200, "ERROR no form"
        fields = {name: (filename, content) for name, filename, content in parts}
        if "savefile" in fields:
            if switch("silent-saves") is not None:
                return 200, ""
            filename, content = fields["savefile"]
            path, _ = safe_path(filename or "")
            for older, newer in ((3, 2), (2, 1)):
                if os.path.exists("%s.backup%d" % (path, newer)):
                    os.replace("%s.backup%d" % (path, newer), "%s.backup%d" % (path, older))
            if os.path.exists(path):
                shutil.copyfile(path, path + ".backup1")
            write_atomic(path, content)
            return 200, "OK"
        if "file" in fields:
            if os.path.exists(os.path.join(record_dir, "fail-uploads")):
                return 200, "ERROR upload refused"
            if switch("silent-uploads") is not None:
                return 200, ""
            name = text_of(fields.get("filename", (None, b""))[1])
            if os.path.exists(os.path.join(record_dir, "lose-uploads")):
                return 200, "OK"
            path, clean = safe_path(name)
            write_atomic(path, fields["file"][1])
            rid = text_of(fields.get("save", (None, b""))[1])
            if rid:
                records = load_records()
                records[rid] = {
                    "filename": clean,
                    "text": text_of(fields.get("text", (None, b""))[1]),
                    "date": text_of(fields.get("date", (None, b""))[1]),
                    "size": text_of(fields.get("size", (None, b""))[1]),
                }
                save_records(records)
            return 200, "OK"
        return 200, "ERROR nothing to store"


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    global root, record_dir
    root, record_dir = sys.argv[1], sys.argv[2]
    os.makedirs(root, exist_ok=True)
    os.makedirs(record_dir, exist_ok=True)
    server = Server(("127.0.0.1", 0), Handler)
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
