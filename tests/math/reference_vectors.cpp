// Writes the reference data of the transform tests (data/transform.txt) from the real DirectXMath
// and the C runtime: the transform math in its plain form (full_product_reference.cpp, and the
// quaternion of quaternion_reference.cpp) over a table of chosen cases and seeded random ones, the
// same file on every run.
//
//     quellmoor_reference_vectors OUTPUT
#include "reference_vectors_support.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    using namespace quellmoor::reference_vectors;
    Writer out;
    Draws draw(20261223u);
    writeSinesCosines(out, draw);
    writeProducts(out, draw);
    writeConversions(out, draw);
    writeQuaternions(out, draw);
    writeRotations(out, draw);
    writeUnrotations(out, draw);
    writeCompositions(out, draw);
    writeDecompositions(out, draw);
    writeIdentifications(out, draw);
    writeYawPitchRollCompositions(out, draw);
    writeYawPitchRollDecompositions(out, draw);
    if (!out.save(argv[1])) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
