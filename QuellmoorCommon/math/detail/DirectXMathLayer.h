// The DirectXMath functions that the library's math and its tests call: the real ones wherever the
// types came from the real DirectXMath, else the library's compatible layer. Not installed.
#pragma once

#include <QuellmoorCommon/math/DirectXMathTypes.h>

#if !defined(XM_CALLCONV)
#define QUELLMOOR_DIRECTXMATH_COMPAT 1
#include <QuellmoorCommon/math/detail/DirectXMathCompat.h>
#else
#define QUELLMOOR_DIRECTXMATH_COMPAT 0
#endif
