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
