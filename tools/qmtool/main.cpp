// qmtool: a command-line window onto QuellmoorCommon.
#include <QuellmoorCommon/Version.h>
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "number_parsing.h"
#include "output_check.h"
#include "usage_error.h"

namespace {

int runCommand(int argc, char** argv) {
    CLI::App app{"qmtool: transform math, clock, profiler reports and shared memory blocks",
                 "qmtool"};
    app.require_subcommand(1);
    // A path such as /tmp/report.txt is a path on every platform, never a /option; the
    // commands inherit this.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "qmtool " QUELLMOOR_VERSION_STRING);
    app.footer("Run qmtool COMMAND --help, or qmtool help COMMAND, for a command's options.");
    qmtool::addMathCommands(app);
    qmtool::addClockCommand(app);
    qmtool::addProfileCommand(app);
    qmtool::addShmCommands(app);
    qmtool::addDemoCommand(app);

    if (argc < 2) {
        std::cerr << "qmtool: no command given; run qmtool --help for the list\n";
        return qmtool::kFailureStatus;
    }
    const std::vector<std::string> arguments = qmtool::commandLineArguments(argc, argv);
    try {
        app.parse(qmtool::argumentsForParsing(arguments));
    } catch (const CLI::CallForHelp& help) {
        // qmtool bogus --help, or qmtool help bogus: the help of no command.
        if (qmtool::hasUnknownArguments(app)) {
            std::cerr << "qmtool: " << qmtool::explainParseError(app, help, arguments) << '\n';
            return qmtool::kFailureStatus;
        }
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        std::cerr << "qmtool: " << qmtool::explainParseError(app, error, arguments) << '\n';
        return qmtool::kFailureStatus;
    } catch (const qmtool::UsageError& error) {
        std::cerr << "qmtool: " << error.what() << '\n';
        return error.status();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    try {
        status = runCommand(argc, argv);
    } catch (const std::exception& error) {
        // What no command expects (memory running out, a thread that cannot be joined) ends
        // with its message and a failure status, not an abort.
        std::cerr << "qmtool: " << error.what() << '\n';
        return qmtool::kFailureStatus;
    }
    // Output that did not arrive is a failure, whichever command printed it; a command that
    // failed already said why.
    std::string reason;
    if (!qmtool::outputWasWritten(reason) && status == 0) {
        std::cerr << "qmtool: cannot write the output: " << reason << '\n';
        return qmtool::kOutputFailureStatus;
    }
    return status;
}
