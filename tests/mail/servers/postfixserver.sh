#!/bin/bash
# postfixserver.sh start DIR PKI IMAPDIR
# postfixserver.sh stop DIR
#
# A private Postfix, the submission server real users send through: on the
# address and port that loopback.txt gives "postfix" only, STARTTLS required
# before AUTH, SASL through the
# auth socket of the private Dovecot in IMAPDIR (imapserver.sh, which must
# be running), and every recipient in zorva.test delivered by the virtual
# agent into the one Maildir DIR/spool/inbox/ (one copy per recipient).
# Nothing ever leaves the machine: any other destination is an error.
#
# Its own configuration directory (postfix -c DIR/conf), queue, logs
# (DIR/postfix.log) and Maildir live in a private directory under /tmp,
# made traversable for Postfix's unprivileged processes, and DIR is a
# symbolic link to it; no chroot; nothing under /etc/postfix is used or
# changed, and a system Postfix, if one runs, is left alone.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/loopback.sh"
ip=$(loopback_address postfix)
port=$(loopback_port postfix)
mailuid=65534
mailgid=65534

stop() {
  dir=$1
  if [ -f "$dir/conf/main.cf" ]; then
    pidfile=$dir/queue/pid/master.pid
    pid=$(tr -d ' ' < "$pidfile" 2>/dev/null || true)
    postfix -c "$dir/conf" stop > /dev/null 2>&1 || true
    if [ -n "$pid" ]; then
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  if [ -L "$dir" ]; then
    runtime=$(readlink "$dir")
    rm -f "$dir"
    # Only a directory this script made.
    case $runtime in
      /tmp/zorva-postfix.*) rm -rf "$runtime" ;;
    esac
  fi
}

start() {
  dir=$1 pki=$2 imapdir=$3
  stop "$dir"
  rm -rf "$dir"
  command -v postfix > /dev/null || { echo "postfixserver.sh: postfix is not installed" >&2; exit 1; }
  base=$(doveconf -c "$imapdir/dovecot.conf" -h base_dir 2>/dev/null) || {
    echo "postfixserver.sh: no private Dovecot in $imapdir" >&2; exit 1; }
  sasl=$base/auth-postfix
  [ -S "$sasl" ] || { echo "postfixserver.sh: Dovecot's auth socket $sasl is missing" >&2; exit 1; }

  if (exec 3<>"/dev/tcp/$ip/$port") 2>/dev/null; then
    echo "postfixserver.sh: $ip:$port is already in use (another test run?)" >&2
    exit 1
  fi

  mkdir -p "$(dirname "$dir")"
  runtime=$(mktemp -d /tmp/zorva-postfix.XXXXXXXX)
  chmod 755 "$runtime"
  ln -s "$runtime" "$dir"
  dir=$runtime
  mkdir -p "$dir/conf" "$dir/queue" "$dir/data" "$dir/pki" "$dir/spool/inbox/cur" "$dir/spool/inbox/new" "$dir/spool/inbox/tmp"
  cp "$pki/server.pem" "$pki/server.key" "$dir/pki/"
  chmod 644 "$dir/pki/server.pem" "$dir/pki/server.key"
  chown postfix "$dir/data"
  chown -R "$mailuid:$mailgid" "$dir/spool"

  cat > "$dir/conf/main.cf" <<CONF
compatibility_level = 3.6
queue_directory = $dir/queue
data_directory = $dir/data
mail_owner = postfix
setgid_group = postdrop
maillog_file = $dir/postfix.log
maillog_file_prefixes = $dir
inet_interfaces = loopback-only
inet_protocols = ipv4
myhostname = mx.zorva.test
mydomain = zorva.test
myorigin = \$mydomain
mydestination =
relayhost =
alias_maps =
alias_database =
local_recipient_maps =
biff = no
default_transport = error:outside delivery disabled in the test server
local_transport = error:local delivery disabled in the test server
virtual_mailbox_domains = zorva.test
virtual_mailbox_base = $dir/spool
virtual_mailbox_maps = static:inbox/
virtual_uid_maps = static:$mailuid
virtual_gid_maps = static:$mailgid
virtual_mailbox_limit = 0
smtpd_tls_cert_file = $dir/pki/server.pem
smtpd_tls_key_file = $dir/pki/server.key
smtpd_sasl_type = dovecot
smtpd_sasl_path = $sasl
smtpd_relay_restrictions = permit_sasl_authenticated, reject
smtpd_recipient_restrictions =
CONF

  # Debian's services, no chroot, without the port-25 listener; the
  # submission service on our address.
  cat > "$dir/conf/master.cf" <<CONF
$ip:$port inet n - n - - smtpd
  -o syslog_name=postfix/submission
  -o smtpd_tls_security_level=encrypt
  -o smtpd_sasl_auth_enable=yes
  -o smtpd_tls_auth_only=yes
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       300     1       qmgr
tlsmgr    unix  -       -       n       1000?   1       tlsmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
verify    unix  -       -       n       -       1       verify
flush     unix  n       -       n       1000?   0       flush
proxymap  unix  -       -       n       -       -       proxymap
proxywrite unix -       -       n       -       1       proxymap
showq     unix  n       -       n       -       -       showq
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
discard   unix  -       -       n       -       -       discard
virtual   unix  -       n       n       -       -       virtual
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
postlog   unix-dgram n  -       n       -       1       postlogd
CONF

  if ! postfix -c "$dir/conf" start > "$dir/start.out" 2>&1; then
    echo "postfixserver.sh: postfix did not start" >&2
    cat "$dir/start.out" "$dir/postfix.log" >&2 2>/dev/null || true
    stop "$1"
    exit 1
  fi
  tries=0
  until (exec 3<>"/dev/tcp/$ip/$port") 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ]; then
      echo "postfixserver.sh: Postfix did not listen on $ip:$port" >&2
      cat "$dir/start.out" "$dir/postfix.log" >&2 2>/dev/null || true
      stop "$1"
      exit 1
    fi
    sleep 0.05
  done
  # The master process holds the listening socket; one of another run that
  # took the address after the check above would pass for ours.
  master=$(tr -dc 0-9 < "$dir/queue/pid/master.pid" 2>/dev/null)
  if [ -z "$master" ] || ! listener_pids "$ip" "$port" | grep -qx "$master"; then
    echo "postfixserver.sh: $ip:$port answers, but not from the Postfix started here (another test run?)" >&2
    stop "$1"
    exit 1
  fi
  echo "Postfix listening on $ip:$port ($dir)"
}

case "${1:-}" in
  start) shift; [ $# -ge 3 ] || { echo "usage: $0 start DIR PKI IMAPDIR" >&2; exit 2; }; start "$@" ;;
  stop) shift; [ $# -ge 1 ] || { echo "usage: $0 stop DIR" >&2; exit 2; }; stop "$1" ;;
  *) echo "usage: $0 start DIR PKI IMAPDIR | stop DIR" >&2; exit 2 ;;
esac
