#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs the three side by side.
#   fuzz/run.sh [seconds per target] [processes per target]
#   fuzz/run.sh --fixed
# A timed run hunts: a random seed, 60 seconds and one process each by
# default, the corpora growing in $BUILD/corpus/<target> and kept between
# runs. Every finding is left as $BUILD/findings/<target>-crash-* (or
# -timeout-, -oom-, -leak-); the run goes on past it, and the script fails at
# the end.
# --fixed is CI's run, which repeats exactly: one process per target, from the
# build's seeds alone and a fresh corpus, with a fixed seed and a fixed number
# of runs; each target stops at its first finding. The same build gives the
# same last line per target on every machine.
# $BUILD (default build-fuzz) is configured for fuzzing unless it already is
# (.ci/run hands over its clang build, which has the tests too).
set -euo pipefail
cd "$(dirname "$0")/.."

fixed=
if [ "${1:-}" = --fixed ]; then
    fixed=1
    shift
fi
seconds=${1:-60}
processes=${2:-1}
build=${BUILD:-build-fuzz}
root=$(pwd)
targets=(dissect savefile filter)
# Runs per target in the fixed run: about a minute on two cores.
declare -A fixed_runs=([dissect]=240000 [savefile]=110000 [filter]=160000)

if ! grep -qx 'TRAWL_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTRAWL_FUZZ=ON -DTRAWL_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target dissect_fuzz savefile_fuzz filter_fuzz fuzz_seeds fuzz_dictionaries

b=$(cd "$build" && pwd)
rm -rf "$b/seeds"
"$b/fuzz/fuzz_seeds" "$b/seeds"
mkdir -p "$b/findings"
findings() { find "$b/findings" -maxdepth 1 -name "$1-*-*" -type f | sort; }

pids=()
declare -A before
for t in "${targets[@]}"; do
    mkdir -p "$b/findings/$t.work"
    before[$t]=$(findings "$t")
    extra=()
    # The build's dictionary adds the registry lists' numbers to the source's.
    for dict in "$b/fuzz/$t.dict" "$root/fuzz/$t.dict"; do
        if [ -f "$dict" ]; then
            extra+=("-dict=$dict")
            break
        fi
    done
    if [ -n "$fixed" ]; then
        corpus=$b/fixed-corpus/$t
        rm -rf "$corpus"
        # Comparison operands hold addresses, which differ from run to run.
        extra+=(-seed=1 -runs="${fixed_runs[$t]}" -use_cmp=0 -reload=0)
    else
        corpus=$b/corpus/$t
        # Fork mode keeps going after a finding and restarts its processes
        # now and then, which also bounds the name caches and the TCP
        # connection table that grow for a whole run by design.
        extra+=(-fork="$processes" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds")
    fi
    mkdir -p "$corpus"
    (cd "$b/findings/$t.work" &&
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$b/fuzz/${t}_fuzz" "$corpus" "$b/seeds/$t" "${extra[@]}" \
        -timeout=20 -rss_limit_mb=4096 -max_len=8192 \
        -artifact_prefix="$b/findings/$t-" \
        >"$b/findings/$t.log" 2>&1) &
    pids+=($!)
done

status=0
passed=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    wait "${pids[$i]}" || true
    runs=$(grep -oE '^#[0-9]+' "$b/findings/$t.log" | tail -n 1 | tr -d '#')
    # What the last status line says the run reached: the same for the same
    # build in a fixed run.
    reached=$(grep -E '^#[0-9]+' "$b/findings/$t.log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' || true)
    new=$(comm -13 <(echo "${before[$t]}") <(findings "$t") | sed '/^$/d')
    if [ -n "$new" ]; then
        status=1
        echo "fuzz $t: ${runs:-0} runs, ${reached:+$reached, }FINDINGS:"
        echo "$new"
        grep -h -A 12 -E '^==[0-9]+==ERROR|runtime error|^ERROR' "$b/findings/$t.log" "$b/findings/$t.work"/*.log \
            2>/dev/null | head -n 80 || true
    else
        echo "fuzz $t: ${runs:-0} runs, ${reached:+$reached, }no finding"
        passed=$((passed + 1))
    fi
done
echo "fuzz: $passed passed, $((${#targets[@]} - passed)) failed"
exit $status
