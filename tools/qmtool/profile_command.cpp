// qmtool profile summary: per-name statistics of profile reports, as a table, JSON or SVG.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "output_check.h"
#include "profile_output.h"
#include "profile_summary.h"
#include "standard_streams.h"
#include "usage_error.h"

namespace qmtool {
namespace {

struct SummaryOptions {
    // The report read when no FILE is given; being set before the parse, it also appears as the
    // default in the help.
    std::vector<std::string> files{defaultReportPath()};
    bool json = false;
    std::string svg;
    std::string sort = "total";
    int top = 0;  // 0: every name
};

void writeSvgFile(const std::string& path, const ProfileSummary& summary,
                  const std::string& reportFiles, std::size_t bars) {
    // Cleared so that an error left by an earlier call is not reported as the reason for this one.
    errno = 0;
    std::ofstream out(path, std::ios::binary);
    if (!out) throw UsageError("cannot create " + path + ": " + systemReason(errno));
    writeSummarySvg(out, summary, reportFiles, bars);
    errno = 0;
    // Closing writes out what is still buffered, so a full disk may show only now. The destructor
    // would close the file too, but nobody could then see the failure.
    out.close();
    // Like standard output that cannot be written (a full disk).
    if (!out) {
        throw UsageError("cannot write " + path + ": " + systemReason(errno), kOutputFailureStatus);
    }
}

// Goes to standard error, so that JSON or a table on standard output stays whole.
void nameSkippedLines(const ProfileSummary& summary) {
    for (const ReportSkips& report : summary.reports) {
        for (const SkippedLine& line : report.firstSkipped) {
            std::cerr << "qmtool: " << report.file << ": line " << line.number << " skipped: "
                      << (line.tooLong ? "longer than " + std::to_string(kLongestLine) + " bytes"
                                       : "not of the form NAME : MILLISECONDS")
                      << '\n';
        }
        // Only the first skipped lines of a report are kept one by one; the rest are a count. With
        // 12 skipped and 5 kept, 7 more are reported. The test also keeps the unsigned subtraction
        // from wrapping.
        if (report.skippedLines > report.firstSkipped.size()) {
            std::cerr << "qmtool: " << report.file << ": "
                      << report.skippedLines - report.firstSkipped.size()
                      << " more lines skipped\n";
        }
    }
}

// The sort key and --top are checked before any report is read, so a mistyped option fails at
// once.
void runSummary(const SummaryOptions& options) {
    const SortKey key = sortKeyNamed(options.sort);
    if (options.top < 0) {
        throw UsageError("--top takes 0 or more, got " + std::to_string(options.top));
    }
    // Negative values were refused above; converted to size_t they would become huge counts.
    const std::size_t top = static_cast<std::size_t>(options.top);
    ProfileSummary summary = summariseReports(options.files, key);
    std::vector<std::string> shownFiles;
    for (const std::string& file : options.files) {
        shownFiles.push_back(file == "-" ? "standard input" : file);
    }
    // Follows the sorting by key, so the names kept are the first in the order asked for.
    keepFirstScopes(summary, top);
    // Written before anything goes to standard output: if the chart cannot be made, the throw
    // leaves no table that looks like success.
    if (!options.svg.empty()) {
        writeSvgFile(options.svg, summary, filesLabel(shownFiles),
                     top > 0 ? top : kDefaultBarsShown);
    }
    std::ostream& out = standardOutputLines();
    if (options.json) {
        printSummaryJson(out, summary, shownFiles);
    } else {
        printSummaryTable(out, summary);
        // Left out with --json, where an extra line would break the output for a JSON reader.
        if (!options.svg.empty()) out << "bar chart written to " << options.svg << '\n';
    }
    // Sends the results ahead of the notes on skipped lines, which go to another stream and could
    // otherwise appear first on a terminal.
    out.flush();
    nameSkippedLines(summary);
}

}  // namespace

void addProfileCommand(CLI::App& app) {
    // Shared with the callback, because the parser fills these fields after this function returns.
    auto options = std::make_shared<SummaryOptions>();
    auto* profile = app.add_subcommand("profile", "read the profiler's report files");
    profile->require_subcommand(1);

    auto* summary = profile->add_subcommand(
        "summary",
        "count, percent of all, total, mean, stddev, min, p50, p95, p99 and max per scope name");
    summary
        ->add_option("FILE", options->files,
                     "the reports to read, merged by name; - for standard input")
        ->type_name("")
        ->capture_default_str();
    summary->add_flag("--json", options->json, "machine-readable output, in milliseconds");
    summary
        ->add_option("--sort", options->sort,
                     "order by a column: name, count, percent, total, mean, stddev, min, p50, "
                     "p95, p99 or max")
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
