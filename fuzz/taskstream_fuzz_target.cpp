// Fuzz target: a byte string loaded as a stream tree (over the input itself, not writable) and read
// as a whole task into a task of its own whose active style is of a test style type registered
// in-process; the block-list target's block types are registered beside it. Nothing may crash,
// leak or read outside the input, and the task is always left whole: a failed load leaves the
// empty task of the same style, a successful one writes out and reads back as as many pages and
// as many blocks.
//
// The kit's plug-in modules need the test sandbox, so this target carries its own small style, in
// two types: one whose tasks keep a single page (their pages stand flat in the task's stream), and
// one whose tasks keep several (each page in a sub-stream of its own). A stream that names the
// second type is read into a task of that type.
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

// The style types the target registers: single-page tasks, and tasks of several pages.
constexpr GUID kFuzzStyleType = {0xF0221003, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 3}};
constexpr GUID kFuzzWorkAreaStyleType = {0xF0221004, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 4}};
// Where a task stream names its style type: after the 13-byte header and the format GUID.
constexpr size_t kStyleTypeAt = 13 + 16;

void RegisterFuzzBlockTypes();
void RegisterFuzzStyleType();

namespace {

#define FUZZ_STYLE_UNUSED(name, params) \
    STDMETHOD(name) params override { return E_NOTIMPL; }

// The plug-in's part of a style, aggregated in the framework style: IvxwBase with four bytes of
// data (read and written raw) and IvxwStyle, which answers every question with its default. The
// style of several pages also offers IvxwStyle2 to IvxwStyle7, answering as the framework does
// for a plug-in without them, except that it uses work areas.
class FuzzStyle final : public IvxwStyle7 {
public:
    FuzzStyle(IUnknown* outer, bool workAreas) : m_Outer(outer), m_WorkAreas(workAreas) {}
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

    // ---- IvxwStyle2 to IvxwStyle7 (the style of several pages only)
    STDMETHOD(SuppressInitializeDialog)() override { return S_OK; }
    STDMETHOD(GetVersionRecord)(vxwVersion* record) override
    {
        if (!record)
            return E_POINTER;
        std::memset(record, 0xFF, sizeof *record);
        return S_OK;
    }
    STDMETHOD(QuerySaveFlags)() override { return S_OK; }
    STDMETHOD(QueryDataSymbols)() override { return S_FALSE; }
    STDMETHOD(Reserved45)() override { return S_FALSE; }
    STDMETHOD(Reserved46)() override { return S_FALSE; }
    STDMETHOD(Reserved47)() override { return S_FALSE; }
    STDMETHOD(Reserved48)() override { return S_FALSE; }
    STDMETHOD(QueryFixedFrame)() override { return S_FALSE; }
    STDMETHOD(Reserved50)() override { return S_FALSE; }
    STDMETHOD(Reserved51)() override { return S_FALSE; }
    STDMETHOD(Reserved52)() override { return S_FALSE; }
    STDMETHOD(Reserved53)() override { return S_FALSE; }
    STDMETHOD(Reserved54)() override { return S_OK; }
    STDMETHOD(Reserved55)() override { return S_FALSE; }
    STDMETHOD(UsesViewData)(ULONG) override { return S_FALSE; }
    FUZZ_STYLE_UNUSED(QueryPackage, (const GUID*, vxwVersion))
    FUZZ_STYLE_UNUSED(QueryType, (const GUID*, vxwVersion, const GUID*, vxwVersion, void*))
    STDMETHOD(OrderBlocksForCodeGeneration)(IvxwEBlock**, ULONG) override { return S_OK; }
    STDMETHOD(Reserved60)() override { return S_FALSE; }
    STDMETHOD(Reserved61)() override { return S_FALSE; }
    STDMETHOD(Reserved62)() override { return S_FALSE; }
    STDMETHOD(Reserved63)() override { return S_FALSE; }
    STDMETHOD(Reserved64)() override { return S_OK; }
    STDMETHOD(ProcessCommandLine)(BSTR, BOOL) override { return S_OK; }
    FUZZ_STYLE_UNUSED(CreateView, (ULONG_PTR, ULONG, IUnknown*, IUnknown**))
    STDMETHOD(OmitsBlockData)() override { return S_OK; }
    STDMETHOD(Shutdown)() override { return S_OK; }
    STDMETHOD(GetValue)(GUID*) override { return S_FALSE; }
    STDMETHOD(UsesUniqueDataNames)() override { return S_OK; }
    STDMETHOD(QueryOfflineDataSupport)() override { return S_FALSE; }
    STDMETHOD(Reserved72)() override { return S_FALSE; }
    STDMETHOD(CreatesMissingData)() override { return S_FALSE; }
    FUZZ_STYLE_UNUSED(GetCodeGenerationMode, (const GUID*, IUnknown*, ULONG*))
    STDMETHOD(QueryTitle)() override { return S_FALSE; }
    STDMETHOD(Reserved76)() override { return S_FALSE; }
    FUZZ_STYLE_UNUSED(GetApplicationText3, (BSTR*))
    STDMETHOD(ProcessCommandLine2)(BSTR, BSTR, BOOL) override { return S_OK; }
    FUZZ_STYLE_UNUSED(GetApplicationName, (BSTR*))

private:
    // The inner unknown: the interfaces the object offers the framework element.
    friend class FuzzInnerUnknown<FuzzStyle>;
    void* Find(REFIID iid)
    {
        if (IsEqualGUID(iid, tq::uuidof<IvxwBase>()) || IsEqualGUID(iid, tq::uuidof<IvxwStyle>()))
            return static_cast<IvxwStyle*>(this);
        if (!m_WorkAreas)
            return nullptr;
        for (const GUID& later : {tq::uuidof<IvxwStyle2>(), tq::uuidof<IvxwStyle3>(), tq::uuidof<IvxwStyle4>(),
                                  tq::uuidof<IvxwStyle5>(), tq::uuidof<IvxwStyle6>(), tq::uuidof<IvxwStyle7>()})
            if (IsEqualGUID(iid, later))
                return static_cast<IvxwStyle7*>(this);
        return nullptr;
    }

