// qmtool demo: a short tour of every service.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "commands.h"
#include "json_writer.h"

namespace qmtool {

void addDemoCommand(CLI::App& app) {
    struct DemoOptions {
        bool json = false;
        bool keep = false;
    };
    // Parsing happens after this function returns: the flags write into this object and the
    // callback reads it, so the callback holds a share in it.
    auto options = std::make_shared<DemoOptions>();
    auto* demo = app.add_subcommand("demo", "a short tour of the library");
    demo->add_flag("--json", options->json, "what the tour found, machine-readable");
    demo->add_flag("--keep", options->keep,
                   "keep the folder the profiler's report is saved in (removed by default)");
    demo->callback([options] {
        if (!options->json) {
            runMathDemo(std::cout, nullptr);
            runProfileDemo(std::cout, nullptr, options->keep);
            runSharedMemoryDemo(std::cout, nullptr);
            return;
        }
        // Each part fills its own object, and the result is printed once the three are done, as a
        // single JSON object on one line.
        JsonObject math, profile, sharedMemory;
        runMathDemo(std::cout, &math);
        runProfileDemo(std::cout, &profile, options->keep);
        runSharedMemoryDemo(std::cout, &sharedMemory);
        // str() gives finished JSON and add does not quote it, so the parts nest as objects, not
        // strings.
        std::cout << JsonObject()
                         .add("math", math.str())
                         .add("profile", profile.str())
                         .add("shared_memory", sharedMemory.str())
                         .str()
                  << '\n';
    });
}

}  // namespace qmtool
