#!/usr/bin/env bash
# What scripts/lib/reruns.sh makes of a ctest run with --repeat until-pass:2, as scripts/test-windows runs
# its realtime tests: a CTest project made here, whose tests print as GoogleTest does and fail on their first
# run (or pass at once, or fail twice), with labels and rerun excuses in its sources as the suite's are. Each
# test that passed only on its second run must be listed with its first failure and the verdict named here,
# the run must fail exactly when one of them is not excused, and a run where none needed a second run must
# say so.
#   RerunsAndExcuses.sh SOURCE-DIR
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$root/scripts/lib/reruns.sh"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A test as GoogleTest prints it. fake-test NAME FIRST-RUN FAILURE-TEXT: FIRST-RUN is "fails" (then passes),
# "crashes" (no GoogleTest output, then passes), "passes" or "fails-twice".
cat >"$work/fake-test" <<'EOF'
#!/bin/sh
name=$1 first=$2 text=$3 state="$(dirname "$0")/state/$(echo "$1" | tr / -)"
echo "Note: Google Test filter = $name"
echo "[ RUN      ] $name"
if [ "$first" = passes ] || { [ -e "$state" ] && [ "$first" != fails-twice ]; }; then
    echo "[       OK ] $name (5 ms)"
    exit 0
fi
touch "$state"
if [ "$first" = crashes ]; then
    echo "the pedal's port closed"
    echo "$text"
    exit 139
fi
echo "FakeTest.cpp:12: Failure"
echo "Expected equality of these values:"
echo "  $text"
echo "[  FAILED  ] $name (310 ms)"
echo "a line after the failure"
exit 1
EOF
chmod +x "$work/fake-test"

# The sources, labelled and excused as the suite's are.
mkdir -p "$work/src"
cat >"$work/src/FakeTest.cpp" <<'EOF'
// Test labels: realtime
// Rerun excuse: no pedal found
TEST (Fake, ExcusedFirstFailure)
{
}

// Test labels: realtime
// Rerun excuse: no pedal found
TEST (Fake, FirstFailureOfAnotherCause)
{
}

// Test labels: realtime
// Rerun excuse: no pedal found
TEST_F (Fake, PassesAtOnce)
{
}

// Test labels: realtime
TEST (Fake, RealtimeWithoutExcuse)
{
}

// Test labels: long
// Rerun excuse: no pedal found
TEST (Fake, NotRealtime)
{
}

// Test labels: realtime
// Rerun excuse: no pedal found
TEST (Fake, FailsTwice)
{
}
EOF
cat >"$work/src/PacedTest.cpp" <<'EOF'
// Test labels for this file: realtime long
// Rerun excuse for this file: took longer than
TEST_P (Paced, KeepsItsPace)
{
}

// Rerun excuse: missed its window
TEST (Paced, CrashesOnce)
{
}
EOF

# name, first run, its failure's text, labels.
cat >"$work/tests" <<'EOF'
Fake.ExcusedFirstFailure	fails	no pedal found (1 MIDI port pairs of equal name tried)	realtime
Fake.FirstFailureOfAnotherCause	fails	StartPackage sent to the pedal	realtime
Fake.PassesAtOnce	passes	-	realtime
Fake.RealtimeWithoutExcuse	fails	took 412 ms	realtime
Fake.NotRealtime	fails	no pedal found (0 MIDI port pairs of equal name tried)	long
Fake.FailsTwice	fails-twice	no pedal found (1 MIDI port pairs of equal name tried)	realtime
Rates/Paced.KeepsItsPace/slow  # GetParam() = 1/4	fails	took longer than 250 ms	long,realtime
Paced.CrashesOnce	crashes	it missed its window	long,realtime
EOF
# Listed as gtest_discover_tests lists them, in a file that ctest includes: a parameterised test's name holds
# "  # GetParam() = ...", which add_test's own listing cannot carry.
while IFS=$'\t' read -r name first text labels; do
    echo "add_test([==[$name]==] [==[$work/fake-test]==] [==[$name]==] $first [==[$text]==])"
    echo "set_tests_properties([==[$name]==] PROPERTIES LABELS [==[$labels]==])"
