// Memory streams over a heap buffer or a movable global-memory block, and the registry stream.
#include <atomic>
#include <cstring>

#include <tqstream/tqstream.h>

#include "streamutil.h"

namespace {

constexpr ULONGLONG kMaxStreamSize = 0xFFFFFFFFull;
constexpr ULONG kFirstCapacity = 64;

const char16_t kRegistryRoot[] = u"Software\\Quorvane\\";

}  // namespace

// A heap block shared by a loaded stream and the sub-streams that read their images in it. The
// last stream to let go frees it.
struct CtqSharedBytes {
    BYTE* block;
    std::atomic<ULONG> refs;
};

CtqMemoryStream::~CtqMemoryStream()
{
    ReleaseBuffer();
}

void CtqMemoryStream::ReleaseBuffer()
{
    if (m_Global) {
        if (m_hGlobal) {
            GlobalUnlock(m_hGlobal);
            if (!m_ReadOnly)
                GlobalFree(m_hGlobal);
        }
    } else if (m_Shared) {
        DropShared();
    } else if (m_Start && m_Start != m_Inline && !m_ReadOnly) {
        HeapFree(GetProcessHeap(), 0, m_Start);
    }
    m_hGlobal = nullptr;
    m_Start = m_CapacityEnd = m_DataEnd = m_Position = nullptr;
}

void CtqMemoryStream::DropShared()
{
    if (m_Shared->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        HeapFree(GetProcessHeap(), 0, m_Shared->block);
        delete m_Shared;
    }
    m_Shared = nullptr;
}

bool CtqMemoryStream::Reallocate(ULONGLONG size)
{
    const size_t position = static_cast<size_t>(m_Position - m_Start);
    const size_t dataLength = static_cast<size_t>(m_DataEnd - m_Start);
    const size_t kept = dataLength < size ? dataLength : static_cast<size_t>(size);
    BYTE* start = nullptr;
    if (m_Global) {
        if (!m_hGlobal) {
            m_hGlobal = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(size + 4));
            if (!m_hGlobal)
                return false;
        } else {
            GlobalUnlock(m_hGlobal);
            if (!GlobalReAlloc(m_hGlobal, static_cast<SIZE_T>(size + 4), GMEM_MOVEABLE)) {
                GlobalLock(m_hGlobal);
                return false;
            }
        }
        auto* base = static_cast<BYTE*>(GlobalLock(m_hGlobal));
        if (!base)
            return false;
        start = base + 4;
    } else if (m_Start == m_Inline || (!m_Start && size <= kInlineSize && IsSubStream())) {
        if (size <= kInlineSize) {
            start = m_Inline;
        } else {
            start = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(size)));
            if (!start)
                return false;
            std::memcpy(start, m_Inline, kept);
        }
    } else if (m_Shared && !(m_Shared->block == m_Start && m_Shared->refs.load(std::memory_order_acquire) == 1)) {
        // Others read these bytes: the stream takes a copy of its own.
        start = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(size)));
        if (!start)
            return false;
        std::memcpy(start, m_Start, kept);
        DropShared();
    } else {
        if (m_Shared) {  // the others are gone: the block is this stream's own again
            delete m_Shared;
            m_Shared = nullptr;
        }
        start = static_cast<BYTE*>(m_Start ? HeapReAlloc(GetProcessHeap(), 0, m_Start, static_cast<SIZE_T>(size))
                                           : HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(size)));
        if (!start)
            return false;
    }
    m_Start = start;
    m_CapacityEnd = start + size;
    m_DataEnd = start + kept;
    m_Position = start + (position < size ? position : size);
    return true;
}

// Doubles the capacity from 64 bytes until it holds needed bytes (needed is at most 4 GiB - 1).
bool CtqMemoryStream::Grow(ULONGLONG needed)
{
    const ULONGLONG capacity = static_cast<ULONGLONG>(m_CapacityEnd - m_Start);
    ULONGLONG grown = capacity ? capacity * 2 : kFirstCapacity;
    while (grown < needed)
        grown *= 2;
    if (grown > kMaxStreamSize)
        grown = kMaxStreamSize;
    return Reallocate(grown);
}

STDMETHODIMP CtqMemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    const ULONG available = static_cast<ULONG>(m_DataEnd - m_Position);
    const ULONG n = cb < available ? cb : available;
    if (n)
        std::memcpy(pv, m_Position, n);
    m_Position += n;
    if (pcbRead)
        *pcbRead = n;
    return n == cb ? S_OK : TQ_E_ENDOFSTREAM;
}

