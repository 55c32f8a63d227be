// qmtool euler, ypr, identify and quat: the transform math on numbers from the command line; their
// options are set up in math_command_line.cpp.
#include <QuellmoorCommon/QuellmoorCommon.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "json_writer.h"
#include "math_commands.h"
#include "math_printing.h"
#include "number_parsing.h"
#include "usage_error.h"

namespace qmtool {
namespace {

// Token i goes to row i / 4, column i % 4: token 7, the eighth number, lands in m[1][3].
// parseFloats has already refused any count but 12, so each element is set.
void readMatrix(const std::vector<std::string>& tokens, M34& m) {
    const std::vector<float> values = parseFloats(tokens, 12, "--matrix");
    for (int i = 0; i < 12; ++i) m[i / 4][i % 4] = values[i];
}

void readTranslation(const std::vector<std::string>& tokens, float (&t)[3]) {
    // Zeros first, because a translation that was not given means (0, 0, 0) and returns on the
    // next line.
    t[0] = t[1] = t[2] = 0.0f;
    if (tokens.empty()) return;
    const std::vector<float> values = parseFloats(tokens, 3, "--translation");
    for (int i = 0; i < 3; ++i) t[i] = values[i];
}

// Takes either case. Any other letter throws, so callers need no check of the result.
MatrixRotationEulerID axisOfLetter(char letter) {
    switch (letter) {
        case 'X':
        case 'x':
            return EulerRotX;
        case 'Y':
        case 'y':
            return EulerRotY;
        case 'Z':
        case 'z':
            return EulerRotZ;
        default:
            throw UsageError(std::string("axis '") + letter + "' is not one of X, Y, Z");
    }
}

// ZXY becomes {EulerRotZ, EulerRotX, EulerRotY}, the order in which the angles are matched to
// axes. Only the number of letters and each letter are checked here; a repeated axis such as XYX
// is passed on.
void readOrder(const std::string& letters, MatrixRotationEulerID (&order)[3]) {
    if (letters.size() != 3) {
        throw UsageError("--order takes three axis letters such as ZXY, got '" + letters + "'");
    }
    // The length check above keeps letters[i] inside the string and fills all three entries.
    for (int i = 0; i < 3; ++i) order[i] = axisOfLetter(letters[i]);
}

// Run first by runEuler and runYawPitchRoll. Both rely on it: once --angles and --file are ruled
// out, they read --matrix without asking whether it was given.
void composeOrDecomposeCheck(const MathOptions& options) {
    // Each test adds 0 or 1, so given is the number of inputs chosen: --angles with --file makes 2
    // and is refused, none makes 0 and gets the other wording.
    const int given = !options.angles.empty() + !options.matrix.empty() + !options.file.empty();
    if (given != 1) {
        throw UsageError(std::string(given == 0 ? "give one of" : "give only one of") +
                         " --angles, --matrix or --file");
    }
    // Exactly one input is known to be given here, so empty angles mean that a matrix or a file is
    // to be decomposed, and a translation would have nothing to act on.
    if (options.angles.empty() && !options.translation.empty()) {
        throw UsageError("--translation goes with composing, not with --matrix or --file");
    }
}

// The whole file, or throws the reason it cannot be read (a directory opens, then fails to read).
std::string readWholeFile(const std::string& path) {
    // The deleter closes the file on each way out, the throw below included. unique_ptr does not
    // call it for a null pointer, so a failed open is not closed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) throw UsageError("cannot read '" + path + "': " + std::strerror(errno));
    std::string text;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    // Without this a file that fails halfway would pass for a shorter one.
    if (std::ferror(file.get())) {
        throw UsageError("cannot read '" + path + "': " + std::strerror(errno));
    }
    return text;
}

// The matrices of a file, one a line as 12 numbers row by row; blank lines and lines that start
// with # are skipped.
std::vector<std::array<float, 12>> readMatrixFile(const std::string& path) {
    // A named file is read whole before any line is parsed, so a read failure throws its reason
    // instead of looking like the end of input. For "-" this stream stays empty and std::cin is
    // read instead.
    std::istringstream file(path == "-" ? std::string() : readWholeFile(path));
    std::istream& in = path == "-" ? std::cin : file;
    std::vector<std::array<float, 12>> matrices;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::vector<std::string> tokens;
        // Splitting on white space accepts tabs and repeated spaces, and drops the carriage return
        // of a Windows line ending.
        for (std::string word; words >> word;) tokens.push_back(word);
        // The empty test must come first, as tokens[0] needs a token. Blanks before # are allowed;
        // a # after the numbers is not a comment and makes the count wrong.
        if (tokens.empty() || tokens[0][0] == '#') continue;
        // One bad line throws and ends the whole batch. Nothing has been printed by then, because
        // the callers print after all matrices are converted.
        const std::vector<float> values =
            parseFloats(tokens, 12,
                        (path == "-" ? std::string("standard input") : "'" + path + "'") +
                            " line " + std::to_string(number));
        std::array<float, 12>& m = matrices.emplace_back();
        for (int i = 0; i < 12; ++i) m[i] = values[i];
    }
    return matrices;
}

// Lets the batch functions read the rows in place, without a copy. The result points into rows, so
// it is valid only while that vector lives and is not resized. The row-by-row order of the file
// matches m[row][column].
const M34* matricesOf(const std::vector<std::array<float, 12>>& rows) {
    static_assert(sizeof(std::array<float, 12>) == sizeof(M34), "a row is one M34");
    return reinterpret_cast<const M34*>(rows.data());
}

// One line of six numbers per matrix, or a JSON array of one object per matrix.
void printBatch(const char* first, const char* second, const char* third,
                const std::vector<std::array<float, 6>>& results, bool json) {
    // Each result holds three angles, then x, y, z. With no matrices the text form prints nothing,
    // while JSON still prints a valid empty array.
    if (!json) {
        for (const std::array<float, 6>& r : results) {
            for (std::size_t i = 0; i < r.size(); ++i)
                std::cout << (i ? " " : "") << readable(r[i]);
            std::cout << '\n';
        }
        return;
    }
    std::cout << '[';
    for (std::size_t i = 0; i < results.size(); ++i) {
        const std::array<float, 6>& r = results[i];
        // The separator goes before each object but the first, so no comma trails, which JSON
        // would not allow.
        std::cout << (i ? ",\n " : "")
                  << JsonObject()
                         .add(first, jsonNumber(r[0]))
                         .add(second, jsonNumber(r[1]))
                         .add(third, jsonNumber(r[2]))
                         .add("translation", jsonArray({r[3], r[4], r[5]}))
                         .str();
    }
    std::cout << "]\n";
}

}  // namespace

