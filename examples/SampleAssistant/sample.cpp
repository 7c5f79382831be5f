// A sample assistant: one package with a signal data type, two block types in the menu folder
// "Sample Signals" and a style. It shows what registration asks of a plug-in: vxwRegister
// declares the package, then hands the framework one registration object per type, which the
// framework asks for the type's name, folder, icons and flags (and keeps in its plug-in cache).
//
// The registration objects derive from CvxwRegistration (PluginInterface/vxwRegistration.h),
// which answers IUnknown through the object library's interface map and the type GUID and icons
// through IvxwBaseInfo; each class here answers the kind's own methods. The icons are the ICON
// resources of sample.rc.
//
// Each type makes the plug-in's part of an element: the framework makes the element (a block, a
// data or a style) first and passes it to the descriptor's CreateNew as the outer object; the
// plug-in's object is aggregated in it and hands its interfaces out through it. A block object
// answers IvxwBase and IvxwBlock (vxwBlockInterfaces.h), a data object IvxwBase and IvxwData
// (vxwDataInterfaces.h), a style object IvxwBase and IvxwStyle (vxwStyleInterfaces.h); the later
// versions of each are optional, and the framework assumes their defaults for a plug-in that does
// not offer them.
//
// When a task runs, the blocks pass a signal on: the Sine Source declares an output of the
// signal type and adds a sample of a sine to it in each iteration; the Threshold takes the
// latest signal of the blocks before it as its input and logs to the task's event log, in each
// iteration, whether the signal's latest sample is above its level. The samples belong to a run:
// nothing of them is saved.
#include <windows.h>
#include <oleauto.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include <PluginInterface/vxwBlockInterfaces.h>
#include <PluginInterface/vxwDataInterfaces.h>
#include <PluginInterface/vxwEBlockInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <PluginInterface/vxwPlugin.h>
#include <PluginInterface/vxwRegistration.h>
#include <PluginInterface/vxwStyleInterfaces.h>

namespace {

TQ_DEFINE_GUID(kPackage, "3B87E13C-5F02-475D-98C8-F0C26BA87FBD");
TQ_DEFINE_GUID(kStyle, "1033DC86-6ED9-4D53-91F6-267EF4D9794F");
TQ_DEFINE_GUID(kSource, "CABFF930-3DE2-490B-B655-1F5ADD4A8555");
TQ_DEFINE_GUID(kThreshold, "4783ED33-1A52-4951-9B3F-9F5254FB3485");
TQ_DEFINE_GUID(kSignal, "DD61DFAC-93FD-44DC-81EC-85B93E8C9DD8");

constexpr vxwVersion kVersion{1, 0, 0};
constexpr LPCWSTR kFolder = u"Sample Signals";

// The samples of a signal: the interface of the sample's own data objects, through which its
// blocks add and read them.
TQ_INTERFACE(ISampleSignal, IUnknown, "AA47F0C6-C03E-4D48-A7BB-CA090DA7CE35")
{
    STDMETHOD(Append)(double sample) PURE;  // 3
    STDMETHOD(Clear)() PURE;                // 4
    // 5: S_FALSE (and 0) while the signal has no sample.
    STDMETHOD(GetLatest)(double* sample) PURE;
};

// ---- The plug-in objects ----------------------------------------------------------------------

// Completes class T (a CTQComObjectRootEx with an interface map) as an object aggregated in a
// framework element. The IUnknown methods of T's interfaces are the element's, so that a query
// through any of them answers the element's interfaces too; the object's own identity is an inner
// IUnknown that answers T's map and holds the object's count. CreateNew hands out the inner
// IUnknown with one reference, which the element keeps until it goes.
template <class T>
class CSampleAggregate final : public T {
public:
    static HRESULT Create(IUnknown* outer, IUnknown** object)
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // The framework always makes the element first; an object of its own it never asks for.
        if (!outer)
            return E_INVALIDARG;
        auto* made = new (std::nothrow) CSampleAggregate(outer);
        if (!made)
            return E_OUTOFMEMORY;
        *object = &made->m_Inner;
        return S_OK;
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Outer->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Outer->Release(); }

private:
    explicit CSampleAggregate(IUnknown* outer) : m_Outer(outer) { this->InternalAddRef(); }

