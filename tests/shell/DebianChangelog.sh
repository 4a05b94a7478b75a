#!/usr/bin/env bash
# The package's changelog.gz is made by packaging/DebianChangelog.cmake, as the build makes it: a
# CHANGELOG whose release heading the converter refuses must fail the step and leave no changelog.gz; a
# good one gives the Debian entry.
#   DebianChangelog.sh CMAKE SOURCE-DIR
set -uo pipefail
cmake=$1 root=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
# case NAME EXPECTED(made|refused) CHANGELOG-TEXT
case_() {
    local name=$1 expected=$2 text=$3 status=0 got
    printf '%s\n' "$text" >"$scratch/CHANGELOG.md"
    rm -f "$scratch/changelog.gz"
    "$cmake" -DCONVERTER="$root/packaging/debian-changelog" -DCHANGELOG="$scratch/CHANGELOG.md" \
        -DPACKAGE=orlix-firmware-updater "-DMAINTAINER=Someone <someone@example.invalid>" \
        -DOUTPUT="$scratch/changelog.gz" -P "$root/packaging/DebianChangelog.cmake" >"$scratch/log" 2>&1 ||
        status=$?
    if [[ $status -eq 0 && -f "$scratch/changelog.gz" ]]; then
        got="made: $(gzip -dc "$scratch/changelog.gz" | head -n 1)"
    elif [[ $status -ne 0 && ! -e "$scratch/changelog.gz" ]]; then
        got=refused
    else
        got="status $status, changelog.gz $([[ -e "$scratch/changelog.gz" ]] && echo present || echo absent)"
    fi
    if [[ "$got" == "$expected" ]]; then
        echo "ok: $name: $got"
    else
        echo "FAIL: $name: $got, expected $expected"
        cat "$scratch/log"
        failures=$((failures + 1))
    fi
}

made="made: orlix-firmware-updater (2.1) unstable; urgency=medium"
case_ "a dated heading" "$made" $'# Changelog\n\n## 2.1 - 2027-01-05\n\n- A change.'
case_ "a heading without a date" refused $'# Changelog\n\n## 2.1\n\n- A change.'
case_ "a date in another form" refused $'# Changelog\n\n## 2.1 - 5.1.2027\n\n- A change.'
case_ "a bad heading below a good one" refused \
    $'# Changelog\n\n## 2.1 - 2027-01-05\n\n- A change.\n\n## 2.0\n\n- The first.'

exit $((failures > 0))
