// DataKit.vxw: the data types of the data-element tests (datakit.h). Its data objects and its
// subclass objects are made aggregated in the framework's data element and record every call in
// the module's log, so that a test sees which object answered and in which order.
//
// Compiled against the plug-in interface and the platform headers only, as a plug-in is.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <Hosts/Include/vxItemUI.h>
#include <PluginInterface/vxwDataValue.h>
#include <PluginInterface/vxwPlugin.h>
// The stream interface alone (the module does not link the stream library).
#include <Bramble/Include/tqstream/tqstreamif.h>

#include "../datakit.h"

namespace {

using namespace datakit;

// Guards g_Log alone. The hook has a lock of its own, and neither lock is held while a hook runs,
// so a hook may read or clear the log.
std::mutex g_LogLock;
std::string g_Log;
// Raised and lowered by the Aggregated constructor and destructor. The registration objects undo
// their own share, which leaves the objects made by the CreateNew methods.
std::atomic<LONG> g_Live{0};
// Raised before use, so the first object gets 1. Type objects and subclass objects draw from the
// same sequence, and nothing sets it back, so a serial stays unique across tests that share one
// loaded module.
std::atomic<ULONG> g_Serial{0};
std::atomic<bool> g_DelegatingSubclass{false};
std::atomic<bool> g_SerializesSerial{false};
// Guards g_Hook and g_HookContext as a pair, so that a caller never sees a new hook with an old
// context.
std::mutex g_HookLock;
HookFn g_Hook = nullptr;
void* g_HookContext = nullptr;

// Appends one line, for example "A#1:InitNew" and a line feed. The fixture cuts a line at its
// first '#' and first ':', so a tag must hold neither, and an operation must hold no line feed.
void Log(const std::string& tag, ULONG serial, const char* operation)
{
    std::lock_guard<std::mutex> lock(g_LogLock);
    g_Log += tag + "#" + std::to_string(serial) + ":" + operation + "\n";
}

// An object that lives aggregated in an outer object (or alone): the interfaces' IUnknown methods
// go to the outer one; the own count and identity are behind the inner unknown.
class Aggregated {
public:
    // The outer pointer is kept without a reference: the outer object owns this one, and a counted
    // pointer back would keep both alive for ever.
    explicit Aggregated(IUnknown* outer) : m_Outer(outer) { ++g_Live; }
    // Virtual because InnerRelease deletes through a pointer to this base.
    virtual ~Aggregated() { --g_Live; }
    // Hands out the first reference, which m_Refs already counts, so the caller must release the
    // result once. An aggregated object gives its inner unknown, because that is the only pointer
    // through which the outer object can end it. Self is virtual, so call this only once
    // construction is complete.
    IUnknown* Creation() { return m_Outer ? static_cast<IUnknown*>(&m_Inner) : Self(); }

protected:
    IUnknown* Outer() { return m_Outer; }
    virtual IUnknown* Self() = 0;
    // Returns the interface pointer without counting it, or null when the object lacks the
    // identity; InnerQuery adds the reference.
    virtual void* Find(REFIID iid) = 0;
    // Whether the own unknown passes identities it does not know to the outer object.
    virtual bool DelegatesUnknown() { return false; }