    struct Inner final : IUnknown {
        explicit Inner(CSampleAggregate* self) : self(self) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** out) override
        {
            if (!out)
                return E_POINTER;
            if (!tqIsIUnknown(iid))
                // The map adds the reference through the interface found: the element's count.
                return self->_InternalQueryInterface(iid, out);
            *out = this;
            AddRef();
            return S_OK;
        }
        STDMETHOD_(ULONG, AddRef)() override { return self->InternalAddRef(); }
        STDMETHOD_(ULONG, Release)() override
        {
            const ULONG count = self->InternalRelease();
            if (count == 0) {
                self->FinalRelease();
                delete self;
            }
            return count;
        }
        CSampleAggregate* const self;
    };

    // Not counted: the element owns the object, so it outlives it.
    IUnknown* const m_Outer;
    Inner m_Inner{this};
};

// What the block objects of both types share: a block without parameters, views or blocklet
// preferences that declares no data of its own. It keeps no reference to its container (the
// element owns both); a block that declares data reaches the framework through its framework
// block, the outer object (IvxwEBlock6), and that block's container.
class CSampleBlock : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwBlock {
public:
    TQ_BEGIN_INTERFACE_MAP(CSampleBlock)
        TQ_INTERFACE_ENTRY(IvxwBlock)
        TQ_INTERFACE_ENTRY(IvxwBase)
    TQ_END_INTERFACE_MAP()

    // ---- IvxwBase
    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    // Nothing of its own to write or read.
    STDMETHOD(Serialize)(ItqStream* stream, ULONG) override { return stream ? S_OK : E_POINTER; }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }

    // ---- IvxwBlock
    // No views: the host shows the block without a view of the plug-in's.
    STDMETHOD(CreateView)(IUnknown*, IUnknown*, IUnknown** view) override { return NoView(view); }
    STDMETHOD(CreateViewOfType)(const GUID*, IUnknown*, IUnknown*, IUnknown** view) override { return NoView(view); }
    // No inputs or data to declare.
    STDMETHOD(UpdateInUseData)() override { return S_OK; }
    STDMETHOD(Reserved10)() override { return E_NOTIMPL; }
    // The slots whose meaning is the plug-in's: this one gives none of them one.
    STDMETHOD(PluginSlot11)(ULONG_PTR, ULONG_PTR) override { return E_NOTIMPL; }
    STDMETHOD(ForwardPluginBlock)() override { return S_OK; }
    // The engine may pass null for either count. 0 iterations: no loop of its own, one step per
    // iteration of the run.
    STDMETHOD(PreExecute)(ULONG, ULONG* iterationCount, ULONG* second) override
    {
        if (iterationCount)
            *iterationCount = 0;
        if (second)
            *second = 0;
        return S_OK;
    }
    STDMETHOD(Execute)(ULONG, ULONG, ULONG) override { return S_OK; }
    STDMETHOD(PostExecute)(ULONG) override { return S_OK; }
    STDMETHOD(Cleanup)() override { return S_OK; }
    STDMETHOD(PluginSlot17)(ULONG_PTR, ULONG_PTR) override { return E_NOTIMPL; }
    STDMETHOD(PluginSlot18)(ULONG_PTR, ULONG_PTR) override { return E_NOTIMPL; }
    STDMETHOD(CallPluginSlot19)(IUnknown*, ULONG_PTR) override { return S_OK; }
    STDMETHOD(PluginSlot20)(ULONG_PTR, ULONG_PTR) override { return E_NOTIMPL; }
    STDMETHOD(BlockletsPreExecuted)(ULONG) override { return S_OK; }
    STDMETHOD(BlockletsPostExecuted)(ULONG) override { return S_OK; }
    STDMETHOD(BlockletsExecutionComplete)(IUnknown*, ULONG_PTR) override { return S_OK; }
    // Every blocklet type may be offered for it.
    STDMETHOD(QueryBlocklet)(const GUID*, const GUID*) override { return S_OK; }
    STDMETHOD(PluginSlot25)(ULONG_PTR, ULONG_PTR) override { return E_NOTIMPL; }
    STDMETHOD(AddBlocklet)(IUnknown*) override { return S_OK; }
    STDMETHOD(RemoveBlocklet)(IUnknown*) override { return S_OK; }
    STDMETHOD(NotifyBlockChanged)(ULONG) override { return S_OK; }

