// The report's lines, formatted into one buffer, against what a stream writes for the same
// record: name, " : ", the milliseconds by the stream's default formatting, '\n'; and the lines
// read back as qmtool and the tests read them.
#include <QuellmoorCommon/profile/Profile.h>
#include <QuellmoorCommon/profile/detail/report_line.h>
#include <QuellmoorCommon/profile/detail/report_lines.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string streamLine(const QMProfileScopeData& record) {
    std::ostringstream line;
    const double milliseconds = record.duration * 1000.0;
#if defined(_WIN32)
    // MinGW-w64's stream drops a NaN's sign; the report keeps it, as glibc's stream does.
    if (std::isnan(milliseconds) && std::signbit(milliseconds)) {
        line << record.name << " : -nan\n";
        return line.str();
    }
#endif
    line << record.name << " : " << milliseconds << '\n';
    return line.str();
}

QMProfileScopeData recordLasting(double seconds) {
    QMProfileScopeData record("r");
    record.duration = seconds;
    return record;
}

double fromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Each record's line, formatted alone, and its length as the save counts it.
void expectLikeTheStream(QMProfileScopeData record) {
    std::string text;
    quellmoor::formatReportLines({&record}, text);
    EXPECT_EQ(text, streamLine(record));
    EXPECT_EQ(quellmoor::reportLineLength(record.name, record.duration), text.size());

    // Read back: the name whole, and the number the digits say, as strtod reads them.
    std::string_view name;
    double milliseconds = 0.0;
    ASSERT_TRUE(quellmoor::parseReportLine(std::string_view(text).substr(0, text.size() - 1), name,
                                           milliseconds))
        << text;
    EXPECT_EQ(name, record.name);
    const double written = std::strtod(text.c_str() + record.name.size() + 3, nullptr);
    if (std::isnan(written)) {
        EXPECT_TRUE(std::isnan(milliseconds)) << text;
    } else {
        EXPECT_EQ(milliseconds, written) << text;
    }
}

TEST(ReportLines, EdgeValuesAreWrittenAsTheStreamWritesThem) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const double milliseconds[] = {12.34567,
                                   2500,
                                   0,
                                   -4,
                                   0.00012,
                                   1e-05,
                                   1.2345678e6,  // the examples
                                   1e-7,
                                   0.0001,
                                   0.000099999949,
                                   123456.7,
                                   999999.5,
                                   999999.4,
                                   1e21,
                                   1e22,
                                   100000,
                                   1e6,
                                   0.1,
                                   1.5,
                                   9.999995,
                                   9.9999949,
                                   -0.0,
                                   1e-300,
                                   1e300,
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::min(),
                                   std::numeric_limits<double>::denorm_min(),
                                   fromBits(0x000FFFFFFFFFFFFFULL),
                                   kInfinity,
                                   -kInfinity,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   -std::numeric_limits<double>::quiet_NaN()};
    for (const double value : milliseconds) {
        SCOPED_TRACE(value);
        // Exact seconds for the milliseconds would need a division; the stream's side gets the
        // same product, so every value is checked as it is written.
        expectLikeTheStream(recordLasting(value / 1000.0));
    }
    // Durations whose milliseconds are denormal, or overflow to infinity.
    for (const double seconds : {fromBits(1), fromBits(0x0000000000100000ULL), 1e306,
                                 std::numeric_limits<double>::max(), -1e306}) {
        SCOPED_TRACE(seconds);
        expectLikeTheStream(recordLasting(seconds));
    }
}

TEST(ReportLines, RandomDoublesAreWrittenAsTheStreamWritesThem) {
    std::mt19937_64 bits(20261224);
    for (int i = 0; i < 200000; ++i) {
        QMProfileScopeData record = recordLasting(fromBits(bits()));
        std::string text;
        quellmoor::formatReportLines({&record}, text);
        ASSERT_EQ(text, streamLine(record)) << "bits " << std::hex << record.duration;
    }
}

// Seconds whose milliseconds, as the line computes them, are `milliseconds` where a neighbour of
// the quotient gives them exactly, else the quotient.
double secondsGiving(double milliseconds) {
    const double quotient = milliseconds / 1000.0;
    double below = quotient, above = quotient;
    for (int step = 0; step < 4; ++step) {
        if (below * 1000.0 == milliseconds) return below;
        if (above * 1000.0 == milliseconds) return above;
        below = std::nextafter(below, -std::numeric_limits<double>::infinity());
        above = std::nextafter(above, std::numeric_limits<double>::infinity());
    }
    return quotient;
}

