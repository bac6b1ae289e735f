#!/usr/bin/python3
"""A TLS peer (implicit TLS) for the line channel's rules that need a real
socket: the end of a TLS session while TCP stays up, and a peer that stops
reading or drops the connection part way through a long write.

  tlspeer.py --host 127.0.0.41 --port 4465 --cert server.pem --key server.key
             --mode MODE [--bytes N] [--hold SECONDS]

MODE:
  close-notify  after the handshake: sends "* OK hello", then TLS
                close_notify, and keeps the TCP connection open (reading and
                dropping whatever comes) until the client closes it or
                --hold seconds pass;
  stop-reading  reads N bytes of the client's data, then reads nothing more
                for --hold seconds;
  drop          reads N bytes of the client's data, then closes TCP.

Prints "READY host:port"; serves connections one at a time until killed.
"""
import argparse
import os
import signal
import socket
import ssl
import sys
import time

p = argparse.ArgumentParser()
p.add_argument('--host', required=True)
p.add_argument('--port', type=int, required=True)
p.add_argument('--cert', required=True)
p.add_argument('--key', required=True)
p.add_argument('--mode', required=True, choices=['close-notify', 'stop-reading', 'drop'])
p.add_argument('--bytes', type=int, default=512 * 1024)
p.add_argument('--hold', type=float, default=30.0)
a = p.parse_args()


def read_exactly(tls, n):
    got = 0
    while got < n:
        data = tls.recv(min(65536, n - got))
        if not data:
            break
        got += len(data)


def hold_raw(raw):
    """Keeps TCP up, reading and dropping, until the client closes it or
    the hold time is over."""
    raw.settimeout(0.2)
    end = time.monotonic() + a.hold
    while time.monotonic() < end:
        try:
            if not raw.recv(65536):
                return
        except socket.timeout:
            continue
        except OSError:
            return


def serve(raw, ctx):
    tls = ctx.wrap_socket(raw, server_side=True)
    if a.mode == 'close-notify':
        tls.sendall(b'* OK hello\r\n')
        # unwrap() sends close_notify and would then wait for the client's;
        # the short timeout leaves it after sending.
        tls.settimeout(0.3)
        try:
            tls.unwrap()
        except (OSError, ssl.SSLError, ValueError):
            pass
        # The TLS object owns the descriptor now; a copy of it reads the
        # plain TCP stream.
        plain = socket.socket(fileno=os.dup(tls.fileno()))
        hold_raw(plain)
        plain.close()
    elif a.mode == 'stop-reading':
        read_exactly(tls, a.bytes)
        time.sleep(a.hold)
    else:
        read_exactly(tls, a.bytes)
    tls.close()


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(a.cert, a.key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((a.host, a.port))
    listener.listen(8)
    print(f'READY {a.host}:{a.port}', flush=True)
    while True:
        raw, _ = listener.accept()
        try:
            serve(raw, ctx)
        except (OSError, ssl.SSLError):
            pass
        finally:
            try:
                raw.close()
            except OSError:
                pass


if __name__ == '__main__':
    main()
