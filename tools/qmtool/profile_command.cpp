// qmtool profile summary: per-name statistics of a profile report, as a table, JSON or SVG.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "profile_output.h"
#include "profile_summary.h"
#include "usage_error.h"

namespace qmtool {
namespace {

struct SummaryOptions {
    std::string file = defaultReportPath();
    bool json = false;
    std::string svg;
};

void writeSvgFile(const std::string& path, const ProfileSummary& summary,
                  const std::string& reportFile) {
    std::ofstream out(path, std::ios::binary);
    if (!out) throw UsageError("cannot create " + path);
    writeSummarySvg(out, summary, reportFile);
    out.close();
    if (!out) throw UsageError("cannot write " + path);
}

void runSummary(const SummaryOptions& options) {
    const std::string text = readReportFile(options.file);
    const ProfileSummary summary = summariseReport(text);
    if (!options.svg.empty()) writeSvgFile(options.svg, summary, options.file);
    if (options.json) {
        printSummaryJson(std::cout, summary, options.file);
        return;
    }
    printSummaryTable(std::cout, summary);
    if (!options.svg.empty()) std::cout << "bar chart written to " << options.svg << '\n';
}

}  // namespace

void addProfileCommand(CLI::App& app) {
    auto options = std::make_shared<SummaryOptions>();
    auto* profile = app.add_subcommand("profile", "read the profiler's report files");
    profile->require_subcommand(1);

    auto* summary = profile->add_subcommand(
        "summary", "count, total, mean, min, p50, p95 and max per scope name, in milliseconds");
    summary->add_option("FILE", options->file, "the report to read")->capture_default_str();
    summary->add_flag("--json", options->json, "machine-readable output");
    summary->add_option("--svg", options->svg, "also draw the totals as an SVG bar chart here");
    summary->callback([options] { runSummary(*options); });
}

}  // namespace qmtool
