#pragma once

// Header-only and free of JUCE: the test support's process runner and CommandLineLauncher.exe, which
// table-tests it under Wine, share it.

#include <string>
#include <vector>

namespace testing_support
{

/** One argument written so that the C runtime and CommandLineToArgvW read it back unchanged: left bare when
    it holds no blank, tab, newline or quote and is not empty; otherwise in quotes, with each quote escaped
    and the backslashes before a quote, and before the closing quote, doubled.
*/
inline std::wstring quoteArgument (const std::wstring& argument)
{
    if (! argument.empty() && argument.find_first_of (L" \t\n\v\"") == std::wstring::npos)
        return argument;

    std::wstring quoted = L"\"";
    std::wstring::size_type backslashes = 0;
    for (auto c : argument)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        // Backslashes count only when a quote follows them: then each becomes two, and \" is the quote.
        quoted.append (c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append (backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

/** A whole command line, the program first. The program's path is quoted without escapes: the runtime reads
    argv[0] up to the next quote, and a Windows path holds none.
*/
inline std::wstring commandLine (const std::vector<std::wstring>& arguments)
{
    std::wstring line;
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        if (i > 0)
            line += L' ';
        line += i == 0 ? L"\"" + arguments[i] + L"\"" : quoteArgument (arguments[i]);
    }
    return line;
}

} // namespace testing_support
