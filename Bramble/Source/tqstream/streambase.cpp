// The sub-stream table of every stream object and its directory.
#include <cstring>
#include <new>
#include <vector>

#include <tq/codepage.h>
#include <tqstream/tqstream.h>

#include "streamutil.h"

using tqstream::EndOf;
using tqstream::PositionOf;
using tqstream::SeekTo;

namespace {

constexpr ULONG kTrailerSize = 24;
constexpr ULONG kDirectoryHeadSize = 13 + 4;  // the header and the count
constexpr ULONG kCopyPiece = 32768;

HRESULT FailureOf(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (HRESULT hr) {
        return FAILED(hr) ? hr : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const CtqEndOfStreamException&) {
        return TQ_E_ENDOFSTREAM;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace

CtqStreamBaseImp::CtqStreamBaseImp() = default;

CtqStreamBaseImp::~CtqStreamBaseImp()
{
    if (!m_IsSubStream && m_Tree)
        m_Tree->root = nullptr;
}

CtqStreamBaseImp* CtqStreamBaseImp::GetTarget() const
{
    return m_IsSubStream && m_Tree ? m_Tree->root : nullptr;
}

CtqStreamBaseImp* CtqStreamBaseImp::MakerOfChildren()
{
    if (!m_IsSubStream)
        return this;
    CtqStreamBaseImp* root = GetTarget();
    return root ? root : this;
}

void CtqStreamBaseImp::JoinTree(CtqStreamBaseImp* target, CtqStreamBaseImp* owner)
{
    CtqStreamBaseImp* root = target ? target : owner;
    if (root->m_IsSubStream) {
        m_Tree = root->m_Tree;  // a stream whose root is gone makes sub-streams of that dead tree
    } else {
        if (!root->m_Tree) {
            root->m_Tree = std::make_shared<CtqStreamTree>();
            root->m_Tree->root = root;
        }
        m_Tree = root->m_Tree;
    }
    m_IsSubStream = true;
    m_Depth = owner ? owner->m_Depth + 1 : 1;
}

void CtqStreamBaseImp::ResetDirectoryState()
{
    m_DirectoryLoaded = 0;
    m_Committed = 0;
    m_DataLength = ~0ull;
    m_LoadedSize = 0;
}

ULONGLONG CtqStreamBaseImp::DataEnd(ULONGLONG end) const
{
    // While a loaded directory is still part of the stream's bytes, its own data end before it.
    if (m_DataLength != ~0ull && !m_Writable && m_DataLength <= end)
        return m_DataLength;
    return end;
}

std::string CtqStreamBaseImp::SubStreamKey(LPCWSTR name)
{
    return tqstream::AnsiOf(name ? tq::wstring_view(name) : tq::wstring_view());
}

ULONGLONG CtqStreamBaseImp::Length()
{
    const ULONGLONG pos = PositionOf(this);
    const ULONGLONG end = EndOf(this);
    SeekTo(this, pos);
    return end;
}

// ---------------------------------------------------------------------------------------------

HRESULT CtqStreamBaseImp::CreateChildStream(ItqStream** ppStream, CtqStreamBaseImp* target, CtqStreamBaseImp* owner,
                                            CtqInStream* reader, ULONG imageLength, bool)
{
    *ppStream = nullptr;
    CtqComPtr<ItqStream> holder;
    CtqMemoryStream* child = tqCreateMemoryStream(false);
    holder.Attach(child);
    child->JoinTree(target, owner);
    if (reader) {
        // An image in a memory stream's heap buffer is read where it lies.
        CtqMemoryStream* source = owner && reader->GetStream() == static_cast<ItqStream*>(owner) ? owner->AsMemoryStream()
                                                                                              : nullptr;
        if (source && child->AttachImageOf(source, imageLength) == S_OK) {
            *ppStream = holder.Detach();
            return S_OK;
        }
        if (imageLength) {
            void* buffer = HeapAlloc(GetProcessHeap(), 0, imageLength);
            if (!buffer)
                tq::ThrowHr(E_OUTOFMEMORY);
            try {
                reader->Read(buffer, imageLength);
            } catch (...) {
                HeapFree(GetProcessHeap(), 0, buffer);
                throw;
            }
            child->Attach(buffer, imageLength, false);
        } else {
            child->LoadDirectory(TRUE);
        }
    }
    *ppStream = holder.Detach();
    return S_OK;
}

STDMETHODIMP CtqStreamBaseImp::LoadDirectory(DWORD writable)
{
    if (m_DirectoryLoaded)
        return S_OK;
    m_DirectoryLoaded = 1;
    m_Writable = writable ? 1 : 0;
    const ULONGLONG pos = PositionOf(this);
    const ULONGLONG end = EndOf(this);
    m_LoadedSize = end;
    if (end <= kTrailerSize) {
        SeekTo(this, pos);
        return S_FALSE;
    }
    unsigned char trailer[kTrailerSize];
    ULONG got = 0;
    SeekTo(this, end - kTrailerSize);
    if (Read(trailer, kTrailerSize, &got) != S_OK || got != kTrailerSize ||
        std::memcmp(trailer, &TQSTREAM_DIRECTORY_SIGNATURE, 16) != 0) {
        SeekTo(this, pos);
        return S_FALSE;
    }
    ULONGLONG dataLength = 0;
    std::memcpy(&dataLength, trailer + 16, 8);
    // An offset that leaves no room for a directory before the trailer is no directory: the
    // stream keeps all its bytes as data.
    if (dataLength == ~0ull || dataLength > end - kTrailerSize || end - kTrailerSize - dataLength < kDirectoryHeadSize) {
        SeekTo(this, pos);
        return S_FALSE;
    }
    m_DataLength = dataLength;
    LoadEntries(end);
    if (m_Writable)
        CutToData(dataLength);
    SeekTo(this, pos);
    return S_OK;
}

// Reads the entries; every length is checked against what lies before the trailer, so nothing is
// allocated for, or read from, bytes that are not there.
HRESULT CtqStreamBaseImp::LoadEntries(ULONGLONG end)
{
    const ULONGLONG limit = end - kTrailerSize;
    SeekTo(this, m_DataLength);
    CtqInStream reader(this);
    ULONGLONG at = m_DataLength + 13;
    const auto need = [&](ULONGLONG bytes) {
        if (bytes > limit - at)
            throw CtqEndOfStreamException();
        at += bytes;
    };
    need(4);
    uint32_t count = 0;
    reader >> count;
    if (static_cast<int32_t>(count) <= 0)
        return S_OK;
    if (count > (limit - at) / 8)  // each entry has two lengths at least
        throw CtqEndOfStreamException();
    if (!MayHaveSubStreams())
        throw CtqStreamException();
    CtqStreamBaseImp* maker = MakerOfChildren();
    for (uint32_t i = 0; i < count; ++i) {
        need(4);
        uint32_t nameLength = 0;
        reader >> nameLength;
        need(nameLength);
        std::string name(nameLength, '\0');
        reader.Read(name.data(), nameLength);
        need(4);
        uint32_t imageLength = 0;
        reader >> imageLength;
        need(imageLength);
        CtqComPtr<ItqStream> child;
        maker->CreateChildStream(&child, maker, this, &reader, imageLength, false);
        if (!child)
            tq::ThrowHr(E_OUTOFMEMORY);
        // Entries come in key order, so each one belongs at the end; a repeated name takes the
        // later image.
        auto it = m_SubStreams.emplace_hint(m_SubStreams.end(), std::move(name), child);
        if (it->second != child)
            it->second = child;
    }
    return S_OK;
}

HRESULT CtqStreamBaseImp::AppendTo(ItqStream* output, ULONGLONG size)
{
    SeekTo(this, 0);
    std::vector<unsigned char> piece(static_cast<size_t>(size < kCopyPiece ? size : kCopyPiece));
    while (size) {
        const ULONG n = static_cast<ULONG>(size < kCopyPiece ? size : kCopyPiece);
        ULONG got = 0, written = 0;
        Read(piece.data(), n, &got);
        if (got != n)
            return TQ_E_ENDOFSTREAM;
        if (FAILED(output->Write(piece.data(), n, &written)) || written != n)
            return E_FAIL;
        size -= n;
    }
    return S_OK;
}

ULONGLONG CtqStreamBaseImp::CommittedLength()
{
    const ULONGLONG data = Length();
    ULONGLONG total = IsSubStream() ? data : 0;
    if (!m_Writable || m_SubStreams.empty())
        return total;
    total += kDirectoryHeadSize + kTrailerSize;
    for (auto& entry : m_SubStreams) {
        total += 8 + entry.first.size();
        if (entry.second && !Impl(entry.second)->m_Committed)
            total += Impl(entry.second)->CommittedLength();
    }
    return total;
}

STDMETHODIMP CtqStreamBaseImp::CommitDirectory()
{
    if (m_Committed)
        return S_OK;
    m_Committed = 1;
    CtqStreamBaseImp* target = GetTarget();
    if (m_IsSubStream && !target)
        return E_UNEXPECTED;  // its root is gone
    HRESULT result = S_OK;
    const auto note = [&result](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    };
    if (target)
        note(AppendTo(target, EndOf(this)));
    if (!m_Writable || m_SubStreams.empty())
        return result;

    const ULONGLONG dataLength = EndOf(this);
    SeekTo(this, dataLength);
    ItqStream* out = target ? static_cast<ItqStream*>(target) : static_cast<ItqStream*>(this);
    if (!target && AsMemoryStream())
        Reserve(dataLength + CommittedLength());
    {
        CtqOutStream writer(out, 1, 0, 0);
        writer << static_cast<uint32_t>(m_SubStreams.size());
        for (auto& entry : m_SubStreams) {
            writer << static_cast<uint32_t>(entry.first.size());
            ULONG written = 0;
            if (!entry.first.empty())
                note(out->Write(entry.first.data(), static_cast<ULONG>(entry.first.size()), &written));
            const ULONGLONG placeholder = PositionOf(out);
            writer << static_cast<uint32_t>(0);
            note(Impl(entry.second)->CommitDirectory());
            const ULONGLONG imageEnd = PositionOf(out);
            SeekTo(out, placeholder);
            writer << static_cast<uint32_t>(imageEnd - placeholder - 4);
            SeekTo(out, imageEnd);
        }
        unsigned char trailer[kTrailerSize];
        std::memcpy(trailer, &TQSTREAM_DIRECTORY_SIGNATURE, 16);
        std::memcpy(trailer + 16, &dataLength, 8);
        ULONG written = 0;
        const HRESULT hr = out->Write(trailer, kTrailerSize, &written);
        note(FAILED(hr) || written != kTrailerSize ? E_FAIL : S_OK);
    }
    m_SubStreams.clear();
    return result;
}

STDMETHODIMP CtqStreamBaseImp::OpenSubStream(LPCWSTR name, ItqStream** ppStream)
{
    if (!ppStream)
        return E_POINTER;
    *ppStream = nullptr;
    if (!name)
        return E_INVALIDARG;
    const tqstream::AnsiKey key(name);
    auto it = m_SubStreams.find(key.View());
    if (it == m_SubStreams.end() || !it->second)
        return S_FALSE;
    return it->second.CopyTo(ppStream);
}

STDMETHODIMP CtqStreamBaseImp::CreateSubStream(LPCWSTR name, ItqStream** ppStream)
{
    return CreateSubStreamEx(name, 0, ppStream);
}

STDMETHODIMP CtqStreamBaseImp::CreateSubStreamEx(LPCWSTR name, DWORD flags, ItqStream** ppStream)
{
    if (!ppStream)
        return E_POINTER;
    *ppStream = nullptr;
    if (!name)
        return E_INVALIDARG;
    try {
        const tqstream::AnsiKey key(name);
        auto it = m_SubStreams.lower_bound(key.View());
        const bool present = it != m_SubStreams.end() && it->first == key.View();
        if (present && it->second)
            return it->second.CopyTo(ppStream);
        if (!MayHaveSubStreams())
            return E_INVALIDARG;  // it could be committed but never loaded again
        CtqStreamBaseImp* maker = MakerOfChildren();
        CtqComPtr<ItqStream> child;
        const HRESULT hr = maker->CreateChildStream(&child, maker, this, nullptr, 0, (flags & TQSTREAM_CREATE_TEMPFILE) != 0);
        if (FAILED(hr))
            return hr;
        if (!child)
            return E_OUTOFMEMORY;
        if (present)
            it->second = child;
        else
            m_SubStreams.emplace_hint(it, std::string(key.View()), child);
        return child.CopyTo(ppStream);
    } catch (...) {
        return FailureOf(std::current_exception());
    }
}

STDMETHODIMP CtqStreamBaseImp::DeleteSubStream(LPCWSTR name)
{
    if (!m_Writable)
        return E_FAIL;
    if (!name)
        return E_INVALIDARG;
    const tqstream::AnsiKey key(name);
    auto it = m_SubStreams.find(key.View());
    if (it == m_SubStreams.end())
        return S_FALSE;
    m_SubStreams.erase(it);
    return S_OK;
}

STDMETHODIMP CtqStreamBaseImp::Rewind()
{
    Seek(0, TQSTREAM_SEEK_SET, nullptr);
    for (auto& entry : m_SubStreams)
        if (entry.second)
            Impl(entry.second)->Rewind();
    return S_OK;
}

STDMETHODIMP CtqStreamBaseImp::Clear()
{
    if (!m_Writable)
        return E_FAIL;
    const HRESULT hr = SetSize(0);
    m_SubStreams.clear();
    ResetDirectoryState();
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CtqStreamBaseImp::GetSubStreamCount(ULONG* pCount)
{
    if (!pCount)
        return E_POINTER;
    *pCount = static_cast<ULONG>(m_SubStreams.size());
    return S_OK;
}

STDMETHODIMP CtqStreamBaseImp::GetSubStreamNames(BSTR** ppNames, ULONG* pCount)
{
    if (!ppNames || !pCount)
        return E_POINTER;
    *ppNames = nullptr;
    *pCount = 0;
    if (m_SubStreams.empty())
        return S_OK;
    auto* names = static_cast<BSTR*>(CoTaskMemAlloc(m_SubStreams.size() * sizeof(BSTR)));
    if (!names)
        return E_OUTOFMEMORY;
    ULONG i = 0;
    for (const auto& entry : m_SubStreams) {
        const tq::wstring wide = tq::AnsiToWide(entry.first);
        names[i] = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (!names[i]) {
            while (i)
                SysFreeString(names[--i]);
            CoTaskMemFree(names);
            return E_OUTOFMEMORY;
        }
        ++i;
    }
    *ppNames = names;
    *pCount = i;
    return S_OK;
}

// Copies this stream's own data, then each sub-stream into a sub-stream of the same name. A
// failure ends the copy, and the first one is the result.
STDMETHODIMP CtqStreamBaseImp::CopyTo(ItqStream* pDestination)
{
    if (!pDestination)
        return E_POINTER;
    CtqComPtr<ItqStream2> destination;
    if (FAILED(pDestination->QueryInterface(&destination)) || !destination)
        return E_FAIL;
    HRESULT result = S_OK;
    try {
        ULONGLONG length = 0;
        Seek(0, TQSTREAM_SEEK_DATAEND, &length);
        SeekTo(this, 0);
        const size_t pieceSize = 1 << 20;
        std::vector<unsigned char> piece(static_cast<size_t>(length < pieceSize ? length : pieceSize));
        while (length) {
            const ULONG n = static_cast<ULONG>(length < pieceSize ? length : pieceSize);
            ULONG got = 0, written = 0;
            Read(piece.data(), n, &got);
            if (got != n)
                return E_OUTOFMEMORY;
            if (FAILED(destination->Write(piece.data(), n, &written)) || written != n)
                return E_OUTOFMEMORY;
            length -= n;
        }
        for (const auto& entry : m_SubStreams) {
            if (!entry.second)
                continue;
            const tq::wstring name = tq::AnsiToWide(entry.first);
            CtqComPtr<ItqStream> sub;
            const HRESULT hr = destination->CreateSubStream(name.c_str(), &sub);
            if (FAILED(hr))
                return hr;
            if (!sub)
                return E_FAIL;
            const HRESULT copied = Impl(entry.second)->CopyTo(sub);
            if (FAILED(copied) && SUCCEEDED(result))
                result = copied;
        }
    } catch (...) {
        return FailureOf(std::current_exception());
    }
    return result;
}

STDMETHODIMP CtqStreamBaseImp::GetLoadedSize(ULONGLONG* pSize)
{
    if (!pSize)
        return E_POINTER;
    *pSize = m_LoadedSize;
    return S_OK;
}
