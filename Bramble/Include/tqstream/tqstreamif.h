// The byte-stream interfaces ItqStream to ItqStream5: one chain below IUnknown, each version
// adding operations to the one before, so that the n-th declared operation is slot n.
//
// Positions and sizes are byte counts from the start of the stream. Every stream keeps them in 32
// bits (a stream holds less than 4 GiB), although Seek reports and SetSize takes 64-bit values.
// A read that meets the end of the data copies what is there and answers TQ_E_ENDOFSTREAM.
#pragma once

#include <objbase.h>

// 0x80030012: a read came short because the data ended.
#define TQ_E_ENDOFSTREAM STG_E_NOMOREFILES

// Seek origins. TQSTREAM_SEEK_DATAEND measures from the end of the stream's own data, before a
// sub-stream directory that is still part of its bytes; elsewhere it is TQSTREAM_SEEK_END.
#define TQSTREAM_SEEK_SET 0u
#define TQSTREAM_SEEK_CUR 1u
#define TQSTREAM_SEEK_END 2u
#define TQSTREAM_SEEK_DATAEND 3u

// CreateSubStreamEx: under a file root, keep the new sub-stream in a temporary file beside the
// root's file instead of in memory.
#define TQSTREAM_CREATE_TEMPFILE 0x1u

TQ_INTERFACE(ItqStream, IUnknown, "B623A19F-D1BE-42EA-9ED8-97BCF9744A4E")
{
    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) PURE;
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) PURE;
    // A target past the end is clamped to the end, one before the start to the start; an unknown
    // origin leaves the position where it is. The new position is reported from the start.
    STDMETHOD(Seek)(LONG offset, DWORD origin, ULONGLONG* pNewPosition) PURE;
    STDMETHOD(SetSize)(ULONGLONG size) PURE;
    STDMETHOD(Commit)() PURE;
};

TQ_INTERFACE(ItqStream2, ItqStream, "A851BC68-3977-4917-9D4B-22E8F73A43D8")
{
    // Finds the sub-stream directory at the end of the stream and makes its sub-streams; once.
    // S_OK when loaded (or already), S_FALSE when there is none. With writable set the stream
    // is cut back to its own data.
    STDMETHOD(LoadDirectory)(DWORD writable) PURE;
    // Stores the sub-streams and the directory after the stream's own data; once per filling.
    STDMETHOD(CommitDirectory)() PURE;
    // The sub-stream with a reference, or null and S_FALSE.
    STDMETHOD(OpenSubStream)(LPCWSTR name, ItqStream** ppStream) PURE;
    // CreateSubStreamEx without flags.
    STDMETHOD(CreateSubStream)(LPCWSTR name, ItqStream** ppStream) PURE;
    STDMETHOD(DeleteSubStream)(LPCWSTR name) PURE;
    // Position 0 for the stream and all its sub-streams.
    STDMETHOD(Rewind)() PURE;
    // Size 0 and no sub-streams; E_FAIL on a stream that is not writable.
    STDMETHOD(Clear)() PURE;
};

TQ_INTERFACE(ItqStream3, ItqStream2, "5FB022CF-DBC1-4E79-A328-E978DA307FEB")
{
    STDMETHOD(GetSubStreamCount)(ULONG* pCount) PURE;
    // In name order, from CoTaskMemAlloc; the caller frees each string and the array.
    STDMETHOD(GetSubStreamNames)(BSTR** ppNames, ULONG* pCount) PURE;
    // Copies the data and the sub-streams into the destination, at its current position. A
    // sub-stream the destination refuses to make (one too deep, say) ends the copy with its code.
    STDMETHOD(CopyTo)(ItqStream* pDestination) PURE;
};

TQ_INTERFACE(ItqStream4, ItqStream3, "11F62C4F-2766-4434-A276-B0DBF9B380CF")
{
    // The stream's whole length when its directory was loaded; 0 before.
    STDMETHOD(GetLoadedSize)(ULONGLONG* pSize) PURE;
};

TQ_INTERFACE(ItqStream5, ItqStream4, "981F38F0-D825-48DF-BFD9-779FD53857B8")
{
    // The existing sub-stream of that name, or a new one (TQSTREAM_CREATE_TEMPFILE in flags).
    // E_INVALIDARG when a new one would lie deeper below the root than a directory may nest.
    STDMETHOD(CreateSubStreamEx)(LPCWSTR name, DWORD flags, ItqStream** ppStream) PURE;
};
