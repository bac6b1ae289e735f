#!/usr/bin/python3
"""Recording SMTP submission server for the mail tests, on Debian's
python3-aiosmtpd (run it with /usr/bin/python3).

  smtpserver.py [--host ADDRESS] [--port N] --cert server.pem --key server.key --spool DIR
                [--mechanisms "PLAIN LOGIN"]

ADDRESS and N default to those of "smtpSend" in loopback.txt. STARTTLS,
then AUTH (CRAM-MD5, PLAIN, LOGIN, or those given) against one
user (--user/--password). For each accepted message DIR gets NNNN.eml, the
DATA bytes as the server restored them (dot-unstuffed, CR LF kept), and
NNNN.json: envelope, login, TLS, EHLO name, MAIL parameters. For each
connection DIR gets session-NNNN.json: every command line the client sent,
in order, with AUTH reduced to its mechanism (no credentials are recorded)
and whether TLS was on at the time. JSON files are renamed into place, so a
reader never sees half of one. Prints "READY host:port" once listening;
SIGTERM stops it.
"""
import argparse
import asyncio
import hashlib
import hmac
import itertools
import json
import logging
import os
import secrets
import signal
import ssl
import time
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, auth_mechanism

MECHANISMS = ('CRAM-MD5', 'PLAIN', 'LOGIN')

