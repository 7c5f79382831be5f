// Fuzz target: a byte string loaded as a stream tree (over the input itself, not writable) and read
// as a whole task into a task of its own whose active style is of a test style type registered
// in-process; the block-list target's block types are registered beside it. Nothing may crash,
// leak or read outside the input, and the task is always left whole: a failed load leaves the
// empty task of the same style, a successful one writes out and reads back as as many blocks.
//
// The kit's plug-in modules need the test sandbox, so this target carries its own small style.
#include <atomic>
#include <cstring>
#include <optional>

#include <objbase.h>
#include <oleauto.h>
#include <tqstream/tqstream.h>

#include <PluginInterface/vxwHelper.h>
#include <PluginInterface/vxwInfoInterfaces.h>
#include <PluginInterface/vxwPlugin.h>
#include <PluginInterface/vxwStyleInterfaces.h>
#include <Task/Data/EData.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/Task.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "fuzzplugin.h"
#include "fuzzinput.h"

// The style type the target registers.
constexpr GUID kFuzzStyleType = {0xF0221003, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 3}};

void RegisterFuzzBlockTypes();
void RegisterFuzzStyleType();

namespace {

#define FUZZ_STYLE_UNUSED(name, params) \
    STDMETHOD(name) params override { return E_NOTIMPL; }

// The plug-in's part of a style, aggregated in the framework style: IvxwBase with four bytes of
// data (read and written raw) and IvxwStyle, which answers every question with its default.
class FuzzStyle final : public IvxwStyle {
public:
    explicit FuzzStyle(IUnknown* outer) : m_Outer(outer) {}
    IUnknown* Inner() { return &m_Inner; }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Outer->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Outer->Release(); }

    // ---- IvxwBase, the beginning of IvxwStyle
    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override
    {
        if (!stream)
            return E_POINTER;
        ULONG done = 0;
        if (flags & 0x2)
            return stream->Write(m_Data, sizeof m_Data, &done);
        const HRESULT hr = stream->Read(m_Data, sizeof m_Data, &done);
        return FAILED(hr) || done != sizeof m_Data ? E_FAIL : S_OK;
    }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }

    // ---- IvxwStyle
    STDMETHOD(SetTask)(IvxwTask*) override { return S_OK; }
    FUZZ_STYLE_UNUSED(QueryBuiltInPage, (void*))
    FUZZ_STYLE_UNUSED(Reserved9, ())
    FUZZ_STYLE_UNUSED(Reserved10, ())
    FUZZ_STYLE_UNUSED(QueryPackageV1, (const GUID*))
    FUZZ_STYLE_UNUSED(QueryTypeV1, (const GUID*, const GUID*, void*))
    STDMETHOD(QueryBlocklet)(const GUID*, const GUID*, void*) override { return S_OK; }
    STDMETHOD(QueryBlockletForBlock)(const GUID*, const GUID*, IvxwEBlock*, void*) override { return S_OK; }
    STDMETHOD(QueryTool)(const GUID*, const GUID*, BSTR*) override { return S_OK; }
    STDMETHOD(QueryCodeGenerator)(const GUID*, const GUID*, BSTR*) override { return S_OK; }
    STDMETHOD(QueryCommand)(const GUID*) override { return S_OK; }
    FUZZ_STYLE_UNUSED(GetCommandUI, (const GUID*, BSTR*, BSTR*, HICON*))
    FUZZ_STYLE_UNUSED(Reserved19, ())
    STDMETHOD(NewTask)() override { return S_OK; }
    FUZZ_STYLE_UNUSED(QueryApplySemantics, (uint32_t*))
    FUZZ_STYLE_UNUSED(AdjustFirstRunBlock, (uint32_t*, DWORD*, IvxwEBlock* const*, ULONG))
    FUZZ_STYLE_UNUSED(CreateNewPagesBuilt, ())
    FUZZ_STYLE_UNUSED(CreateNewPagesCall, (void*))
    FUZZ_STYLE_UNUSED(Reserved25, ())
    FUZZ_STYLE_UNUSED(GetNextCreateNewPage, (ULONG, void*, void*))
    FUZZ_STYLE_UNUSED(CreateNewPageIsActive, (ULONG))
    FUZZ_STYLE_UNUSED(CreateNewPageIsDeactivating, (ULONG, void*))
    FUZZ_STYLE_UNUSED(CreateNewPagesDone, ())
    FUZZ_STYLE_UNUSED(GetApplicationTexts, (BSTR*, BSTR*, ULONG*, ULONG*, ULONG*))
    FUZZ_STYLE_UNUSED(GetApplicationText1, (BSTR*))
    FUZZ_STYLE_UNUSED(GetApplicationText2, (BSTR*))
    FUZZ_STYLE_UNUSED(QueryBecomeActive, (BSTR*))
    FUZZ_STYLE_UNUSED(QueryValue, (ULONG))
    FUZZ_STYLE_UNUSED(StyleReplacing, (IUnknown*))
    STDMETHOD(GetCodePath)(const GUID*, ULONG, BSTR* path) override { if (path) *path = nullptr; return S_FALSE; }
    STDMETHOD(GenerateCode)(ULONG, const GUID*, IUnknown*) override { return S_OK; }
    FUZZ_STYLE_UNUSED(Reserved38, ())
    FUZZ_STYLE_UNUSED(Reserved39, ())
    FUZZ_STYLE_UNUSED(Reserved40, ())

