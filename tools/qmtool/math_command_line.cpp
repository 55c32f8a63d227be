// The command line of qmtool euler, ypr, identify and quat: their options, set up with CLI11 apart
// from their work (math_commands.cpp), which then compiles without it.
#include <CLI/CLI.hpp>

#include <memory>

#include "commands.h"
#include "math_commands.h"

namespace qmtool {
namespace {

// The 12 tokens are kept as strings and become numbers in readMatrix, when the command runs. A
// number that argumentsForParsing handed on with a leading space, such as " -.5", therefore still
// reads correctly.
void addMatrixOption(CLI::App& command, MathOptions& options, bool required) {
    auto* option =
        command.add_option("--matrix", options.matrix, "12 numbers of an M34, row by row")
            ->type_name("FLOAT")
            ->expected(12)
            ->allow_extra_args(false);
    // True for identify and quat, which have no other input. euler and ypr leave the matrix
    // optional because --angles or --file can take its place; composeOrDecomposeCheck then insists
    // on exactly one of them.
    if (required) option->required();
}

void addFileOption(CLI::App& command, MathOptions& options) {
    command
        .add_option("--file", options.file,
                    "decompose the matrices of a file in one batch, one a line as 12 "
                    "numbers (- reads standard input); one line of results each")
        ->type_name("FILE");
}

}  // namespace

// The four commands fill one MathOptions. Their values cannot mix, since the app requires a single
// subcommand per run, and fields that the chosen command has no option for keep their defaults.
void addMathCommands(CLI::App& app) {
    // CLI11 writes into these fields by reference during the parse, after this function has
    // returned. The copy of the pointer in each callback keeps the object alive until then.
    auto options = std::make_shared<MathOptions>();

    auto* euler = app.add_subcommand("euler", "compose or decompose an Euler sequence");
    euler->add_option("--order", options->order, "axis of each angle, such as ZXY")
        ->type_name("AXES")
        ->required();
    euler->add_option("--angles", options->angles, "three angles in radians")
        ->type_name("FLOAT")
        ->expected(3);
    euler->add_option("--translation", options->translation, "x y z (default 0 0 0)")
        ->type_name("FLOAT")
        ->expected(3);
    addMatrixOption(*euler, *options, false);
    addFileOption(*euler, *options);
    euler->add_flag("--json", options->json, "machine-readable output");
    // Runs inside app.parse, so a UsageError from the command passes through the parser to the
    // handler in runCommand.
    euler->callback([options] { runEuler(*options); });

    auto* ypr = app.add_subcommand("ypr", "compose or decompose yaw, pitch, roll");
    ypr->add_option("--angles", options->angles, "yaw pitch roll in radians")
        ->type_name("FLOAT")
        ->expected(3);
    ypr->add_option("--translation", options->translation, "x y z (default 0 0 0)")
        ->type_name("FLOAT")
        ->expected(3);
    addMatrixOption(*ypr, *options, false);
    addFileOption(*ypr, *options);
    ypr->add_flag("--json", options->json, "machine-readable output");
    ypr->callback([options] { runYawPitchRoll(*options); });

    auto* identify = app.add_subcommand("identify", "find the axis order of a rotation");
    addMatrixOption(*identify, *options, true);
    // Text rather than a float, so that parseFloat can name the option and quote the token in its
    // message.
    identify
        ->add_option("--tolerance", options->tolerance,
                     "largest accepted distance of a diagonal element from 1")
        ->type_name("FLOAT")
        ->capture_default_str();
    identify->add_flag("--json", options->json, "machine-readable output");
    identify->callback([options] { runIdentify(*options); });

    auto* quat = app.add_subcommand("quat", "the quaternion of a matrix's rotation");
    addMatrixOption(*quat, *options, true);
    quat->add_flag("--json", options->json, "machine-readable output");
    quat->callback([options] { runQuaternion(*options); });
}

}  // namespace qmtool
