// What the fuzz targets read from: a memory stream over the input itself, not writable, so that
// nothing past the input can be read.
#pragma once

#include <cstddef>
#include <cstdint>

#include <tqstream/tqstream.h>

inline CtqComPtr<CtqMemoryStream> StreamOverInput(const uint8_t* data, size_t size)
{
    CtqComPtr<CtqMemoryStream> stream;
    stream.Attach(tqCreateMemoryStream(false));
    try {
        stream->Attach(const_cast<uint8_t*>(data), static_cast<ULONG>(size), true);
    } catch (const CtqStreamException&) {
    } catch (HRESULT) {
    }
    return stream;
}
