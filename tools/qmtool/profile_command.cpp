// qmtool profile summary: per-name statistics of a profile report, as a table, JSON or SVG.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "command_line.h"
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
    std::string sort = "total";
    int top = 0;  // 0: every name
};

void writeSvgFile(const std::string& path, const ProfileSummary& summary,
                  const std::string& reportFile, std::size_t bars) {
    errno = 0;
    std::ofstream out(path, std::ios::binary);
    if (!out) throw UsageError("cannot create " + path + ": " + systemReason(errno));
    writeSummarySvg(out, summary, reportFile, bars);
    errno = 0;
    out.close();
    if (!out) throw UsageError("cannot write " + path + ": " + systemReason(errno));
}

void nameSkippedLines(const ProfileSummary& summary, const std::string& reportFile) {
    for (std::size_t line : summary.firstSkippedLines) {
        std::cerr << "qmtool: " << reportFile << ": line " << line
                  << " skipped: not of the form NAME : MILLISECONDS\n";
    }
    if (summary.skippedLines > summary.firstSkippedLines.size()) {
        std::cerr << "qmtool: " << reportFile << ": "
                  << summary.skippedLines - summary.firstSkippedLines.size()
                  << " more lines skipped\n";
    }
}

void runSummary(const SummaryOptions& options) {
    const SortKey key = sortKeyNamed(options.sort);
    if (options.top < 0) {
        throw UsageError("--top takes 0 or more, got " + std::to_string(options.top));
    }
    const std::string text = readReportFile(options.file);
    const std::string shownFile = options.file == "-" ? "standard input" : options.file;
    ProfileSummary summary = summariseReport(text);
    sortScopes(summary.scopes, key);
    if (!options.svg.empty()) {
        writeSvgFile(options.svg, summary, shownFile,
                     options.top > 0 ? static_cast<std::size_t>(options.top) : kDefaultBarsShown);
    }
    if (options.top > 0 && summary.scopes.size() > static_cast<std::size_t>(options.top)) {
        summary.scopes.resize(static_cast<std::size_t>(options.top));
    }
    if (options.json) {
        printSummaryJson(std::cout, summary, shownFile);
    } else {
        printSummaryTable(std::cout, summary);
        if (!options.svg.empty()) std::cout << "bar chart written to " << options.svg << '\n';
    }
    nameSkippedLines(summary, shownFile);
}

}  // namespace

void addProfileCommand(CLI::App& app) {
    auto options = std::make_shared<SummaryOptions>();
    auto* profile = app.add_subcommand("profile", "read the profiler's report files");
    profile->require_subcommand(1);

    auto* summary = profile->add_subcommand(
        "summary", "count, total, mean, min, p50, p95 and max per scope name");
    summary->add_option("FILE", options->file, "the report to read, - for standard input")
        ->type_name("")
        ->capture_default_str();
    summary->add_flag("--json", options->json, "machine-readable output, in milliseconds");
    summary->add_option("--sort", options->sort, "order: total, mean, p95, max, count or name")
        ->type_name("KEY")
        ->capture_default_str();
    summary
        ->add_option("--top", options->top,
                     "keep the N first names in that order (0: all; the SVG shows 40)")
        ->type_name("N")
        ->capture_default_str()
        ->check(wholeNumber());
    summary->add_option("--svg", options->svg, "also draw the totals as an SVG bar chart here")
        ->type_name("OUT");
    summary->callback([options] { runSummary(*options); });
}

}  // namespace qmtool