    // These three serve the calls made through the object's interfaces. With an outer object they
    // go there, so identity and lifetime are the outer's; alone, they use the same m_Refs and
    // query as the inner unknown.
    HRESULT OuterQuery(REFIID iid, void** out) { return m_Outer ? m_Outer->QueryInterface(iid, out) : InnerQuery(iid, out); }
    ULONG OuterAddRef() { return m_Outer ? m_Outer->AddRef() : ++m_Refs; }
    ULONG OuterRelease() { return m_Outer ? m_Outer->Release() : InnerRelease(); }

private:
    // The object's own query, reached through the inner unknown, or through OuterQuery when there
    // is no outer object. It clears the result first, so a failed query leaves null.
    HRESULT InnerQuery(REFIID iid, void** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // IUnknown must give the same pointer on each query, as COM identity requires. It is
        // counted on m_Refs directly: for an aggregated object the result is the inner unknown,
        // whose Release lowers that very count.
        if (IsEqualGUID(iid, IID_IUnknown)) {
            *out = m_Outer ? static_cast<IUnknown*>(&m_Inner) : Self();
            ++m_Refs;
            return S_OK;
        }
        // With delegation on, the outer object's answer, success or failure, becomes this one's.
        // An outer that sends the same identity back here has to stop the round trip itself.
        void* found = Find(iid);
        if (!found)
            return m_Outer && DelegatesUnknown() ? m_Outer->QueryInterface(iid, out) : E_NOINTERFACE;
        *out = found;
        // The pointer just found releases through the outer object, so its reference must be taken
        // there too. Counting on m_Refs instead would leave the inner count one too high and the
        // outer one too low after the release.
        OuterAddRef();
        return S_OK;
    }
    // The count is copied before the delete, since m_Refs is gone once the object is destroyed.
    ULONG InnerRelease()
    {
        const ULONG count = --m_Refs;
        if (count == 0)
            delete this;
        return count;
    }
    // The unknown that does not delegate. It is a member with no life of its own: its references
    // count on the owner's m_Refs, and the last release destroys the owner together with it.
    struct Inner : IUnknown {
        explicit Inner(Aggregated* self) : self(self) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return self->InnerQuery(iid, out); }
        STDMETHOD_(ULONG, AddRef)() override { return ++self->m_Refs; }
        STDMETHOD_(ULONG, Release)() override { return self->InnerRelease(); }
        Aggregated* self;
    };

    // Not counted, null when the object lives alone, and fixed for the object's life.
    IUnknown* m_Outer;
    Inner m_Inner{this};
    // Starts at 1 for the creator. In an aggregated object it counts only references to the inner
    // unknown; references to other interfaces are on the outer object.
    std::atomic<ULONG> m_Refs{1};
};

// Each class that joins Aggregated with COM interfaces needs this. Aggregated does not derive from
// IUnknown, so its methods cannot override the interfaces' ones; a single set in the final class
// overrides those of all its interface bases at once.
#define DK_UNKNOWN                                                                                  \
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return OuterQuery(iid, out); }     \
    STDMETHOD_(ULONG, AddRef)() override { return OuterAddRef(); }                                 \
    STDMETHOD_(ULONG, Release)() override { return OuterRelease(); }

