// A Windows command line for CreateProcess, quoted so that the child's C runtime splits it back
// into exactly these arguments. The shared memory tests start their peers with it, and qmtool
// starts itself again; the library starts no process. Plain string work, so it builds anywhere.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quellmoor::sharedmem {

// One argument in quotes. Backslashes are literal unless they come before a quote, where each
// is doubled; the quotes inside get one more backslash, the closing quote none.
inline std::string quotedArgument(const std::string& argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + '"';
}

// The program and its arguments, each quoted, one space apart.
inline std::string commandLineOf(const std::string& program,
                                 const std::vector<std::string>& arguments) {
    std::string line = quotedArgument(program);
    for (const std::string& argument : arguments) line += ' ' + quotedArgument(argument);
    return line;
}

}  // namespace quellmoor::sharedmem
