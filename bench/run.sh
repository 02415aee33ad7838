#!/usr/bin/env bash
# Times the main paths of trawl on generated captures of mixed traffic (whole
# frames, and the same cut at 256 and at 80 bytes a record), each as a ratio
# to one sequential read of the same file (dd with 256 KiB blocks, measured
# in the same run), and the compilation of a long filter.
#   bench/run.sh [packets]        (default 1000000; needs /usr/bin/time)
# Beside each ratio stands the exact cost in instructions per packet, counted
# by callgrind (when valgrind is installed) on a capture of $IPP_PACKETS
# packets (default 20000) of the same traffic, less the count of the same
# command on an empty capture: the steady figure on a loaded machine.
# With REFERENCE=/path/to/another/trawl, first checks that this build prints
# and writes the same bytes as that one on the capture (bench/compare_output.sh);
# the check is not timed.
# With "crafted", times printing (-n) of the crafted and many-key captures of
# bench/generate/crafted_frames.h at two sizes, ten times apart, so that the
# figures show whether the time grows in proportion:
#   bench/run.sh crafted
# With "app", times printing (-n, and -n -v) of application-heavy captures
# from bench/app_frames.py (BGP updates, IS-IS LSPs, OSPF updates, SNMP,
# NFSv3 over UDP, DHCPv6, NTP; default 100000 packets each, instructions per
# packet on $IPP_PACKETS of them, default 2000):
#   bench/run.sh app [packets]
# Builds in $BUILD (default build-bench) with the default build type; each
# figure is the best of $RUNS runs (default 3) with the file in the page cache,
# and each ratio the median of the ratios of those runs, each run beside its
# own read of the file. CORE=n pins every timed command to core n.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=mixed
if [ "${1:-}" = crafted ] || [ "${1:-}" = app ]; then
    mode=$1
    shift
fi
default_packets=1000000
[ "$mode" = app ] && default_packets=100000
packets=${1:-$default_packets}
build=${BUILD:-build-bench}
runs=${RUNS:-3}
data="$build/data"
capture="$data/mixed-$packets.pcap"
capture_cut="$data/mixed-$packets-snap256.pcap"
capture_cut80="$data/mixed-$packets-snap80.pcap"
trawl="$build/trawl"

if [ ! -x /usr/bin/time ]; then
    echo "bench/run.sh needs /usr/bin/time (apt-get install time)" >&2
    exit 1
fi

cmake -S . -B "$build" -G Ninja -DTRAWL_BENCH=ON >/dev/null
cmake --build "$build" --target trawl generate_capture >/dev/null
mkdir -p "$data"
if [ "$mode" = mixed ]; then
    [ -f "$capture" ] || "$build/bench/generate/generate_capture" "$capture" "$packets"
    [ -f "$capture_cut" ] || "$build/bench/generate/generate_capture" "$capture_cut" "$packets" mixed 256
    [ -f "$capture_cut80" ] || "$build/bench/generate/generate_capture" "$capture_cut80" "$packets" mixed 80
fi

# With CORE=n every timed command runs pinned to that core (taskset).
pin=()
if [ -n "${CORE:-}" ]; then
    pin=(taskset -c "$CORE")
fi

# One run: elapsed and CPU seconds (user plus system, to the millisecond) and
# the peak resident size in KiB.
time_once() {
    local TIMEFORMAT='%3R %3U %3S'
    { time "${pin[@]}" /usr/bin/time -o "$data/time" -f '%M' "$@" >/dev/null 2>"$data/stderr"; } 2>"$data/times" || true
    read -r seconds user system <"$data/times"
    kib=$(tail -n 1 "$data/time")
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.3f", u + s }')
}

# Keeps the best elapsed and CPU seconds and the largest peak size of a run.
best="" best_cpu="" peak=0
keep_best() {
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
        best=$seconds
    fi
    if [ -z "$best_cpu" ] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then
        best_cpu=$cpu
    fi
    [ "$kib" -gt "$peak" ] && peak=$kib
    return 0
}

# Best elapsed seconds, best CPU seconds and peak MiB of $runs runs.
best_of() {
    best="" best_cpu="" peak=0
    for _ in $(seq "$runs"); do
        time_once "$@"
        keep_best
    done
    echo "$best $best_cpu $((peak / 1024))"
}

