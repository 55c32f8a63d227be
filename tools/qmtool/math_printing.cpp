/*
 * Formats matrices, triples and single floats for people or as JSON, and turns what IdentifyM34
 * reports into letters. The text forms pass each float through withoutNegativeZero before
 * snprintf; the JSON form hands the raw values to jsonArray. Nothing is kept between calls.
 */
#include "math_printing.h"

#include <QuellmoorCommon/QuellmoorCommon.h>

#include <cstdio>

#include "json_writer.h"

namespace qmtool {

// -0 compares equal to 0 and so takes the literal; NaN equals nothing and passes through
// unchanged.
float withoutNegativeZero(float value) { return value == 0.0f ? 0.0f : value; }

void printMatrix(std::ostream& out, const float (&m)[3][4], bool json) {
    if (json) {
        out << "{\"matrix\": [";
        for (int r = 0; r < 3; ++r) {
            out << (r ? ", " : "") << jsonArray({m[r][0], m[r][1], m[r][2], m[r][3]});
        }
        out << "]}\n";
        return;
    }
    for (int r = 0; r < 3; ++r) {
        const float row[4] = {withoutNegativeZero(m[r][0]), withoutNegativeZero(m[r][1]),
                              withoutNegativeZero(m[r][2]), withoutNegativeZero(m[r][3])};
        // %f has no upper bound on its width: size the row by what snprintf says it needs.
        const char* format = "| %11.7f %11.7f %11.7f | %11.5g |\n";
        const int length = std::snprintf(nullptr, 0, format, row[0], row[1], row[2], row[3]);
        std::string line(static_cast<std::size_t>(length), '\0');
        // The extra 1 is for the terminating null, which the length from the first call leaves
        // out.
        std::snprintf(line.data(), line.size() + 1, format, row[0], row[1], row[2], row[3]);
        out << line;
    }
}

void printTriple(std::ostream& out, const char* label, float a, float b, float c) {
    // A %.9g float needs at most 15 characters, as in -1.23456789e-38, so short labels leave ample
    // room.
    char line[128];
    std::snprintf(line, sizeof line, "%-14s %.9g %.9g %.9g\n", label, withoutNegativeZero(a),
                  withoutNegativeZero(b), withoutNegativeZero(c));
    out << line;
}

std::string readable(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", withoutNegativeZero(value));
    return text;
}

std::string identifiedOrder(const float (&m)[3][4], float tolerance) {
    // A mark that is none of the axis ids: if order[0] still holds it after the call, no sequence
    // was found.
    const auto unset = static_cast<MatrixRotationEulerID>(-1);
    MatrixRotationEulerID order[3] = {unset, unset, unset};
    MatrixRotationAxisID axes[3] = {AxisX, AxisY, AxisZ};
    IdentifyM34(m, order, axes, tolerance);
    if (order[0] == unset) return "";
    std::string letters;
    for (MatrixRotationEulerID id : order) {
        letters += id == EulerRotX ? 'X' : id == EulerRotY ? 'Y' : id == EulerRotZ ? 'Z' : '-';
    }
    return letters;
}

}  // namespace qmtool
