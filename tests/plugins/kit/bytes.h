// The byte forms of the typed streams for hand-written fixtures: little-endian numbers, the
// 13-byte writer header, narrow and UTF-16 texts, GUIDs as stored, and the bytes and children of
// a memory stream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <objbase.h>
#include <oleauto.h>
#include <tqstream/tqstream.h>
#include <tq/wstring.h>

namespace tqkit {

using Bytes = std::vector<unsigned char>;

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Bytes U32(uint32_t v)
{
    return Bytes{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
                 static_cast<unsigned char>(v >> 24)};
}
inline Bytes Text(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}
inline Bytes Units(std::u16string_view s)
{
    Bytes out;
    for (char16_t c : s)
        out = out + Bytes{static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8)};
    return out;
}
// A GUID as the typed stream stores it: Data1, Data2, Data3 little-endian, then the eight bytes.
inline Bytes Guid(const GUID& g)
{
    Bytes out = U32(g.Data1) + Bytes{static_cast<unsigned char>(g.Data2), static_cast<unsigned char>(g.Data2 >> 8),
                                     static_cast<unsigned char>(g.Data3), static_cast<unsigned char>(g.Data3 >> 8)};
    return out + Bytes(g.Data4, g.Data4 + 8);
}
// The 13-byte header of a writer: marker 0, then the version 7.0.30 the fixtures set.
inline Bytes Header()
{
    return Bytes{0} + U32(7) + U32(0) + U32(30);
}

// All bytes of the stream (from its start); the position is left at 0.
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
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    return out;
}
inline CtqComPtr<ItqStream> NewStream()
{
    CtqComPtr<ItqStream> s;
    s.Attach(tqCreateMemoryStream(false));
    return s;
}
// The named child (made when asked), or null.
inline CtqComPtr<ItqStream> Child(ItqStream* s, const char16_t* name, bool create = false)
{
    CtqComPtr<ItqStream> child;
    child.Attach(create ? CtqStreamBase::CreateSubStream(s, name) : CtqStreamBase::OpenSubStream(s, name));
    return child;
}
inline CtqComPtr<ItqStream> Child(ItqStream* s, const std::string& name, bool create = false)
{
    return Child(s, tq::FromUtf8(name).c_str(), create);
}
// The names of a stream's children, in the stream's order.
inline std::vector<std::string> ChildNames(ItqStream* s)
{
    std::vector<std::string> names;
    CtqComPtr<ItqStream3> tree;
    if (FAILED(s->QueryInterface(tq::uuidof<ItqStream3>(), reinterpret_cast<void**>(&tree))) || !tree)
        return names;
    BSTR* list = nullptr;
    ULONG count = 0;
    tree->GetSubStreamNames(&list, &count);
    for (ULONG i = 0; i < count; ++i) {
        names.push_back(tq::ToUtf8(tq::wstring(list[i], SysStringLen(list[i]))));
        SysFreeString(list[i]);
    }
    CoTaskMemFree(list);
    return names;
}

}  // namespace tqkit
