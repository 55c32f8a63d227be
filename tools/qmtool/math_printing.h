// Readable and JSON forms of transform-math results, shared by the math commands and the demo.
#pragma once

#include <ostream>
#include <string>

namespace qmtool {

// People read -0 as 0, and it equals 0: the human forms print 0 for it; JSON keeps the sign.
float withoutNegativeZero(float value);

void printMatrix(std::ostream& out, const float (&m)[3][4], bool json);
void printTriple(std::ostream& out, const char* label, float a, float b, float c);

// A float as people read it: nine significant digits, enough to give back the same float.
std::string readable(float value);

// The removal sequence IdentifyM34 finds, as letters ("XZY", "-" for none), or "" when none.
std::string identifiedOrder(const float (&m)[3][4], float tolerance);

}  // namespace qmtool
