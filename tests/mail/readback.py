#!/usr/bin/python3
"""Reads one message the way a standard reader does (Python's email package,
default policy) and prints what it saw as JSON: the From and To mailboxes
(getaddresses, and the display names the policy's parser gives), the
Subject, the plain-text body with LF line ends, the longest line in octets
(without its line end) and the parser's defects.

  readback.py FILE
"""
import email
import json
import sys
from email import policy
from email.utils import getaddresses


def mailboxes(msg, name):
    header = msg[name]
    if header is None:
        return {'addresses': [], 'names': [], 'defects': []}
    return {
        'addresses': [a for _, a in getaddresses([str(header)])],
        'names': [m.display_name for m in header.addresses],
        'defects': [type(d).__name__ for d in header.defects],
    }


def main():
    with open(sys.argv[1], 'rb') as f:
        data = f.read()
    msg = email.message_from_bytes(data, policy=policy.default)
    part = msg.get_body(preferencelist=('plain',))
    body = part.get_content() if part is not None else None
    if body is not None:
        body = body.replace('\r\n', '\n')
    lines = data.split(b'\n')
    out = {
        'from': mailboxes(msg, 'From'),
        'to': mailboxes(msg, 'To'),
        'subject': str(msg['Subject']) if msg['Subject'] is not None else None,
        'body': body,
        'longest': max(len(l[:-1] if l.endswith(b'\r') else l) for l in lines),
        'defects': [type(d).__name__ for d in msg.defects]
                   + [type(d).__name__ for p in msg.walk() for d in p.defects if p is not msg],
    }
    json.dump(out, sys.stdout)


if __name__ == '__main__':
    main()
