#!/bin/sh
# pki.sh DIR: a throwaway certificate authority and server certificates for
# the mail tests, made fresh on every test run.
#   ca.pem                  the test CA (the tests trust it, nothing else does)
#   server.{pem,key}        signed by the test CA for 127.0.0.2 .. 127.0.0.30 and localhost
#   wrongname.{pem,key}     signed by the test CA, but only for wrong.example.test
#   rogue-ca.pem            a CA nobody trusts
#   rogue.{pem,key}         signed by the rogue CA for the same addresses as server.pem
set -e
D=$1
[ -n "$D" ] || { echo "usage: pki.sh DIR" >&2; exit 2; }
rm -rf "$D"; mkdir -p "$D"; cd "$D"

ca() { # name CN
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 \
    -keyout "$1.key" -out "$1.pem" -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
leaf() { # name issuer CN SAN
  openssl req -newkey rsa:2048 -nodes -sha256 -keyout "$1.key" -out "$1.csr" -subj "/CN=$3" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' "$4" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial \
    -days 30 -sha256 -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

ips="DNS:localhost"
i=2; while [ $i -le 30 ]; do ips="$ips,IP:127.0.0.$i"; i=$((i + 1)); done

ca ca "Zorva test CA"
ca rogue-ca "Untrusted test CA"
leaf server ca 127.0.0.2 "$ips"
leaf wrongname ca wrong.example.test "DNS:wrong.example.test"
leaf rogue rogue-ca 127.0.0.2 "$ips"
chmod 644 ./*.pem ./*.key
