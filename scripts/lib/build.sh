# Shared by the scripts: one configure-and-build step per flavour, and a display for GUI code.
# Sourced, not run.

root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}

# ccache keys on the source path unless told otherwise: these make a fresh clone of the same tree hit the
# cache, ignore JUCE's __DATE__/__TIME__ in juce_core, and let it cache what clang compiles against the test
# suite's precompiled headers.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime

# configure_and_build FLAVOUR [TARGET...]: plain (Debug, build/), release (Release, build-release/), asan,
# tsan, fuzz (the libFuzzer targets, build-fuzz/) or windows (Release, cross-built with mingw-w64 into
# build-windows/; UPDATER_HOST_TOOLS names the native build's HostTools.cmake); every target unless some
# are named. Prints the build directory on stdout and one line on stderr;
# the compiler's output goes to build.log in the build directory, whose path and last lines are printed
# only when the build fails.
configure_and_build() {
    local flavour=$1 dir type=Debug args=()
    shift
    case "$flavour" in
        plain) dir="$root/build" ;;
        release) dir="$root/build-release" type=Release ;;
        asan)
            dir="$root/build-asan"
            args=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
                  "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
                  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined") ;;
        tsan)
            dir="$root/build-tsan"
            args=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
                  "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer"
                  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread") ;;
        fuzz)
            # Release: the library's Debug assertions would flood stderr with every malformed message.
            dir="$root/build-fuzz" type=Release
            args=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DUPDATER_FUZZERS=ON
                  "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
                  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined") ;;
        windows)
            dir="$root/build-windows" type=Release
            args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_C_COMPILER_LAUNCHER=ccache
                  -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5
                  -DUPDATER_HOST_TOOLS="${UPDATER_HOST_TOOLS:?names the HostTools.cmake of a native build}") ;;
        *) echo "unknown build flavour: $flavour" >&2; return 2 ;;
    esac
    local targets=() target
    for target in "$@"; do
        targets+=(--target "$target")
    done
    mkdir -p "$dir"
    local log="$dir/build.log"
    echo "build: $type in ${dir#"$root/"}" >&2
    if ! { cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$type \
               -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "${args[@]}" &&
           cmake --build "$dir" "${targets[@]}"; } >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        echo "build: FAILED; the whole output is in $log" >&2
        return 1
    fi
    echo "$dir"
}

# on_exit COMMAND: runs COMMAND (through eval) when the calling script exits, also when it fails or is killed
# by SIGINT, SIGTERM or SIGHUP; the commands run newest first, each whatever the others did. The one EXIT
# trap of a script that uses this: a script that set its own would drop the others' clean-up.
exit_actions=()
on_exit() {
    local action
    for action in "${exit_actions[@]}"; do
        [[ "$action" != "$1" ]] || return 0
    done
    exit_actions=("$1" "${exit_actions[@]}")
    trap run_exit_actions EXIT
    # bash runs the EXIT trap after a fatal signal only if it exits itself: these make it.
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
}
run_exit_actions() {
    local action
    for action in "${exit_actions[@]}"; do
        eval "$action" || true
    done
}

# ensure_display: the display DISPLAY names when one answers there (a desktop's own: for what is meant to
# be seen, the demo), else an Xvfb of the script's own.
# private_display: always an Xvfb of the script's own, whatever DISPLAY says: what the tests and the
# measurements open and click must never land on the user's screen or move their pointer.
# The Xvfb (its process id in XVFB_PID) stops when the script exits (on_exit), or by stop_display. A
# server that is not up in time is stopped before the next display number is tried, so none is left behind.
ensure_display() {
    if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
        return
    fi
    private_display
}

private_display() {
    local n
    for n in $(seq 90 120); do
        [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        XVFB_PID=$!
        on_exit stop_display
        # A loaded machine can take seconds to bring a server up; one that died (its number taken
        # meanwhile) is not waited for.
        for _ in $(seq 150); do
            if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
                export DISPLAY=":$n"
                return
            fi
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        stop_display
    done
    echo "could not start Xvfb" >&2
    return 1
}

stop_display() {
    if [[ -n "${XVFB_PID:-}" ]]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    fi
}
