// File streams: a file, a read-only window onto the file of the root (a loaded sub-stream), or a
// temporary file for a large sub-stream.
#include <tqstream/tqstream.h>

#include "streamutil.h"

namespace {

constexpr ULONGLONG kMaxStreamSize = 0xFFFFFFFFull;
// Delete on close, temporary, normal.
constexpr DWORD kTemporaryAttributes = FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NORMAL;
static_assert(kTemporaryAttributes == 0x04000180u, "the attributes of a temporary sub-stream file");

bool SetPointer(HANDLE h, ULONGLONG position)
{
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    return SetFilePointerEx(h, to, nullptr, FILE_BEGIN) != FALSE;
}

HRESULT LastError()
{
    const DWORD e = GetLastError();
    return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
}

}  // namespace

CtqSharedFile::~CtqSharedFile()
{
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
}

CtqFileStream::~CtqFileStream()
{
    // Only a root stores its tree; a sub-stream reaches the file when its root commits.
    if (m_Write && !IsSubStream()) {
        try {
            CommitDirectory();
        } catch (...) {
        }
    }
    if (!m_IsWindow && m_File != INVALID_HANDLE_VALUE)
        CloseHandle(m_File);
}

HRESULT CtqFileStream::Open(const tq::wstring& path, bool create, bool read, bool write, bool deleteOnClose)
{
    const DWORD disposition = create ? CREATE_ALWAYS : (write ? OPEN_ALWAYS : OPEN_EXISTING);
    const DWORD access = (read ? GENERIC_READ : 0) | (write ? GENERIC_WRITE : 0);
    const DWORD share = (read ? FILE_SHARE_READ : 0) | (deleteOnClose ? FILE_SHARE_DELETE : 0);
    const DWORD attributes = deleteOnClose ? kTemporaryAttributes : FILE_ATTRIBUTE_NORMAL;
    m_File = CreateFileW(path.c_str(), access, share, nullptr, disposition, attributes, nullptr);
    if (m_File == INVALID_HANDLE_VALUE)
        return LastError();
    m_FileName = path;
    m_Read = read ? 1 : 0;
    m_Write = write ? 1 : 0;
    m_FilePosition = 0;
    if (read && !create) {
        try {
            LoadDirectory(write ? TRUE : FALSE);
        } catch (...) {
            // A directory that could not be read is not written back over the file.
            m_Committed = 1;
            m_SubStreams.clear();
            throw;
        }
    }
    return S_OK;
}

HRESULT CtqFileStream::OpenWindow(const std::shared_ptr<CtqSharedFile>& file, const tq::wstring& fileName,
                                  ULONGLONG base, ULONG length)
{
    m_WindowFile = file;
    m_File = file->handle;
    m_FileName = fileName;
    m_Read = 1;
    m_Write = 0;
    m_IsWindow = true;
    m_WindowBase = base;
    m_WindowLength = length;
    m_FilePosition = base;
    LoadDirectory(FALSE);
    return S_OK;
}

HRESULT CtqFileStream::OpenTemporary(const tq::wstring& besideFile)
{
    tq::wstring folder;
    const size_t slash = besideFile.find_last_of(u"\\/");
    if (slash != tq::wstring::npos) {
        folder = besideFile.substr(0, slash + 1);
    } else {
        char16_t temp[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, temp);
        if (n == 0 || n >= MAX_PATH)
            return E_FAIL;
        folder.assign(temp, n);
    }
    char16_t name[MAX_PATH];
    if (!GetTempFileNameW(folder.c_str(), u"TQS", 0, name))
        return LastError();
    m_File = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                         kTemporaryAttributes, nullptr);
    if (m_File == INVALID_HANDLE_VALUE) {
        const HRESULT hr = LastError();
        DeleteFileW(name);
        return hr;
    }
    m_FileName = name;
    m_Read = 1;
    m_Write = 1;
    m_FilePosition = 0;
    return S_OK;
}

HRESULT CtqFileStream::CreateChildStream(ItqStream** ppStream, CtqStreamBaseImp* target, CtqStreamBaseImp* owner,
                                         CtqInStream* reader, ULONG imageLength, bool tempFile)
{
    auto* ownerFile = dynamic_cast<CtqFileStream*>(owner);
    // A sub-stream of a file that is only read stays in the file, as a window that reads its
    // bytes when it is read. A file opened for writing is cut back at load, so its sub-streams
    // are copied into memory first.
    const bool window = reader && ownerFile && !ownerFile->m_Write;
    if ((reader && !window) || (!reader && !tempFile))
        return CtqStreamBaseImp::CreateChildStream(ppStream, target, owner, reader, imageLength, tempFile);

    *ppStream = nullptr;
    CtqComPtr<ItqStream> holder;
    CtqFileStream* child = tqCreateObject<CtqFileStream>();
    holder.Attach(child);
    child->JoinTree(target, owner);
    if (window) {
        if (!m_WindowFile) {
            auto file = std::make_shared<CtqSharedFile>();
            file->handle = CreateFileW(m_FileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file->handle == INVALID_HANDLE_VALUE)
                tq::ThrowHr(LastError());
            m_WindowFile = file;
        }
        const ULONGLONG base = ownerFile->m_FilePosition;
        if (!ownerFile->MoveTo(base + imageLength))
            tq::ThrowHr(E_FAIL);
        child->OpenWindow(m_WindowFile, m_FileName, base, imageLength);
    } else {
        const HRESULT hr = child->OpenTemporary(m_FileName);
        if (FAILED(hr))
            tq::ThrowHr(hr);
    }
    *ppStream = holder.Detach();
    return S_OK;
}

