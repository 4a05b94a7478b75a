#!/usr/bin/env bash
# A test run interrupted from the terminal leaves nothing behind: the test process, sent SIGINT while a
# process test has its Xvfb and its app copy running, ends their process groups and dies of the signal.
# The run gets a session of its own, the marker that everything it started carries, even after its end.
#   InterruptedTestRun.sh UPDATER-TESTS
set -uo pipefail
tests=$1
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# A shell starts a background job with SIGINT ignored; a terminal's foreground job has it at its default.
setsid env --default-signal=INT "$tests" --gtest_filter='KeyboardProcess.*' >"$log" 2>&1 &
pid=$!
session=$(ps -o sid= -p "$pid" | tr -d ' ')
if [[ "$session" != "$pid" ]]; then
    echo "FAIL: the test run did not get a session of its own (session '$session', process $pid)"
    kill -KILL "$pid"
    exit 1
fi

# Interrupted while both children run. (The kernel keeps 15 characters of a program's name:
# FirmwareUpdaterSim is FirmwareUpdater to pgrep.)
up=false
while ((SECONDS < 30)); do
    if pgrep -s "$session" -x Xvfb >/dev/null && pgrep -s "$session" -x FirmwareUpdater >/dev/null; then
        up=true
        break
    fi
    sleep 0.1
done
if ! $up; then
    echo "FAIL: the test's Xvfb and app copy were not both running within 30 s"
    cat "$log"
    pkill -KILL -s "$session"
    exit 1
fi
sleep 1
kill -INT "$pid"
wait "$pid"
status=$?

failures=0
if [[ $status -ne 130 ]]; then
    echo "FAIL: the interrupted test process ended with status $status, not by SIGINT (130)"
    failures=1
fi
for _ in $(seq 20); do
    pgrep -s "$session" >/dev/null || break
    sleep 0.1
done
if left=$(pgrep -a -s "$session"); then
    echo "FAIL: left running after the interrupt:"
    echo "$left"
    pkill -KILL -s "$session"
    failures=1
fi
[[ $failures -eq 0 ]] && echo "ok: SIGINT ended the test process (status $status) and every child it had started"
exit $failures
