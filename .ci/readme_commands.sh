#!/usr/bin/env bash
# The README's two commands, so that they cannot go stale: the build-and-run
# line runs as written and must print the sample's decode; the test line must
# fail where no test was built instead of passing having run nothing.
# Run after a build in ./build, so the first costs seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

first_command() {
    awk -v heading="$1" '$0 == heading { found = 1; next }
        found && /^    / { sub(/^    /, ""); print; exit }' README.md
}
run_line=$(first_command "## Build and run")
test_line=$(first_command "## Test")
[ -n "$run_line" ] && [ -n "$test_line" ] || { echo "README: a command is missing" >&2; exit 1; }

echo "\$ $run_line"
output=$(TZ=UTC bash -c "$run_line")
expected=$(cat samples/sample.txt)
if [ "${output: -${#expected}}" != "$expected" ]; then
    echo "README's build-and-run command did not print samples/sample.txt; it printed:" >&2
    echo "$output" >&2
    exit 1
fi

# Only the ctest part, pointed at a build configured without tests.
ctest_part=${test_line##*&& }
case $ctest_part in
ctest\ *--test-dir\ build\ *) ;;
*) echo "README's test command does not end in ctest --test-dir build: $test_line" >&2; exit 1 ;;
esac
empty=build-no-tests
cmake -S . -B "$empty" -G Ninja -DTRAWL_TESTS=OFF >/dev/null
if bash -c "${ctest_part/--test-dir build /--test-dir $empty }" >/dev/null 2>&1; then
    echo "README's test command passed on a build without tests: $ctest_part" >&2
    exit 1
fi
rm -rf "$empty"
# The folder that has just built and run the tests, configured again without
# them: its old test programs must not make the command pass.
cmake -S . -B build -DTRAWL_TESTS=OFF >/dev/null
reused_status=0
bash -c "$ctest_part" >/dev/null 2>&1 || reused_status=$?
cmake -S . -B build -DTRAWL_TESTS=ON >/dev/null
if [ "$reused_status" -eq 0 ]; then
    echo "README's test command passed on a build folder configured again without tests: $ctest_part" >&2
    exit 1
fi
echo "README's commands: the sample decodes, and a build without tests, fresh or reused, fails the test command"
