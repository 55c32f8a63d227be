#include "profile_summary.h"

#include <QuellmoorCommon/profile/detail/report_path.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "standard_streams.h"
#include "usage_error.h"

namespace qmtool {
namespace {

constexpr std::string_view kSeparator = " : ";

// Splits a line into name and milliseconds; false when it is not a report line.
bool parseLine(std::string_view line, std::string_view& name, double& milliseconds) {
    const std::size_t separator = line.rfind(kSeparator);
    if (separator == std::string_view::npos) return false;
    const char* first = line.data() + separator + kSeparator.size();
    const char* last = line.data() + line.size();
    const auto [end, error] = std::from_chars(first, last, milliseconds);
    if (error != std::errc() || end != last || first == last || !std::isfinite(milliseconds)) {
        return false;
    }
    name = line.substr(0, separator);
    return true;
}

// Nearest rank: the smallest value with at least percent of the values at or below it.
double percentile(const std::vector<double>& sorted, std::size_t percent) {
    const std::size_t rank = (percent * sorted.size() + 99) / 100;
    return sorted[rank == 0 ? 0 : rank - 1];
}

ScopeSummary summariseScope(std::string_view name, std::vector<double>& durations) {
    std::sort(durations.begin(), durations.end());
    ScopeSummary scope;
    scope.name = std::string(name);
    scope.count = durations.size();
    for (double duration : durations) scope.total += duration;
    scope.mean = scope.total / static_cast<double>(scope.count);
    scope.min = durations.front();
    scope.p50 = percentile(durations, 50);
    scope.p95 = percentile(durations, 95);
    scope.max = durations.back();
    return scope;
}

double keyValue(const ScopeSummary& scope, SortKey key) {
    switch (key) {
        case SortKey::Mean:
            return scope.mean;
        case SortKey::P95:
            return scope.p95;
        case SortKey::Max:
            return scope.max;
        case SortKey::Count:
            return static_cast<double>(scope.count);
        default:
            return scope.total;
    }
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string defaultReportPath() { return quellmoor::reportPath(); }

std::string readReportFile(const std::string& path) {
    const bool standardInput = path == "-";
    std::unique_ptr<std::FILE, FileCloser> opened;
    if (!standardInput) {
        opened.reset(std::fopen(path.c_str(), "rb"));
        if (!opened) throw UsageError("cannot open " + path + ": " + std::strerror(errno));
    }
    if (standardInput) readStandardInputAsBytes();
    std::FILE* file = standardInput ? stdin : opened.get();
    const std::string label = standardInput ? "standard input" : path;
    std::string text;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    if (std::ferror(file)) throw UsageError("cannot read " + label + ": " + std::strerror(errno));
    return text;
}

SortKey sortKeyNamed(const std::string& word) {
    if (word == "total") return SortKey::Total;
    if (word == "mean") return SortKey::Mean;
    if (word == "p95") return SortKey::P95;
    if (word == "max") return SortKey::Max;
    if (word == "count") return SortKey::Count;
    if (word == "name") return SortKey::Name;
    throw UsageError("--sort takes total, mean, p95, max, count or name, got '" + word + "'");
}

void sortScopes(std::vector<ScopeSummary>& scopes, SortKey key) {
    // A total that overflowed both ways is NaN; it sorts last, so the order stays strict.
    const auto value = [key](const ScopeSummary& scope) {
        const double v = keyValue(scope, key);
        return std::isnan(v) ? -HUGE_VAL : v;
    };
    std::stable_sort(scopes.begin(), scopes.end(),
                     [key, &value](const ScopeSummary& a, const ScopeSummary& b) {
                         if (key != SortKey::Name && value(a) != value(b)) {
                             return value(a) > value(b);
                         }
                         return a.name < b.name;
                     });
}

ProfileSummary summariseReport(std::string_view text) {
    ProfileSummary summary;
    // Names point into text, which outlives the map.
    std::unordered_map<std::string_view, std::size_t> indexOfName;
    std::vector<std::string_view> names;
    std::vector<std::vector<double>> durations;

    std::size_t start = 0;
    std::size_t lineNumber = 0;
    while (start < text.size()) {
        ++lineNumber;
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::string_view name;
        double milliseconds;
        if (!parseLine(line, name, milliseconds)) {
            ++summary.skippedLines;
            if (summary.firstSkippedLines.size() < kSkippedLinesNamed) {
                summary.firstSkippedLines.push_back(lineNumber);
            }
            continue;
        }
        const auto [entry, added] = indexOfName.try_emplace(name, names.size());
        if (added) {
            names.push_back(name);
            durations.emplace_back();
        }
        durations[entry->second].push_back(milliseconds);
        ++summary.records;
    }

    for (std::size_t i = 0; i < names.size(); ++i) {
        summary.scopes.push_back(summariseScope(names[i], durations[i]));
    }
    sortScopes(summary.scopes, SortKey::Total);
    return summary;
}

}  // namespace qmtool
