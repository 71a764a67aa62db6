"""What the fronts of the tests share (dav_front.py, ftp_front.py): the switch that fails one request, and
the server that runs a front (standard library only).

A front is started as SCRIPT UPSTREAM_PORT CONTROL_DIR, listens on 127.0.0.1 on a free port and prints
"READY <port>" once it accepts connections.

While a file "fail" lies in CONTROL_DIR, holding "N HOW" and perhaps a regular expression after a blank, the
N-th request since the file was written (of those whose first line matches the expression) fails once, as
HOW says ("lose", "error", "cut"; each front says what they do). Then the file goes, and a file "failed"
holds the first line of that request.

While a file "gap" lies in CONTROL_DIR, naming a folder, the client hears of that failure only once another
computer had its turn in between: the front makes a file "go" in that folder and waits until a file "held" or
"refused" lies there (the other computer took the lock, or could not).
"""

import os
import re
import socketserver
import sys
import threading
import time


class FailSwitch:
    def __init__(self, control_dir):
        self.control_dir = control_dir
        self.lock = threading.Lock()
        self.seen = None
        self.count = 0

    def failure_of(self, line):
        """How this request fails ("lose", "error", "cut"), or None: counts it against the file "fail"."""
        path = os.path.join(self.control_dir, "fail")
        with self.lock:
            try:
                with open(path, "rb") as f:
                    spec = f.read()
                st = os.stat(path)
                seen = (spec, st.st_ino, st.st_mtime_ns, st.st_ctime_ns)
            except FileNotFoundError:
                return None
            if seen != self.seen:
                self.seen, self.count = seen, 0
            parts = spec.strip().split(b" ", 2)
            if len(parts) < 2:
                return None
            if len(parts) == 3 and not re.search(parts[2], line):
                return None
            self.count += 1
            if self.count != int(parts[0]):
                return None
            os.remove(path)
            self.seen = None
            with open(os.path.join(self.control_dir, "failed"), "wb") as f:
                f.write(line + b"\n")
            return parts[1].decode()


def gap(control_dir):
    """Holds a failure back until the other computer of the file "gap" had its turn (see above)."""
    path = os.path.join(control_dir, "gap")
    try:
        with open(path) as f:
            folder = f.read().strip()
        os.remove(path)
    except FileNotFoundError:
        return
    open(os.path.join(folder, "go"), "w").close()
    while not any(os.path.exists(os.path.join(folder, name)) for name in ("held", "refused")):
        time.sleep(0.02)


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def serve(handler):
    """Runs the front of handler before 127.0.0.1:UPSTREAM_PORT; the handler finds upstream_port, control_dir
    and the fail switch on self.server."""
    upstream_port, control_dir = int(sys.argv[1]), sys.argv[2]
    os.makedirs(control_dir, exist_ok=True)
    server = Server(("127.0.0.1", 0), handler)
    server.upstream_port = upstream_port
    server.control_dir = control_dir
    server.fail = FailSwitch(control_dir)
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()
