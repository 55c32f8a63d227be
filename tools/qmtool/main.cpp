// qmtool: a command-line window onto QuellmoorCommon.
#include <QuellmoorCommon/Version.h>
#include <CLI/CLI.hpp>

#include <iostream>

#include "commands.h"
#include "usage_error.h"

int main(int argc, char** argv) {
    CLI::App app{"qmtool: transform math, clock, profiler reports and shared memory blocks"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "qmtool " QUELLMOOR_VERSION_STRING);
    qmtool::addMathCommands(app);
    qmtool::addClockCommand(app);
    qmtool::addProfileCommand(app);
    qmtool::addShmCommands(app);
    qmtool::addDemoCommand(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        std::cerr << "qmtool: " << error.what() << '\n';
        return qmtool::kFailureStatus;
    } catch (const qmtool::UsageError& error) {
        std::cerr << "qmtool: " << error.what() << '\n';
        return qmtool::kFailureStatus;
    }
    return 0;
}
