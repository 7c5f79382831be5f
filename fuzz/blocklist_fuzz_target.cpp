// Fuzz target: a byte string loaded as a stream tree (over the input itself, not writable) and read
// as a work area's block list, in the plain and the inline mode, into a task of its own. The block
// types it reads are registered in-process through the plug-in manager's registration interface,
// as a module's vxwRegister would register them: one whose blocks keep four bytes of data, one
// with IvxwBlock only, and the first of the types with a creation code of their own, whose blocks
// fail their creation. Nothing may crash, leak or read outside the input; what was read must write
// out and read back as the same number of blocks.
//
// The kit's plug-in modules need the test sandbox (a framework folder of links, the registry, the
// probe library), so this target carries its own small plug-in objects instead.
#include <atomic>
#include <cstring>

#include <objbase.h>
#include <oleauto.h>
#include <tqstream/tqstream.h>

#include <PluginInterface/vxwBlockInterfaces.h>
#include <PluginInterface/vxwPlugin.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "fuzzinput.h"

#include "fuzzplugin.h"

// The types the target registers.
constexpr GUID kFuzzBlockType = {0xF0221001, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};
constexpr GUID kFuzzOldBlockType = {0xF0221002, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 2}};

void RegisterFuzzBlockTypes();

namespace {

// The plug-in's part of a block, aggregated in the framework block: IvxwBase and IvxwBlock, and
// IvxwBlock2 .. IvxwBlock5 unless it plays an older plug-in. Four bytes of data, read and
// written raw.
class FuzzBlock final : public IvxwBlock, public IvxwBlock5 {
public:
    FuzzBlock(IUnknown* outer, bool older, bool failForward) : m_Outer(outer), m_Older(older), m_FailForward(failForward) {}
    IUnknown* Inner() { return &m_Inner; }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Outer->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Outer->Release(); }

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

    STDMETHOD(CreateView)(IUnknown*, IUnknown*, IUnknown** view) override { return NoObject(view); }
    STDMETHOD(CreateViewOfType)(const GUID*, IUnknown*, IUnknown*, IUnknown** view) override { return NoObject(view); }
    STDMETHOD(UpdateInUseData)() override { return S_OK; }
    STDMETHOD(Reserved10)() override { return E_FAIL; }
    STDMETHOD(PluginSlot11)(ULONG_PTR, ULONG_PTR) override { return S_OK; }
    STDMETHOD(ForwardPluginBlock)() override { return m_FailForward ? E_FAIL : S_OK; }
    STDMETHOD(PreExecute)(ULONG, ULONG* iterations, ULONG* second) override
    {
        if (iterations)
            *iterations = 1;
        if (second)
            *second = 0;
        return S_OK;
    }
    STDMETHOD(Execute)(ULONG, ULONG, ULONG) override { return S_OK; }
    STDMETHOD(PostExecute)(ULONG) override { return S_OK; }
    STDMETHOD(Cleanup)() override { return S_OK; }
    STDMETHOD(PluginSlot17)(ULONG_PTR, ULONG_PTR) override { return S_OK; }
    STDMETHOD(PluginSlot18)(ULONG_PTR, ULONG_PTR) override { return S_OK; }
    STDMETHOD(CallPluginSlot19)(IUnknown*, ULONG_PTR) override { return S_OK; }
    STDMETHOD(PluginSlot20)(ULONG_PTR, ULONG_PTR) override { return S_OK; }
    STDMETHOD(BlockletsPreExecuted)(ULONG) override { return S_OK; }
    STDMETHOD(BlockletsPostExecuted)(ULONG) override { return S_OK; }
    STDMETHOD(BlockletsExecutionComplete)(IUnknown*, ULONG_PTR) override { return S_OK; }
    STDMETHOD(QueryBlocklet)(const GUID*, const GUID*) override { return S_OK; }
    STDMETHOD(PluginSlot25)(ULONG_PTR, ULONG_PTR) override { return S_OK; }
    STDMETHOD(AddBlocklet)(IUnknown*) override { return S_OK; }
    STDMETHOD(RemoveBlocklet)(IUnknown*) override { return S_OK; }
    STDMETHOD(NotifyBlockChanged)(ULONG) override { return S_OK; }

