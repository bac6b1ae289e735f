#!/usr/bin/python3
"""A scripted SMTP peer for the faults that need a real socket: just enough
of a submission server to walk a client through a session over TCP and
STARTTLS, with the certificate it is given (the tests hand it untrusted or
wrongly named ones), a stall, or a reply slipped in before the handshake.
Refusals and other faults of the conversation itself are C:/S: scripts run
in-process (tests/mail/support/conversationdevice.h).

  smtppeer.py --host 127.0.0.20 --cert server.pem --key server.key --log FILE
              [--stall-at STEP] [--inject-after-starttls] [--delay STEP=SECONDS]...
              [--close-notify-at STEP] [--stop-reading-in-data BYTES]
              [--drop-in-data BYTES]

STEP is one of greeting, ehlo, starttls, auth, mail, rcpt, data, dot, quit
(dot: the end of the message data). --stall-at STEP: from that step on the
peer answers nothing (at starttls: it says 220 and then never starts the
handshake). --delay STEP=SECONDS waits that long before the step's answer.
--close-notify-at STEP: at that step (under TLS) the peer ends TLS with
close_notify instead of answering, and keeps TCP open until the client
closes it. --stop-reading-in-data BYTES: after that many bytes of the message
data the peer reads nothing more (and holds the connection 30 s);
--drop-in-data BYTES: it closes the connection there.
The log gets one line per event (commands; AUTH with its mechanism only,
never credentials). Prints "READY host:port"; serves connections one at a
time until killed.
"""
import argparse
import os
import base64
import signal
import socket
import ssl
import sys
import time

p = argparse.ArgumentParser()
p.add_argument('--host', required=True)
p.add_argument('--port', type=int, default=587)
p.add_argument('--cert')
p.add_argument('--key')
p.add_argument('--log', required=True)
p.add_argument('--stall-at')
p.add_argument('--inject-after-starttls', action='store_true')
p.add_argument('--delay', action='append', default=[])
p.add_argument('--close-notify-at')
p.add_argument('--stop-reading-in-data', type=int)
p.add_argument('--drop-in-data', type=int)
a = p.parse_args()
DELAYS = {k: float(v) for k, v in (d.split('=', 1) for d in a.delay)}
log = open(a.log, 'a', buffering=1)


class Stalled(Exception):
    pass


class Closed(Exception):
    pass


class TlsClosed(Exception):
    pass


class Conn:
    def __init__(self, sock):
        self.sock = sock
        self.file = sock.makefile('rb')
        self.tls = False

    def send(self, text):
        self.sock.sendall(text.replace('\\n', '\r\n').encode() + b'\r\n')

    def line(self):
        data = self.file.readline()
        if not data:
            raise Closed()
        return data

    def answer(self, step, normal):
        """The reply of a step, unless the peer stalls there."""
        if a.stall_at == step:
            raise Stalled()
        if a.close_notify_at == step and self.tls:
            raise TlsClosed()
        if step in DELAYS:
            time.sleep(DELAYS[step])
        self.send(normal)
        return normal


def ehlo_reply(conn):
    lines = ['mail.zorva.test greets you', 'SIZE 10000000']
    if not conn.tls and a.cert:
        lines.append('STARTTLS')
    if conn.tls:
        lines.append('AUTH CRAM-MD5 PLAIN LOGIN')
    lines.append('HELP')
    return '\n'.join(('250-' if i < len(lines) - 1 else '250 ') + l for i, l in enumerate(lines))


def auth(conn, words):
    mech = words[1].upper() if len(words) > 1 else ''
    has_ir = len(words) > 2
    log.write(f'AUTH {mech}{" +initial-response" if has_ir else ""}\n')
    if a.stall_at == 'auth':
        raise Stalled()
    if a.close_notify_at == 'auth':
        raise TlsClosed()
    prompts = {'CRAM-MD5': ['<1896.697170952@mail.zorva.test>'],
               'PLAIN': [] if has_ir else [''],
               'LOGIN': ['Password:'] if has_ir else ['Username:', 'Password:']}.get(mech)
    if prompts is None:
        conn.send('504 5.5.4 Unrecognized authentication type')
        return
    for prompt in prompts:
        conn.send('334 ' + base64.b64encode(prompt.encode()).decode())
        conn.line()
        log.write('(AUTH response)\n')
    conn.send('235 2.7.0 Authentication successful')


