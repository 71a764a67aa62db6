#!/usr/bin/python3
"""FTP server for the integration tests (pyftpdlib), on 127.0.0.1.

Serves the folder --root to one user (--user, --password) with every right. Listens on --port, or on a
free port when it is 0, and prints "READY <port>" once it listens; ends on SIGTERM or when its standard
input closes.

Like most servers of today it announces UTF8 in its FEAT answer and reads and writes command lines, replies
and listings in UTF-8. With --ansi it is a server of the old kind: no UTF8 in FEAT, and everything in
Windows-1252 (a character that code page lacks lists as "?"). Faults for tests:
  --broken-pasv       PASV names a port where nothing listens
  --refuse-pasv       PASV is refused with 502
  --drop-on CMD       the control connection is closed when the command CMD arrives
  --silent-on CMD     the command CMD is never answered
  --refuse-rnfr-suffix S   RNFR of a name ending in S is refused with 550
  --refuse-rnfr-holding S  RNFR of a name holding S is refused with 550
  --rest-reply TEXT   REST is answered with TEXT and not done
  --log FILE          warnings go into FILE instead of standard error
Hostile answers for tests:
  --listing FILE      LIST sends the bytes of FILE, whatever the folder
  --retr-endless      RETR of any file sends data without end
  --list-endless      LIST sends listing lines without end
  --list-data-first   as --list-endless, with no reply to LIST before the data connection ends
  --retr-short        RETR announces the file's size in its 150 reply, sends half and ends with 226
  --greeting-endless  the greeting is one line without end
Lies, each while a file of its name lies in the folder --control:
  stor-nothing        a STOR of a data file (a name not beginning "index.dat") is answered 226 and nothing
                      is stored
  stor-half           such a STOR is answered 226 and only the first half of the file is stored
  rnto-no-replace     RNTO onto an existing file is refused with 550, as servers that never replace do
  refuse-side-rename  RNFR of a side file (a name holding ".~") is refused with 550
  delay               (holding a number of milliseconds) every command waits that long before it is done,
                      as on a server far away; the other clients are served meanwhile
  end-sessions        a connection opened before the file was made is closed at its next command, as a
                      server ends the sessions of a client that stood still
  dele-lost           (holding a regular expression) the first DELE of a name it matches is done, and the
                      connection is closed before the answer goes out; the file goes with it
  throttle            (holding a number of bytes) a data connection opened meanwhile carries that many bytes
                      a second either way, as a slow line does; once one has carried more than a second's
                      worth, the server makes a file "throttled" there
"""
import argparse
import logging
import os
import re
import sys
import threading
import time

import pyftpdlib.handlers
import pyftpdlib.ioloop
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


# pyftpdlib builds the text of every debug line even when nobody logs it, and building the one of a data
# connection whose client was killed mid-transfer raises, which brings the whole server down. The tests
# kill clients on purpose: the server must outlive them, as a real one does.
def _no_debug(*args, **kwargs):
    pass


