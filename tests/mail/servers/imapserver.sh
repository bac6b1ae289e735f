#!/bin/bash
# imapserver.sh start DIR PKI [NAME] [PROFILE]
# imapserver.sh stop DIR
#
# Starts a private Dovecot (IMAP over implicit TLS on the address and port
# that loopback.txt gives NAME, default "dovecot") and stops it again. Its
# configuration, users, Maildirs, sockets (DIR/run/, the auth sockets among
# them) and logs live in a private directory of their own under /tmp, made
# traversable, and DIR is a symbolic link to it: Dovecot's unprivileged auth and mail processes must reach them
# even when the build tree sits in a directory only its owner may enter.
# stop removes that directory and the link. PKI is the directory pki.sh
# filled.
#
# PROFILE "tests" (the default) makes these users, password in brackets:
#   many@zorva.test      (many-secret)      25 messages "Message 1".."Message 25"
#   three@zorva.test     (three-secret)      3 messages
#   empty@zorva.test     (empty-secret)      an empty INBOX
#   headers@zorva.test   (headers-secret)    missing, empty and encoded From/Subject, controls in words
#   client@zorva.test    (client-secret)     5 messages, for the client's own tests
#   odd user (x)@zorva.test  (pa ss "w"\x)   3 messages; name and password need quoting
#   alice@zorva.test     (alice-587-secret)  an empty INBOX; the sender of the Postfix tests
# PROFILE "bench" makes bench@zorva.test (bench-secret) with 20 messages of
# about 5 MB (a base64 attachment each); "bench-small-N" the same user with
# N messages of about 1 KB; "bench-one-50mb" one message of about 50 MB.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/loopback.sh"
mailuid=65534   # "nobody": Dovecot will not serve mail as root
mailgid=65534

stop() {
  dir=$1
  if [ -f "$dir/dovecot.pgid" ]; then
    pgid=$(cat "$dir/dovecot.pgid")
    # The whole group: killing the master alone leaves its helpers behind.
    kill -KILL -- "-$pgid" 2>/dev/null || true
    rm -f "$dir/dovecot.pgid"
  fi
  if [ -L "$dir" ]; then
    runtime=$(readlink "$dir")
    rm -f "$dir"
    # Only a directory this script made.
    case $runtime in
      /tmp/zorva-dovecot.*) rm -rf "$runtime" ;;
    esac
  fi
}

# add_user NAME PASSWORD: a passwd-file entry and an empty Maildir.
add_user() {
  home="$dir/home/$(printf '%s' "$1" | tr -c 'A-Za-z0-9@._-' '_')"
  printf '%s:{PLAIN}%s:%s:%s::%s\n' "$1" "$2" "$mailuid" "$mailgid" "$home" >> "$dir/users"
  mkdir -p "$home/Maildir/cur" "$home/Maildir/new" "$home/Maildir/tmp"
  maildir=$home/Maildir
  seq=0
}

# deliver FILE: the next message of the current user. The increasing time
# stamp in the file name gives Dovecot's UID (and sequence number) order.
deliver() {
  seq=$((seq + 1))
  cp "$1" "$maildir/new/$((1700000000 + seq)).M${seq}P1.zorvatest"
}

# numbered N: messages 1..N with sender, subject and body naming their number.
numbered() {
  i=1
  while [ "$i" -le "$1" ]; do
    printf 'From: Sender %d <sender%d@example.test>\r\nTo: reader@zorva.test\r\nSubject: Message %d\r\nDate: Tue, 14 Nov 2023 22:13:%02d +0000\r\nMessage-ID: <msg%d@example.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody of message %d.\r\n' \
      "$i" "$i" "$i" $((i % 60)) "$i" "$i" > "$dir/msg.tmp"
    deliver "$dir/msg.tmp"
    i=$((i + 1))
  done
  rm -f "$dir/msg.tmp"
}

# header MESSAGE-TEXT: one message from printf-style text (CR LF added).
header() {
  printf "$1" | sed 's/$/\r/' > "$dir/msg.tmp"
  deliver "$dir/msg.tmp"
  rm -f "$dir/msg.tmp"
}

profile_tests() {
  add_user many@zorva.test many-secret;     numbered 25
  add_user three@zorva.test three-secret;   numbered 3
  add_user empty@zorva.test empty-secret
  add_user client@zorva.test client-secret; numbered 5
  add_user 'odd user (x)@zorva.test' 'pa ss "w"\x'; numbered 3
  add_user alice@zorva.test alice-587-secret

  add_user headers@zorva.test headers-secret
  header 'From: Ann <ann@example.test>\n\nNo subject field.\n'
  header 'Subject: No sender field\n\nNo from field.\n'
  header 'To: someone@example.test\n\nNeither field.\n'
  header 'From: Ann <ann@example.test>\nSubject:\n\nEmpty subject.\n'
  header 'From:\nSubject: Empty sender\n\nEmpty from.\n'
  header 'From: =?ISO-8859-1?Q?J=F6rg_M=FCller?= <joerg@example.test>\nSubject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=\n\nEncoded words.\n'
  header 'From: Ann <ann@example.test>\nSubject: A folded\n subject line\n\nFolded.\n'
  header 'From: Ren\303\251e <renee@example.test>\nSubject: Caf\303\251 cr\303\250me\n\nRaw UTF-8 header bytes.\n'
  header 'from: lower@example.test\nSUBJECT: Field names in any case\n\nCase.\n'
  header 'From: =?UTF-8?Q?Mallory_=E2=80=AE?= <m@example.test>\nSubject: =?UTF-8?Q?two=0D=0Alines?=\n\nControls in words.\n'
}

