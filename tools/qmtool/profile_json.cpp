// The profile summary as JSON for machines.
#include <string>

#include "json_writer.h"
#include "profile_output.h"

namespace qmtool {

std::string summaryJson(const ProfileSummary& summary, const std::string& file) {
    std::string scopes = "[";
    for (std::size_t i = 0; i < summary.scopes.size(); ++i) {
        const ScopeSummary& scope = summary.scopes[i];
        if (i > 0) scopes += ", ";
        scopes += JsonObject()
                      .add("name", jsonString(scope.name))
                      .add("count", std::to_string(scope.count))
                      .add("total_ms", jsonNumber(scope.total))
                      .add("mean_ms", jsonNumber(scope.mean))
                      .add("min_ms", jsonNumber(scope.min))
                      .add("p50_ms", jsonNumber(scope.p50))
                      .add("p95_ms", jsonNumber(scope.p95))
                      .add("max_ms", jsonNumber(scope.max))
                      .str();
    }
    scopes += "]";
    return JsonObject()
        .add("file", jsonString(file))
        .add("records", std::to_string(summary.records))
        .add("scopes", scopes)
        .add("skipped_lines", std::to_string(summary.skippedLines))
        .str();
}

void printSummaryJson(std::ostream& out, const ProfileSummary& summary, const std::string& file) {
    out << summaryJson(summary, file) << '\n';
}

}  // namespace qmtool
