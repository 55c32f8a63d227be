/*
 * Turns report text into one row of statistics per scope name. Input arrives in blocks or as one
 * string, is cut into lines, and each parsed line adds its milliseconds to its name's statistics,
 * found through a hash index into a list of names; other lines are only counted and the first few
 * remembered. Each report runs through beginReport, addBytes and endReport in that order, and
 * several reports add to the same names. Asking for the summary sorts positions, builds the rows
 * in that order and empties the summariser for new use.
 */
#include "profile_summary.h"

#include <QuellmoorCommon/profile/detail/report_line.h>
#include <QuellmoorCommon/profile/detail/report_path.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "prefetch.h"
#include "standard_streams.h"
#include "usage_error.h"

namespace qmtool {
namespace {

constexpr std::size_t kBlockSize = 1 << 20;

struct SortKeyName {
    const char* word;
    SortKey key;
};

// In the table's order of columns.
constexpr SortKeyName kSortKeys[] = {
    {"name", SortKey::Name},   {"count", SortKey::Count}, {"percent", SortKey::Percent},
    {"total", SortKey::Total}, {"mean", SortKey::Mean},   {"stddev", SortKey::Stddev},
    {"min", SortKey::Min},     {"p50", SortKey::P50},     {"p95", SortKey::P95},
    {"p99", SortKey::P99},     {"max", SortKey::Max},
};

// A report line whose milliseconds are finite; the summary's sums need finite numbers.
bool parseLine(std::string_view line, std::string_view& name, double& milliseconds) {
    // The test for finiteness comes second because milliseconds is only known to be set once the
    // parse has succeeded.
    return quellmoor::parseReportLine(line, name, milliseconds) && std::isfinite(milliseconds);
}

double keyValue(const ScopeSummary& scope, SortKey key) {
    switch (key) {
        case SortKey::Count:
            return static_cast<double>(scope.count);
        case SortKey::Percent:
            return scope.percent;
        case SortKey::Mean:
            return scope.mean;
        case SortKey::Stddev:
            return scope.stddev;
        case SortKey::Min:
            return scope.min;
        case SortKey::P50:
            return scope.p50;
        case SortKey::P95:
            return scope.p95;
        case SortKey::P99:
            return scope.p99;
        case SortKey::Max:
            return scope.max;
        // Total lands here, and so would Name, but sortedPositions does not ask for a value under
        // that key.
        default:
            return scope.total;
    }
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The file, or standard input for "-", open for reading bytes; throws UsageError.
std::unique_ptr<std::FILE, FileCloser> openReport(const std::string& path, std::FILE*& file) {
    // Stays empty for standard input, so stdin is used but not closed. For a real file it is the
    // owner of what `file` points to, so the caller must hold the result for as long as it reads.
    std::unique_ptr<std::FILE, FileCloser> opened;
    if (path == "-") {
        readStandardInputAsBytes();
        file = stdin;
        return opened;
    }
    opened.reset(std::fopen(path.c_str(), "rb"));
    if (!opened) throw UsageError("cannot open " + path + ": " + std::strerror(errno));
    file = opened.get();
    return opened;
}

std::string shownFile(const std::string& path) { return path == "-" ? "standard input" : path; }

void throwReadError(const std::string& path) {
    throw UsageError("cannot read " + shownFile(path) + ": " + std::strerror(errno));
}

// The first 16 bytes of a name, zero-padded, as two numbers that order like the bytes do.
std::array<std::uint64_t, 2> namePrefix(const std::string& name) {
    std::array<std::uint64_t, 2> prefix{};
    for (std::size_t i = 0; i < 16 && i < name.size(); ++i) {
        // The first byte goes to the top of the number: "ab" gives 0x6162000000000000, and the
        // ninth byte starts the second number. The cast to unsigned char keeps bytes from 0x80 up
        // from spreading their sign over the higher bits.
        prefix[i / 8] |= std::uint64_t{static_cast<unsigned char>(name[i])} << (56 - 8 * (i % 8));
    }
    return prefix;
}

// The positions of `count` scopes in the key's order, ties by name. Keys, name prefixes and
// positions are sorted rather than the scopes, which are large and far apart in memory. NaN
// sorts last, so the order stays strict.
template <typename NumbersAt, typename NameAt>
std::vector<std::size_t> sortedPositions(std::size_t count, SortKey key, const NumbersAt& numbersAt,
                                         const NameAt& nameAt) {
    struct Keyed {
        double value;
        std::array<std::uint64_t, 2> prefix;
        std::size_t position;
    };
    std::vector<Keyed> keyed(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Under the Name key every value is 0, so the names alone decide the order and the
        // numbers, percentiles included, are not worked out here.
        const double value = key == SortKey::Name ? 0.0 : keyValue(numbersAt(i), key);
        keyed[i] = {std::isnan(value) ? -HUGE_VAL : value, namePrefix(nameAt(i)), i};
    }
    std::sort(keyed.begin(), keyed.end(), [&nameAt](const Keyed& a, const Keyed& b) {
        // Numbers go from largest to smallest, while the names that break ties go upwards.
        if (a.value != b.value) return a.value > b.value;
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        // Equal prefixes do not mean equal names: the names may differ after 16 bytes, or one may
        // end in zero bytes that look like the padding. Only then are the full strings fetched.
        const std::string& nameA = nameAt(a.position);
        const std::string& nameB = nameAt(b.position);
        if (nameA != nameB) return nameA < nameB;
        // Leaves no two entries equal, so the result is the same on each run even with repeated
        // names.
        return a.position < b.position;
    });
    std::vector<std::size_t> positions(count);
    for (std::size_t i = 0; i < count; ++i) positions[i] = keyed[i].position;
    return positions;
}

}  // namespace

std::string defaultReportPath() { return quellmoor::reportPath(); }

std::string readReportFile(const std::string& path) {
    std::FILE* file = nullptr;
    const auto opened = openReport(path, file);
    std::string text;
    std::vector<char> buffer(kBlockSize);
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        text.append(buffer.data(), got);
    }
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
    if (std::ferror(file)) throwReadError(path);
    return text;
}

SortKey sortKeyNamed(const std::string& word) {
    std::string words;
    for (const SortKeyName& named : kSortKeys) {
        if (word == named.word) return named.key;
        // The list for the error message grows while the search runs, and is complete only if no
        // word matched. Its " or " depends on Max being the last entry of kSortKeys.
        if (!words.empty()) words += named.key == SortKey::Max ? " or " : ", ";
        words += named.word;
    }
    throw UsageError("--sort takes " + words + ", got '" + word + "'");
}

void sortScopes(std::vector<ScopeSummary>& scopes, SortKey key) {
    std::vector<std::size_t> order = sortedPositions(
        scopes.size(), key, [&scopes](std::size_t i) -> const ScopeSummary& { return scopes[i]; },
        [&scopes](std::size_t i) -> const std::string& { return scopes[i].name; });
    // Moves each scope to its place, one cycle of the permutation at a time.
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        // order[at] is the index of the scope that belongs at `at`. With order {2, 0, 1}, scope 0
        // is held, scope 2 moves to place 0, scope 1 to place 2, and the held one ends at place 1.
        ScopeSummary held = std::move(scopes[start]);
        std::size_t at = start;
        while (order[at] != start) {
            const std::size_t from = order[at];
            scopes[at] = std::move(scopes[from]);
            order[at] = at;
            at = from;
        }
        scopes[at] = std::move(held);
        // Marks the last place of the cycle as done, as the inner loop does for the others, so the
        // outer loop does not move these scopes again.
        order[at] = at;
    }
}

