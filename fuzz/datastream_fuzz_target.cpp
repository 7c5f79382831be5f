// Fuzz target: a byte string loaded as a stream tree (over the input itself) and read as one data's
// element stream into a new data of a test data type, produced by a listed block, in the plain,
// the inline, the new-copy and the snapshot mode. The type's data objects keep four bytes as their
// plug-in data, and a subclass registered for it keeps four bytes in the subclass chunk. Nothing
// may crash, leak or read outside the input; a data that was read and written again must read
// back what it wrote.
//
// The types are registered in-process as a module's vxwRegister would register them; the block
// types are the block-list target's (its source is linked in with its entry point renamed).
#include <atomic>
#include <cstring>

#include <objbase.h>
#include <tqstream/tqstream.h>

#include <PluginInterface/vxwHelper.h>
#include <PluginInterface/vxwInfoInterfaces.h>
#include <Task/Data/DataObject.h>
#include <Task/Data/EData.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Plugins/EDataInfo.h>

#include "fuzzinput.h"
#include "fuzzworkarea.h"

namespace {

constexpr GUID kFuzzDataType = {0xF0222001, 0x5EED, 0x4D10, {0x9A, 0x22, 0, 0, 0, 0, 0, 1}};
constexpr GUID kFuzzOtherType = {0xF0222002, 0x5EED, 0x4D10, {0x9A, 0x22, 0, 0, 0, 0, 0, 2}};
constexpr GUID kFuzzSubclassType = {0xF0222101, 0x5EED, 0x4D10, {0x9A, 0x22, 0, 0, 0, 0, 0, 0x11}};

// An object made aggregated in an outer one (or alone): the interfaces' IUnknown methods go to the
// outer one; its own count and identity are behind the inner unknown.
class Aggregated {
public:
    explicit Aggregated(IUnknown* outer) : m_Outer(outer) {}
    virtual ~Aggregated() = default;
    IUnknown* Creation() { return m_Outer ? static_cast<IUnknown*>(&m_Inner) : Self(); }

protected:
    virtual IUnknown* Self() = 0;
    virtual void* Find(REFIID iid) = 0;
    HRESULT OuterQuery(REFIID iid, void** out) { return m_Outer ? m_Outer->QueryInterface(iid, out) : InnerQuery(iid, out); }
    ULONG OuterAddRef() { return m_Outer ? m_Outer->AddRef() : ++m_Refs; }
    ULONG OuterRelease() { return m_Outer ? m_Outer->Release() : InnerRelease(); }

private:
    HRESULT InnerQuery(REFIID iid, void** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown)) {
            *out = m_Outer ? static_cast<IUnknown*>(&m_Inner) : Self();
            ++m_Refs;
            return S_OK;
        }
        void* found = Find(iid);
        if (!found)
            return E_NOINTERFACE;
        *out = found;
        OuterAddRef();
        return S_OK;
    }
    ULONG InnerRelease()
    {
        const ULONG count = --m_Refs;
        if (count == 0)
            delete this;
        return count;
    }
    struct Inner : IUnknown {
        explicit Inner(Aggregated* self) : self(self) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return self->InnerQuery(iid, out); }
        STDMETHOD_(ULONG, AddRef)() override { return ++self->m_Refs; }
        STDMETHOD_(ULONG, Release)() override { return self->InnerRelease(); }
        Aggregated* self;
    };

    IUnknown* m_Outer;
    Inner m_Inner{this};
    std::atomic<ULONG> m_Refs{1};
};

#define FUZZ_UNKNOWN                                                                                \
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return OuterQuery(iid, out); }     \
    STDMETHOD_(ULONG, AddRef)() override { return OuterAddRef(); }                                 \
    STDMETHOD_(ULONG, Release)() override { return OuterRelease(); }

// The data object of the types, or the subclass object (which passes on what it does not keep).
// Either keeps four bytes in the stream it is handed.
class FuzzData : public Aggregated, public IvxwData {
public:
    FuzzData(IUnknown* outer, bool subclass) : Aggregated(outer), m_Subclass(subclass) {}
    FUZZ_UNKNOWN