protected:
    // The framework block this object is aggregated in, with a reference; null when it has none.
    IvxwEBlock6* FrameworkBlock()
    {
        IvxwEBlock6* block = nullptr;
        return SUCCEEDED(QueryInterface(tq::uuidof<IvxwEBlock6>(), reinterpret_cast<void**>(&block))) ? block
                                                                                                     : nullptr;
    }
    // The signal of a list the framework handed out (the first one), with a reference; the list is
    // given back.
    static ISampleSignal* FirstSignal(IvxwEData** list, ULONG count)
    {
        ISampleSignal* signal = nullptr;
        for (ULONG i = 0; i < count; ++i) {
            if (!signal && list[i])
                list[i]->QueryInterface(tq::uuidof<ISampleSignal>(), reinterpret_cast<void**>(&signal));
            if (list[i])
                list[i]->Release();
        }
        CoTaskMemFree(list);
        return signal;
    }
    // What a block declares in its in-use update, with its framework block and that block's
    // container (through which it declares data): the declaration's result.
    template <class Declare>
    HRESULT WithContainer(Declare&& declare)
    {
        IvxwEBlock6* block = FrameworkBlock();
        if (!block)
            return E_UNEXPECTED;
        IvxwBlockContainer* container = nullptr;
        HRESULT hr = block->GetContainer(&container);
        if (SUCCEEDED(hr) && container) {
            hr = declare(block, container);
            container->Release();
        }
        block->Release();
        return hr;
    }
    // The block's first output or input of the signal type, with a reference; null when none.
    static ISampleSignal* Signal(IvxwEBlock6* block, bool output)
    {
        IvxwEData** list = nullptr;
        ULONG count = 0;
        const HRESULT hr = output ? block->GetOutputsOfType(&kSignal, 0, &list, &count)
                                  : block->GetInputsOfType(&kSignal, 0, &list, &count);
        return SUCCEEDED(hr) ? FirstSignal(list, count) : nullptr;
    }

private:
    static HRESULT NoView(IUnknown** view)
    {
        if (!view)
            return E_POINTER;
        *view = nullptr;
        return E_NOTIMPL;
    }
};

// The Sine Source: one output, "Sine", to which each iteration adds sin(2 pi n / 8), n counting
// the iterations of the run.
class CSineSource : public CSampleBlock {
public:
    // The framework asks a block for its data whenever the task changes: the output is offered
    // again, so that it stays the same data (and the blocks that take it keep it), or made.
    STDMETHOD(UpdateInUseData)() override
    {
        return WithContainer([](IvxwEBlock6* block, IvxwBlockContainer* container) {
            IvxwData* output = nullptr;
            if (ISampleSignal* existing = Signal(block, true)) {
                existing->QueryInterface(tq::uuidof<IvxwData>(), reinterpret_cast<void**>(&output));
                existing->Release();
            }
            BSTR name = SysAllocString(u"Sine");
            const HRESULT hr = container->CreateData(&kSignal, name, nullptr, &output);
            SysFreeString(name);
            if (output)
                output->Release();
            return hr;
        });
    }
    STDMETHOD(PreExecute)(ULONG reasons, ULONG* iterationCount, ULONG* second) override
    {
        m_Count = 0;
        if (IvxwEBlock6* block = FrameworkBlock()) {
            if (ISampleSignal* output = Signal(block, true)) {
                output->Clear();
                output->Release();
            }
            block->Release();
        }
        return CSampleBlock::PreExecute(reasons, iterationCount, second);
    }
    STDMETHOD(Execute)(ULONG, ULONG, ULONG) override
    {
        const double pi = std::acos(-1.0);
        const double sample = std::sin(2 * pi * ++m_Count / 8);
        IvxwEBlock6* block = FrameworkBlock();
        if (!block)
            return E_UNEXPECTED;
        ISampleSignal* output = Signal(block, true);
        const HRESULT hr = output ? output->Append(sample) : E_FAIL;
        if (output)
            output->Release();
        block->Release();
        return hr;
    }

private:
    // Execute runs on one of the engine's threads at a time.
    ULONG m_Count = 0;
};

