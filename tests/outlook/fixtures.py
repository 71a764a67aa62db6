#!/usr/bin/python3
"""Items written and read by other programs' libraries, for the tests of the Outlook store.

    fixtures.py maildir DIR COUNT PREFIX      COUNT mails (Python's mailbox and email) into the Maildir DIR
    fixtures.py mail DIR SPEC.json            one mail from a JSON description, prints its file name
    fixtures.py seen DIR                      marks every mail of DIR seen (a flag rename, no rewrite)
    fixtures.py read-maildir DIR              prints JSON: the Message-ID, subject and flags of each mail
    fixtures.py vcard FILE SPEC.json          one vCard (python3-vobject) from a JSON description
    fixtures.py edit-vcard FILE KEY VALUE     rewrites the card with one text property changed
    fixtures.py read-vcard FILE               prints JSON: the card's properties
    fixtures.py ics FILE SPEC.json            one iCalendar file (python3-vobject)
    fixtures.py read-ics FILE                 prints JSON: the properties of the file's first item
    fixtures.py read-ics-names FILE           prints JSON: the attachment names and user property names of the
                                              file's first item, "^" sequences decoded as in parameter values
    fixtures.py read-eml FILE                 prints JSON: subject, sender, To (and its names and addresses), type,
                                              plain body and attachments
"""
import email
import email.policy
import json
import os
import re
import mailbox
import sys
from email.message import EmailMessage
from email.utils import format_datetime, make_msgid
import datetime

import dateutil.tz
import vobject


def mail_from_spec(spec):
    msg = EmailMessage()
    for key in ("From", "To", "Cc", "Bcc", "Subject", "Keywords", "Importance", "Newsgroups", "Message-ID", "Date"):
        if key in spec:
            msg[key] = spec[key]
    if "Message-ID" not in spec:
        msg["Message-ID"] = make_msgid(domain="example.org")
    if "Date" not in spec:
        msg["Date"] = format_datetime(datetime.datetime(2024, 3, 5, 12, 30, tzinfo=datetime.timezone.utc))
    msg.set_content(spec.get("body", ""))
    if "html" in spec:
        msg.add_alternative(spec["html"], subtype="html")
    for att in spec.get("attachments", []):
        maintype, subtype = att.get("type", "application/octet-stream").split("/")
        if maintype == "message":
            inner = EmailMessage()
            inner["Subject"] = att.get("subject", "inner")
            inner.set_content(att.get("text", ""))
            msg.add_attachment(inner)
        else:
            msg.add_attachment(att.get("text", "").encode(), maintype=maintype, subtype=subtype,
                               filename=att["name"])
    return msg


