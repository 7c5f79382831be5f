/*
 * Provides a compound storage, either one passed in or a new one in global memory, with a single
 * stream for its contents. The stream is opened on demand, and commits go from the stream to the
 * storage.
 */
#include <tqtransfer/tqtransfer.h>

namespace {
constexpr DWORD kStorageMode = STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kStreamMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr OLECHAR kContents[] = u"Contents";
}  // namespace

// Takes over the caller's reference to storage, which the destructor releases. If creation fails,
// m_Storage stays null and the other methods check for that.
CtqHGlobalStorage::CtqHGlobalStorage(IStorage* storage) : m_Storage(storage)
{
    if (m_Storage)
        return;
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &m_LockBytes))) {
        m_LockBytes = nullptr;
        return;
    }
    if (FAILED(StgCreateDocfileOnILockBytes(m_LockBytes, kStorageMode, 0, &m_Storage)))
        m_Storage = nullptr;
}

CtqHGlobalStorage::~CtqHGlobalStorage()
{
    if (m_Stream) {
        m_Stream->Commit(STGC_ONLYIFCURRENT);
        if (m_Storage)
            m_Storage->Commit(STGC_ONLYIFCURRENT);
        m_Stream->Release();
        m_Stream = nullptr;
    }
    if (m_Storage)
        m_Storage->Release();
    if (m_LockBytes)
        m_LockBytes->Release();
}

// The pointer is lent without an extra reference; Commit releases it, so it must be fetched again
// afterwards.
IStream* CtqHGlobalStorage::GetContentsStream()
{
    // The stream can be open only once at a time; asking again gives the one already held.
    if (m_Stream || !m_Storage)
        return m_Stream;
    // Opening comes first so that existing contents are kept; a new stream is made only when that
    // fails.
    if (FAILED(m_Storage->OpenStream(kContents, nullptr, kStreamMode, 0, &m_Stream)) &&
        FAILED(m_Storage->CreateStream(kContents, kStreamMode, 0, 0, &m_Stream)))
        m_Stream = nullptr;
    return m_Stream;
}

HRESULT CtqHGlobalStorage::Commit()
{
    if (m_Stream) {
        m_Stream->Commit(STGC_ONLYIFCURRENT);
        m_Stream->Release();
        m_Stream = nullptr;
    }
    return m_Storage ? m_Storage->Commit(STGC_ONLYIFCURRENT) : E_POINTER;
}
