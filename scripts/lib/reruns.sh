# What a second run of a test excused. A script that lets ctest run a failed test again (--repeat
# until-pass:2) lists, at its end, every test that passed only on its second run, with its first failure,
# and fails when that first failure is not what the test's excuse names. Only a test labelled realtime may
# have a second run, and only for the real-time window it missed: its source says how that failure reads,
# in a line beside its labels (cmake/TestLabels.cmake):
#   // Rerun excuse: TEXT                 the next TEST, TEST_F or TEST_P in the file
#   // Rerun excuse for this file: TEXT   every test after it in the file
# A first failure is excused when its output holds one of its test's texts (as written, case and all). A
# realtime test without any is excused too, and listed as having none. Sourced, not run.

# rerun_realtime_names [CTEST-ARGUMENTS...]: the tests labelled realtime in the ctest tree of the current
# folder, one name a line. Labels join with commas ("long,realtime"), and -L takes a regular expression.
rerun_realtime_names() {
    ctest -N -L '(^|,)realtime(,|$)' "$@" | sed -n 's/^ *Test *#[0-9]*: //p'
}

# rerun_excuses SOURCE...: the excuses in test sources, one "KIND<TAB>Suite.Name<TAB>TEXT" a line; KIND is
# "test", or "param" for a TEST_P (listed by ctest as Instantiation/Suite.Name/Parameter).
rerun_excuses() {
    awk '
        FNR == 1 { file_count = 0; count = 0 }
        /^\/\/ Rerun excuse for this file: / {
            file_text[++file_count] = substr($0, length("// Rerun excuse for this file: ") + 1); next }
        /^\/\/ Rerun excuse: / { text[++count] = substr($0, length("// Rerun excuse: ") + 1); next }
        match($0, /^TEST(_F|_P)? *\( *[A-Za-z0-9_]+ *, *[A-Za-z0-9_]+/) {
            head = substr($0, 1, RLENGTH)
            kind = head ~ /^TEST_P/ ? "param" : "test"
            sub(/^TEST(_F|_P)? *\( */, "", head)
            split(head, parts, / *, */)
            for (i = 1; i <= file_count; i++) print kind "\t" parts[1] "." parts[2] "\t" file_text[i]
            for (i = 1; i <= count; i++) print kind "\t" parts[1] "." parts[2] "\t" text[i]
            count = 0
        }' "$@"
}

# rerun_list LASTTEST-LOG REALTIME-NAMES EXCUSES: from ctest's LastTest.log of one run (it holds every run
# of a test, each as a block written whole when that run ended, also under -j), one entry per test that
# failed and then passed: its verdict, why, and its first failure. REALTIME-NAMES is a file of
# rerun_realtime_names, EXCUSES one of rerun_excuses. Fails when one of them is not excused.
rerun_list() {
    awk -F '\t' -v realtime_file="$2" -v excuse_file="$3" '
        BEGIN {
            while ((getline line < realtime_file) > 0) realtime[line] = 1
            while ((getline line < excuse_file) > 0) {
                split(line, f, "\t")
                key = f[1] SUBSEP f[2]
                # Several lines for one test are alternatives, kept one a line.
                if (key in excuses) joined = excuses[key] "\n" f[3]
                else joined = f[3]
                excuses[key] = joined
            }
        }
        # A block: "N/M Testing: NAME", its command, "Output:", a rule, the output, "<end of output>", the
        # time, a rule, the result ("Test Passed.", "Test Failed.", "Test Pass Reason:", "Test Fail
        # Reason:"), and "\"NAME\" time elapsed: ...". The output is what lies before the last "<end of
        # output>", so that a test printing such a line is still read whole.
        function close_block(    i, out_start, out_end, passed, output) {
            out_start = 0; out_end = 0; passed = 0
            for (i = 1; i <= n; i++) {
                if (!out_start && lines[i] == "Output:") out_start = i + 2
                if (lines[i] == "<end of output>") out_end = i
            }
            for (i = out_end + 1; i <= n; i++) {
                if (lines[i] ~ /^Test (Passed\.|Pass Reason:)/) { passed = 1; break }
                if (lines[i] ~ /^Test (Failed\.|Fail Reason:)/) break
            }
            output = ""
            for (i = out_start; out_start && i < out_end; i++) output = output lines[i] "\n"
            if (!(name in runs)) { order[++tests] = name; first_passed[name] = passed; first_output[name] = output }
            runs[name]++
            last_passed[name] = passed
            in_block = 0
        }
        { sub(/\r$/, "") }
        in_block && index($0, "\"" name "\" time elapsed:") == 1 { close_block(); next }
        # Without the closing line (another ctest), a block ends where the next begins after its result.
        /^[0-9]+\/[0-9]+ Testing: / && in_block && has_result { close_block() }
        /^[0-9]+\/[0-9]+ Testing: / && !in_block {
            in_block = 1; has_result = 0; n = 0; name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); next }
        in_block {
            lines[++n] = $0
            if ($0 == "<end of output>") has_result = 0
            else if ($0 ~ /^Test (Passed\.|Failed\.|Pass Reason:|Fail Reason:)/) has_result = 1
        }
        END {
            if (in_block) close_block()
            refused = 0
            for (t = 1; t <= tests; t++) {
                name = order[t]
                if (runs[name] < 2 || first_passed[name] || !last_passed[name]) continue
                output = first_output[name]
                texts = ""
                key = "test" SUBSEP name
                if (key in excuses) texts = excuses[key]
                # Instantiation/Suite.Name/Parameter for a TEST_P, to which gtest_discover_tests adds
                # "  # GetParam() = VALUE" (a value may hold anything, a slash too).
                bare = name
                sub(/  # GetParam\(\) = .*$/, "", bare)
                if (split(bare, p, "/") == 3 && (("param" SUBSEP p[2]) in excuses)) texts = excuses["param" SUBSEP p[2]]
                if (!(name in realtime)) {
                    verdict = "NOT EXCUSED"; why = "not labelled realtime: no second run is its to have"
                } else if (texts == "") {
                    verdict = "excused"; why = "labelled realtime, with no excuse text in its source"
                } else {
                    verdict = "NOT EXCUSED"; held = ""
                    count = split(texts, text, "\n")
                    for (i = 1; i <= count; i++) if (index(output, text[i])) { held = text[i]; break }
                    if (held != "") { verdict = "excused"; why = "its first failure holds \"" held "\"" }
                    else {
                        why = "its first failure holds none of its excuses:"
                        for (i = 1; i <= count; i++) why = why " \"" text[i] "\""
                    }
                }
                if (verdict != "excused") refused++
                printf "%-12s %s: %s\n", verdict, name, why
                print "    its first failure:"
                print message(output)
            }
            exit (refused > 0)
        }
        # What a person reads of a failed run: a GoogleTest failure from its first "...: Failure" (or
        # "(LINE): error:") line up to its "[  FAILED  ]" line; any other output (a crash, a time-out, another
        # program) by its last lines.
        function message(output,    all, count, i, start, stop, text) {
            count = split(output, all, "\n")
            if (count > 0 && all[count] == "") count--
            start = 0; stop = count
            for (i = 1; i <= count; i++) if (all[i] ~ /: Failure$/ || all[i] ~ /\): error: /) { start = i; break }
            if (start) {
                for (i = start; i <= count; i++) if (all[i] ~ /^\[  FAILED  \] /) { stop = i - 1; break }
            } else {
                start = count > 15 ? count - 14 : 1
            }
            if (stop - start >= 40) stop = start + 39
            text = ""
            for (i = start; i <= stop; i++) text = text "    | " all[i] (i < stop ? "\n" : "")
            if (start > stop) text = "    | (no output)"
            return text
        }' "$1"
}

# rerun_summary LISTING: the listing section at the end of a run, from the entries of rerun_list; its
# empty form says that no test needed a second run.
rerun_summary() {
    echo "--- tests that passed only on their second run"
    if [[ -s "$1" ]]; then
        cat "$1"
    else
        echo "none: every test passed or failed on its first run"
    fi
}
