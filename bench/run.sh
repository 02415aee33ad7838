#!/usr/bin/env bash
# Times the main paths of trawl on a generated capture of mixed traffic, each
# next to cat reading the same file, and the compilation of a long filter.
#   bench/run.sh [packets]        (default 1000000; needs /usr/bin/time)
# Builds in $BUILD (default build-bench) with the default build type; each
# figure is the best of $RUNS runs (default 3) with the file in the page cache.
set -euo pipefail
cd "$(dirname "$0")/.."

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

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target trawl generate_capture >/dev/null
mkdir -p "$data"
[ -f "$capture" ] || "$build/bench/generate/generate_capture" "$capture" "$packets"

# Best elapsed seconds and the largest peak resident size (MiB) of $runs runs.
measure() {
    local best="" peak=0 out
    for _ in $(seq "$runs"); do
        /usr/bin/time -o "$data/time" -f '%e %M' "$@" >/dev/null 2>"$data/stderr" || true
        out=$(tail -n 1 "$data/time")
        local seconds=${out% *} kib=${out#* }
        if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$seconds
        fi
        [ "$kib" -gt "$peak" ] && peak=$kib
    done
    echo "$best $((peak / 1024))"
}

cat "$capture" >/dev/null
read -r cat_seconds cat_mib < <(measure cat "$capture")
size_mib=$(( $(stat -c %s "$capture") / 1048576 ))

report() {
    local what=$1 seconds=$2 mib=$3 rate
    rate=$(awk -v n="$packets" -v s="$seconds" 'BEGIN { printf "%.2f", (s > 0 ? n / s / 1e6 : 0) }')
    ratio=$(awk -v s="$seconds" -v c="$cat_seconds" 'BEGIN { printf "%.1f", (c > 0 ? s / c : 0) }')
    printf '%-44s %8s s %8s Mpkt/s %7sx cat %7s MiB\n' "$what" "$seconds" "$rate" "$ratio" "$mib"
}

echo "capture: $packets packets, $size_mib MiB ($capture)"
report "cat FILE > /dev/null" "$cat_seconds" "$cat_mib"
read -r s m < <(measure "$trawl" -n -r "$capture")
report "trawl -n -r FILE > /dev/null" "$s" "$m"
read -r s m < <(measure "$trawl" -n -r "$capture" port 53)
report "trawl -n -r FILE port 53 > /dev/null" "$s" "$m"
read -r s m < <(measure "$trawl" -r "$capture" --count)
report "trawl -r FILE --count" "$s" "$m"
read -r s m < <(measure "$trawl" -r "$capture" --count port 443)
report "trawl -r FILE --count port 443" "$s" "$m"
if "$trawl" -r "$capture" -c 1 -w /dev/null 2>/dev/null; then
    read -r s m < <(measure "$trawl" -r "$capture" -w /dev/null port 443)
    report "trawl -r FILE -w /dev/null port 443" "$s" "$m"
    read -r s m < <(measure "$trawl" -r "$capture" -w /dev/null)
    report "trawl -r FILE -w /dev/null" "$s" "$m"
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
read -r s m < <(measure "$trawl" -y EN10MB -d -F "$filter")
printf '%-44s %8s s %36s MiB\n' "compile 5,000 terms (optimized)" "$s" "$m"
read -r s m < <(measure "$trawl" -y EN10MB -O -d -F "$filter")
printf '%-44s %8s s %36s MiB\n' "compile 5,000 terms (-O, unoptimized)" "$s" "$m"
