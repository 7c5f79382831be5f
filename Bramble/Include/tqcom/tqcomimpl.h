// The object library's non-template core: interface-map entries and their lookup, the check hook,
// the module lock, the module record and the light counted base.
#pragma once

#include <windows.h>
#include <tqcom/tqexport.h>

// ---------------------------------------------------------------------------------------------
// Checks of the object library. A failed check reports its file and line to tqAssertFailed,
// breaks into the debugger when the hook says so (only while one is attached), and goes on.

VXW_INTERNAL bool tqAssertFailed(const char* file, int line);

#define TQ_CHECK(expr)                                      \
    do {                                                    \
        if (!(expr) && tqAssertFailed(__FILE__, __LINE__))  \
            DebugBreak();                                   \
    } while (0)

// ---------------------------------------------------------------------------------------------
// Interface maps. Each entry is three machine words: the IID (null for a blind entry, tried for
// any IID), a data word, and the kind: TQ_OFFSET_ENTRY (the data word is the byte offset of the
// interface within the object), an entry function, or null at the end of the map.

typedef HRESULT (*TQ_INTMAP_FUNC)(void* pv, REFIID riid, void** ppv, DWORD_PTR dw);

struct TQ_INTMAP_ENTRY {
    const IID* piid;
    DWORD_PTR dw;
    TQ_INTMAP_FUNC pFunc;
};
static_assert(sizeof(TQ_INTMAP_ENTRY) == 3 * sizeof(void*), "three machine words per entry");

#define TQ_OFFSET_ENTRY (reinterpret_cast<TQ_INTMAP_FUNC>(static_cast<DWORD_PTR>(1)))

// The data of a chain entry: where the base class's sub-object lies and how to get its map.
struct TQ_CHAINDATA {
    DWORD_PTR dwOffset;
    const TQ_INTMAP_ENTRY* (*pFunc)();
};

// Continues the lookup in a base class's map, for the sub-object at the recorded offset.
VXW_INTERNAL HRESULT tqChainInterfaceMap(void* pv, REFIID riid, void** ppv, DWORD_PTR dw);
// Asks the inner object whose IUnknown pointer is held at byte offset dw; E_NOINTERFACE while
// that member is null.
VXW_INTERNAL HRESULT tqDelegateInterface(void* pv, REFIID riid, void** ppv, DWORD_PTR dw);

// Both byte forms of IUnknown's IID are answered as IUnknown.
VXW_INTERNAL bool tqIsIUnknown(REFIID riid) noexcept;

class VXW_INTERNAL CTQComObjectRootBase {
public:
    static HRESULT InternalQueryInterface(void* pThis, const TQ_INTMAP_ENTRY* pEntries, REFIID iid, void** ppvObject);

    // The class's final release, run by the object template before the destructor. Classes that
    // hold interface pointers release them here, so that cycles through them end with the object.
    void FinalRelease() {}
};

// ---------------------------------------------------------------------------------------------
// The module lock: one per process, not re-entrant. Lock takes a time-out that a critical section
// cannot honour; it always waits until the lock is taken.

class VXW_INTERNAL CTQMutex {
public:
    CTQMutex();
    virtual ~CTQMutex();
    CTQMutex(const CTQMutex&) = delete;
    CTQMutex& operator=(const CTQMutex&) = delete;

    BOOL Lock(DWORD dwTimeout = INFINITE);
    void Unlock();

private:
    struct State {
        CRITICAL_SECTION cs;
        DWORD held;
        DWORD owner;
    };
    State* m_State;
};

// ---------------------------------------------------------------------------------------------
// The module record, set once by start-up. Nothing reads its contents but the object library.

struct TQ_MODULE_RECORD {
    DWORD cbSize;
    HINSTANCE hInstance;
    CTQMutex* pModuleLock;
};

VXW_INTERNAL extern TQ_MODULE_RECORD* g_tqModuleRecord;
VXW_INTERNAL void tqSetModuleRecord(TQ_MODULE_RECORD* record);

// ---------------------------------------------------------------------------------------------
// A light counted base for small objects that are not built from the object template. The count
// is plain (one thread at a time) and starts at 1; with the delete flag set the last release
// deletes the object, otherwise it stays for its owner to free.

class VXW_INTERNAL CtqIUnknown : public IUnknown {
public:
    CtqIUnknown() = default;
    CtqIUnknown(const CtqIUnknown&) = delete;
    CtqIUnknown& operator=(const CtqIUnknown&) = delete;
    virtual ~CtqIUnknown();

    virtual ULONG InternalAddRef();
    virtual ULONG InternalRelease();
    virtual HRESULT InternalQueryInterface(REFIID riid, void** ppvObject);

    ULONG m_RefCount = 1;
    bool m_DeleteOnLastRelease = false;
};

// The exported module query: kind 1 stores the module's information word (0) and answers S_OK;
// any other kind answers E_FAIL and leaves the value alone.
VXW_EXTERN_C VXW_API HRESULT TQGetModuleInfo(int32_t kind, uint32_t* value);
