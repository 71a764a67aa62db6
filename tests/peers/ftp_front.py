#!/usr/bin/python3
"""A front before a real FTP server that fails one command as a real network does (standard library only).

Usage: ftp_front.py UPSTREAM_PORT CONTROL_DIR

Listens on 127.0.0.1 on a free port and prints "READY <port>" once it accepts connections. Each control
connection goes on to the FTP server on 127.0.0.1:UPSTREAM_PORT, line by line both ways; data connections
go to the server directly, as its PASV answers name it. Every command line goes into CONTROL_DIR/requests.log
(a password as "PASS ***").

The file "fail" of front_common.py fails one command:
  lose   it is passed on and done (a transfer's data goes as usual), and the connection is closed before its
         final answer comes back
  error  it is answered "451 Requested action aborted: local error in processing" and not done; an RNTO goes on
         with a target no server can make, so the server forgets its RNFR as after an error of its own
  cut    the connection is closed before it is passed on
"""

import os
import socket
import socketserver
import threading

import front_common


class Handler(socketserver.BaseRequestHandler):
    def close_both(self):
        for s in (self.request, self.server_side):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def answers(self):
        """Passes the server's replies on; the final reply of a command whose answer is lost ends both."""
        data = b""
        multi = None
        try:
            while True:
                piece = self.server_side.recv(65536)
                if not piece:
                    break
                data += piece
                while b"\n" in data:
                    line, data = data.split(b"\n", 1)
                    line += b"\n"
                    code = line[:3]
                    final = False
                    if multi is not None:
                        final = code == multi and line[3:4] == b" "
                        if final:
                            multi = None
                    elif code.isdigit() and line[3:4] == b"-":
                        multi = code
                    elif code.isdigit():
                        final = True
                    if final and code >= b"200" and self.losing.is_set():
                        front_common.gap(self.server.control_dir)
                        if self.swallow:
                            # The server's own refusal stands for the error the client is told.
                            self.losing.clear()
                            self.swallow = False
                            self.request.sendall(b"451 Requested action aborted: local error in processing\r\n")
                            continue
                        self.close_both()
                        return
                    self.request.sendall(line)
        except OSError:
            pass
        self.close_both()

    def handle(self):
        try:
            self.server_side = socket.create_connection(("127.0.0.1", self.server.upstream_port))
        except OSError:
            return
        self.losing = threading.Event()
        self.swallow = False
        reader = threading.Thread(target=self.answers, daemon=True)
        reader.start()
        data = b""
        try:
            while True:
                piece = self.request.recv(65536)
                if not piece:
                    break
                data += piece
                while b"\n" in data:
                    line, data = data.split(b"\n", 1)
                    command = line.rstrip(b"\r")
                    shown = b"PASS ***" if command[:5].upper() == b"PASS " else command
                    with open(os.path.join(self.server.control_dir, "requests.log"), "ab") as log:
                        log.write(shown + b"\n")
                    failure = self.server.fail.failure_of(command)
                    if failure == "cut":
                        front_common.gap(self.server.control_dir)
                        self.close_both()
                        return
                    if failure == "error":
                        if command[:5].upper() == b"RNTO ":
                            self.losing.set()
                            self.swallow = True
                            self.server_side.sendall(b"RNTO /.vusk-front-no-such-folder/x\r\n")
                        else:
                            front_common.gap(self.server.control_dir)
                            self.request.sendall(b"451 Requested action aborted: local error in processing\r\n")
                        continue
                    if failure == "lose":
                        self.losing.set()
                    self.server_side.sendall(line + b"\n")
        except OSError:
            pass
        self.close_both()
        reader.join(5)
        self.server_side.close()


if __name__ == "__main__":
    front_common.serve(Handler)