STDMETHODIMP CtqMemoryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (m_ReadOnly)
        return E_FAIL;
    if (cb == 0)
        return S_OK;
    if (!pv)
        return STG_E_INVALIDPOINTER;
    const ULONGLONG position = static_cast<ULONGLONG>(m_Position - m_Start);
    const ULONGLONG end = position + cb;
    if (end > kMaxStreamSize)
        return E_FAIL;
    const auto* source = static_cast<const BYTE*>(pv);
    const ULONGLONG capacity = static_cast<ULONGLONG>(m_CapacityEnd - m_Start);
    if (end > capacity || m_Shared) {
        // The source may lie in this very buffer, which growing (or taking a copy) moves.
        const bool inside = m_Start && source >= m_Start && source < m_CapacityEnd;
        const size_t offset = inside ? static_cast<size_t>(source - m_Start) : 0;
        if (!(end > capacity ? Grow(end) : Reallocate(capacity)))
            return E_FAIL;
        if (inside)
            source = m_Start + offset;
    }
    std::memmove(m_Start + position, source, cb);
    m_Position = m_Start + end;
    if (m_Position > m_DataEnd)
        m_DataEnd = m_Position;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

STDMETHODIMP CtqMemoryStream::Seek(LONG offset, DWORD origin, ULONGLONG* pNewPosition)
{
    const ULONGLONG position = static_cast<ULONGLONG>(m_Position - m_Start);
    const ULONGLONG end = static_cast<ULONGLONG>(m_DataEnd - m_Start);
    ULONGLONG target = position;
    switch (origin) {
    case TQSTREAM_SEEK_SET: target = tqstream::SeekTarget(0, offset, end); break;
    case TQSTREAM_SEEK_CUR: target = tqstream::SeekTarget(position, offset, end); break;
    case TQSTREAM_SEEK_END: target = tqstream::SeekTarget(end, offset, end); break;
    case TQSTREAM_SEEK_DATAEND: target = tqstream::SeekTarget(DataEnd(end), offset, end); break;
    default: break;
    }
    if (m_Start)
        m_Position = m_Start + target;
    if (pNewPosition)
        *pNewPosition = target;
    return S_OK;
}

STDMETHODIMP CtqMemoryStream::SetSize(ULONGLONG size)
{
    if (m_ReadOnly || size > kMaxStreamSize)
        return E_FAIL;
    if (size == 0) {
        ReleaseBuffer();
        return S_OK;
    }
    const ULONGLONG oldLength = static_cast<ULONGLONG>(m_DataEnd - m_Start);
    if (!Reallocate(size))
        return E_FAIL;
    if (size > oldLength)
        std::memset(m_Start + oldLength, 0, static_cast<size_t>(size - oldLength));
    m_DataEnd = m_CapacityEnd;
    return S_OK;
}

STDMETHODIMP CtqMemoryStream::Commit()
{
    return S_OK;
}

void CtqMemoryStream::CutToData(ULONGLONG dataLength)
{
    // The image of a sub-stream that reads it in place: the directory behind its data stays in
    // the shared block, where its own sub-streams read their images.
    if (m_Shared && m_Shared->block != m_Start) {
        if (dataLength < static_cast<ULONGLONG>(m_DataEnd - m_Start)) {
            m_DataEnd = m_CapacityEnd = m_Start + dataLength;
            if (m_Position > m_DataEnd)
                m_Position = m_DataEnd;
        }
        return;
    }
    SetSize(dataLength);
}

// Grows the buffer as the writes up to size bytes would grow it, in one step.
void CtqMemoryStream::Reserve(ULONGLONG size)
{
    if (m_ReadOnly || size > kMaxStreamSize || size <= static_cast<ULONGLONG>(m_CapacityEnd - m_Start))
        return;
    Grow(size);
}

HRESULT CtqMemoryStream::AttachImageOf(CtqMemoryStream* owner, ULONG length)
{
    if (!owner || owner->m_Global || owner->m_ReadOnly || !owner->m_Start || owner->m_Start == owner->m_Inline ||
        length == 0 || length > static_cast<ULONG>(owner->m_DataEnd - owner->m_Position))
        return S_FALSE;
    if (!owner->m_Shared)
        owner->m_Shared = new CtqSharedBytes{owner->m_Start, {1}};
    ReleaseBuffer();
    m_SubStreams.clear();
    ResetDirectoryState();
    owner->m_Shared->refs.fetch_add(1, std::memory_order_relaxed);
    m_Shared = owner->m_Shared;
    m_Global = 0;
    m_ReadOnly = 0;
    m_Start = m_Position = owner->m_Position;
    m_CapacityEnd = m_DataEnd = m_Start + length;
    owner->m_Position += length;
    const HRESULT hr = LoadDirectory(TRUE);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CtqMemoryStream::AppendTo(ItqStream* output, ULONGLONG size)
{
    if (size == 0)
        return S_OK;
    ULONG written = 0;
    const HRESULT hr = output->Write(m_Start, static_cast<ULONG>(size), &written);
    return FAILED(hr) || written != size ? E_FAIL : S_OK;
}

BYTE* CtqMemoryStream::Detach(ULONG* pLength)
{
    CommitDirectory();
    if (pLength)
        *pLength = 0;
    if (m_Global)
        return nullptr;
    const ULONG length = static_cast<ULONG>(m_Position - m_Start);
    // Bytes in the object or in a shared block go out in a heap block of their own.
    if (m_Start == m_Inline || m_Shared) {
        BYTE* own = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, length));
        if (own)
            std::memcpy(own, m_Start, length);
        ReleaseBuffer();
        m_ReadOnly = 0;
        if (pLength && own)
            *pLength = length;
        return own;
    }
    BYTE* buffer = m_Start;
    // The caller gets a block of exactly the length it is told.
    if (buffer && !m_ReadOnly && m_CapacityEnd - m_Start != length) {
        if (auto* exact = static_cast<BYTE*>(HeapReAlloc(GetProcessHeap(), 0, buffer, length)))
            buffer = exact;
    }
    m_Start = m_CapacityEnd = m_DataEnd = m_Position = nullptr;
    m_ReadOnly = 0;
    if (pLength)
        *pLength = length;
    return buffer;
}

