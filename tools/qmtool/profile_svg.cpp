// The profile summary as an SVG bar chart of total time per name, to open in a browser.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "profile_output.h"
#include "terminal_text.h"
#include "time_units.h"
#include "utf8.h"

namespace qmtool {
namespace {

constexpr int kRowHeight = 26;
constexpr int kBarHeight = 18;
constexpr int kTop = 48;
constexpr int kMargin = 12;
constexpr int kCharacterWidth = 7;  // of the 12 px monospace labels, two for a wide character
constexpr std::size_t kLongestNameShown = 60;  // columns
constexpr int kBarArea = 420;
constexpr int kLabelArea = 360;
constexpr int kAxisHeight = 40;
constexpr int kNoteHeight = 20;
constexpr int kTicksWanted = 5;

// Monospace faces first, then faces that hold CJK, so no name shows as empty boxes.
constexpr const char* kFonts =
    "'DejaVu Sans Mono', 'Noto Sans Mono CJK SC', 'Noto Sans CJK SC', 'WenQuanYi Zen Hei Mono', "
    "'Source Han Sans', 'MS Gothic', 'Hiragino Sans', monospace";

std::string shownName(const std::string& name) {
    if (name.empty()) return "(empty name)";
    return cutToColumns(name, kLongestNameShown);
}

constexpr int kDecimals = 3;  // the table's

// The axis from 0 to ticks * step, in the table's unit of totals, with a round step (1, 2 or 5
// times a power of ten) that gives about kTicksWanted ticks to the largest finite total shown.
struct Axis {
    TimeUnit unit;
    double step;  // in the unit
    int ticks;
    double end() const { return step * ticks; }
};

Axis axisFor(const std::vector<double>& totals, const TimeUnit& unit) {
    Axis axis{unit, 1.0, 1};
    double largest = 0.0;
    for (double total : totals) {
        if (std::isfinite(total)) largest = std::max(largest, total * axis.unit.perMillisecond);
    }
    if (!(largest > 0.0)) return axis;
    const double rough = largest / kTicksWanted;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double multiple : {1.0, 2.0, 5.0, 10.0}) {
        axis.step = multiple * power;
        if (axis.step >= rough) break;
    }
    axis.ticks = std::max(1, static_cast<int>(std::ceil(largest / axis.step - 1e-9)));
    return axis;
}

// Pixels of the bar for a total: none for what is not positive, the whole area for an infinite
// total or one past the axis.
int barLength(double total, const Axis& axis) {
    if (std::isnan(total) || total <= 0.0) return 0;
    const double share = total * axis.unit.perMillisecond / axis.end();
    if (!(share < 1.0)) return kBarArea;
    return static_cast<int>(std::lround(share * kBarArea));
}

std::string tickLabel(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string timeLabel(double milliseconds, const TimeUnit& unit) {
    return inUnit(milliseconds, unit, kDecimals) + " " + unit.name;
}

}  // namespace

// Names are raw bytes; an SVG must be well-formed XML in UTF-8, so escape what XML reserves and
// replace control characters, broken UTF-8 and the non-characters U+FFFE and U+FFFF, which XML
// does not allow either, with U+FFFD; so are format characters, which could reorder the label.
std::string xmlText(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        const std::size_t length = utf8SequenceLength(raw, i);
        const bool control = length == 1 && c < 0x20 && c != '\t';
        const bool nonCharacter = length == 3 && raw.compare(i, 2, "\xEF\xBF") == 0 &&
                                  static_cast<unsigned char>(raw[i + 2]) >= 0xBE;
        const bool format = length > 1 && isFormatCharacter(decodeUtf8(raw, i, length));
        if (length == 0 || control || nonCharacter || format) {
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

void writeSummarySvg(std::ostream& out, const ProfileSummary& summary, const std::string& file,
                     std::size_t largestShown) {
    const std::size_t shown = std::min(largestShown, summary.scopes.size());
    const std::size_t leftOut = summary.scopes.size() - shown + summary.scopesLeftOut;
    const TimeUnit totalUnit = columnUnit(summary.scopes, &ScopeSummary::total);
    const TimeUnit meanUnit = columnUnit(summary.scopes, &ScopeSummary::mean);
    std::size_t longestName = 4;
    std::vector<double> totals;
    for (std::size_t i = 0; i < shown; ++i) {
        longestName = std::max(longestName, displayWidth(shownName(summary.scopes[i].name)));
        totals.push_back(summary.scopes[i].total);
    }
    const Axis axis = axisFor(totals, totalUnit);
    const int nameArea = static_cast<int>(longestName) * kCharacterWidth + kMargin;
    const int barX = kMargin + nameArea;
    const int width = barX + kBarArea + kLabelArea;
    const int axisY = kTop + static_cast<int>(shown) * kRowHeight;
    const int height = axisY + kAxisHeight + (leftOut > 0 ? kNoteHeight : 0) + kMargin;

    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" font-family=\"" << kFonts << "\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << kMargin << "\" y=\"24\" font-size=\"15\">Total time per scope in "
        << xmlText(file) << " (" << summary.records << " records)</text>\n";
    int y = kTop;
    for (std::size_t i = 0; i < shown; ++i) {
        const ScopeSummary& scope = summary.scopes[i];
        const int bar = barLength(scope.total, axis);
        out << "<g>\n<title>" << xmlText(scope.name) << "</title>\n"
            << "<text x=\"" << kMargin << "\" y=\"" << y + 13 << "\">"
            << xmlText(shownName(scope.name)) << "</text>\n"
            << "<rect x=\"" << barX << "\" y=\"" << y << "\" width=\"" << std::max(bar, 1)
            << "\" height=\"" << kBarHeight << "\" fill=\"#4a7ab5\"/>\n"
            << "<text x=\"" << barX + bar + 6 << "\" y=\"" << y + 13 << "\">"
            << timeLabel(scope.total, totalUnit) << ", count " << scope.count << ", mean "
            << timeLabel(scope.mean, meanUnit) << "</text>\n</g>\n";
        y += kRowHeight;
    }

    // The axis: a line under the bars, a tick and its value at each step, and the unit.
    out << "<g stroke=\"#444\">\n<line x1=\"" << barX << "\" y1=\"" << axisY << "\" x2=\""
        << barX + kBarArea << "\" y2=\"" << axisY << "\"/>\n";
    for (int tick = 0; tick <= axis.ticks; ++tick) {
        const int x =
            barX + static_cast<int>(std::lround(static_cast<double>(tick) * kBarArea / axis.ticks));
        out << "<line x1=\"" << x << "\" y1=\"" << axisY << "\" x2=\"" << x << "\" y2=\""
            << axisY + 5 << "\"/>\n";
    }
    out << "</g>\n";
    for (int tick = 0; tick <= axis.ticks; ++tick) {
        const int x =
            barX + static_cast<int>(std::lround(static_cast<double>(tick) * kBarArea / axis.ticks));
        out << "<text x=\"" << x << "\" y=\"" << axisY + 18 << "\" text-anchor=\"middle\">"
            << tickLabel(axis.step * tick) << "</text>\n";
    }
    out << "<text x=\"" << barX + kBarArea / 2 << "\" y=\"" << axisY + 34
        << "\" text-anchor=\"middle\">total time (" << axis.unit.name << ")</text>\n";
    if (leftOut > 0) {
        out << "<text x=\"" << kMargin << "\" y=\"" << axisY + kAxisHeight + 14 << "\">" << shown
            << " of " << shown + leftOut << " names shown; " << leftOut
            << " left out (--top N shows more)</text>\n";
    }
    out << "</svg>\n";
}

}  // namespace qmtool
