// Debug::Log in the default build: every message is dropped unread.
#include <QuellmoorCommon/debug/Debug.h>

void Debug::Log(const char*, ...) {}