// The Threshold: takes a signal and logs, in each iteration, whether its latest sample is above
// the level.
class CThreshold : public CSampleBlock {
public:
    // The input: the framework chooses it when it is given none (the latest signal of the blocks
    // before this one) and records it as the block's input.
    STDMETHOD(UpdateInUseData)() override
    {
        return WithContainer([](IvxwEBlock6*, IvxwBlockContainer* container) {
            IvxwData* input = nullptr;
            const HRESULT hr = container->GetData(&input, &kSignal, nullptr, 1);
            if (input)
                input->Release();
            return hr;
        });
    }
    STDMETHOD(PreExecute)(ULONG reasons, ULONG* iterationCount, ULONG* second) override
    {
        m_Count = 0;
        return CSampleBlock::PreExecute(reasons, iterationCount, second);
    }
    STDMETHOD(Execute)(ULONG, ULONG, ULONG) override
    {
        const ULONG count = ++m_Count;
        IvxwEBlock6* block = FrameworkBlock();
        if (!block)
            return E_UNEXPECTED;
        double sample = 0;
        ISampleSignal* input = Signal(block, false);
        const bool has = input && input->GetLatest(&sample) == S_OK;
        if (input)
            input->Release();
        char text[96];
        if (has)
            std::snprintf(text, sizeof text, "iteration %lu: %.3f is %s %.1f", static_cast<unsigned long>(count),
                          sample, sample > kLevel ? "above" : "below", kLevel);
        else
            std::snprintf(text, sizeof text, "iteration %lu: no signal", static_cast<unsigned long>(count));
        Log(block, text);
        block->Release();
        return S_OK;
    }

private:
    static constexpr double kLevel = 0.5;

    // An event in the block's task's log, the block's name as its source. It is logged without
    // the block: an event of a block becomes the block's status event, which the task logs only
    // when it differs from the block's last one (a run that repeats the last run's would log
    // nothing).
    static void Log(IvxwEBlock6* block, const char* text)
    {
        IvxwTask* task = nullptr;
        if (FAILED(block->GetTaskInterface(&task)) || !task)
            return;
        // The messages are ASCII: each character is its UTF-16 unit.
        std::vector<char16_t> wide(text, text + std::char_traits<char>::length(text));
        BSTR message = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        BSTR source = nullptr;
        block->GetName(&source);
        task->LogEvent(nullptr, 0, message, source);
        SysFreeString(message);
        SysFreeString(source);
        task->Release();
    }

    ULONG m_Count = 0;
};

// The data object of the signal type: the samples of one run, in order.
class CSampleSignal : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwData, public ISampleSignal {
public:
    TQ_BEGIN_INTERFACE_MAP(CSampleSignal)
        TQ_INTERFACE_ENTRY(IvxwData)
        TQ_INTERFACE_ENTRY(IvxwBase)
        TQ_INTERFACE_ENTRY(ISampleSignal)
    TQ_END_INTERFACE_MAP()

    // ---- IvxwBase
    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    // The samples are not saved: a signal read from a file starts empty.
    STDMETHOD(Serialize)(ItqStream* stream, ULONG) override { return stream ? S_OK : E_POINTER; }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }

    // ---- IvxwData: nothing to prepare or give back; the operations whose meaning is the
    // plug-in's have none here.
    STDMETHOD(InitNew)() override { return S_OK; }
    STDMETHOD(Cleanup)() override { return Clear(); }
    STDMETHOD(DataOperation7)(ULONGLONG, void**) override { return S_OK; }
    STDMETHOD(DataOperation8)(void*, void*) override { return S_OK; }
    STDMETHOD(DataOperation9)(const GUID*, ULONGLONG) override { return S_OK; }
    STDMETHOD(DataOperation10)(ULONGLONG, ULONG, ULONG, LONG, LONG) override { return S_OK; }
    STDMETHOD(DataOperation11)(const GUID*, const vxwDataRecord*) override { return S_OK; }
    STDMETHOD(DataOperation12)() override { return S_OK; }
    STDMETHOD(DataOperation13)(ULONG) override { return S_OK; }
    STDMETHOD(DataOperation14)() override { return S_OK; }

    // ---- ISampleSignal: the blocks of a run may execute on different threads.
    STDMETHOD(Append)(double sample) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Samples.push_back(sample);
        return S_OK;
    }
    STDMETHOD(Clear)() override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Samples.clear();
        return S_OK;
    }
    STDMETHOD(GetLatest)(double* sample) override
    {
        if (!sample)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_Lock);
        *sample = m_Samples.empty() ? 0.0 : m_Samples.back();
        return m_Samples.empty() ? S_FALSE : S_OK;
    }

