// Streams over an OLE lock-bytes object, and the factories of all stream objects.
#include <tqstream/tqstream.h>

#include "streamutil.h"

namespace {

constexpr ULONGLONG kMaxStreamSize = 0xFFFFFFFFull;

ULARGE_INTEGER At(ULONGLONG v)
{
    ULARGE_INTEGER u;
    u.QuadPart = v;
    return u;
}

}  // namespace

CtqLockBytesStream::~CtqLockBytesStream()
{
    if (m_Dirty && !IsSubStream()) {
        try {
            CommitDirectory();
        } catch (...) {
        }
        // What lay beyond the stream's end (the directory it loaded) goes now that it was rewritten.
        if (m_TrimPending && m_LockBytes)
            m_LockBytes->SetSize(At(m_Size));
    }
    if (m_LockBytes)
        m_LockBytes->Flush();
}

HRESULT CtqLockBytesStream::Open(ILockBytes* lockBytes, bool readOnly)
{
    if (!lockBytes)
        return E_POINTER;
    m_LockBytes = lockBytes;
    STATSTG st{};
    const HRESULT hr = lockBytes->Stat(&st, STATFLAG_NONAME);
    if (st.pwcsName)
        CoTaskMemFree(st.pwcsName);
    if (FAILED(hr))
        return hr;
    if (st.cbSize.QuadPart > kMaxStreamSize)
        return STG_E_MEDIUMFULL;
    m_Size = static_cast<ULONG>(st.cbSize.QuadPart);
    m_Position = 0;
    LoadDirectory(readOnly ? FALSE : TRUE);
    return S_OK;
}

// The directory leaves the stream's view only: the object keeps its stored sub-streams until the
// stream is written and commits its tree again.
void CtqLockBytesStream::CutToData(ULONGLONG dataLength)
{
    if (dataLength >= m_Size)
        return;
    m_Size = static_cast<ULONG>(dataLength);
    if (m_Position > m_Size)
        m_Position = m_Size;
    m_TrimPending = true;
}

STDMETHODIMP CtqLockBytesStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    ULONG n = cb;
    if (n > kMaxStreamSize - m_Position)
        n = static_cast<ULONG>(kMaxStreamSize - m_Position);
    if (m_TrimPending && n > (m_Size > m_Position ? m_Size - m_Position : 0))
        n = m_Size > m_Position ? m_Size - m_Position : 0;
    ULONG got = 0;
    if (n) {
        const HRESULT hr = m_LockBytes->ReadAt(At(m_Position), pv, n, &got);
        if (FAILED(hr))
            return hr;
        if (got > n)
            got = n;
        m_Position += got;
        if (m_Position > m_Size)
            m_Size = m_Position;
    }
    if (pcbRead)
        *pcbRead = got;
    return got == cb ? S_OK : TQ_E_ENDOFSTREAM;
}

STDMETHODIMP CtqLockBytesStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    m_Dirty = 1;
    if (cb == 0)
        return S_OK;
    if (!pv)
        return STG_E_INVALIDPOINTER;
    if (cb > kMaxStreamSize - m_Position)
        return E_FAIL;
    ULONG written = 0;
    const HRESULT hr = m_LockBytes->WriteAt(At(m_Position), pv, cb, &written);
    if (written > cb)
        written = cb;
    if (SUCCEEDED(hr)) {
        m_Position += written;
        if (m_Position > m_Size)
            m_Size = m_Position;
    } else {
        written = 0;
    }
    if (pcbWritten)
        *pcbWritten = written;
    return SUCCEEDED(hr) && written == cb ? S_OK : E_FAIL;
}

STDMETHODIMP CtqLockBytesStream::Seek(LONG offset, DWORD origin, ULONGLONG* pNewPosition)
{
    ULONGLONG target = m_Position;
    switch (origin) {
    case TQSTREAM_SEEK_SET: target = tqstream::SeekTarget(0, offset, m_Size); break;
    case TQSTREAM_SEEK_CUR: target = tqstream::SeekTarget(m_Position, offset, m_Size); break;
    case TQSTREAM_SEEK_END: target = tqstream::SeekTarget(m_Size, offset, m_Size); break;
    case TQSTREAM_SEEK_DATAEND: target = tqstream::SeekTarget(DataEnd(m_Size), offset, m_Size); break;
    default: break;
    }
    m_Position = static_cast<ULONG>(target);
    if (pNewPosition)
        *pNewPosition = target;
    return S_OK;
}

STDMETHODIMP CtqLockBytesStream::SetSize(ULONGLONG size)
{
    if (size > kMaxStreamSize)
        return E_FAIL;
    const HRESULT hr = m_LockBytes->SetSize(At(size));
    if (FAILED(hr))
        return hr;
    m_Size = static_cast<ULONG>(size);
    m_TrimPending = false;
    if (m_Position > m_Size)
        m_Position = m_Size;
    return S_OK;
}

STDMETHODIMP CtqLockBytesStream::Commit()
{
    m_LockBytes->Flush();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------

CtqMemoryStream* tqCreateMemoryStream(bool globalMemory)
{
    CtqMemoryStream* stream = tqCreateObject<CtqMemoryStream>();
    stream->UseGlobalMemory(globalMemory);
    return stream;
}

CtqRegistryStream* tqCreateRegistryStream(const tq::wstring& subKey, const tq::wstring& valueName)
{
    CtqRegistryStream* stream = tqCreateObject<CtqRegistryStream>();
    try {
        stream->Open(subKey, valueName);
    } catch (...) {
        stream->Release();
        throw;
    }
    return stream;
}

CtqFileStream* tqCreateFileStream(const tq::wstring& path, bool create, bool read, bool write, bool deleteOnClose)
{
    CtqFileStream* stream = tqCreateObject<CtqFileStream>();
    HRESULT hr;
    try {
        hr = stream->Open(path, create, read, write, deleteOnClose);
    } catch (...) {
        stream->Release();
        throw;
    }
    if (FAILED(hr)) {
        stream->Release();
        return nullptr;
    }
    return stream;
}

CtqLockBytesStream* tqCreateLockBytesStream(ILockBytes* lockBytes, bool readOnly)
{
    CtqLockBytesStream* stream = tqCreateObject<CtqLockBytesStream>();
    HRESULT hr;
    try {
        hr = stream->Open(lockBytes, readOnly);
    } catch (...) {
        stream->Release();
        throw;
    }
    if (FAILED(hr)) {
        stream->Release();
        tq::ThrowHr(hr);
    }
    return stream;
}
