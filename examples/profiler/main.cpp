// Times a small simulation with the profiling macros, saves the records and says how to read
// them back. Build with -DQUELLMOOR_PROFILE=0 and the macros cost nothing.
#include <QuellmoorCommon/QuellmoorCommon.h>

#include <cmath>
#include <cstdio>

namespace {

double integrate(int steps) {
    QMPROFILE_FUNCTION();  // a record named "{anonymous}::integrate" (GCC)
    double sum = 0.0;
    for (int i = 0; i < steps; ++i) sum += std::sin(0.001 * i);
    return sum;
}

double simulateFrame(int frame) {
    QMPROFILE_SCOPE("frame");
    double result = integrate(1000 + frame);
    {
        QMPROFILE_SCOPE("frame: collisions");
        result += integrate(200);
    }
    return result;
}

}  // namespace

int main() {
    double total = 0.0;
    {
        QMProfileScope run("whole run");  // the class the macros stand for
        for (int frame = 0; frame < 100; ++frame) total += simulateFrame(frame);
    }
    QMPROFILE_SAVE();  // append the records to the report, as before unloading the library
#if defined(_WIN32)
    const char* report = "d:\\qmprofile.txt";
#else
    const char* report = "qmprofile.txt";
#endif
    std::printf("simulated 100 frames (result %.3f); the records are in %s\n", total, report);
    std::printf("read them with: qmtool profile summary %s\n", report);
    return 0;
}
