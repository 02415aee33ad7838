#!/usr/bin/env bash
# Times the main paths of trawl on a generated capture of mixed traffic, each
# as a ratio to one sequential read of the same file (dd with 256 KiB blocks,
# measured in the same run), and the compilation of a long filter.
#   bench/run.sh [packets]        (default 1000000; needs /usr/bin/time)
# With REFERENCE=/path/to/another/trawl, first checks that this build prints
# and writes the same bytes as that one on the capture (bench/compare_output.sh);
# the check is not timed.
# With "crafted", times printing (-n) of the crafted and many-key captures of
# bench/generate/crafted_frames.h at two sizes, ten times apart, so that the
# figures show whether the time grows in proportion:
#   bench/run.sh crafted
# Builds in $BUILD (default build-bench) with the default build type; each
# figure is the best of $RUNS runs (default 3) with the file in the page cache.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=mixed
if [ "${1:-}" = crafted ]; then
    mode=crafted
    shift
fi
packets=${1:-1000000}
build=${BUILD:-build-bench}
runs=${RUNS:-3}
data="$build/data"
capture="$data/mixed-$packets.pcap"
trawl="$build/trawl"

if [ ! -x /usr/bin/time ]; then
    echo "bench/run.sh needs /usr/bin/time (apt-get install time)" >&2
    exit 1
fi

cmake -S . -B "$build" -G Ninja -DTRAWL_BENCH=ON >/dev/null
cmake --build "$build" --target trawl generate_capture >/dev/null
mkdir -p "$data"
[ -f "$capture" ] || "$build/bench/generate/generate_capture" "$capture" "$packets"

# Best elapsed seconds, best CPU seconds (user and system) and the largest
# peak resident size (MiB) of $runs runs. On a busy machine the CPU time is
# the steadier figure.
measure() {
    local best="" best_cpu="" peak=0 out
    for _ in $(seq "$runs"); do
        /usr/bin/time -o "$data/time" -f '%e %U %S %M' "$@" >/dev/null 2>"$data/stderr" || true
        read -r seconds user system kib < <(tail -n 1 "$data/time")
        cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
        if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$seconds
        fi
        if [ -z "$best_cpu" ] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then
            best_cpu=$cpu
        fi
        [ "$kib" -gt "$peak" ] && peak=$kib
    done
    echo "$best $best_cpu $((peak / 1024))"
}

if [ "$mode" = crafted ]; then
    # kind, smaller count, larger count (DNS: 64 KiB messages)
    kinds="tcp-port-pair 100000 1000000
tcp6-port-pair 100000 1000000
tcp-distinct 100000 1000000
ipv4-crafted 100000 1000000
ipv4-distinct 100000 1000000
arp-crafted 100000 1000000
arp-plain 100000 1000000
dns-pointers 30 300
dns-pointers-127 30 300
mixed 100000 1000000"
    printf '%-18s %9s %9s %9s %9s %9s\n' kind packets "cpu s" packets "cpu s" ratio
    while read -r kind small large; do
        line=$(printf '%-18s' "$kind")
        cpus=()
        for n in "$small" "$large"; do
            file="$data/$kind-$n.pcap"
            [ -f "$file" ] || "$build/bench/generate/generate_capture" "$file" "$n" "$kind"
            cat "$file" >/dev/null
            read -r _ cpu _ < <(measure "$trawl" -n -r "$file")
            cpus+=("$cpu")
            line+=$(printf ' %9s %9s' "$n" "$cpu")
        done
        # Ten times the packets should take about ten times the CPU.
        ratio=$(awk -v a="${cpus[0]}" -v b="${cpus[1]}" 'BEGIN { printf "%.1f", (a > 0 ? b / a : 0) }')
        echo "$line $(printf ' %9s' "$ratio")"
    done <<<"$kinds"
    exit 0
fi

if [ -n "${REFERENCE:-}" ]; then
    bench/compare_output.sh "$REFERENCE" "$trawl" "$capture" || exit 1
fi

cat "$capture" >/dev/null
read -r read_seconds read_cpu read_mib < <(measure dd if="$capture" of=/dev/null bs=256k)
size_mib=$(( $(stat -c %s "$capture") / 1048576 ))

# Packet rates and the ratio to the one-read limit are given for the CPU time.
report() {
    local what=$1 seconds=$2 cpu=$3 mib=$4 rate ratio
    rate=$(awk -v n="$packets" -v s="$cpu" 'BEGIN { printf "%.2f", (s > 0 ? n / s / 1e6 : 0) }')
    ratio=$(awk -v s="$cpu" -v c="$read_cpu" 'BEGIN { printf "%.1f", (c > 0 ? s / c : 0) }')
    printf '%-40s %7s %7s %9s %8s %8s\n' "$what" "$seconds" "$cpu" "$rate" "$ratio" "$mib"
}

echo "capture: $packets packets, $size_mib MiB ($capture)"
printf '%-40s %7s %7s %9s %8s %8s\n' "" "elapsed" "cpu s" "Mpkt/cpu-s" "x read" "peak MiB"
report "dd if=FILE of=/dev/null bs=256k" "$read_seconds" "$read_cpu" "$read_mib"
run() {
    local what=$1
    shift
    read -r s c m < <(measure "$@")
    report "$what" "$s" "$c" "$m"
}
run "trawl -n -r FILE > /dev/null" "$trawl" -n -r "$capture"
run "trawl -n -v -r FILE > /dev/null" "$trawl" -n -v -r "$capture"
# Names on, in a network namespace of its own where no name server answers.
if unshare -rn true 2>/dev/null; then
    run "trawl -r FILE > /dev/null (no name server)" unshare -rn "$trawl" -r "$capture"
fi
run "trawl -n -r FILE port 53 > /dev/null" "$trawl" -n -r "$capture" port 53
run "trawl -r FILE --count" "$trawl" -r "$capture" --count
run "trawl -r FILE --count port 443" "$trawl" -r "$capture" --count port 443
if "$trawl" -r "$capture" -c 1 -w /dev/null 2>/dev/null; then
    run "trawl -r FILE -w /dev/null port 443" "$trawl" -r "$capture" -w /dev/null port 443
    run "trawl -r FILE -w /dev/null" "$trawl" -r "$capture" -w /dev/null
else
    echo "trawl -r FILE -w /dev/null: -w is not available in this build"
fi

# A filter of 5,000 terms: hosts, networks and ports, joined by "or".
filter="$data/filter-5000.txt"
awk 'BEGIN {
    for (i = 0; i < 5000; ++i) {
        if (i > 0) printf " or ";
        k = i % 3;
        if (k == 0) printf "host 10.%d.%d.%d", int(i / 65536) % 256, int(i / 256) % 256, i % 256;
        else if (k == 1) printf "port %d", 1024 + i;
        else printf "net 172.%d.%d.0/24", 16 + int(i / 256) % 16, i % 256;
    }
    printf "\n";
}' >"$filter"
compile() {
    local what=$1
    shift
    read -r s c m < <(measure "$@")
    printf '%-40s %7s %7s %9s %8s %8s\n' "$what" "$s" "$c" "-" "-" "$m"
}
compile "compile 5,000 terms (-d)" "$trawl" -y EN10MB -d -F "$filter"
compile "compile 5,000 terms unoptimized (-O -d)" "$trawl" -y EN10MB -O -d -F "$filter"
