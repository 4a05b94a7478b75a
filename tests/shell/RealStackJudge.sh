#!/usr/bin/env bash
# tests/realstack/judge without a machine: results folders written here as the machine of
# scripts/test-real-stack leaves them, for the rows it runs by default. The right folder must pass every row;
# each wrong one (a failure with another cause or none, a file missing or empty, a loss claimed without
# evidence, a sender that delivered nothing, a Windows row with a crash code, arrival times missing) must
# fail exactly the rows named here, each with the reason named here.
#   RealStackJudge.sh SOURCE-DIR
set -uo pipefail
root=$1
judge=$root/tests/realstack/judge
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The rows the script runs by default, as it writes them into the machine's plan.
sed -n '/^rows="\\$/,/"$/p' "$root/scripts/test-real-stack" | sed '1d; s/"$//' >"$work/plan"
[[ -s "$work/plan" ]] || { echo "FAIL: no rows found in scripts/test-real-stack"; exit 1; }

# An image of four packages (StartPackage 0x51, DataPackage 0x52), as the device receives it, and a copy
# with one package lost.
hex_image="F0 00 20 7E 01 00 51 00 03 F7
F0 00 20 7E 01 00 52 00 01 11 22 33 F7
F0 00 20 7E 01 00 52 00 02 44 55 66 F7
F0 00 20 7E 01 00 52 00 03 77 08 09 F7"
binary() { printf '%b' "$(tr -d ' \n' | sed 's/../\\x&/g')"; }
binary <<<"$hex_image" >"$work/image.syx"
head -n 3 <<<"$hex_image" | binary >"$work/damaged.syx"

left="the pedal left during the transfer"
no_answer="the pedal did not answer after its restart (8 attempts over 20 s)"
held='the pedal is already being updated by another copy of this updater (sequencer client 131, "Quillamar by Brovanta")'

# report DIR REVISION LOST: the bridge's report.
report() {
    printf 'revision %s\nrestarts 1\nlost %s\npackages 4\nother 3\n1200 ms: unbound\n3700 ms: rebound\n' "$2" "$3" \
        >"$1/report.txt"
}

# arrivals DIR GAP: arrival times in ms, the first package 20 s before the others, which follow GAP apart.
arrivals() {
    awk -v gap="$2" 'BEGIN { print "0.000"; for (i = 0; i < 12; ++i) printf "%.3f\n", 20000 + i * gap }' >"$1/arrivals.txt"
}

# success DIR: what a row that updated the pedal leaves.
success() {
    echo 0 >"$1/status"
    : >"$1/stderr"
    report "$1" 675 0
    cp "$work/image.syx" "$1/packages.syx"
}

# failure DIR STATUS REVISION CAUSE [PROGRAM]: what a row whose update failed leaves.
failure() {
    echo "$2" >"$1/status"
    printf '%s: update failed: %s\n' "${5:-FirmwareUpdater}" "$4" >"$1/stderr"
    report "$1" "$3" 0
    cp "$work/damaged.syx" "$1/packages.syx"
}

# windows DIR CODE: the exit code a Windows parent read, and the status Wine gave that parent.
windows() {
    echo "$2" >"$1/windows-status"
    echo 0 >"$1/status"
}

# probe_output FILE: what winmm_probe prints where Wine's driver offers the pedal.
probe_output() {
    printf '%s\r\n' 'input 0 "f_midi - f_midi": opened 3' 'input 1 "Orlix Pedal MIDI 1": opened 0, closed 0' \
        'output 0 "f_midi - f_midi": opened 0, closed 0' 'output 1 "Orlix Pedal MIDI 1": opened 0, closed 0' done >"$1"
}

# page DIR STATE DEVICE STATUS CAUSE: what the browser row's driver leaves of the page (page.json), with the
# packages it sent by port: none unless the page updated.
page() {
    local sends='{}'
    [[ $2 == success || $2 == failure ]] && sends='{"Orlix Pedal MIDI 1 172EDF0A": 367}'
    perl -MJSON::PP -e '
        my ($file, $state, $device, $status, $cause, $sends) = @ARGV;
        open(my $out, ">", $file) or die "$file: $!";
        print $out JSON::PP->new->pretty->canonical->encode({ times => { usable => 30000 }, state => $state,
            device => $device, status => $status, cause => $cause, longSends => JSON::PP->new->decode($sends) });' \
        "$1/page.json" "$2" "$3" "$4" "$5" "$sends"
}

