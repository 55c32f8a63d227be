// The command line in the tool's own words: what a parse found wrong, said as qmtool says it,
// and checks of option values that speak the same way.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace qmtool {

// The arguments after the program's name, with `help [COMMAND...]` read as `[COMMAND...] --help`.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// One line, without "qmtool: ", for an error that parsing `arguments` with app threw; it names
// the command to ask for --help.
std::string explainParseError(const CLI::App& app, const CLI::ParseError& error,
                              const std::vector<std::string>& arguments);

// Whether parsing left arguments it could not place, such as an unknown command before --help.
bool hasUnknownArguments(const CLI::App& app);

// A check for an integer option: the whole value is a whole number of int's range.
CLI::Validator wholeNumber();

// The same, within least to most.
CLI::Validator wholeNumberFrom(int least, int most);

}  // namespace qmtool