    STDMETHOD(SetContainer)(IvxwContainer*) override { return Pass(); }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override
    {
        if (!stream)
            return E_POINTER;
        ULONG done = 0;
        if (flags & kvxwStreamWriting)
            return stream->Write(m_Bytes, sizeof m_Bytes, &done);
        const HRESULT hr = stream->Read(m_Bytes, sizeof m_Bytes, &done);
        return FAILED(hr) || done != sizeof m_Bytes ? E_FAIL : S_OK;
    }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return Pass(); }
    STDMETHOD(PostCommitToStorage)(void*) override { return Pass(); }
    STDMETHOD(InitNew)() override { return Pass(); }
    STDMETHOD(Cleanup)() override { return Pass(); }
    STDMETHOD(DataOperation7)(ULONGLONG, void**) override { return Pass(); }
    STDMETHOD(DataOperation8)(void*, void*) override { return Pass(); }
    STDMETHOD(DataOperation9)(const GUID*, ULONGLONG) override { return Pass(); }
    STDMETHOD(DataOperation10)(ULONGLONG, ULONG, ULONG, LONG, LONG) override { return Pass(); }
    STDMETHOD(DataOperation11)(const GUID*, const vxwDataRecord*) override { return Pass(); }
    STDMETHOD(DataOperation12)() override { return Pass(); }
    STDMETHOD(DataOperation13)(ULONG) override { return Pass(); }
    STDMETHOD(DataOperation14)() override { return Pass(); }

protected:
    IUnknown* Self() override { return static_cast<IvxwData*>(this); }
    void* Find(REFIID iid) override
    {
        return IsEqualGUID(iid, IID_IvxwBase) || IsEqualGUID(iid, IID_IvxwData) ? static_cast<IvxwData*>(this) : nullptr;
    }

private:
    HRESULT Pass() const { return m_Subclass ? kvxwDataNotHandled : S_OK; }
    bool m_Subclass;
    unsigned char m_Bytes[4] = {0xF0, 0x22, 0x5E, 0xED};
};

HRESULT CopyGuids(const GUID* list, ULONG n, GUID** types, ULONG* count)
{
    if (!types || !count)
        return E_POINTER;
    *types = nullptr;
    *count = 0;
    if (!n)
        return S_OK;
    *types = static_cast<GUID*>(CoTaskMemAlloc(n * sizeof(GUID)));
    if (!*types)
        return E_OUTOFMEMORY;
    std::memcpy(*types, list, n * sizeof(GUID));
    *count = n;
    return S_OK;
}

class FuzzDataInfo : public Aggregated, public IvxwDataInfo4 {
public:
    explicit FuzzDataInfo(const GUID& type) : Aggregated(nullptr), m_Type(type) {}
    FUZZ_UNKNOWN
    STDMETHOD(GetType)(GUID* type) override
    {
        *type = m_Type;
        return S_OK;
    }
    STDMETHOD(GetLargeIcon)(HICON* icon) override
    {
        *icon = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(GetSmallIcon)(HICON* icon) override
    {
        *icon = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR) override
    {
        if (!object)
            return E_POINTER;
        *object = (new FuzzData(outer, false))->Creation();
        return S_OK;
    }
    STDMETHOD(QueryDataFlag)() override { return S_FALSE; }
    STDMETHOD(GetConvertToTypes)(GUID** types, ULONG* count) override
    {
        return IsEqualGUID(m_Type, kFuzzDataType) ? CopyGuids(&kFuzzOtherType, 1, types, count)
                                                  : CopyGuids(nullptr, 0, types, count);
    }
    STDMETHOD(GetConvertFromTypes)(GUID** types, ULONG* count) override { return CopyGuids(nullptr, 0, types, count); }
    STDMETHOD(GetIcons)(HICON* small, HICON* large) override
    {
        if (small)
            *small = nullptr;
        if (large)
            *large = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(QueryDeclaredFlag)() override { return S_FALSE; }
    STDMETHOD(GetDeclaredGuidA)(GUID* guid) override
    {
        *guid = GUID_NULL;
        return S_OK;
    }
    STDMETHOD(GetDeclaredGuidB)(GUID* guid) override
    {
        *guid = GUID_NULL;
        return S_OK;
    }
    STDMETHOD(GetIconSource)(BSTR* source) override
    {
        *source = nullptr;
        return S_OK;
    }

protected:
    IUnknown* Self() override { return static_cast<IvxwDataInfo4*>(this); }
    void* Find(REFIID iid) override
    {
        if (IsEqualGUID(iid, IID_IvxwBaseInfo) || IsEqualGUID(iid, IID_IvxwDataInfo) ||
            IsEqualGUID(iid, IID_IvxwDataInfo2) || IsEqualGUID(iid, IID_IvxwDataInfo3) ||
            IsEqualGUID(iid, IID_IvxwDataInfo4))
            return static_cast<IvxwDataInfo4*>(this);
        return nullptr;
    }

private:
    GUID m_Type;
};

class FuzzSubclassInfo : public Aggregated, public IvxwSubclassInfo {
public:
    explicit FuzzSubclassInfo(IUnknown* outer) : Aggregated(outer) {}
    FUZZ_UNKNOWN
    STDMETHOD(GetType)(GUID* type) override
    {
        *type = kFuzzSubclassType;
        return S_OK;
    }
    STDMETHOD(GetLargeIcon)(HICON* icon) override
    {
        *icon = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(GetSmallIcon)(HICON* icon) override
    {
        *icon = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR) override
    {
        if (!object)
            return E_POINTER;
        *object = (new FuzzData(outer, true))->Creation();
        return S_OK;
    }
    STDMETHOD(GetExtendedType)(GUID* type) override
    {
        *type = kFuzzDataType;
        return S_OK;
    }
    STDMETHOD(GetNumber)(double* number) override
    {
        *number = 1.0;
        return S_OK;
    }

protected:
    IUnknown* Self() override { return static_cast<IvxwSubclassInfo*>(this); }
    void* Find(REFIID iid) override
    {
        return IsEqualGUID(iid, IID_IvxwBaseInfo) || IsEqualGUID(iid, IID_IvxwSubclassInfo)
                   ? static_cast<IvxwSubclassInfo*>(this)
                   : nullptr;
    }
};

}  // namespace

// Registers a data type of the target's data objects unless the manager has it bound.
void RegisterFuzzDataType(const GUID& type)
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return;
    CvxwEBaseInfo* known = manager->GetInfoByType(type, false, false);
    if (known && known->m_BaseInfo)
        return;
    IUnknown* object = (new FuzzDataInfo(type))->Creation();
    static_cast<IvxwHelper7*>(manager)->RegisterData(object);
    object->Release();
}

// Registers the types unless the manager has them bound (the manager of a test may have been made
// again since).
void RegisterFuzzDataTypes()
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return;
    auto* helper = static_cast<IvxwHelper7*>(manager);
    RegisterFuzzDataType(kFuzzDataType);
    RegisterFuzzDataType(kFuzzOtherType);
    CvxwEBaseInfo* known = manager->GetInfoByType(kFuzzSubclassType, false, false);
    if (known && known->m_BaseInfo)
        return;
    IUnknown* outer = nullptr;
    const vxwVersion version{1, 0, 0};
    if (FAILED(helper->RegisterSubclassBegin(&kFuzzSubclassType, &GUID_NULL, version, &outer)) || !outer)
        return;
    IUnknown* inner = (new FuzzSubclassInfo(outer))->Creation();
    helper->RegisterSubclassEnd(inner);
    inner->Release();
    outer->Release();
}

