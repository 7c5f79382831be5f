// Lock bytes over a global-memory block.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include <objbase.h>
#include <objidl.h>

namespace {

// Gives OLE callers a random-access byte array that lives in one global-memory block. ReadAt,
// WriteAt, SetSize and Stat take m_Lock and work against m_Size, the logical length; a change of
// length goes through Resize, which relies on its caller holding the lock and may replace m_Block
// with a new handle. The object starts with one reference, owned by whoever created it, and the
// last Release destroys it and, if asked to, frees the block. The two free functions at the end
// create such an object and get the block back out of it.
class HGlobalLockBytes final : public ILockBytes {
public:
    HGlobalLockBytes(HGLOBAL block, bool deleteOnRelease)
        : m_Block(block), m_DeleteOnRelease(deleteOnRelease), m_Size(GlobalSize(block))
    {
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ILockBytes) {
            *ppv = static_cast<ILockBytes*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_Refs.fetch_add(1) + 1; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // fetch_sub returns the count before the decrement, so exactly one caller sees zero. The
        // result is kept in a local because m_Refs is gone after delete this.
        const ULONG left = m_Refs.fetch_sub(1) - 1;
        if (left == 0) {
            if (m_DeleteOnRelease)
                GlobalFree(m_Block);
            delete this;
        }
        return left;
    }

    STDMETHODIMP ReadAt(ULARGE_INTEGER ulOffset, void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (pcbRead)
            *pcbRead = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> guard(m_Lock);
        // Reading at or past the end is a success with a count of 0, so callers have to look at
        // *pcbRead and not just the result.
        if (ulOffset.QuadPart >= m_Size || cb == 0)
            return S_OK;
        // The check above keeps this subtraction from wrapping. With 12 bytes in the block, a read
        // of 8 at offset 10 copies 2.
        const ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(cb, m_Size - ulOffset.QuadPart));
        char* base = static_cast<char*>(GlobalLock(m_Block));
        if (!base)
            return STG_E_READFAULT;
        std::memcpy(pv, base + ulOffset.QuadPart, n);
        GlobalUnlock(m_Block);
        if (pcbRead)
            *pcbRead = n;
        return S_OK;
    }

    STDMETHODIMP WriteAt(ULARGE_INTEGER ulOffset, const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten)
            *pcbWritten = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> guard(m_Lock);
        if (cb == 0)
            return S_OK;
        const ULONGLONG end = ulOffset.QuadPart + cb;
        // The first test catches wrap-around of the 64-bit sum: offset 0xFFFFFFFFFFFFFFF0 plus
        // 0x20 gives 0x10, below the offset.
        if (end < ulOffset.QuadPart || end > 0xFFFFFFFFull)
            return STG_E_MEDIUMFULL;
        if (end > m_Size) {
            // Growing comes before GlobalLock, since the block may move. Writing 10 bytes at
            // offset 100 of a 40-byte block resizes it to 110, and bytes 40 to 99 read as zero.
            const HRESULT hr = Resize(end);
            if (FAILED(hr))
                return hr;
        }
        char* base = static_cast<char*>(GlobalLock(m_Block));
        if (!base)
            return STG_E_WRITEFAULT;
        std::memcpy(base + ulOffset.QuadPart, pv, cb);
        GlobalUnlock(m_Block);
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    STDMETHODIMP Flush() override { return S_OK; }

    STDMETHODIMP SetSize(ULARGE_INTEGER cb) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (cb.QuadPart > 0xFFFFFFFFull)
            return STG_E_MEDIUMFULL;
        return cb.QuadPart == m_Size ? S_OK : Resize(cb.QuadPart);
    }

    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    STDMETHODIMP Stat(STATSTG* pstatstg, DWORD) override
    {
        if (!pstatstg)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> guard(m_Lock);
        // Clearing the structure leaves pwcsName null whatever the flags ask for, so the caller
        // has no name to free.
        std::memset(pstatstg, 0, sizeof *pstatstg);
        pstatstg->type = STGTY_LOCKBYTES;
        pstatstg->cbSize.QuadPart = m_Size;
        return S_OK;
    }

    HGLOBAL Block() const { return m_Block; }

private:
    ~HGlobalLockBytes() = default;

    // New bytes are zero: they become part of what later reads return.
    HRESULT Resize(ULONGLONG size)
    {
        // A fixed block that moves comes back under a new handle (its new address).
        HGLOBAL grown = GlobalReAlloc(m_Block, static_cast<SIZE_T>(size), GMEM_MOVEABLE | GMEM_ZEROINIT);
        // On failure the old block stays valid and m_Block and m_Size are untouched, so the
        // contents survive a refused resize.
        if (!grown)
            return STG_E_MEDIUMFULL;
        m_Block = grown;
        m_Size = size;
        return S_OK;
    }

    std::atomic<ULONG> m_Refs{1};
    std::mutex m_Lock;
    HGLOBAL m_Block;
    bool m_DeleteOnRelease;
    ULONGLONG m_Size;
};

}  // namespace

HRESULT CreateILockBytesOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPLOCKBYTES* pplkbyt)
{
    if (!pplkbyt)
        return E_INVALIDARG;
    *pplkbyt = nullptr;
    const bool own = hGlobal == nullptr;
    if (own) {
        hGlobal = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0);
        if (!hGlobal)
            return E_OUTOFMEMORY;
    } else if (GlobalFlags(hGlobal) == GMEM_INVALID_HANDLE) {
        return E_INVALIDARG;
    }
    try {
        *pplkbyt = new HGlobalLockBytes(hGlobal, fDeleteOnRelease != FALSE);
    } catch (...) {
        // A block passed in still belongs to the caller when creation fails; just the one
        // allocated here is freed.
        if (own)
            GlobalFree(hGlobal);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT GetHGlobalFromILockBytes(LPLOCKBYTES plkbyt, HGLOBAL* phglobal)
{
    if (!phglobal)
        return E_INVALIDARG;
    *phglobal = nullptr;
    // The cast yields null for a null pointer or another implementation of ILockBytes. Fetch the
    // handle again after writes that may grow the block, as Resize can change it.
    auto* ours = dynamic_cast<HGlobalLockBytes*>(plkbyt);
    if (!ours)
        return E_INVALIDARG;
    *phglobal = ours->Block();
    return S_OK;
}