# quiet_announcements N: what aseqdump prints on 0:1 when N clients start and end (and aseqdump's own
# subscription).
quiet_announcements() {
    printf '%s\n' 'Waiting for data. Press Ctrl+C to end.' 'Source  Event                  Ch  Data' \
        '  0:1   Port subscribed            0:1 -> 128:0'
    for ((c = 129; c < 129 + $1; ++c)); do
        printf '  0:1   Client start               client %d\n  0:1   Client exit                client %d\n' "$c" "$c"
    done
}

# right OUT: a results folder with which every row passes.
right() {
    local out=$1 row setup dir
    mkdir -p "$out"
    cp "$work/plan" "$out/plan"
    while read -r row _ _ _ setup; do
        dir=$out/$row
        mkdir -p "$dir"
        echo 32 >"$dir/qlen"
        echo 7000 >"$dir/milliseconds"
        : >"$dir/stdout"
        case "$row" in
            healthy|other-device|equal-names|healthy-observed|manual-keyboard|late-plug) success "$dir" ;;
            paced-control) success "$dir"; rm "$dir/stderr" ;;
            unplugged-midstream) failure "$dir" 255 674 "$left" ;;
            never-returns) failure "$dir" 255 674 "$no_answer" ;;
            old-revision) failure "$dir" 255 676 "the pedal runs revision 676, not 675" ;;
            slow-device) success "$dir"; echo 2 >"$dir/qlen" ;;
            unpaced-control)
                echo 0 >"$dir/status"
                report "$dir" 674 1
                cp "$work/damaged.syx" "$dir/packages.syx" ;;
            wine-midi-only)
                : >"$dir/stderr"
                probe_output "$dir/stdout"
                probe_output "$dir/wine-stdout"
                echo 139 >"$dir/wine-status"
                windows "$dir" 0
                report "$dir" 674 0 ;;
            wine-healthy) success "$dir"; windows "$dir" 0 ;;
            wine-unplugged-midstream|wine-never-returns)
                failure "$dir" 0 674 "$no_answer" FirmwareUpdater.exe
                sed -i 's/$/\r/' "$dir/stderr"
                windows "$dir" -1 ;;
            two-copies)
                success "$dir"
                echo 255 >"$dir/second-status"
                printf '%s\n' 'Quillamar by Brovanta' >"$dir/second-stdout"
                printf 'FirmwareUpdater: update failed: %s\n' "$held" >"$dir/second-stderr"
                printf '%s\n' 'Client   0 : "System" [Kernel]' 'Client 131 : "Quillamar by Brovanta" [User Legacy]' \
                    '  Port   0 : "Orlix Pedal MIDI 1" (-We-)' '    Connecting To: 24:0' >"$dir/seq-clients.txt" ;;
            watch-quiet)
                echo 0 >"$dir/status"
                : >"$dir/stderr"
                echo running >"$dir/running-at-30-s"
                quiet_announcements 1 >"$dir/announcements.txt"
                printf '%s\n' 'Client   0 : "System" [Kernel]' '  Port   0 : "Timer" (Rwe-)' \
                    'Client 129 : "Quillamar by Brovanta" [User Legacy]' >"$dir/seq-clients.txt" ;;
            web-healthy|web-late-plug)
                success "$dir"
                rm "$dir/stderr"
                page "$dir" success "Device: Orlix Pedal MIDI 1" "Status: Firmware upgrade successfull" "" ;;
            web-unplugged-midstream)
                echo 1 >"$dir/status"
                report "$dir" 674 0
                cp "$work/damaged.syx" "$dir/packages.syx"
                page "$dir" failure "Device: Not found" "Status: Firmware upgrade failed. Please try again" \
                    "update failed: $left" ;;
            web-busy-card-first)
                # This Chromium: the page hears no pedal behind the busy device, and sends nothing.
                echo 3 >"$dir/status"
                printf 'revision 674\nrestarts 0\nlost 0\npackages 0\nother 3\n' >"$dir/report.txt"
                : >"$dir/packages.syx"
                : >"$dir/arrivals.txt"
                : >"$dir/busy-received.txt"
                echo listening >"$dir/busy-recorder"
                page "$dir" idle "Device: Not found" "Status: no pedal found yet; the page keeps looking" \
                    "update failed: no pedal found (3 MIDI port pairs of equal name tried)" ;;
            *) echo "FAIL: this test writes no results for the row $row"; exit 1 ;;
        esac
        case "$row" in
            healthy|healthy-observed|unpaced-control) arrivals "$dir" 10.2 ;;
            paced-control) arrivals "$dir" 10.1 ;;
            web-healthy|web-late-plug) arrivals "$dir" 50.3 ;;
        esac
    done <"$out/plan"
    # aseqdump's lines for the image, one message a line.
    sed 's/^/ 28:0   System exclusive          /' <<<"$hex_image" >"$out/healthy-observed/aseqdump.txt"
    # The window's screenshot and the status line cut from it, as verdict_image draws it.
    for row in manual-keyboard late-plug; do
        convert -size 64x24 xc:white -fill black -draw 'rectangle 8,6 40,14' "$out/$row/verdict.png"
        convert "$out/$row/verdict.png" -crop 48x12+4+4 +repage "$out/$row/expected-status.png"
        echo 48x12+4+4 >"$out/$row/status-geometry"
    done
}

