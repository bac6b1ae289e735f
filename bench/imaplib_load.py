#!/usr/bin/python3
"""imaplib_load.py HOST USER PASSWORD CAFILE: the mail window's inbox load
with Python's imaplib (LOGIN, SELECT INBOX, SEARCH ALL, FETCH n (RFC822) for
the newest twenty from the last back, LOGOUT), one command at a time.
Prints the seconds from the connection to the end of LOGOUT and the bytes
of the messages."""
import imaplib
import ssl
import sys
import time


def main():
    host, user, password, cafile = sys.argv[1:5]
    context = ssl.create_default_context(cafile=cafile)
    start = time.perf_counter()
    imap = imaplib.IMAP4_SSL(host, 993, ssl_context=context)
    imap.login(user, password)
    imap.select("INBOX")
    _, data = imap.search(None, "ALL")
    numbers = data[0].split()
    total = 0
    for n in reversed(numbers[-20:]):
        _, parts = imap.fetch(n, "(RFC822)")
        total += len(parts[0][1])
    imap.logout()
    print(f"{time.perf_counter() - start:.6f} {total}")


if __name__ == "__main__":
    main()
