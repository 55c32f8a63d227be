// qmtool's text output, linked from the tool's own sources: names of raw bytes made into valid
// JSON and XML, and matrices printed whole whatever their values.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "json_writer.h"
#include "math_printing.h"
#include "profile_output.h"
#include "profile_summary.h"
#include "time_units.h"

namespace {

using namespace std::string_literals;

const std::string R = "\xEF\xBF\xBD";  // U+FFFD, what stands in for what cannot be written

struct TextCase {
    std::string raw;
    std::string json;  // jsonString without its quotes
    std::string xml;
};

// Valid UTF-8 is kept; what cannot be written becomes R.
const TextCase kTextCases[] = {
    {"Update", "Update", "Update"},
    {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"},                          // U+00E9
    {"\xE2\x82\xAC", "\xE2\x82\xAC", "\xE2\x82\xAC"},              // U+20AC
    {"\xED\x9F\xBF", "\xED\x9F\xBF", "\xED\x9F\xBF"},              // U+D7FF, below the surrogates
    {"\xEE\x80\x80", "\xEE\x80\x80", "\xEE\x80\x80"},              // U+E000, above them
    {"\xEF\xB7\x90", "\xEF\xB7\x90", "\xEF\xB7\x90"},              // U+FDD0, which XML allows
    {"\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},              // U+FFFD
    {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},  // U+10000
    {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // U+1F600
    {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
    {"\x7F", "\x7F", "\x7F"},
    // Overlong forms.
    {"\xC0\xAF", R + R, R + R},
    {"\xC1\xBF", R + R, R + R},
    {"\xE0\x80\x80", R + R + R, R + R + R},
    {"\xE0\x9F\xBF", R + R + R, R + R + R},
    {"\xF0\x8F\xBF\xBF", R + R + R + R, R + R + R + R},
    // UTF-16 surrogates.
    {"\xED\xA0\x80", R + R + R, R + R + R},
    {"\xED\xBF\xBF", R + R + R, R + R + R},
    // Past U+10FFFF.
    {"\xF4\x90\x80\x80", R + R + R + R, R + R + R + R},
    {"\xF5\x80\x80\x80", R + R + R + R, R + R + R + R},
    {"\xFF", R, R},
    // Cut short or out of place: the scan goes on at the next byte.
    {"\x80", R, R},
    {"\xE2\x82"s + "x", R + R + "x", R + R + "x"},
    {"a\xF0\x9F\x98", "a" + R + R + R, "a" + R + R + R},
    {"\xC3("s, R + "(", R + "("},
    {"\xE0\x80\x80\xC3\xA9", R + R + R + "\xC3\xA9", R + R + R + "\xC3\xA9"},
    // Valid UTF-8 that XML does not allow.
    {"\xEF\xBF\xBE", "\xEF\xBF\xBE", R},  // U+FFFE
    {"\xEF\xBF\xBF", "\xEF\xBF\xBF", R},  // U+FFFF
    {"a\x01"s + "b", "a\\u0001b", "a" + R + "b"},
    {"a\0b"s, "a\\u0000b", "a" + R + "b"},
    {"\t\n\r", "\\t\\n\\r", "\t" + R + R},
    // What each format reserves.
    {"<&\"\\>", "<&\\\"\\\\>", "&lt;&amp;&quot;\\&gt;"},
    // Format characters, which could reorder a label: a right-to-left override, an isolate, a
    // byte order mark, a tag.
    {"a\xE2\x80\xAE"
     "b",
     "a\xE2\x80\xAE"
     "b",
     "a" + R + "b"},
    {"\xE2\x81\xA6", "\xE2\x81\xA6", R},
    {"\xEF\xBB\xBF", "\xEF\xBB\xBF", R},
    {"\xF3\xA0\x80\x81", "\xF3\xA0\x80\x81", R},
};

TEST(QmtoolOutput, NamesBecomeValidJsonStrings) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(::testing::PrintToString(c.raw));
        EXPECT_EQ(qmtool::jsonString(c.raw), "\"" + c.json + "\"");
    }
}

TEST(QmtoolOutput, NamesBecomeValidXmlText) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(::testing::PrintToString(c.raw));
        EXPECT_EQ(qmtool::xmlText(c.raw), c.xml);
    }
}

TEST(QmtoolOutput, JsonNumbersAreTheShortestExactForm) {
    const float largestFloat = std::numeric_limits<float>::max();
    EXPECT_EQ(qmtool::jsonNumber(1e-6f), "1e-06");
    EXPECT_EQ(qmtool::jsonNumber(0.1f), "0.1");
    EXPECT_EQ(qmtool::jsonNumber(largestFloat), "3.4028235e+38");
    EXPECT_EQ(qmtool::jsonNumber(-0.0f), "-0");
    EXPECT_EQ(qmtool::jsonNumber(0.1), "0.1");
    EXPECT_EQ(qmtool::jsonNumber(1.0 / 3.0), "0.3333333333333333");
    EXPECT_EQ(qmtool::jsonNumber(2500.0), "2500");
    EXPECT_EQ(qmtool::jsonArray({0.5f, 0.1f}), "[0.5, 0.1]");
}

TEST(QmtoolOutput, NonFiniteJsonNumbersAreNull) {
    EXPECT_EQ(qmtool::jsonNumber(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(qmtool::jsonNumber(std::nanf("")), "null");
}

TEST(QmtoolOutput, WideMatrixNumbersArePrintedWhole) {
    const float largest = std::numeric_limits<float>::max();
    const float m[3][4] = {{1.5f, -0.25f, 0.0f, 123456789.0f},
                           {0x1p100f, -largest, largest, largest},
                           {-1.0f, 1e-8f, 0.5f, -2.5f}};
    std::ostringstream out;
    qmtool::printMatrix(out, m, false);
    EXPECT_EQ(out.str(),
              "|   1.5000000  -0.2500000   0.0000000 |  1.2346e+08 |\n"
              "| 1267650600228229401496703205376.0000000 "
              "-340282346638528859811704183484516925440.0000000 "
              "340282346638528859811704183484516925440.0000000 |  3.4028e+38 |\n"
              "|  -1.0000000   0.0000000   0.5000000 |        -2.5 |\n");
}

qmtool::ScopeSummary scopeWithTotal(const std::string& name, double total) {
    qmtool::ScopeSummary scope;
    scope.name = name;
    scope.count = 1;
    scope.total = scope.mean = total;
    return scope;
}

std::string chartOf(const qmtool::ProfileSummary& summary, std::size_t bars) {
    std::ostringstream out;
    qmtool::writeSummarySvg(out, summary, "report.txt", bars);
    return out.str();
}

struct NumberAttribute {
    std::string name;
    long value;
};

// The attributes of an SVG whose value is a whole number, name="-12", in their order.
std::vector<NumberAttribute> numberAttributes(const std::string& svg) {
    std::vector<NumberAttribute> found;
    const char* const end = svg.data() + svg.size();
    for (std::size_t at = svg.find("=\""); at != std::string::npos; at = svg.find("=\"", at + 1)) {
        std::size_t nameStart = at;
        while (nameStart > 0 && (std::isalnum(static_cast<unsigned char>(svg[nameStart - 1])) ||
                                 svg[nameStart - 1] == '-'))
            --nameStart;
        long value = 0;
        const auto [last, error] = std::from_chars(svg.data() + at + 2, end, value);
        if (error == std::errc() && last != end && *last == '"')
            found.push_back({svg.substr(nameStart, at - nameStart), value});
    }
    return found;
}

// A total that overflowed to infinity (or to NaN, both ways) still gives bars and labels inside
// the picture.
TEST(QmtoolOutput, SvgBarsStayInsideThePicture) {
    const double inf = std::numeric_limits<double>::infinity();
    qmtool::ProfileSummary summary;
    summary.scopes = {scopeWithTotal("overflowed", inf), scopeWithTotal("both ways", std::nan("")),
                      scopeWithTotal("finite", 5.0), scopeWithTotal("negative", -inf)};
    const std::string svg = chartOf(summary, qmtool::kDefaultBarsShown);
    const std::vector<NumberAttribute> attributes = numberAttributes(svg);
    ASSERT_FALSE(attributes.empty());
    ASSERT_EQ(attributes[0].name, "width") << svg;  // the picture's, the first element's
    const long width = attributes[0].value;
    int places = 0;
    for (const NumberAttribute& attribute : attributes) {
        if (attribute.name != "x" && attribute.name != "x1" && attribute.name != "x2" &&
            attribute.name != "width")
            continue;
        ++places;
        EXPECT_GE(attribute.value, 0) << attribute.name;
        EXPECT_LE(attribute.value, width) << attribute.name;
    }
    EXPECT_GT(places, 10);
    EXPECT_NE(svg.find("total time (ms)"), std::string::npos) << svg;
}

// Scopes "scope 0" to "scope 299", with totals from 300 ms down to 1 ms.
qmtool::ProfileSummary threeHundredScopes() {
    qmtool::ProfileSummary summary;
    for (int i = 0; i < 300; ++i) {
        summary.scopes.push_back(scopeWithTotal("scope " + std::to_string(i), 300.0 - i));
    }
    return summary;
}

TEST(QmtoolOutput, SvgShowsOnlyTheFirstBars) {
    const std::string svg = chartOf(threeHundredScopes(), qmtool::kDefaultBarsShown);
    std::size_t bars = 0;
    for (std::size_t at = 0; (at = svg.find("<g>", at)) != std::string::npos; ++at) ++bars;
    EXPECT_EQ(bars, 40u);
    EXPECT_NE(svg.find(">scope 39<"), std::string::npos);
    EXPECT_EQ(svg.find(">scope 40<"), std::string::npos);
}

TEST(QmtoolOutput, SvgSaysHowManyNamesWereLeftOut) {
    const qmtool::ProfileSummary summary = threeHundredScopes();
    const std::string svg = chartOf(summary, qmtool::kDefaultBarsShown);
    EXPECT_NE(svg.find("40 of 300 names shown; 260 left out"), std::string::npos);
    EXPECT_EQ(chartOf(summary, 300).find("left out"), std::string::npos);
}

TEST(QmtoolOutput, SvgTicksEvery100MsUpToTheLargestTotal) {
    const std::string svg = chartOf(threeHundredScopes(), qmtool::kDefaultBarsShown);
    EXPECT_NE(svg.find(">200</text>"), std::string::npos) << svg.substr(svg.size() - 1200);
    EXPECT_NE(svg.find(">300</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">400</text>"), std::string::npos);
}

struct TableNameCase {
    std::string name;
    std::string shown;    // how the table's first cell starts
    std::size_t columns;  // the columns a terminal gives `shown`
};

std::vector<TableNameCase> tableNameCases() {
    std::string cjk;
    for (int i = 0; i < 40; ++i) cjk += "\xE6\x97\xA5";  // U+65E5, two columns each
    std::string cjkCut;
    for (int i = 0; i < 23; ++i) cjkCut += "\xE6\x97\xA5";
    const std::string ellipsis = "\xE2\x80\xA6";
    return {
        {"Update", "Update", 6},
        {"\xC3\x9Cn\xC3\xAF"
         "c\xC3\xB6"
         "d\xC3\xA9 scope \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
         "\xC3\x9Cn\xC3\xAF"
         "c\xC3\xB6"
         "d\xC3\xA9 scope \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
         20},
        {"e\xCC\x81", "e\xCC\x81", 1},  // e and a combining acute accent
        {"esc\x1B[31m", "esc\\x1B[31m", 11},
        {"tab\tnul\0"s, "tab\\tnul\\x00", 12},
        {"c1\xC2\x9B", "c1\\u009B", 8},
        {"bad\xFF", "bad\\xFF", 7},
        // Format characters: bidirectional controls and the rest of their category.
        {"rlo\xE2\x80\xAEtxt.exe", "rlo\\u202Etxt.exe", 16},  // U+202E
        {"lre\xE2\x80\xAA", "lre\\u202A", 9},                 // U+202A
        {"pdi\xE2\x81\xA9", "pdi\\u2069", 9},                 // U+2069
        {"zwj\xE2\x80\x8D", "zwj\\u200D", 9},                 // U+200D
        {"shy\xC2\xAD", "shy\\u00AD", 9},                     // U+00AD
        {"tag\xF3\xA0\x80\x81", "tag\\U000E0001", 13},        // U+E0001
        {"ok\xE2\x80\x90", "ok\xE2\x80\x90", 3},              // U+2010, a hyphen
        {std::string(300, 'a'), std::string(47, 'a') + ellipsis, 48},
        {cjk, cjkCut + ellipsis, 47},
    };
}

// The summary table of one scope per case, in the cases' order: its heading, then its rows.
std::vector<std::string> tableOf(const std::vector<TableNameCase>& cases) {
    qmtool::ProfileSummary summary;
    for (const TableNameCase& c : cases) {
        qmtool::ScopeSummary scope;
        scope.name = c.name;
        scope.count = 1;
        summary.scopes.push_back(scope);
    }
    std::ostringstream out;
    qmtool::printSummaryTable(out, summary);
    std::istringstream text(out.str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

TEST(QmtoolOutput, TableNamesAreEscapedAndCut) {
    const std::vector<TableNameCase> cases = tableNameCases();
    const std::vector<std::string> lines = tableOf(cases);
    ASSERT_EQ(lines.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(::testing::PrintToString(cases[i].name));
        EXPECT_EQ(lines[i + 1].rfind(cases[i].shown, 0), 0u) << lines[i + 1];
    }
}

// Each row's count ends in the same terminal column as the heading's, whatever the name holds.
TEST(QmtoolOutput, TableColumnsAlignInATerminal) {
    const std::vector<TableNameCase> cases = tableNameCases();
    const std::vector<std::string> lines = tableOf(cases);
    ASSERT_EQ(lines.size(), cases.size() + 1);
    const std::size_t countEnd = lines[0].find("count") + 5;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TableNameCase& c = cases[i];
        const std::string& row = lines[i + 1];
        SCOPED_TRACE(::testing::PrintToString(c.name));
        ASSERT_EQ(row.rfind(c.shown, 0), 0u) << row;
        // What follows the name is ASCII: spaces, then the count 1.
        const std::size_t countEndInRest = row.find('1', c.shown.size()) + 1 - c.shown.size();
        EXPECT_EQ(c.columns + countEndInRest, countEnd) << row;
    }
}

}  // namespace

namespace {

std::string toCharsFixed(double value, int decimals) {
    char text[400];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, written.ptr);
}

struct NumberCase {
    double value;
    int decimals;
    std::string text;
};

// Below a million the fixed form, correctly rounded; from there the exponent form.
TEST(QmtoolOutput, TableNumbersAreShortAndRoundedRight) {
    const NumberCase cases[] = {
        {0.0, 3, "0.000"},
        {-0.0, 3, "-0.000"},
        {-0.0001, 3, "-0.000"},
        {0.0005, 3, "0.001"},  // a little above one half in binary
        {1.0005, 3, "1.000"},  // a little below
        {0.25, 1, "0.2"},      // ties, to even
        {0.75, 1, "0.8"},
        {999999.9994, 3, "999999.999"},
        {999999.9996, 3, "1.000e+06"},
        {1e6, 3, "1.000e+06"},
        {-1.7976931348623157e308, 3, "-1.798e+308"},
        {4.9e-324, 3, "0.000"},
        {23.1251, 3, "23.125"},
        {HUGE_VAL, 3, "inf"},
        {-HUGE_VAL, 3, "-inf"},
        {std::nan(""), 3, "nan"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(qmtool::shortNumber(c.value, c.decimals), c.text);
        const std::size_t length = qmtool::shortNumberLength(c.value, c.decimals);
        EXPECT_GE(length, c.text.size());
        EXPECT_LE(length, c.text.size() + 1);
    }
    // Against the correctly rounded fixed form, over magnitudes from 1e-4 to 1e6.
    std::mt19937_64 random(6);
    std::uniform_real_distribution<double> exponent(-4.0, 6.0);
    for (int i = 0; i < 100000; ++i) {
        const double value = (i % 2 ? -1 : 1) * std::pow(10.0, exponent(random));
        const int decimals = i % 3 == 0 ? 1 : 3;
        const std::string text = qmtool::shortNumber(value, decimals);
        if (text.find('e') != std::string::npos) continue;
        ASSERT_EQ(text, toCharsFixed(value, decimals)) << value;
    }
}

// Every row of the table is as wide as its heading, whatever size the times are.
TEST(QmtoolOutput, TimesOfEverySizeFitTheirColumn) {
    qmtool::ProfileSummary summary;
    const double sizes[] = {1.7976931348623157e308, -1e300, 999999.9996, 1e-320, -0.0, 12.5};
    for (double size : sizes) {
        qmtool::ScopeSummary scope = scopeWithTotal("s", size);
        scope.min = scope.p50 = scope.p95 = scope.p99 = scope.max = scope.stddev = size;
        scope.percent = size;
        summary.scopes.push_back(scope);
    }
    std::ostringstream out;
    qmtool::printSummaryTable(out, summary);
    std::istringstream text(out.str());
    std::string heading;
    std::getline(text, heading);
    // "µs" is two bytes for one column.
    const auto columns = [](const std::string& line) {
        std::size_t n = 0;
        for (unsigned char c : line) n += (c & 0xC0) != 0x80;
        return n;
    };
    int rows = 0;
    for (std::string line; std::getline(text, line); ++rows) {
        EXPECT_EQ(columns(line), columns(heading)) << line;
        EXPECT_LE(line.size(), 160u) << line;
    }
    EXPECT_EQ(rows, 6);
}

// The SVG labels a bar with the table's units and digits.
TEST(QmtoolOutput, SvgGivesTimesInTheTableUnits) {
    qmtool::ProfileSummary summary;
    summary.scopes = {scopeWithTotal("slow", 1500.0), scopeWithTotal("fast", 0.0231251)};
    summary.scopes[0].mean = 0.5;
    std::ostringstream table;
    qmtool::printSummaryTable(table, summary);
    EXPECT_NE(table.str().find("total s  mean \xC2\xB5s"), std::string::npos) << table.str();
    EXPECT_NE(table.str().find("0.000   23.125"), std::string::npos) << table.str();
    const std::string svg = chartOf(summary, qmtool::kDefaultBarsShown);
    EXPECT_NE(svg.find(">1.500 s, count 1, mean 500.000 \xC2\xB5s<"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">0.000 s, count 1, mean 23.125 \xC2\xB5s<"), std::string::npos) << svg;
    EXPECT_NE(svg.find("total time (s)"), std::string::npos);
}

}  // namespace
