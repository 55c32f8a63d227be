#include "time_units.h"

#include <cmath>
#include <cstdio>

namespace qmtool {

TimeUnit unitFor(const std::vector<double>& milliseconds) {
    double largest = 0.0;
    for (double value : milliseconds) {
        if (std::isfinite(value)) largest = std::fmax(largest, std::fabs(value));
    }
    if (largest == 0.0) return {"ms", 1.0};
    if (largest < 1e-3) return {"ns", 1e6};
    if (largest < 1.0) return {"\xC2\xB5s", 1e3};
    if (largest < 1e3) return {"ms", 1.0};
    return {"s", 1e-3};
}

std::string inUnit(double milliseconds, const TimeUnit& unit, int decimals) {
    if (std::isnan(milliseconds)) return "nan";
    if (std::isinf(milliseconds)) return milliseconds > 0 ? "inf" : "-inf";
    // %f of a huge value is long, but bounded: size it by what snprintf says it needs.
    const double value = milliseconds * unit.perMillisecond;
    const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, value);
    return text;
}

}  // namespace qmtool
