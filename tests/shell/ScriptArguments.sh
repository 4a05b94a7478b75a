#!/usr/bin/env bash
# Every script under scripts/ reads its arguments before it sets anything up or builds: -h and --help print
# its header and exit 0; a wrong argument, an option or a bare word, is refused at once, in one line on
# stderr, with exit 2. Each script runs here as on a machine where scripts/setup has not run yet: every
# program that the packages of scripts/setup (all its kinds) put on PATH, and apt-get and sudo, fails at
# once and says so. A script that starts a build or an installation, or calls such a program (ctest,
# xdpyinfo, ...), before it has read its arguments fails here instead of doing it. Right arguments, those
# of ctest's options that take values among them, get past the check to the set-up.
#   ScriptArguments.sh SOURCE-DIR
set -uo pipefail
root=$1
stubs=$(mktemp -d)
xvfb_pid=""
trap 'rm -rf "$stubs"; [[ -z "$xvfb_pid" ]] || kill "$xvfb_pid" 2>/dev/null' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

xvfb=$(command -v Xvfb || true)

# The packages that scripts/setup names, in every kind: the words of its packages=(...) and
# packages+=(...) lists.
packages=$(awk '/packages\+?=\(/ { on = 1; sub(/.*=\(/, "") }
                on { line = $0; if (sub(/\).*/, "", line)) on = 0; print line }' "$root/scripts/setup" |
           tr -s ' \t' '\n\n' | grep -E '^[a-z0-9][a-z0-9.+-]+$' | sort -u)
# The programs that those of them installed here put on PATH. A package that is not installed has none.
programs=$(for package in $packages; do
    dpkg -L "$package" 2>/dev/null | grep -E '^(/usr)?/s?bin/[^/]+$'
done | sed 's|.*/||' | sort -u)
for tool in $programs apt-get sudo; do
    printf '#!/bin/sh\necho "%s ran" >&2\necho %s >>"%s/ran"\nexit 97\n' "$tool" "$tool" "$stubs" >"$stubs/$tool"
    chmod +x "$stubs/$tool"
done
# scripts/setup's first question to the machine marks that the set-up began. Its answer, nothing installed,
# makes the set-up go to apt-get, which fails: a run with right arguments ends there, before it builds or
# writes anything.
printf '#!/bin/sh\necho setup >>"%s/began"\nexit 1\n' "$stubs" >"$stubs/dpkg-query"
chmod +x "$stubs/dpkg-query"
for tool in cmake ctest xdpyinfo; do
    [[ -x "$stubs/$tool" ]] || fail "no stand-in for $tool: the packages read from scripts/setup were: $(echo $packages)"
done

# A wrong argument of each kind for each script: an option it does not have (or one given a wrong value),
# and a bare word it does not take (for a script that takes words, a wrong one).
declare -A wrong_option=(
    [bench-run]="--runs many"
    [build-web]="--release"
    [build-windows]="--release"
    [check-fresh-machine]="--short"
    [check-package]="--keep"
    [check-reproducible]="--windows"
    [demo]="--manual"
    [fuzz]="--merge"
    [package]="--sign"
    [random-faults]="--real-time many"
    [serve-web]="--port 8080"
    [setup]="--all"
    [test]="--asna"
    [test-real-stack]="--all"
    [test-web]="--jobs many"
    [test-windows]="--asna"
)
declare -A wrong_word=(
    [bench-run]="fast"
    [build-web]="site"
    [build-windows]="bogus"
    [check-fresh-machine]="now"
    [check-package]="deb"
    [check-reproducible]="linux"
    [demo]="extra"
    [fuzz]="10 parser"
    [package]="extra"
    [random-faults]="foo"
    [serve-web]="eighty"
    [setup]="everything"
    [test]="bogus"
    [test-real-stack]="no-such-row"
    [test-web]="chromium"
    [test-windows]="ControllerRouting"
)

# run SCRIPT ARGUMENTS...: sets status, out, err, seconds, reached (the stand-ins that ran) and began (set
# when scripts/setup asked dpkg-query).
run() {
    local script=$1 started=$SECONDS
    shift
    rm -f "$stubs/ran" "$stubs/began"
    out=$(PATH="$stubs:$PATH" timeout 30 "$root/scripts/$script" "$@" 2>"$stubs/err" </dev/null)
    status=$?
    err=$(cat "$stubs/err")
    seconds=$((SECONDS - started))
    reached=$(cat "$stubs/ran" 2>/dev/null | sort -u | paste -sd ' ' -)
    began=$([[ -e "$stubs/began" ]] && echo yes)
}

