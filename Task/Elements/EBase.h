// The element base: what every framework element (block, blocklet, data, tool, session item,
// style) adds to the plug-in object it wraps: a name, a task, a type descriptor, a change counter,
// programmatic parameters and the persistence of these common fields. Every change it makes goes
// through its task: renames under the task lock with undo, changes announced as update hints.
//
// An element class derives from CvxwEBase and its own interface chain, chains CvxwEBase's
// interface map after its own entries and binds itself in its Init through InitBase. Its last
// release is the shared one below (vxwElementFinalRelease); the class's own shutdown goes into
// OnLastRelease, and FinalRelease (run by the object template) gives the plug-in object back.
#pragma once

#include <atomic>
#include <cstdint>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwElementInterfaces.h>
#include <Task/Elements/EBaseInterfaces.h>
#include <Task/Elements/EParamData.h>
#include <Task/Model/TaskElement.h>

class CvxwTask;
class CvxwEBaseInfo;
class CvxwInStream;
class CvxwOutStream;
class CvxwBaseContainer;

// Bits of the flags word of the chunk readers and writers that the element base looks at.
constexpr DWORD kvxwStreamReading = 0x1;
constexpr DWORD kvxwStreamWriting = 0x2;
constexpr DWORD kvxwStreamSnapshot = 0x4;
constexpr DWORD kvxwStreamInline = 0x8;
constexpr DWORD kvxwStreamNewCopy = 0x10;

// The chunks of the element base.
// Interface I of a plug-in object aggregated in an element, without a reference: the object
// lives as long as the element, and a reference would count on the element itself. Null when
// the object does not answer it.
template <class I>
I* vxwAggregatedInterface(IUnknown* object)
{
    I* out = nullptr;
    if (!object || FAILED(object->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(&out))) || !out)
        return nullptr;
    out->Release();
    return out;
}

// An interface an element answers through a member object of its own (an entry of the
// framework's internal interfaces): its IUnknown methods are the element's.
template <class I, class Owner>
class CvxwElementEntry : public I {
public:
    explicit CvxwElementEntry(Owner* owner) : m_Owner(owner) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Owner->GetUnknown()->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Owner->GetUnknown()->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Owner->GetUnknown()->Release(); }

protected:
    Owner* m_Owner;
};

inline constexpr const char16_t* kvxwPluginDataChunk = u"vxwPluginData";
inline constexpr const char16_t* kvxwConfigParametersChunk = u"vxwConfigParameters";

// The last release shared by every element and by the programmatic parameter object. Whether the
// object dies is decided under the valid-object registry's lock, where a thread that finds the
// object there adds its reference. When the count reaches 0 it is held at 1 while `cleanup` runs
// (outside the lock, once for the object's life even if references come and go meanwhile); then
// the count is decided again, and at 0 the object leaves the registry (still at 1, under the lock)
// and the registry's listeners are told after the lock is left. Answers the new count; at 0 the
// object template destroys the object.
VXW_INTERNAL ULONG vxwElementFinalRelease(ULONG* refs, IUnknown* identity, bool* registered, bool* cleanedUp,
                                          void (*cleanup)(void* context), void* context) noexcept;