    STDMETHOD(GetSequencingFlags)(ULONG* flags) override { return Value(flags, 7); }
    STDMETHOD(GetRequiredProducerFlags)(ULONG* flags) override { return Value(flags, 0); }
    STDMETHOD(GetExecutionBehaviorFlags)(ULONG* flags) override { return Value(flags, 1); }
    STDMETHOD(Reconfigure)(ULONG, ULONG* flags, ULONG_PTR, ULONG_PTR) override { return Value(flags, 0); }
    STDMETHOD(CancelPendingWaits)(ULONG) override { return S_OK; }
    STDMETHOD(PluginSlot8)(ULONG_PTR, ULONG_PTR) override { return S_OK; }
    STDMETHOD(NotifyBlockChanged2)(ULONG, ULONG, ULONG_PTR) override { return S_OK; }
    STDMETHOD(NotifyExecutionEvent)(ULONG, IUnknown*, ULONG_PTR) override { return S_OK; }
    STDMETHOD(GetLoopControllerFlags)(ULONG* flags) override { return Value(flags, 0); }
    STDMETHOD(StageReachedPlugin)() override { return S_OK; }
    STDMETHOD(PluginSlot13)(ULONG* value) override { return Value(value, 0); }
    STDMETHOD(ExportSharedResources)(ULONG) override { return S_OK; }
    STDMETHOD(CommitDevices)(ULONG) override { return S_OK; }
    STDMETHOD(InitiateDevices)(ULONG) override { return S_OK; }
    STDMETHOD(InUseDataUpdated)(BOOL, BOOL) override { return S_OK; }
    STDMETHOD(GetExecutionContext)(ULONG* context) override { return Value(context, 0); }
    STDMETHOD(PluginSlot19)(ULONG_PTR, ULONG_PTR) override { return S_OK; }
    STDMETHOD(QuerySkipStage)(ULONG) override { return S_OK; }
    STDMETHOD(StartExecutionCycle)(ULONG) override { return S_OK; }
    STDMETHOD(ResetForRun)(ULONG) override { return S_OK; }
    STDMETHOD(FinishRun)(ULONG) override { return S_OK; }
    STDMETHOD(EndExecutionCycle)(ULONG) override { return S_OK; }

private:
    static HRESULT NoObject(IUnknown** out)
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    static HRESULT Value(ULONG* out, ULONG value)
    {
        if (!out)
            return E_POINTER;
        *out = value;
        return S_OK;
    }

    friend class FuzzInnerUnknown<FuzzBlock>;
    void* Find(REFIID iid)
    {
        if (IsEqualGUID(iid, IID_IvxwBase) || IsEqualGUID(iid, IID_IvxwBlock))
            return static_cast<IvxwBlock*>(this);
        if (!m_Older && (IsEqualGUID(iid, IID_IvxwBlock2) || IsEqualGUID(iid, IID_IvxwBlock3) ||
                         IsEqualGUID(iid, IID_IvxwBlock4) || IsEqualGUID(iid, IID_IvxwBlock5)))
            return static_cast<IvxwBlock5*>(this);
        return nullptr;
    }

    IUnknown* m_Outer;
    bool m_Older;
    bool m_FailForward;
    std::atomic<ULONG> m_Refs{1};
    FuzzInnerUnknown<FuzzBlock> m_Inner{this};
    unsigned char m_Data[4] = {};
};

