// Fuzz target: a byte string loaded as a stream tree (over the input itself, not writable) and
// read as a work area's session items in each of the three forms: the plain form ("vxwSessionManager"
// with a sub-stream per record) in a task without a style, the element-storage form in a task
// whose style asks for it, and the single-stream form read from the stream itself. Two session
// item types are registered in-process. Nothing may crash, leak, read outside the input or let
// anything escape the reader; and what was read writes out and reads back as as many items.
#include <optional>

#include <objbase.h>
#include <oleauto.h>
#include <tqstream/tqstream.h>

#include <PluginInterface/vxwHelper.h>
#include <PluginInterface/vxwInfoInterfaces.h>
#include <PluginInterface/vxwSessionItemInterfaces.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>
#include <Task/Styles/SessionManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "../tests/plugins/kit/stylestub.h"
#include "fuzzinput.h"
#include "fuzzstyleinfo.h"

#include "fuzzplugin.h"

namespace {

constexpr GUID kItemTypeA = {0xF0221007, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};
constexpr GUID kItemTypeB = {0xF0221007, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 2}};
constexpr GUID kElementStyleType = {0xF0221007, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 3}};

// The plug-in's part of a session item, aggregated in the framework item: IvxwBase and
// IvxwSessionItem, four bytes of data read and written raw.
class FuzzSessionItem final : public IvxwSessionItem {
public:
    explicit FuzzSessionItem(IUnknown* outer) : m_Outer(outer) {}
    IUnknown* Inner() { return &m_Inner; }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Outer->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Outer->Release(); }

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

    STDMETHOD(InitSessionItem)(IUnknown*) override { return S_OK; }
    STDMETHOD(Shutdown)() override { return S_OK; }
    STDMETHOD(MatchesContext)(IUnknown*) override { return S_OK; }
    STDMETHOD(NotifyPreExecuteQuery)(ULONG) override { return S_OK; }
    STDMETHOD(NotifyPreExecuteBlock)(ULONG, IUnknown*) override { return S_OK; }
    STDMETHOD(NotifyPreExecute)(ULONG) override { return S_OK; }
    STDMETHOD(NotifyExecutePass)(ULONG) override { return S_OK; }
    STDMETHOD(NotifyExecuteReserved)(ULONG) override { return S_OK; }
    STDMETHOD(GetCodeGenerationText)(const GUID*, ULONG, BSTR* text) override
    {
        if (text)
            *text = nullptr;
        return S_FALSE;
    }
    STDMETHOD(BeginCodeGeneration)(const GUID*, IUnknown*) override { return S_OK; }
    STDMETHOD(EndCodeGeneration)(const GUID*, IUnknown*) override { return S_OK; }
    STDMETHOD(IsNonPersistent)() override { return S_OK; }

private:
    friend class FuzzInnerUnknown<FuzzSessionItem>;
    void* Find(REFIID iid)
    {
        if (IsEqualGUID(iid, tq::uuidof<IvxwBase>()) || IsEqualGUID(iid, tq::uuidof<IvxwSessionItem>()))
            return static_cast<IvxwSessionItem*>(this);
        return nullptr;
    }

    IUnknown* m_Outer;
    std::atomic<ULONG> m_Refs{1};
    FuzzInnerUnknown<FuzzSessionItem> m_Inner{this};
    unsigned char m_Data[4] = {};
};

class FuzzSessionItemInfo final : public FuzzTypeInfo<IvxwSessionItemInfo, IvxwBaseInfo, IvxwSessionItemInfo> {
public:
    explicit FuzzSessionItemInfo(const GUID& type) : FuzzTypeInfo(type) {}

    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR) override
    {
        if (!object || !outer)
            return E_POINTER;
        *object = (new FuzzSessionItem(outer))->Inner();
        return S_OK;
    }
    STDMETHOD(CreateCompare)(IUnknown*, IUnknown** object) override
    {
        if (object)
            *object = nullptr;
        return E_NOTIMPL;
    }
};

// The plug-in's part of a style whose tasks store session items as elements: its unique-names
// question answers 0 (and the descriptor's flag answers nonzero); everything else as a style
// without answers.
class FuzzElementStyle final : public tqkit::TqStyleStub<IvxwStyle7> {
public:
    explicit FuzzElementStyle(IUnknown* outer) : m_Outer(outer) {}
    IUnknown* Inner() { return &m_Inner; }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Outer->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Outer->Release(); }

    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    STDMETHOD(Serialize)(ItqStream*, ULONG) override { return S_OK; }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }
    STDMETHOD(SetTask)(IvxwTask*) override { return S_OK; }
    STDMETHOD(NewTask)() override { return S_OK; }
    STDMETHOD(QueryCommand)(const GUID*) override { return S_OK; }
    STDMETHOD(Shutdown)() override { return S_OK; }
    STDMETHOD(UsesUniqueDataNames)() override { return S_OK; }

