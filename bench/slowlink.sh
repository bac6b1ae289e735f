#!/bin/bash
# slowlink.sh [BUILD_DIR]: the mail window's SMTP client on real thin lines
# and through dead spots, beside Python's smtplib on lanes of its own.
# Not part of the test suite; run as root (it makes network namespaces).
#
# Every lane is a client namespace (zslcN) joined by its own veth pair to
# one server namespace (zsls), where a recording SMTP server with STARTTLS
# (tests/mail/servers/smtpserver.py, a certificate of the test CA) listens
# on 10.39.N.1:587. Each direction of a lane is shaped where it arrives:
# the receiving veth's ingress is redirected to an ifb device whose tbf
# passes 16 kbit/s (2,000 B/s) with a queue of LIMIT bytes. A dead spot
# swaps that tbf for a pfifo of length 0, so every packet of both
# directions is lost on the wire (the senders' own stacks see nothing: TCP
# backs off as on a real line), then puts the tbf back. The kernel here has
# no netem, so no delay is added beyond the queue's own.
#
# The cases, all lanes at once (about 10 minutes):
#   thin    a 1 MiB message over 16 kbit/s: OURS lanes of ours, PEERS of smtplib
#   dead    the same with a dead spot of DEAD seconds AT seconds into the send
#   gone    the same line dying AT seconds in and never coming back
# Environment: OURS (4), PEERS (2), RATE (16kbit), LIMIT (8000), AT (30),
# DEAD (60), GONE_WAIT (seconds to wait for a send on a line that never
# comes back: 900), BYTES (1048576), WORK (/tmp/zorva-slowlink).
# Prints one line per lane: case, client, result, time and, on failure, the
# text of the box.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
servers=$here/../tests/mail/servers
build=$(cd "${1:-$here/../build}" && pwd)
client=$build/bench/bench_slowlink_client
OURS=${OURS:-4} PEERS=${PEERS:-2} RATE=${RATE:-16kbit} LIMIT=${LIMIT:-8000}
AT=${AT:-30} DEAD=${DEAD:-60} GONE_WAIT=${GONE_WAIT:-900} BYTES=${BYTES:-1048576}
WORK=${WORK:-/tmp/zorva-slowlink}
user=alice@zorva.test password=alice-587-secret

[ "$(id -u)" = 0 ] || { echo "slowlink.sh: run as root" >&2; exit 2; }
[ -x "$client" ] || { echo "slowlink.sh: build bench_slowlink_client first ($client)" >&2; exit 2; }

# The lanes: "case client" each, numbered from 1.
lanes=()
for _ in $(seq "$OURS"); do lanes+=("thin ours"); done
for _ in $(seq "$PEERS"); do lanes+=("thin smtplib"); done
lanes+=("dead ours" "dead smtplib" "gone ours" "gone smtplib")

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for n in $(seq ${#lanes[@]}); do ip netns del "zslc$n" 2>/dev/null || true; done
  ip netns del zsls 2>/dev/null || true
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

# shape DEV: DEV's ingress goes through the ifb DEVi at RATE.
shape() {
  local ns=$1 dev=$2
  ip -n "$ns" link add "${dev}i" type ifb
  ip -n "$ns" link set "${dev}i" up
  tc -n "$ns" qdisc add dev "$dev" handle ffff: ingress
  tc -n "$ns" filter add dev "$dev" parent ffff: protocol ip u32 match u32 0 0 \
    action mirred egress redirect dev "${dev}i"
  tc -n "$ns" qdisc add dev "${dev}i" root tbf rate "$RATE" burst 2000 limit "$LIMIT"
}
# line N up|down: lane N's both directions pass at RATE, or lose everything.
line() {
  if [ "$2" = down ]; then
    tc -n "zslc$1" qdisc replace dev "zc$1i" root pfifo limit 0
    tc -n zsls qdisc replace dev "zs$1i" root pfifo limit 0
  else
    tc -n "zslc$1" qdisc replace dev "zc$1i" root tbf rate "$RATE" burst 2000 limit "$LIMIT"
    tc -n zsls qdisc replace dev "zs$1i" root tbf rate "$RATE" burst 2000 limit "$LIMIT"
  fi
}

ip netns add zsls
ip -n zsls link set lo up
for n in $(seq ${#lanes[@]}); do
  ip netns add "zslc$n"
  ip -n "zslc$n" link set lo up
  ip link add "zc$n" netns "zslc$n" type veth peer name "zs$n" netns zsls
  ip -n "zslc$n" addr add "10.39.$n.2/24" dev "zc$n"
  ip -n zsls addr add "10.39.$n.1/24" dev "zs$n"
  ip -n "zslc$n" link set "zc$n" up
  ip -n zsls link set "zs$n" up
  shape "zslc$n" "zc$n"
  shape zsls "zs$n"
  mkdir -p "$WORK/spool$n"
  ip netns exec zsls /usr/bin/python3 "$servers/smtpserver.py" --host "10.39.$n.1" --port 587 \
    --cert "$WORK/pki/lanes.pem" --key "$WORK/pki/lanes.key" --spool "$WORK/spool$n" \
    --user "$user" --password "$password" > "$WORK/server$n.log" 2>&1 &
  pids+=($!)
done
for n in $(seq ${#lanes[@]}); do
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

for n in $(seq ${#lanes[@]}); do
  set -- ${lanes[$((n - 1))]}
  if [ "$2" = ours ]; then
    ip netns exec "zslc$n" "$client" send "10.39.$n.1" "$WORK/pki/ca.pem" "$WORK/message.eml" "$user" "$password" \
      > "$WORK/lane$n.out" 2>&1 &
  else
    ip netns exec "zslc$n" bash -c "$(declare -f smtplib_send); WORK=$WORK user=$user password=$password smtplib_send 10.39.$n.1" \
      > "$WORK/lane$n.out" 2>&1 &
  fi
  pids+=($!)
  eval "client$n=$!"
done
started=$(date +%s)
echo "slowlink.sh: ${#lanes[@]} lanes at $RATE (queue $LIMIT B), $BYTES-byte message, started $(date -u +%T) UTC"

sleep "$AT"
for n in $(seq ${#lanes[@]}); do
  case ${lanes[$((n - 1))]} in dead*|gone*) line "$n" down ;; esac
done
echo "slowlink.sh: dead and gone lanes down at $(( $(date +%s) - started )) s"
sleep "$DEAD"
for n in $(seq ${#lanes[@]}); do
  case ${lanes[$((n - 1))]} in dead*) line "$n" up ;; esac
done
echo "slowlink.sh: dead lanes back at $(( $(date +%s) - started )) s"

# Every lane's client, the gone ones at most GONE_WAIT from the start.
for n in $(seq ${#lanes[@]}); do
  eval "pid=\$client$n"
  case ${lanes[$((n - 1))]} in
    gone*)
      while kill -0 "$pid" 2>/dev/null && [ $(( $(date +%s) - started )) -lt "$GONE_WAIT" ]; do sleep 1; done
      if kill -0 "$pid" 2>/dev/null; then
        echo "still waiting after $GONE_WAIT s (stopped)" > "$WORK/lane$n.out"
        kill "$pid" 2>/dev/null || true
      fi ;;
  esac
  wait "$pid" 2>/dev/null || true
done

for n in $(seq ${#lanes[@]}); do
  stored=$(find "$WORK/spool$n" -name '*.eml' | wc -l)
  printf 'lane %2d  %-5s %-8s %s  [server stored %d message(s)]\n' "$n" ${lanes[$((n - 1))]} \
    "$(tr '\n' ' ' < "$WORK/lane$n.out")" "$stored"
done