void keepFirstScopes(ProfileSummary& summary, std::size_t count) {
    // A count of 0 means no limit, not an empty summary.
    if (count == 0 || summary.scopes.size() <= count) return;
    summary.scopesLeftOut += summary.scopes.size() - count;
    summary.scopes.resize(count);
}

void ReportSummariser::readReport(const std::string& path) {
    std::FILE* file = nullptr;
    const auto opened = openReport(path, file);
    // Comes after the file is open, so a path that cannot be opened adds no entry to reports_.
    beginReport(shownFile(path));
    std::vector<char> buffer(kBlockSize);
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        addBytes(std::string_view(buffer.data(), got));
    }
    if (std::ferror(file)) throwReadError(path);
    endReport();
}

void ReportSummariser::addReport(std::string_view text, const std::string& file) {
    beginReport(file);
    addBytes(text);
    endReport();
}

void ReportSummariser::beginReport(const std::string& file) {
    // Only the state of the current report starts afresh. names_ and records_ carry on, which is
    // how several reports merge into one summary.
    reports_.push_back(ReportSkips{file, 0, 0, {}});
    partialLine_.clear();
    partialTooLong_ = false;
    lineNumber_ = 0;
}

// Cuts the bytes into lines, whatever the block borders. For the blocks "ab\ncd" and "e\n", "ab"
// is passed on straight from the block, "cd" is kept in partialLine_, and the next call completes
// it to "cde".
void ReportSummariser::addBytes(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        // True when an earlier block left part of this line behind, either as text or, for a line
        // past the limit, as the flag alone.
        const bool cut = partialTooLong_ || !partialLine_.empty();
        if (cut || end == std::string_view::npos) {
            // The line began in an earlier block or goes on in a later one: keep what fits.
            if (!partialTooLong_ && partialLine_.size() + piece.size() <= kLongestLine + 1) {
                partialLine_.append(piece);
            } else {
                // From here to the line end the text is dropped and only the flag remains, so a
                // huge line cannot fill memory.
                partialTooLong_ = true;
                partialLine_.clear();
            }
            if (end == std::string_view::npos) return;
            addLine(partialLine_, partialTooLong_);
            partialLine_.clear();
            partialTooLong_ = false;
        } else {
            addLine(piece, false);
        }
        bytes.remove_prefix(end + 1);
    }
}

void ReportSummariser::endReport() {
    // A last line without '\n' still counts. After a final '\n' nothing is pending, so no empty
    // extra line is added.
    if (partialTooLong_ || !partialLine_.empty()) addLine(partialLine_, partialTooLong_);
    partialLine_.clear();
    partialLine_.shrink_to_fit();
    partialTooLong_ = false;
}

