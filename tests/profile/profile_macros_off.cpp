// Built with QUELLMOOR_PROFILE=0: the macros must expand to nothing, so that even a name that
// is declared nowhere compiles and nothing is timed.
#include <QuellmoorCommon/profile/Profile.h>

#if QUELLMOOR_PROFILE
#error "this file must be built with QUELLMOOR_PROFILE=0"
#endif

int workProfiledWithTheSwitchOff() {
    QMPROFILE_FUNCTION();
    QMPROFILE_SCOPE(aNameDeclaredNowhere);
    int work = 0;
    for (int i = 0; i < 3; ++i) {
        QMPROFILE_SCOPE("loop");
        ++work;
    }
    return work;
}
