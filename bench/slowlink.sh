#!/bin/bash
# slowlink.sh [BUILD_DIR]: the mail window's SMTP and IMAP clients on real
# thin lines and through dead spots, beside Python's smtplib and imaplib on
# lanes of their own.
# Not part of the test suite; run as root (it makes network namespaces).
#
# Every lane is a client namespace (NScN) joined by its own veth pair to
# one server namespace (NSs), where a recording SMTP server with STARTTLS
# (tests/mail/servers/smtpserver.py, a certificate of the test CA) listens
# on 10.39.N.1:587, or a private Dovecot (tests/mail/servers/imapserver.sh,
# run from a copy beside a table naming the lane's address) on
# 10.39.N.1:993 with 20 messages of LOAD_BYTES each. Each direction of a
# lane is shaped where it arrives: the receiving veth's ingress is
# redirected to an ifb device whose tbf passes RATE (16 kbit/s, 2,000 B/s;
# LOAD_RATE on the load lanes) with a queue of LIMIT bytes. A dead spot
# swaps that tbf for a pfifo of length 0, so every packet of both
# directions is lost on the wire (the senders' own stacks see nothing: TCP
# backs off as on a real line), then puts the tbf back. The kernel here has
# no netem, so no delay is added beyond the queue's own.
#
# The cases, all lanes at once (about 15 minutes: the sends take about 9,
# and a client on a line that never comes back is given GONE_WAIT):
#   thin    a 1 MiB message over 16 kbit/s: OURS lanes of ours, PEERS of smtplib
#   dead    the same with a dead spot of DEAD seconds AT seconds into the send
#   gone    the same line dying AT seconds in and never coming back
#   handed  the same line dying for good once the whole message is with the
#           kernel (nothing left unsent, some not yet acknowledged): the
#           server never gets its end
#   load thin, load dead, load gone: an inbox load (ours, imaplib) on
#           LOAD_RATE, through the dead spot, and ours on a line that never
#           comes back
# Environment: OURS (4), PEERS (2), RATE (16kbit), LOAD_RATE (64kbit),
# LIMIT (8000), AT (30), DEAD (60), GONE_WAIT (seconds to wait for a client
# on a line that never comes back: 900), BYTES (1048576), LOAD_BYTES
# (48000), LOADS (1: run the load lanes; 0: sends only), DEADS (dead-spot
# lanes of each client, send and load: 1), WORK
# (/tmp/zorva-slowlink), NS (the namespaces' prefix: zsl), CC (TCP's
# congestion control in every namespace, one of the host's
# net.ipv4.tcp_allowed_congestion_control; empty: the kernel's default).
# Prints one line per lane: case, client, result, time and, on failure, the
# text of the box.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
servers=$here/../tests/mail/servers
build=$(cd "${1:-$here/../build-bench}" && pwd)
client=$build/bench/bench_slowlink_client
OURS=${OURS:-4} PEERS=${PEERS:-2} RATE=${RATE:-16kbit} LIMIT=${LIMIT:-8000}
AT=${AT:-30} DEAD=${DEAD:-60} GONE_WAIT=${GONE_WAIT:-900} BYTES=${BYTES:-1048576}
LOAD_RATE=${LOAD_RATE:-64kbit} LOAD_BYTES=${LOAD_BYTES:-48000} LOADS=${LOADS:-1} DEADS=${DEADS:-1}
WORK=${WORK:-/tmp/zorva-slowlink} NS=${NS:-zsl} CC=${CC:-}
user=alice@zorva.test password=alice-587-secret

[ "$(id -u)" = 0 ] || { echo "slowlink.sh: run as root" >&2; exit 2; }
[ -x "$client" ] || { echo "slowlink.sh: build bench_slowlink_client first ($client)" >&2; exit 2; }

# The lanes: "what case client" each, numbered from 1.
lanes=()
for _ in $(seq "$OURS"); do lanes+=("send thin ours"); done
for _ in $(seq "$PEERS"); do lanes+=("send thin smtplib"); done
for _ in $(seq "$DEADS"); do lanes+=("send dead ours" "send dead smtplib"); done
lanes+=("send gone ours" "send gone smtplib" "send handed ours" "send handed smtplib")
if [ "$LOADS" != 0 ]; then
  lanes+=("load thin ours" "load thin imaplib")
  for _ in $(seq "$DEADS"); do lanes+=("load dead ours" "load dead imaplib"); done
  lanes+=("load gone ours")
