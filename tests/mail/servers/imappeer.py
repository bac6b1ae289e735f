#!/usr/bin/python3
"""A scripted IMAP server over implicit TLS, for what needs a real socket:
certificates the client must refuse, a server that stalls, and the faults
the mail window meets through its own connection. The client's answers to
the conversation's faults are C:/S: scripts run in-process
(tests/mail/conversationdevice.h).

    imappeer.py --listen IP --cert PEM --key KEY [--port 993] [--greeting LINE]

Prints "READY IP:PORT" once it accepts connections. The lower-case letters
that begin the user name given in LOGIN pick the behaviour for the rest of
the session ("drop@x" is "drop"):

    readonly     SELECT is granted read-only ([READ-ONLY] in the tagged OK)
    stall        no answer to SELECT at all (the connection stays open)
    drop         the connection is cut halfway through the fifth FETCH literal
    refusefetch  the second FETCH is refused with NO
    anything else: a well-behaved server with 8 messages
"""
import argparse
import re
import socket
import socketserver
import ssl
import sys
import threading
import time

COUNT = 8


def message(n):
    return (f"From: Sender {n} <sender{n}@example.test>\r\n"
            f"Subject: Message {n}\r\n"
            f"Message-ID: <peer{n}@example.test>\r\n"
            f"\r\n"
            f"Body of message {n}.\r\n").encode()


def parse_astring(s):
    """First IMAP astring of s (atom or quoted string) and the rest."""
    s = s.lstrip(" ")
    if s.startswith('"'):
        out, i = [], 1
        while i < len(s) and s[i] != '"':
            if s[i] == "\\" and i + 1 < len(s):
                i += 1
            out.append(s[i])
            i += 1
        return "".join(out), s[i + 1:]
    word, _, rest = s.partition(" ")
    return word, rest


class Session(socketserver.BaseRequestHandler):
    def setup(self):
        self.tls = None

    def send(self, data):
        self.tls.sendall(data if isinstance(data, bytes) else data.encode())

    def handle(self):
        try:
            self.tls = self.server.context.wrap_socket(self.request, server_side=True)
        except (ssl.SSLError, OSError):
            return  # the client refused our certificate: that is the test
        try:
            self.session()
        except (OSError, ssl.SSLError):
            pass
        finally:
            try:
                self.tls.close()
            except OSError:
                pass

    def session(self):
        self.send(self.server.greeting + "\r\n")
        mode, fetches = "", 0
        reader = self.tls.makefile("rb")
        while True:
            raw = reader.readline()
            if not raw:
                return
            line = raw.decode("latin-1").rstrip("\r\n")
            tag, _, rest = line.partition(" ")
            cmd, _, args = rest.partition(" ")
            cmd = cmd.upper()
            if cmd == "LOGIN":
                user, _ = parse_astring(args)
                mode = re.match(r"[a-z]*", user).group()
                self.send(f"{tag} OK [CAPABILITY IMAP4rev1] Logged in\r\n")
            elif cmd == "SELECT":
                if mode == "stall":
                    while reader.readline():
                        pass
                    return
                self.send(f"* FLAGS (\\Seen \\Answered)\r\n* {COUNT} EXISTS\r\n* 0 RECENT\r\n")
                if mode == "readonly":
                    self.send(f"{tag} OK [READ-ONLY] Select completed (read-only).\r\n")
                else:
                    self.send(f"{tag} OK [READ-WRITE] Select completed.\r\n")
            elif cmd == "SEARCH":
                numbers = " ".join(str(i) for i in range(1, COUNT + 1))
                self.send(f"* SEARCH {numbers}\r\n{tag} OK Search completed.\r\n")
            elif cmd == "FETCH":
                fetches += 1
                n = int(args.split(" ")[0])
                body = message(n)
                if mode == "drop" and fetches == 5:
                    self.send(f"* {n} FETCH (RFC822 {{{len(body)}}}\r\n".encode() + body[: len(body) // 2])
                    time.sleep(0.2)
                    self.tls.shutdown(socket.SHUT_RDWR)
                    return
                if mode == "refusefetch" and fetches == 2:
                    self.send(f"{tag} NO [UNAVAILABLE] Message {n} is not available right now\r\n")
                else:
                    self.send(f"* {n} FETCH (RFC822 {{{len(body)}}}\r\n".encode() + body
                              + f" FLAGS (\\Seen))\r\n{tag} OK Fetch completed.\r\n".encode())
            elif cmd == "LOGOUT":
                self.send("* BYE Logging out\r\n")
                self.send(f"{tag} OK Logout completed.\r\n")
                return
            else:
                self.send(f"{tag} BAD Unknown command\r\n")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--listen", required=True)
    p.add_argument("--port", type=int, default=993)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--greeting", default="* OK [CAPABILITY IMAP4rev1] Zorva scripted peer ready.")
    a = p.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(a.cert, a.key)
    server = Server((a.listen, a.port), Session)
    server.context = context
    server.greeting = a.greeting
    print(f"READY {a.listen}:{a.port}", flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # Ends when the test closes our standard input (or kills us).
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
