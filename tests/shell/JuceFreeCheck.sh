#!/usr/bin/env bash
# cmake/JuceFree.cmake is what keeps the pure libraries free of JUCE: a configuration in which such a
# library reaches a JUCE target, directly, through another library or through a private link of a static
# one, must fail and name the target; one that reaches none must pass. Each case configures a project of a
# few lines of its own.
#   JuceFreeCheck.sh CMAKE SOURCE-DIR
set -uo pipefail
cmake=$1 root=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
: >"$scratch/empty.c"

failures=0
# case NAME EXPECTED(passes|"fails: TEXT") CMAKE-LINES
case_() {
    local name=$1 expected=$2 lines=$3 got
    rm -rf "$scratch/project" "$scratch/build"
    mkdir -p "$scratch/project"
    cat >"$scratch/project/CMakeLists.txt" <<PROJECT
cmake_minimum_required(VERSION 3.22)
project(check C)
include($root/cmake/JuceFree.cmake)
add_library(juce_core_module INTERFACE)
add_library(juce::juce_core ALIAS juce_core_module)
$lines
PROJECT
    if "$cmake" -S "$scratch/project" -B "$scratch/build" >"$scratch/log" 2>&1; then
        got=passes
    elif grep -q "must not link JUCE" "$scratch/log"; then
        got="fails: $(grep -o '[a-z_]* must not link JUCE, but it reaches [a-z_:]*' "$scratch/log" | head -n 1)"
    else
        got="fails otherwise: $(tail -n 3 "$scratch/log" | tr '\n' ' ')"
    fi
    if [[ "$got" == "$expected" ]]; then
        echo "ok: $name: $got"
    else
        echo "FAIL: $name: got '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}

case_ "nothing of JUCE" passes "
add_library(protocol STATIC $scratch/empty.c)
add_library(pure STATIC $scratch/empty.c)
target_link_libraries(pure PUBLIC protocol)
updater_require_juce_free(pure)"

case_ "a JUCE module linked directly" "fails: pure must not link JUCE, but it reaches juce::juce_core" "
add_library(pure STATIC $scratch/empty.c)
target_link_libraries(pure PUBLIC juce::juce_core)
updater_require_juce_free(pure)"

case_ "a JUCE module two libraries away, linked privately" \
    "fails: pure must not link JUCE, but it reaches juce::juce_core" "
add_library(ports STATIC $scratch/empty.c)
target_link_libraries(ports PRIVATE juce::juce_core)
add_library(link INTERFACE)
target_link_libraries(link INTERFACE ports)
add_library(pure STATIC $scratch/empty.c)
target_link_libraries(pure PRIVATE link)
updater_require_juce_free(pure)"

case_ "a library named like a JUCE module" "fails: pure must not link JUCE, but it reaches juce_events" "
add_library(juce_events STATIC $scratch/empty.c)
add_library(pure STATIC $scratch/empty.c)
target_link_libraries(pure PUBLIC juce_events)
updater_require_juce_free(pure)"

((failures == 0)) || { echo "$failures case(s) failed"; exit 1; }