fi
rate() { case ${lanes[$(($1 - 1))]} in load*) echo "$LOAD_RATE" ;; *) echo "$RATE" ;; esac; }

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for n in $(seq ${#lanes[@]}); do
    [ -L "$WORK/imap$n" ] && sh "$WORK/servers/imapserver.sh" stop "$WORK/imap$n"
  done
  for n in $(seq ${#lanes[@]}); do ip netns del "${NS}c$n" 2>/dev/null || true; done
  ip netns del "${NS}s" 2>/dev/null || true
}
trap cleanup EXIT

rm -rf "$WORK"; mkdir -p "$WORK"
sh "$servers/pki.sh" "$WORK/pki"
# A server certificate of the test CA for the lanes' server addresses.
sans=$(for n in $(seq ${#lanes[@]}); do printf 'IP:10.39.%d.1,' "$n"; done)
(cd "$WORK/pki" &&
  openssl req -newkey rsa:2048 -nodes -sha256 -keyout lanes.key -out lanes.csr -subj /CN=10.39.1.1 2>/dev/null &&
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' \
    "${sans%,}" > lanes.ext &&
  openssl x509 -req -in lanes.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -sha256 \
    -extfile lanes.ext -out lanes.pem 2>/dev/null)
"$client" message "$WORK/message.eml" "$BYTES"

# shape NS DEV RATE: DEV's ingress goes through the ifb DEVi at RATE.
shape() {
  local ns=$1 dev=$2 rate=$3
  ip -n "$ns" link add "${dev}i" type ifb
  ip -n "$ns" link set "${dev}i" up
  tc -n "$ns" qdisc add dev "$dev" handle ffff: ingress
  tc -n "$ns" filter add dev "$dev" parent ffff: protocol ip u32 match u32 0 0 \
    action mirred egress redirect dev "${dev}i"
  tc -n "$ns" qdisc add dev "${dev}i" root tbf rate "$rate" burst 2000 limit "$LIMIT"
}
# line N up|down: lane N's both directions pass at its rate, or lose everything.
line() {
  if [ "$2" = down ]; then
    tc -n "${NS}c$1" qdisc replace dev "zc$1i" root pfifo limit 0
    tc -n "${NS}s" qdisc replace dev "zs$1i" root pfifo limit 0
  else
    tc -n "${NS}c$1" qdisc replace dev "zc$1i" root tbf rate "$(rate "$1")" burst 2000 limit "$LIMIT"
    tc -n "${NS}s" qdisc replace dev "zs$1i" root tbf rate "$(rate "$1")" burst 2000 limit "$LIMIT"
  fi
}

# congestion NS: TCP's congestion control there, CC if given.
congestion() {
  [ -z "$CC" ] || ip netns exec "$1" sysctl -qw net.ipv4.tcp_congestion_control="$CC"
}
ip netns add "${NS}s"
ip -n "${NS}s" link set lo up
congestion "${NS}s"
for n in $(seq ${#lanes[@]}); do
  ip netns add "${NS}c$n"
  congestion "${NS}c$n"
  ip -n "${NS}c$n" link set lo up
  ip link add "zc$n" netns "${NS}c$n" type veth peer name "zs$n" netns "${NS}s"
  ip -n "${NS}c$n" addr add "10.39.$n.2/24" dev "zc$n"
  ip -n "${NS}s" addr add "10.39.$n.1/24" dev "zs$n"
  ip -n "${NS}c$n" link set "zc$n" up
  ip -n "${NS}s" link set "zs$n" up
  shape "${NS}c$n" "zc$n" "$(rate "$n")"
  shape "${NS}s" "zs$n" "$(rate "$n")"
done

# The load lanes' Dovecots: the fixture script run from a copy whose table
# names the lane's address, its user's inbox then filled with 20 messages.
mkdir -p "$WORK/servers" "$WORK/imappki"
cp "$servers/imapserver.sh" "$servers/loopback.sh" "$servers/dovecot.conf.in" "$WORK/servers/"
cp "$WORK/pki/lanes.pem" "$WORK/imappki/server.pem"
cp "$WORK/pki/lanes.key" "$WORK/imappki/server.key"
: > "$WORK/servers/loopback.txt"
for n in $(seq ${#lanes[@]}); do
  case ${lanes[$((n - 1))]} in load*) ;; *) continue ;; esac
  echo "lane$n 10.39.$n.1 993" >> "$WORK/servers/loopback.txt"
  ip netns exec "${NS}s" bash "$WORK/servers/imapserver.sh" start "$WORK/imap$n" "$WORK/imappki" "lane$n" bench-small-0 > /dev/null
  inbox=$WORK/imap$n/home/bench@zorva.test/Maildir/new
  for i in $(seq 20); do
    {
      printf 'From: Sender %d <sender%d@example.test>\r\nTo: bench@zorva.test\r\nSubject: Thin line %d\r\n' "$i" "$i" "$i"
      printf 'Date: Tue, 14 Nov 2023 22:13:00 +0000\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n'
      yes 'Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.' | head -c "$LOAD_BYTES" | sed 's/$/\r/'
    } > "$inbox/$((1700000000 + i)).M${i}P1.zorvatest"
  done
  chown -R 65534:65534 "$inbox"
  chmod a+r "$inbox"/*
done

for n in $(seq ${#lanes[@]}); do
  case ${lanes[$((n - 1))]} in send*) ;; *) continue ;; esac
  mkdir -p "$WORK/spool$n"
  ip netns exec "${NS}s" /usr/bin/python3 "$servers/smtpserver.py" --host "10.39.$n.1" --port 587 \
    --cert "$WORK/pki/lanes.pem" --key "$WORK/pki/lanes.key" --spool "$WORK/spool$n" \
    --user "$user" --password "$password" > "$WORK/server$n.log" 2>&1 &
  pids+=($!)
done
for n in $(seq ${#lanes[@]}); do
  case ${lanes[$((n - 1))]} in send*) ;; *) continue ;; esac
  for _ in $(seq 100); do grep -q READY "$WORK/server$n.log" && break; sleep 0.1; done
  grep -q READY "$WORK/server$n.log" || { echo "slowlink.sh: server $n did not start" >&2; cat "$WORK/server$n.log" >&2; exit 1; }
done

# smtplib as a script would use it: STARTTLS verified against the test CA,
# login, sendmail; no timeout of its own (the default).
smtplib_send() {
  /usr/bin/python3 - "$1" "$WORK/pki/ca.pem" "$WORK/message.eml" "$user" "$password" <<'EOF'
import smtplib, ssl, sys, time
host, ca, path, user, password = sys.argv[1:]
start = time.monotonic()
try:
    with open(path, 'rb') as f:
        message = f.read()
    with smtplib.SMTP(host, 587) as s:
        s.starttls(context=ssl.create_default_context(cafile=ca))
        s.login(user, password)
        s.sendmail(user, ['bob@zorva.test'], message)
    print('ok %.1f s, %d bytes sent' % (time.monotonic() - start, len(message)))
except Exception as e:
    print('failed %.1f s: %s: %s' % (time.monotonic() - start, type(e).__name__, e))
    sys.exit(1)
EOF
}

# imaplib's load (bench/imaplib_load.py: the window's commands, no timeout
# of its own), in the lane's format.
imaplib_load() {
  local start r
  start=$(date +%s%N)
  if r=$(/usr/bin/python3 "$here/imaplib_load.py" "$1" bench@zorva.test bench-secret "$WORK/pki/ca.pem" 2>&1); then
    set -- $r
    printf 'ok %.1f s, %s bytes\n' "$1" "$2"
  else
    printf 'failed %s s: %s\n' "$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')" \
      "$(printf '%s\n' "$r" | tail -1)"
    return 1
  fi
}

for n in $(seq ${#lanes[@]}); do
  set -- ${lanes[$((n - 1))]}
  case "$1 $3" in
    "send ours")
      ip netns exec "${NS}c$n" "$client" send "10.39.$n.1" "$WORK/pki/ca.pem" "$WORK/message.eml" "$user" "$password" \
        > "$WORK/lane$n.out" 2>&1 & ;;
    "send smtplib")
      ip netns exec "${NS}c$n" bash -c "$(declare -f smtplib_send); WORK=$WORK user=$user password=$password smtplib_send 10.39.$n.1" \
        > "$WORK/lane$n.out" 2>&1 & ;;
    "load ours")
      ip netns exec "${NS}c$n" "$client" load "10.39.$n.1" "$WORK/pki/ca.pem" bench@zorva.test bench-secret \
        > "$WORK/lane$n.out" 2>&1 & ;;
    "load imaplib")
      ip netns exec "${NS}c$n" bash -c "$(declare -f imaplib_load); here=$here WORK=$WORK imaplib_load 10.39.$n.1" \
        > "$WORK/lane$n.out" 2>&1 & ;;
  esac
  pids+=($!)
  eval "client$n=$!"
done
started=$(date +%s)
echo "slowlink.sh: ${#lanes[@]} lanes at $RATE, loads at $LOAD_RATE (queue $LIMIT B), a $BYTES-byte message, 20 of $LOAD_BYTES to load, a dead spot of $DEAD s at $AT s, TCP $(ip netns exec "${NS}s" sysctl -n net.ipv4.tcp_congestion_control), started $(date -u +%T) UTC"

# handed N: lane N's line dies for good once its client has handed all of
# the message to the kernel: bytes in the socket's queue, none of them
# unsent (ss shows "notsent" only while some are).
handed() {
  local info queued
  while kill -0 "$2" 2>/dev/null; do
    info=$(ip netns exec "${NS}c$1" ss -tinH dport = :587 2>/dev/null)
    queued=$(printf '%s\n' "$info" | awk 'NR == 1 { print $3 }')
    if [ $(( $(date +%s) - started )) -ge "$AT" ] && [ "${queued:-0}" -gt 1000 ] &&
      ! printf '%s\n' "$info" | grep -q notsent; then
      line "$1" down
      echo "slowlink.sh: lane $1's line gone with the message handed over, at $(( $(date +%s) - started )) s"
      return
    fi
    sleep 0.2
  done
}
for n in $(seq ${#lanes[@]}); do
  case ${lanes[$((n - 1))]} in *handed*) eval "handed $n \$client$n &"; pids+=($!) ;; esac
done

sleep "$AT"
for n in $(seq ${#lanes[@]}); do
  case ${lanes[$((n - 1))]} in *dead*|*gone*) line "$n" down ;; esac
done
echo "slowlink.sh: dead and gone lanes down at $(( $(date +%s) - started )) s"
sleep "$DEAD"
for n in $(seq ${#lanes[@]}); do
  case ${lanes[$((n - 1))]} in *dead*) line "$n" up ;; esac
done
echo "slowlink.sh: dead lanes back at $(( $(date +%s) - started )) s"

# Every lane's client, the gone ones at most GONE_WAIT from the start.
for n in $(seq ${#lanes[@]}); do
  eval "pid=\$client$n"
  case ${lanes[$((n - 1))]} in
    *gone*|*handed*)
      while kill -0 "$pid" 2>/dev/null && [ $(( $(date +%s) - started )) -lt "$GONE_WAIT" ]; do sleep 1; done
      if kill -0 "$pid" 2>/dev/null; then
        echo "still waiting after $GONE_WAIT s (stopped)" > "$WORK/lane$n.out"
        kill "$pid" 2>/dev/null || true
      fi ;;
  esac
  wait "$pid" 2>/dev/null || true
done

for n in $(seq ${#lanes[@]}); do
  stored=
  case ${lanes[$((n - 1))]} in
    send*)
      stored=$(find "$WORK/spool$n" -name '*.eml' | wc -l)
      if [ "$stored" = 1 ] && cmp -s "$WORK/spool$n/0001.eml" "$WORK/message.eml"; then
        stored="  [server stored it, byte for byte]"
      else
        stored="  [server stored $stored message(s)]"
      fi ;;
  esac
  printf 'lane %2d  %-4s %-6s %-8s %s%s\n' "$n" ${lanes[$((n - 1))]} "$(tr '\n' ' ' < "$WORK/lane$n.out")" "$stored"
done
