// Debug carries no state, so its assignments change nothing.
#include <QuellmoorCommon/debug/Debug.h>

Debug& Debug::operator=(const Debug&) { return *this; }

Debug& Debug::operator=(Debug&&) noexcept { return *this; }
