// Brings in DirectXMath: the real one when the build found it, else the library's compatible layer.
#pragma once

#if defined(QUELLMOOR_USE_DIRECTXMATH)
#include <DirectXMath.h>
#else
#include <QuellmoorCommon/math/DirectXMathCompat.h>
#endif
