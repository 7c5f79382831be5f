// Fuzz target: a byte string loaded as a stream tree and read into a framework tool (its element
// base's fields, "vxwCore:5.0.0", "subTools" and the view information), plainly and as a copy.
// Nothing may crash, leak or read outside the input; a stream failure is passed to the caller as
// the stream exception and nothing else escapes. The identities read wait for a post-load that
// clears them, and what was read writes out again.
#include <optional>

#include <objbase.h>
#include <tqstream/tqstream.h>

#include <Task/Styles/ETool.h>

#include "fuzzinput.h"

namespace {

// IvxwBase and IvxwTool, with four bytes of its own data read and written raw.
class FuzzToolPlugin final : public IvxwTool {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxwBase>()) &&
            !IsEqualGUID(iid, tq::uuidof<IvxwTool>()))
            return E_NOINTERFACE;
        *out = static_cast<IvxwTool*>(this);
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
        if (!stream)
            return E_FAIL;
        ULONG done = 0;
        if (flags & 0x2)
            return stream->Write(m_Data, sizeof m_Data, &done);
        const HRESULT hr = stream->Read(m_Data, sizeof m_Data, &done);
        return FAILED(hr) || done != sizeof m_Data ? E_FAIL : S_OK;
    }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }
    STDMETHOD(InitTool)() override { return S_OK; }
    STDMETHOD(Shutdown)() override { return S_OK; }
    STDMETHOD(CreateDefaultViews)(IUnknown*, IUnknown*, IUnknown** inner) override
    {
        if (inner)
            *inner = nullptr;
        return E_NOTIMPL;
    }

    unsigned char m_Data[4] = {};
    ULONG m_Refs = 1;
};

}  // namespace

// A new tool around the target's plug-in object, without a type, manager or task, with one
// reference. The replaying tests write their seeds with it.
CTQComObject<CvxwETool>* CreateFuzzTool()
{
    CTQComObject<CvxwETool>* tool = nullptr;
    if (FAILED(CTQComObject<CvxwETool>::CreateInstance(&tool)) || !tool)
        return nullptr;
    tool->GetUnknown()->AddRef();
    tool->Init(static_cast<IvxwTool*>(new FuzzToolPlugin), nullptr, nullptr, nullptr);
    return tool;
}

namespace {

void ReadTool(ItqStream* stream, size_t size, DWORD flags)
{
    CTQComObject<CvxwETool>* tool = CreateFuzzTool();
    if (!tool)
        __builtin_trap();
    CtqComPtr<ItqStream2> tree;
    if (SUCCEEDED(stream->QueryInterface(&tree)) && tree)
        tree->LoadDirectory(0);
    CtqStreamBase::RewindAll(stream);
    std::optional<CvxwInStream> in;
    try {
        in.emplace(stream, nullptr, flags);
    } catch (const CtqStreamException&) {
    }
    bool read = false;
    if (in) {
        try {
            tool->Read(*in);
            read = true;
        } catch (const CtqStreamException&) {
            // The tool's own chunks pass their stream failures to the caller.
        } catch (...) {
            __builtin_trap();
        }
        // No identity is made of bytes that were not there.
        if (tool->m_PendingSubToolIDs.size() * 16 > size)
            __builtin_trap();
        if ((flags & kvxwStreamNewCopy) && read && IsEqualGUID(tool->GetID(), tool->m_PreviousID))
            __builtin_trap();
    }
    // The first post-load resolves what is pending (nothing can be found without a manager).
    tool->PostLoadFromStorage2(0, nullptr, 0);
    if (!tool->m_PendingSubToolIDs.empty())
        __builtin_trap();
    if (read) {
        CtqComPtr<CtqMemoryStream> copy;
        copy.Attach(tqCreateMemoryStream(false));
        try {
            CvxwOutStream out(copy, nullptr, kvxwStreamWriting);
            if (FAILED(tool->Write(out)))
                __builtin_trap();
        } catch (...) {
            __builtin_trap();
        }
    }
    tool->GetUnknown()->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    for (const DWORD flags : {DWORD{kvxwStreamReading}, DWORD{kvxwStreamReading | kvxwStreamNewCopy}}) {
        CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
        ReadTool(stream, size, flags);
    }
    return 0;
}