HANDLE CtqFileStream::PlacedHandle()
{
    if (m_IsWindow && m_WindowFile->position != m_FilePosition) {
        if (!SetPointer(m_File, m_FilePosition))
            return INVALID_HANDLE_VALUE;
        m_WindowFile->position = m_FilePosition;
    }
    return m_File;
}

bool CtqFileStream::MoveTo(ULONGLONG position)
{
    if (m_IsWindow) {
        m_FilePosition = position;  // the shared handle is placed at the next read
        return true;
    }
    if (!SetPointer(m_File, position))
        return false;
    m_FilePosition = position;
    return true;
}

bool CtqFileStream::FileSize(ULONGLONG* size) const
{
    LARGE_INTEGER s;
    if (!GetFileSizeEx(m_File, &s))
        return false;
    *size = static_cast<ULONGLONG>(s.QuadPart);
    return true;
}

STDMETHODIMP CtqFileStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    if (!m_Read)
        return E_ACCESSDENIED;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    ULONG n = cb;
    if (m_IsWindow) {
        // A window ends where its image ends.
        const ULONGLONG end = m_WindowBase + m_WindowLength;
        const ULONGLONG left = m_FilePosition < end ? end - m_FilePosition : 0;
        if (left < n)
            n = static_cast<ULONG>(left);
    }
    DWORD got = 0;
    if (n) {
        HANDLE h = PlacedHandle();
        if (h == INVALID_HANDLE_VALUE || !ReadFile(h, pv, n, &got, nullptr))
            return STG_E_READFAULT;
        m_FilePosition += got;
        if (m_IsWindow)
            m_WindowFile->position = m_FilePosition;
    }
    if (pcbRead)
        *pcbRead = got;
    return got == cb ? S_OK : TQ_E_ENDOFSTREAM;
}

STDMETHODIMP CtqFileStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!m_Write)
        return E_ACCESSDENIED;
    if (cb == 0)
        return S_OK;
    if (!pv)
        return STG_E_INVALIDPOINTER;
    if (m_FilePosition + cb > kMaxStreamSize)
        return E_FAIL;
    DWORD written = 0;
    const BOOL ok = WriteFile(m_File, pv, cb, &written, nullptr);
    m_FilePosition += written;
    if (pcbWritten)
        *pcbWritten = written;
    return ok && written == cb ? S_OK : E_FAIL;
}

STDMETHODIMP CtqFileStream::Seek(LONG offset, DWORD origin, ULONGLONG* pNewPosition)
{
    const ULONGLONG base = m_IsWindow ? m_WindowBase : 0;
    const ULONGLONG position = m_FilePosition - base;
    if (origin > TQSTREAM_SEEK_DATAEND || (origin == TQSTREAM_SEEK_CUR && offset == 0)) {
        if (pNewPosition)
            *pNewPosition = position;
        return S_OK;
    }
    ULONGLONG end = m_WindowLength;
    if (!m_IsWindow && !FileSize(&end))
        return STG_E_SEEKERROR;
    if (end > kMaxStreamSize)
        end = kMaxStreamSize;
    ULONGLONG from = 0;
    switch (origin) {
    case TQSTREAM_SEEK_CUR: from = position; break;
    case TQSTREAM_SEEK_END: from = end; break;
    case TQSTREAM_SEEK_DATAEND: from = DataEnd(end); break;
    default: break;
    }
    const ULONGLONG target = tqstream::SeekTarget(from, offset, end);
    if (!MoveTo(base + target))
        return STG_E_SEEKERROR;
    if (pNewPosition)
        *pNewPosition = target;
    return S_OK;
}

// A size of 0 empties the file in place, keeping the handle and its access.
STDMETHODIMP CtqFileStream::SetSize(ULONGLONG size)
{
    if (!m_Write)
        return E_ACCESSDENIED;
    if (size > kMaxStreamSize)
        return E_FAIL;
    const ULONGLONG position = m_FilePosition;
    if (!MoveTo(size) || !SetEndOfFile(m_File)) {
        MoveTo(position);
        return E_FAIL;
    }
    MoveTo(position < size ? position : size);
    return S_OK;
}

STDMETHODIMP CtqFileStream::Commit()
{
    if (m_Write)
        FlushFileBuffers(m_File);
    return S_OK;
}
