# Shared by the scripts that run the Windows build: Wine in a scratch prefix inside build-windows/ (never
# ~/.wine), on an Xvfb of its own. Sourced after scripts/lib/build.sh, not run.

# start_wine: sets WINEPREFIX and WINE (the loader for 64-bit programs), starts the display and the prefix's
# wineserver, and stops both when the calling script exits. Every program started under Wine from then on
# has ALSA pointed at an empty configuration: Wine's MIDI driver reaches the host's sequencer through ALSA,
# and no program started here may find, let alone flash, a pedal attached to the machine.
start_wine() {
    export ALSA_CONFIG_PATH=/dev/null
    export WINEPREFIX="$root/build-windows/wine-prefix"
    # No debug channels, and no offer to download Mono or Gecko into the prefix: nothing here needs them.
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    WINE=/usr/lib/wine/wine64
    [[ -x "$WINE" ]] || WINE=$(command -v wine64 || command -v wine)

    # A display of our own: ensure_display starts one when DISPLAY is unset.
    unset DISPLAY
    ensure_display
    # One wineserver for the whole run instead of one per program; ensure_display's trap stops Xvfb.
    # A new prefix is made first, and the server that made it is let end: started before the prefix's
    # folder exists the persistent server fails, and with the making server still up each program that
    # opens a window waited about 10 s (a second set of Wine's services was left running).
    # (-p fails when the prefix's server already runs, which is as good.)
    trap 'wineserver -k 2>/dev/null || true; kill "$XVFB_PID" 2>/dev/null || true' EXIT
    if [[ ! -d "$WINEPREFIX/drive_c" ]]; then
        "$WINE" wineboot --init >/dev/null 2>&1
        wineserver -w
    fi
    wineserver -p 2>/dev/null || true
    # Without a window manager Wine waits about 2 s for each closing window (JUCE's shadows included) unless
    # its windows are unmanaged.
    "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
}
