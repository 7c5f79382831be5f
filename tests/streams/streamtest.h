// Helpers of the stream tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tqstream/tqstream.h>

using Bytes = std::vector<unsigned char>;

// A stream with one reference held by the test.
template <class T>
struct Held {
    T* p = nullptr;
    Held() = default;
    explicit Held(T* stream) : p(stream) {}
    ~Held()
    {
        if (p)
            p->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return p; }
    operator T*() const { return p; }
    T* release()
    {
        T* out = p;
        p = nullptr;
        return out;
    }
};

// A sub-stream made or opened through the typed layer, held.
inline CtqComPtr<ItqStream> Create(ItqStream* s, const char16_t* name, DWORD flags = 0)
{
    CtqComPtr<ItqStream> out;
    out.Attach(CtqStreamBase::CreateSubStream(s, name, flags));
    return out;
}

inline CtqComPtr<ItqStream> Open(ItqStream* s, const char16_t* name)
{
    CtqComPtr<ItqStream> out;
    out.Attach(CtqStreamBase::OpenSubStream(s, name));
    return out;
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes Text(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

inline Bytes U32(uint32_t v)
{
    return Bytes{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
                 static_cast<unsigned char>(v >> 24)};
}

inline Bytes U64(uint64_t v)
{
    return U32(static_cast<uint32_t>(v)) + U32(static_cast<uint32_t>(v >> 32));
}

// The header of a writer: marker 0 and the version.
inline Bytes Header(uint32_t major, uint32_t minor, uint32_t build)
{
    return Bytes{0} + U32(major) + U32(minor) + U32(build);
}

inline const Bytes& Signature()
{
    static const Bytes s{0xA1, 0xBB, 0x00, 0xD3, 0xD6, 0xC3, 0xCF, 0x47, 0xB7, 0x52, 0xCB, 0x9F, 0xFD, 0x8A, 0xBC, 0xCC};
    return s;
}

// Everything a stream holds, from its start; the position is left at the end.
inline Bytes AllBytes(ItqStream* s)
{
    ULONGLONG end = 0;
    s->Seek(0, TQSTREAM_SEEK_END, &end);
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    Bytes out(static_cast<size_t>(end));
    ULONG got = 0;
    if (end)
        s->Read(out.data(), static_cast<ULONG>(end), &got);
    out.resize(got);
    return out;
}

inline void WriteBytes(ItqStream* s, const Bytes& b)
{
    ULONG written = 0;
    ASSERT_EQ(s->Write(b.data(), static_cast<ULONG>(b.size()), &written), S_OK);
    ASSERT_EQ(written, b.size());
}

// A heap copy of bytes, for Attach.
inline void* HeapCopy(const Bytes& b)
{
    void* p = HeapAlloc(GetProcessHeap(), 0, b.size());
    if (!b.empty())
        std::memcpy(p, b.data(), b.size());
    return p;
}

// A memory stream adopting a copy of the bytes; its directory is loaded writable unless readOnly
// (then the copy lives in keep).
inline CtqMemoryStream* Loaded(const Bytes& b, bool writable = true)
{
    CtqMemoryStream* s = tqCreateMemoryStream(false);
    EXPECT_TRUE(SUCCEEDED(s->Attach(HeapCopy(b), static_cast<ULONG>(b.size()), false)) || !writable);
    return s;
}

inline ItqStream* Sub(ItqStream* s, const char16_t* name)
{
    return CtqStreamBase::OpenSubStream(s, name);
}

// The bytes of a committed memory root, handed out through Detach.
inline Bytes Committed(CtqMemoryStream* s)
{
    ULONG length = 0;
    BYTE* buffer = s->Detach(&length);
    Bytes out(buffer, buffer + length);
    HeapFree(GetProcessHeap(), 0, buffer);
    return out;
}

// The 57 bytes of a stream with own data DE AD BE EF and one sub-stream "a" holding 01 02 03.
inline Bytes Fixture57()
{
    return Bytes{0xDE, 0xAD, 0xBE, 0xEF} + Header(1, 0, 0) + U32(1) + U32(1) + Text("a") + U32(3) + Bytes{1, 2, 3} +
           Signature() + U64(4);
}

// The committed bytes of a chain of sub-streams, each named "n" and holding one byte: the root
// holds "R", the sub-stream at level i (the root's own being level 1) holds the byte i, and the
// deepest is at the given level.
inline Bytes Chain(unsigned levels)
{
    const auto withChild = [](const Bytes& data, const Bytes& child) {
        return data + Header(1, 0, 0) + U32(1) + U32(1) + Text("n") + U32(static_cast<uint32_t>(child.size())) + child +
               Signature() + U64(data.size());
    };
    if (levels == 0)
        return Text("R");
    Bytes image{static_cast<unsigned char>(levels)};
    for (unsigned i = levels - 1; i > 0; --i)
        image = withChild(Bytes{static_cast<unsigned char>(i)}, image);
    return withChild(Text("R"), image);
}

// Makes the chain of Chain(levels) below root through CreateSubStreamEx with the given flags
// (root already holds "R"); the deepest sub-stream, or null when one could not be made.
inline CtqComPtr<ItqStream> MakeChain(ItqStream* root, unsigned levels, unsigned first = 1, DWORD flags = 0)
{
    CtqComPtr<ItqStream> at = root;
    for (unsigned i = first; i < first + levels; ++i) {
        CtqComPtr<ItqStream> next;
        next.Attach(CtqStreamBase::CreateSubStream(at, u"n", flags));
        if (!next)
            return nullptr;
        ULONG written = 0;
        const unsigned char level = static_cast<unsigned char>(i);
        next->Write(&level, 1, &written);
        at = next.p;
    }
    return at;
}

// Opens the chain of Chain(levels) in a loaded tree and checks every level's data; the deepest.
inline CtqComPtr<ItqStream> CheckChain(ItqStream* root, unsigned levels)
{
    CtqComPtr<ItqStream> at = root;
    for (unsigned i = 1; i <= levels; ++i) {
        CtqComPtr<ItqStream> next;
        next.Attach(CtqStreamBase::OpenSubStream(at, u"n"));
        if (!next) {
            ADD_FAILURE() << "level " << i << " is missing";
            return nullptr;
        }
        // Its own data: a window onto a file keeps its directory after them.
        ULONGLONG dataEnd = 0;
        next->Seek(0, TQSTREAM_SEEK_DATAEND, &dataEnd);
        EXPECT_EQ(dataEnd, 1u) << "level " << i;
        const Bytes all = AllBytes(next);
        EXPECT_EQ(all.empty() ? -1 : int{all[0]}, static_cast<int>(i)) << "level " << i;
        at = next.p;
    }
    return at;
}
