#!/usr/bin/env bash
# Checks that two builds of trawl compile every filter expression of a large
# corpus to the same program: the -d output (with its error text and exit
# status) of each expression on several link types must match byte for byte.
#   bench/filter/compare_dump.sh REFERENCE_TRAWL TRAWL [-j JOBS] [-k DIR] [-r FILE]
# The corpus: every string literal of the filter tests and of the fuzz seeds,
# then generated expressions (long host, port and net lists, nested and/or/not
# chains, protochains, VLAN and MPLS stacks). With -k the outputs are kept in
# DIR; with -r the reference output is read from FILE (kept by an earlier -k
# on the same tree) instead of running REFERENCE_TRAWL. Prints each differing
# case and exits 1 when there is any.
set -uo pipefail

usage() {
    echo "usage: $0 REFERENCE_TRAWL TRAWL [-j JOBS] [-k DIR] [-r FILE]" >&2
    exit 2
}
[ $# -ge 2 ] || usage
reference=$1
candidate=$2
shift 2
jobs=3
keep=
saved=
while [ $# -gt 0 ]; do
    case $1 in
    -j) jobs=$2; shift 2 ;;
    -k) keep=$2; shift 2 ;;
    -r) saved=$2; shift 2 ;;
    *) usage ;;
    esac
done
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- Corpus: one expression per line ------------------------------------------------

corpus=$work/corpus
{
    # String literals, unescaped; messages and the like only add cases that fail
    # to compile, whose error texts are compared too.
    cat "$root"/tests/capture/filter/*_test.cpp "$root"/fuzz/seeds.cpp |
        grep -o '"\([^"\\]\|\\.\)*"' | sed -e 's/^"//' -e 's/"$//' -e 's/\\"/"/g' -e 's/\\\\/\\/g' |
        grep -v '^$' | grep -v '%' | sort -u

    # Generated with awk from a fixed seed: long lists as users write them,
    # nested chains of primitives, encapsulations stacked before the usual
    # tests.
    awk 'BEGIN {
        srand(28)
        split("2 3 5 8 13 21 34 55 89 200 600", sizes, " ")
        forms["host"] = "host 10.0.%d.%d"; forms["src"] = "src host 192.168.%d.%d"
        forms["net"] = "net 10.%d.%d.0/24"; forms["port"] = "port %d%03d"
        forms["tcp"] = "tcp dst port %d%03d"; forms["ether"] = "ether host 02:00:00:00:%02x:%02x"
        forms["ip6"] = "ip6 host 2001:db8::%x:%x"
        for (s = 1; s in sizes; s++)
            for (f in forms) {
                line = ""
                for (i = 1; i <= sizes[s]; i++)
                    line = line (i > 1 ? " or " : "") sprintf(forms[f], int(i / 256) % 6, i % 256)
                print line
            }
        n = split("ip|ip6|arp|tcp|udp|icmp|icmp6|host 10.0.0.1|src host 10.0.0.2|dst net 192.168.0.0/16|" \
            "net 10.0.0.0/8|port 53|tcp port 80|udp port 2000|portrange 1-1024|tcp src port 22|ip proto 47|" \
            "ip6 proto 58|len > 100|less 60|ip[8] > 1|ip[0] & 0xf > 5|tcp[tcpflags] & tcp-syn != 0|" \
            "ether broadcast|ether multicast|ip multicast|vlan|vlan 10|mpls|mpls 100|pppoes|ip protochain 6|" \
            "ip6 protochain 17|ether src 02:00:00:00:00:01|host 2001:db8::1|udp[8:2] = 0x1234|" \
            "ip[2:2] - 20 > 0|(ip[0] & 0xf) * 4 + 8 < len|llc|stp|ipx|decnet host 1.2|ip broadcast|" \
            "ifindex 2|inbound|host 10.0.0.1 or host 10.0.0.2 or host 10.0.0.3", primitives, "|")
        for (i = 0; i < 1500; i++)
            print chain(2)
        split("vlan|vlan 100|vlan and vlan|mpls|mpls 16 and mpls|pppoes|pppoes 7|geneve", outer, "|")
        split("ip|ip6|tcp port 80|host 10.0.0.1|udp and not port 53|ip protochain 6", inner, "|")
        for (o = 1; o in outer; o++)
            for (i = 1; i in inner; i++) {
                print outer[o] " and " inner[i]
                print outer[o] " and (" inner[i] " or arp)"
            }
    }
    function chain(depth,    terms, line, term, i) {
        terms = int(rand() * 4) + 2
        line = ""
        for (i = 0; i < terms; i++) {
            if (depth > 0 && rand() < 0.33)
                term = "(" chain(depth - 1) ")"
            else
                term = primitives[int(rand() * n) + 1]
            if (rand() < 0.2)
                term = "not " term
            if (line == "")
                line = term
            else
                line = line (rand() < 0.33 ? " and " : " or ") term
        }
        return line
    }'
} >"$corpus"

link_types="EN10MB LINUX_SLL RAW IEEE802_11_RADIO"
cases=$work/cases
while read -r link; do
    awk -v link="$link" '{ print link "\t" $0 }' "$corpus"
done <<<"${link_types// /$'\n'}" >"$cases"
echo "$(wc -l <"$corpus") expressions, $(wc -l <"$cases") cases" >&2

# --- Runs ---------------------------------------------------------------------------------

# run BINARY OUT: the output of every case in order, each after a header line.
# The binary runs as "trawl" either way, as its name starts its error texts.
run() {
    local out=$2 binary=$2.bin/trawl
    mkdir -p "$out.bin"
    ln -sf "$(realpath "$1")" "$binary"
    split -n l/"$jobs" -d "$cases" "$out.part."
    for part in "$out".part.*; do
        (
            expression=$part.expression
            while IFS=$'\t' read -r link text; do
                printf '%s\n' "$text" >"$expression"
                printf '=== -y %s %s\n' "$link" "$text"
                "$binary" -y "$link" -d -F "$expression" 2>&1
                echo "status $?"
            done <"$part" >"$part.out"
        ) &
    done
    wait
    cat "$out".part.*.out >"$out"
    rm -f "$out".part.*
}

if [ -n "$saved" ]; then
    if [ "$(grep -c '^=== ' "$saved")" != "$(wc -l <"$cases")" ]; then
        echo "$saved was made from another corpus" >&2
        exit 2
    fi
    cp "$saved" "$work/reference"
else
    run "$reference" "$work/reference"
fi
run "$candidate" "$work/candidate"
if [ -n "$keep" ]; then
    mkdir -p "$keep"
    cp "$work/reference" "$work/candidate" "$keep/"
fi

if cmp -s "$work/reference" "$work/candidate"; then
    echo "same output for all $(wc -l <"$cases") cases"
    exit 0
fi
# Name the cases that differ.
awk '/^=== /{ name = $0 } { print name "\t" $0 }' "$work/reference" >"$work/reference.named"
awk '/^=== /{ name = $0 } { print name "\t" $0 }' "$work/candidate" >"$work/candidate.named"
diff "$work/reference.named" "$work/candidate.named" | grep '^[<>]' | cut -f1 | sed 's/^[<>] === /differs: /' |
    sort -u
exit 1
