/*
 * Turns a failed CLI11 parse into one line of plain words, tidies the arguments before parsing and
 * supplies range checks for integer options. The explanation starts at the deepest command the
 * parse reached, looks for arguments left over, and otherwise picks a helper by the type of the
 * error. The helpers read what the parse recorded in the app, so it must be the app that threw,
 * not yet parsed again; the raw arguments fill in what it does not record.
 */
#include "command_line.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "number_parsing.h"

namespace qmtool {
namespace {

// The command that parsing reached last: qmtool itself, or the deepest subcommand given.
const CLI::App* commandReached(const CLI::App& app) {
    const CLI::App* command = &app;
    for (;;) {
        const std::vector<const CLI::App*> given =
            command->get_subcommands([](const CLI::App* sub) { return sub->parsed(); });
        if (given.empty()) return command;
        command = given.front();
    }
}

// The command as typed after qmtool, such as "shm read"; "qmtool" for qmtool itself.
std::string commandName(const CLI::App* command) {
    std::string name;
    // Walking up meets the innermost name first, so each parent goes in front: read, then shm
    // read. The root is left out because it has no parent.
    for (; command->get_parent() != nullptr; command = command->get_parent()) {
        name.insert(0, name.empty() ? command->get_name() : command->get_name() + " ");
    }
    return name.empty() ? command->get_name() : name;
}

// Unlike commandName this keeps the root, so the result can be typed as it stands before --help.
std::string commandPath(const CLI::App* command) {
    std::string path;
    for (; command != nullptr; command = command->get_parent()) {
        path.insert(0, path.empty() ? command->get_name() : command->get_name() + " ");
    }
    return path;
}

// CLI11 hides a subcommand whose group is empty from its help; leaving it out here keeps it out of
// the messages too.
std::vector<const CLI::App*> commandsOf(const CLI::App* command) {
    return command->get_subcommands([](const CLI::App* sub) { return !sub->get_group().empty(); });
}

// The commands from qmtool down to `last`, each with the options it was given.
std::vector<const CLI::App*> chainTo(const CLI::App* last) {
    std::vector<const CLI::App*> chain;
    for (const CLI::App* command = last; command != nullptr; command = command->get_parent()) {
        chain.insert(chain.begin(), command);
    }
    return chain;
}

// "3 numbers", "1 value": a count of what the option takes.
std::string valuesCounted(const CLI::Option* option, std::size_t count) {
    // The type name must be exactly FLOAT; an integer option is counted in values.
    const bool numbers = option->get_type_name() == "FLOAT";
    return std::to_string(count) + (numbers ? " number" : " value") + (count == 1 ? "" : "s");
}

std::string unknownArgument(const CLI::App* command, const std::string& argument) {
    if (looksLikeAnOption(argument)) return "unknown option '" + argument + "'";
    // A stray word counts as a mistyped command only where a command was still expected; once a
    // subcommand has been reached, it is just unexpected.
    const bool takesCommands = !commandsOf(command).empty();
    if (takesCommands && command->get_subcommands().empty()) {
        return "unknown command '" + argument + "'";
    }
    return "unexpected argument '" + argument + "'";
}

std::string missingCommand(const CLI::App* command) {
    std::string names;
    for (const CLI::App* sub : commandsOf(command)) {
        names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    return commandName(command) + " needs a command: " + names;
}

std::string missingRequired(const CLI::App* command) {
    std::string names;
    for (const CLI::Option* option : command->get_options()) {
        if (option->get_required() && option->count() == 0) {
            names += (names.empty() ? "" : " and ") + option->get_name();
        }
    }
    if (names.empty()) return "";
    return commandName(command) + " needs " + names;
}

// An option given too often, or with too few or too many values.
std::string countOutOfRange(const CLI::App* command) {
    for (const CLI::App* each : chainTo(command)) {
        for (const CLI::Option* option : each->get_options()) {
            const std::size_t given = option->results().size();
            const int most = option->get_items_expected_max();
            // Tested before the range, or a one-value option given twice would read "takes 1
            // value, got 2".
            if (option->count() > 1 && most == 1) {
                return option->get_name() + " is given more than once";
            }
            if (option->count() > 0 &&
                (given < static_cast<std::size_t>(option->get_items_expected_min()) ||
                 given > static_cast<std::size_t>(most))) {
                // An option of three floats given two reads "takes 3 numbers, got 2".
                return option->get_name() + " takes " +
                       valuesCounted(option,
                                     static_cast<std::size_t>(option->get_items_expected_min())) +
                       ", got " + std::to_string(given);
            }
        }
    }
    return "";
}

// An option with nothing after it, or only other options, has no results to count.
std::string valueMissing(const CLI::App* command, const std::vector<std::string>& arguments) {
    for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) {
        for (const CLI::App* each : chainTo(command)) {
            for (const CLI::Option* option : each->get_options()) {
                // check_name wants the whole argument to be one of the option's names; a count of
                // zero shows that no value was stored for it.
                if (option->count() == 0 && option->check_name(*argument)) {
                    const auto least = static_cast<std::size_t>(option->get_items_expected_min());
                    return option->get_name() + " needs " +
                           (least > 1 ? valuesCounted(option, least) : std::string("a value"));
                }
            }
        }
    }
    return "";
}

std::string wrongCount(const CLI::App* command, const std::vector<std::string>& arguments) {
    // The recorded counts are tried first; the typed arguments are searched only when those show
    // nothing out of range.
    std::string outOfRange = countOutOfRange(command);
    if (!outOfRange.empty()) return outOfRange;
    return valueMissing(command, arguments);
}

// Two options given that exclude each other.
std::string exclusiveOptionsGiven(const CLI::App* command) {
    for (const CLI::Option* option : command->get_options()) {
        if (option->count() == 0) continue;
        for (const CLI::Option* other : option->get_excludes()) {
            if (other->count() > 0) {
                return "only one of " + option->get_name() + " and " + other->get_name();
            }
        }
    }
    return "";
}

// A flag given a value it cannot take, such as --json=maybe.
std::string flagWithValue(const CLI::App* command, const std::vector<std::string>& arguments) {
    for (const CLI::App* each : chainTo(command)) {
        for (const CLI::Option* option : each->get_options()) {
            // A flag has no type name, so this passes over options that take values as well as
            // flags not given.
            if (option->count() == 0 || !option->get_type_name().empty()) continue;
            for (const std::string& argument : arguments) {
                // rfind from position 0 tests only the start. With the = in the prefix, --json
                // does not match --json-file=x.
                if (argument.rfind(option->get_name() + "=", 0) == 0) {
                    return option->get_name() + " takes no value, got '" + argument + "'";
                }
            }
        }
    }
    return "";
}

// What is wrong, and in `command` the command whose help tells what is right.
std::string explained(const CLI::App*& command, const CLI::ParseError& error,
                      const std::vector<std::string>& arguments) {
    // What parsing could not place comes first: it is the likely cause of the rest.
    for (const CLI::App* each : chainTo(command)) {
        // false keeps to this command's own leftovers, so the message and the help hint name the
        // level where the argument was left.
        const std::vector<std::string> left = each->remaining(false);
        if (!left.empty()) {
            command = each;
            return unknownArgument(each, left.front());
        }
    }
    std::string message;
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        // CLI11 throws RequiredError both for a missing subcommand and for a missing option; a
        // command that has subcommands but reached none is taken as the first case.
        message = !commandsOf(command).empty() && command->get_subcommands().empty()
                      ? missingCommand(command)
                      : missingRequired(command);
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        message = wrongCount(command, arguments);
    } else if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
        message = exclusiveOptionsGiven(command);
    } else if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
        message = error.what();  // the checks below word it; CLI11 puts the option's name first
    } else if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
        message = flagWithValue(command, arguments);
    }
    return message.empty() ? std::string("cannot read the command line: ") + error.what() : message;
}