def loopback(name):
    """Address and port of an entry of loopback.txt beside this script."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'loopback.txt')) as table:
        for line in table:
            fields = line.split()
            if len(fields) >= 3 and fields[0] == name:
                return fields[1], int(fields[2])
    raise SystemExit(f'smtpserver.py: no entry "{name}" in loopback.txt')


DEFAULT_HOST, DEFAULT_PORT = loopback('smtpSend')
p = argparse.ArgumentParser()
p.add_argument('--host', default=DEFAULT_HOST)
p.add_argument('--port', type=int, default=DEFAULT_PORT)
p.add_argument('--cert', required=True)
p.add_argument('--key', required=True)
p.add_argument('--spool', required=True)
p.add_argument('--user', default='alice@zorva.test')
p.add_argument('--password', default='alice-587-secret')
p.add_argument('--mechanisms', default=' '.join(MECHANISMS))
p.add_argument('--hostname', default='mail.zorva.test')
a = p.parse_args()
os.makedirs(a.spool, exist_ok=True)
OFFERED = set(a.mechanisms.upper().split())
messages = itertools.count(1)
sessions = itertools.count(1)


def write_json(path, data):
    with open(path + '.tmp', 'w') as f:
        json.dump(data, f, indent=1)
    os.rename(path + '.tmp', path)


def next_free(counter, pattern):
    """The next NNNN not in the spool yet, so a restart never overwrites."""
    while True:
        n = next(counter)
        if not os.path.exists(os.path.join(a.spool, pattern % n)):
            return n


def good_login(login: bytes, password: bytes) -> bool:
    return login.decode('utf-8', 'replace') == a.user and \
        hmac.compare_digest(password, a.password.encode())


def authenticator(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword) and good_login(auth_data.login, auth_data.password):
        return AuthResult(success=True, auth_data=auth_data)
    return AuthResult(success=False, handled=False)        # "535 5.7.8 ..."


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        # aiosmtpd lets "RCPT TO:<>" through as the address "<>"; a real
        # submission server refuses the null recipient.
        if address in ('', '<>'):
            return '501 5.1.3 Bad recipient address syntax'
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return '250 2.1.5 OK'

    async def handle_DATA(self, server, session, envelope):
        n = next_free(messages, '%04d.json')
        base = os.path.join(a.spool, f'{n:04d}')
        with open(base + '.eml', 'wb') as f:
            f.write(envelope.original_content)
        login = session.auth_data.login if session.auth_data else None
        write_json(base + '.json', dict(
            mail_from=envelope.mail_from, rcpt_tos=envelope.rcpt_tos,
            mail_options=envelope.mail_options,
            auth_login=login.decode('utf-8', 'replace') if login is not None else None,
            tls=session.ssl is not None, helo=session.host_name,
            size=len(envelope.original_content), time=time.time()))
        return f'250 2.0.0 Ok: queued as {n:04d}'


class RecordingSMTP(SMTP):
    AuthLoginUsernameChallenge = 'Username:'
    AuthLoginPasswordChallenge = 'Password:'

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.commands = []
        self.in_challenge = False

    async def challenge_auth(self, *args, **kwargs):
        # The client's answers to a challenge carry credentials: they are
        # recorded only as having happened.
        self.in_challenge = True
        try:
            return await super().challenge_auth(*args, **kwargs)
        finally:
            self.in_challenge = False

    def _client_connected_cb(self, reader, writer):
        super()._client_connected_cb(reader, writer)
        # Every command line and AUTH response passes through readuntil()
        # with the default separator (DATA lines use another), so this sees
        # what the client sent, refused or not.
        plain_readuntil = reader.readuntil

        async def recording_readuntil(separator=b'\n'):
            line = await plain_readuntil(separator)
            if separator == b'\n':
                self.record(line)
            return line
        reader.readuntil = recording_readuntil

    def record(self, line: bytes):
        if self.in_challenge:
            self.commands.append(dict(line='(AUTH response)', tls=self._tls_protocol is not None))
            return
        text = line.rstrip(b'\r\n').decode('utf-8', 'replace')
        verb, _, arg = text.partition(' ')
        if verb.upper() == 'AUTH':
            words = arg.split()
            text = 'AUTH ' + (words[0].upper() if words else '')
            if len(words) > 1:
                text += ' +initial-response'
        self.commands.append(dict(line=text, tls=self._tls_protocol is not None))

    def connection_lost(self, error):
        super().connection_lost(error)
        if not getattr(self, '_written', False):
            self._written = True
            n = next_free(sessions, 'session-%04d.json')
            write_json(os.path.join(a.spool, f'session-{n:04d}.json'),
                       dict(commands=self.commands, time=time.time()))

    @auth_mechanism('CRAM-MD5')
    async def auth_CRAM_MD5(self, server, args):
        if len(args) != 1:
            await self.push('501 5.5.2 CRAM-MD5 takes no initial response')
            return AuthResult(success=False, handled=True)
        challenge = f'<{secrets.randbelow(10**10)}.{int(time.time())}@{a.hostname}>'.encode()
        resp = await self.challenge_auth(challenge)
        if not isinstance(resp, bytes):                 # '*' or bad base64: answered already
            return AuthResult(success=False, handled=True)
        login, _, digest = resp.rpartition(b' ')
        want = hmac.new(a.password.encode(), challenge, hashlib.md5).hexdigest().encode()
        ok = login.decode('utf-8', 'replace') == a.user and hmac.compare_digest(digest.lower(), want)
        return AuthResult(success=ok, handled=False,
                          auth_data=LoginPassword(login, b'') if ok else None)


def tls_context():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(a.cert, a.key)
    return ctx


async def main():
    tls = tls_context()
    excluded = [m for m in MECHANISMS if m not in OFFERED]

    def factory():
        return RecordingSMTP(
            Handler(), hostname=a.hostname, ident='Zorva test ESMTP', tls_context=tls,
            require_starttls=True,
            auth_required=True, auth_require_tls=True,
            authenticator=authenticator, auth_exclude_mechanism=excluded,
            # aiosmtpd restarts this clock at each command only, so it bounds
            # the whole DATA phase too: an hour lets a message come over a
            # slow link (2 MB at 128 kbit/s take over two minutes) as it does
            # to a real server. The fixture's stop ends every session anyway.
            timeout=3600)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, host=a.host, port=a.port, reuse_address=True)
    stop = loop.create_future()
    for s in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(s, stop.set_result, None)
    print(f'READY {a.host}:{a.port}', flush=True)
    await stop
    server.close()
    await server.wait_closed()


if __name__ == '__main__':
    warnings.simplefilter('ignore')
    logging.getLogger('mail.log').setLevel(logging.CRITICAL)
    asyncio.run(main())