// Composes from --angles, or decomposes a --file in one batch or a single --matrix. The order is
// read before the input is chosen because all three need it, so a bad --order is reported ahead of
// a bad number.
void runEuler(const MathOptions& options) {
    composeOrDecomposeCheck(options);
    MatrixRotationEulerID order[3];
    readOrder(options.order, order);
    if (!options.angles.empty()) {
        const std::vector<float> values = parseFloats(options.angles, 3, "--angles");
        float angles[3] = {values[0], values[1], values[2]};
        float t[3];
        readTranslation(options.translation, t);
        M34 m;
        EulerXYZToM34(angles, t[0], t[1], t[2], m, order);
        printMatrix(std::cout, m, options.json);
        return;
    }
    if (!options.file.empty()) {
        const std::vector<std::array<float, 12>> matrices = readMatrixFile(options.file);
        const std::size_t count = matrices.size();
        // The angles lie in one flat array, three per matrix: those of matrix 2 are angles[6] to
        // angles[8], beside x[2], y[2] and z[2]. The call below views it as rows of three floats.
        std::vector<float> angles(3 * count, 0.0f), x(count), y(count), z(count);
        M34ToEulerXYZ(reinterpret_cast<float(*)[3]>(angles.data()), x.data(), y.data(), z.data(),
                      matricesOf(matrices), order, count);
        // Gathers the separate arrays into one row of six per matrix, the form printBatch takes.
        std::vector<std::array<float, 6>> results(count);
        for (std::size_t i = 0; i < count; ++i)
            results[i] = {angles[3 * i], angles[3 * i + 1], angles[3 * i + 2], x[i], y[i], z[i]};
        printBatch("angle0", "angle1", "angle2", results, options.json);
        return;
    }
    M34 m;
    readMatrix(options.matrix, m);
    float angles[3] = {0.0f, 0.0f, 0.0f};
    float x, y, z;
    M34ToEulerXYZ(angles, x, y, z, m, order);
    if (options.json) {
        // The order is echoed as it was typed, so zxy stays in lower case.
        std::cout << JsonObject()
                         .add("order", jsonString(options.order))
                         .add("angles", jsonArray({angles[0], angles[1], angles[2]}))
                         .add("translation", jsonArray({x, y, z}))
                         .str()
                  << '\n';
    } else {
        std::cout << "order        " << options.order << '\n';
        printTriple(std::cout, "angles", angles[0], angles[1], angles[2]);
        printTriple(std::cout, "translation", x, y, z);
    }
}