def main():
    cmd = sys.argv[1]
    if cmd == "maildir":
        box = mailbox.Maildir(sys.argv[2], create=True)
        for i in range(int(sys.argv[3])):
            box.add(mail_from_spec({"From": "Anna Alt <anna@example.org>", "To": "bert@example.org",
                                    "Subject": f"{sys.argv[4]} {i}", "body": f"Text {i}\n"}))
    elif cmd == "mail":
        box = mailbox.Maildir(sys.argv[2], create=True)
        with open(sys.argv[3]) as f:
            spec = json.load(f)
        message = mailbox.MaildirMessage(mail_from_spec(spec))
        if spec.get("seen"):
            message.set_subdir("cur")
            message.add_flag("S")
        print(box.add(message))
    elif cmd == "seen":
        # As a mail client marks mail read: the file moves to cur/ with the flag in its name.
        for sub in ("new", "cur"):
            folder = os.path.join(sys.argv[2], sub)
            for name in os.listdir(folder):
                unique = name.split(":")[0]
                os.rename(os.path.join(folder, name), os.path.join(sys.argv[2], "cur", unique + ":2,S"))
    elif cmd == "read-maildir":
        box = mailbox.Maildir(sys.argv[2], create=False)
        out = []
        for key in sorted(box.keys()):
            flags = box.get_message(key).get_flags()
            m = email.message_from_bytes(box.get_bytes(key), policy=email.policy.default)
            body = m.get_body(("plain",))
            out.append({"id": m["Message-ID"], "subject": str(m["Subject"]), "flags": flags,
                        "body": body.get_content() if body else ""})
        print(json.dumps(out))
    elif cmd == "vcard":
        with open(sys.argv[3]) as f:
            spec = json.load(f)
        card = vobject.vCard()
        for key, value in spec.items():
            if key == "n":
                card.add("n").value = vobject.vcard.Name(**value)
            elif key == "adr":
                for a in value:
                    line = card.add("adr")
                    line.value = vobject.vcard.Address(**a["value"])
                    line.type_param = a["type"]
            elif key in ("email", "tel", "url"):
                for a in value:
                    line = card.add(key)
                    line.value = a["value"]
                    if "type" in a:
                        line.type_paramlist = a["type"]
            elif key == "org":
                card.add("org").value = value
            elif key == "categories":
                card.add("categories").value = value
            else:
                card.add(key).value = value
        with open(sys.argv[2], "w") as f:
            f.write(card.serialize())
    elif cmd == "edit-vcard":
        with open(sys.argv[2]) as f:
            card = vobject.readOne(f.read())
        getattr(card, sys.argv[3]).value = sys.argv[4]
        with open(sys.argv[2], "w") as f:
            f.write(card.serialize())
    elif cmd == "read-vcard":
        with open(sys.argv[2]) as f:
            card = vobject.readOne(f.read())
        out = {}
        for line in card.getChildren():
            v = line.value
            if isinstance(v, (vobject.vcard.Name, vobject.vcard.Address)):
                v = str(v)
            out.setdefault(line.name.lower(), []).append(v if isinstance(v, (str, list)) else str(v))
        print(json.dumps(out))
    elif cmd == "ics":
        with open(sys.argv[3]) as f:
            spec = json.load(f)
        cal = vobject.iCalendar()
        comp = cal.add(spec.pop("component", "vevent"))
        for key, value in spec.items():
            if key in ("dtstart", "dtend", "due", "completed", "created"):
                if len(value) == 10:
                    value = datetime.date.fromisoformat(value)
                else:
                    value = datetime.datetime.fromisoformat(value)
                    if value.utcoffset() == datetime.timedelta(0):
                        value = value.replace(tzinfo=dateutil.tz.tzutc())
            comp.add(key).value = value
        with open(sys.argv[2], "w") as f:
            f.write(cal.serialize())
    elif cmd == "read-ics":
        with open(sys.argv[2]) as f:
            cal = vobject.readOne(f.read())
        item = next(c for c in cal.getChildren() if c.name in ("VEVENT", "VTODO", "VJOURNAL"))
        out = {}
        for line in item.getChildren():
            if isinstance(line, vobject.base.ContentLine):
                out.setdefault(line.name.lower(), []).append(str(line.value))
        print(json.dumps(out))
    elif cmd == "read-ics-names":
        with open(sys.argv[2], newline="") as f:
            cal = vobject.readOne(f.read())
        item = next(c for c in cal.getChildren() if c.name in ("VEVENT", "VTODO", "VJOURNAL"))
        # vobject leaves the "^" encoding of parameter values (RFC 6868) to its caller.
        caret = {"^": "^", "n": "\n", "'": '"'}

        def decoded(line, param):
            value = line.params.get(param, [None])[0]
            return None if value is None else re.sub(r"\^([\^n'])", lambda m: caret[m.group(1)], value)

        print(json.dumps({"attach": [decoded(line, "FILENAME") for line in item.contents.get("attach", [])],
                          "x-vusk-user": [decoded(line, "X-NAME") for line in item.contents.get("x-vusk-user", [])]}))
    elif cmd == "read-eml":
        with open(sys.argv[2], "rb") as f:
            m = email.message_from_binary_file(f, policy=email.policy.default)
        body = m.get_body(("plain",))
        attachments = []
        for a in m.iter_attachments():
            data = a.get_payload(decode=True)
            attachments.append({"name": a.get_filename() or "", "type": a.get_content_type(),
                                "content": data.decode("latin-1") if data is not None else ""})
        recipients = [[a.display_name, a.addr_spec] for a in m["To"].addresses] if m["To"] else []
        print(json.dumps({"subject": str(m["Subject"] or ""), "from": str(m["From"] or ""),
                          "to": str(m["To"] or ""), "recipients": recipients, "type": m.get_content_type(),
                          "body": body.get_content() if body else "", "attachments": attachments}))
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()