private:
    std::mutex m_Lock;
    std::vector<double> m_Samples;
};

// The style object: a style that lets every package, type and menu entry through and has no code
// of its own. IvxwStyle begins with IvxwBase (the element's data travel through it); the
// methods the sample has no use for answer E_NOTIMPL, which the framework takes as "no answer".
#define SAMPLE_STYLE_UNUSED(name, params) \
    STDMETHOD(name) params override { return E_NOTIMPL; }
class CSampleStyle : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwStyle {
public:
    TQ_BEGIN_INTERFACE_MAP(CSampleStyle)
        TQ_INTERFACE_ENTRY(IvxwStyle)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase, IvxwStyle)
    TQ_END_INTERFACE_MAP()

    // ---- IvxwBase
    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG) override { return stream ? S_OK : E_POINTER; }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }

    // ---- IvxwStyle
    STDMETHOD(SetTask)(IvxwTask*) override { return S_OK; }
    SAMPLE_STYLE_UNUSED(QueryBuiltInPage, (void*))
    SAMPLE_STYLE_UNUSED(Reserved9, ())
    SAMPLE_STYLE_UNUSED(Reserved10, ())
    SAMPLE_STYLE_UNUSED(QueryPackageV1, (const GUID*))
    SAMPLE_STYLE_UNUSED(QueryTypeV1, (const GUID*, const GUID*, void*))
    STDMETHOD(QueryBlocklet)(const GUID*, const GUID*, void*) override { return S_OK; }
    STDMETHOD(QueryBlockletForBlock)(const GUID*, const GUID*, IvxwEBlock*, void*) override { return S_OK; }
    // No replacement texts.
    STDMETHOD(QueryTool)(const GUID*, const GUID*, BSTR* text) override { return NoText(text); }
    STDMETHOD(QueryCodeGenerator)(const GUID*, const GUID*, BSTR* text) override { return NoText(text); }
    STDMETHOD(QueryCommand)(const GUID*) override { return S_OK; }
    SAMPLE_STYLE_UNUSED(GetCommandUI, (const GUID*, BSTR*, BSTR*, HICON*))
    SAMPLE_STYLE_UNUSED(Reserved19, ())
    // A new task starts empty.
    STDMETHOD(NewTask)() override { return S_OK; }
    SAMPLE_STYLE_UNUSED(QueryApplySemantics, (uint32_t*))
    SAMPLE_STYLE_UNUSED(AdjustFirstRunBlock, (uint32_t*, DWORD*, IvxwEBlock* const*, ULONG))
    SAMPLE_STYLE_UNUSED(CreateNewPagesBuilt, ())
    SAMPLE_STYLE_UNUSED(CreateNewPagesCall, (void*))
    SAMPLE_STYLE_UNUSED(Reserved25, ())
    SAMPLE_STYLE_UNUSED(GetNextCreateNewPage, (ULONG, void*, void*))
    SAMPLE_STYLE_UNUSED(CreateNewPageIsActive, (ULONG))
    SAMPLE_STYLE_UNUSED(CreateNewPageIsDeactivating, (ULONG, void*))
    SAMPLE_STYLE_UNUSED(CreateNewPagesDone, ())
    SAMPLE_STYLE_UNUSED(GetApplicationTexts, (BSTR*, BSTR*, ULONG*, ULONG*, ULONG*))
    SAMPLE_STYLE_UNUSED(GetApplicationText1, (BSTR*))
    SAMPLE_STYLE_UNUSED(GetApplicationText2, (BSTR*))
    SAMPLE_STYLE_UNUSED(QueryBecomeActive, (BSTR*))
    SAMPLE_STYLE_UNUSED(QueryValue, (ULONG))
    SAMPLE_STYLE_UNUSED(StyleReplacing, (IUnknown*))
    // No code of its own: no path, nothing added to a phase.
    STDMETHOD(GetCodePath)(const GUID*, ULONG, BSTR* path) override { return NoText(path); }
    STDMETHOD(GenerateCode)(ULONG, const GUID*, IUnknown*) override { return S_OK; }
    SAMPLE_STYLE_UNUSED(Reserved38, ())
    SAMPLE_STYLE_UNUSED(Reserved39, ())
    SAMPLE_STYLE_UNUSED(Reserved40, ())

private:
    static HRESULT NoText(BSTR* text)
    {
        if (text)
            *text = nullptr;
        return S_OK;
    }
};
#undef SAMPLE_STYLE_UNUSED