    IUnknown* m_Outer;
    bool m_WorkAreas;
    std::atomic<ULONG> m_Refs{1};
    FuzzInnerUnknown<FuzzStyle> m_Inner{this};
    unsigned char m_Data[4] = {};
};

#undef FUZZ_STYLE_UNUSED

// The registration object of a style type: a root style without texts or flags.
class FuzzStyleInfo final : public FuzzTypeInfo<IvxwStyleInfo, IvxwBaseInfo, IvxwStyleInfo> {
public:
    explicit FuzzStyleInfo(const GUID& type) : FuzzTypeInfo(type) {}
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR) override
    {
        if (!object || !outer)
            return E_POINTER;
        *object = (new FuzzStyle(outer, IsEqualGUID(m_Type, kFuzzWorkAreaStyleType)))->Inner();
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

// A task of the fuzz style of that type.
CtqComPtr<CTQComObject<CvxwTask>> MakeTask(const GUID& type)
{
    CtqComPtr<CTQComObject<CvxwTask>> task = tqCreateObject<CvxwTask>();
    task->Release();
    if (CvxwPluginManager* manager = CvxwPluginManager::GetManager(false))
        if (CvxwEStyle* style = manager->CreateStyle(task.get(), type, true)) {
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

size_t PageCount(CvxwTask& task)
{
    CvxwWorkAreaManager* manager = task.GetWorkAreaManager();
    return manager ? manager->GetWorkAreaCount() : 0;
}

bool HasFuzzStyle(CvxwTask& task, const GUID& type)
{
    const CtqComPtr<CvxwEStyle> style = task.GetActiveStyle();
    return style && IsEqualGUID(style->GetTypeGuid(), type);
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

void ReadTask(ItqStream* stream, const GUID& type)
{
    CtqComPtr<CTQComObject<CvxwTask>> task = MakeTask(type);
    if (!task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false))
        __builtin_trap();
    HRESULT hr = E_FAIL;
    try {
        hr = Load(*task, stream);
    } catch (...) {
        // A load never lets anything escape.
        __builtin_trap();
    }
    // A manager always keeps an active page among its pages.
    if (!HasFuzzStyle(*task, type) || task->IsLoading() == S_OK || task->IsStreaming() == S_OK ||
        PageCount(*task) == 0 || !task->GetActiveWorkAreaObject())
        __builtin_trap();
    if (hr == S_FALSE) {
        // Not read at all: the task is as it was made.
    } else if (FAILED(hr)) {
        // The empty task of the same style.
        if (BlockCount(*task) != 0 || !task->GetExternalInputs().empty())
            __builtin_trap();
    } else {
        // What was read writes out and reads back as as many pages and blocks.
        const size_t count = BlockCount(*task);
        const size_t pages = PageCount(*task);
        task->ResetErrorState();
        CtqComPtr<CtqMemoryStream> copy;
        copy.Attach(tqCreateMemoryStream(false));
        if (task->Save(copy, u"Fuzz", 0, 0) == S_OK) {
            CtqComPtr<CTQComObject<CvxwTask>> again = MakeTask(type);
            if (again->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false)) {
                if (Load(*again, copy) != S_OK || BlockCount(*again) != count || PageCount(*again) != pages)
                    __builtin_trap();
                again->DoModifyExit(0, 0, true);
            }
        }
    }
    task->DoModifyExit(0, 0, true);
}

}  // namespace

// Registers the target's style types with the plug-in manager unless it has them bound.
void RegisterFuzzStyleType()
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return;
    for (const GUID& type : {kFuzzStyleType, kFuzzWorkAreaStyleType}) {
        FuzzStyleInfo* info = new FuzzStyleInfo(type);
        CvxwEBaseInfo* known = manager->GetInfoByType(type, false, false);
        if (!known || !known->m_BaseInfo)
            static_cast<IvxwHelper7*>(manager)->RegisterStyle(static_cast<IvxwStyleInfo*>(info));
        info->Release();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    RegisterFuzzBlockTypes();
    RegisterFuzzStyleType();
    CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
    const bool pages = size >= kStyleTypeAt + sizeof(GUID) &&
                       std::memcmp(data + kStyleTypeAt, &kFuzzWorkAreaStyleType, sizeof(GUID)) == 0;
    ReadTask(stream, pages ? kFuzzWorkAreaStyleType : kFuzzStyleType);
    return 0;
}