HGLOBAL CtqMemoryStream::DetachHGlobal()
{
    CommitDirectory();
    if (!m_Global || !m_hGlobal)
        return nullptr;
    const auto length = static_cast<uint32_t>(m_DataEnd - m_Start);
    std::memcpy(m_Start - 4, &length, 4);
    GlobalUnlock(m_hGlobal);
    HGLOBAL block = m_hGlobal;
    m_hGlobal = nullptr;
    m_Start = m_CapacityEnd = m_DataEnd = m_Position = nullptr;
    m_ReadOnly = 0;
    return block;
}

HRESULT CtqMemoryStream::Attach(void* buffer, ULONG size, bool readOnly)
{
    if (size == 0xFFFFFFFFu) {
        const SIZE_T heapSize = buffer ? HeapSize(GetProcessHeap(), 0, buffer) : static_cast<SIZE_T>(-1);
        if (heapSize == static_cast<SIZE_T>(-1) || heapSize > kMaxStreamSize)
            return E_INVALIDARG;
        size = static_cast<ULONG>(heapSize);
    }
    if (!buffer && size)
        return E_INVALIDARG;
    ReleaseBuffer();
    m_SubStreams.clear();
    ResetDirectoryState();
    m_Global = 0;
    m_ReadOnly = readOnly ? 1 : 0;
    m_Start = static_cast<BYTE*>(buffer);
    m_CapacityEnd = m_DataEnd = m_Start + size;
    m_Position = m_Start;
    return LoadDirectory(readOnly ? FALSE : TRUE);
}

HRESULT CtqMemoryStream::AttachHGlobal(HGLOBAL block)
{
    if (!block)
        return E_INVALIDARG;
    const SIZE_T blockSize = GlobalSize(block);
    auto* base = static_cast<BYTE*>(GlobalLock(block));
    if (!base)
        return E_INVALIDARG;
    uint32_t length = 0;
    if (blockSize >= 4)
        std::memcpy(&length, base, 4);
    // The length word must describe bytes that the block really has.
    if (blockSize < 4 || length > blockSize - 4) {
        GlobalUnlock(block);
        return STG_E_INVALIDHEADER;
    }
    ReleaseBuffer();
    m_SubStreams.clear();
    ResetDirectoryState();
    m_Global = 1;
    m_ReadOnly = 1;
    m_hGlobal = block;
    m_Start = base + 4;
    m_CapacityEnd = m_DataEnd = m_Start + length;
    m_Position = m_Start;
    return LoadDirectory(FALSE);
}

// ---------------------------------------------------------------------------------------------

CtqRegistryStream::~CtqRegistryStream()
{
    if (!m_Dirty)
        return;
    try {
        CommitDirectory();
    } catch (...) {
    }
    HKEY key = nullptr;
    const tq::wstring path = tq::wstring(kRegistryRoot) + m_SubKey;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        RegSetValueExW(key, m_ValueName.c_str(), 0, REG_BINARY, m_Start, static_cast<DWORD>(m_Position - m_Start));
        RegCloseKey(key);
    }
}

STDMETHODIMP CtqRegistryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    m_Dirty = 1;
    return CtqMemoryStream::Write(pv, cb, pcbWritten);
}

HRESULT CtqRegistryStream::Open(const tq::wstring& subKey, const tq::wstring& valueName)
{
    m_SubKey = subKey;
    m_ValueName = valueName;
    HKEY key = nullptr;
    const tq::wstring path = tq::wstring(kRegistryRoot) + subKey;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return S_OK;
    void* buffer = nullptr;
    DWORD length = 0;
    // The value may change between the size and the read; a few tries settle it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != REG_BINARY || size == 0)
            break;
        buffer = HeapAlloc(GetProcessHeap(), 0, size);
        if (!buffer)
            break;
        length = size;
        const LONG r = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, static_cast<BYTE*>(buffer), &length);
        if (r == ERROR_SUCCESS && type == REG_BINARY)
            break;
        HeapFree(GetProcessHeap(), 0, buffer);
        buffer = nullptr;
        if (r != ERROR_MORE_DATA)
            break;
    }
    RegCloseKey(key);
    if (!buffer)
        return S_OK;
    return Attach(buffer, length, false);
}