void ReportSummariser::addLine(std::string_view line, bool tooLong) {
    // Counts skipped lines too, so the numbers kept in firstSkipped match the lines of the file.
    ++lineNumber_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (tooLong || line.size() > kLongestLine) return skipLine(true);
    std::string_view name;
    double milliseconds;
    if (!parseLine(line, name, milliseconds)) return skipLine(false);
    const auto nameAt = [this](std::size_t position) -> std::string_view {
        return names_[position].name;
    };
    // The position offered for a new name is names_.size(), which is just where the push_back
    // below puts it. The two must stay in step, or the index would point at another name's
    // statistics.
    const std::size_t position = indexOfName_.findOrAdd(name, names_.size(), nameAt, [&] {
        // The name is copied, as the view points into a read buffer or partialLine_, both of which
        // are soon overwritten.
        names_.push_back(NamedStatistics{std::string(name), {}});
    });
    names_[position].durations.add(milliseconds);
    ++records_;
}

void ReportSummariser::skipLine(bool tooLong) {
    ReportSkips& report = reports_.back();
    // Long lines count here as well, so longLines is a part of skippedLines and not an addition to
    // it.
    ++report.skippedLines;
    if (tooLong) ++report.longLines;
    // The limit keeps a report full of bad lines from growing the list; the counts above still
    // cover all of them.
    if (report.firstSkipped.size() < kSkippedLinesNamed) {
        report.firstSkipped.push_back(SkippedLine{lineNumber_, tooLong});
    }
}

namespace {

// Every number of a scope's summary; everyTotal is the sum of every name's durations.
ScopeSummary numbersOf(DurationStatistics& durations, long double everyTotal) {
    // The name is left empty for the caller to fill. The statistics are not const because
    // percentile() may sort the kept durations.
    ScopeSummary scope;
    scope.count = durations.count();
    // A name with 30 ms of 120 ms gets 25. A total of zero, from zero durations or from signs that
    // cancel, gives 0 instead of a division by zero.
    scope.percent =
        everyTotal != 0.0L ? static_cast<double>(100.0L * durations.sum() / everyTotal) : 0.0;
    scope.total = static_cast<double>(durations.sum());
    scope.mean = durations.mean();
    scope.stddev = durations.standardDeviation();
    scope.min = durations.min();
    scope.p50 = durations.percentile(50);
    scope.p95 = durations.percentile(95);
    scope.p99 = durations.percentile(99);
    scope.max = durations.max();
    return scope;
}

}  // namespace

ProfileSummary ReportSummariser::summary(SortKey key) {
    ProfileSummary summary;
    summary.records = records_;
    for (const ReportSkips& report : reports_) {
        summary.skippedLines += report.skippedLines;
        summary.longLines += report.longLines;
    }
    // Moved only after the loop above has added up the counts.
    summary.reports = std::move(reports_);

    // The index has done its work once all lines are in, so its memory is released before the rows
    // are built.
    indexOfName_ = NameIndex();
    long double everyTotal = 0.0L;
    for (const NamedStatistics& named : names_) everyTotal += named.durations.sum();
    // Runs once per name to sort by a number and again to build the row, so that the sort need not
    // hold every full row. The second run finds the kept durations already sorted.
    const auto numbersAt = [this, everyTotal](std::size_t position) {
        return numbersOf(names_[position].durations, everyTotal);
    };
    const auto nameAt = [this](std::size_t position) -> const std::string& {
        return names_[position].name;
    };
    // Built in order, so the scopes, which are large, are not moved about after.
    const std::vector<std::size_t> order = sortedPositions(names_.size(), key, numbersAt, nameAt);
    summary.scopes.reserve(names_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The names in sorted order are far apart: each is asked for well before its turn.
        if (i + kPrefetchDistance < order.size()) {
            const NamedStatistics& ahead = names_[order[i + kPrefetchDistance]];
            prefetchForReading(&ahead);  // and its last byte, the next cache line
            prefetchForReading(reinterpret_cast<const char*>(&ahead + 1) - 1);
        }
        const std::size_t position = order[i];
        summary.scopes.push_back(numbersAt(position));
        // The names can be moved out now because sorting, the last step to compare them, is over
        // and each position occurs once in order.
        summary.scopes.back().name = std::move(names_[position].name);
    }
    *this = ReportSummariser();
    return summary;
}

ProfileSummary summariseReport(std::string_view text) {
    ReportSummariser summariser;
    // The text has no path, so "report" stands in as its file name.
    summariser.addReport(text, "report");
    return summariser.summary();
}

// The paths share one summariser, so a name found in two files gives a single row, and a path
// listed twice counts twice. An error in one file throws and no summary is returned.
ProfileSummary summariseReports(const std::vector<std::string>& paths, SortKey key) {
    ReportSummariser summariser;
    for (const std::string& path : paths) summariser.readReport(path);
    return summariser.summary(key);
}

}  // namespace qmtool