// The data object of a type, or a subclass object (subclass: it passes what it does not handle on).
// The type's object also answers the explorer's command interface and its menu ("Command(id)",
// "MenuAddItems(flags)"): a data shows as an item whose commands reach its plug-in object.
class KitData : public Aggregated,
                public IvxwData,
                public IvxwData6,
                public IDataKitTagged,
                public IvxwDataValue,
                public IvxCommand,
                public IvxMenu {
public:
    // A false full hides IvxwData2 to IvxwData6 from queries, although the class implements them.
    // The serial is drawn here, so serials follow the order of creation.
    KitData(IUnknown* outer, std::string tag, bool subclass, bool full)
        : Aggregated(outer), m_Tag(std::move(tag)), m_Subclass(subclass), m_Full(full), m_Serial(++g_Serial)
    {
    }
    ~KitData() override
    {
        // Gives back the reference that SetContainer took for the last container.
        if (m_Container)
            m_Container->Release();
    }
    DK_UNKNOWN

    // IvxwDataValue (the type's object only): "SetValue(<VARIANT type>,<dimensions>[,<long>])".
    STDMETHOD(SetValue)(const vxwValueType* type, const VARIANT* value) override
    {
        // Both pointers are read below. A null one returns before anything is logged, so such a
        // call leaves no trace.
        if (!type || !value)
            return E_POINTER;
        // For variantType 3, arrayDims 0 and a VT_I4 value of 5 the line reads "SetValue(3,0,5)";
        // with a value of another VARIANT type it ends after the dimensions as "SetValue(3,0)".
        std::string operation = "SetValue(" + std::to_string(type->variantType) + "," + std::to_string(type->arrayDims);
        if (value->vt == VT_I4)
            operation += "," + std::to_string(value->lVal);
        return Pass((operation + ")").c_str());
    }
    STDMETHOD(ResetValue)() override { return Pass("ResetValue"); }

    // IvxCommand, IvxMenu
    STDMETHOD(Execute)(vxwCommandKey key) override
    {
        // Logged by Note rather than Pass, so the hook does not see commands and cannot change
        // their answer.
        Note(("Command(" + std::to_string(key.ID) + ")").c_str());
        return S_OK;
    }
    STDMETHOD(UpdateState)(vxCommandState*) override { return S_FALSE; }
    STDMETHOD(QueryCommand)(vxwCommandKey, uint32_t*) override { return S_FALSE; }
    STDMETHOD(QueryCommandInfo)(vxwCommandKey, uint32_t, uint32_t*) override { return S_FALSE; }
    STDMETHOD(MenuAddItems)(uint32_t flags, IUnknown*) override
    {
        Note(("MenuAddItems(" + std::to_string(flags) + ")").c_str());
        return S_OK;
    }

    // IvxwBase
    STDMETHOD(SetContainer)(IvxwContainer* container) override
    {
        // A subclass object logs the call and passes it on without keeping the container; only the
        // type's object holds a reference.
        Note("SetContainer");
        if (m_Subclass)
            return kvxwDataNotHandled;
        // The new container is counted before the old one is released. If both are the same
        // object, the other order could destroy it in between. Null is accepted and just drops the
        // old one.
        if (container)
            container->AddRef();
        if (m_Container)
            m_Container->Release();
        m_Container = container;
        return S_OK;
    }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override
    {
        // The call is logged and shown to the hook before the stream is touched, so a hook that
        // answers with a failure keeps the content from being written or read.
        const HRESULT answer = Pass("Serialize");
        // Subclass objects return here, so only the type's object adds a number to the stream.
        if (!g_SerializesSerial.load() || m_Subclass || !stream || FAILED(answer))
            return answer;
        // The object's number is its content: a read logs the number it found ("Read(<n>)").
        ULONG value = m_Serial;
        ULONG done = 0;
        // Bit 0x2 of the flags selects writing; without it the object reads.
        if (flags & 0x2)
            return stream->Write(&value, sizeof value, &done);
        // A short read counts as a failure, so a stream that ends early gives E_FAIL and no "Read"
        // line.
        if (FAILED(stream->Read(&value, sizeof value, &done)) || done != sizeof value)
            return E_FAIL;
        // The number found is only logged and m_Serial stays as it was. If object 7 wrote the
        // stream and object 9 of type A reads it, the log gets "A#9:Serialize" and then
        // "A#9:Read(7)".
        Note(("Read(" + std::to_string(value) + ")").c_str());
        return answer;
    }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return Pass("PostLoadFromStorage"); }
    STDMETHOD(PostCommitToStorage)(void*) override { return Pass("PostCommitToStorage"); }
    // IvxwData
    STDMETHOD(InitNew)() override { return Pass("InitNew"); }
    STDMETHOD(Cleanup)() override { return Pass("Cleanup"); }
    STDMETHOD(DataOperation7)(ULONGLONG, void**) override { return Pass("op7"); }
    STDMETHOD(DataOperation8)(void*, void*) override { return Pass("op8"); }
    STDMETHOD(DataOperation9)(const GUID*, ULONGLONG) override { return Pass("op9"); }
    STDMETHOD(DataOperation10)(ULONGLONG, ULONG, ULONG, LONG, LONG) override { return Pass("op10"); }
    STDMETHOD(DataOperation11)(const GUID*, const vxwDataRecord*) override { return Pass("op11"); }
    // 12: every subclass passes it on; the type's object answers 0x1234.
    STDMETHOD(DataOperation12)() override
    {
        // Uses Note, so the hook has no say here. 0x1234 is a success code other than S_OK, which
        // lets a test see that the answer came from the type's object.
        Note("op12");
        return m_Subclass ? kvxwDataNotHandled : 0x1234;
    }
    STDMETHOD(DataOperation13)(ULONG) override { return Pass("op13"); }
    // 14: every object handles it, with 0x100 and its serial.
    STDMETHOD(DataOperation14)() override
    {
        // The answer names the object that gave it: serial 3 returns 0x103. No object passes this
        // operation on, and the hook is not called.
        Note("op14");
        return static_cast<HRESULT>(0x100 + m_Serial);
    }
    // IvxwData2 .. IvxwData6
    STDMETHOD(Data2Operation1)() override { return Pass("Data2Operation1"); }
    STDMETHOD(Reset)() override { return Pass("Reset"); }
    STDMETHOD(Accumulate)(IvxwData*, IvxwData*, ULONG) override { return Pass("Accumulate"); }
    STDMETHOD(Data2Operation4)() override { return Pass("Data2Operation4"); }
    STDMETHOD(CopyFrom)(IvxwData*) override { return Pass("CopyFrom"); }
    STDMETHOD(CopyAsViewDataFrom)(IvxwEData*) override { return Pass("CopyAsViewDataFrom"); }
    STDMETHOD(ConvertTo)(IvxwData*) override { return Pass("ConvertTo"); }
    STDMETHOD(ConvertFrom)(IvxwData*) override { return Pass("ConvertFrom"); }
    STDMETHOD(Data3Operation5)(ULONGLONG, ULONGLONG, ULONGLONG) override { return Pass("Data3Operation5"); }
    STDMETHOD(Data3Operation6)(ULONGLONG, ULONGLONG, ULONGLONG) override { return Pass("Data3Operation6"); }
    STDMETHOD(Data3Operation7)(ULONGLONG, ULONGLONG, ULONGLONG) override { return Pass("Data3Operation7"); }
    STDMETHOD(Data4Operation1)(const GUID*, ULONGLONG, void**) override { return Pass("Data4Operation1"); }
    STDMETHOD(PreExecute)(ULONG) override { return Pass("PreExecute"); }
    STDMETHOD(PostExecute)(ULONG) override { return Pass("PostExecute"); }
    // The advances log their mode and time stamp; the type's object moves the start times on: the
    // current values start at the time stamp, the next ones a second later.
    STDMETHOD(AdvanceData)(ULONG, ULONG mode, double time, ULONG, double* current, double* next, LONG*) override
    {
        // The time is cut to whole seconds for the log only. Mode 2 at 10.7 logs
        // "AdvanceData(2,10)", while the type's object sets current to 10.7 and next to 11.7.
        const std::string operation = "AdvanceData(" + std::to_string(mode) + "," + std::to_string(int(time)) + ")";
        const HRESULT answer = Pass(operation.c_str());
        // The times are set after the hook has run and whatever it answered, but a hook that
        // throws leaves them unchanged. Subclass objects never write them.
        if (!m_Subclass && current && next) {
            *current = time;
            *next = time + 1.0;
        }
        return answer;
    }
    STDMETHOD(Data4Operation5)(void*) override { return Pass("Data4Operation5"); }
    STDMETHOD(ForwardCodeToSubclasses)(ULONG) override { return Pass("ForwardCodeToSubclasses"); }
    STDMETHOD(Data4Operation7)(ULONG, ULONGLONG, ULONGLONG) override { return Pass("Data4Operation7"); }
    STDMETHOD(ClusterExecutionComplete)(BOOL, ULONG) override { return Pass("ClusterExecutionComplete"); }
    STDMETHOD(MatchGroupStructure)(IvxwEData8*) override { return Pass("MatchGroupStructure"); }
    STDMETHOD(TrimData)() override { return Pass("TrimData"); }
    STDMETHOD(AdvanceData2)(ULONG, ULONG mode, double time, ULONG, double* current, double* next, double* previous,
                            LONG*) override
    {
        const std::string operation = "AdvanceData2(" + std::to_string(mode) + "," + std::to_string(int(time)) + ")";
        const HRESULT answer = Pass(operation.c_str());
        // The times are set only if all three pointers are given. At time 5.0 previous becomes
        // 4.0, current 5.0 and next 6.0.
        if (!m_Subclass && current && next && previous) {
            *previous = time - 1.0;
            *current = time;
            *next = time + 1.0;
        }
        return answer;
    }
    STDMETHOD(Data6Operation2)() override { return Pass("Data6Operation2"); }
    // IDataKitTagged
    STDMETHOD(GetTag)(char* tag, ULONG size) override
    {
        if (!tag || !size)
            return E_POINTER;
        // strncpy writes no terminator when the tag fills the space, so the last byte is set by
        // hand. A buffer of 3 receives "Lo" for the tag "Low".
        std::strncpy(tag, m_Tag.c_str(), size - 1);
        tag[size - 1] = 0;
        return S_OK;
    }
    STDMETHOD_(ULONG, GetSerial)() override { return m_Serial; }