profile_bench() {
  add_user bench@zorva.test bench-secret
  i=1
  while [ "$i" -le 20 ]; do
    {
      printf 'From: Bench <bench@example.test>\r\nSubject: Large message %d\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="b-%d"\r\n\r\n' "$i" "$i"
      printf -- '--b-%d\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe attachment of message %d.\r\n' "$i" "$i"
      printf -- '--b-%d\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename="data%d.bin"\r\n\r\n' "$i" "$i"
      head -c 3750000 /dev/urandom | base64 -w 76 | sed 's/$/\r/'
      printf -- '--b-%d--\r\n' "$i"
    } > "$dir/msg.tmp"
    deliver "$dir/msg.tmp"
    i=$((i + 1))
  done
  rm -f "$dir/msg.tmp"
}

# Messages 1..N of about 1 KB each, written by one awk (thousands of them
# would take a shell loop many seconds).
profile_bench_small() {
  add_user bench@zorva.test bench-secret
  awk -v n="$1" -v dir="$maildir/new" 'BEGIN {
    line = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor."
    for (i = 1; i <= n; i++) {
      f = sprintf("%s/%d.M%dP1.zorvatest", dir, 1700000000 + i, i)
      printf "From: Sender %d <sender%d@example.test>\r\nTo: bench@zorva.test\r\nSubject: Small message %d\r\n", i, i, i > f
      printf "Date: Tue, 14 Nov 2023 22:13:00 +0000\r\nMessage-ID: <small%d@example.test>\r\nMIME-Version: 1.0\r\n", i > f
      printf "Content-Type: text/plain; charset=utf-8\r\n\r\n" > f
      for (k = 0; k < 10; k++) printf "%s\r\n", line > f
      close(f)
    }
  }'
}

# One message of about 50 MB: a base64 attachment before its text.
profile_bench_one_50mb() {
  add_user bench@zorva.test bench-secret
  {
    printf 'From: Bench <bench@example.test>\r\nSubject: One large message\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="b-50"\r\n\r\n'
    printf -- '--b-50\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n'
    head -c 37500000 /dev/urandom | base64 -w 76 | sed 's/$/\r/'
    printf -- '--b-50\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe text after the attachment.\r\n--b-50--\r\n'
  } > "$dir/msg.tmp"
  deliver "$dir/msg.tmp"
  rm -f "$dir/msg.tmp"
}

start() {
  dir=$1 pki=$2 server=${3:-dovecot} profile=${4:-tests}
  ip=$(loopback_address "$server") port=$(loopback_port "$server")
  stop "$dir"
  rm -rf "$dir"
  mkdir -p "$(dirname "$dir")"
  runtime=$(mktemp -d /tmp/zorva-dovecot.XXXXXXXX)
  chmod 755 "$runtime"
  ln -s "$runtime" "$dir"
  dir=$runtime
  mkdir -p "$dir/run" "$dir/state" "$dir/pki"
  # The server's certificate and key too: nothing of the instance stays
  # behind in the build tree.
  cp "$pki/server.pem" "$pki/server.key" "$dir/pki/"
  chmod 600 "$dir/pki/server.key"
  pki=$dir/pki
  name=$(printf '%s' "$ip" | tr . -)
  sed -e "s|@DIR@|$dir|g" -e "s|@IP@|$ip|g" -e "s|@PORT@|$port|g" -e "s|@PKI@|$pki|g" -e "s|@NAME@|$name|g" \
    "$here/dovecot.conf.in" > "$dir/dovecot.conf"
  : > "$dir/users"
  case "$profile" in
    bench-small-*) profile_bench_small "${profile#bench-small-}" ;;
    bench-one-50mb) profile_bench_one_50mb ;;
    *) "profile_$profile" ;;
  esac
  chown -R "$mailuid:$mailgid" "$dir/home"
  # The unprivileged mail processes must be able to reach the homes.
  chmod 755 "$dir/home"
  chmod -R a+rX "$dir/home"

  # Another server on the address would answer the tests in our place.
  if (exec 3<>"/dev/tcp/$ip/$port") 2>/dev/null; then
    echo "imapserver.sh: $ip:$port is already in use (another test run?)" >&2
    exit 1
  fi

  # Own process group, all output to a file: the caller (a CTest fixture)
  # must not wait for Dovecot's end.
  setsid dovecot -F -c "$dir/dovecot.conf" < /dev/null > "$dir/dovecot.out" 2>&1 &
  pid=$!
  echo "$pid" > "$dir/dovecot.pgid"
  tries=0
  until (exec 3<>"/dev/tcp/$ip/$port") 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "imapserver.sh: Dovecot did not start on $ip:$port" >&2
      cat "$dir/dovecot.out" "$dir/dovecot.log" >&2 2>/dev/null || true
      stop "$dir"
      exit 1
    fi
    sleep 0.05
  done
  # A server of another run that took the address after the check above
  # would pass for ours.
  if ! listener_in_group "$ip" "$port" "$pid"; then
    echo "imapserver.sh: $ip:$port answers, but not from the Dovecot started here (another test run?)" >&2
    stop "$dir"
    exit 1
  fi
  echo "Dovecot listening on $ip:$port (profile $profile, $dir)"
}

case "${1:-}" in
  start) shift; [ $# -ge 2 ] || { echo "usage: $0 start DIR PKI [NAME] [PROFILE]" >&2; exit 2; }; start "$@" ;;
  stop) shift; [ $# -ge 1 ] || { echo "usage: $0 stop DIR" >&2; exit 2; }; stop "$1" ;;
  *) echo "usage: $0 start DIR PKI [NAME] [PROFILE] | stop DIR" >&2; exit 2 ;;
esac