# As best_of, and each run of the command follows a run of the one-read
# limit: the ratio given is the median of the runs' own ratios of CPU time,
# so that a change of load during the benchmark moves both sides of a ratio
# alike (on a busy machine the CPU time is the steadier figure). Last comes
# the best CPU time of the limit.
measure() {
    local ratios=() limit_cpu best_limit=""
    best="" best_cpu="" peak=0
    for _ in $(seq "$runs"); do
        time_once dd if="$capture" of=/dev/null bs=256k
        limit_cpu=$cpu
        if [ -z "$best_limit" ] || awk -v a="$cpu" -v b="$best_limit" 'BEGIN { exit !(a < b) }'; then
            best_limit=$cpu
        fi
        time_once "$@"
        keep_best
        ratios+=("$(awk -v s="$cpu" -v c="$limit_cpu" 'BEGIN { printf "%.2f", (c > 0 ? s / c : 0) }')")
    done
    local ratio
    ratio=$(printf '%s\n' "${ratios[@]}" | sort -n |
        awk '{ v[NR] = $1 } END { printf "%.1f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }')
    echo "$best $best_cpu $((peak / 1024)) $ratio $best_limit"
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
            read -r _ cpu _ < <(best_of "$trawl" -n -r "$file")
            cpus+=("$cpu")
            line+=$(printf ' %9s %9s' "$n" "$cpu")
        done
        # Ten times the packets should take about ten times the CPU.
        ratio=$(awk -v a="${cpus[0]}" -v b="${cpus[1]}" 'BEGIN { printf "%.1f", (a > 0 ? b / a : 0) }')
        echo "$line $(printf ' %9s' "$ratio")"
    done <<<"$kinds"
    exit 0
fi

# Instructions per packet of trawl with the arguments given, FILE standing
# for the capture, PIPE for "-" with the capture on standard input through
# a pipe and TOPIPE for "-" with standard output going to cat through a pipe:
# callgrind's count on $small ($small_packets packets) less its count on
# $empty; "-" without valgrind. With ISOLATED set, in a network namespace of
# its own.
instructions() {
    local args=() file n counts=() input to_pipe
    if ! command -v valgrind >/dev/null; then
        echo "-"
        return
    fi
    for file in "$small" "$empty"; do
        args=()
        input=/dev/null
        to_pipe=""
        for word in "$@"; do
            [ "$word" = FILE ] && word=$file
            if [ "$word" = PIPE ]; then
                word=-
                input=$file
            fi
            if [ "$word" = TOPIPE ]; then
                word=-
                to_pipe=1
            fi
            args+=("$word")
        done
        if [ -n "$to_pipe" ]; then
            n=$(cat "$input" | ${ISOLATED:+unshare -rn} valgrind --tool=callgrind --callgrind-out-file=/dev/null \
                "$trawl" "${args[@]}" 2>&1 > >(cat >/dev/null) | awk '/Collected/ { print $4 }')
        else
            n=$(cat "$input" | ${ISOLATED:+unshare -rn} valgrind --tool=callgrind --callgrind-out-file=/dev/null \
                "$trawl" "${args[@]}" 2>&1 >/dev/null | awk '/Collected/ { print $4 }')
        fi
        counts+=("${n:-0}")
    done
    awk -v a="${counts[0]}" -v b="${counts[1]}" -v n="$small_packets" 'BEGIN { printf "%.0f", (a - b) / n }'
}

# Packet rates are given for the CPU time; the ratio is to the one-read limit
# measured beside each run.
report() {
    local what=$1 seconds=$2 cpu=$3 mib=$4 ratio=$5 ipp=$6 rate
    rate=$(awk -v n="$packets" -v s="$cpu" 'BEGIN { printf "%.2f", (s > 0 ? n / s / 1e6 : 0) }')
    printf '%-44s %7s %7s %10s %7s %9s %8s\n' "$what" "$seconds" "$cpu" "$rate" "$ratio" "$ipp" "$mib"
}

header() {
    printf '%-44s %7s %7s %10s %7s %9s %8s\n' "" "elapsed" "cpu s" "Mpkt/cpu-s" "x read" "instr/pkt" "peak MiB"
}

# run WHAT ARGS...: trawl with ARGS, FILE standing for the capture, PIPE
# for "-" with the capture fed by cat through a pipe and TOPIPE for "-" with
# the output read by cat through a pipe (cat's time counts too).
run() {
    local what=$1 limit args=() word piped=()
    shift
    for word in "$@"; do
        [ "$word" = FILE ] && word=$capture
        if [ "$word" = PIPE ]; then
            word=-
            piped=(sh -c 'cat "$0" | exec "$@"' "$capture")
        fi
        if [ "$word" = TOPIPE ]; then
            word=-
            piped=(sh -c '"$@" | cat' sh)
        fi
        args+=("$word")
    done
    read -r s c m r limit < <(measure ${ISOLATED:+unshare -rn} "${piped[@]}" "$trawl" "${args[@]}")
    report "$what" "$s" "$c" "$m" "$r" "$(instructions "$@")"
    if [ -z "$best_limit_cpu" ] || awk -v a="$limit" -v b="$best_limit_cpu" 'BEGIN { exit !(a < b) }'; then
        best_limit_cpu=$limit
    fi
}

if [ "$mode" = app ]; then
    small_packets=${IPP_PACKETS:-2000}
    kinds="bgp-update isis-lsp ospf-lsu snmp nfs dhcp6 ntp"
    for kind in $kinds; do
        capture="$data/$kind-$packets.pcap"
        small="$data/$kind-$small_packets.pcap"
        empty="$data/$kind-0.pcap"
        for f in "$capture:$packets" "$small:$small_packets" "$empty:0"; do
            [ -f "${f%:*}" ] || python3 bench/app_frames.py "${f%:*}" "$kind" "${f##*:}"
        done
        cat "$capture" >/dev/null
        size_mib=$(( $(stat -L -c %s "$capture") / 1048576 ))
        echo "$kind: $packets packets, $size_mib MiB ($capture)${CORE:+, on core $CORE}"
        header
        best_limit_cpu=""
        run "trawl -n -r FILE > /dev/null" -n -r FILE
        run "trawl -n -v -r FILE > /dev/null" -n -v -r FILE
        report "dd if=FILE of=/dev/null bs=256k (best)" "-" "$best_limit_cpu" "-" "1.0" "-"
        echo
    done
    exit 0
fi

# Every path on one capture; $2 is the snapshot length it was cut at.
run_paths() {
    capture=$1
    small="$data/mixed-${IPP_PACKETS:-20000}${2:+-snap$2}.pcap"
    empty="$data/mixed-0${2:+-snap$2}.pcap"
    small_packets=${IPP_PACKETS:-20000}
    [ -f "$small" ] || "$build/bench/generate/generate_capture" "$small" "$small_packets" mixed ${2:-}
    [ -f "$empty" ] || "$build/bench/generate/generate_capture" "$empty" 0 mixed ${2:-}
    if [ -n "${REFERENCE:-}" ]; then
        bench/compare_output.sh "$REFERENCE" "$trawl" "$capture" || exit 1
    fi
    cat "$capture" >/dev/null
    size_mib=$(( $(stat -L -c %s "$capture") / 1048576 ))
    echo "capture: $packets packets, $size_mib MiB ($capture)${CORE:+, on core $CORE}"
    header
    best_limit_cpu=""
    run "trawl -n -r FILE > /dev/null" -n -r FILE
    run "trawl -n -v -r FILE > /dev/null" -n -v -r FILE
    run "trawl -n -x -r FILE > /dev/null" -n -x -r FILE
    run "trawl -n -X -r FILE > /dev/null" -n -X -r FILE
    # Names on, in a network namespace of its own where no name server answers.
    if unshare -rn true 2>/dev/null; then
        ISOLATED=1 run "trawl -r FILE > /dev/null (no name server)" -r FILE
    fi
    run "trawl -n -r FILE port 53 > /dev/null" -n -r FILE port 53
    run "trawl -r FILE --count" -r FILE --count
    run "trawl -r FILE --count port 443" -r FILE --count port 443
    if "$trawl" -r "$capture" -c 1 -w /dev/null 2>/dev/null; then
        run "trawl -r FILE -w /dev/null port 443" -r FILE -w /dev/null port 443
        run "trawl -r FILE -w /dev/null" -r FILE -w /dev/null
        run "cat FILE | trawl -r - -w /dev/null" -r PIPE -w /dev/null
        run "trawl -r FILE -w OUT (a file)" -r FILE -w "$data/written.pcap"
        run "trawl -r FILE -w - | cat > /dev/null" -r FILE -w TOPIPE
    else
        echo "trawl -r FILE -w /dev/null: -w is not available in this build"
    fi
    report "dd if=FILE of=/dev/null bs=256k (best)" "-" "$best_limit_cpu" "-" "1.0" "-"
}

# Whole frames, then the same traffic cut at 256 and at 80 bytes a record, as
# captures taken with those snapshot lengths: smaller files, so the read limit
# is smaller and each packet's own cost weighs more in the ratios; at 80 bytes
# most packets end truncated.
run_paths "$capture"
echo
run_paths "$capture_cut" 256
echo
run_paths "$capture_cut80" 80
echo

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
    read -r s c m < <(best_of "$@")
    printf '%-44s %7s %7s %10s %7s %9s %8s\n' "$what" "$s" "$c" "-" "-" "-" "$m"
}
compile "compile 5,000 terms (-d)" "$trawl" -y EN10MB -d -F "$filter"
compile "compile 5,000 terms unoptimized (-O -d)" "$trawl" -y EN10MB -O -d -F "$filter"

# 5,000 "host" terms alone.
hosts="$data/hosts-5000.txt"
awk 'BEGIN {
    for (i = 0; i < 5000; ++i) {
        if (i > 0) printf " or ";
        printf "host 10.%d.%d.%d", int(i / 65536) % 256, int(i / 256) % 256, i % 256;
    }
    printf "\n";
}' >"$hosts"
compile "compile 5,000 host terms (-d)" "$trawl" -y EN10MB -d -F "$hosts"
compile "compile 5,000 host terms unoptimized (-O -d)" "$trawl" -y EN10MB -O -d -F "$hosts"
