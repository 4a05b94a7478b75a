# What every script does with its arguments before any set-up or build: -h or --help prints the script's
# header (the comment under its first line) and exits 0; a wrong argument is refused in one line on stderr
# with exit 2, so that a typo never starts a long build or a run without an end. Sourced, not run.

# script_help: prints the calling script's header and exits 0.
script_help() {
    local script=${BASH_SOURCE[1]}
    sed -n '2,/^[^#]/{/^#/!q;s/^# \{0,1\}//;p}' "$script"
    exit 0
}

# script_refuse WHAT: one line naming the script and what is wrong, exit 2.
script_refuse() {
    local script=${BASH_SOURCE[1]}
    echo "scripts/${script##*/}: $* (--help says what it takes)" >&2
    exit 2
}

# is_count TEXT: a whole number greater than zero.
is_count() {
    [[ "$1" =~ ^[1-9][0-9]*$ ]]
}

# x_server_answers: DISPLAY names an X server that takes a connection (its socket, or for HOST:N its TCP
# port). Asked with perl, which Debian always has (perl-base), and not with xdpyinfo: the scripts check
# this with their arguments, before scripts/setup has installed x11-utils.
x_server_answers() {
    [[ "${DISPLAY:-}" =~ ^([^:/]*):([0-9]+)(\.[0-9]+)?$ ]] || return 1
    perl -MIO::Socket::UNIX -MIO::Socket::INET -e '
        my ($host, $n) = @ARGV;
        if ($host eq "" || $host eq "unix") {
            # The socket file, then the abstract socket of the same name that Linux servers also listen on.
            for my $peer ("/tmp/.X11-unix/X$n", "\0/tmp/.X11-unix/X$n") {
                exit 0 if IO::Socket::UNIX->new(Peer => $peer);
            }
            exit 1;
        }
        exit !IO::Socket::INET->new(PeerAddr => $host, PeerPort => 6000 + $n, Timeout => 5);' \
        "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
}