namespace {

CtqComPtr<CvxwEData> NewData(CvxwEDataInfo* info, CvxwWorkArea* area, CvxwEBlock* block)
{
    CtqComPtr<CvxwEData> data;
    try {
        data.Attach(vxwCreateDataObject(info, area->m_SymbolTable, u"Fuzz", block, nullptr, nullptr, true));
    } catch (...) {
    }
    return data;
}

HRESULT ReadData(CvxwEData* data, ItqStream* stream, DWORD mode)
{
    CtqStreamBase::RewindAll(stream);
    try {
        CvxwInStream in(stream, nullptr, kvxwStreamReading | mode);
        return data->Read(in);
    } catch (const CtqStreamException&) {
        return E_FAIL;
    }
}

void ReadOnce(ItqStream* stream, CvxwEDataInfo* info, FuzzWorkArea& fuzz, DWORD mode)
{
    CvxwEBlock* block = fuzz.list->GetLastBlock();
    CtqComPtr<CvxwEData> data = NewData(info, fuzz.area, block);
    if (!data)
        return;
    if (ReadData(data, stream, mode) == S_OK && !(mode & kvxwStreamSnapshot)) {
        CtqComPtr<CtqMemoryStream> copy;
        copy.Attach(tqCreateMemoryStream(false));
        HRESULT written = E_FAIL;
        {
            CvxwOutStream out(copy, nullptr, kvxwStreamWriting | mode);
            written = data->Write(out);
        }
        // Written streams may nest one child deeper than the input (the side stream of a string
        // read in its narrow form): only what was written must read back.
        if (written == S_OK) {
            CtqComPtr<CvxwEData> again = NewData(info, fuzz.area, block);
            if (again && ReadData(again, copy, mode) != S_OK)
                __builtin_trap();
            if (again)
                again->Cleanup();
        }
    }
    data->Cleanup();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    FuzzWorkArea fuzz;
    if (!fuzz.Open(1) || !fuzz.list->GetLastBlock())
        return 0;
    RegisterFuzzDataTypes();
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    CvxwEDataInfo* info = nullptr;
    {
        CtqSingleLock lock(manager->m_Lock);
        info = dynamic_cast<CvxwEDataInfo*>(manager->GetInfoByType(kFuzzDataType, false, true));
    }
    if (!info)
        return 0;
    CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
    for (DWORD mode : {DWORD{0}, DWORD{kvxwStreamInline}, DWORD{kvxwStreamNewCopy}, DWORD{kvxwStreamSnapshot}})
        ReadOnce(stream, info, fuzz, mode);
    fuzz.area->m_SymbolTable->Clear();
    fuzz.list->Clear();
    return 0;
}
