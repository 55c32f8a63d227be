// The command line of qmtool shm read, write, watch, answer and remove: their options, set up with
// CLI11 apart from their work (shm_commands.cpp), which then compiles without it.
#include <CLI/CLI.hpp>

#include <memory>

#include "command_line.h"
#include "commands.h"
#include "shm_commands.h"
#include "shm_demo.h"

namespace qmtool {
namespace {

// Declares the shm subcommands and ties their options to the functions that do the work.
// addShmCommands makes one ShmOptions that the subcommands share; parsing fills its fields, then
// the callback of the chosen subcommand passes them on. The two helpers add the arguments that
// several subcommands have in common.
void addTimeoutOption(CLI::App* command, ShmOptions& options) {
    // guardedCopy and watch take a negative timeout as no limit, so the check accepts nothing
    // below 0. The upper bound is 24 hours in milliseconds.
    command
        ->add_option("--timeout", options.timeout,
                     "give up with exit status 3 when the mutex stays held this long; left out, "
                     "wait as long as it takes")
        ->type_name("MS")
        ->check(wholeNumberFrom(0, 86400000));
}

void addBlockArguments(CLI::App* command, BlockArguments& block, bool withSize) {
    command->add_option("NAME", block.name, "name of the shared memory object")
        ->type_name("")
        ->required();
    command->add_option("MUTEX", block.mutex, "name of the block's mutex")
        ->type_name("")
        ->required();
    // SIZE is kept as text: blockSize takes an empty string as left out and otherwise parses and
    // range-checks it.
    if (withSize) {
        command
            ->add_option("SIZE", block.size,
                         "size of the block in bytes; left out, the existing object's size")
            ->type_name("BYTES");
    }
}

}  // namespace

void addShmCommands(CLI::App& app) {
    // The options are bound to fields of this object and are filled after this function has
    // returned. Each callback that uses it holds a shared_ptr copy, which keeps it alive until
    // then.
    auto options = std::make_shared<ShmOptions>();
    auto* shm = app.add_subcommand("shm", "read, write, watch or remove a shared memory block");
    // Exactly one subcommand must be given, so sharing the options cannot mix the values of two.
    shm->require_subcommand(1);

    auto* read = shm->add_subcommand("read", "one Read, then a hexdump or the raw bytes");
    addBlockArguments(read, options->block, true);
    auto* hex = read->add_flag("--hex", options->hex, "a hexdump (the default)");
    // readOnce tests json, then raw, and otherwise prints the hexdump, so the exclusions keep a
    // second format from being silently ignored.
    auto* raw = read->add_flag("--raw", options->raw, "the raw bytes")->excludes(hex);
    read->add_flag("--json", options->json, "names, size and the bytes as a hex string")
        ->excludes(hex)
        ->excludes(raw);
    read->add_flag("--unsafe", options->unsafe, "ReadUnsafe: no mutex");
    read->add_flag("--create", options->create, "create objects that do not exist");
    addTimeoutOption(read, *options);
    read->callback([options] { readOnce(*options); });

    // There is no --create here, since writeOnce lets missing objects be created anyway.
    auto* write = shm->add_subcommand(
        "write",
        "fill the block from stdin or a file, one Write; creates the objects when missing");
    addBlockArguments(write, options->block, true);
    write->add_option("--file", options->file, "read the bytes from this file, not stdin")
        ->type_name("FILE");
    write->add_flag("--pad", options->pad, "zero-fill input shorter than SIZE");
    addTimeoutOption(write, *options);
    write->callback([options] { writeOnce(*options); });

    auto* watching =
        shm->add_subcommand("watch", "look every --interval ms, redraw when the bytes changed");
    addBlockArguments(watching, options->block, true);
    watching->add_flag("--create", options->create, "create objects that do not exist");
    // The lower bound of 1 matters: with 0 pauseFor would not sleep and the watch would spin.
    watching->add_option("--interval", options->interval, "milliseconds between two looks")
        ->type_name("MS")
        ->capture_default_str()
        ->check(wholeNumberFrom(1, 3600000));
    addTimeoutOption(watching, *options);
    watching->callback([options] { watch(*options); });

    // The child of qmtool demo; kept out of the help.
    auto* answer = shm->add_subcommand("answer", "");
    answer->group("");
    addBlockArguments(answer, options->block, false);
    answer->callback([options] { answerDemoBlock(options->block.name, options->block.mutex); });

    auto* remove = shm->add_subcommand("remove", "remove the block's two named objects");
    // Removal needs the two names alone, so SIZE is not offered.
    addBlockArguments(remove, options->block, false);
    remove->callback([options] { removeObjects(*options); });
}

}  // namespace qmtool
