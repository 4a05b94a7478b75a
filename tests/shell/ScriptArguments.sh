#!/usr/bin/env bash
# Every script under scripts/ reads its arguments before it sets anything up or builds: -h and --help print
# its header and exit 0; a wrong argument is refused at once, in one line on stderr, with exit 2. Each
# script runs here with a cmake, apt-get and sudo that fail at once, so that one which starts a build or an
# installation before it looks at its arguments fails quickly instead of doing it.
#   ScriptArguments.sh SOURCE-DIR
set -uo pipefail
root=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
for tool in cmake apt-get sudo; do
    printf '#!/bin/sh\necho "%s ran" >&2\nexit 97\n' "$tool" >"$stubs/$tool"
    chmod +x "$stubs/$tool"
done

# A wrong argument for each script: the kinds people type (a word where a number goes, an option that is
# not there, an argument a script takes none of).
declare -A wrong=(
    [bench-run]="--runs many"
    [build-web]="--release"
    [build-windows]="--release"
    [check-package]="--keep"
    [check-reproducible]="linux"
    [demo]="extra"
    [fuzz]="protocol"
    [package]="extra"
    [random-faults]="foo"
    [serve-web]="eighty"
    [setup]="everything"
    [test]="--asna"
    [test-real-stack]="no-such-row"
    [test-web]="--jobs many"
    [test-windows]="--asna"
)

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run SCRIPT ARGUMENTS...: sets status, out, err and seconds.
run() {
    local script=$1 started=$SECONDS
    shift
    out=$(PATH="$stubs:$PATH" timeout 30 "$root/scripts/$script" "$@" 2>"$stubs/err" </dev/null)
    status=$?
    err=$(cat "$stubs/err")
    seconds=$((SECONDS - started))
}

for path in "$root"/scripts/*; do
    [[ -f "$path" && -x "$path" ]] || continue
    script=${path##*/}
    if [[ -z "${wrong[$script]+set}" ]]; then
        fail "scripts/$script: no wrong argument in this test's table"
        continue
    fi
    header=$(sed -n '2s/^# \{0,1\}//p' "$path")

    for help in -h --help; do
        run "$script" $help
        if [[ $status -ne 0 || "$(head -n 1 <<<"$out")" != "$header" ]]; then
            fail "scripts/$script $help: exit $status, first line '$(head -n 1 <<<"$out")'; expected 0 and '$header'${err:+; stderr: $err}"
        fi
    done

    # shellcheck disable=SC2086 # the table's entries are argument lists
    run "$script" ${wrong[$script]}
    lines=$(grep -c '' <<<"$err")
    if [[ $status -ne 2 || -n "$out" || $lines -ne 1 || $seconds -gt 5 ]]; then
        fail "scripts/$script ${wrong[$script]}: exit $status after $seconds s, $lines line(s) on stderr, stdout '${out:0:200}'; expected exit 2 at once with one line: ${err:0:600}"
    else
        echo "ok: scripts/$script ${wrong[$script]}: $err"
    fi
done

exit $((failures > 0))
