#!/bin/sh
# Makes the throwaway certificates of the loopback test server in the folder given as the only argument:
# a certificate authority that tests trust only through their session configuration, and three server
# certificates it signed: one valid for the loopback names, one for the same names that expired long ago,
# and one valid but made out to another host. The keys never leave the build folder.
set -eu

out=${1:?usage: make-test-certificates.sh <output folder>}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

key() { openssl ecparam -name prime256v1 -genkey -noout -out "$1" 2>/dev/null; }

key "$out/ca.key"
openssl req -new -x509 -key "$out/ca.key" -sha256 -days 36500 -subj "/CN=Vantrel Test Authority" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" -out "$out/ca.pem"

key "$out/server.key"

# One request per certificate, with the names in the subject-alternative-name extension.
request() { # name, alternative names
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$2" >"$work/$1.ext"
    openssl req -new -key "$out/server.key" -subj "/CN=$1" -out "$work/$1.csr"
}

request loopback "IP:127.0.0.1,IP:::1,DNS:localhost"
openssl x509 -req -in "$work/loopback.csr" -CA "$out/ca.pem" -CAkey "$out/ca.key" -CAcreateserial -sha256 -days 36500 \
    -extfile "$work/loopback.ext" -out "$out/valid.pem" 2>/dev/null

request other-host "DNS:other-host.invalid"
openssl x509 -req -in "$work/other-host.csr" -CA "$out/ca.pem" -CAkey "$out/ca.key" -CAcreateserial -sha256 -days 36500 \
    -extfile "$work/other-host.ext" -out "$out/other-host.pem" 2>/dev/null

# "openssl x509" cannot date a certificate in the past; "openssl ca" can, given a minimal database.
request expired "IP:127.0.0.1,IP:::1,DNS:localhost"
mkdir -p "$work/ca"
: >"$work/ca/index.txt"
echo 1000 >"$work/ca/serial"
cat >"$work/ca.cnf" <<CONF
[ ca ]
default_ca = test
[ test ]
dir = $work/ca
database = \$dir/index.txt
serial = \$dir/serial
new_certs_dir = \$dir
default_md = sha256
policy = anything
copy_extensions = none
[ anything ]
commonName = supplied
CONF
openssl ca -config "$work/ca.cnf" -batch -notext -cert "$out/ca.pem" -keyfile "$out/ca.key" \
    -startdate 20000101000000Z -enddate 20010101000000Z -extfile "$work/expired.ext" \
    -in "$work/expired.csr" -out "$out/expired.pem" 2>/dev/null

rm -f "$out/ca.srl"