# judged OUT: runs the judge on OUT; sets judge_status and judge_output.
judged() {
    judge_output=$(bash "$judge" "$1" "$work/image.syx" 2>&1)
    judge_status=$?
}

right "$work/right"
judged "$work/right"
passed=$(grep -c '^PASS ' <<<"$judge_output")
if [[ $judge_status -ne 0 || $passed -ne $(grep -c '' "$work/plan") ]] || grep -q FAIL <<<"$judge_output"; then
    fail "the right results: exit $judge_status, $passed rows passed of $(grep -c '' "$work/plan"):"$'\n'"$judge_output"
else
    echo "ok: the right results pass every row"
fi

# The slow device may also fail, when the device shows the loss: a damaged copy, and the cause of the
# revision the pedal came back on.
right "$work/slow-failing"
failure "$work/slow-failing/slow-device" 255 674 "the pedal runs revision 674, not 675"
judged "$work/slow-failing"
if [[ $judge_status -ne 0 ]]; then
    fail "a slow device that failed on a loss: exit $judge_status:"$'\n'"$judge_output"
else
    echo "ok: a slow device that failed on a loss passes: $(grep ' slow-device ' <<<"$judge_output")"
fi

# Of two copies either may be the one that streams: the second, when it opened the pedal's ports first.
right "$work/second-streamed"
(
    cd "$work/second-streamed/two-copies" &&
        mv stderr held && mv second-stderr stderr && mv held second-stderr && echo 255 >status && echo 0 >second-status
)
judged "$work/second-streamed"
if [[ $judge_status -ne 0 ]]; then
    fail "two copies of which the second streamed: exit $judge_status:"$'\n'"$judge_output"
else
    echo "ok: two copies of which the second streamed pass: $(grep ' two-copies ' <<<"$judge_output")"
fi

# A browser without Chromium's misnumbering finds the pedal behind the busy device and updates it.
right "$work/busy-updated"
(
    cd "$work/busy-updated/web-busy-card-first" && success . && rm stderr && arrivals . 50.3 &&
        page . success "Device: Orlix Pedal MIDI 1" "Status: Firmware upgrade successfull" ""
)
judged "$work/busy-updated"
if [[ $judge_status -ne 0 ]]; then
    fail "a browser that updated the pedal behind the busy device: exit $judge_status:"$'\n'"$judge_output"
else
    echo "ok: a browser that updated the pedal behind the busy device passes: $(grep ' web-busy-card-first ' <<<"$judge_output")"
