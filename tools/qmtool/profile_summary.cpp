#include "profile_summary.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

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

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string defaultReportPath() {
#if defined(_WIN32)
    return "d:\\qmprofile.txt";
#else
    return "./qmprofile.txt";
#endif
}

std::string readReportFile(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw UsageError("cannot open " + path + ": " + std::strerror(errno));
    std::string text;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
    if (std::ferror(file.get())) {
        throw UsageError("cannot read " + path + ": " + std::strerror(errno));
    }
    return text;
}

ProfileSummary summariseReport(std::string_view text) {
    ProfileSummary summary;
    // Names point into text, which outlives the map.
    std::unordered_map<std::string_view, std::size_t> indexOfName;
    std::vector<std::string_view> names;
    std::vector<std::vector<double>> durations;

    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::string_view name;
        double milliseconds;
        if (!parseLine(line, name, milliseconds)) {
            ++summary.skippedLines;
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
    std::sort(summary.scopes.begin(), summary.scopes.end(),
              [](const ScopeSummary& a, const ScopeSummary& b) {
                  if (a.total != b.total) return a.total > b.total;
                  return a.name < b.name;
              });
    return summary;
}

}  // namespace qmtool
