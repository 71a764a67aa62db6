#!/usr/bin/python3
"""FTP server for the integration tests (pyftpdlib), on 127.0.0.1.

Serves the folder --root to one user (--user, --password) with every right. Listens on --port, or on a
free port when it is 0, and prints "READY <port>" once it listens; ends on SIGTERM or when its standard
input closes.

Command lines are read as Latin-1 (every byte one character, so any byte sequence a client sends arrives
unchanged in the file name), replies are sent the same way. Faults for tests:
  --broken-pasv       PASV names a port where nothing listens
  --refuse-pasv       PASV is refused with 502
  --drop-on CMD       the control connection is closed when the command CMD arrives
  --silent-on CMD     the command CMD is never answered
  --refuse-rnfr-suffix S   RNFR of a name ending in S is refused with 550
  --rest-reply TEXT   REST is answered with TEXT and not done
  --log FILE          warnings go into FILE instead of standard error
"""
import argparse
import logging
import os
import sys
import threading

import pyftpdlib.handlers
import pyftpdlib.ioloop
from pyftpdlib.authorizers import DummyAuthorizer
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
    parser.add_argument("--rest-reply")
    parser.add_argument("--log", help="where warnings go instead of standard error")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, os.path.abspath(args.root), perm="elradfmwMT")

    drop = {c.upper() for c in args.drop_on}
    silent = {c.upper() for c in args.silent_on}

    class Handler(FTPHandler):
        def decode(self, data):
            return data.decode("latin-1")

        def push(self, s):
            super(FTPHandler, self).push(s.encode("latin-1", "replace"))

        def pre_process_command(self, line, cmd, arg):
            if cmd in drop:
                self.close()
                return
            if cmd in silent:
                return
            super().pre_process_command(line, cmd, arg)

        def ftp_RNFR(self, path):
            if any(path.endswith(suffix) for suffix in args.refuse_rnfr_suffix):
                self.respond("550 Rename refused.")
                return
            return super().ftp_RNFR(path)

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
    Handler.banner = "vusk test server ready."
    Handler.permit_foreign_addresses = False
    Handler.permit_privileged_ports = False
    # A refused login is answered at once instead of after the default pause of 3 seconds.
    Handler.auth_failed_timeout = 0.1

    # Warnings only, and into a file when asked: a server whose output nobody reads (a test waiting for its
    # own processes) must never block on a full pipe.
    if args.log:
        logging.basicConfig(level=logging.WARNING, filename=args.log)
    else:
        logging.basicConfig(level=logging.WARNING)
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
