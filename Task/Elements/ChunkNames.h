// Small helpers of the element streams: numbered child names, named parts opened or created as
// referenced streams, and stored counts bounded by the bytes that remain.
#pragma once

#include <cstdint>
#include <string>

#include <tq/wstring.h>
#include <tqstream/tqtypedstream.h>

namespace vxwChunks {

// The prefix followed by the index in decimal, without leading zeros ("vxwData:" 0, 1, ...).
inline tq::wstring Numbered(const char16_t* prefix, size_t index)
{
    const std::string digits = std::to_string(index);
    return tq::wstring(prefix) + tq::wstring(digits.begin(), digits.end());
}

// A stored count that drives allocations and loops: negative is none, and no more entries than
// the bytes that remain can hold.
inline int32_t BoundedCount(int32_t count, const CtqInStream& in, ULONGLONG minimumSize)
{
    if (count < 1)
        return 0;
    if (static_cast<ULONGLONG>(count) > in.Remaining() / minimumSize)
        throw CtqEndOfStreamException();
    return count;
}

// The named part of the stream, referenced; null when it is missing (or cannot be created).
inline CtqComPtr<ItqStream> OpenPart(const CtqStreamBase& stream, const char16_t* name)
{
    CtqComPtr<ItqStream> part;
    part.Attach(stream.OpenSubStream(name));
    return part;
}

inline CtqComPtr<ItqStream> CreatePart(const CtqStreamBase& stream, const char16_t* name)
{
    CtqComPtr<ItqStream> part;
    part.Attach(stream.CreateSubStream(name));
    return part;
}

}  // namespace vxwChunks