# expect_refused SCRIPT ARGUMENTS...: exit 2 at once, one line on stderr, nothing on stdout, no stand-in run.
expect_refused() {
    local script=$1 lines
    run "$@"
    lines=$(grep -c '' <<<"$err")
    if [[ $status -ne 2 || -n "$out" || $lines -ne 1 || $seconds -gt 5 || -n "$reached" ]]; then
        fail "scripts/$* : exit $status after $seconds s, $lines line(s) on stderr, ran '$reached', stdout '${out:0:200}'; expected exit 2 at once with one line: ${err:0:600}"
        return 1
    fi
    echo "ok: scripts/$*: $err"
}

# expect_accepted SCRIPT ARGUMENTS...: past the check to scripts/setup, which fails.
expect_accepted() {
    run "$@"
    if [[ $status -eq 2 || -z "$began" ]]; then
        fail "scripts/$* : exit $status, set-up begun: ${began:-no}, ran '$reached'; expected its arguments taken and the set-up begun: ${err:0:600}"
        return 1
    fi
    echo "ok: scripts/$*: taken (reached $reached)"
}

for path in "$root"/scripts/*; do
    [[ -f "$path" && -x "$path" ]] || continue
    script=${path##*/}
    if [[ -z "${wrong_option[$script]+set}" || -z "${wrong_word[$script]+set}" ]]; then
        fail "scripts/$script: no wrong option or no wrong word in this test's tables"
        continue
    fi
    header=$(sed -n '2s/^# \{0,1\}//p' "$path")

    for help in -h --help; do
        run "$script" $help
        if [[ $status -ne 0 || "$(head -n 1 <<<"$out")" != "$header" || -n "$reached" ]]; then
            fail "scripts/$script $help: exit $status, first line '$(head -n 1 <<<"$out")', ran '$reached'; expected 0 and '$header'${err:+; stderr: $err}"
        fi
    done

    # shellcheck disable=SC2086 # the tables' entries are argument lists
    expect_refused "$script" ${wrong_option[$script]}
    # shellcheck disable=SC2086
    expect_refused "$script" ${wrong_word[$script]}
done

# What scripts/test passes on to ctest: a bare word is a value only where an option takes one. And
# --use-display where no X server answers, found out before the set-up has brought xdpyinfo.
while read -r script arguments; do
    # shellcheck disable=SC2086
    DISPLAY=:1999 expect_refused "$script" $arguments
done <<'EOF'
test -R
test -N ControllerRouting
test --short -R Foo extra
test -R Foo --short
test --use-display
bench-run --use-display
EOF

# Where a script takes words or passes arguments on, the right ones must still get through.
while read -r script arguments; do
    # shellcheck disable=SC2086
    expect_accepted "$script" $arguments
done <<'EOF'
test -R ControllerRouting
test --short -R Foo -E Bar -j 4 --output-on-failure
test -j8 -L long --repeat until-fail:2 --timeout 60
test-windows -R ControllerRouting
build-windows FirmwareUpdater
EOF

# --use-display where an X server answers (an Xvfb of this test's, started before the stand-ins shadow it).
if [[ -n "$xvfb" ]]; then
    for n in $(seq 150 180); do
        [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || break
    done
    "$xvfb" ":$n" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -S /tmp/.X11-unix/X$n ]] && break
        sleep 0.1
    done
    DISPLAY=:$n expect_accepted test --use-display -R ControllerRouting
    DISPLAY=:$n expect_accepted bench-run --use-display
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
else
    fail "no Xvfb to try --use-display on a display that answers"
fi

# scripts/test checks ctest's options against a table of its own (ctest is not there before the set-up):
# every option that this machine's ctest lists must be in it, and one shown with a value must take it.
ctest=$(command -v ctest || true)
if [[ -z "$ctest" ]]; then
    fail "no ctest on PATH to compare scripts/test's table of its options with"
else
    checked=0
    while read -r option value; do
        run test "$option" ${value:+"$value"}
        if grep -q "is neither an option" <<<"$err" || [[ -n "$value" && ($status -eq 2 || -z "$began") ]]; then
            fail "scripts/test $option${value:+ $value}: exit $status, set-up begun: ${began:-no}: ${err:0:300}"
        fi
        checked=$((checked + 1))
    done < <("$ctest" --help | grep -E '^  [-/]' | sed 's/ = .*//; s/^  //' | tr ',' '\n' | awk '
        # "-R <regex>" takes a value; "--preset=<preset>", "-N,--show-only[=format]" and "--no-tests=<...>"
        # carry theirs in the same argument; "--version [<file>]" may take one.
        { sub(/^ +/, ""); option = $1; sub(/\[=.*/, "", option) }
        option ~ /=/ || option !~ /^[-\/]/ { next }
        $2 ~ /^</ { print option, "x"; next }
        { print option }')
    echo "ok: scripts/test takes the $checked options that $("$ctest" --version | head -n 1) lists"
fi

exit $((failures > 0))