protected:
    // The class has several interface bases, each with its own IUnknown, so a direct cast would be
    // ambiguous. Going through IvxwData fixes one of them as the identity, and this choice must
    // stay the same for each query.
    IUnknown* Self() override { return static_cast<IvxwData*>(this); }
    // The casts matter: each interface base sits at its own address in the object, and the result
    // travels as a void pointer, so the right base has to be chosen here.
    void* Find(REFIID iid) override
    {
        if (IsEqualGUID(iid, IID_IvxwBase) || IsEqualGUID(iid, IID_IvxwData))
            return static_cast<IvxwData*>(this);
        if (IsEqualGUID(iid, tq::uuidof<IDataKitTagged>()))
            return static_cast<IDataKitTagged*>(this);
        // Commands, values and menus are answered by the type's object alone. A subclass object
        // reports them as unknown, so a query for them cannot end at it.
        if (!m_Subclass && IsEqualGUID(iid, IID_IvxCommand))
            return static_cast<IvxCommand*>(this);
        if (!m_Subclass && IsEqualGUID(iid, IID_IvxwDataValue))
            return static_cast<IvxwDataValue*>(this);
        if (!m_Subclass && IsEqualGUID(iid, IID_IvxMenu))
            return static_cast<IvxMenu*>(this);
        // One pointer serves the five later data interfaces. An object made without full answers
        // none of them, and its caller is left with IvxwData.
        if (m_Full && (IsEqualGUID(iid, IID_IvxwData2) || IsEqualGUID(iid, IID_IvxwData3) ||
                       IsEqualGUID(iid, IID_IvxwData4) || IsEqualGUID(iid, IID_IvxwData5) ||
                       IsEqualGUID(iid, IID_IvxwData6)))
            return static_cast<IvxwData6*>(this);
        return nullptr;
    }
    // The switch is read at each query, so changing it also affects sub2 objects that already
    // exist.
    bool DelegatesUnknown() override { return m_Subclass && m_Tag == "sub2" && g_DelegatingSubclass.load(); }

