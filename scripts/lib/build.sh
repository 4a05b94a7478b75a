# Shared by the scripts: one configure-and-build step per flavour, and a display for GUI code.
# Sourced, not run.

root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}

# ccache keys on the source path unless told otherwise: these make a fresh clone of the same tree hit the
# cache, and ignore JUCE's __DATE__/__TIME__ in juce_core.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=time_macros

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

# Starts Xvfb when there is no display, and stops it when the calling script exits. A server that is not
# up in time is stopped before the next display number is tried, so none is left behind.
ensure_display() {
    if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
        return
    fi
    local n
    for n in $(seq 90 120); do
        [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        XVFB_PID=$!
        trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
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
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    done
    trap - EXIT
    echo "could not start Xvfb" >&2
    return 1
}
