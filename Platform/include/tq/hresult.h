// Failure codes travel inside an operation as a thrown HRESULT (int32_t), always through
// ThrowHr: a bare `throw 0x80004005` would throw an unsigned and escape `catch (HRESULT)`.
#pragma once

#include <windef.h>

namespace tq {
[[noreturn]] inline void ThrowHr(HRESULT hr)
{
    throw static_cast<HRESULT>(hr);
}
inline void ThrowIfFailed(HRESULT hr)
{
    if (hr < 0)
        ThrowHr(hr);
}
}  // namespace tq
