#!/bin/sh
# smtpfixture.sh start|stop DIR PKIDIR: the recording SMTP servers the mail
# tests send to, each on its own address and port of loopback.txt, user
# alice@zorva.test with password alice-587-secret. DIR/<address>/ is each
# one's spool (see smtpserver.py); DIR/<address>.pid and .log beside it.
#   smtpSend        STARTTLS, AUTH CRAM-MD5 PLAIN LOGIN   (sending window tests)
#   smtpClient      as smtpSend                           (client tests)
#   smtpPlainLogin  AUTH PLAIN LOGIN only
#   smtpLoginOnly   AUTH LOGIN only
set -u
cmd=${1:-}; D=${2:-}; PKI=${3:-}
[ -n "$cmd" ] && [ -n "$D" ] || { echo "usage: smtpfixture.sh start|stop DIR PKIDIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/loopback.sh"

stop_all() {
  # All at once: each takes a moment to close down.
  pids=
  for pidfile in "$D"/*.pid; do
    [ -e "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    rm -f "$pidfile"
    # Only our own server: a stale file may name a reused process id.
    grep -q smtpserver.py "/proc/$pid/cmdline" 2>/dev/null || continue
    kill "$pid" 2>/dev/null && pids="$pids $pid"
  done
  for pid in $pids; do
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  return 0
}

start_one() { # name extra-args...
  addr=$(loopback_address "$1") port=$(loopback_port "$1") || exit 1
  shift
  started="$started $addr"
  rm -rf "${D:?}/$addr"; mkdir -p "$D/$addr"
  /usr/bin/python3 "$here/smtpserver.py" --host "$addr" --port "$port" \
    --cert "$PKI/server.pem" --key "$PKI/server.key" --spool "$D/$addr" "$@" \
    >"$D/$addr.log" 2>&1 </dev/null &
  echo $! >"$D/$addr.pid"
}

case $cmd in
start)
  [ -n "$PKI" ] || { echo "smtpfixture.sh: PKIDIR missing" >&2; exit 2; }
  mkdir -p "$D"
  stop_all   # leftovers of an interrupted run would hold the addresses
  started=
  start_one smtpSend
  start_one smtpClient
  start_one smtpPlainLogin --mechanisms "PLAIN LOGIN"
  start_one smtpLoginOnly --mechanisms "LOGIN"
  for addr in $started; do
    ok=
    for _ in $(seq 1 100); do
      if grep -q '^READY' "$D/$addr.log" 2>/dev/null; then ok=1; break; fi
      kill -0 "$(cat "$D/$addr.pid")" 2>/dev/null || break
      sleep 0.1
    done
    if [ -z "$ok" ]; then
      echo "smtpfixture.sh: the server on $addr did not start:" >&2
      cat "$D/$addr.log" >&2
      stop_all
      exit 1
    fi
  done
  echo "SMTP test servers ready in $D"
  ;;
stop)
  stop_all
  ;;
*)
  echo "usage: smtpfixture.sh start|stop DIR PKIDIR" >&2; exit 2 ;;
esac