// The quick writer rounds six digits from one scaling; these are the values where a rounding or
// a form could go wrong: digits a hair either side of a half (exact halves among them, as
// 100001.5), of the carry to a seventh digit, and of each power of ten, at every exponent the
// quick writer takes and one beyond, and random values of every one of those exponents.
TEST(ReportLines, ValuesAtEveryRoundingBoundaryAreWrittenAsTheStreamWritesThem) {
    std::mt19937_64 random(20261225);
    std::vector<double> values;
    const auto withNeighbours = [&values](double value) {
        double below = value, above = value;
        values.push_back(value);
        for (int step = 0; step < 3; ++step) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, std::numeric_limits<double>::infinity());
            values.push_back(below);
            values.push_back(above);
        }
    };
    for (int exponent = -19; exponent <= 29; ++exponent) {
        const double unit = std::pow(10.0, exponent - 5);  // of the sixth digit
        withNeighbours(std::pow(10.0, exponent));
        withNeighbours(999999.5 * unit);
        withNeighbours(99999.5 * unit * 10.0);
        for (int i = 0; i < 40; ++i) {
            const double digits = static_cast<double>(100000 + random() % 900000);
            withNeighbours((digits + 0.5) * unit);
            withNeighbours(digits * unit);
            values.push_back(std::ldexp(1.0 + static_cast<double>(random() >> 11) * 0x1p-53,
                                        static_cast<int>(std::ilogb(unit)) + 17));
        }
    }
    for (const double value : {100000.5, 100001.5, 999998.5, 123456.5, 0.5, 2.5, 1e-5 * 0.5}) {
        withNeighbours(value);
    }
    for (const double milliseconds : values) {
        for (const double signed_ : {milliseconds, -milliseconds}) {
            QMProfileScopeData record = recordLasting(secondsGiving(signed_));
            std::string text;
            quellmoor::formatReportLines({&record}, text);
            ASSERT_EQ(text, streamLine(record)) << "seconds " << std::hexfloat << record.duration;
        }
    }
}

TEST(ReportLines, RecordsFollowEachOtherInOneText) {
    std::vector<QMProfileScopeData> records{recordLasting(0.01234567), recordLasting(-0.004)};
    records.push_back(QMProfileScopeData(""));
    records.push_back(QMProfileScopeData("a : b\nc"));
    records.push_back(QMProfileScopeData(std::string(5000, 'n')));
    std::vector<QMProfileScopeData*> pointers;
    std::string expected;
    for (QMProfileScopeData& record : records) {
        pointers.push_back(&record);
        expected += streamLine(record);
    }
    std::string text = "replaced";
    quellmoor::formatReportLines(pointers, text);
    EXPECT_EQ(text, expected);

    quellmoor::formatReportLines({}, text);
    EXPECT_EQ(text, "");
}

struct ReadCase {
    const char* line;  // without its line end
    bool read;
    const char* name;
    double milliseconds;
};

TEST(ReportLines, ALineIsReadUpToItsLastSeparatorAndMustEndInANumber) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const ReadCase cases[] = {
        {"a : 1", true, "a", 1.0},
        {"a : b : 2.5", true, "a : b", 2.5},  // the last separator splits
        {" : 3", true, "", 3.0},              // an empty name
        {" :  : 3", true, " : ", 3.0},
        {"a : -0.5", true, "a", -0.5},
        {"a : 1.23457e+06", true, "a", 1.23457e6},
        {"a : 1e-05", true, "a", 1e-05},
        {"a : inf", true, "a", kInfinity},
        {"a : -inf", true, "a", -kInfinity},
        {"", false, "", 0.0},
        {"a", false, "", 0.0},
        {"a : ", false, "", 0.0},  // a line cut after its separator
        {"a :1", false, "", 0.0},
        {"a: 1", false, "", 0.0},
        {"a : 6e-", false, "", 0.0},  // cut inside its number
        {"a : 1x", false, "", 0.0},
        {"a : 1 ", false, "", 0.0},
        {"a :  1", false, "", 0.0},
        {"a : +1", false, "", 0.0},
        {"a : 1 : x", false, "", 0.0},
        {"a : 1\r", false, "", 0.0},  // the caller takes a CR off
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::string_view name = "untouched";
        double milliseconds = 7.0;
        ASSERT_EQ(quellmoor::parseReportLine(c.line, name, milliseconds), c.read);
        if (c.read) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(milliseconds, c.milliseconds);
        } else {
            EXPECT_EQ(name, "untouched");
            EXPECT_EQ(milliseconds, 7.0);
        }
    }
    std::string_view name;
    double milliseconds = 0.0;
    ASSERT_TRUE(quellmoor::parseReportLine("a : nan", name, milliseconds));
    EXPECT_TRUE(std::isnan(milliseconds));
}

}  // namespace