private:
    friend class FuzzInnerUnknown<FuzzElementStyle>;
    void* Find(REFIID iid)
    {
        const IID* offered[] = {&tq::uuidof<IvxwBase>(),   &tq::uuidof<IvxwStyle>(),  &tq::uuidof<IvxwStyle2>(),
                                &tq::uuidof<IvxwStyle3>(), &tq::uuidof<IvxwStyle4>(), &tq::uuidof<IvxwStyle5>(),
                                &tq::uuidof<IvxwStyle6>(), &tq::uuidof<IvxwStyle7>()};
        for (const IID* known : offered)
            if (IsEqualGUID(iid, *known))
                return static_cast<IvxwStyle7*>(this);
        return nullptr;
    }

    IUnknown* m_Outer;
    std::atomic<ULONG> m_Refs{1};
    FuzzInnerUnknown<FuzzElementStyle> m_Inner{this};
};

HRESULT MakeElementStyle(const GUID&, IUnknown* outer, IUnknown** object, LPCWSTR)
{
    if (!outer)
        return E_POINTER;
    *object = (new FuzzElementStyle(outer))->Inner();
    return S_OK;
}

bool Bound(CvxwPluginManager* manager, const GUID& type)
{
    // A type known only from the plug-in cache (a test's manager made again) is bound again.
    CvxwEBaseInfo* known = manager->GetInfoByType(type, false, false);
    return known && known->m_BaseInfo;
}

void RegisterTypes()
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return;
    for (const GUID& type : {kItemTypeA, kItemTypeB})
        if (!Bound(manager, type)) {
            FuzzSessionItemInfo* info = new FuzzSessionItemInfo(type);
            static_cast<IvxwHelper7*>(manager)->RegisterSessionItem(static_cast<IvxwSessionItemInfo*>(info));
            info->Release();
        }
    if (!Bound(manager, kElementStyleType)) {
        FuzzStyleTypeInfo* info = new FuzzStyleTypeInfo(kElementStyleType, GUID_NULL, &MakeElementStyle);
        static_cast<IvxwHelper7*>(manager)->RegisterStyle(static_cast<IvxwStyleInfo*>(info));
        info->Release();
    }
}

enum class Form { Plain, Elements, Single };

constexpr DWORD kSingleStream = 0x8;

struct Page {
    explicit Page(Form form)
    {
        task = tqCreateObject<CvxwTask>();
        task->Release();  // tqCreateObject's reference now belongs to the holder
        if (form == Form::Elements)
            if (CvxwPluginManager* manager = CvxwPluginManager::GetManager(false))
                if (CvxwEStyle* style = manager->CreateStyle(task.get(), kElementStyleType, true)) {
                    task->SetActiveStyle(style);
                    static_cast<IvxwEStyle7*>(style)->Release();
                }
        area = task->GetWorkAreaManager()->GetWorkArea(0);
        sessions = area ? area->GetSessionManagerObject() : nullptr;
    }
    ~Page()
    {
        sessions = nullptr;
        area = nullptr;
        if (task)
            task->SetActiveStyle(nullptr);
    }

    CtqComPtr<CTQComObject<CvxwTask>> task;
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    CtqComPtr<CTQComObject<CvxwSessionManager>> sessions;
};

// The manager's Read over the stream as the work area hands it over: on "vxwSessionManager", or
// on the stream itself in the single-stream form. False when there is nothing to read.
bool ReadInto(CvxwSessionManager& sessions, ItqStream* stream, Form form, HRESULT* result)
{
    CtqStreamBase::RewindAll(stream);
    CtqComPtr<ItqStream> chunk;
    if (form == Form::Single)
        chunk = stream;
    else
        chunk.Attach(CtqStreamBase::OpenSubStream(stream, u"vxwSessionManager"));
    if (!chunk)
        return false;
    const DWORD flags = 0x1 | (form == Form::Single ? kSingleStream : 0);
    // A chunk too short for its header is refused before the manager is asked.
    std::optional<CvxwInStream> in;
    try {
        in.emplace(chunk, nullptr, flags);
    } catch (const CtqStreamException&) {
        return false;
    }
    try {
        *result = sessions.Read(&*in);
    } catch (...) {
        // A read never lets anything escape.
        __builtin_trap();
    }
    return true;
}

void ReadForm(ItqStream* stream, Form form)
{
    Page page(form);
    if (!page.sessions)
        __builtin_trap();
    HRESULT result = S_OK;
    if (!ReadInto(*page.sessions, stream, form, &result))
        return;
    const size_t count = page.sessions->GetItemCount();

    // What was read writes out and reads back as as many items.
    CtqComPtr<CtqMemoryStream> copy;
    copy.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(copy, nullptr, 0x2 | (form == Form::Single ? kSingleStream : 0));
        if (page.sessions->Write(&out) != S_OK)
            __builtin_trap();
    }
    Page again(form);
    HRESULT reread = E_FAIL;
    if (!again.sessions || !ReadInto(*again.sessions, copy, form, &reread) || reread != S_OK ||
        again.sessions->GetItemCount() != count)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    RegisterTypes();
    CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
    for (Form form : {Form::Plain, Form::Elements, Form::Single})
        ReadForm(stream, form);
    return 0;
}
