// Helpers of the stream objects.
#pragma once

#include <tqstream/tqstreamif.h>

namespace tqstream {

// Seeks to an absolute position; Seek's offset is a signed 32-bit number, so a position past
// 2 GiB is reached in steps.
inline HRESULT SeekTo(ItqStream* s, ULONGLONG pos)
{
    if (pos <= 0x7FFFFFFF)
        return s->Seek(static_cast<LONG>(pos), TQSTREAM_SEEK_SET, nullptr);
    HRESULT hr = s->Seek(0x7FFFFFFF, TQSTREAM_SEEK_SET, nullptr);
    pos -= 0x7FFFFFFF;
    while (pos && SUCCEEDED(hr)) {
        const ULONGLONG step = pos < 0x7FFFFFFF ? pos : 0x7FFFFFFF;
        hr = s->Seek(static_cast<LONG>(step), TQSTREAM_SEEK_CUR, nullptr);
        pos -= step;
    }
    return hr;
}

inline ULONGLONG PositionOf(ItqStream* s)
{
    ULONGLONG pos = 0;
    s->Seek(0, TQSTREAM_SEEK_CUR, &pos);
    return pos;
}

inline ULONGLONG EndOf(ItqStream* s)
{
    ULONGLONG end = 0;
    s->Seek(0, TQSTREAM_SEEK_END, &end);
    return end;
}

// Where a seek lands: base + offset within [0, end].
inline ULONGLONG SeekTarget(ULONGLONG base, LONG offset, ULONGLONG end)
{
    const int64_t target = static_cast<int64_t>(base) + offset;
    if (target < 0)
        return 0;
    return static_cast<ULONGLONG>(target) > end ? end : static_cast<ULONGLONG>(target);
}

}  // namespace tqstream
