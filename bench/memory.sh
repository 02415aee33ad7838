#!/usr/bin/env bash
# Peak resident memory of printing captures whose keys never repeat, at two
# sizes four times apart: a bounded cache shows the same figure at both.
#   bench/memory.sh [TRAWL...]      (default: build-bench/trawl, built here)
# For each build: the peak resident MiB (/usr/bin/time -f %M) of `trawl -n -r`
# and of `trawl -r` with names on, the latter in a network namespace of its
# own where no name server answers, on 1M and 4M packets of UDP from distinct
# IPv4 and IPv6 sources, of IKEv1 first messages with distinct initiator
# cookies or 20 recurring ones, and of TCP segments each of a new connection
# over IPv4 or IPv6 (bench/generate/crafted_frames.h). Then, with valgrind,
# the instructions per packet of `trawl -n -r` on the two ISAKMP captures and
# on the TCP ones, of the whole run and of the printer: for TCP both well
# below the connection tables' bound of 2^20 and well past it, where every
# segment replaces a connection.
# PACKETS="n m" sets the two sizes; captures go to $BUILD/data (default
# build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build-bench}
data="$build/data"
read -r -a sizes <<<"${PACKETS:-1000000 4000000}"
builds=("$@")

if [ ! -x /usr/bin/time ]; then
    echo "bench/memory.sh needs /usr/bin/time (apt-get install time)" >&2
    exit 1
fi

cmake -S . -B "$build" -G Ninja -DTRAWL_BENCH=ON >/dev/null
targets=(generate_capture)
[ ${#builds[@]} -eq 0 ] && targets+=(trawl) && builds=("$build/trawl")
cmake --build "$build" --target "${targets[@]}" >/dev/null
mkdir -p "$data"

capture() {
    local file="$data/$1-$2.pcap"
    [ -f "$file" ] || "$build/bench/generate/generate_capture" "$file" "$2" "$1"
    echo "$file"
}

no_network=()
if unshare -rn true 2>/dev/null; then
    no_network=(unshare -rn)
fi

peak_mib() {
    /usr/bin/time -o "$data/time" -f '%M' "$@" >/dev/null 2>"$data/stderr" || true
    awk '{ printf "%.1f", $1 / 1024 }' <(tail -n 1 "$data/time")
}

echo "peak resident MiB; -r runs with names on and no name server reachable"
printf '%-18s %9s' kind packets
for trawl in "${builds[@]}"; do
    printf '  %-24s' "$trawl"
done
printf '\n%-18s %9s' "" ""
for _ in "${builds[@]}"; do
    printf '  %11s %12s' "-n -r" "-r"
done
echo
for kind in ipv4-distinct ipv6-distinct isakmp-distinct isakmp-recurring tcp-distinct tcp6-port-pair; do
    for n in "${sizes[@]}"; do
        file=$(capture "$kind" "$n")
        printf '%-18s %9s' "$kind" "$n"
        for trawl in "${builds[@]}"; do
            plain=$(peak_mib "$trawl" -n -r "$file")
            named=-
            [ ${#no_network[@]} -gt 0 ] && named=$(peak_mib "${no_network[@]}" "$trawl" -r "$file")
            printf '  %11s %12s' "$plain" "$named"
        done
        echo
    done
done

if ! command -v valgrind >/dev/null; then
    echo "instructions per packet: valgrind not found"
    exit 0
fi

# Instructions of a run, then those spent in the printer $1 and what it calls.
instructions() {
    local printer=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file="$data/callgrind.out" "$@" </dev/null >/dev/null 2>&1
    callgrind_annotate --inclusive=yes "$data/callgrind.out" 2>/dev/null |
        awk -v printer="[?]:$printer[(]" \
            '/PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
             $0 ~ printer { gsub(",", "", $1); if ($1 + 0 > inside) inside = $1 + 0 }
             END { print total, inside + 0 }'
}

echo
echo "instructions per packet, trawl -n -r (callgrind), of the packets the larger capture"
echo "has beyond the smaller (so start-up does not count): the whole run, and the printer"
echo "with what it calls"
printf '%-18s %-15s' kind packets
for trawl in "${builds[@]}"; do
    printf '  %-32s' "$trawl"
done
echo
# kind, smaller and larger packet counts, printer
while read -r kind small_n large_n printer; do
    small=$(capture "$kind" "$small_n")
    large=$(capture "$kind" "$large_n")
    printf '%-18s %-15s' "$kind" "$small_n-$large_n"
    for trawl in "${builds[@]}"; do
        read -r a a_inside < <(instructions "$printer" "$trawl" -n -r "$small")
        read -r b b_inside < <(instructions "$printer" "$trawl" -n -r "$large")
        printf '  %-32s' "$(awk -v a="$a" -v b="$b" -v i="$a_inside" -v j="$b_inside" -v p="$printer" \
            -v d="$((large_n - small_n))" 'BEGIN { printf "%.0f, %s %.0f", (b - a) / d, p, (j - i) / d }')"
    done
    echo
done <<'EOF'
isakmp-distinct 100000 200000 isakmp_print
isakmp-recurring 100000 200000 isakmp_print
tcp-distinct 100000 200000 tcp_print
tcp-distinct 1500000 2500000 tcp_print
tcp6-port-pair 100000 200000 tcp_print
tcp6-port-pair 1500000 2500000 tcp_print
EOF
