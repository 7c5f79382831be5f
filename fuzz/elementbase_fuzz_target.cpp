// Fuzz target: a byte string loaded as a stream tree and read as an element's common fields (its
// name, its plug-in's data in their chunk or inline, its configuration parameters), in the plain,
// inline and new-copy modes. The element has parameters declared (some with children and group
// members), so that stored lists match, skip and nest. Nothing may crash, leak or read outside the
// input; a bad stream is a failed read. What was read must write out and read back.
#include <cstring>

#include <Task/Elements/EBase.h>
#include <tqstream/tqstream.h>

#include "fuzzinput.h"

void DeclareFuzzParameters(CvxwEBase* element);

namespace {

// Four bytes of its own data, read and written raw.
class FuzzPlugin final : public IvxwBase {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxwBase>()))
            return E_NOINTERFACE;
        *out = static_cast<IvxwBase*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = --m_Refs;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override
    {
        ULONG done = 0;
        if (flags & 0x2)
            return stream->Write(m_Data, sizeof m_Data, &done);
        const HRESULT hr = stream->Read(m_Data, sizeof m_Data, &done);
        return FAILED(hr) || done != sizeof m_Data ? E_FAIL : S_OK;
    }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }

    unsigned char m_Data[4] = {};
    ULONG m_Refs = 1;
};

// A plug-in's parameter object: a name and nothing more.
class FuzzParameter final : public IvxwProgrammaticParameter {
public:
    explicit FuzzParameter(const char16_t* name) : m_Name(name) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxwProgrammaticParameter>()))
            return E_NOINTERFACE;
        *out = static_cast<IvxwProgrammaticParameter*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = --m_Refs;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHOD(GetName)(BSTR* name) override
    {
        *name = SysAllocString(m_Name);
        return S_OK;
    }
    STDMETHOD(GetDescription)(BSTR* description) override
    {
        *description = nullptr;
        return S_OK;
    }
    STDMETHOD(GetValue)(VARIANT*) override { return E_NOTIMPL; }
    STDMETHOD(SetValue)(const VARIANT*) override { return E_NOTIMPL; }
    STDMETHOD(GetDataType)(GUID* type) override
    {
        *type = GUID_NULL;
        return S_OK;
    }
    STDMETHOD(SetBoundData)(IvxwEData*) override { return S_OK; }

    const char16_t* m_Name;
    ULONG m_Refs = 1;
};

// An element whose plug-in data lie in "vxwPluginData" outside inline mode.
class FuzzElement : public CvxwEBase {
public:
    TQ_BEGIN_INTERFACE_MAP(FuzzElement)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBase5, IvxwEBase5)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBase)
    TQ_END_INTERFACE_MAP()

    IUnknown* GetElementIdentity() noexcept override { return GetUnknown(); }
    STDMETHOD(GetWorkArea)(CtqComPtr<IUnknown>& workArea) override
    {
        workArea = nullptr;
        return S_OK;
    }
    STDMETHOD(GetOwnWorkArea)(CtqComPtr<IUnknown>& workArea) override
    {
        workArea = nullptr;
        return S_OK;
    }
    STDMETHOD(GetTypeName)(BSTR* name) override
    {
        *name = SysAllocString(u"Fuzz");
        return S_OK;
    }
    STDMETHOD(GetPluginDataChunkName)(tq::wstring& name, bool inlineMode) override
    {
        name = inlineMode ? u"" : kvxwPluginDataChunk;
        return S_OK;
    }
};

CtqComPtr<IvxwEProgrammaticParameter> Declare(CvxwEBase* element, const char16_t* name,
                                              IvxwEProgrammaticParameter* parent = nullptr,
                                              IvxwEProgrammaticParameter* group = nullptr)
{
    auto* object = new FuzzParameter(name);
    CtqComPtr<IvxwEProgrammaticParameter> p;
    element->CreateProgrammaticParameter(object, parent, group, &p);
    object->Release();
    return p;
}

}  // namespace

// The parameters every element of the target declares (also the seeds' writer): "gain" with
// children and group members, a child with a child of its own, a name given twice and the
// empty name.
void DeclareFuzzParameters(CvxwEBase* element)
{
    const auto gain = Declare(element, u"gain");
    const auto left = Declare(element, u"left", gain);
    Declare(element, u"inner", left);
    Declare(element, u"right", gain);
    const auto member = Declare(element, u"member", nullptr, gain);
    Declare(element, u"sub", nullptr, member);
    Declare(element, u"twin");
    Declare(element, u"twin");
    Declare(element, u"");
}

namespace {

CtqComPtr<CTQComObject<FuzzElement>> NewElement()
{
    CtqComPtr<CTQComObject<FuzzElement>> element = tqCreateObject<FuzzElement>();
    element->Release();
    element->InitBase(static_cast<IvxwBase*>(new FuzzPlugin), nullptr, nullptr, tq::wstring());
    DeclareFuzzParameters(element);
    return element;
}

void ReadElement(ItqStream* stream, DWORD mode)
{
    CtqComPtr<CTQComObject<FuzzElement>> element = NewElement();
    try {
        CtqStreamBase::RewindAll(stream);
        CvxwInStream in(stream, nullptr, 0x1 | mode);
        if (element->Read(in) != S_OK)
            return;
    } catch (const CtqStreamException&) {
        return;
    }
    try {
        CtqComPtr<CtqMemoryStream> copy;
        copy.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(copy, nullptr, 0x2 | mode);
            if (element->Write(out) != S_OK)
                __builtin_trap();
        }
        CtqStreamBase::RewindAll(copy);
        CvxwInStream in(copy, nullptr, 0x1 | mode);
        CtqComPtr<CTQComObject<FuzzElement>> again = NewElement();
        if (again->Read(in) != S_OK || again->GetNameText() != element->GetNameText())
            __builtin_trap();
    } catch (...) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
    ReadElement(stream, 0);
    ReadElement(stream, kvxwStreamInline);
    ReadElement(stream, kvxwStreamNewCopy);
    return 0;
}
