#!/usr/bin/python3
"""SMTP server for the integration tests (aiosmtpd), on 127.0.0.1.

Every accepted mail is written to MAILDIR/<n>.eml: the lines "X-Mail-From: ..." and "X-Rcpt-To: ..."
(one per recipient), then the message as received (dot-stuffing undone). With --user/--password the
server offers AUTH PLAIN and accepts only that login; with --cert/--key it offers STARTTLS (and, as
aiosmtpd does by default, AUTH only after it). Prints "READY" when it listens; ends on SIGTERM or when
its standard input closes.
"""
import argparse
import os
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Recorder:
    def __init__(self, maildir):
        self.maildir = maildir
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(self.maildir, "%d.eml" % self.count)
        with open(path + ".part", "wb") as f:
            f.write(b"X-Mail-From: " + envelope.mail_from.encode("latin-1", "replace") + b"\r\n")
            for rcpt in envelope.rcpt_tos:
                f.write(b"X-Rcpt-To: " + rcpt.encode("latin-1", "replace") + b"\r\n")
            content = envelope.content
            if isinstance(content, str):
                content = content.encode("latin-1", "replace")
            f.write(content)
        os.rename(path + ".part", path)
        return "250 Message accepted"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--maildir", required=True)
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    kwargs = {}
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
        kwargs["tls_context"] = context
    if args.user is not None:
        def authenticator(server, session, envelope, mechanism, data):
            ok = (mechanism == "PLAIN" and isinstance(data, LoginPassword)
                  and data.login == args.user.encode() and data.password == args.password.encode())
            return AuthResult(success=ok, handled=False)
        kwargs["authenticator"] = authenticator
        kwargs["auth_exclude_mechanism"] = ["LOGIN"]

    controller = Controller(Recorder(args.maildir), hostname="127.0.0.1", port=args.port, **kwargs)
    controller.start()
    print("READY", flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