// The registration object of one block type.
class FuzzBlockInfo final : public FuzzTypeInfo<IvxwBlockInfo, IvxwBaseInfo, IvxwBlockInfo> {
public:
    FuzzBlockInfo(const GUID& type, const char16_t* name, bool older, bool failForward)
        : FuzzTypeInfo(type), m_Name(name), m_Older(older), m_FailForward(failForward)
    {
    }

    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR) override
    {
        if (!object || !outer)
            return E_POINTER;
        *object = (new FuzzBlock(outer, m_Older, m_FailForward))->Inner();
        return S_OK;
    }
    STDMETHOD(QueryInPalette)() override { return S_OK; }
    STDMETHOD(QueryBlockFlagB)() override { return S_FALSE; }
    STDMETHOD(QueryBlockFlagC)() override { return S_FALSE; }
    STDMETHOD(GetName)(BSTR* name) override
    {
        *name = SysAllocString(m_Name);
        return S_OK;
    }
    STDMETHOD(GetMenuFolder)(BSTR* folder) override
    {
        *folder = nullptr;
        return S_OK;
    }
    STDMETHOD(GetDescription)(BSTR* description) override
    {
        *description = nullptr;
        return S_OK;
    }
    STDMETHOD(GetAcceptedTypes)(GUID** types, ULONG* count) override
    {
        *types = nullptr;
        *count = 0;
        return S_OK;
    }
    STDMETHOD(Placeholder14)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder15)() override { return E_NOTIMPL; }

private:
    const char16_t* m_Name;
    bool m_Older;
    bool m_FailForward;
};

void Register(CvxwPluginManager* manager, FuzzBlockInfo* info, const GUID& type)
{
    // A type known only from the plug-in cache (a test's manager made again) is bound here.
    CvxwEBaseInfo* known = manager->GetInfoByType(type, false, false);
    if (!known || !known->m_BaseInfo)
        static_cast<IvxwHelper7*>(manager)->RegisterBlock(static_cast<IvxwBlockInfo*>(info));
    info->Release();
}

size_t ReadList(ItqStream* stream, DWORD mode, HRESULT* result)
{
    CtqComPtr<CTQComObject<CvxwTask>> task = tqCreateObject<CvxwTask>();
    task->Release();
    CtqComPtr<CTQComObject<CvxwWorkArea>> area = task->GetWorkAreaManager()->CreateWorkArea(u"Fuzz", u"", false);
    CtqStreamBase::RewindAll(stream);
    CvxwInStream in(stream, nullptr, 0x1 | mode);
    *result = area->m_BlockList->DoRead(in);
    const size_t count = area->m_BlockList->GetCount();
    if (*result != S_OK)
        return count;

    // What was read writes out and reads back as as many blocks.
    CtqComPtr<CtqMemoryStream> copy;
    copy.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(copy, nullptr, 0x2 | mode);
        if (area->m_BlockList->DoWrite(out) != S_OK)
            __builtin_trap();
    }
    CtqComPtr<CTQComObject<CvxwWorkArea>> other = task->GetWorkAreaManager()->CreateWorkArea(u"Again", u"", false);
    CtqStreamBase::RewindAll(copy);
    CvxwInStream again(copy, nullptr, 0x1 | mode);
    if (other->m_BlockList->DoRead(again) != S_OK || other->m_BlockList->GetCount() != count)
        __builtin_trap();
    return count;
}

}  // namespace

// Registers the target's block types with the plug-in manager unless it has them bound (the
// manager of a test may have been made again since).
void RegisterFuzzBlockTypes()
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return;
    Register(manager, new FuzzBlockInfo(kFuzzBlockType, u"Fuzz Step", false, false), kFuzzBlockType);
    Register(manager, new FuzzBlockInfo(kFuzzOldBlockType, u"Old Fuzz Step", true, false), kFuzzOldBlockType);
    Register(manager, new FuzzBlockInfo(kvxwBlockTypeWithCode8004011C, u"Failing Step", false, true),
             kvxwBlockTypeWithCode8004011C);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    RegisterFuzzBlockTypes();
    CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
    for (DWORD mode : {DWORD{0}, DWORD{kvxwStreamInline}}) {
        try {
            HRESULT result = S_OK;
            ReadList(stream, mode, &result);
        } catch (const CtqStreamException&) {
        } catch (HRESULT) {
        }
    }
    return 0;
}
