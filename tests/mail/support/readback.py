#!/usr/bin/python3
"""Reads one message the way a standard reader does (Python's email package,
default policy) and prints what it saw as JSON: the From and To mailboxes
(getaddresses, the display names the policy's parser gives, and the whole
value with its encoded-words decoded, comments included), the
Subject, the plain-text body with LF line ends, the longest line in octets
(without its line end), the parser's defects, the Date field as seconds
since the epoch (null when missing or unreadable) and the Message-ID, with
how many of each field the header holds.

  readback.py FILE
"""
import email
import json
import sys
from email import policy
from email.header import decode_header, make_header
from email.utils import getaddresses


def mailboxes(msg, raw, name):
    header = msg[name]
    if header is None:
        return {'addresses': [], 'names': [], 'defects': [], 'text': None}
    return {
        'addresses': [a for _, a in getaddresses([str(header)])],
        'names': [m.display_name for m in header.addresses],
        'defects': [type(d).__name__ for d in header.defects],
        'text': str(make_header(decode_header(raw[name]))),
    }


def date_seconds(msg):
    header = msg['Date']
    if header is None or header.datetime is None or header.datetime.tzinfo is None:
        return None
    return header.datetime.timestamp()


def main():
    with open(sys.argv[1], 'rb') as f:
        data = f.read()
    msg = email.message_from_bytes(data, policy=policy.default)
    raw = email.message_from_bytes(data, policy=policy.compat32)
    part = msg.get_body(preferencelist=('plain',))
    body = part.get_content() if part is not None else None
    if body is not None:
        body = body.replace('\r\n', '\n')
    lines = data.split(b'\n')
    out = {
        'from': mailboxes(msg, raw, 'From'),
        'to': mailboxes(msg, raw, 'To'),
        'subject': str(msg['Subject']) if msg['Subject'] is not None else None,
        'body': body,
        'longest': max(len(l[:-1] if l.endswith(b'\r') else l) for l in lines),
        'defects': [type(d).__name__ for d in msg.defects]
                   + [type(d).__name__ for p in msg.walk() for d in p.defects if p is not msg]
                   + [type(d).__name__ for name in ('Date', 'Message-ID') if msg[name] is not None
                      for d in msg[name].defects],
        'date': date_seconds(msg),
        'dates': len(msg.get_all('Date') or []),
        'message_id': str(msg['Message-ID']) if msg['Message-ID'] is not None else None,
        'message_ids': len(msg.get_all('Message-ID') or []),
    }
    json.dump(out, sys.stdout)


if __name__ == '__main__':
    main()