fi

# The wrong results: NAME, what is done to a right folder (in it), and the FAIL lines it must give, each
# "ROW: TEXT" ("pacing: TEXT" for the pacing check), separated by "|".
cases=(
    "unplugged with another cause"
    "printf 'FirmwareUpdater: update failed: %s\n' '$no_answer' >unplugged-midstream/stderr"
    "unplugged-midstream: it reported \"update failed: $no_answer\", expected \"update failed: $left\""

    "unplugged without a cause"
    ": >unplugged-midstream/stderr"
    "unplugged-midstream: no failure reported, expected \"update failed: $left\""

    "unplugged that ended with 0"
    "echo 0 >unplugged-midstream/status"
    "unplugged-midstream: exit 0, expected 255"

    "never-returns without a cause or a report"
    ": >never-returns/stderr; rm never-returns/report.txt"
    "never-returns: no report.txt: the bridge left no report"

    "never-returns without a cause"
    ": >never-returns/stderr"
    "never-returns: no failure reported, expected \"update failed: $no_answer\""

    "never-returns with an empty report"
    ": >never-returns/report.txt"
    "never-returns: no report.txt"

    "old-revision whose report names no revision"
    "sed -i '/^revision/d' old-revision/report.txt"
    "old-revision: report.txt names no revision"

    "old-revision with the cause of another revision"
    "sed -i 's/676/674/' old-revision/stderr"
    "old-revision: it reported \"update failed: the pedal runs revision 674, not 675\""

    "healthy that reported a failure"
    "printf 'FirmwareUpdater: update failed: %s\n' '$left' >healthy/stderr"
    "healthy: exit 0, but it reported: FirmwareUpdater: update failed: $left"

    "healthy whose status is empty"
    ": >healthy/status"
    "healthy: did not run"

    "healthy whose output was not recorded"
    "rm healthy/stderr"
    "healthy: no stderr"

    "slow-device at 255 without a loss"
    "echo 255 >slow-device/status; report slow-device 674 0; printf 'FirmwareUpdater: update failed: the pedal runs revision 674, not 675\n' >slow-device/stderr"
    "slow-device: exit 255, but the pedal lost nothing and the image arrived byte for byte"

    "slow-device at 255 on a loss with another cause"
    "echo 255 >slow-device/status; report slow-device 674 2; printf 'FirmwareUpdater: update failed: %s\n' '$left' >slow-device/stderr"
    "slow-device: it reported \"update failed: $left\", expected \"update failed: the pedal runs revision 674, not 675\""

    "slow-device at 255 on a loss without a cause"
    "echo 255 >slow-device/status; report slow-device 674 2"
    "slow-device: no failure reported"

    "slow-device at 255 whose report does not count the lost packages"
    "echo 255 >slow-device/status; report slow-device 674 2; sed -i '/^lost/d' slow-device/report.txt; printf 'FirmwareUpdater: update failed: the pedal runs revision 674, not 675\n' >slow-device/stderr"
    "slow-device: report.txt does not say how many packages were lost"

    "slow-device at 0 with a damaged copy"
    "cp '$work/damaged.syx' slow-device/packages.syx"
    "slow-device: exit 0, but the device did not receive the image byte for byte"

    "slow-device with the usual device"
    "echo 32 >slow-device/qlen"
    "slow-device: the pedal's USB function had qlen 32, not 2"

    "a row whose queue length was not recorded"
    "rm other-device/qlen"
    "other-device: no qlen"

    "a row that ran with a slow device it did not ask for"
    "echo 2 >equal-names/qlen"
    "equal-names: the pedal's USB function had qlen 2, not 32"

    "unpaced control whose sender failed and delivered nothing"
    "echo 1 >unpaced-control/status; : >unpaced-control/packages.syx; report unpaced-control 674 0"
    "unpaced-control: the unpaced sender ended with 1"

    "unpaced control that delivered nothing"
    ": >unpaced-control/packages.syx; report unpaced-control 674 0"
    "unpaced-control: the device received nothing"

    "unpaced control that lost nothing"
    "cp '$work/image.syx' unpaced-control/packages.syx; report unpaced-control 674 0"
    "unpaced-control: an unpaced send lost nothing: the check cannot see loss"

    "no arrival times anywhere"
    "rm */arrivals.txt"
    "healthy: no arrivals.txt|healthy-observed: no arrivals.txt|paced-control: no arrivals.txt|unpaced-control: no arrivals.txt|pacing: paced-control left no arrival times|pacing: healthy left no arrival times|pacing: healthy-observed left no arrival times|pacing: unpaced-control left no arrival times|web-healthy: no arrivals.txt|web-late-plug: no arrivals.txt|pacing: web-healthy left no arrival times|pacing: web-late-plug left no arrival times"

    "the control left no arrival times"
    ": >paced-control/arrivals.txt"
    "paced-control: no arrivals.txt|pacing: paced-control left no arrival times|pacing: healthy has no control to be compared with|pacing: healthy-observed has no control to be compared with|pacing: web-healthy has no control to be compared with|pacing: web-late-plug has no control to be compared with"

    "too few arrival times for a gap"
    "head -n 2 healthy/arrivals.txt >healthy/a; mv healthy/a healthy/arrivals.txt"
    "pacing: healthy left too few arrival times for a gap"

    "an updater that paces worse than the control"
    "arrivals healthy 2"
    "pacing: healthy is worse than the exactly paced control"

    "wine-healthy with the crash code of an access violation"
    "echo -1073741819 >wine-healthy/windows-status"
    "wine-healthy: exit -1073741819 (0xC0000005), expected 0"

    "wine-healthy with Wine's status only"
    "rm wine-healthy/windows-status; echo 139 >wine-healthy/status"
    "wine-healthy: no windows-status: no Windows parent read the exit code (Wine's status of the parent: 139)"

    "wine-healthy that did not end"
    "echo timeout >wine-healthy/windows-status"
    "wine-healthy: the program did not end within its limit"

    "wine-never-returns that ended with 0"
    "echo 0 >wine-never-returns/windows-status"
    "wine-never-returns: exit 0 (0x00000000), expected -1"

    "wine-never-returns with a crash code"
    "echo -1073741819 >wine-never-returns/windows-status"
    "wine-never-returns: exit -1073741819 (0xC0000005), expected -1"

    "wine-unplugged-midstream with the cause Wine's driver cannot give"
    "printf 'FirmwareUpdater.exe: update failed: %s\r\n' '$left' >wine-unplugged-midstream/stderr"
    "wine-unplugged-midstream: it reported \"update failed: $left\", expected \"update failed: $no_answer\""

    "wine-unplugged-midstream without a cause"
    ": >wine-unplugged-midstream/stderr"
    "wine-unplugged-midstream: no failure reported"

    "two copies that both streamed"
    ": >two-copies/second-stderr; echo 0 >two-copies/second-status"
    "two-copies: the copies ended with 0 and 0, expected one 0 and one 255"

    "two copies, the refused one with another cause"
    "printf 'FirmwareUpdater: update failed: %s\n' '$no_answer' >two-copies/second-stderr"
    "two-copies: the copy that ended with 255 reported \"update failed: $no_answer\", not that another copy holds the pedal"

    "two copies, the refused one naming a client of another program"
    "sed -i 's/Quillamar by Brovanta/PipeWire-System/' two-copies/second-stderr"
    "two-copies: not that another copy holds the pedal"

    "two copies whose streams reached the pedal interleaved"
    "cp '$work/damaged.syx' two-copies/packages.syx"
    "two-copies: the device did not receive one clean stream of the image"

    "two copies, the refused one naming its own client"
    "sed -i 's/client 131/client 132/' two-copies/second-stderr"
    "two-copies: the client it named, 132, was not there once it had ended"

    "two copies without the second's status"
    "rm two-copies/second-status"
    "two-copies: no second-status"

    "a watch that makes a client at every look"
    "quiet_announcements 30 >watch-quiet/announcements.txt"
    "watch-quiet: 60 client announcements in 30 s"

    "a watch whose client offers a port to other programs"
    "echo '  Port   0 : \"Quillamar by Brovanta\" (RWe-)' >>watch-quiet/seq-clients.txt"
    "watch-quiet: client 129 offers ports to other programs"

    "a watch that ended before its 30 s"
    "rm watch-quiet/running-at-30-s"
    "watch-quiet: the program ended before 30 s"

    "a watch with no recording of the announcements"
    ": >watch-quiet/announcements.txt"
    "watch-quiet: aseqdump did not listen to 0:1"

    "wine-midi-only whose probe crashed for its Windows parent"
    "echo 139 >wine-midi-only/windows-status"
    "wine-midi-only: the probe: exit 139 (0x0000008B), expected 0"

    "wine-midi-only without the status Wine gave"
    "rm wine-midi-only/wine-status"
    "wine-midi-only: no wine-status"

    "a page that said it updated a pedal still on the old firmware"
    "report web-healthy 674 0"
    "web-healthy: the pedal runs 674, not 675"

    "a page that updated without its pauses"
    "arrivals web-late-plug 10.2"
    "pacing: web-late-plug is worse than the exactly paced control"

    "a page whose unplugged row ended in another cause"
    "page web-unplugged-midstream failure 'Device: Not found' 'Status: Firmware upgrade failed. Please try again' 'update failed: $no_answer'"
    "web-unplugged-midstream: the page gave the cause: update failed: $no_answer"

    "a page that found nothing behind the busy device but sent packages somewhere"
    "sed -i 's/\"longSends\" : {}/\"longSends\" : { \"f_midi 5CE78650\" : 367 }/' web-busy-card-first/page.json"
    "web-busy-card-first: the page sent packages although it found no pedal: {\"f_midi 5CE78650\":367}"

    "a page whose driver did not count what it sent"
    "sed -i '/\"longSends\"/d' web-busy-card-first/page.json"
    "web-busy-card-first: the page sent packages although it found no pedal: its sends were not counted"

    "SysEx that reached the busy device"
    "echo 'F0 00 20 7E 01 00 51 00 03 F7' >web-busy-card-first/busy-received.txt"
    "web-busy-card-first: SysEx reached the busy device"

    "a busy device that nobody listened to"
    "rm web-busy-card-first/busy-recorder"
    "web-busy-card-first: nothing listened to the busy device throughout the row"

    "wine-midi-only whose driver did not open the pedal"
    "sed -i 's/^output 1 \"Orlix Pedal MIDI 1\": opened 0/output 1 \"Orlix Pedal MIDI 1\": opened 4/' wine-midi-only/stdout"
    "wine-midi-only: Wine's MIDI driver did not offer the pedal's ports (stdout)"
)

