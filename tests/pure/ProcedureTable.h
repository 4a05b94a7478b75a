#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace testing_support
{

/** Runs the update procedure's table of cases (tests/tables/procedure.txt) and says where the procedure
    did something else. Plain C++, no JUCE and no test framework, so that every build of the procedure can
    be held to the same table.

    The table, one line each:
        == NAME                       a case; everything below until the next == belongs to it
        == @NAME                      a block of lines, not run itself; a line "@NAME" in a case takes it in
        set automatic | manual        the mode (manual unless set)
        set image N | empty           StartPackage, N DataPackages, EndPackage (N = 2); or no message at all
        set revision R                the revision the image carries (675)
        set digest other              the procedure expects another image's digest
        set confirm-every-answer      every pair that answered is asked again, alone (the browser's setting)
        > EVENT                       an event (below)
        < ACTION                      the next action it must give, as describe() writes it
    After each event the actions given must be exactly the < lines that follow it, no more and no fewer.
    Line numbers in failures count from the case's == line, blocks taken in included.
    Events: search T | watch T | start T | interrupt T | sent T | time T | no-midi T WHY |
            ports T in: "NAME"=ID ... out: "NAME"=ID ... | open-failed T IN OUT |
            in-use T IN OUT | held T IN OUT HOLDER (the rest of the line, maybe empty) |
            received T IN MESSAGE, MESSAGE one of: ack [MODEL] | svn R | svn-short R | hex BYTES...
*/
struct TableCase
{
    std::string name;
    int line = 0;
    std::vector<std::string> lines;
};

/** GoogleTest prints a case by its name rather than by its bytes. */
inline void PrintTo (const TableCase& tableCase, std::ostream* os)
{
    *os << tableCase.name;
}

std::vector<TableCase> readProcedureTable (const std::string& path);

/** Empty when the case holds; otherwise one line per difference, with the table's line numbers. */
std::vector<std::string> runProcedureCase (const TableCase& tableCase);

} // namespace testing_support
