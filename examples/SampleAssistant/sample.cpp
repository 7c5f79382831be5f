// A sample assistant: one package with two block types in the menu folder "Sample Signals" and a
// style. It shows what registration asks of a plug-in: vxwRegister declares the package, then
// hands the framework one registration object per type, which the framework asks for the type's
// name, folder, icons and flags (and keeps in its plug-in cache).
//
// The registration objects derive from CvxwRegistration (PluginInterface/vxwRegistration.h),
// which answers IUnknown through the object library's interface map and the type GUID and icons
// through IvxwBaseInfo; each class here answers the kind's own methods. The icons are the ICON
// resources of sample.rc.
//
// Each type makes the plug-in's part of an element: the framework makes the element (a block or a
// style) first and passes it to the descriptor's CreateNew as the outer object; the plug-in's
// object is aggregated in it and hands its interfaces out through it. A block object answers
// IvxwBase and IvxwBlock (vxwBlockInterfaces.h), a style object IvxwBase and IvxwStyle
// (vxwStyleInterfaces.h); the later versions of either are optional, and the framework assumes
// their defaults for a plug-in that does not offer them. The objects here have no data, views or
// code of their own and do nothing when a task runs.
#include <windows.h>
#include <oleauto.h>

#include <new>

#include <PluginInterface/vxwBlockInterfaces.h>
#include <PluginInterface/vxwPlugin.h>
#include <PluginInterface/vxwRegistration.h>
#include <PluginInterface/vxwStyleInterfaces.h>

namespace {

TQ_DEFINE_GUID(kPackage, "3B87E13C-5F02-475D-98C8-F0C26BA87FBD");
TQ_DEFINE_GUID(kStyle, "1033DC86-6ED9-4D53-91F6-267EF4D9794F");
TQ_DEFINE_GUID(kSource, "CABFF930-3DE2-490B-B655-1F5ADD4A8555");
TQ_DEFINE_GUID(kThreshold, "4783ED33-1A52-4951-9B3F-9F5254FB3485");

constexpr vxwVersion kVersion{1, 0, 0};
constexpr LPCWSTR kFolder = u"Sample Signals";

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

// The block object of both block types: a block without parameters, data, views or blocklet
// preferences. It keeps no reference to its container (the element owns both); a block that
// declares data reaches the framework through the container's IvxwBlockContainer.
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

private:
    static HRESULT NoView(IUnknown** view)
    {
        if (!view)
            return E_POINTER;
        *view = nullptr;
        return E_NOTIMPL;
    }
};

// The style object: a style that lets every package, type and menu entry through and has no code
// of its own. Its IvxwBase (the element's data travel through it) and IvxwStyle share
// SetContainer; the slots of IvxwStyle that have no meaning yet answer E_NOTIMPL.
#define SAMPLE_STYLE_SLOT(slot) \
    STDMETHOD(Placeholder##slot)() override { return E_NOTIMPL; }
class CSampleStyle : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwStyle, public IvxwBase {
public:
    TQ_BEGIN_INTERFACE_MAP(CSampleStyle)
        TQ_INTERFACE_ENTRY(IvxwStyle)
        TQ_INTERFACE_ENTRY(IvxwBase)
    TQ_END_INTERFACE_MAP()

    // ---- IvxwBase (and IvxwStyle slot 3)
    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG) override { return stream ? S_OK : E_POINTER; }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }

    // ---- IvxwStyle
    SAMPLE_STYLE_SLOT(4)
    SAMPLE_STYLE_SLOT(5)
    SAMPLE_STYLE_SLOT(6)
    STDMETHOD(SetTask)(IvxwTask*) override { return S_OK; }
    SAMPLE_STYLE_SLOT(8)
    SAMPLE_STYLE_SLOT(9)
    SAMPLE_STYLE_SLOT(10)
    SAMPLE_STYLE_SLOT(11)
    SAMPLE_STYLE_SLOT(12)
    STDMETHOD(QueryBlocklet)(const GUID*, const GUID*, void*) override { return S_OK; }
    STDMETHOD(QueryBlockletForBlock)(const GUID*, const GUID*, IvxwEBlock*, void*) override { return S_OK; }
    // No replacement texts.
    STDMETHOD(QueryTool)(const GUID*, const GUID*, BSTR* text) override { return NoText(text); }
    STDMETHOD(QueryCodeGenerator)(const GUID*, const GUID*, BSTR* text) override { return NoText(text); }
    STDMETHOD(QueryCommand)(const GUID*) override { return S_OK; }
    SAMPLE_STYLE_SLOT(18)
    SAMPLE_STYLE_SLOT(19)
    SAMPLE_STYLE_SLOT(20)
    SAMPLE_STYLE_SLOT(21)
    SAMPLE_STYLE_SLOT(22)
    SAMPLE_STYLE_SLOT(23)
    SAMPLE_STYLE_SLOT(24)
    SAMPLE_STYLE_SLOT(25)
    SAMPLE_STYLE_SLOT(26)
    SAMPLE_STYLE_SLOT(27)
    SAMPLE_STYLE_SLOT(28)
    SAMPLE_STYLE_SLOT(29)
    SAMPLE_STYLE_SLOT(30)
    SAMPLE_STYLE_SLOT(31)
    SAMPLE_STYLE_SLOT(32)
    SAMPLE_STYLE_SLOT(33)
    SAMPLE_STYLE_SLOT(34)
    SAMPLE_STYLE_SLOT(35)
    // No code of its own: no path, nothing added to a phase.
    STDMETHOD(GetCodePath)(const GUID*, ULONG, BSTR* path) override { return NoText(path); }
    STDMETHOD(GenerateCode)(ULONG, const GUID*, IUnknown*) override { return S_OK; }
    SAMPLE_STYLE_SLOT(38)
    SAMPLE_STYLE_SLOT(39)
    SAMPLE_STYLE_SLOT(40)

private:
    static HRESULT NoText(BSTR* text)
    {
        if (text)
            *text = nullptr;
        return S_OK;
    }
};
#undef SAMPLE_STYLE_SLOT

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
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR) override
    {
        return CSampleAggregate<CSampleBlock>::Create(outer, object);
    }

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
};

class CThresholdInfo : public CSampleBlockInfo {
public:
    CThresholdInfo() : CSampleBlockInfo(kThreshold, 102, u"Threshold", u"Marks where a signal crosses a level") {}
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
        hr = vxwRegisterObject<CSourceInfo>(helper, &IvxwHelper::RegisterBlock);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<CThresholdInfo>(helper, &IvxwHelper::RegisterBlock);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<CSampleStyleInfo>(helper, &IvxwHelper::RegisterStyle);
    return hr;
}