def session(conn):
    conn.answer('greeting', '220 mail.zorva.test ESMTP scripted peer')
    while True:
        raw = conn.line()
        text = raw.rstrip(b'\r\n').decode('utf-8', 'replace')
        words = text.split()
        verb = words[0].upper() if words else ''
        if verb != 'AUTH':
            log.write(text + '\n')
        if verb == 'EHLO':
            conn.answer('ehlo', ehlo_reply(conn))
        elif verb == 'STARTTLS':
            if a.stall_at == 'starttls':
                conn.send('220 Go ahead')
                raise Stalled()
            if a.inject_after_starttls:
                # Two replies in one segment: the second, what the EHLO
                # reply under TLS would be (with a login offered), must
                # never be taken as spoken under TLS.
                conn.sock.sendall(b'220 Go ahead\r\n250-mail.zorva.test\r\n250 AUTH PLAIN\r\n')
            else:
                conn.answer('starttls', '220 Go ahead')
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(a.cert, a.key)
            try:
                conn.sock = ctx.wrap_socket(conn.sock, server_side=True)
            except (ssl.SSLError, OSError) as e:
                log.write(f'TLS-FAILED {e}\n')
                raise Closed()
            conn.file = conn.sock.makefile('rb')
            conn.tls = True
            log.write('TLS-OK\n')
        elif verb == 'AUTH':
            auth(conn, words)
        elif verb == 'MAIL':
            conn.answer('mail', '250 2.1.0 Ok')
        elif verb == 'RCPT':
            conn.answer('rcpt', '250 2.1.5 Ok')
        elif verb == 'DATA':
            conn.answer('data', '354 End data with <CR><LF>.<CR><LF>')
            data = bytearray()
            while True:
                line = conn.line()
                if line == b'.\r\n':
                    break
                data += line
                if a.drop_in_data is not None and len(data) >= a.drop_in_data:
                    log.write(f'DROPPED {len(data)}\n')
                    raise Closed()
                if a.stop_reading_in_data is not None and len(data) >= a.stop_reading_in_data:
                    log.write(f'STOPPED-READING {len(data)}\n')
                    time.sleep(30)
                    raise Closed()
            log.write(f'DATA-END {len(data)}\n')
            conn.answer('dot', '250 2.0.0 Ok: queued')
        elif verb == 'RSET':
            conn.answer('rset', '250 2.0.0 Ok')
        elif verb == 'QUIT':
            conn.answer('quit', '221 2.0.0 Bye')
            return
        else:
            conn.send('502 5.5.2 Command not recognized')


def drain(sock):
    """A stalled peer keeps the connection open and silent until the
    client gives up."""
    try:
        sock.settimeout(None)
        while sock.recv(65536):
            pass
    except OSError:
        pass


def close_tls(conn):
    """Ends TLS with close_notify and keeps TCP up, reading and dropping,
    until the client closes it (at most 30 s)."""
    conn.sock.settimeout(0.3)
    try:
        # Sends close_notify; the wait for the client's own runs out.
        conn.sock.unwrap()
    except (OSError, ssl.SSLError, ValueError):
        pass
    plain = socket.socket(fileno=os.dup(conn.sock.fileno()))
    plain.settimeout(0.2)
    end = time.monotonic() + 30
    try:
        while time.monotonic() < end:
            try:
                if not plain.recv(65536):
                    break
            except socket.timeout:
                continue
    except OSError:
        pass
    plain.close()


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((a.host, a.port))
    listener.listen(8)
    print(f'READY {a.host}:{a.port}', flush=True)
    while True:
        sock, _ = listener.accept()
        conn = Conn(sock)
        try:
            session(conn)
        except Stalled:
            log.write('STALLED\n')
            drain(conn.sock)
        except TlsClosed:
            log.write('TLS-CLOSED\n')
            close_tls(conn)
        except (Closed, ConnectionError, ssl.SSLError, OSError):
            pass
        finally:
            log.write('CLOSED\n')
            try:
                conn.file.close()
                conn.sock.close()
            except OSError:
                pass


if __name__ == '__main__':
    main()