done <"$work/tests" >"$work/tests.cmake"
{
    echo 'cmake_minimum_required(VERSION 3.16)'
    echo 'project(reruns NONE)'
    echo 'enable_testing()'
    echo "set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES [==[$work/tests.cmake]==])"
} >"$work/src/CMakeLists.txt"
cmake -S "$work/src" -B "$work/build" >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
cd "$work/build" || exit 1
rerun_excuses "$work"/src/*Test.cpp >"$work/excuses"
rerun_realtime_names >"$work/realtime"

# run NAME CTEST-ARGUMENTS...: the tests from their first run, with a second for those that fail, as
# scripts/test-windows runs them; sets listing (rerun_list's entries) and verdict (its status).
run() {
    local name=$1
    shift
    rm -rf "$work/state" && mkdir -p "$work/state"
    ctest -j4 --repeat until-pass:2 "$@" >"$work/$name.ctest.log" 2>&1
    cp Testing/Temporary/LastTest.log "$work/$name.LastTest.log"
    listing=$(rerun_list "$work/$name.LastTest.log" "$work/realtime" "$work/excuses")
    verdict=$?
}

check() { # what expected actual
    [[ "$2" == "$3" ]] || fail "$1: expected
$2
got
$3"
}

check "the excuses read from the sources" "test	Fake.ExcusedFirstFailure	no pedal found
test	Fake.FirstFailureOfAnotherCause	no pedal found
test	Fake.PassesAtOnce	no pedal found
test	Fake.NotRealtime	no pedal found
test	Fake.FailsTwice	no pedal found
param	Paced.KeepsItsPace	took longer than
test	Paced.CrashesOnce	took longer than
test	Paced.CrashesOnce	missed its window" "$(cat "$work/excuses")"
check "the tests labelled realtime, \"long,realtime\" among them" "Fake.ExcusedFirstFailure
Fake.FailsTwice
Fake.FirstFailureOfAnotherCause
Fake.PassesAtOnce
Fake.RealtimeWithoutExcuse
Paced.CrashesOnce
Rates/Paced.KeepsItsPace/slow  # GetParam() = 1/4" "$(sort "$work/realtime")"

# Every test, side by side: the order of LastTest.log's blocks is the order the runs ended in.
run all
check "every test: the run fails" 1 "$verdict"
check "every test: the verdicts" "NOT EXCUSED  Fake.FirstFailureOfAnotherCause: its first failure holds none of its excuses: \"no pedal found\"
NOT EXCUSED  Fake.NotRealtime: not labelled realtime: no second run is its to have
excused      Fake.ExcusedFirstFailure: its first failure holds \"no pedal found\"
excused      Fake.RealtimeWithoutExcuse: labelled realtime, with no excuse text in its source
excused      Paced.CrashesOnce: its first failure holds \"missed its window\"
excused      Rates/Paced.KeepsItsPace/slow  # GetParam() = 1/4: its first failure holds \"took longer than\"" \
    "$(grep -v '^    ' <<<"$listing" | LC_ALL=C sort)"
# entry NAME: the lines of NAME's entry.
entry() { awk -v name="$1" '/^[^ ]/ { shown = index($0, " " name ": ") > 0 } shown' <<<"$listing"; }
check "a GoogleTest failure is shown from its Failure line to its FAILED line" \
    "excused      Fake.ExcusedFirstFailure: its first failure holds \"no pedal found\"
    its first failure:
    | FakeTest.cpp:12: Failure
    | Expected equality of these values:
    |   no pedal found (1 MIDI port pairs of equal name tried)" "$(entry Fake.ExcusedFirstFailure)"
check "other output is shown by its last lines" \
    "excused      Paced.CrashesOnce: its first failure holds \"missed its window\"
    its first failure:
    | Note: Google Test filter = Paced.CrashesOnce
    | [ RUN      ] Paced.CrashesOnce
    | the pedal's port closed
    | it missed its window" "$(entry Paced.CrashesOnce)"
check "the failure not excused is shown with its own text" yes \
    "$(entry Fake.FirstFailureOfAnotherCause | grep -qxF '    |   StartPackage sent to the pedal' && echo yes || echo no)"
check "ctest's own verdict: only the test that failed twice" "The following tests FAILED:
Fake.FailsTwice (Failed)" \
    "$(sed -n '/^The following tests FAILED:/{p;n;s/^[[:space:]]*[0-9]* - //p}' "$work/all.ctest.log")"

# Only tests whose first failures are excused, or none at all.
run excused -R 'ExcusedFirstFailure|PassesAtOnce|RealtimeWithoutExcuse|Paced'
check "only excused first failures: the run passes" 0 "$verdict"
check "only excused first failures: all listed" 4 "$(grep -c '^excused ' <<<"$listing")"
check "and ctest saw every test pass" yes "$(grep -q '^100% tests passed' "$work/excused.ctest.log" && echo yes || echo no)"
run another -R 'FirstFailureOfAnotherCause'
check "one first failure of another cause: the run fails" 1 "$verdict"
run at-once -R 'PassesAtOnce'
check "a test that passed at once: the run passes" 0 "$verdict"
check "and nothing is listed" "" "$listing"
printf '%s' "$listing" >"$work/listing"
check "the listing's empty form" "--- tests that passed only on their second run
none: every test passed or failed on its first run" "$(rerun_summary "$work/listing")"

# A test whose output holds ctest's own markers is still read whole.
cat >"$work/marker-test" <<'EOF'
#!/bin/sh
state="$(dirname "$0")/state/marker"
[ -e "$state" ] && { echo "Test Failed."; echo "<end of output>"; echo fine; exit 0; }
touch "$state"; echo "<end of output>"; echo "Test Passed."; echo "a StartPackage went out"; exit 1
EOF
chmod +x "$work/marker-test"
{
    echo 'cmake_minimum_required(VERSION 3.16)'
    echo 'project(markers NONE)'
    echo 'enable_testing()'
    echo "add_test(NAME Marker.Test COMMAND \"$work/marker-test\")"
    echo 'set_tests_properties(Marker.Test PROPERTIES LABELS realtime)'
} >"$work/markers.cmake"
mkdir -p "$work/markers" && cp "$work/markers.cmake" "$work/markers/CMakeLists.txt"
cmake -S "$work/markers" -B "$work/markers-build" >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
cd "$work/markers-build" || exit 1
printf 'test\tMarker.Test\tno pedal found\n' >"$work/marker-excuses"
run markers
check "a test printing ctest's markers: its first run read whole, as failed" "NOT EXCUSED  Marker.Test: its first failure holds none of its excuses: \"no pedal found\"" \
    "$(rerun_list "$work/markers.LastTest.log" <(echo Marker.Test) "$work/marker-excuses" | head -n 1)"

if ((failures > 0)); then
    echo "$failures check(s) failed; the listing of the last run:"
    echo "$listing"
    exit 1
fi
echo "ok: every verdict and listing as expected"