private:
    void Note(const char* operation) { Log(m_Tag, m_Serial, operation); }
    // The common path of the operations: log, ask the hook, answer. Without a hook a subclass
    // object says "not handled" and the type's object S_OK.
    HRESULT Pass(const char* operation)
    {
        Note(operation);
        HookFn hook = nullptr;
        void* context = nullptr;
        {
            // The pair is copied under the lock and the hook called after it is released. The
            // mutex is not recursive, so a hook that calls dkSetHook, or another operation that
            // comes through Pass, would otherwise lock up.
            std::lock_guard<std::mutex> lock(g_HookLock);
            hook = g_Hook;
            context = g_HookContext;
        }
        HRESULT answer = m_Subclass ? kvxwDataNotHandled : S_OK;
        // The hook receives the default answer and may overwrite it. What it throws passes through
        // here to the caller, with the log line already written.
        if (hook)
            hook(context, m_Tag.c_str(), operation, Outer(), &answer);
        return answer;
    }

    std::string m_Tag;
    bool m_Subclass;
    bool m_Full;
    ULONG m_Serial;
    // Owned reference, or null; set only in the type's object.
    IvxwContainer* m_Container = nullptr;
};

// An object without IvxwData: the framework refuses to make a data of it.
class KitRefusing : public Aggregated, public IvxwBase {
public:
    explicit KitRefusing(IUnknown* outer) : Aggregated(outer) {}
    DK_UNKNOWN
    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    STDMETHOD(Serialize)(ItqStream*, ULONG) override { return S_OK; }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }

protected:
    IUnknown* Self() override { return static_cast<IvxwBase*>(this); }
    // Answers neither IvxwData nor the tag interface, so the fixture's TagOf gets nothing from
    // this object itself. It still counts as a live object until it is released.
    void* Find(REFIID iid) override { return IsEqualGUID(iid, IID_IvxwBase) ? static_cast<IvxwBase*>(this) : nullptr; }
};

// Gives the caller a copy in COM task memory, to be freed with CoTaskMemFree. Two types take 32
// bytes and a count of 2.
HRESULT CopyGuids(const std::vector<GUID>& list, GUID** types, ULONG* count)
{
    if (!types || !count)
        return E_POINTER;
    *types = nullptr;
    *count = 0;
    // An empty list is a success with a null pointer and a count of 0; nothing is allocated.
    if (list.empty())
        return S_OK;
    *types = static_cast<GUID*>(CoTaskMemAlloc(list.size() * sizeof(GUID)));
    std::memcpy(*types, list.data(), list.size() * sizeof(GUID));
    *count = static_cast<ULONG>(list.size());
    return S_OK;
}

