#!/usr/bin/env bash
# Peak resident memory of printing captures whose keys never repeat, at two
# sizes four times apart: a bounded cache shows the same figure at both.
#   bench/memory.sh [TRAWL...]      (default: build-bench/trawl, built here)
# For each build: the peak resident MiB (/usr/bin/time -f %M) of `trawl -n -r`
# and of `trawl -r` with names on, the latter in a network namespace of its
# own where no name server answers, on 1M and 4M packets of UDP from distinct
# IPv4 and IPv6 sources and of IKEv1 first messages with distinct initiator
# cookies or 20 recurring ones (bench/generate/crafted_frames.h). Then, with
# valgrind, the instructions per packet of `trawl -n -r` on the two ISAKMP
# captures, of the whole run and of the ISAKMP printer.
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
for kind in ipv4-distinct ipv6-distinct isakmp-distinct isakmp-recurring; do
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

# Instructions of a run, then those spent in isakmp_print and what it calls.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$data/callgrind.out" "$@" >/dev/null 2>&1
    callgrind_annotate --inclusive=yes "$data/callgrind.out" 2>/dev/null |
        awk '/PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
             /[?]:isakmp_print\(/ { gsub(",", "", $1); if ($1 + 0 > isakmp) isakmp = $1 + 0 }
             END { print total, isakmp + 0 }'
}

echo
echo "instructions per packet, trawl -n -r (callgrind): the whole run (200,000 packets less"
echo "100,000, so start-up does not count), and isakmp_print with what it calls"
printf '%-18s' kind
for trawl in "${builds[@]}"; do
    printf '  %-24s' "$trawl"
done
echo
for kind in isakmp-distinct isakmp-recurring; do
    small=$(capture "$kind" 100000)
    large=$(capture "$kind" 200000)
    printf '%-18s' "$kind"
    for trawl in "${builds[@]}"; do
        read -r a _ < <(instructions "$trawl" -n -r "$small")
        read -r b isakmp < <(instructions "$trawl" -n -r "$large")
        printf '  %-24s' "$(awk -v a="$a" -v b="$b" -v i="$isakmp" \
            'BEGIN { printf "%.0f, isakmp_print %.0f", (b - a) / 100000, i / 200000 }')"
    done
    echo
done
