// The scope-profiler part of qmtool demo: times its own transform math, saves, summarises.
#include <QuellmoorCommon/QuellmoorCommon.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "commands.h"
#include "json_writer.h"
#include "private_folder.h"
#include "profile_output.h"
#include "profile_summary.h"
#include "usage_error.h"

namespace qmtool {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 200;

void profiledMath() {
    QMProfileScope whole("demo: all rounds");
    volatile float sink = 0.0f;  // keeps the optimiser from dropping the timed work
    for (int round = 0; round < kRounds; ++round) {
        QMProfileScope roundScope("demo: one round");
        float angles[3] = {0.001f * static_cast<float>(round), 0.25f, -0.75f};
        MatrixRotationEulerID order[3] = {EulerRotZ, EulerRotX, EulerRotY};
        float m[3][4];
        {
            QMProfileScope scope("demo: EulerXYZToM34");
            EulerXYZToM34(angles, 1.0f, 2.0f, 3.0f, m, order);
        }
        {
            QMProfileScope scope("demo: M34ToEulerXYZ");
            float x, y, z;
            M34ToEulerXYZ(angles, x, y, z, m, order);
            sink = sink + angles[0] + x;
        }
        {
            QMProfileScope scope("demo: M34ToQuaternion");
            sink = sink + M34ToQuaternion(m).w;
        }
    }
}

std::uintmax_t sizeOrZero(const fs::path& file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return error ? 0 : size;
}

struct FolderOutcome {
    bool kept = true;
    std::string sentence;  // what became of it, to end "The folder F "
};

// Removes the demo's folder unless asked to keep it, and says which.
FolderOutcome removeDemoFolderUnlessKept(const fs::path& folder, bool keep) {
    if (keep) return {true, "is kept (--keep)"};
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) return {true, "is kept: it cannot be removed: " + error.message()};
    return {false, "was removed (--keep keeps it)"};
}

}  // namespace

void runProfileDemo(std::ostream& out, JsonObject* json, bool keepFolder) {
    fs::path report = defaultReportPath();
    const fs::path home = fs::current_path();
    fs::path folder;
    if (report.is_relative()) {
        // The library writes qmprofile.txt into the working directory (where there are no drive
        // letters), so the demo saves from a fresh folder of its own instead of the user's.
        folder = makePrivateFolder("qmtool-demo-");
        std::error_code error;
        fs::current_path(folder, error);
        if (error) {
            throw UsageError("cannot enter the demo folder " + folder.string() + ": " +
                             error.message());
        }
        report = folder / report.filename();
    }
    const std::uintmax_t sizeBefore = sizeOrZero(report);

    profiledMath();
    QMPROFILE_SAVE();
    std::error_code ignored;
    fs::current_path(home, ignored);

    // Only the lines this demo appended; the report may hold earlier runs.
    const std::string text = readReportFile(report.string());
    const ProfileSummary summary = summariseReport(std::string_view(text).substr(
        std::min<std::size_t>(static_cast<std::size_t>(sizeBefore), text.size())));
    const FolderOutcome outcome =
        folder.empty() ? FolderOutcome() : removeDemoFolderUnlessKept(folder, keepFolder);
    if (json != nullptr) {
        json->add("rounds", std::to_string(kRounds))
            .add("report", jsonString(report.string()))
            .add("summary", summaryJson(summary, {report.string()}))
            .add("report_kept", outcome.kept ? "true" : "false");
        return;
    }
    out << "== Scope profiler ==\n"
        << "Timed " << kRounds << " rounds of compose, take apart and quaternion with "
        << "QMProfileScope, then saved with QMPROFILE_SAVE.\n"
        << "The report lines went to " << report.string() << '\n'
        << "What they say (qmtool profile summary " << report.string() << "):\n";
    printSummaryTable(out, summary);
    if (!folder.empty()) out << "The folder " << folder.string() << ' ' << outcome.sentence << '\n';
    out << '\n';
}

}  // namespace qmtool