for ((i = 0; i < ${#cases[@]}; i += 3)); do
    name=${cases[i]} change=${cases[i + 1]} expected=${cases[i + 2]}
    out=$work/case-$((i / 3))
    right "$out"
    (cd "$out" && eval "$change") || { fail "$name: the change did not apply: $change"; continue; }
    judged "$out"
    problems=""
    [[ $judge_status -eq 1 ]] || problems+="; exit $judge_status, expected 1"
    IFS='|' read -r -a lines <<<"$expected"
    for line in "${lines[@]}"; do
        row=${line%%: *} text=${line#*: }
        if [[ $row == pacing ]]; then
            grep -qF "FAIL pacing: $text" <<<"$judge_output" || problems+="; no line 'FAIL pacing: $text'"
        else
            grep "^FAIL $row " <<<"$judge_output" | grep -qF "$text" || problems+="; no FAIL line for $row saying '$text'"
        fi
    done
    # Nothing else fails: each wrong folder is wrong in one way.
    count=$(grep -c '^FAIL' <<<"$judge_output")
    ((count == ${#lines[@]})) || problems+="; $count FAIL lines, expected ${#lines[@]}"
    if [[ -n "$problems" ]]; then
        fail "$name${problems}:"$'\n'"$judge_output"
    else
        echo "ok: $name: $(grep '^FAIL' <<<"$judge_output" | head -n 1 | cut -c 1-200)"
    fi
done

exit $((failures > 0))