// ---- The registration objects -----------------------------------------------------------------

// What the two block types share: both are offered in the insert-block menu, in one folder.
class CSampleBlockInfo : public CvxwRegistration<IvxwBlockInfo> {
public:
    STDMETHOD(QueryInPalette)() override { return vxwAnswerFlag(true); }
    STDMETHOD(QueryBlockFlagB)() override { return S_FALSE; }
    STDMETHOD(QueryBlockFlagC)() override { return S_FALSE; }
    STDMETHOD(GetName)(BSTR* name) override { return vxwAnswerText(m_Name, name); }
    STDMETHOD(GetMenuFolder)(BSTR* folder) override { return vxwAnswerText(kFolder, folder); }
    STDMETHOD(GetDescription)(BSTR* description) override { return vxwAnswerText(m_Description, description); }
    STDMETHOD(GetAcceptedTypes)(GUID** types, ULONG* count) override
    {
        if (!types || !count)
            return E_POINTER;
        *types = nullptr;
        *count = 0;
        return S_OK;
    }
    STDMETHOD(Placeholder14)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder15)() override { return E_NOTIMPL; }
protected:
    CSampleBlockInfo(const GUID& type, UINT icon, LPCWSTR name, LPCWSTR description)
        : CvxwRegistration(type, icon), m_Name(name), m_Description(description)
    {
    }

private:
    LPCWSTR m_Name;
    LPCWSTR m_Description;
};

class CSourceInfo : public CSampleBlockInfo {
public:
    CSourceInfo() : CSampleBlockInfo(kSource, 101, u"Sine Source", u"Makes a sine signal") {}
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR) override
    {
        return CSampleAggregate<CSineSource>::Create(outer, object);
    }
};

class CThresholdInfo : public CSampleBlockInfo {
public:
    CThresholdInfo() : CSampleBlockInfo(kThreshold, 102, u"Threshold", u"Says whether a signal is above a level") {}
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR) override
    {
        return CSampleAggregate<CThreshold>::Create(outer, object);
    }
};

class CSignalInfo : public CvxwRegistration<IvxwDataInfo> {
public:
    CSignalInfo() : CvxwRegistration(kSignal) {}
    STDMETHOD(QueryDataFlag)() override { return S_FALSE; }
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR) override
    {
        return CSampleAggregate<CSampleSignal>::Create(outer, object);
    }
};

class CSampleStyleInfo : public CvxwRegistration<IvxwStyleInfo> {
public:
    CSampleStyleInfo() : CvxwRegistration(kStyle) {}

    STDMETHOD(GetName)(BSTR* name) override { return vxwAnswerText(u"Sample style", name); }
    STDMETHOD(GetText1)(BSTR* text) override { return vxwAnswerText(u"Sample style", text); }
    STDMETHOD(GetStyleID)(GUID* id) override
    {
        if (!id)
            return E_POINTER;
        *id = kStyle;
        return S_OK;
    }
    STDMETHOD(GetText2)(BSTR* text) override { return vxwAnswerText(nullptr, text); }
    STDMETHOD(GetText3)(BSTR* text) override { return vxwAnswerText(nullptr, text); }
    STDMETHOD(QueryStyleFlagA)() override { return S_FALSE; }
    STDMETHOD(LiveQuery)(void*) override { return S_OK; }
    STDMETHOD(QueryStyleFlagB)() override { return S_OK; }
    STDMETHOD(QueryStyleFlagC)() override { return S_OK; }
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR) override
    {
        return CSampleAggregate<CSampleStyle>::Create(outer, object);
    }
};

}  // namespace

VXW_PLUGIN_EXPORT HRESULT vxwRegister(IvxwHelper7* helper)
{
    if (!helper)
        return E_POINTER;
    HRESULT hr = helper->RegisterPackageBasic(&kPackage, u"Sample Assistant", u"A sample of an assistant plug-in",
                                              nullptr, u"Quorvane", &kVersion);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<CSignalInfo>(helper, &IvxwHelper::RegisterData);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<CSourceInfo>(helper, &IvxwHelper::RegisterBlock);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<CThresholdInfo>(helper, &IvxwHelper::RegisterBlock);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<CSampleStyleInfo>(helper, &IvxwHelper::RegisterStyle);
    return hr;
}
