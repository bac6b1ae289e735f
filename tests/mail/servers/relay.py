#!/usr/bin/python3
"""A TCP relay that plays a thin line with a dead spot, between a mail
client and a test server: it forwards both ways, the client's bytes at a
pace of its own, and after a given number of them it goes silent (reads
and forwards nothing either way) for a while, as a line does in a tunnel.
It reads into a small buffer, so what the client's TCP sees acknowledged
is what the relay has taken.

  relay.py --host 127.0.0.42 --port 5870 --to 127.0.0.20:587
           [--rate BYTES_PER_SECOND] [--silent-after BYTES] [--silent-for SECONDS]
           [--cert PEM --key KEY]

--rate: the client's bytes are taken at most that fast (0: as they come).
--silent-after / --silent-for: once that many of the client's bytes have
been taken, nothing moves either way for that many seconds.
--cert and --key are accepted and ignored (the relay sees only TCP: TLS
passes through it). Prints "READY host:port"; relays one connection at a
time until killed.
"""
import argparse
import select
import signal
import socket
import sys
import time

p = argparse.ArgumentParser()
p.add_argument('--host', required=True)
p.add_argument('--port', type=int, required=True)
p.add_argument('--to', required=True)
p.add_argument('--rate', type=int, default=0)
p.add_argument('--silent-after', type=int, default=-1)
p.add_argument('--silent-for', type=float, default=0.0)
p.add_argument('--cert')
p.add_argument('--key')
a = p.parse_args()

BUFFER = 16 * 1024  # the relay's receive buffer for the client's bytes
STEP = 0.05         # how often the pace hands out more room


def relay(client, target):
    server = socket.create_connection(target)
    taken = 0           # of the client's bytes
    started = time.monotonic()
    silent_until = None
    try:
        while True:
            now = time.monotonic()
            if silent_until is None and 0 <= a.silent_after <= taken:
                silent_until = now + a.silent_for
            if silent_until is not None and now < silent_until:
                time.sleep(min(STEP, silent_until - now))
                continue
            room = BUFFER
            if a.rate > 0:
                # The pace counts from the start; the dead spot is no part of it.
                elapsed = now - started - (a.silent_for if silent_until is not None else 0)
                room = min(BUFFER, int(elapsed * a.rate) + a.rate // 20 - taken)
            watch = [server] + ([client] if room > 0 else [])
            ready, _, _ = select.select(watch, [], [], STEP)
            if client in ready:
                data = client.recv(min(room, BUFFER))
                if not data:
                    return
                server.sendall(data)
                taken += len(data)
            if server in ready:
                data = server.recv(65536)
                if not data:
                    return
                client.sendall(data)
    finally:
        server.close()


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    host, port = a.to.rsplit(':', 1)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    # Set before listen(), so the accepted connections carry them: the
    # window they offer stays small.
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, BUFFER)
    # Segments as on a real line: loopback's own are 64 KiB, and the
    # window would then open only in steps of half the buffer.
    listener.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, 1400)
    listener.bind((a.host, a.port))
    listener.listen(4)
    print(f'READY {a.host}:{a.port}', flush=True)
    while True:
        client, _ = listener.accept()
        try:
            relay(client, (host, int(port)))
        except OSError:
            pass
        finally:
            client.close()


if __name__ == '__main__':
    main()
