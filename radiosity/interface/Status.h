#pragma once
// The status codes of the library's entry and of its operations. They cross the
// binary interface as 32-bit values (a long of the original platform), so they are
// 32-bit here too, whatever size `long` has.
#include <cstdint>

using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0;
// The one failure code of the library and of its callers.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
