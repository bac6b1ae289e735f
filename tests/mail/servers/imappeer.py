#!/usr/bin/python3
"""A scripted IMAP server over implicit TLS, for what needs a real socket:
certificates the client must refuse, and a server that stalls. What the
client and the mail window make of the conversation itself (refusals,
drops, read-only grants) is written as C:/S: scripts and run in-process
(tests/mail/support/conversationdevice.h).

    imappeer.py --host IP --cert PEM --key KEY [--port 993]

Prints "READY IP:PORT" once it accepts connections. Each session greets,
accepts LOGIN, and then answers nothing more: the connection stays open
until the client closes it.
"""
import argparse
import socketserver
import ssl
import sys
import threading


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
        self.send("* OK [CAPABILITY IMAP4rev1] Zorva scripted peer ready.\r\n")
        reader = self.tls.makefile("rb")
        while True:
            raw = reader.readline()
            if not raw:
                return
            line = raw.decode("latin-1").rstrip("\r\n")
            tag, _, rest = line.partition(" ")
            if rest.partition(" ")[0].upper() == "LOGIN":
                self.send(f"{tag} OK [CAPABILITY IMAP4rev1] Logged in\r\n")
                break
            self.send(f"{tag} BAD Log in first\r\n")
        # The stall: every later command goes unanswered.
        while reader.readline():
            pass


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host", required=True)
    p.add_argument("--port", type=int, default=993)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    a = p.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(a.cert, a.key)
    server = Server((a.host, a.port), Session)
    server.context = context
    print(f"READY {a.host}:{a.port}", flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # Ends when the test closes our standard input (or kills us).
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
