// The work of qmtool euler, ypr, identify and quat, on the options their command line gave.
#pragma once

#include <string>
#include <vector>

namespace qmtool {

struct MathOptions {
    std::string order;
    std::vector<std::string> angles;
    std::vector<std::string> translation;
    std::vector<std::string> matrix;
    std::string file;  // matrices to decompose in one batch; "-" for standard input
    std::string tolerance = "1e-06";
    bool json = false;
};

void runEuler(const MathOptions& options);
void runYawPitchRoll(const MathOptions& options);
void runIdentify(const MathOptions& options);
void runQuaternion(const MathOptions& options);

}  // namespace qmtool