// The registration object of a data type (the Register form: not aggregated).
class KitDataInfo : public Aggregated, public IvxwDataInfo4 {
public:
    // The lists name the types this one converts to and from. The full flag is handed to each
    // KitData made later, while refusing makes CreateNew build KitRefusing objects instead.
    KitDataInfo(GUID type, std::string tag, std::vector<GUID> to, std::vector<GUID> from, bool full, bool refusing)
        : Aggregated(nullptr), m_Type(type), m_Tag(std::move(tag)), m_To(std::move(to)), m_From(std::move(from)),
          m_Full(full), m_Refusing(refusing)
    {
        --g_Live;  // registration objects are not data objects
    }
    // Adds back what the constructor took off, because the base destructor, which runs next,
    // lowers the count once more. Dropping either half would shift dkLiveObjects for good.
    ~KitDataInfo() override { ++g_Live; }
    DK_UNKNOWN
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
        // Either way the object comes back with one reference that belongs to the caller. The name
        // argument is not used, and the outer object may be null.
        if (m_Refusing)
            *object = (new KitRefusing(outer))->Creation();
        else
            *object = (new KitData(outer, m_Tag, false, m_Full))->Creation();
        return S_OK;
    }
    STDMETHOD(QueryDataFlag)() override { return S_FALSE; }
    STDMETHOD(GetConvertToTypes)(GUID** types, ULONG* count) override { return CopyGuids(m_To, types, count); }
    STDMETHOD(GetConvertFromTypes)(GUID** types, ULONG* count) override { return CopyGuids(m_From, types, count); }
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
    // Registration objects have no outer object, so this pointer is also what Creation hands to
    // the helper.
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
    std::string m_Tag;
    std::vector<GUID> m_To;
    std::vector<GUID> m_From;
    bool m_Full;
    bool m_Refusing;
};

// The registration object of a subclass of A (the Begin/End form: aggregated in the framework's
// descriptor).
class KitSubclassInfo : public Aggregated, public IvxwSubclassInfo {
public:
    KitSubclassInfo(IUnknown* outer, GUID type, std::string tag) : Aggregated(outer), m_Type(type), m_Tag(std::move(tag))
    {
        // Takes this registration object out of the live count, as KitDataInfo does; the
        // destructor restores the balance.
        --g_Live;
    }
    ~KitSubclassInfo() override { ++g_Live; }
    DK_UNKNOWN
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
        // The new object is a subclass object with the full set of data interfaces. Its tag is the
        // registration's, "sub1" or "sub2", and the latter is what lets it delegate unknown
        // identities.
        if (!object)
            return E_POINTER;
        *object = (new KitData(outer, m_Tag, true, true))->Creation();
        return S_OK;
    }
    STDMETHOD(GetExtendedType)(GUID* type) override
    {
        *type = kTypeA;
        return S_OK;
    }
    STDMETHOD(GetNumber)(double* number) override
    {
        *number = 1.0;
        // Both subclass types give the same number, so it cannot tell them apart.
        return S_OK;
    }

protected:
    IUnknown* Self() override { return static_cast<IvxwSubclassInfo*>(this); }
    void* Find(REFIID iid) override
    {
        if (IsEqualGUID(iid, IID_IvxwBaseInfo) || IsEqualGUID(iid, IID_IvxwSubclassInfo))
            return static_cast<IvxwSubclassInfo*>(this);
        return nullptr;
    }

private:
    GUID m_Type;
    std::string m_Tag;
};

// The creator's reference is dropped after the call, so the registration object lives on only
// through references the helper has taken. The caller must not use the info pointer afterwards.
void RegisterDataType(IvxwHelper7* helper, KitDataInfo* info)
{
    IUnknown* object = info->Creation();
    helper->RegisterData(object);
    object->Release();
}

// The order is fixed: Begin supplies the outer object, the registration object is built inside it,
// and End receives its inner unknown. If Begin fails or gives no outer object, the subclass is
// skipped without an error.
void RegisterSubclass(IvxwHelper7* helper, const GUID& type, const char* tag)
{
    IUnknown* outer = nullptr;
    const vxwVersion version{1, 0, 0};
    if (FAILED(helper->RegisterSubclassBegin(&type, &GUID_NULL, version, &outer)) || !outer)
        return;
    IUnknown* inner = (new KitSubclassInfo(outer, type, tag))->Creation();
    helper->RegisterSubclassEnd(inner);
    // Both local references are given back, the inner object's first, while the outer object that
    // it points to without a count is still held here.
    inner->Release();
    outer->Release();
}

}  // namespace