// The whole token as a long long, or false.
bool wholeNumberOf(const std::string& token, long long& value) {
    // strtoll alone would accept leading spaces and a plus sign and stop at the x of 12x; this
    // test lets through only digits after an optional minus.
    const bool digits =
        !token.empty() &&
        token.find_first_not_of("0123456789", token[0] == '-' ? 1 : 0) == std::string::npos &&
        token != "-";
    if (!digits) return false;
    // strtoll leaves errno alone on success, so an old ERANGE would reject a good number.
    errno = 0;
    value = std::strtoll(token.c_str(), nullptr, 10);
    return errno != ERANGE;
}

}  // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    // With argc 0 there is no program name to skip, and the range is empty.
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (!arguments.empty() && arguments.front() == "help") {
        arguments.erase(arguments.begin());
        arguments.emplace_back("--help");
    }
    return arguments;
}

bool hasUnknownArguments(const CLI::App& app) { return !app.remaining(true).empty(); }

std::string explainParseError(const CLI::App& app, const CLI::ParseError& error,
                              const std::vector<std::string>& arguments) {
    const CLI::App* command = commandReached(app);
    // This must come before commandPath, because explained may move command up to the one that
    // holds the leftover argument.
    const std::string message = explained(command, error, arguments);
    return message + " (run " + commandPath(command) + " --help)";
}

CLI::Validator wholeNumber() { return wholeNumberFrom(INT_MIN, INT_MAX); }

CLI::Validator wholeNumberFrom(int least, int most) {
    const bool anyInt = least == INT_MIN && most == INT_MAX;
    // CLI11 takes an empty string as a pass and other text as the error.
    return CLI::Validator(
        [least, most, anyInt](std::string& token) -> std::string {
            // Held as long long so that 3000000000 fails the range test and does not wrap into an
            // int.
            long long value = 0;
            const bool whole = wholeNumberOf(token, value);
            if (whole && value >= least && value <= most) return "";
            if (!whole && anyInt) return "'" + token + "' is not a whole number";
            // For 1 to 10, the token 0 gives "'0' is not from 1 to 10" and x gives "'x' is not a
            // whole number from 1 to 10".
            return "'" + token + "' is not " + (whole ? "" : "a whole number ") + "from " +
                   std::to_string(least) + " to " + std::to_string(most);
        },
        anyInt ? "" : "INT in [" + std::to_string(least) + " - " + std::to_string(most) + "]");
}

}  // namespace qmtool
