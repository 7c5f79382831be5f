#include <cstring>

#include <tqcom/tqcom.h>

bool tqAssertFailed(const char* file, int line)
{
    const char* base = std::strrchr(file, '/');
    const tq::wstring text = tq::FormatString(u"tqcom check failed: %S(%d)\n", base ? base + 1 : file, line);
    OutputDebugStringW(text.c_str());
    return true;
}

bool tqIsIUnknown(REFIID riid) noexcept
{
    static const uint8_t kZero[8] = {};
    static const uint8_t kFormA[4] = {0xC0, 0x00, 0x00, 0x00};
    static const uint8_t kFormB[4] = {0x00, 0xC0, 0x00, 0x00};
    static const uint8_t kTail[4] = {0x00, 0x00, 0x00, 0x46};
    const auto* b = reinterpret_cast<const uint8_t*>(&riid);
    return std::memcmp(b, kZero, 8) == 0 && (std::memcmp(b + 8, kFormA, 4) == 0 || std::memcmp(b + 8, kFormB, 4) == 0) &&
           std::memcmp(b + 12, kTail, 4) == 0;
}

namespace {
IUnknown* InterfaceAt(void* pThis, DWORD_PTR offset)
{
    return reinterpret_cast<IUnknown*>(static_cast<char*>(pThis) + offset);
}
}  // namespace

HRESULT CTQComObjectRootBase::InternalQueryInterface(void* pThis, const TQ_INTMAP_ENTRY* pEntries, REFIID iid,
                                                     void** ppvObject)
{
    TQ_CHECK(pThis != nullptr);
    TQ_CHECK(pEntries->pFunc == TQ_OFFSET_ENTRY);
    if (!ppvObject) {
        TQ_CHECK(ppvObject != nullptr);
        return E_POINTER;
    }
    *ppvObject = nullptr;
    if (tqIsIUnknown(iid)) {
        IUnknown* unk = InterfaceAt(pThis, pEntries->dw);
        unk->AddRef();
        *ppvObject = unk;
        return S_OK;
    }
    for (const TQ_INTMAP_ENTRY* e = pEntries; e->pFunc; ++e) {
        const bool blind = e->piid == nullptr;
        if (!blind && !IsEqualGUID(*e->piid, iid))
            continue;
        if (e->pFunc == TQ_OFFSET_ENTRY) {
            TQ_CHECK(!blind);
            IUnknown* unk = InterfaceAt(pThis, e->dw);
            unk->AddRef();
            *ppvObject = unk;
            return S_OK;
        }
        const HRESULT hr = e->pFunc(pThis, iid, ppvObject, e->dw);
        if (hr == S_OK)
            return S_OK;
        if (!blind && FAILED(hr))
            return hr;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

HRESULT tqChainInterfaceMap(void* pv, REFIID riid, void** ppv, DWORD_PTR dw)
{
    const auto* chain = reinterpret_cast<const TQ_CHAINDATA*>(dw);
    const TQ_INTMAP_ENTRY* entries = chain->pFunc();
    if (!entries)
        return E_NOINTERFACE;
    return CTQComObjectRootBase::InternalQueryInterface(static_cast<char*>(pv) + chain->dwOffset, entries, riid, ppv);
}

HRESULT tqDelegateInterface(void* pv, REFIID riid, void** ppv, DWORD_PTR dw)
{
    IUnknown* inner = *reinterpret_cast<IUnknown**>(static_cast<char*>(pv) + dw);
    if (!inner)
        return E_NOINTERFACE;
    return inner->QueryInterface(riid, ppv);
}

CTQMutex::CTQMutex() : m_State(new State)
{
    InitializeCriticalSection(&m_State->cs);
    m_State->held = 0;
    m_State->owner = 0;
}

CTQMutex::~CTQMutex()
{
    DeleteCriticalSection(&m_State->cs);
    delete m_State;
}

BOOL CTQMutex::Lock(DWORD)
{
    EnterCriticalSection(&m_State->cs);
    // The critical section is re-entrant but this lock is not: a second Lock by the holder is a
    // programming error.
    TQ_CHECK(m_State->held == 0);
    m_State->owner = GetCurrentThreadId();
    m_State->held = 1;
    return TRUE;
}

void CTQMutex::Unlock()
{
    m_State->held = 0;
    m_State->owner = 0;
    LeaveCriticalSection(&m_State->cs);
}

TQ_MODULE_RECORD* g_tqModuleRecord = nullptr;

void tqSetModuleRecord(TQ_MODULE_RECORD* record)
{
    TQ_CHECK(g_tqModuleRecord == nullptr);
    g_tqModuleRecord = record;
}

CtqIUnknown::~CtqIUnknown() = default;

ULONG CtqIUnknown::InternalAddRef()
{
    return ++m_RefCount;
}

ULONG CtqIUnknown::InternalRelease()
{
    if (m_RefCount == 1 && m_DeleteOnLastRelease) {
        delete this;
        return 0;
    }
    return --m_RefCount;
}

HRESULT CtqIUnknown::InternalQueryInterface(REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown)) {
        *ppvObject = static_cast<IUnknown*>(this);
        InternalAddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

HRESULT TQGetModuleInfo(int32_t kind, uint32_t* value)
{
    if (kind != 1)
        return E_FAIL;
    if (!value)
        return E_POINTER;
    // The module's information word: a signed 16-bit value, widened with its sign.
    const int16_t info = 0;
    *value = static_cast<uint32_t>(static_cast<int32_t>(info));
    return S_OK;
}