class VXW_INTERNAL CvxwEBase : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                               public IvxwEBase5,
                               public IvxwDebugInfo,
                               public IvxwTaskElement {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEBase)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBase5, IvxwEBase5)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBase4, IvxwEBase5)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBase3, IvxwEBase5)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBase2, IvxwEBase5)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBase, IvxwEBase5)
        TQ_INTERFACE_ENTRY(IvxwDebugInfo)
        TQ_INTERFACE_ENTRY(IvxwTaskElement)
    TQ_END_INTERFACE_MAP()

    CvxwEBase() = default;
    virtual ~CvxwEBase();
    CvxwEBase(const CvxwEBase&) = delete;
    CvxwEBase& operator=(const CvxwEBase&) = delete;

    // The object's identity (the first entry of the element class's own map).
    virtual IUnknown* GetElementIdentity() noexcept = 0;

    // Binds the element: the plug-in object is the element's from here on (released in
    // FinalRelease), also when it is refused; one without IvxwBase is refused with E_NOINTERFACE
    // thrown before any other field is set. The change counter starts at 0.
    void InitBase(IUnknown* pluginObject, CvxwEBaseInfo* info, CvxwTask* task, const tq::wstring& name);
    // Enters the element in the valid-object registry; the last release takes it out.
    void RegisterLiveObject();

    ULONG InternalRelease() noexcept;
    // The class's own shutdown at its last release, with the count held at 1 and no lock held.
    virtual void OnLastRelease() noexcept {}
    // Run by the object template before the destructors: gives the plug-in object back. A class
    // with a FinalRelease of its own calls this one last.
    void FinalRelease();

    tq::wstring GetNameText();
    // The element keeps its container with one reference; at its final release the container
    // forgets the element and the task, and the reference is given back.
    void KeepContainer(CvxwBaseContainer* container);
    void DetachContainer() noexcept;
    // The two halves of EndProgrammaticParameterUpdate: the removal of the parameters left
    // unmarked (under the element lock) and the notice of it, which an element class sends once
    // its own locks are free as well, so that no listener runs under an element's lock.
    void SweepProgrammaticParameters();
    void NotifyProgrammaticParametersChanged();
    uint32_t GetChangeCount() const { return m_ChangeCount.load(std::memory_order_relaxed); }
    // An element's icon: its own when set, else its type's (large 32 x 32, small 16 x 16). S_OK.
    HRESULT GetTypeIcon(HICON* icon, HICON own, bool large);

    // ---- IvxwEBase ---------------------------------------------------------------------------
    STDMETHOD(GetInfo)(IvxwBaseInfo** info) override;
    STDMETHOD(GetTaskInterface)(IvxwTask** task) override;
    STDMETHOD(SetName)(BSTR name) override;
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(BeginProgrammaticParameterUpdate)() override;
    STDMETHOD(LookupProgrammaticParameter)(LPCWSTR name, IvxwEProgrammaticParameter* parent,
                                           IvxwEProgrammaticParameter* group, BOOL keep,
                                           IvxwEProgrammaticParameter** parameter) override;
    STDMETHOD(CreateProgrammaticParameter)(IUnknown* contained, IvxwEProgrammaticParameter* parent,
                                           IvxwEProgrammaticParameter* group,
                                           IvxwEProgrammaticParameter** parameter) override;
    STDMETHOD(EndProgrammaticParameterUpdate)() override;
    STDMETHOD(ProgrammaticParametersChanged)() override;
    STDMETHOD(ReservedDestructor)() override { return E_NOTIMPL; }
    STDMETHOD(SetUserName)(LPCWSTR name) override;
    STDMETHOD(SetNameRaw)(LPCWSTR name) override;
    STDMETHOD(SendChangedHint)() override;
    STDMETHOD(SendDataChangedHint)() override;
    STDMETHOD(IncrementChangeCount)() override;
    STDMETHOD(OnElementHook)(ULONG hook, IUnknown* argument) override;
    STDMETHOD(GetListCopy)(IvxwEProgrammaticParameter*** parameters, ULONG* count) override;
    STDMETHOD(Read)(CvxwInStream& in) override;
    STDMETHOD(Write)(CvxwOutStream& out) override;
    STDMETHOD(SerializePlugin)(ItqStream* stream, ULONG flags) override;
    STDMETHOD(GetPluginDataChunkName)(tq::wstring& name, bool inlineMode) override;

    // ---- IvxwDebugInfo (the type name is each class's) ---------------------------------------
    STDMETHOD(GetDebugDetails)(BSTR* details) override;

    // ---- IvxwTaskElement: what the task calls on the element ---------------------------------
    STDMETHOD(GetElementWorkArea)(IUnknown** workArea) override;
    STDMETHOD(GetElementName)(BSTR* name) override;
    STDMETHOD(SetElementName)(LPCWSTR name) override;
    STDMETHOD(RenameElementByUser)(LPCWSTR name) override;

    // The plug-in object's own XML text through its optional IvxwBase4 (S_FALSE and null without
    // it), and the value handed on to that interface.
    HRESULT GetPluginObjectXml(BSTR* xml);
    void PassToPluginObjectXml(ULONG_PTR value, ULONG second);

    // ---- Fields --------------------------------------------------------------------------------
    // The plug-in object, as handed to Init (for an aggregated object its own unknown); the
    // reference of its creation.
    IUnknown* m_PluginObject = nullptr;
    // Its IvxwBase; no reference (the object lives as long as the element).
    IvxwBase* m_PluginBase = nullptr;
    // The descriptor the element was made from; not counted by the element.
    CvxwEBaseInfo* m_Info = nullptr;
    // Replaced under m_ElementLock: readers of the name run on other threads than the renamer.
    tq::wstring m_Name;
    // Not counted; null for an element without a task.
    CvxwTask* m_Task = nullptr;
    // Raised by plug-ins from their execute threads as well: relaxed atomics, the same values as
    // a plain counter without the race.
    std::atomic<uint32_t> m_ChangeCount{0};
    // While non-zero IncrementChangeCount leaves the counter alone.
    std::atomic<uint32_t> m_ChangeFreezeCount{0};
    // Guards the name and the top-level parameter list.
    Bramble::CtqCS m_ElementLock;
    CvxwProgrammaticParameterList m_ProgrammaticParameters;
    // Set by the container's SetIcons; not owned. Null: the type's icons.
    HICON m_SmallIconOverride = nullptr;
    HICON m_LargeIconOverride = nullptr;
    // The container handed to the plug-in object; one reference.
    CvxwBaseContainer* m_Container = nullptr;

protected:
    // Entered in the valid-object registry (RegisterLiveObject); cleared when it leaves.
    bool m_Registered = false;
    bool m_CleanedUp = false;

private:
    // At the element's end its parameters, which plug-ins and bindings may hold, forget it.
    void ReleaseParameterOwnership() noexcept;
    // The plug-in data: the named child of the element's stream, or the stream itself.
    CtqComPtr<ItqStream> PluginDataStream(ItqStream* stream, DWORD flags, bool create);
};