pyftpdlib.handlers.debug = _no_debug
pyftpdlib.ioloop.debug = _no_debug


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--broken-pasv", action="store_true")
    parser.add_argument("--refuse-pasv", action="store_true")
    parser.add_argument("--drop-on", action="append", default=[])
    parser.add_argument("--silent-on", action="append", default=[])
    parser.add_argument("--refuse-rnfr-suffix", action="append", default=[])
    parser.add_argument("--refuse-rnfr-holding", action="append", default=[])
    parser.add_argument("--rest-reply")
    parser.add_argument("--log", help="where warnings go instead of standard error")
    parser.add_argument("--ansi", action="store_true")
    parser.add_argument("--listing")
    parser.add_argument("--retr-endless", action="store_true")
    parser.add_argument("--list-endless", action="store_true")
    parser.add_argument("--list-data-first", action="store_true")
    parser.add_argument("--retr-short", action="store_true")
    parser.add_argument("--greeting-endless", action="store_true")
    parser.add_argument("--control")
    args = parser.parse_args()

    def lying(name):
        return args.control is not None and os.path.exists(os.path.join(args.control, name))

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, os.path.abspath(args.root), perm="elradfmwMT")

    drop = {c.upper() for c in args.drop_on}
    silent = {c.upper() for c in args.silent_on}

    class Endless:
        """A producer that never runs dry."""

        def __init__(self, chunk):
            self.chunk = chunk

        def more(self):
            return self.chunk

    class Once:
        def __init__(self, data):
            self.data = data

        def more(self):
            data, self.data = self.data, b""
            return data

    class Throttled(pyftpdlib.handlers.ThrottledDTPHandler):
        def __init__(self, sock, cmd_channel):
            rate = 0
            if args.control is not None:
                try:
                    with open(os.path.join(args.control, "throttle")) as f:
                        rate = max(int(f.read().strip() or "0"), 0)
                except (OSError, ValueError):
                    rate = 0
            self.read_limit = self.write_limit = rate
            self.carried = 0
            super().__init__(sock, cmd_channel)

        def carry(self, count):
            self.carried += count
            if self.read_limit and self.carried > self.read_limit:
                open(os.path.join(args.control, "throttled"), "w").close()

        def recv(self, buffer_size):
            chunk = super().recv(buffer_size)
            self.carry(len(chunk))
            return chunk

        def send(self, data):
            sent = super().send(data)
            self.carry(sent)
            return sent

    class AnsiFS(AbstractedFS):
        def format_list(self, basedir, listing, ignore_err=True):
            for line in super().format_list(basedir, listing, ignore_err):
                yield line.decode("utf8", "replace").encode("cp1252", "replace")

    class Handler(FTPHandler):
        def decode(self, data):
            if not args.ansi:
                return super().decode(data)
            try:
                return data.decode("cp1252")
            except UnicodeDecodeError:
                return data.decode("latin-1")

        def push(self, s):
            if not args.ansi:
                return super().push(s)
            super(FTPHandler, self).push(s.encode("cp1252", "replace"))

        def handle(self):
            self._opened = time.time()
            if args.greeting_endless:
                self.push_with_producer(Endless(b"220-" + b"A" * 65536))
                return
            super().handle()

        def ftp_FEAT(self, line):
            if not args.ansi:
                return super().ftp_FEAT(line)
            self.push("211-Features supported:\r\n MDTM\r\n SIZE\r\n")
            self.respond("211 End FEAT.")

        def ftp_LIST(self, path):
            if args.list_endless or args.list_data_first:
                lines = b"".join(b"-rw-r--r--   1 owner group  5 Jan 01  2020 f%d.txt\r\n" % n for n in range(1000))
                if not args.list_data_first:
                    self.push_dtp_data(Endless(lines), isproducer=True, cmd="LIST")
                elif self.data_channel is not None:
                    # The only reply is the one the data connection's end brings (426 when it is cut).
                    self.data_channel.push_with_producer(Endless(lines))
                    self.data_channel.cmd = "LIST"
                    self.data_channel.close_when_done()
                else:
                    self._out_dtp_queue = (Endless(lines), True, None, "LIST")
                return path
            if args.listing:
                with open(args.listing, "rb") as f:
                    self.push_dtp_data(Once(f.read()), isproducer=True, cmd="LIST")
                return path
            return super().ftp_LIST(path)

        def _send(self, producer, size):
            # As push_dtp_data, with a 150 reply that names the size.
            reply = "150 Opening BINARY mode data connection (%d bytes)." % size
            if self.data_channel is not None:
                self.respond(reply)
                self.data_channel.push_with_producer(producer)
                self.data_channel.cmd = "RETR"
                self.data_channel.close_when_done()
            else:
                self.respond(reply)
                self._out_dtp_queue = (producer, True, None, "RETR")

        def ftp_RETR(self, file):
            if args.retr_endless:
                self._send(Endless(b"x" * 65536), 1000)
                return file
            if args.retr_short:
                with open(file, "rb") as f:
                    data = f.read()
                self._send(Once(data[: len(data) // 2]), len(data))
                return file
            return super().ftp_RETR(file)

        def pre_process_command(self, line, cmd, arg):
            if args.control is not None:
                try:
                    ended = os.path.getmtime(os.path.join(args.control, "end-sessions"))
                except OSError:
                    ended = None
                if ended is not None and getattr(self, "_opened", 0) < ended:
                    self.close()
                    return
            if args.control is not None and not getattr(self, "_delayed", False):
                try:
                    with open(os.path.join(args.control, "delay")) as f:
                        delay = int(f.read().strip() or "0")
                except (OSError, ValueError):
                    delay = 0
                pending = getattr(self, "_pending", None)
                if delay > 0 or pending:
                    # One command after the other, in the order they came, each after the wait.
                    if pending is None:
                        pending = self._pending = []
                    pending.append((line, cmd, arg))
                    if len(pending) == 1:
                        self.ioloop.call_later(max(delay, 0) / 1000.0, self._next_delayed)
                    return
            if cmd in drop:
                self.close()
                return
            if cmd in silent:
                return
            super().pre_process_command(line, cmd, arg)

        def _next_delayed(self):
            if getattr(self, "_closed", False) or not self._pending:
                return
            line, cmd, arg = self._pending[0]
            self._delayed = True
            try:
                self.pre_process_command(line, cmd, arg)
            finally:
                self._delayed = False
                self._pending.pop(0)
            if self._pending:
                try:
                    with open(os.path.join(args.control, "delay")) as f:
                        delay = int(f.read().strip() or "0")
                except (OSError, ValueError):
                    delay = 0
                self.ioloop.call_later(max(delay, 0) / 1000.0, self._next_delayed)

        def ftp_DELE(self, path):
            lost = os.path.join(args.control, "dele-lost") if args.control is not None else None
            try:
                with open(lost) as f:
                    pattern = f.read().strip()
            except (OSError, TypeError):
                pattern = ""
            if pattern and re.search(pattern, os.path.basename(path)):
                os.remove(lost)
                try:
                    os.remove(path)
                except OSError:
                    pass
                self.close()
                return
            return super().ftp_DELE(path)

        def ftp_RNFR(self, path):
            if any(path.endswith(suffix) for suffix in args.refuse_rnfr_suffix) or any(
                    part in path for part in args.refuse_rnfr_holding):
                self.respond("550 Rename refused.")
                return
            if lying("refuse-side-rename") and ".~" in os.path.basename(path):
                self.respond("550 Rename refused.")
                return
            return super().ftp_RNFR(path)

        def ftp_RNTO(self, path):
            if lying("rnto-no-replace") and os.path.exists(path):
                self._rnfr = None
                self.respond("550 File exists.")
                return
            return super().ftp_RNTO(path)

        def ftp_STOR(self, file, mode="w"):
            self._lie = None
            if "a" not in mode and not os.path.basename(file).startswith("index.dat"):
                self._lie = "nothing" if lying("stor-nothing") else "half" if lying("stor-half") else None
            return super().ftp_STOR(file, mode)

        def on_file_received(self, file):
            lie, self._lie = getattr(self, "_lie", None), None
            if lie == "nothing":
                os.remove(file)
            elif lie == "half":
                os.truncate(file, os.path.getsize(file) // 2)

        def ftp_REST(self, line):
            if args.rest_reply:
                self.respond(args.rest_reply)
                return
            return super().ftp_REST(line)

        def ftp_PASV(self, line):
            if args.refuse_pasv:
                self.respond("502 Passive mode refused.")
                return
            if args.broken_pasv:
                self.respond("227 Entering passive mode (127,0,0,1,0,1).")
                return
            super().ftp_PASV(line)

    Handler.authorizer = authorizer
    Handler.dtp_handler = Throttled
    if args.ansi:
        Handler.abstracted_fs = AnsiFS
    Handler.banner = "vusk test server ready."
    Handler.permit_foreign_addresses = False
    Handler.permit_privileged_ports = False
    # A refused login is answered at once instead of after the default pause of 3 seconds.
    Handler.auth_failed_timeout = 0.1

    # Asked for a file, warnings only go there: a server whose output nobody reads (a test waiting for its
    # own processes) must never block on a full pipe. Otherwise pyftpdlib logs every command to standard
    # error, where tests count logins.
    if args.log:
        logging.basicConfig(level=logging.WARNING, filename=args.log)
    server = FTPServer(("127.0.0.1", args.port), Handler)
    port = server.socket.getsockname()[1]
    print("READY %d" % port, flush=True)

    def stop_on_stdin_close():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=stop_on_stdin_close, daemon=True).start()
    try:
        server.serve_forever(handle_exit=True)
    finally:
        server.close_all()


if __name__ == "__main__":
    main()