VXW_PLUGIN_EXPORT HRESULT vxwRegister(IvxwHelper7* helper)
{
    if (!helper)
        return E_POINTER;
    // A lists High before Low, although Low's second field, 0x7FFF, is the smaller one when
    // compared unsigned. As signed 16-bit values the two would compare the other way round, since
    // 0x8000 is then negative.
    RegisterDataType(helper, new KitDataInfo(kTypeA, "A", {kTypeHigh, kTypeLow}, {kTypeMade}, true, false));
    RegisterDataType(helper, new KitDataInfo(kTypeLow, "Low", {kTypeChain}, {}, true, false));
    RegisterDataType(helper, new KitDataInfo(kTypeHigh, "High", {}, {}, true, false));
    RegisterDataType(helper, new KitDataInfo(kTypeMade, "Made", {}, {}, true, false));
    RegisterDataType(helper, new KitDataInfo(kTypeChain, "Chain", {}, {}, true, false));
    // Made without full, so its objects answer IvxwData but none of the later data interfaces.
    RegisterDataType(helper, new KitDataInfo(kTypePlain, "Plain", {}, {}, false, false));
    RegisterDataType(helper, new KitDataInfo(kTypeRefusing, "Refusing", {}, {}, false, true));
    RegisterSubclass(helper, kTypeSub1, "sub1");
    RegisterSubclass(helper, kTypeSub2, "sub2");
    // On request ("major.minor.build" in the environment) the module also declares the package
    // whose first release miscounted the references of the data it asked for, with its data type.
    if (const char* version = std::getenv("DATAKIT_COMPATIBILITY_PACKAGE")) {
        vxwVersion declared{0, 0, 0};
        // All three numbers must be read: "1.0.0" declares the package, while "1.0" gives only two
        // and leaves out both the package and its data type. Registration still succeeds.
        if (std::sscanf(version, "%d.%d.%d", &declared.Major, &declared.Minor, &declared.Build) == 3) {
            helper->RegisterPackageBasic(&kCompatibilityPackage, u"Compatibility", u"", u"", u"", &declared);
            RegisterDataType(helper, new KitDataInfo(kCompatibilityType, "Compatibility", {}, {}, false, false));
        }
    }
    return S_OK;
}

// Returns the full length without the terminator, even when the text is cut. A caller asks with a
// null buffer first and then passes length plus one. With the 12 characters of "A#1:InitNew" and
// its line feed, a buffer of 5 receives "A#1:" and the result is still 12.
VXW_PLUGIN_EXPORT ULONG dkGetLog(char* buffer, ULONG size)
{
    std::lock_guard<std::mutex> lock(g_LogLock);
    if (buffer && size) {
        std::strncpy(buffer, g_Log.c_str(), size - 1);
        buffer[size - 1] = 0;
    }
    return static_cast<ULONG>(g_Log.size());
}

// Clears the text only; serials go on rising and the live count is untouched.
VXW_PLUGIN_EXPORT void dkClearLog()
{
    std::lock_guard<std::mutex> lock(g_LogLock);
    g_Log.clear();
}

// Counts type, subclass and refusing objects, whether aggregated or alone. A count that stays
// higher after a test has let go of its data means that some reference is still held.
VXW_PLUGIN_EXPORT LONG dkLiveObjects()
{
    return g_Live.load();
}

VXW_PLUGIN_EXPORT void dkSetDelegatingSubclass(BOOL delegating)
{
    g_DelegatingSubclass = delegating != FALSE;
}

// Keep the setting the same for a write and the read that follows: content written while it is off
// holds no number, so a read with it on finds the stream short or takes bytes that belong to
// something else.
VXW_PLUGIN_EXPORT void dkSetSerializesSerial(BOOL serializes)
{
    g_SerializesSerial = serializes != FALSE;
}

// A call that has already copied the old pair may still run after this returns, so with several
// threads the old context must outlive such calls.
VXW_PLUGIN_EXPORT void dkSetHook(HookFn hook, void* context)
{
    std::lock_guard<std::mutex> lock(g_HookLock);
    g_Hook = hook;
    g_HookContext = context;
}
