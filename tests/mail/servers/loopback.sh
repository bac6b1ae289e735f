# Sourced by the fixture scripts in this folder (before any cd): lookups in
# loopback.txt beside them.
#   loopback_address NAME, loopback_port NAME: one entry's address and port
#   loopback_addresses: every address of the table, once each
loopback_table=$(cd "$(dirname "$0")" && pwd)/loopback.txt

loopback_field() { # NAME FIELD
  value=$(awk -v n="$1" -v f="$2" '$1 == n { print $f; exit }' "$loopback_table")
  if [ -z "$value" ]; then
    echo "loopback.sh: no entry \"$1\" in $loopback_table" >&2
    return 1
  fi
  printf '%s\n' "$value"
}
loopback_address() { loopback_field "$1" 2; }
loopback_port() { loopback_field "$1" 3; }
loopback_addresses() {
  awk '!/^#/ && NF >= 3 && !seen[$2]++ { print $2 }' "$loopback_table"
}

# listener_pids IP PORT: the processes that hold the TCP socket listening on
# IP:PORT (found through /proc/net/tcp and each process's descriptors), one
# per line; nothing when no socket listens there. A fixture checks with it
# that the server answering on its address is the one it started, not one
# left by another run.
listener_pids() {
  hex=$(printf '%02X%02X%02X%02X:%04X' $(printf '%s' "$1" | awk -F. '{ print $4, $3, $2, $1 }') "$2")
  inode=$(awk -v a="$hex" '$2 == a && $4 == "0A" { print $10; exit }' /proc/net/tcp)
  [ -n "$inode" ] || return 0
  for fd in /proc/[0-9]*/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "socket:[$inode]" ] || continue
    pid=${fd#/proc/}
    printf '%s\n' "${pid%%/*}"
  done | sort -un
}

# listener_in_group IP PORT PGID: true when a process of process group PGID
# holds the socket listening on IP:PORT.
listener_in_group() {
  for pid in $(listener_pids "$1" "$2"); do
    # The fields after the command name, which may hold blanks: state, parent, group.
    [ "$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{ print $3 }')" = "$3" ] && return 0
  done
  return 1
}
