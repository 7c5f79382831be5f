// Data-transfer helpers: clipboard-format descriptions and an enumerator over a fixed set of
// them, an in-memory compound file with one "Contents" stream in which drag-and-drop and
// clipboard payloads are built, and unique temporary file names.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <tqcom/tqcomimpl.h>

// A format description with the usual defaults: CF_TEXT, no target device, the content aspect,
// every page and global memory.
class VXW_INTERNAL CtqFORMATETC : public FORMATETC {
public:
    CtqFORMATETC();
    CtqFORMATETC(CLIPFORMAT format, DWORD medium);
    virtual ~CtqFORMATETC();
};

// An enumerator over at most kMaxFormats descriptions. The count starts at 1; the enumerator
// handed to the platform frees itself on its last release (a caller that keeps one of its own
// on the stack says so with false).
class VXW_INTERNAL CtqIEnumFORMATETC : public CtqIUnknown, public IEnumFORMATETC {
public:
    static constexpr ULONG kMaxFormats = 20;

    explicit CtqIEnumFORMATETC(bool deleteOnLastRelease = true);
    ~CtqIEnumFORMATETC() override;

    // Appends a copy of the description (its target device pointer as it is). E_OUTOFMEMORY
    // when all slots are taken.
    HRESULT Add(const FORMATETC& format);

    STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(Next)(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) override;
    STDMETHOD(Skip)(ULONG celt) override;
    STDMETHOD(Reset)() override;
    // The enumerator offers no copy: null and E_NOTIMPL.
    STDMETHOD(Clone)(IEnumFORMATETC** ppenum) override;

    ULONG m_Count = 0;
    ULONG m_Position = 0;
    CtqFORMATETC m_Formats[kMaxFormats];
};

// A compound file in global memory with the stream "Contents". Creation failures leave null
// pointers, after which the calls give null or fail in the storage.
class VXW_INTERNAL CtqHGlobalStorage {
public:
    // Takes over the caller's reference to a storage; with null, makes a transacted storage on
    // lock bytes over a new movable block that goes with them.
    explicit CtqHGlobalStorage(IStorage* storage = nullptr);
    virtual ~CtqHGlobalStorage();
    CtqHGlobalStorage(const CtqHGlobalStorage&) = delete;
    CtqHGlobalStorage& operator=(const CtqHGlobalStorage&) = delete;

    // Without an added reference.
    IStorage* GetStorage() const { return m_Storage; }
    // Opens "Contents", or creates it, and keeps it; while it is held, the held stream is
    // returned again. Without an added reference.
    IStream* GetContentsStream();
    // Commits and lets go of the held stream, then commits the storage (only if current).
    HRESULT Commit();

private:
    ILockBytes* m_LockBytes = nullptr;
    IStorage* m_Storage = nullptr;
    IStream* m_Stream = nullptr;
};

// Creates an empty file with a unique name made from the prefix in the folder (the temporary
// folder when it is empty) and returns its full name; empty when none could be made.
VXW_INTERNAL tq::wstring tqGetTempFileName(const tq::wstring& prefix, const tq::wstring& folder);
