// QuellmoorCommon: everything a host uses, in one include.
#pragma once

#include <QuellmoorCommon/Export.h>
#include <QuellmoorCommon/Version.h>
#include <QuellmoorCommon/debug/Debug.h>
#include <QuellmoorCommon/math/DirectXMathTypes.h>
#include <QuellmoorCommon/math/Transform.h>
#include <QuellmoorCommon/profile/Profile.h>
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <QuellmoorCommon/time/SystemTime.h>