private:
    // The inner unknown: the interfaces the object offers the framework element.
    friend class FuzzInnerUnknown<FuzzStyle>;
    void* Find(REFIID iid)
    {
        if (IsEqualGUID(iid, tq::uuidof<IvxwBase>()) || IsEqualGUID(iid, tq::uuidof<IvxwStyle>()))
            return static_cast<IvxwStyle*>(this);
        return nullptr;
    }

    IUnknown* m_Outer;
    std::atomic<ULONG> m_Refs{1};
    FuzzInnerUnknown<FuzzStyle> m_Inner{this};
    unsigned char m_Data[4] = {};
};

#undef FUZZ_STYLE_UNUSED

// The registration object of the style type: a root style without texts or flags.
class FuzzStyleInfo final : public FuzzTypeInfo<IvxwStyleInfo, IvxwBaseInfo, IvxwStyleInfo> {
public:
    FuzzStyleInfo() : FuzzTypeInfo(kFuzzStyleType) {}
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR) override
    {
        if (!object || !outer)
            return E_POINTER;
        *object = (new FuzzStyle(outer))->Inner();
        return S_OK;
    }
    STDMETHOD(GetName)(BSTR* name) override { return Text(name, u"Fuzz Style"); }
    STDMETHOD(GetText1)(BSTR* text) override { return Text(text, nullptr); }
    STDMETHOD(GetStyleID)(GUID* id) override
    {
        *id = GUID_NULL;
        return S_OK;
    }
    STDMETHOD(GetText2)(BSTR* text) override { return Text(text, nullptr); }
    STDMETHOD(GetText3)(BSTR* text) override { return Text(text, nullptr); }
    STDMETHOD(QueryStyleFlagA)() override { return S_FALSE; }
    STDMETHOD(LiveQuery)(void*) override { return S_FALSE; }
    STDMETHOD(QueryStyleFlagB)() override { return S_FALSE; }
    STDMETHOD(QueryStyleFlagC)() override { return S_FALSE; }
};

// A task of the fuzz style, locked by the caller's thread.
CtqComPtr<CTQComObject<CvxwTask>> MakeTask()
{
    CtqComPtr<CTQComObject<CvxwTask>> task = tqCreateObject<CvxwTask>();
    task->Release();
    if (CvxwPluginManager* manager = CvxwPluginManager::GetManager(false))
        if (CvxwEStyle* style = manager->CreateStyle(task.get(), kFuzzStyleType, true)) {
            task->SetActiveStyle(style);
            static_cast<IvxwEStyle7*>(style)->Release();
        }
    return task;
}

size_t BlockCount(CvxwTask& task)
{
    CvxwBlockList* list = task.GetCurrentBlockList();
    return list ? list->GetCount() : 0;
}

bool HasFuzzStyle(CvxwTask& task)
{
    const CtqComPtr<CvxwEStyle> style = task.GetActiveStyle();
    return style && IsEqualGUID(style->GetTypeGuid(), kFuzzStyleType);
}

HRESULT Load(CvxwTask& task, ItqStream* stream)
{
    // A saved stream keeps its sub-streams behind its data until its directory is loaded.
    CtqComPtr<ItqStream2> tree;
    if (SUCCEEDED(stream->QueryInterface(&tree)) && tree)
        tree->LoadDirectory(0);
    CtqStreamBase::RewindAll(stream);
    // A stream too short for its header is refused before the task is touched.
    std::optional<CvxwInStream> in;
    try {
        in.emplace(stream, nullptr, 0x41);
    } catch (const CtqStreamException&) {
        return S_FALSE;
    }
    return task.DoLoad(*in, false);
}

void ReadTask(ItqStream* stream)
{
    CtqComPtr<CTQComObject<CvxwTask>> task = MakeTask();
    if (!task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false))
        __builtin_trap();
    HRESULT hr = E_FAIL;
    try {
        hr = Load(*task, stream);
    } catch (...) {
        // A load never lets anything escape.
        __builtin_trap();
    }
    if (!HasFuzzStyle(*task) || task->IsLoading() == S_OK || task->IsStreaming() == S_OK)
        __builtin_trap();
    if (hr == S_FALSE) {
        // Not read at all: the task is as it was made.
    } else if (FAILED(hr)) {
        // The empty task of the same style.
        if (BlockCount(*task) != 0 || !task->GetExternalInputs().empty())
            __builtin_trap();
    } else {
        // What was read writes out and reads back as as many blocks.
        const size_t count = BlockCount(*task);
        task->ResetErrorState();
        CtqComPtr<CtqMemoryStream> copy;
        copy.Attach(tqCreateMemoryStream(false));
        if (task->Save(copy, u"Fuzz", 0, 0) == S_OK) {
            CtqComPtr<CTQComObject<CvxwTask>> again = MakeTask();
            if (again->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false)) {
                if (Load(*again, copy) != S_OK || BlockCount(*again) != count)
                    __builtin_trap();
                again->DoModifyExit(0, 0, true);
            }
        }
    }
    task->DoModifyExit(0, 0, true);
}

}  // namespace

// Registers the target's style type with the plug-in manager unless it has it bound.
void RegisterFuzzStyleType()
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return;
    FuzzStyleInfo* info = new FuzzStyleInfo();
    CvxwEBaseInfo* known = manager->GetInfoByType(kFuzzStyleType, false, false);
    if (!known || !known->m_BaseInfo)
        static_cast<IvxwHelper7*>(manager)->RegisterStyle(static_cast<IvxwStyleInfo*>(info));
    info->Release();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    RegisterFuzzBlockTypes();
    RegisterFuzzStyleType();
    CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
    ReadTask(stream);
    return 0;
}
