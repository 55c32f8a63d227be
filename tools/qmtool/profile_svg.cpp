// The profile summary as an SVG bar chart of total time per name, to open in a browser.
#include <algorithm>
#include <cstdio>
#include <string>

#include "profile_output.h"
#include "utf8.h"

namespace qmtool {
namespace {

constexpr int kRowHeight = 26;
constexpr int kBarHeight = 18;
constexpr int kTop = 48;
constexpr int kMargin = 12;
constexpr int kCharacterWidth = 7;  // of the 12 px monospace labels
constexpr int kLongestNameShown = 60;
constexpr int kBarArea = 420;
constexpr int kLabelArea = 360;

std::string shownName(const std::string& name) {
    if (name.empty()) return "(empty name)";
    if (name.size() <= kLongestNameShown) return name;
    std::size_t cut = kLongestNameShown;
    while (cut > 0 && isContinuationByte(static_cast<unsigned char>(name[cut]))) --cut;
    return name.substr(0, cut) + "...";
}

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// Names are raw bytes; an SVG must be well-formed XML in UTF-8, so escape what XML reserves and
// replace control characters, broken UTF-8 and the non-characters U+FFFE and U+FFFF, which XML
// does not allow either, with U+FFFD.
std::string xmlText(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        const std::size_t length = utf8SequenceLength(raw, i);
        const bool control = length == 1 && c < 0x20 && c != '\t';
        const bool nonCharacter = length == 3 && raw.compare(i, 2, "\xEF\xBF") == 0 &&
                                  static_cast<unsigned char>(raw[i + 2]) >= 0xBE;
        if (length == 0 || control || nonCharacter) {
            // A broken byte is replaced alone; a character XML forbids is replaced whole.
            out += kReplacementCharacter;
            i += length == 0 ? 1 : length;
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.append(raw, i, length);
        }
        i += length;
    }
    return out;
}

void writeSummarySvg(std::ostream& out, const ProfileSummary& summary, const std::string& file) {
    std::size_t longestName = 4;
    for (const ScopeSummary& scope : summary.scopes) {
        longestName = std::max(longestName, shownName(scope.name).size());
    }
    const int nameArea = static_cast<int>(longestName) * kCharacterWidth + kMargin;
    const int width = kMargin + nameArea + kBarArea + kLabelArea;
    const int height = kTop + static_cast<int>(summary.scopes.size()) * kRowHeight + kMargin;
    double largest = 0.0;
    for (const ScopeSummary& scope : summary.scopes) largest = std::max(largest, scope.total);

    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" font-family=\"monospace\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << kMargin << "\" y=\"24\" font-size=\"15\">Total time per scope in "
        << xmlText(file) << " (" << summary.records << " records)</text>\n";
    int y = kTop;
    for (const ScopeSummary& scope : summary.scopes) {
        const double share = largest > 0.0 ? std::max(scope.total, 0.0) / largest : 0.0;
        const int bar = static_cast<int>(share * kBarArea + 0.5);
        const int barX = kMargin + nameArea;
        out << "<g>\n<title>" << xmlText(scope.name) << "</title>\n"
            << "<text x=\"" << kMargin << "\" y=\"" << y + 13 << "\">"
            << xmlText(shownName(scope.name)) << "</text>\n"
            << "<rect x=\"" << barX << "\" y=\"" << y << "\" width=\"" << std::max(bar, 1)
            << "\" height=\"" << kBarHeight << "\" fill=\"#4a7ab5\"/>\n"
            << "<text x=\"" << barX + bar + 6 << "\" y=\"" << y + 13 << "\">"
            << formatted("%.6g ms", scope.total) << ", count " << scope.count << ", mean "
            << formatted("%.6g ms", scope.mean) << "</text>\n</g>\n";
        y += kRowHeight;
    }
    out << "</svg>\n";
}

}  // namespace qmtool