// Same three paths as runEuler, but with no --order: the library functions called here take none.
void runYawPitchRoll(const MathOptions& options) {
    composeOrDecomposeCheck(options);
    if (!options.angles.empty()) {
        const std::vector<float> ypr = parseFloats(options.angles, 3, "--angles");
        float t[3];
        readTranslation(options.translation, t);
        M34 m;
        YPRXYZToM34(ypr[0], ypr[1], ypr[2], t[0], t[1], t[2], m);
        printMatrix(std::cout, m, options.json);
        return;
    }
    if (!options.file.empty()) {
        const std::vector<std::array<float, 12>> matrices = readMatrixFile(options.file);
        const std::size_t count = matrices.size();
        // One array per quantity, as the batch function wants them: yaw, pitch, roll, x, y, z.
        // They are resized before data() is taken, since resizing later could move them.
        std::vector<float> v[6];
        for (std::vector<float>& values : v) values.resize(count);
        M34ToYPRXYZ(v[0].data(), v[1].data(), v[2].data(), v[3].data(), v[4].data(), v[5].data(),
                    matricesOf(matrices), count);
        std::vector<std::array<float, 6>> results(count);
        for (std::size_t i = 0; i < count; ++i)
            results[i] = {v[0][i], v[1][i], v[2][i], v[3][i], v[4][i], v[5][i]};
        printBatch("yaw", "pitch", "roll", results, options.json);
        return;
    }
    M34 m;
    readMatrix(options.matrix, m);
    float yaw, pitch, roll, x, y, z;
    M34ToYPRXYZ(yaw, pitch, roll, x, y, z, m);
    if (options.json) {
        std::cout << JsonObject()
                         .add("yaw", jsonNumber(yaw))
                         .add("pitch", jsonNumber(pitch))
                         .add("roll", jsonNumber(roll))
                         .add("translation", jsonArray({x, y, z}))
                         .str()
                  << '\n';
    } else {
        printTriple(std::cout, "yaw pitch roll", yaw, pitch, roll);
        printTriple(std::cout, "translation", x, y, z);
    }
}

void runIdentify(const MathOptions& options) {
    const float tolerance = parseFloat(options.tolerance, "--tolerance");
    // No distance is below a negative or NaN tolerance: it would answer "none" for every matrix.
    if (std::isnan(tolerance) || tolerance < 0.0f) {
        // Zero and infinity both pass: 0 is a valid bound, and "inf" parses as a float that is
        // neither NaN nor negative.
        throw UsageError("--tolerance takes 0 or more, got " + readable(tolerance));
    }
    M34 m;
    readMatrix(options.matrix, m);
    const std::string found = identifiedOrder(m, tolerance);
    if (options.json) {
        // No sequence is the bare JSON null, not the string "null", so a script can tell it from
        // an order. Only a found order goes through jsonString for its quotes.
        std::cout << JsonObject()
                         .add("order", found.empty() ? "null" : jsonString(found))
                         .add("tolerance", jsonNumber(tolerance))
                         .str()
                  << '\n';
    } else if (found.empty()) {
        std::cout << "no removal sequence within tolerance " << readable(tolerance) << '\n';
    } else {
        std::cout << "removal sequence " << found << " (first removed first; - removes nothing)\n";
    }
}

// The matrix is the only input and the parser requires it, so no check of the choice of input is
// needed.
void runQuaternion(const MathOptions& options) {
    M34 m;
    readMatrix(options.matrix, m);
    const DirectX::XMFLOAT4 q = M34ToQuaternion(m);
    if (options.json) {
        std::cout << JsonObject()
                         .add("x", jsonNumber(q.x))
                         .add("y", jsonNumber(q.y))
                         .add("z", jsonNumber(q.z))
                         .add("w", jsonNumber(q.w))
                         .str()
                  << '\n';
    } else {
        std::cout << "quaternion (x, y, z, w) = (" << readable(q.x) << ", " << readable(q.y) << ", "
                  << readable(q.z) << ", " << readable(q.w) << ")\n";
    }
}

}  // namespace qmtool
