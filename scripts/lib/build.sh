# Shared by the scripts: one configure-and-build step per flavour, and a display for GUI code.
# Sourced, not run.

root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}

# ccache keys on the source path unless told otherwise: these make a fresh clone of the same tree hit the
# cache, and ignore JUCE's __DATE__/__TIME__ in juce_core.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=time_macros

# configure_and_build FLAVOUR [cmake --build options]: FLAVOUR is plain, asan or tsan. Prints the build
# directory on stdout.
configure_and_build() {
    local flavour=$1 dir args=()
    shift
    case "$flavour" in
        plain) dir="$root/build" ;;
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
        *) echo "unknown build flavour: $flavour" >&2; return 2 ;;
    esac
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "${args[@]}" >&2
    cmake --build "$dir" "$@" >&2
    echo "$dir"
}

# Starts Xvfb when there is no display, and stops it when the calling script exits.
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
        export DISPLAY=":$n"
        for _ in $(seq 50); do
            xdpyinfo >/dev/null 2>&1 && return
            sleep 0.1
        done
    done
    echo "could not start Xvfb" >&2
    return 1
}
