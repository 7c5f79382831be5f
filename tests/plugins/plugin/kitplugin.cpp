// The kit's scenario plug-in. Built as several modules (KitAlpha.vxw, KitBeta.vxw, and
// KitNoRegister.vxw without vxwRegister); each reads the scenario the probe holds under its own
// file name when vxwRegister runs, and registers what it says. Its registration objects answer
// every descriptor interface from a TypeDesc and record each call in the probe.
//
// Compiled against the plug-in interface and the platform headers only, as a plug-in is.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>
#include <tq/wstring.h>
// The stream interface a plug-in's Serialize is handed (a declaration only).
#include <tqstream/tqstreamif.h>

#include <Hosts/Include/vxItemUI.h>

#include <PluginInterface/vxwBlockInterfaces.h>
#include <PluginInterface/vxwBlockletInterfaces.h>
#include <PluginInterface/vxwBlockViewsInterfaces.h>
#include <PluginInterface/vxwCodeGenerationTarget.h>
#include <PluginInterface/vxwEDataInterfaces.h>
#include <PluginInterface/vxwPlugin.h>
#include <PluginInterface/vxwSessionItemInterfaces.h>

#include "../kit/kitblock.h"
#include "../kit/kitcodegen.h"
#include "../kit/kitcompare.h"
#include "../kit/kitsessionitem.h"
#include "../kit/kittool.h"
#include "../kit/kitstyle.h"
#include "../kit/stylestub.h"
#include "../kit/kitvalue.h"
#include "../kit/tqkit.h"

#ifdef TQKIT_DEMO
// The demo assistant is this module with a scenario of its own built in.
tqkit::Scenario tqkitDemoScenario();
#endif

namespace {

using tqkit::Kind;
using tqkit::TypeDesc;

// Passes its own address to the loader, so the handle is that of the module this copy of the code
// was built into and not that of the host program. The unchanged-refcount flag means the lookup
// takes no hold on the module: there is no FreeLibrary to pay for it, and it does not keep the
// module loaded.
HMODULE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

// The part of the module's path after its last slash or backslash: C:\t\KitAlpha.vxw gives
// KitAlpha.vxw, and a path with no separator is given back whole. The exports use this name as the
// key under which the module's scenario is looked up, so renaming the file changes which scenario
// it runs.
tq::wstring ThisFileName()
{
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(ThisModule(), path, MAX_PATH);
    tq::wstring name = path;
    const size_t slash = name.find_last_of(u"\\/");
    return slash == tq::wstring::npos ? name : name.substr(slash + 1);
}

// The module's file name, taken once and kept in the module's own storage, so that the records
// made while it unloads still have it and nothing is left behind on the heap when it is gone.
char g_Name[MAX_PATH * 3] = {};

// The name under which this module's records and object counts are kept. An empty first byte of
// g_Name means it has not been fetched yet; after the first call the loader is not asked again.
std::string Name()
{
    // The first call comes from g_UnloadProbe's constructor, during the module's static
    // initialisation. g_Name is a zero-initialised array, which is ready before any constructor
    // runs, so the order of the globals does not matter here.
    if (!g_Name[0]) {
        const std::string name = tq::ToUtf8(ThisFileName());
        // One UTF-16 unit takes at most three bytes in UTF-8, which is where the size MAX_PATH * 3
        // comes from. snprintf also ends the text with a null whatever its length.
        std::snprintf(g_Name, sizeof g_Name, "%s", name.c_str());
    }
    return g_Name;
}

// Exists as the one global g_UnloadProbe, so its constructor runs with the module's static
// initialisation and its destructor with the static teardown at unload. Reading the file as a
// resource image runs neither. The destructor can still call Name() because g_Name is a plain
// array that nothing destroys.
struct UnloadProbe {
    // The module's code runs: recorded, so a test can tell a module loaded as code from one read
    // for its resources only.
    UnloadProbe() { tqkit::Record(Name(), "module", "loaded"); }
    ~UnloadProbe() { tqkit::Record(Name(), "module", "unloaded"); }
} g_UnloadProbe;

// Eight upper-case digits with leading zeros: S_OK becomes 0x00000000 and E_FAIL 0x80004005. That
// is ten characters and a terminator, which the buffer of 16 holds. The cast is needed because
// HRESULT is signed and the format expects an unsigned value.
std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// An empty text becomes a null BSTR, which by COM convention stands for the empty string. Anything
// else is a new BSTR that the receiver frees with SysFreeString. The length is passed along, so a
// null character inside the text does not cut it short.
BSTR Text(const tq::wstring& text)
{
    return text.empty() ? nullptr : SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// Hands out a list as a counted array in COM task memory, which the receiver frees with
// CoTaskMemFree. Two GUIDs, for example, give a block of 32 bytes and a count of 2.
HRESULT Guids(const std::vector<GUID>& list, GUID** out, ULONG* count)
{
    if (!out || !count)
        return E_POINTER;
    *out = nullptr;
    *count = 0;
    // An empty list is a success with a null array and a count of zero, so there is no block to
    // free in that case.
    if (list.empty())
        return S_OK;
    *out = static_cast<GUID*>(CoTaskMemAlloc(list.size() * sizeof(GUID)));
    for (size_t i = 0; i < list.size(); ++i)
        (*out)[i] = list[i];
    *count = static_cast<ULONG>(list.size());
    return S_OK;
}

// The result has two layers of ownership: the array is task memory, and each string in it is a
// BSTR to be freed by itself before the array. An empty text in the list still takes its place as
// a null entry: the texts A and an empty one give a count of 2 with a null at index 1.
HRESULT Texts(const std::vector<tq::wstring>& list, BSTR** out, ULONG* count)
{
    if (!out || !count)
        return E_POINTER;
    *out = nullptr;
    *count = 0;
    if (list.empty())
        return S_OK;
    *out = static_cast<BSTR*>(CoTaskMemAlloc(list.size() * sizeof(BSTR)));
    for (size_t i = 0; i < list.size(); ++i)
        (*out)[i] = Text(list[i]);
    *count = static_cast<ULONG>(list.size());
    return S_OK;
}

// An id of 0 stands for no icon. With LR_SHARED the system keeps the icon and hands out the same
// handle again, so the handle must not be passed to DestroyIcon. KitInfoObject makes copies when
// the type is to own its icons.
HICON LoadKitIcon(int id, int size)
{
    if (!id)
        return nullptr;
    return static_cast<HICON>(LoadImageW(ThisModule(), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_SHARED));
}

// ---------------------------------------------------------------------------------------------
// An object that may be aggregated: its interfaces' IUnknown methods go to the outer object when
// it has one; its own identity and count are behind the inner IUnknown.

class Aggregatable {
public:
    // The outer object is stored without a reference: in COM aggregation the outer owns the inner,
    // and a counted pointer back would be a cycle that keeps both alive. The object starts with a
    // count of 1, which is the reference Creation() passes to the caller without a further AddRef.
    explicit Aggregatable(IUnknown* outer, std::string tag) : m_Outer(outer), m_Tag(std::move(tag))
    {
        tqkit::CountObject(Name(), 1);
    }
    // Virtual because InnerRelease deletes through this base class. The count taken off here pairs
    // with the one added by the constructor; vxwFinalize reports the balance as its live objects.
    virtual ~Aggregatable() { tqkit::CountObject(Name(), -1); }

    // The IUnknown to hand out at creation: the inner one when aggregated.
    IUnknown* Creation() { return m_Outer ? static_cast<IUnknown*>(&m_InnerUnknown) : Identity(); }

protected:
    // The IUnknown of a free-standing object. It has to be the same pointer on every call, since
    // COM compares IUnknown pointers to tell whether two interfaces belong to one object.
    virtual IUnknown* Identity() = 0;
    // Looks up an interface without counting it; InnerQuery adds the reference and turns null into
    // E_NOINTERFACE. The pointer travels as void*, so an override must first cast to the base
    // class that carries the interface, or the caller would get the wrong method table.
    virtual void* Find(REFIID iid) = 0;

    // Where the QueryInterface of the derived classes ends up. An aggregated part sends the query
    // to the outer object, so that both look like one object from outside; the outer can reach
    // this part's own interfaces through the inner unknown, whose query runs InnerQuery.
    HRESULT OuterQuery(REFIID iid, void** out)
    {
        return m_Outer ? m_Outer->QueryInterface(iid, out) : InnerQuery(iid, out);
    }
    // While aggregated, a reference to one of the part's interfaces is counted on the outer object
    // and m_Refs stays as it is. So a pointer to the part keeps the whole pair alive.
    ULONG OuterAddRef() { return m_Outer ? m_Outer->AddRef() : ++m_Refs; }
    ULONG OuterRelease() { return m_Outer ? m_Outer->Release() : InnerRelease(); }

    const std::string& Tag() const { return m_Tag; }

private:
    // The part's own query, which does not go to the outer object first. IID_IUnknown is dealt
    // with here, so Find in the derived classes is not asked for it.
    HRESULT InnerQuery(REFIID iid, void** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The inner unknown is the one pointer whose count belongs to this object when it is
        // aggregated. The reference is therefore added to m_Refs directly; OuterAddRef would count
        // it on the outer object, while its Release would later take it from m_Refs.
        if (IsEqualGUID(iid, IID_IUnknown)) {
            *out = m_Outer ? static_cast<IUnknown*>(&m_InnerUnknown) : Identity();
            ++m_Refs;
            return S_OK;
        }
        void* found = Find(iid);
        if (!found)
            return E_NOINTERFACE;
        *out = found;
        // The pointer just found releases through OuterRelease, so its reference has to be added
        // on the same side. When aggregated that is the outer object, otherwise m_Refs.
        OuterAddRef();
        return S_OK;
    }
    ULONG InnerRelease()
    {
        // The new count is kept in a local because m_Refs goes with the object on the next lines.
        // Taking the result of the atomic decrement also makes sure that exactly one caller sees
        // zero when two release at once.
        const ULONG count = --m_Refs;
        if (count == 0) {
            // Recorded before the delete, since the tag belongs to the object. The derived
            // destructors run after this, so a block's "destroyed" follows its "released".
            tqkit::Record(Name(), m_Tag, "released");
            delete this;
        }
        return count;
    }

    // The unknown that does not delegate. It is a member of its owner and has no count of its own:
    // AddRef and Release work on the owner's m_Refs, and when that reaches zero the owner is
    // deleted with this member inside it.
    struct InnerUnknown : IUnknown {
        explicit InnerUnknown(Aggregatable* self) : self(self) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return self->InnerQuery(iid, out); }
        STDMETHOD_(ULONG, AddRef)() override { return ++self->m_Refs; }
        STDMETHOD_(ULONG, Release)() override { return self->InnerRelease(); }
        Aggregatable* self;
    };

    // Borrowed, and null for a free-standing object. Set once in the constructor, so whether an
    // object delegates does not change during its life.
    IUnknown* m_Outer;
    std::string m_Tag;
    std::atomic<ULONG> m_Refs{1};
    InnerUnknown m_InnerUnknown{this};
};

// A plug-in's part of an element (what CreateNew makes for kinds without an object of their own).
class KitElement : public Aggregatable, public IUnknown {
public:
    KitElement(IUnknown* outer, std::string tag) : Aggregatable(outer, std::move(tag)) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return OuterQuery(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return OuterRelease(); }

protected:
    IUnknown* Identity() override { return this; }
    // Nothing besides IUnknown is offered, and InnerQuery has answered that before it gets here.
    void* Find(REFIID) override { return nullptr; }
};

// The plug-in's part of a session-item compare object (what CreateCompare makes): IvxwBase and
// IvxwSessionItemCompare (one chain) and the kit's key interface. It records (as "element:<tag>")
// "SetContainer" / "SetContainer(null)", "Serialize(read)" / "Serialize(write)",
// "PostLoadFromStorage" and "PostCommitToStorage"; its data are its key, four bytes written and
// read raw. Interfaces named in the type description's `failing` set ("IvxwBase",
// "IvxwSessionItemCompare") are withheld.
class KitCompareElement : public Aggregatable, public IvxwSessionItemCompare, public IvxwKitCompareKey {
public:
    // The set of withheld interfaces is taken by value, so the element does not depend on the
    // registration object that made it.
    KitCompareElement(IUnknown* outer, std::string tag, std::set<std::string> refused)
        : Aggregatable(outer, std::move(tag)), m_Refused(std::move(refused))
    {
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return OuterQuery(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return OuterRelease(); }

    // ---- IvxwBase
    STDMETHOD(SetContainer)(IvxwContainer* container) override
    {
        tqkit::Record(Name(), Tag(), container ? "SetContainer" : "SetContainer(null)");
        return S_OK;
    }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override
    {
        // Bit 0x2 of the flags decides the direction: 0x12 is a write, 0x11 a read. The call is
        // recorded before the stream is looked at, so a call without a stream also shows up in the
        // probe.
        const bool writing = (flags & 0x2) != 0;
        tqkit::Record(Name(), Tag(), writing ? "Serialize(write)" : "Serialize(read)");
        if (!stream)
            return E_FAIL;
        ULONG done = 0;
        if (writing)
            return stream->Write(&m_Key, sizeof m_Key, &done);
        // A short read counts as a failure: if the stream ends after two bytes, done is 2 and not
        // 4, and the answer is E_FAIL even when the stream itself reported success.
        const HRESULT hr = stream->Read(&m_Key, sizeof m_Key, &done);
        return FAILED(hr) || done != sizeof m_Key ? E_FAIL : S_OK;
    }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override
    {
        tqkit::Record(Name(), Tag(), "PostLoadFromStorage");
        return S_OK;
    }
    STDMETHOD(PostCommitToStorage)(void*) override
    {
        tqkit::Record(Name(), Tag(), "PostCommitToStorage");
        return S_OK;
    }

    // ---- IvxwKitCompareKey
    STDMETHOD(SetKey)(ULONG key) override
    {
        m_Key = key;
        return S_OK;
    }
    STDMETHOD(GetKey)(ULONG* key) override
    {
        if (!key)
            return E_POINTER;
        *key = m_Key;
        return S_OK;
    }

protected:
    // Each of the two interface bases brings an IUnknown of its own, so a plain conversion from
    // this would be ambiguous. The cast settles on one of them for good.
    IUnknown* Identity() override { return static_cast<IvxwSessionItemCompare*>(this); }
    void* Find(REFIID iid) override
    {
        if (IsEqualGUID(iid, IID_IvxwKitCompareKey))
            return static_cast<IvxwKitCompareKey*>(this);
        // IvxwBase is the beginning of the compare interface, so the same pointer serves both.
        // They are refused by separate names, which lets a type withhold one and still answer the
        // other. The kit's key interface above is not subject to the set.
        if (IsEqualGUID(iid, IID_IvxwBase))
            return m_Refused.count("IvxwBase") ? nullptr : static_cast<IvxwSessionItemCompare*>(this);
        if (IsEqualGUID(iid, IID_IvxwSessionItemCompare))
            return m_Refused.count("IvxwSessionItemCompare") ? nullptr : static_cast<IvxwSessionItemCompare*>(this);
        return nullptr;
    }

private:
    std::set<std::string> m_Refused;
    ULONG m_Key = 0;
};

// The plug-in's part of a data of a type with `holdsValues`: IvxwBase and IvxwData (one chain)
// and the values it holds (IvxwKitValue). Its values belong to a run: nothing of them is saved,
// and a data read from a stream starts empty.
class KitValueData : public Aggregatable, public IvxwData, public IvxwKitValue {
public:
    KitValueData(IUnknown* outer, std::string tag) : Aggregatable(outer, std::move(tag)) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return OuterQuery(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return OuterRelease(); }

    // ---- IvxwBase, IvxwData
    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    // No bytes are moved in either direction, so the stream stays where it was. A null stream is
    // still refused.
    STDMETHOD(Serialize)(ItqStream* stream, ULONG) override { return stream ? S_OK : E_FAIL; }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }
    // This and the calls below succeed without any effect. In particular InitNew and Cleanup leave
    // m_Entries alone: values go through Clear or together with the object.
    STDMETHOD(InitNew)() override { return S_OK; }
    STDMETHOD(Cleanup)() override { return S_OK; }
    STDMETHOD(DataOperation7)(ULONGLONG, void**) override { return S_OK; }
    STDMETHOD(DataOperation8)(void*, void*) override { return S_OK; }
    STDMETHOD(DataOperation9)(const GUID*, ULONGLONG) override { return S_OK; }
    STDMETHOD(DataOperation10)(ULONGLONG, ULONG, ULONG, LONG, LONG) override { return S_OK; }
    STDMETHOD(DataOperation11)(const GUID*, const vxwDataRecord*) override { return S_OK; }
    STDMETHOD(DataOperation12)() override { return S_OK; }
    STDMETHOD(DataOperation13)(ULONG) override { return S_OK; }
    STDMETHOD(DataOperation14)() override { return S_OK; }

    // ---- IvxwKitValue
    STDMETHOD(Append)(ULONG iteration, double value) override
    {
        // The time is taken before the lock, so waiting for another thread does not shift it. It
        // comes from the steady clock, which never runs backwards: differences between entries
        // mean something, but it is no time of day. If two threads append at once, the order of
        // the list is that in which they got the lock.
        const LONGLONG now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Entries.push_back({iteration, value, now});
        return S_OK;
    }
    STDMETHOD(Clear)() override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Entries.clear();
        return S_OK;
    }
    // The number can be out of date as soon as the lock is released, since another thread may
    // append or clear. GetEntry therefore checks its index again.
    STDMETHOD(GetCount)(ULONG* count) override
    {
        if (!count)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_Lock);
        *count = static_cast<ULONG>(m_Entries.size());
        return S_OK;
    }
    STDMETHOD(GetEntry)(ULONG index, ULONG* iteration, double* value, LONGLONG* madeAt) override
    {
        // Held until the fields are copied: entry refers into the vector, and an Append from
        // another thread could move the storage.
        std::lock_guard<std::mutex> guard(m_Lock);
        // With three entries the indexes 0 to 2 are valid. A bad index leaves the caller's
        // variables untouched. Each of the three results may be left out by passing null.
        if (index >= m_Entries.size())
            return E_INVALIDARG;
        const Entry& entry = m_Entries[index];
        if (iteration)
            *iteration = entry.iteration;
        if (value)
            *value = entry.value;
        if (madeAt)
            *madeAt = entry.madeAt;
        return S_OK;
    }
    STDMETHOD(GetLatest)(double* value) override
    {
        if (!value)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_Lock);
        *value = m_Entries.empty() ? 0.0 : m_Entries.back().value;
        // An empty list answers S_FALSE with a value of 0.0. S_FALSE passes a SUCCEEDED test, so a
        // caller that needs to know whether there was a value must compare with S_OK.
        return m_Entries.empty() ? S_FALSE : S_OK;
    }

protected:
    IUnknown* Identity() override { return static_cast<IvxwData*>(this); }
    void* Find(REFIID iid) override
    {
        if (IsEqualGUID(iid, IID_IvxwBase) || IsEqualGUID(iid, IID_IvxwData))
            return static_cast<IvxwData*>(this);
        if (IsEqualGUID(iid, IID_IvxwKitValue))
            return static_cast<IvxwKitValue*>(this);
        return nullptr;
    }

private:
    // Append fills this by position, so its braces have to follow any change in the order of the
    // fields.
    struct Entry {
        ULONG iteration;
        double value;
        LONGLONG madeAt;
    };
    // Guards m_Entries. The mutex is not recursive, so a method that holds it must not call
    // another method of this class that takes it.
    std::mutex m_Lock;
    std::vector<Entry> m_Entries;
};

// What a block or style object does in a code-generation run, as IvxwKitCodeGenControl sets it
// (kit/kitcodegen.h): the code path it hands out, an action for each phase and, for styles, the
// mode it answers and what it does with the block order. The element records under its own name.
class KitCodeGeneration : public IvxwKitCodeGenControl {
public:
    // With style false, SetCodeGenerationMode and SetBlockOrder answer E_NOTIMPL; the code path
    // and the phase actions work for both kinds of element.
    explicit KitCodeGeneration(bool style) : m_Style(style) {}

    // Null and the empty string are different settings. Null clears the path, and GiveCodePath
    // then answers S_FALSE; an empty string is a path that is set, and it is handed out as an
    // empty BSTR with S_OK.
    STDMETHOD(SetCodePath)(const char16_t* path) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_CodePath = path ? std::optional<tq::wstring>(path) : std::nullopt;
        return S_OK;
    }
    STDMETHOD(SetPhaseAction)(ULONG phase, const char* action, HRESULT value) override
    {
        const std::string what = action ? action : "";
        // Unknown names are refused here because RunPhase has no check of its own: its last branch
        // takes whatever is left over as a request for black box generation. A new action needs a
        // name in this list and a branch there.
        if (what != "" && what != "item" && what != "blackbox" && what != "throw" && what != "crash" &&
            what != "fail")
            return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_Lock);
        // Replaces an earlier action for the same phase. The value matters for "throw" and "fail"
        // and is stored but not used for the others; null or "" makes the phase do nothing again.
        m_Actions[phase] = {what, value};
        return S_OK;
    }
    STDMETHOD(SetCodeGenerationMode)(ULONG mode) override
    {
        if (!m_Style)
            return E_NOTIMPL;
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Mode = mode;
        return S_OK;
    }
    STDMETHOD(SetBlockOrder)(const char* order) override
    {
        if (!m_Style)
            return E_NOTIMPL;
        // Null and "" both mean that the blocks stay in the order in which they came. OrderBlocks
        // also leaves the array alone for a name it does not know, so the check here is what tells
        // a test about a misspelt one.
        const std::string what = order ? order : "";
        if (what != "" && what != "reverse" && what != "repeat" && what != "foreign")
            return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Order = what;
        return S_OK;
    }

protected:
    HRESULT GiveCodePath(BSTR* path)
    {
        if (!path)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_Lock);
        *path = m_CodePath ? SysAllocStringLen(m_CodePath->data(), static_cast<UINT>(m_CodePath->size())) : nullptr;
        if (!m_CodePath)
            return S_FALSE;
        // An empty path still gives an allocated BSTR, so at this point null can only mean that
        // the allocation failed. A string handed out here belongs to the caller.
        return *path ? S_OK : E_OUTOFMEMORY;
    }
    // Records "GenerateCode(<phase>)" under the name, then does the phase's action. The throws
    // leave the module on purpose: the framework is to catch what a plug-in throws.
    HRESULT RunPhase(const std::string& name, ULONG phase, IUnknown* target)
    {
        tqkit::Record(Name(), name, "GenerateCode(" + std::to_string(phase) + ")");
        std::pair<std::string, HRESULT> action;
        {
            // The action is copied and the lock given up before it is carried out, because
            // carrying it out means calling the target or throwing. A phase without an entry
            // leaves the pair at its default, an empty name, and ends in S_OK below.
            std::lock_guard<std::mutex> guard(m_Lock);
            const auto found = m_Actions.find(phase);
            if (found != m_Actions.end())
                action = found->second;
        }
        // The value given to SetPhaseAction leaves as a thrown long, so a handler has to catch
        // that type to get at the code.
        if (action.first == "throw")
            throw static_cast<long>(action.second);
        // What "crash" does is throw a std::runtime_error, an exception of another type than the
        // long above. It carries a text and no result code, and the value set for the phase plays
        // no part.
        if (action.first == "crash")
            throw std::runtime_error("kit element failed in code generation");
        if (action.first == "fail")
            return action.second;
        if (action.first.empty())
            return S_OK;
        // The target is needed from here on, by "item" and "blackbox". The actions above work with
        // a null target too; for these two a null target, or one without this interface, ends in
        // E_NOINTERFACE.
        IvxwGenerateCodeTarget7* generating = nullptr;
        if (target)
            target->QueryInterface(IID_IvxwGenerateCodeTarget7, reinterpret_cast<void**>(&generating));
        if (!generating)
            return E_NOINTERFACE;
        HRESULT hr = S_OK;
        if (action.first == "item") {
            // The item names its origin: an element recording as element:A in phase 3 adds the
            // text element:A@3.
            const tq::wstring text = tq::FromUtf8(name + "@" + std::to_string(phase));
            BSTR item = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
            hr = item ? generating->AddItem(item) : E_OUTOFMEMORY;
            // The string is freed here whatever AddItem answered. SysFreeString accepts null, so
            // the failed allocation needs no branch of its own.
            SysFreeString(item);
        } else {
            hr = generating->RequestBlackBoxGeneration();
        }
        // Gives back the reference from the query above on both paths, item and black box, after
        // the target's answer has been stored.
        generating->Release();
        return hr;
    }
    ULONG CodeGenerationMode()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Mode;
    }
    // Applies the block order to the array; every entry holds one reference, so an entry that is
    // overwritten gives its reference back and the new one takes one. foreign is no block.
    void OrderBlocks(IvxwEBlock** blocks, ULONG count, IUnknown* foreign)
    {
        std::string order;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            order = m_Order;
        }
        // Has to come before the code below, which reads the first entry and writes the last one.
        if (!blocks || count == 0)
            return;
        if (order == "reverse") {
            // Only the pointers change places. Every reference stays in the array, so nothing is
            // added or released.
            std::reverse(blocks, blocks + count);
            return;
        }
        IUnknown* last = nullptr;
        if (order == "repeat")
            last = blocks[0];
        else if (order == "foreign")
            last = foreign;
        else
            return;
        // The new reference first: with one entry, repeat puts the same block back.
        if (last)
            last->AddRef();
        // With "repeat", the array A, B, C becomes A, B, A: A has gained a reference above and C
        // loses the one its slot held. If the array has one entry, A gains one and loses one, and
        // without the AddRef coming first it could be destroyed in between. A null in the last
        // slot is tolerated.
        if (blocks[count - 1])
            blocks[count - 1]->Release();
        // In the "foreign" case the slot now holds a pointer that is an IUnknown and no
        // IvxwEBlock. Only the three IUnknown methods can be counted on through it until it has
        // been queried for something else.
        blocks[count - 1] = reinterpret_cast<IvxwEBlock*>(last);
    }

private:
    // Fixed at construction, which is why it is read without the lock. The other members below are
    // guarded by m_Lock.
    const bool m_Style;
    std::mutex m_Lock;
    std::optional<tq::wstring> m_CodePath;
    std::map<ULONG, std::pair<std::string, HRESULT>> m_Actions;
    ULONG m_Mode = 0;
    std::string m_Order;
};

// The plug-in's part of a style element: the style chain IvxwStyle .. IvxwStyle9 (IvxwBase is
// its beginning). It records what the framework hands it: "SetContainer" (with "GetTask" of the
// container as "container task=null|set"), "SetTask(null|set)" and "Shutdown"; it keeps the
// container with a reference until it goes. Interfaces named in the type description's `failing` set
// ("IvxwStyle", "IvxwBase", "IvxwStyle4" for IvxwStyle4 .. IvxwStyle9, "IvxwStyle9" for IvxwStyle8
// and IvxwStyle9) are not offered. Its query answers are set through IvxwKitStyleControl; its part
// in code generation through IvxwKitCodeGenControl: "GenerateCode(<phase>)", "OrderBlocks(<count>)",
// "GetCodeGenerationMode", "BeginCodeGeneration" and "EndCodeGeneration(path=<the context's output
// path>)" are recorded under its tag.
// The style's element data travel through IvxwBase, the beginning of its style chain: Serialize
// records "Serialize(read)" / "Serialize(write)" and the style has no data of its own to write or
// read. The methods it does not implement answer E_NOTIMPL.
class KitStyleElement : public Aggregatable,
                        public tqkit::TqStyleStub<IvxwStyle9>,
                        public IvxwKitStyleControl,
                        public KitCodeGeneration {
public:
    KitStyleElement(IUnknown* outer, std::string tag, std::set<std::string> refused)
        : Aggregatable(outer, std::move(tag)), KitCodeGeneration(true), m_Refused(std::move(refused))
    {
    }
    // Gives back the container if the element goes while one is still set; SetContainer(null) has
    // done so earlier otherwise.
    ~KitStyleElement() override
    {
        if (m_Container)
            m_Container->Release();
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return OuterQuery(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return OuterRelease(); }

    STDMETHOD(SetContainer)(IvxwContainer* container) override
    {
        tqkit::Record(Name(), Tag(), container ? "SetContainer" : "SetContainer(null)");
        if (container) {
            // The new container gets its reference before the old one is released further down. If
            // the same container is set twice, releasing first could destroy it while it is still
            // needed.
            container->AddRef();
            IvxwTask* task = nullptr;
            container->GetTask(&task);
            tqkit::Record(Name(), Tag(), task ? "container task=set" : "container task=null");
            // GetTask hands out the task with a reference. The element looks only at whether there
            // was a task, so it gives the reference back at once and keeps no pointer.
            if (task)
                task->Release();
        }
        if (m_Container)
            m_Container->Release();
        m_Container = container;
        return S_OK;
    }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override
    {
        tqkit::Record(Name(), Tag(), (flags & 0x2) ? "Serialize(write)" : "Serialize(read)");
        return stream ? S_OK : E_FAIL;
    }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }
    STDMETHOD(SetTask)(IvxwTask* task) override
    {
        tqkit::Record(Name(), Tag(), task ? "SetTask(set)" : "SetTask(null)");
        return S_OK;
    }
    // A new task of a kit style starts empty. With "NewTask:throw" in `failing` it throws instead,
    // out of the module on purpose: the framework is to survive what a plug-in throws.
    STDMETHOD(NewTask)() override
    {
        if (m_Refused.count("NewTask:throw"))
            throw static_cast<long>(E_FAIL);
        return S_OK;
    }
    // The kit's styles let every menu entry through.
    STDMETHOD(QueryBlocklet)(const GUID*, const GUID*, void*) override { return S_OK; }
    STDMETHOD(QueryBlockletForBlock)(const GUID*, const GUID*, IvxwEBlock*, void*) override { return S_OK; }
    STDMETHOD(QueryTool)(const GUID*, const GUID*, BSTR* text) override
    {
        // The text is cleared although the answer is S_OK, so the caller does not go on to read or
        // free whatever its variable held before.
        if (text)
            *text = nullptr;
        return S_OK;
    }
    STDMETHOD(QueryCodeGenerator)(const GUID*, const GUID*, BSTR* text) override
    {
        if (text)
            *text = nullptr;
        return S_OK;
    }
    // S_OK keeps the command; a scripted S_FALSE takes every command away, or one command (by the
    // first part of its GUID) when scripted for that command alone.
    STDMETHOD(QueryCommand)(const GUID* command) override
    {
        // An answer for a single command wins over the general one. The lookup uses the first 32
        // bits of the GUID only, so two commands that share them share the answer. A null command
        // skips the lookup and gets the general answer.
        if (command) {
            std::lock_guard<std::mutex> hold(m_LayoutFileLock);
            const auto found = m_CommandAnswers.find(command->Data1);
            if (found != m_CommandAnswers.end())
                return found->second;
        }
        return m_QueryCommand;
    }
    STDMETHOD(GetCodePath)(const GUID*, ULONG, BSTR* path) override { return GiveCodePath(path); }
    STDMETHOD(GenerateCode)(ULONG phase, const GUID*, IUnknown* target) override
    {
        return RunPhase(Tag(), phase, target);
    }
    STDMETHOD(UsesViewData)(ULONG) override { return m_UsesViewData; }
    STDMETHOD(QueryPackage)(const GUID*, vxwVersion) override { return S_OK; }
    STDMETHOD(QueryType)(const GUID*, vxwVersion, const GUID*, vxwVersion, void*) override { return S_OK; }
    STDMETHOD(OrderBlocksForCodeGeneration)(IvxwEBlock** blocks, ULONG count) override
    {
        tqkit::Record(Name(), Tag(), "OrderBlocks(" + std::to_string(count) + ")");
        // The style passes its own unknown as the foreign entry. When the style is aggregated this
        // is the inner unknown, so the reference held by the array is counted on the style element
        // and not on the framework's object.
        OrderBlocks(blocks, count, Creation());
        return S_OK;
    }
    STDMETHOD(OmitsBlockData)() override { return m_OmitsBlockData; }
    STDMETHOD(Shutdown)() override
    {
        tqkit::Record(Name(), Tag(), "Shutdown");
        return S_OK;
    }
    STDMETHOD(UsesUniqueDataNames)() override { return m_UsesUniqueDataNames; }
    STDMETHOD(CreatesMissingData)() override { return m_CreatesMissingData; }
    STDMETHOD(GetCodeGenerationMode)(const GUID*, IUnknown*, ULONG* mode) override
    {
        tqkit::Record(Name(), Tag(), "GetCodeGenerationMode");
        if (!mode)
            return E_POINTER;
        *mode = CodeGenerationMode();
        return S_OK;
    }
    STDMETHOD(BeginCodeGeneration)(IUnknown*, IUnknown*) override
    {
        tqkit::Record(Name(), Tag(), "BeginCodeGeneration");
        return S_OK;
    }
    STDMETHOD(EndCodeGeneration)(IUnknown* context, IUnknown*) override
    {
        // The output path the run settled on, as the context reports it at the end.
        std::string path;
        IvxwGenerateCodeContext2* reached = nullptr;
        // A null context, or one that does not offer this interface, leaves the path empty. The
        // record then reads EndCodeGeneration(path=), the same as for a context that has no output
        // path to report.
        if (context &&
            SUCCEEDED(context->QueryInterface(tq::uuidof<IvxwGenerateCodeContext2>(), reinterpret_cast<void**>(&reached))) &&
            reached) {
            BSTR text = nullptr;
            if (SUCCEEDED(reached->GetOutputPath(&text)) && text)
                path = tq::ToUtf8(reinterpret_cast<const char16_t*>(text));
            // Outside the test above, so the string is freed on every route; null is accepted.
            SysFreeString(text);
            reached->Release();
        }
        tqkit::Record(Name(), Tag(), "EndCodeGeneration(path=" + path + ")");
        return S_OK;
    }

    // ---- IvxwKitStyleControl
    STDMETHOD(SetAnswer)(const char* query, HRESULT answer) override
    {
        const std::string name = query ? query : "";
        // The general answers are atomics and are stored without a lock. A name that fits none of
        // the branches gives E_INVALIDARG and changes nothing.
        if (name == "UsesViewData")
            m_UsesViewData = answer;
        else if (name == "UsesUniqueDataNames")
            m_UsesUniqueDataNames = answer;
        else if (name == "OmitsBlockData")
            m_OmitsBlockData = answer;
        else if (name == "CreatesMissingData")
            m_CreatesMissingData = answer;
        else if (name == "QueryCommand")
            m_QueryCommand = answer;
        else if (name.compare(0, 13, "QueryCommand:") == 0 && name.size() == 21) {
            std::lock_guard<std::mutex> hold(m_LayoutFileLock);
            // The accepted form is the 13 characters of QueryCommand: and exactly eight
            // hexadecimal digits, 21 in all. QueryCommand:0000002A, for example, stores the answer
            // under 0x2A, which QueryCommand compares with the first part of the GUID it is asked
            // about.
            m_CommandAnswers[static_cast<uint32_t>(std::stoul(name.substr(13), nullptr, 16))] = answer;
        } else
            return E_INVALIDARG;
        return S_OK;
    }
    STDMETHOD(SetDefaultUILayoutFile)(LPCWSTR file) override
    {
        std::lock_guard<std::mutex> hold(m_LayoutFileLock);
        // Null is stored as an empty name, and GetDefaultUILayoutFile reports both as no file,
        // with a null string and S_FALSE.
        m_DefaultLayoutFile = file ? file : u"";
        return S_OK;
    }
    STDMETHOD(GetDefaultUILayoutFile)(BSTR* file) override
    {
        if (!file)
            return E_POINTER;
        std::lock_guard<std::mutex> hold(m_LayoutFileLock);
        *file = m_DefaultLayoutFile.empty() ? nullptr : SysAllocString(m_DefaultLayoutFile.c_str());
        return *file ? S_OK : S_FALSE;
    }

protected:
    IUnknown* Identity() override { return static_cast<IvxwStyle9*>(this); }
    void* Find(REFIID iid) override
    {
        // The two control interfaces come before the refusals, so a test can still steer a style
        // whose own interfaces are all withheld.
        if (IsEqualGUID(iid, IID_IvxwKitStyleControl))
            return static_cast<IvxwKitStyleControl*>(this);
        if (IsEqualGUID(iid, IID_IvxwKitCodeGenControl))
            return static_cast<IvxwKitCodeGenControl*>(this);
        const bool base = IsEqualGUID(iid, IID_IvxwBase);
        // The two names do not overlap: "IvxwBase" takes away that one interface, "IvxwStyle"
        // takes away all the numbered style interfaces and leaves IvxwBase. An IID unknown to the
        // style may leave here as well, with the same null it would get at the end.
        if ((base && m_Refused.count("IvxwBase")) || (!base && m_Refused.count("IvxwStyle")))
            return nullptr;
        if (base)
            return static_cast<IvxwStyle9*>(this);
        const IID* iids[] = {&IID_IvxwStyle,  &IID_IvxwStyle2, &IID_IvxwStyle3, &IID_IvxwStyle4, &IID_IvxwStyle5,
                             &IID_IvxwStyle6, &IID_IvxwStyle7, &IID_IvxwStyle8, &IID_IvxwStyle9};
        // Without "IvxwStyle4" the chain ends at IvxwStyle3, without "IvxwStyle9" at IvxwStyle7.
        const size_t offered = m_Refused.count("IvxwStyle4") ? 3 : m_Refused.count("IvxwStyle9") ? 7 : 9;
        // The table is in version order, so offering fewer versions means stopping earlier: with
        // 3, indexes 0 to 2 are compared, which are IvxwStyle to IvxwStyle3. One pointer answers
        // them all because each version extends the one before it.
        for (size_t i = 0; i < offered; ++i)
            if (IsEqualGUID(iid, *iids[i]))
                return static_cast<IvxwStyle9*>(this);
        return nullptr;
    }

private:
    std::set<std::string> m_Refused;
    // Counted, unlike the container of a block element: SetContainer takes the reference and the
    // destructor or the next SetContainer gives it back.
    IvxwContainer* m_Container = nullptr;
    // The scripted answers are atomics because the test that sets them and the framework that asks
    // may be on different threads. S_FALSE is the no and S_OK the yes of these queries.
    std::atomic<HRESULT> m_UsesViewData{S_FALSE};
    std::atomic<HRESULT> m_UsesUniqueDataNames{S_FALSE};
    // Blocks keep their data, and missing inputs stay missing, until a test says otherwise.
    std::atomic<HRESULT> m_OmitsBlockData{S_OK};
    std::atomic<HRESULT> m_CreatesMissingData{S_FALSE};
    std::atomic<HRESULT> m_QueryCommand{S_OK};
    // The answers scripted for single commands, by the first part of the command's GUID (under
    // m_LayoutFileLock).
    std::map<uint32_t, HRESULT> m_CommandAnswers;
    // Guards two unrelated things in spite of its name: the default layout file and the answers
    // for single commands. The query and its setter take it for the map, the two layout file
    // methods for the string.
    std::mutex m_LayoutFileLock;
    tq::wstring m_DefaultLayoutFile;
};

// The views object a kit block's view factory makes when its type asks for views: a counted
// object of its own (not aggregated) that records what the framework's views object passes on.
class KitViews final : public IvxwBlockViews {
public:
    // Copies the module name and the tag, since this object is not part of the block and may
    // outlive it. The prefix keeps the two apart in the probe: a block tagged element:X gets views
    // that record as view:element:X.
    KitViews(std::string module, std::string tag) : m_Module(std::move(module)), m_Tag("view:" + std::move(tag)) {}
    ~KitViews() { tqkit::Record(m_Module, m_Tag, "destroyed"); }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxwBlockViews>()))
            return E_NOINTERFACE;
        *out = static_cast<IvxwBlockViews*>(this);
        // Counts the pointer just stored. The object is born with a count of 1 for its creator, so
        // a query brings it to 2.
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
    STDMETHOD(Reserved3)() override { return S_OK; }
    STDMETHOD(Reserved4)() override { return S_OK; }
    STDMETHOD(DestroyParametersView)() override { return S_OK; }
    STDMETHOD(DestroyPreviewView)() override { return S_OK; }
    // With a parent window the view is a child of it, recorded with the parent's class; without
    // one there is no view.
    STDMETHOD(CreateParametersView)(HWND parent, HWND* view) override
    {
        if (view)
            *view = nullptr;
        char16_t name[64] = {};
        // GetClassNameW returns 0 for a handle that is no window, so such a parent is treated like
        // none at all: E_NOTIMPL, with the view already cleared and nothing recorded.
        if (!parent || !GetClassNameW(parent, name, 64))
            return E_NOTIMPL;
        std::string text;
        for (const char16_t* c = name; *c; ++c)
            text += static_cast<char>(*c);
        tqkit::Record(m_Module, m_Tag, "CreateParametersView(" + text + ")");
        // Created without WS_VISIBLE and with no size, so the child does not show until somebody
        // sizes and shows it. Being a child window, it is destroyed by the system together with
        // its parent.
        const HWND made = CreateWindowExW(0, u"STATIC", nullptr, WS_CHILD, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
        if (view)
            *view = made;
        return made ? S_OK : E_FAIL;
    }
    STDMETHOD(CreatePreviewView)(HWND, HWND* view) override
    {
        if (view)
            *view = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(Reserved9)() override { return S_OK; }
    STDMETHOD(ApplyFeatureCall1)() override { return S_OK; }
    STDMETHOD(ApplyFeatureCall0)() override { return S_OK; }
    STDMETHOD(OnViewNotification)(DWORD code) override
    {
        tqkit::Record(m_Module, m_Tag, "OnViewNotification(" + std::to_string(code) + ")");
        return S_OK;
    }
    STDMETHOD(OnViewNotification2)(DWORD) override { return S_OK; }
    STDMETHOD(Reserved14)() override { return S_OK; }
    STDMETHOD(UpdateView)() override { return S_OK; }
    STDMETHOD(Reserved16)() override { return S_OK; }
    STDMETHOD(OnViewMessage)(DWORD message, LONGLONG parameter) override
    {
        tqkit::Record(m_Module, m_Tag,
                      "OnViewMessage(" + std::to_string(message) + "," + std::to_string(parameter) + ")");
        return S_OK;
    }
    STDMETHOD(Reserved18)(void*) override { return S_OK; }
    STDMETHOD(Reserved19)() override { return S_OK; }

private:
    std::string m_Module;
    std::string m_Tag;
    std::atomic<ULONG> m_Refs{1};
};

// ---------------------------------------------------------------------------------------------
// The explorer's command and item interfaces of a block's or blocklet's plug-in part, offered
// when the type description asks for them: each call is recorded under the element's label with
// the command id or the flags ("Command(id)", "CommandState(id)", "MenuAddItems(flags)",
// "PopupMenuAddItems(flags)", "ToolbarAddItems(flags)") and answers the result set for its name
// ("Command", "CommandState", ...; S_OK until set).
class KitItemUI : public IvxCommand, public IvxMenu, public IvxPopupMenu, public IvxToolbar {
public:
    STDMETHOD(Execute)(vxwCommandKey key) override { return ItemCall("Command", key.ID); }
    // A call without a state is recorded with the id 0 rather than refused, so the probe shows it
    // as CommandState(0).
    STDMETHOD(UpdateState)(vxCommandState* state) override
    {
        return ItemCall("CommandState", state ? state->Key.ID : 0);
    }
    // The two query methods answer S_FALSE without leaving a record, so they do not turn up
    // between the calls a test counts.
    STDMETHOD(QueryCommand)(vxwCommandKey, uint32_t*) override { return S_FALSE; }
    STDMETHOD(QueryCommandInfo)(vxwCommandKey, uint32_t, uint32_t*) override { return S_FALSE; }
    STDMETHOD(MenuAddItems)(uint32_t flags, IUnknown*) override { return ItemCall("MenuAddItems", flags); }
    STDMETHOD(PopupMenuAddItems)(uint32_t flags, IUnknown*) override { return ItemCall("PopupMenuAddItems", flags); }
    STDMETHOD(ToolbarAddItems)(uint32_t flags, IUnknown*) override { return ItemCall("ToolbarAddItems", flags); }

protected:
    // Left to the element, which knows its label and the results a test has set. The slot name is
    // both the start of the recorded text and the key of the result.
    virtual HRESULT ItemCall(const char* slot, uint32_t value) = 0;
    // The item interface of that IID, or null.
    void* FindItemUI(REFIID iid)
    {
        // The four interfaces are separate bases at separate addresses, so each needs a cast of
        // its own before the pointer becomes void*. Where the element stands in the offer is
        // decided by its Find, which calls this only for types with itemUI.
        if (IsEqualGUID(iid, IID_IvxCommand))
            return static_cast<IvxCommand*>(this);
        if (IsEqualGUID(iid, IID_IvxMenu))
            return static_cast<IvxMenu*>(this);
        if (IsEqualGUID(iid, IID_IvxPopupMenu))
            return static_cast<IvxPopupMenu*>(this);
        if (IsEqualGUID(iid, IID_IvxToolbar))
            return static_cast<IvxToolbar*>(this);
        return nullptr;
    }
};

// The plug-in's part of a block: IvxwBase and IvxwBlock (one chain) and IvxwBlock2 .. IvxwBlock5
// (the second chain). It records (as "element:<tag>") "SetContainer", "ForwardPluginBlock",
// "Cleanup", "Serialize(read)" / "Serialize(write)" and, from its destructor, "destroyed", so a
// test can count that it died once. Its data are four bytes of its own, written and read raw.
// Interfaces named in the type description's `failing` set ("IvxwBase", "IvxwBlock",
// "IvxwBlock2" .. "IvxwBlock5") are withheld; "ForwardPluginBlock" and "Serialize" there make
// those slots fail. With `cleanupTakesReference` its Cleanup takes a reference on the framework
// block and keeps it. Its execution stages record each call with its arguments under its label
// ("PreExecute(2)", "Execute(2,0,0)", ...); with `recordsReadFlags` a read also records the
// reader's flags ("ReadFlags(0x11)"). So do the change notices ("NotifyBlockChanged2(kind,
// value)", "NotifyBlockChanged(kind)", "Reconfigure(kind)", "NotifyExecutionEvent(kind)"), and so do
// the blocklet notices ("AddBlocklet()", "RemoveBlocklet()", "BlockletsExecutionComplete(value)") and
// the slots the block only passes on ("PluginSlot17(a,b)", "CallPluginSlot19(value)"); they
// answer what the test set through IvxwKitBlockControl (Reconfigure's flags are the flag word
// "ReconfigureFlags"); the stage slots may be called on the engine's job threads. Its part in code
// generation (IvxwBlockCodeGeneration, withheld with "IvxwBlockCodeGeneration" in `failing`) is
// set through IvxwKitCodeGenControl and records "GenerateCode(<phase>)" under its label.
#define KIT_BLOCK_PASS(name)                                                              \
    STDMETHOD(name)(ULONG_PTR value1, ULONG_PTR value2) override                           \
    {                                                                                      \
        return Stage(#name, {static_cast<ULONG>(value1), static_cast<ULONG>(value2)});     \
    }
// Besides recording, a block of a type that produces or takes data runs a small calculation:
// UpdateInUseData declares its output and input, PreExecute starts a run by clearing the output,
// and each Execute adds one value. What a test scripts is kept under m_ControlLock; what comes
// from the type description is fixed at construction and read without it.
class KitBlockElement : public Aggregatable,
                        public IvxwBlock,
                        public IvxwBlock5,
                        public IvxwKitBlockControl,
                        public IvxwKitReconfigureControl,
                        public IvxwBlockCodeGeneration,
                        public KitCodeGeneration,
                        public KitItemUI {
public:
    // Copies what it needs out of desc and keeps no reference to it. The two base parts get their
    // own share: Aggregatable the outer object and the tag, KitCodeGeneration the word that this
    // is no style.
    KitBlockElement(IUnknown* outer, std::string tag, const TypeDesc& desc)
        : Aggregatable(outer, std::move(tag)),
          KitCodeGeneration(false),
          m_Refused(desc.failing),
          m_HoldOuter(desc.cleanupTakesReference),
          m_GivesViews(desc.givesViews),
          m_ItemUI(desc.itemUI),
          m_RecordsReadFlags(desc.recordsReadFlags),
          m_Produces(desc.producesType),
          m_Takes(desc.takesType),
          m_OutputName(desc.outputName),
          m_Scale(desc.scale),
          m_Offset(desc.offset),
          m_LogsValues(desc.logsValues)
    {
        m_Label = Tag();
        m_IterationCount = desc.iterationCount;
    }
    // Recorded under the tag and not the label, so a block that a test has relabelled is still
    // found under the name it was created with.
    ~KitBlockElement() override { tqkit::Record(Name(), Tag(), "destroyed"); }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return OuterQuery(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return OuterRelease(); }

    // ---- IvxwBase
    STDMETHOD(SetContainer)(IvxwContainer* container) override
    {
        tqkit::Record(Name(), Tag(), container ? "SetContainer" : "SetContainer(null)");
        // No reference: the framework block owns both the container and this object.
        std::lock_guard<std::mutex> guard(m_ControlLock);
        // SetContainer(null) empties this again, and RequestReconfigure answers E_UNEXPECTED from
        // then on. The pointer must not be used after that call.
        m_Container = container;
        return S_OK;
    }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override
    {
        const bool writing = (flags & 0x2) != 0;
        tqkit::Record(Name(), Tag(), writing ? "Serialize(write)" : "Serialize(read)");
        if (!writing && m_RecordsReadFlags) {
            char text[32];
            std::snprintf(text, sizeof text, "ReadFlags(0x%lx)", static_cast<unsigned long>(flags));
            tqkit::Record(Name(), Tag(), text);
        }
        // Checked after the records, so a type scripted to fail here still shows that the
        // framework came with the call.
        if (m_Refused.count("Serialize") || !stream)
            return E_FAIL;
        ULONG done = 0;
        if (writing)
            return stream->Write(m_Data, sizeof m_Data, &done);
        // Reads straight over the block's data. Fewer than four bytes are reported as E_FAIL even
        // if the stream called the read a success.
        const HRESULT hr = stream->Read(m_Data, sizeof m_Data, &done);
        return FAILED(hr) || done != sizeof m_Data ? E_FAIL : S_OK;
    }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }

    // ---- IvxwBlock
    STDMETHOD(CreateView)(IUnknown*, IUnknown*, IUnknown** view) override { return MakeView(view); }
    STDMETHOD(CreateViewOfType)(const GUID*, IUnknown*, IUnknown*, IUnknown** view) override
    {
        return MakeView(view);
    }
    // The views object is born with one reference, and that is the one the caller receives. Types
    // without views clear the variable and answer E_NOTIMPL.
    HRESULT MakeView(IUnknown** view)
    {
        if (!view)
            return E_POINTER;
        *view = m_GivesViews ? static_cast<IvxwBlockViews*>(new KitViews(Name(), Tag())) : nullptr;
        return m_GivesViews ? S_OK : E_NOTIMPL;
    }
    STDMETHOD(UpdateInUseData)() override
    {
        // Blocks without a data flow answer S_OK and do nothing. This call leaves no record, with
        // or without a flow.
        if (HasFlow())
            DeclareFlow();
        return S_OK;
    }
    STDMETHOD(Reserved10)() override { return E_FAIL; }
    // These slots record the low 32 bits of each value, as Stage takes ULONG: in a 64-bit process
    // 0x100000005 would appear as 5.
    KIT_BLOCK_PASS(PluginSlot11)
    STDMETHOD(ForwardPluginBlock)() override
    {
        tqkit::Record(Name(), Tag(), "ForwardPluginBlock");
        return m_Refused.count("ForwardPluginBlock") ? E_FAIL : S_OK;
    }
    STDMETHOD(PreExecute)(ULONG reasons, ULONG* iterations, ULONG* second) override
    {
        // The out values are filled before the result is looked up, so they are set even when a
        // test makes PreExecute fail. The count is the one from the type description or from a
        // later SetIterationCount.
        if (iterations)
            *iterations = IterationCount();
        if (second)
            *second = 0;
        // Starts the run before the stage is recorded, so the output is already empty when the
        // record appears.
        if (HasFlow())
            StartFlow();
        return Stage("PreExecute", {reasons});
    }
    STDMETHOD(Execute)(ULONG reasons, ULONG iteration, ULONG third) override
    {
        // The calculation is done whatever result is scripted for Execute; Stage alone decides the
        // answer, and a failing block has still added its value.
        if (HasFlow())
            FlowStep();
        return Stage("Execute", {reasons, iteration, third});
    }
    STDMETHOD(PostExecute)(ULONG reasons) override { return Stage("PostExecute", {reasons}); }
    STDMETHOD(Cleanup)() override
    {
        tqkit::Record(Name(), Tag(), "Cleanup");
        // The reference is the block's own count; the test that asked for it gives it back.
        if (m_HoldOuter)
            OuterAddRef();
        return S_OK;
    }
    KIT_BLOCK_PASS(PluginSlot17)
    KIT_BLOCK_PASS(PluginSlot18)
    STDMETHOD(CallPluginSlot19)(IUnknown*, ULONG_PTR value) override
    {
        return Stage("CallPluginSlot19", {static_cast<ULONG>(value)});
    }
    KIT_BLOCK_PASS(PluginSlot20)
    STDMETHOD(BlockletsPreExecuted)(ULONG reasons) override { return Stage("BlockletsPreExecuted", {reasons}); }
    STDMETHOD(BlockletsPostExecuted)(ULONG reasons) override { return Stage("BlockletsPostExecuted", {reasons}); }
    STDMETHOD(BlockletsExecutionComplete)(IUnknown*, ULONG_PTR value) override
    {
        return Stage("BlockletsExecutionComplete", {static_cast<ULONG>(value)});
    }
    STDMETHOD(QueryBlocklet)(const GUID*, const GUID*) override { return S_OK; }
    KIT_BLOCK_PASS(PluginSlot25)
    STDMETHOD(AddBlocklet)(IUnknown*) override { return Stage("AddBlocklet", {}); }
    STDMETHOD(RemoveBlocklet)(IUnknown*) override { return Stage("RemoveBlocklet", {}); }
    STDMETHOD(NotifyBlockChanged)(ULONG kind) override { return Stage("NotifyBlockChanged", {kind}); }

    // ---- IvxwBlock2 .. IvxwBlock5
    STDMETHOD(GetSequencingFlags)(ULONG* flags) override { return Flags(flags, Word("Sequencing", 7)); }
    STDMETHOD(GetRequiredProducerFlags)(ULONG* flags) override { return Flags(flags, Word("RequiredProducer", 0)); }
    STDMETHOD(GetExecutionBehaviorFlags)(ULONG* flags) override
    {
        std::lock_guard<std::mutex> guard(m_ControlLock);
        // These flags have a field and a setter of their own, SetBehaviorFlags, and are not found
        // among the flag words. They are 1 until set.
        return Flags(flags, m_BehaviorFlags);
    }
    // The two values are the out array of further blocks (task memory) and its count.
    STDMETHOD(Reconfigure)(ULONG kind, ULONG* flags, ULONG_PTR value1, ULONG_PTR value2) override
    {
        // The answer for a null pointer is dropped on purpose: a caller that does not want the
        // flags still gets the blocks and the recorded call.
        Flags(flags, Word("ReconfigureFlags", 0));
        auto* array = reinterpret_cast<IvxwEBlock***>(value1);
        auto* count = reinterpret_cast<ULONG*>(value2);
        // The two values are used only as a pair; if one is zero, no array is built. When the list
        // is empty or the array cannot be allocated, the caller finds null and a count of 0.
        if (array && count) {
            std::vector<IUnknown*> blocks;
            {
                std::lock_guard<std::mutex> guard(m_ControlLock);
                // A copy, so that the queries made while the array is built run without
                // m_ControlLock. They enter code of other objects, and the mutex is not recursive
                // should one of them come back to this block.
                blocks = m_ReconfigureBlocks;
            }
            *array = EBlockArray(blocks);
            *count = *array ? static_cast<ULONG>(blocks.size()) : 0;
        }
        return Stage("Reconfigure", {kind});
    }
    STDMETHOD(CancelPendingWaits)(ULONG failedWaits) override { return Stage("CancelPendingWaits", {failedWaits}); }
    KIT_BLOCK_PASS(PluginSlot8)
    STDMETHOD(NotifyBlockChanged2)(ULONG kind, ULONG value, ULONG_PTR) override
    {
        return Stage("NotifyBlockChanged2", {kind, value});
    }
    STDMETHOD(NotifyExecutionEvent)(ULONG kind, IUnknown*, ULONG_PTR) override
    {
        return Stage("NotifyExecutionEvent", {kind});
    }
    STDMETHOD(GetLoopControllerFlags)(ULONG* flags) override { return Flags(flags, Word("LoopController", 0)); }
    STDMETHOD(StageReachedPlugin)() override { return S_OK; }
    // Answers the flag word "ExecutionDelay", which is 0 until a test sets it.
    STDMETHOD(PluginSlot13)(ULONG* value) override { return Flags(value, Word("ExecutionDelay", 0)); }
    STDMETHOD(ExportSharedResources)(ULONG reasons) override { return Stage("ExportSharedResources", {reasons}); }
    STDMETHOD(CommitDevices)(ULONG reasons) override { return Stage("CommitDevices", {reasons}); }
    STDMETHOD(InitiateDevices)(ULONG reasons) override { return Stage("InitiateDevices", {reasons}); }
    STDMETHOD(InUseDataUpdated)(BOOL, BOOL) override { return S_OK; }
    STDMETHOD(GetExecutionContext)(ULONG* context) override { return Flags(context, Word("ExecutionContext", 0)); }
    KIT_BLOCK_PASS(PluginSlot19)
    STDMETHOD(QuerySkipStage)(ULONG stage) override { return Stage("QuerySkipStage", {stage}); }
    STDMETHOD(StartExecutionCycle)(ULONG reasons) override { return Stage("StartExecutionCycle", {reasons}); }
    STDMETHOD(ResetForRun)(ULONG reasons) override { return Stage("ResetForRun", {reasons}); }
    STDMETHOD(FinishRun)(ULONG value) override { return Stage("FinishRun", {value}); }
    STDMETHOD(EndExecutionCycle)(ULONG value) override { return Stage("EndExecutionCycle", {value}); }

    // ---- IvxwBlockCodeGeneration
    STDMETHOD(GetCodePath)(const GUID*, ULONG, BSTR* path) override { return GiveCodePath(path); }
    STDMETHOD(GenerateCode)(ULONG phase, const GUID*, IUnknown* target) override
    {
        std::string label;
        {
            // Only the label is fetched under this lock. RunPhase uses the separate lock of
            // KitCodeGeneration, and the two are not held at the same time.
            std::lock_guard<std::mutex> guard(m_ControlLock);
            label = m_Label;
        }
        return RunPhase(label, phase, target);
    }

    // ---- IvxwKitReconfigureControl
    STDMETHOD(SetReconfigureBlocks)(IUnknown* const* blocks, ULONG count) override
    {
        std::lock_guard<std::mutex> guard(m_ControlLock);
        // The pointers are stored without references, so the caller has to keep the blocks alive
        // until it replaces or clears the list. A null array gives an empty list whatever the
        // count says.
        m_ReconfigureBlocks.assign(blocks, blocks ? blocks + count : blocks);
        return S_OK;
    }
    STDMETHOD(RequestReconfigure)(ULONG flags, IUnknown* const* blocks, ULONG count) override
    {
        IvxwBlockContainer* container = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_ControlLock);
            // The query is made under the lock because the stored pointer is not counted. The
            // reference it yields belongs to this call, so the container can be used after the
            // lock has been given up.
            if (m_Container)
                m_Container->QueryInterface(IID_IvxwBlockContainer, reinterpret_cast<void**>(&container));
        }
        // Covers both a block that has no container at the moment and a container that does not
        // offer the block interface.
        if (!container)
            return E_UNEXPECTED;
        IvxwEBlock** array = EBlockArray(std::vector<IUnknown*>(blocks, blocks ? blocks + count : blocks));
        // m_ControlLock is free here, so the framework can call back into Reconfigure or another
        // stage of this block before the signal returns. If no array was made, the count passed is
        // 0 and not the caller's.
        const HRESULT hr = container->SignalBlockEvent(flags, array, array ? count : 0);
        // Gives back the references taken for the array and the array itself, so the caller's own
        // references are as they were.
        ReleaseEBlockArray(array, count);
        container->Release();
        return hr;
    }

    // ---- IvxwKitBlockControl
    STDMETHOD(SetLabel)(const char* label) override
    {
        std::lock_guard<std::mutex> guard(m_ControlLock);
        m_Label = label ? label : Tag();
        return S_OK;
    }
    STDMETHOD(SetStageResult)(const char* stage, HRESULT result) override
    {
        if (!stage)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_ControlLock);
        // The key is the bare name of the slot, such as Execute, without arguments, and the result
        // holds for all later calls until it is replaced. Names are not checked: one that no slot
        // uses is stored and has no effect.
        m_Results[stage] = result;
        return S_OK;
    }
    STDMETHOD(SetBehaviorFlags)(ULONG flags) override
    {
        std::lock_guard<std::mutex> guard(m_ControlLock);
        m_BehaviorFlags = flags;
        return S_OK;
    }
    STDMETHOD(SetIterationCount)(ULONG count) override
    {
        std::lock_guard<std::mutex> guard(m_ControlLock);
        // Takes effect at the next PreExecute, which hands the number out.
        m_IterationCount = count;
        return S_OK;
    }
    STDMETHOD(SetFlagWord)(const char* word, ULONG value) override
    {
        if (!word)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_ControlLock);
        // Stored under the name the getters use, for instance Sequencing or ExecutionDelay. A word
        // that no getter asks for stays without effect.
        m_FlagWords[word] = value;
        return S_OK;
    }

protected:
    // The object has many bases with an IUnknown each; the one in the IvxwBlock chain is chosen as
    // its identity.
    IUnknown* Identity() override { return static_cast<IvxwBlock*>(this); }
    void* Find(REFIID iid) override
    {
        // IvxwBase and IvxwBlock are the same chain and share a pointer, but are refused one by
        // one. The chain of IvxwBlock2 to IvxwBlock5 is another base and is dealt with at the end.
        if (IsEqualGUID(iid, IID_IvxwBase))
            return m_Refused.count("IvxwBase") ? nullptr : static_cast<IvxwBlock*>(this);
        if (IsEqualGUID(iid, IID_IvxwBlock))
            return m_Refused.count("IvxwBlock") ? nullptr : static_cast<IvxwBlock*>(this);
        // Reached only through the object's own unknown: the framework block does not answer it.
        if (IsEqualGUID(iid, IID_IvxwKitBlockControl))
            return static_cast<IvxwKitBlockControl*>(this);
        if (IsEqualGUID(iid, IID_IvxwKitReconfigureControl))
            return static_cast<IvxwKitReconfigureControl*>(this);
        if (IsEqualGUID(iid, IID_IvxwKitCodeGenControl))
            return static_cast<IvxwKitCodeGenControl*>(this);
        if (IsEqualGUID(iid, IID_IvxwBlockCodeGeneration))
            return m_Refused.count("IvxwBlockCodeGeneration") ? nullptr : static_cast<IvxwBlockCodeGeneration*>(this);
        // Offered only for types that ask for it. If the IID is none of the item interfaces, the
        // search goes on below instead of ending here.
        if (m_ItemUI)
            if (void* item = FindItemUI(iid))
                return item;
        const IID* later[] = {&IID_IvxwBlock2, &IID_IvxwBlock3, &IID_IvxwBlock4, &IID_IvxwBlock5};
        // For v = 3 the IID is the entry at index 1 and the name looked up is IvxwBlock3. Each
        // version is refused by itself, so a type can offer IvxwBlock5 and withhold IvxwBlock3.
        for (int v = 2; v <= 5; ++v)
            if (IsEqualGUID(iid, *later[v - 2]))
                return m_Refused.count("IvxwBlock" + std::to_string(v)) ? nullptr : static_cast<IvxwBlock5*>(this);
        return nullptr;
    }

private:
    // The IvxwEBlock interfaces of the blocks in task memory, one reference each (null stays null);
    // null for none.
    static IvxwEBlock** EBlockArray(const std::vector<IUnknown*>& blocks)
    {
        if (blocks.empty())
            return nullptr;
        // COM task memory, because in Reconfigure the array passes to the framework. Where it
        // stays with this block, ReleaseEBlockArray frees it.
        auto* array = static_cast<IvxwEBlock**>(CoTaskMemAlloc(blocks.size() * sizeof(IvxwEBlock*)));
        if (!array)
            return nullptr;
        for (size_t i = 0; i < blocks.size(); ++i) {
            // Set before the query, so a null block, or one that does not offer the interface,
            // leaves null in its place. Later entries keep their index and the array keeps the
            // length of the list.
            array[i] = nullptr;
            if (blocks[i])
                blocks[i]->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(&array[i]));
        }
        return array;
    }
    static void ReleaseEBlockArray(IvxwEBlock** array, ULONG count)
    {
        // Null is what EBlockArray gives for an empty list, so its result can be passed here
        // unchecked. The count has to be the one the array was built with.
        if (!array)
            return;
        for (ULONG i = 0; i < count; ++i)
            if (array[i])
                array[i]->Release();
        CoTaskMemFree(array);
    }
    ULONG Word(const char* word, ULONG otherwise)
    {
        std::lock_guard<std::mutex> guard(m_ControlLock);
        // The fallback applies only while the word has not been set: a word set to 0 answers 0 and
        // not the default.
        const auto found = m_FlagWords.find(word);
        return found == m_FlagWords.end() ? otherwise : found->second;
    }
    static HRESULT Flags(ULONG* out, ULONG value)
    {
        if (!out)
            return E_POINTER;
        *out = value;
        return S_OK;
    }

    // Records the call as "<stage>(<arguments>)" under the label and answers the result set for it.
    HRESULT ItemCall(const char* slot, uint32_t value) override { return Stage(slot, {value}); }
    // The common path of the recorded slots. The name is the key of the result, while the
    // arguments appear in the record alone, so a result set for Execute holds for all iterations.
    HRESULT Stage(const char* stage, std::initializer_list<ULONG> arguments)
    {
        std::string what = std::string(stage) + "(";
        bool first = true;
        for (ULONG argument : arguments) {
            // A comma goes before every argument but the first: Execute with 2, 0, 0 gives
            // Execute(2,0,0), and an empty list gives AddBlocklet().
            what += (first ? "" : ",") + std::to_string(argument);
            first = false;
        }
        what += ")";
        std::string label;
        HRESULT result = S_OK;
        {
            // Label and result are read in one go, so a call belongs to one state of the script
            // even if a test changes it meanwhile. The record is made after the lock has been
            // released.
            std::lock_guard<std::mutex> guard(m_ControlLock);
            label = m_Label;
            const auto found = m_Results.find(stage);
            if (found != m_Results.end())
                result = found->second;
        }
        tqkit::Record(Name(), label, what);
        return result;
    }
    ULONG IterationCount()
    {
        std::lock_guard<std::mutex> guard(m_ControlLock);
        return m_IterationCount;
    }

    // ---- Data flow (producesType, takesType). The framework block is the outer object; what it
    // hands out comes with a reference, given back here.
    bool HasFlow() const { return !IsEqualGUID(m_Produces, GUID_NULL) || !IsEqualGUID(m_Takes, GUID_NULL); }
    // Asks the outer object, which is the framework block when this part is aggregated. A
    // free-standing part answers from its own Find, which does not know this interface, so the
    // result is null and the flow methods do nothing. The caller releases what it gets.
    IvxwEBlock6* FrameworkBlock()
    {
        IvxwEBlock6* block = nullptr;
        return SUCCEEDED(OuterQuery(IID_IvxwEBlock6, reinterpret_cast<void**>(&block))) ? block : nullptr;
    }
    // The first of a list a block handed out; the others and the list are given back.
    static IvxwEData* First(IvxwEData** list, ULONG count)
    {
        if (!list)
            return nullptr;
        // Out of A, B, C the caller gets A with the reference it came with, while B and C are
        // released. A list without entries gives null, and its memory is still freed below.
        IvxwEData* first = count ? list[0] : nullptr;
        for (ULONG i = 1; i < count; ++i)
            if (list[i])
                list[i]->Release();
        CoTaskMemFree(list);
        return first;
    }
    static IvxwEData* FirstOutput(IvxwEBlock6* block, const GUID& type)
    {
        IvxwEData** list = nullptr;
        ULONG count = 0;
        // A failed call is treated like a block that has no such output: null in both cases.
        // Otherwise the caller owns the reference it gets.
        if (FAILED(block->GetOutputsOfType(&type, 0, &list, &count)))
            return nullptr;
        return First(list, count);
    }
    // Takes over the reference to the data: it is released here whether or not the data holds
    // values. That allows calls such as ValueOf(FirstOutput(...)) with only the returned value
    // left to release. Null in gives null out.
    static IvxwKitValue* ValueOf(IvxwEData* data)
    {
        IvxwKitValue* value = nullptr;
        if (data)
            data->QueryInterface(IID_IvxwKitValue, reinterpret_cast<void**>(&value));
        if (data)
            data->Release();
        return value;
    }
    // The output of the type of the nearest block before this one that has one.
    static IvxwEData* EarlierOutput(IvxwEBlock6* self, const GUID& type)
    {
        // The start value means that a failed GetIndex makes the block look like the first one,
        // for which the loop below does not run.
        LONG index = 0;
        IvxwTask* task = nullptr;
        self->GetIndex(&index);
        self->GetTaskInterface(&task);
        IvxwEData* found = nullptr;
        // Walks back from the block just before this one and stops at the first hit: for a block
        // at index 3 the order is 2, 1, 0. A block at index 0 has nothing before it and gets null,
        // as does one whose task cannot be reached.
        for (LONG i = index - 1; task && !found && i >= 0; --i) {
            IvxwEBlock* before = nullptr;
            task->GetBlockFromIndex(i, &before);
            IvxwEBlock6* other = nullptr;
            if (before)
                before->QueryInterface(IID_IvxwEBlock6, reinterpret_cast<void**>(&other));
            if (other) {
                found = FirstOutput(other, type);
                // The data found carries a reference of its own, so the block it came from can be
                // given back at once, along with the pointer it was queried from.
                other->Release();
            }
            if (before)
                before->Release();
        }
        if (task)
            task->Release();
        return found;
    }
    // The in-use update: the output offered again (so it stays the same data), or made; the input
    // declared.
    void DeclareFlow()
    {
        IvxwEBlock6* self = FrameworkBlock();
        if (!self)
            return;
        IvxwBlockContainer* container = nullptr;
        self->GetContainer(&container);
        // A block without a container declares nothing; the same test guards the input below.
        if (container && !IsEqualGUID(m_Produces, GUID_NULL)) {
            // Null when the block has no output of this type yet. The variable goes into
            // CreateData by address, so an output that exists is offered and the result comes back
            // in the same place.
            IvxwData* data = FirstOutput(self, m_Produces);
            BSTR name = SysAllocStringLen(m_OutputName.data(), static_cast<UINT>(m_OutputName.size()));
            container->CreateData(&m_Produces, name, nullptr, &data);
            SysFreeString(name);
            if (data)
                data->Release();
        }
        if (container && !IsEqualGUID(m_Takes, GUID_NULL)) {
            // Looked up anew on each update, so moving this block or the one that produces the
            // data changes which data it takes. If no earlier block has one, no input is declared.
            IvxwData* input = EarlierOutput(self, m_Takes);
            if (input)
                container->GetData(&input, &m_Takes, nullptr, 1);
            if (input)
                input->Release();
        }
        if (container)
            container->Release();
        self->Release();
    }
    void StartFlow()
    {
        // With the counter back at 0, the first Execute of the run is iteration 1.
        m_RunCount = 0;
        IvxwEBlock6* self = FrameworkBlock();
        if (!self)
            return;
        // Only the block's own output is cleared. The input belongs to the block that produces it,
        // which clears it in its own PreExecute.
        if (!IsEqualGUID(m_Produces, GUID_NULL))
            if (IvxwKitValue* output = ValueOf(FirstOutput(self, m_Produces))) {
                output->Clear();
                output->Release();
            }
        self->Release();
    }
    void FlowStep()
    {
        // Counts the calls of Execute in this run, and does not use the iteration the framework
        // passes. It goes up even if the framework block cannot be reached afterwards.
        const ULONG count = ++m_RunCount;
        IvxwEBlock6* self = FrameworkBlock();
        if (!self)
            return;
        // The start value is used when the block takes nothing or its input cannot be found: x is
        // then the number of the step, 1, 2, 3.
        double x = count;
        if (!IsEqualGUID(m_Takes, GUID_NULL)) {
            IvxwEData** list = nullptr;
            ULONG n = 0;
            // Makes sure that First does not walk a list after a failed call.
            if (FAILED(self->GetInputsOfType(&m_Takes, 0, &list, &n)))
                list = nullptr;
            if (IvxwKitValue* input = ValueOf(First(list, n))) {
                // The result is not looked at: if the input is there but empty, GetLatest writes
                // 0.0, so x becomes 0 and not the step number.
                input->GetLatest(&x);
                input->Release();
            }
        }
        // With an offset of 1 and a scale of 2, a block without input yields 3, 5, 7 for its first
        // three steps. A following block with an offset of 0 and a scale of 0.5 makes 3.5 out of
        // the 7.
        const double value = m_Offset + m_Scale * x;
        if (!IsEqualGUID(m_Produces, GUID_NULL))
            if (IvxwKitValue* output = ValueOf(FirstOutput(self, m_Produces))) {
                output->Append(count, value);
                output->Release();
            }
        // Independent of the output: a block that only takes data can log what it worked out.
        if (m_LogsValues)
            LogValue(self, count, value);
        self->Release();
    }
    static void LogValue(IvxwEBlock6* self, ULONG count, double value)
    {
        IvxwTask* task = nullptr;
        self->GetTaskInterface(&task);
        if (!task)
            return;
        char text[64];
        // The value is the one calculated in FlowStep, which equals the input when the scale is 1
        // and the offset 0. The format keeps six significant digits, so 0.1234567 shows as
        // 0.123457, and the longest line stays below the 64 characters of the buffer.
        std::snprintf(text, sizeof text, "iteration %lu: received %g", static_cast<unsigned long>(count), value);
        BSTR message = SysAllocString(tq::FromUtf8(text).c_str());
        BSTR source = nullptr;
        // If the name cannot be had, source stays null and the event is logged without one.
        self->GetName(&source);
        // Without the block: an event of a block becomes its status event, which is logged only
        // when it differs from the block's last one, and each iteration's value is to be logged.
        task->LogEvent(nullptr, 0, message, source);
        SysFreeString(message);
        SysFreeString(source);
        task->Release();
    }

    std::set<std::string> m_Refused;
    bool m_HoldOuter;
    bool m_GivesViews;
    bool m_ItemUI;
    bool m_RecordsReadFlags;
    const GUID m_Produces;
    const GUID m_Takes;
    const tq::wstring m_OutputName;
    const double m_Scale;
    const double m_Offset;
    const bool m_LogsValues;
    // Atomic because the stages may run on the engine's job threads while PreExecute resets it.
    std::atomic<ULONG> m_RunCount{0};
    // The data a new block writes until a read replaces them. They are not guarded by
    // m_ControlLock.
    unsigned char m_Data[4] = {0xB1, 0xB2, 0xB3, 0xB4};
    // Guards the members below it: label, results, behaviour flags, iteration count, flag words,
    // container and block list. It is not recursive, so Word, Stage and IterationCount must not be
    // called while it is held.
    std::mutex m_ControlLock;
    std::string m_Label;
    std::map<std::string, HRESULT> m_Results;
    ULONG m_BehaviorFlags = 1;
    ULONG m_IterationCount = 1;
    std::map<std::string, ULONG> m_FlagWords;
    // Not counted; valid between SetContainer with a container and SetContainer(null).
    IvxwContainer* m_Container = nullptr;
    std::vector<IUnknown*> m_ReconfigureBlocks;
};
#undef KIT_BLOCK_PASS

// The plug-in's part of a blocklet: IvxwBase, IvxwBlocklet and IvxwBlocklet2 (one chain), and the
// kit's block control interface (its label and slot results), reached only through the object's
// own unknown. Each call is recorded under its label with its arguments ("SetContainer",
// "SetBlock(block)" / "SetBlock(null)", "Serialize(read)" / "Serialize(write)", "UpdateInUseData",
// "PreExecute(r)", "PostExecute(r)", "Cleanup", "ExecutionComplete(value)",
// "NotifyExecutionEvent(kind)", "GetExecutionContext", "PostLoadFromStorage",
// "PostCommitToStorage", "PluginSlot11", "PluginSlot16", "CreateView"), and the destructor records
// "destroyed" under the tag. A slot answers the result set for its name (S_OK until set); the
// execution context is the flag word "ExecutionContext". Its data are four bytes of its own.
// Interfaces named in `failing` ("IvxwBase", "IvxwBlocklet", "IvxwBlocklet2") are withheld; with
// `cleanupTakesReference` its Cleanup takes a reference on the framework blocklet and keeps it.
class KitBlockletElement : public Aggregatable, public IvxwBlocklet2, public IvxwKitBlockControl, public KitItemUI {
public:
    // The refused interfaces are copied from desc, and the label starts as the tag, which is also
    // what SetLabel(null) goes back to.
    KitBlockletElement(IUnknown* outer, std::string tag, const TypeDesc& desc)
        : Aggregatable(outer, std::move(tag)),
          m_Refused(desc.failing),
          m_HoldOuter(desc.cleanupTakesReference),
          m_ItemUI(desc.itemUI)
    {
        m_Label = Tag();
    }
    ~KitBlockletElement() override { tqkit::Record(Name(), Tag(), "destroyed"); }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return OuterQuery(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return OuterRelease(); }

    STDMETHOD(SetContainer)(IvxwContainer* container) override
    {
        // No slot name is passed, so the recorded text is the key of the result as well. A result
        // set for SetContainer therefore does not apply to SetContainer(null), which has to be set
        // by its full text.
        return Call(container ? "SetContainer" : "SetContainer(null)");
    }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override
    {
        const bool writing = (flags & 0x2) != 0;
        // Here the slot name is given, so one result set for Serialize covers reading and writing.
        const HRESULT hr = Call(writing ? "Serialize(write)" : "Serialize(read)", "Serialize");
        // A scripted failure comes out as E_FAIL whatever code was set. A scripted success such as
        // S_FALSE does not stop the transfer, and the stream's outcome is then the answer.
        if (FAILED(hr) || !stream)
            return E_FAIL;
        ULONG done = 0;
        if (writing)
            return stream->Write(m_Data, sizeof m_Data, &done);
        const HRESULT read = stream->Read(m_Data, sizeof m_Data, &done);
        return FAILED(read) || done != sizeof m_Data ? E_FAIL : S_OK;
    }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return Call("PostLoadFromStorage"); }
    STDMETHOD(PostCommitToStorage)(void*) override { return Call("PostCommitToStorage"); }
    STDMETHOD(CreateView)(IUnknown*, IUnknown*, IUnknown** view) override
    {
        if (view)
            *view = nullptr;
        return Call("CreateView");
    }
    STDMETHOD(CreateViewOfType)(const GUID*, IUnknown*, IUnknown*, IUnknown** view) override
    {
        if (view)
            *view = nullptr;
        return Call("CreateViewOfType");
    }
    STDMETHOD(UpdateInUseData)() override { return Call("UpdateInUseData"); }
    STDMETHOD(Reserved10)() override { return Call("Reserved10"); }
    STDMETHOD(PluginSlot11)(ULONG_PTR a, ULONG_PTR b) override { return Call(Args("PluginSlot11", {a, b}), "PluginSlot11"); }
    STDMETHOD(SetBlock)(IUnknown* block) override { return Call(block ? "SetBlock(block)" : "SetBlock(null)", "SetBlock"); }
    STDMETHOD(PreExecute)(ULONG reasons, ULONG* first, ULONG* second) override
    {
        // Both values are cleared, where they are wanted, before the scripted result is looked up.
        if (first)
            *first = 0;
        if (second)
            *second = 0;
        return Call(Args("PreExecute", {reasons}), "PreExecute");
    }
    STDMETHOD(PostExecute)(ULONG reasons) override { return Call(Args("PostExecute", {reasons}), "PostExecute"); }
    STDMETHOD(Cleanup)() override
    {
        // The reference is the blocklet's own count; the test that asked for it gives it back.
        if (m_HoldOuter)
            OuterAddRef();
        return Call("Cleanup");
    }
    STDMETHOD(PluginSlot16)(ULONG_PTR a, ULONG_PTR b) override { return Call(Args("PluginSlot16", {a, b}), "PluginSlot16"); }
    STDMETHOD(ExecutionComplete)(IUnknown*, ULONG_PTR value) override
    {
        return Call(Args("ExecutionComplete", {value}), "ExecutionComplete");
    }
    STDMETHOD(NotifyExecutionEvent)(ULONG kind, IUnknown*, ULONG_PTR) override
    {
        return Call(Args("NotifyExecutionEvent", {kind}), "NotifyExecutionEvent");
    }
    STDMETHOD(GetExecutionContext)(ULONG* context) override
    {
        if (!context)
            return E_POINTER;
        {
            // The inner block ends the lock before Call, which takes the same mutex; holding it
            // across that call would block the thread for ever. A call with a null pointer has
            // left above and is not recorded.
            std::lock_guard<std::mutex> guard(m_ControlLock);
            const auto found = m_FlagWords.find("ExecutionContext");
            *context = found == m_FlagWords.end() ? 0 : found->second;
        }
        return Call("GetExecutionContext");
    }

    // ---- IvxwKitBlockControl
    STDMETHOD(SetLabel)(const char* label) override
    {
        std::lock_guard<std::mutex> guard(m_ControlLock);
        m_Label = label ? label : Tag();
        return S_OK;
    }
    STDMETHOD(SetStageResult)(const char* slot, HRESULT result) override
    {
        if (!slot)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_ControlLock);
        m_Results[slot] = result;
        return S_OK;
    }
    // The control interface is shared with blocks. A blocklet has no behaviour flags and no
    // iteration count to hand out, so these two setters succeed and store nothing.
    STDMETHOD(SetBehaviorFlags)(ULONG) override { return S_OK; }
    STDMETHOD(SetIterationCount)(ULONG) override { return S_OK; }
    STDMETHOD(SetFlagWord)(const char* word, ULONG value) override
    {
        if (!word)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_ControlLock);
        m_FlagWords[word] = value;
        return S_OK;
    }

protected:
    IUnknown* Identity() override { return static_cast<IvxwBlocklet2*>(this); }
    void* Find(REFIID iid) override
    {
        // One inheritance chain, hence one pointer for the three interfaces, each refused by its
        // own name.
        if (IsEqualGUID(iid, IID_IvxwBase))
            return m_Refused.count("IvxwBase") ? nullptr : static_cast<IvxwBlocklet2*>(this);
        if (IsEqualGUID(iid, IID_IvxwBlocklet))
            return m_Refused.count("IvxwBlocklet") ? nullptr : static_cast<IvxwBlocklet2*>(this);
        if (IsEqualGUID(iid, IID_IvxwBlocklet2))
            return m_Refused.count("IvxwBlocklet2") ? nullptr : static_cast<IvxwBlocklet2*>(this);
        if (IsEqualGUID(iid, IID_IvxwKitBlockControl))
            return static_cast<IvxwKitBlockControl*>(this);
        if (m_ItemUI)
            return FindItemUI(iid);
        return nullptr;
    }
    // Recorded with its value and looked up without it: the record Command(5) gets the result set
    // for Command.
    HRESULT ItemCall(const char* slot, uint32_t value) override { return Call(Args(slot, {value}), slot); }

private:
    // Writes the values at full pointer width, while the block element's slots cut theirs to 32
    // bits.
    static std::string Args(const char* slot, std::initializer_list<ULONG_PTR> arguments)
    {
        std::string what = std::string(slot) + "(";
        bool first = true;
        for (ULONG_PTR argument : arguments) {
            what += (first ? "" : ",") + std::to_string(argument);
            first = false;
        }
        return what + ")";
    }
    // Records the call under the label and answers the result set for the slot's name.
    HRESULT Call(const std::string& what, const std::string& slot = std::string())
    {
        std::string label;
        HRESULT result = S_OK;
        {
            std::lock_guard<std::mutex> guard(m_ControlLock);
            label = m_Label;
            // Falls back to the recorded text as the key when no slot name was passed, which suits
            // the calls that are recorded without arguments.
            const auto found = m_Results.find(slot.empty() ? what : slot);
            if (found != m_Results.end())
                result = found->second;
        }
        tqkit::Record(Name(), label, what);
        return result;
    }

    std::set<std::string> m_Refused;
    bool m_HoldOuter;
    bool m_ItemUI;
    unsigned char m_Data[4] = {0xC1, 0xC2, 0xC3, 0xC4};
    // Guards the label, the results and the flag words below. Call takes it, so no method may hold
    // it when it calls Call.
    std::mutex m_ControlLock;
    std::string m_Label;
    std::map<std::string, HRESULT> m_Results;
    std::map<std::string, ULONG> m_FlagWords;
};

// ---------------------------------------------------------------------------------------------
// The registration object.

class KitInfoObject : public Aggregatable,
                      public IvxwBaseInfo7,
                      public IvxwBlockInfo6,
                      public IvxwBlockletInfo,
                      public IvxwBlockletInfo2,
                      public IvxwToolInfo5,
                      public IvxwStyleInfo7,
                      public IvxwSessionItemInfo,
                      public IvxwSubclassInfo {
public:
    // Keeps a copy of the whole description, so the scenario it came from may go while the
    // framework still holds this object.
    KitInfoObject(const TypeDesc& desc, IUnknown* outer) : Aggregatable(outer, desc.tag), m_Desc(desc)
    {
        m_Small = LoadKitIcon(desc.smallIcon, 16);
        m_Large = LoadKitIcon(desc.largeIcon, 32);
        // Copies are private handles that DestroyIcon may be used on, which is what the destructor
        // does with them. Without ownIcons the members stay the system's shared handles, and the
        // destructor leaves them alone.
        if (desc.ownIcons) {
            m_Small = m_Small ? CopyIcon(m_Small) : nullptr;
            m_Large = m_Large ? CopyIcon(m_Large) : nullptr;
        }
    }
    ~KitInfoObject() override
    {
        if (m_Desc.ownIcons) {
            if (m_Small)
                DestroyIcon(m_Small);
            if (m_Large)
                DestroyIcon(m_Large);
        }
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return OuterQuery(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return OuterRelease(); }

    // ---- IvxwBaseInfo (every kind's interface begins with it) ----
    STDMETHOD(GetType)(GUID* type) override { return Give("GetType", type, m_Desc.type); }
    STDMETHOD(GetLargeIcon)(HICON* icon) override { return Give("GetLargeIcon", icon, m_Large); }
    STDMETHOD(GetSmallIcon)(HICON* icon) override { return Give("GetSmallIcon", icon, m_Small); }
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR context) override
    {
        const std::string what = "CreateNew(" + tq::ToUtf8(context ? context : u"") + ")";
        // The set of failing methods is searched for the bare name, while the probe gets the text
        // with the context. A null context is recorded as CreateNew().
        if (Failing("CreateNew", what))
            return E_FAIL;
        return Make(outer, object);
    }

    // ---- IvxwBaseInfo2 .. 7 ----
    STDMETHOD(GetDeclaredID)(GUID* id) override { return Give("GetDeclaredID", id, m_Desc.declaredID); }
    STDMETHOD(GetVersion)(vxwVersion* v) override { return GiveVersion("GetVersion", v, m_Desc.version); }
    STDMETHOD(GetMinFullCompatibleVersion)(vxwVersion* v) override
    {
        return GiveVersion("GetMinFullCompatibleVersion", v, m_Desc.minFullCompatible);
    }
    STDMETHOD(GetMinCompatibleVersion)(vxwVersion* v) override
    {
        return GiveVersion("GetMinCompatibleVersion", v, m_Desc.minCompatible);
    }
    STDMETHOD(GetReplacedType)(GUID* t) override { return Give("GetReplacedType", t, m_Desc.replacedType); }
    STDMETHOD(GetDowngradeType)(GUID* t) override { return Give("GetDowngradeType", t, m_Desc.downgradeType); }
    STDMETHOD(QueryOptionA)() override { return Query("QueryOptionA", m_Desc.optionA); }
    STDMETHOD(GetIconKey)(BSTR* key) override { return GiveText("GetIconKey", key, m_Desc.iconKey); }
    STDMETHOD(PassThrough)(void*, void*, void*) override
    {
        if (Failing("PassThrough"))
            return E_FAIL;
        // Any result code the scenario chose, success or failure. Naming the method in the failing
        // set overrides it with E_FAIL.
        return m_Desc.passThroughResult;
    }
    STDMETHOD(QueryOptionB)() override { return Query("QueryOptionB", m_Desc.optionB); }

    // ---- Blocks, blocklets, tools and styles share these names and answers ----
    STDMETHOD(QueryInPalette)() override { return Query("QueryInPalette", m_Desc.inPalette); }
    // This answer and the next are fixed, S_FALSE and S_OK. A scenario can change them to a
    // failure only.
    STDMETHOD(QueryBlockFlagB)() override { return Query("QueryBlockFlagB", false); }
    STDMETHOD(QueryBlockFlagC)() override { return Query("QueryBlockFlagC", true); }
    STDMETHOD(GetName)(BSTR* name) override { return GiveText("GetName", name, m_Desc.name); }
    STDMETHOD(GetMenuFolder)(BSTR* folder) override { return GiveText("GetMenuFolder", folder, m_Desc.menuFolder); }
    STDMETHOD(GetDescription)(BSTR* text) override { return GiveText("GetDescription", text, m_Desc.description); }
    STDMETHOD(GetAcceptedTypes)(GUID** types, ULONG* count) override
    {
        if (Failing("GetAcceptedTypes"))
            return E_FAIL;
        return Guids(m_Desc.acceptedTypes, types, count);
    }
    // The placeholders answer E_NOTIMPL without leaving a record.
    STDMETHOD(Placeholder14)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder15)() override { return E_NOTIMPL; }
    STDMETHOD(GetInputType)(GUID* type) override { return Give("GetInputType", type, m_Desc.inputType); }
    STDMETHOD(GetMenuFolders)(BSTR** folders, ULONG* count) override
    {
        if (Failing("GetMenuFolders"))
            return E_FAIL;
        return Texts(m_Desc.menuFolders, folders, count);
    }
    STDMETHOD(QueryUpdatesOutputUse)() override { return Query("QueryUpdatesOutputUse", m_Desc.updatesOutputUse); }
    STDMETHOD(GetUntranslatedMenuFolders)(BSTR** folders, ULONG* count) override
    {
        if (Failing("GetUntranslatedMenuFolders"))
            return E_FAIL;
        return Texts(m_Desc.untranslatedFolders, folders, count);
    }
    STDMETHOD(GetStyle)(GUID* style) override { return Give("GetStyle", style, m_Desc.style); }
    STDMETHOD(QueryBlockFlag6)() override { return Query("QueryBlockFlag6", m_Desc.blockFlag6); }
    STDMETHOD(GetBlockType)(GUID* type) override { return Give("GetBlockType", type, m_Desc.blockType); }

    STDMETHOD(QueryToolFlagA)() override { return Query("QueryToolFlagA", m_Desc.toolFlagA); }
    STDMETHOD(QueryToolFlagB)() override { return Query("QueryToolFlagB", m_Desc.toolFlagB); }
    STDMETHOD(GetModes)(ULONG* modes) override { return Give("GetModes", modes, ULONG(m_Desc.modes)); }
    STDMETHOD(QueryToolFlagC)() override { return Query("QueryToolFlagC", m_Desc.toolFlagC); }
    STDMETHOD(QueryToolFlagD)() override { return Query("QueryToolFlagD", m_Desc.toolFlagD); }
    STDMETHOD(GetToolKind)(ULONG* kind, GUID* id) override
    {
        if (Failing("GetToolKind"))
            return E_FAIL;
        *kind = m_Desc.toolKind;
        *id = m_Desc.toolKindID;
        return S_OK;
    }
    STDMETHOD(GetToolValue)(ULONG* value) override { return Give("GetToolValue", value, ULONG(m_Desc.toolValue)); }
    STDMETHOD(QueryInToolMenu)() override { return Query("QueryInToolMenu", m_Desc.inToolMenu); }
    STDMETHOD(QueryToolFlagE)() override { return Query("QueryToolFlagE", m_Desc.toolFlagE); }

    STDMETHOD(GetText1)(BSTR* text) override { return GiveText("GetText1", text, m_Desc.text1); }
    STDMETHOD(GetStyleID)(GUID* id) override { return Give("GetStyleID", id, m_Desc.styleID); }
    STDMETHOD(GetText2)(BSTR* text) override { return GiveText("GetText2", text, m_Desc.text2); }
    STDMETHOD(GetText3)(BSTR* text) override { return GiveText("GetText3", text, m_Desc.text3); }
    STDMETHOD(QueryStyleFlagA)() override { return Query("QueryStyleFlagA", m_Desc.styleFlagA); }
    STDMETHOD(LiveQuery)(void*) override
    {
        if (Failing("LiveQuery"))
            return E_FAIL;
        return m_Desc.liveQueryResult;
    }
    STDMETHOD(QueryStyleFlagB)() override { return Query("QueryStyleFlagB", m_Desc.styleFlagB); }
    STDMETHOD(QueryStyleFlagC)() override { return Query("QueryStyleFlagC", m_Desc.styleFlagC); }
    STDMETHOD(QueryStyleFlagD)() override { return Query("QueryStyleFlagD", m_Desc.styleFlagD); }
    STDMETHOD(CheckTaskText)(LPCWSTR text) override
    {
        if (Failing("CheckTaskText", "CheckTaskText(" + tq::ToUtf8(text ? text : u"") + ")"))
            return E_FAIL;
        return m_Desc.checkTaskTextResult;
    }
    STDMETHOD(GetParentStyle)(GUID* parent) override { return Give("GetParentStyle", parent, m_Desc.parentStyle); }
    STDMETHOD(GetStyleIDs)(GUID** ids, ULONG* count) override
    {
        if (Failing("GetStyleIDs"))
            return E_FAIL;
        return Guids(m_Desc.styleIDs, ids, count);
    }
    STDMETHOD(GetExtraTexts)(BSTR* a, BSTR* b, BSTR* c) override
    {
        if (Failing("GetExtraTexts"))
            return E_FAIL;
        // The texts are written for exactly S_OK. With another result, S_FALSE included, the
        // caller's variables are left as they were.
        if (m_Desc.extraTextsResult == S_OK) {
            *a = Text(m_Desc.extraTexts[0]);
            *b = Text(m_Desc.extraTexts[1]);
            *c = Text(m_Desc.extraTexts[2]);
        }
        return m_Desc.extraTextsResult;
    }
    STDMETHOD(QueryHidden)() override { return Query("QueryHidden", m_Desc.hidden); }
    STDMETHOD(GetStoreTaskType)(GUID* type) override { return Give("GetStoreTaskType", type, m_Desc.storeTaskType); }
    STDMETHOD(GetStyleValue)(ULONG* value) override { return Give("GetStyleValue", value, ULONG(m_Desc.styleValue)); }
    STDMETHOD(Placeholder24)() override { return E_NOTIMPL; }
    STDMETHOD(GetStyleValues)(ULONG* a, ULONG* b, ULONG* c) override
    {
        if (Failing("GetStyleValues"))
            return E_FAIL;
        *a = m_Desc.styleValues[0];
        *b = m_Desc.styleValues[1];
        *c = m_Desc.styleValues[2];
        return S_OK;
    }
    STDMETHOD(QueryListed)() override { return Query("QueryListed", m_Desc.listed); }

    STDMETHOD(CreateCompare)(IUnknown* outer, IUnknown** object) override
    {
        if (Failing("CreateCompare"))
            return E_FAIL;
        if (!object)
            return E_POINTER;
        // The failing set does double duty: it names methods of this object that are to fail and,
        // passed on here, the interfaces the new element withholds. The element is born with the
        // one reference the caller receives.
        auto* compare = new KitCompareElement(outer, "element:" + Tag(), m_Desc.failing);
        *object = compare->Creation();
        return S_OK;
    }
    STDMETHOD(GetExtendedType)(GUID* type) override { return Give("GetExtendedType", type, m_Desc.extendedType); }
    STDMETHOD(GetNumber)(double* number) override { return Give("GetNumber", number, m_Desc.number); }

protected:
    // The IvxwBaseInfo of the object's kind (all copies answer alike).
    IvxwBaseInfo* BaseInfo()
    {
        // The object contains a copy of IvxwBaseInfo for each kind of interface it derives from,
        // so the conversion needs a choice. It depends on the kind alone, which never changes, and
        // so the identity built on it stays the same pointer.
        switch (m_Desc.kind) {
        case Kind::Block:
            return static_cast<IvxwBlockInfo6*>(this);
        case Kind::Blocklet:
            return static_cast<IvxwBlockletInfo*>(this);
        case Kind::Tool:
            return static_cast<IvxwToolInfo5*>(this);
        case Kind::Style:
            return static_cast<IvxwStyleInfo7*>(this);
        case Kind::Subclass:
            return static_cast<IvxwSubclassInfo*>(this);
        case Kind::SessionItem:
        // Data types have no descriptor interface of their own here and use the session item's
        // copy of the base.
        case Kind::DataType:
            break;
        }
        return static_cast<IvxwSessionItemInfo*>(this);
    }
    IUnknown* Identity() override { return BaseInfo(); }

    void* Find(REFIID iid) override
    {
        const TypeDesc& s = m_Desc;
        // Bit v stands for version v: a mask of 0x44 has bits 2 and 6 set and offers IvxwBaseInfo2
        // and IvxwBaseInfo6, with the versions between them withheld.
        auto base = [&](int v) { return ((s.baseVersions >> v) & 1u) != 0; };
        // Version 1 depends on offersKindInterface alone, the later ones need their bit too. With
        // kindVersions at 0xC, versions 1, 2 and 3 are offered and 4 is not; without
        // offersKindInterface there are none.
        auto kind = [&](int v) { return s.offersKindInterface && (v == 1 || ((s.kindVersions >> v) & 1u) != 0); };
        if (IsEqualGUID(iid, IID_IvxwBaseInfo))
            return BaseInfo();
        // Comes before the version checks, so an IID listed here is answered even if its bit is
        // clear. The pointer is the plain identity: the object claims the interface, but only the
        // methods that the identity really has may be called through it.
        for (const GUID& extra : s.extraInterfaces)
            if (IsEqualGUID(iid, extra))
                return Identity();
        const IID* baseIids[] = {&IID_IvxwBaseInfo2, &IID_IvxwBaseInfo3, &IID_IvxwBaseInfo4,
                                 &IID_IvxwBaseInfo5, &IID_IvxwBaseInfo6, &IID_IvxwBaseInfo7};
        for (int v = 2; v <= 7; ++v)
            if (IsEqualGUID(iid, *baseIids[v - 2]))
                return base(v) ? static_cast<IvxwBaseInfo7*>(this) : nullptr;
        switch (s.kind) {
        case Kind::Block: {
            const IID* iids[] = {&IID_IvxwBlockInfo, &IID_IvxwBlockInfo2, &IID_IvxwBlockInfo3,
                                 &IID_IvxwBlockInfo4, &IID_IvxwBlockInfo5, &IID_IvxwBlockInfo6};
            for (int v = 1; v <= 6; ++v)
                if (IsEqualGUID(iid, *iids[v - 1]))
                    return kind(v) ? static_cast<IvxwBlockInfo6*>(this) : nullptr;
            break;
        }
        // The two blocklet interfaces are separate bases and no chain, so unlike the other kinds
        // each has a cast of its own.
        case Kind::Blocklet:
            if (IsEqualGUID(iid, IID_IvxwBlockletInfo))
                return kind(1) ? static_cast<IvxwBlockletInfo*>(this) : nullptr;
            if (IsEqualGUID(iid, IID_IvxwBlockletInfo2))
                return kind(2) ? static_cast<IvxwBlockletInfo2*>(this) : nullptr;
            break;
        case Kind::Tool: {
            const IID* iids[] = {&IID_IvxwToolInfo, &IID_IvxwToolInfo2, &IID_IvxwToolInfo3, &IID_IvxwToolInfo4,
                                 &IID_IvxwToolInfo5};
            for (int v = 1; v <= 5; ++v)
                if (IsEqualGUID(iid, *iids[v - 1]))
                    return kind(v) ? static_cast<IvxwToolInfo5*>(this) : nullptr;
            // Governed by hasExtension and independent of the version bits. The newest tool
            // interface carries it.
            if (IsEqualGUID(iid, IID_IvxwToolExtension))
                return s.hasExtension ? static_cast<IvxwToolInfo5*>(this) : nullptr;
            break;
        }
        case Kind::Style: {
            const IID* iids[] = {&IID_IvxwStyleInfo,  &IID_IvxwStyleInfo2, &IID_IvxwStyleInfo3, &IID_IvxwStyleInfo4,
                                 &IID_IvxwStyleInfo5, &IID_IvxwStyleInfo6, &IID_IvxwStyleInfo7};
            for (int v = 1; v <= 7; ++v)
                if (IsEqualGUID(iid, *iids[v - 1]))
                    return kind(v) ? static_cast<IvxwStyleInfo7*>(this) : nullptr;
            break;
        }
        case Kind::SessionItem:
            if (IsEqualGUID(iid, IID_IvxwSessionItemInfo))
                return kind(1) ? static_cast<IvxwSessionItemInfo*>(this) : nullptr;
            break;
        case Kind::Subclass:
            if (IsEqualGUID(iid, IID_IvxwSubclassInfo))
                return kind(1) ? static_cast<IvxwSubclassInfo*>(this) : nullptr;
            break;
        // Nothing beyond the base interfaces dealt with above.
        case Kind::DataType:
            break;
        }
        return nullptr;
    }

private:
    // Records the call; true when the scenario makes it fail.
    bool Failing(const char* method, const std::string& record = std::string())
    {
        // The record comes first, so a call that is made to fail is seen by the test just like one
        // that succeeds.
        tqkit::Record(Name(), Tag(), record.empty() ? std::string(method) : record);
        return m_Desc.failing.count(method) != 0;
    }
    template <class T, class V>
    HRESULT Give(const char* method, T* out, const V& value)
    {
        // The common order of the getters: record, scripted failure, null check, value. On a
        // failure the caller's variable is not written.
        if (Failing(method))
            return E_FAIL;
        if (!out)
            return E_POINTER;
        *out = value;
        return S_OK;
    }
    HRESULT GiveText(const char* method, BSTR* out, const tq::wstring& value)
    {
        if (Failing(method))
            return E_FAIL;
        if (!out)
            return E_POINTER;
        *out = Text(value);
        return S_OK;
    }
    HRESULT GiveVersion(const char* method, vxwVersion* out, const std::optional<vxwVersion>& value)
    {
        // A version the scenario leaves unset is answered with E_FAIL too, so to the caller it
        // looks the same as a getter scripted to fail. The call is recorded in both cases.
        if (Failing(method) || !value)
            return E_FAIL;
        *out = *value;
        return S_OK;
    }
    HRESULT Query(const char* method, bool yes)
    {
        if (Failing(method))
            return E_FAIL;
        // Both answers pass a SUCCEEDED test, so a caller has to compare with S_OK to tell yes
        // from no.
        return yes ? S_OK : S_FALSE;
    }
    HRESULT Make(IUnknown* outer, IUnknown** object)
    {
        if (!object)
            return E_POINTER;
        // Each branch creates an object with a count of 1 and passes that reference on through
        // Creation(), which gives the inner unknown if there is an outer object. No AddRef is due,
        // and the factory keeps no pointer.
        if (m_Desc.kind == Kind::Style) {
            auto* style = new KitStyleElement(outer, "element:" + Tag(), m_Desc.failing);
            *object = style->Creation();
            return S_OK;
        }
        if (m_Desc.kind == Kind::Blocklet) {
            auto* blocklet = new KitBlockletElement(outer, "element:" + Tag(), m_Desc);
            *object = blocklet->Creation();
            return S_OK;
        }
        if (m_Desc.kind == Kind::Block) {
            auto* block = new KitBlockElement(outer, "element:" + Tag(), m_Desc);
            *object = block->Creation();
            return S_OK;
        }
        if (m_Desc.kind == Kind::SessionItem)
            return tqkit::MakeSessionItem(m_Desc, Name(), outer, object);
        // A subclass with toolPart gets a tool like the tool kind itself. The factories for tools
        // and session items are given this module's name, under which their objects are to record.
        if (m_Desc.kind == Kind::Tool || (m_Desc.kind == Kind::Subclass && m_Desc.toolPart))
            return tqkit::MakeTool(m_Desc, Name(), outer, object);
        if (m_Desc.kind == Kind::DataType && m_Desc.holdsValues) {
            auto* data = new KitValueData(outer, "element:" + Tag());
            *object = data->Creation();
            return S_OK;
        }
        // What remains are data types that hold no values and subclasses without a tool part;
        // their element answers IUnknown only.
        auto* element = new KitElement(outer, "element:" + Tag());
        *object = element->Creation();
        return S_OK;
    }

    TypeDesc m_Desc;
    // Null when the type has no icon. Whether the handles belong to this object depends on
    // m_Desc.ownIcons, so that flag must not change after construction.
    HICON m_Small = nullptr;
    HICON m_Large = nullptr;
};

// A plain counted object.
class KitPlainObject : public Aggregatable, public IUnknown {
public:
    // Created without an outer object, so it counts for itself and starts with its creator's
    // reference. A null tag is recorded as plain.
    explicit KitPlainObject(const char* tag) : Aggregatable(nullptr, tag ? tag : "plain") {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return OuterQuery(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return OuterRelease(); }

protected:
    IUnknown* Identity() override { return this; }
    void* Find(REFIID) override { return nullptr; }
};

// The caller receives the creation reference and has to release it. With an outer object the
// pointer is the inner unknown, which is the one to pass to the matching End call.
IUnknown* CreateInfo(const TypeDesc& desc, IUnknown* outer)
{
    auto* object = new KitInfoObject(desc, outer);
    return object->Creation();
}

// ---------------------------------------------------------------------------------------------
// Registration

HRESULT Register(IvxwHelper7* helper, Kind kind, IUnknown* object)
{
    switch (kind) {
    case Kind::Block:
        return helper->RegisterBlock(object);
    case Kind::Blocklet:
        return helper->RegisterBlocklet(object);
    case Kind::DataType:
        return helper->RegisterData(object);
    case Kind::Tool:
        return helper->RegisterTool(object);
    case Kind::SessionItem:
        return helper->RegisterSessionItem(object);
    case Kind::Style:
        return helper->RegisterStyle(object);
    case Kind::Subclass:
        break;  // only in a Begin/End pair
    }
    return E_INVALIDARG;
}

// Passes the same type, replacement and version to the method for the kind. What it leaves in
// outer is the object the registration object is then aggregated into, with a reference for the
// caller.
HRESULT Begin(IvxwHelper7* helper, const TypeDesc& s, IUnknown** outer)
{
    switch (s.kind) {
    case Kind::Block:
        return helper->RegisterBlockBegin(&s.type, &s.replacementID, s.beginVersion, outer);
    case Kind::Blocklet:
        return helper->RegisterBlockletBegin(&s.type, &s.replacementID, s.beginVersion, outer);
    case Kind::DataType:
        return helper->RegisterDataBegin(&s.type, &s.replacementID, s.beginVersion, outer);
    case Kind::Tool:
        return helper->RegisterToolBegin(&s.type, &s.replacementID, s.beginVersion, outer);
    case Kind::SessionItem:
        return helper->RegisterSessionItemBegin(&s.type, &s.replacementID, s.beginVersion, outer);
    case Kind::Style:
        return helper->RegisterStyleBegin(&s.type, &s.replacementID, s.beginVersion, outer);
    case Kind::Subclass:
        return helper->RegisterSubclassBegin(&s.type, &s.replacementID, s.beginVersion, outer);
    }
    return E_INVALIDARG;
}

HRESULT End(IvxwHelper7* helper, Kind kind, IUnknown* object)
{
    switch (kind) {
    case Kind::Block:
        return helper->RegisterBlockEnd(object);
    case Kind::Blocklet:
        return helper->RegisterBlockletEnd(object);
    case Kind::DataType:
        return helper->RegisterDataEnd(object);
    case Kind::Tool:
        return helper->RegisterToolEnd(object);
    case Kind::SessionItem:
        return helper->RegisterSessionItemEnd(object);
    case Kind::Style:
        return helper->RegisterStyleEnd(object);
    case Kind::Subclass:
        return helper->RegisterSubclassEnd(object);
    }
    return E_INVALIDARG;
}

void Result(const std::string& what, HRESULT hr)
{
    // The call's result is an argument, so the call has ended by now. Whatever the framework asked
    // the registration object during the call is therefore recorded before this line, which reads,
    // for example, Register X 0x00000000.
    tqkit::Record(Name(), "helper", what + " " + Hex(hr));
}

// Like the functions marked the same way below, it is called by vxwRegister alone; where that is
// compiled out the mark keeps the compiler from warning about an unused function.
[[maybe_unused]] void DeclarePackage(IvxwHelper7* helper, const tqkit::PackageDesc& p)
{
    // The plain pointers reach into p and are good for as long as p is.
    const auto name = p.name.c_str();
    const auto description = p.description.c_str();
    const auto url = p.url.c_str();
    const auto company = p.company.c_str();
    // Stands if the slot is none of the three below, so an unknown one is recorded as an error
    // instead of being passed over.
    HRESULT hr = E_INVALIDARG;
    switch (p.slot) {
    case tqkit::PackageDesc::Slot::Basic:
        hr = helper->RegisterPackageBasic(&p.id, name, description, url, company, &p.version);
        break;
    case tqkit::PackageDesc::Slot::Versions:
        hr = helper->RegisterPackageVersions(&p.id, name, description, url, company, &p.version,
                                             &p.minFullCompatible, &p.minCompatible);
        break;
    case tqkit::PackageDesc::Slot::Full:
        hr = helper->RegisterPackage(&p.id, &p.filterID, name, description, url, company, &p.version,
                                     &p.minFullCompatible, &p.minCompatible);
        break;
    }
    Result("RegisterPackage", hr);
}

[[maybe_unused]] void RegisterType(IvxwHelper7* helper, const TypeDesc& desc)
{
    // Two ways to register: in one step with a free-standing object, or between Begin and End with
    // an object aggregated into what Begin hands out.
    if (desc.form == tqkit::Form::Register) {
        IUnknown* object = CreateInfo(desc, nullptr);
        Result("Register " + desc.tag, Register(helper, desc.kind, object));
        // Gives up this function's reference whatever the helper answered. From here on the object
        // lives only if the framework has taken a reference; otherwise its release is recorded at
        // this point.
        object->Release();
        return;
    }
    IUnknown* outer = nullptr;
    Result("Begin " + desc.tag, Begin(helper, desc, &outer));
    // The test is on the pointer and not on the result code: without an outer object there is
    // nothing to build the descriptor into, and End is not called.
    if (!outer)
        return;
    // The registration object is built inside the framework's descriptor, which keeps it.
    IUnknown* inner = CreateInfo(desc, outer);
    Result("End " + desc.tag, End(helper, desc.kind, inner));
    // The inner object holds the outer one without a reference, so the outer is given back last.
    // Released the other way round, the outer could be gone while the inner is still in use here.
    inner->Release();
    outer->Release();
}

[[maybe_unused]] std::string Identify(IUnknown* manager, IUnknown* helper)
{
    if (!manager)
        return "null";
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    // COM lets an object hand out different pointers for its interfaces, but the answer for
    // IID_IUnknown is the same each time. Comparing these two is the valid test for one and the
    // same object.
    manager->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    helper->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    // The first part keeps two failed queries, which both leave null, from passing for the same
    // object.
    const bool same = a && a == b;
    if (a)
        a->Release();
    if (b)
        b->Release();
    // Takes over the caller's reference to the manager, so the result of a getter can be passed
    // straight in. The helper is only borrowed and keeps its count.
    manager->Release();
    return same ? "helper" : "other";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The module's exports

VXW_PLUGIN_EXPORT HRESULT vxwInitialize()
{
    tqkit::Record(Name(), "module", "vxwInitialize");
    // The scenario is looked up under the file name, so each build of this source can be made to
    // fail by itself. The call is recorded beforehand and shows up in either case.
    return tqkit::GetScenario(ThisFileName()).failInitialize ? E_FAIL : S_OK;
}

VXW_PLUGIN_EXPORT HRESULT vxwFinalize()
{
    // The number is the balance of the aggregatable objects made and destroyed under this module's
    // name. KitViews objects do not take part in this count and are followed by their own
    // "destroyed" record.
    tqkit::Record(Name(), "module", "vxwFinalize live=" + std::to_string(tqkit::LiveObjects(Name())));
    return S_OK;
}

#ifndef TQKIT_NO_REGISTER
// Carries out the scenario's steps in order. The outcome of a step is recorded and does not end
// the loop, so one refused registration does not hide the ones after it, and the function answers
// S_OK unless the helper is null or a step throws.
VXW_PLUGIN_EXPORT HRESULT vxwRegister(IvxwHelper7* helper)
{
    tqkit::Record(Name(), "module", "vxwRegister");
    if (!helper)
        return E_POINTER;
#ifdef TQKIT_DEMO
    // Puts the built-in scenario in place of whatever the probe holds for this file name; the
    // lookup just below then finds it like any other.
    tqkit::SetScenario(ThisFileName(), tqkitDemoScenario());
#endif
    const tqkit::Scenario scenario = tqkit::GetScenario(ThisFileName());
    for (const tqkit::Step& step : scenario.steps) {
        switch (step.what) {
        case tqkit::Step::What::Package:
            DeclarePackage(helper, step.package);
            break;
        case tqkit::Step::What::NullPackage: {
            // Registers a package with null GUIDs and empty texts, and one version, 1.0.0, in all
            // three version places. The braces of the case are needed for the local variable.
            const vxwVersion v{1, 0, 0};
            Result("RegisterPackage",
                   helper->RegisterPackage(&GUID_NULL, &GUID_NULL, u"", u"", u"", u"", &v, &v, &v));
            break;
        }
        case tqkit::Step::What::Type:
            RegisterType(helper, step.type);
            break;
        case tqkit::Step::What::SubclassRelation:
            // Passes the subclasses as a pointer and a count straight out of the step, so the
            // framework gets a view of the scenario's own list, good for the length of the call.
            Result("RegisterSubclassRelation",
                   helper->RegisterSubclassRelation(&step.relationType, step.subclasses.data(),
                                                    static_cast<ULONG>(step.subclasses.size())));
            break;
        case tqkit::Step::What::CacheDependency:
            Result("AddCacheDependencies2", helper->AddCacheDependencies2(step.pattern.c_str(), step.depth));
            break;
        case tqkit::Step::What::AskForManager: {
            // Both variables start as null, so a getter that leaves its variable alone is reported
            // as null. Identify releases the managers, so there is nothing left to give back here.
            IvxwPluginManager* constructing = nullptr;
            vxwGetConstructingPluginManager(&constructing);
            IvxwPluginManager* manager = nullptr;
            vxwGetPluginManager(&manager);
            tqkit::Record(Name(), "module",
                          "AskForManager constructing=" + Identify(constructing, helper) +
                              " manager=" + Identify(manager, helper));
            break;
        }
        case tqkit::Step::What::Throw:
            tqkit::Record(Name(), "module", "throw");
            // Leaves the function as an exception: the steps after this one are not carried out,
            // while the registrations made before it have already reached the helper.
            tq::ThrowHr(E_FAIL);
            break;
        case tqkit::Step::What::Custom:
            // A step without a function is passed over.
            if (step.custom)
                step.custom(helper);
            break;
        }
    }
    return S_OK;
}
#endif

// Makes a registration object without going through vxwRegister. The description is copied, so the
// caller may drop it at once. The object comes with one reference, and its code is in this module,
// which has to stay loaded until the last reference is gone.
VXW_PLUGIN_EXPORT HRESULT tqkitCreateInfoObject(const tqkit::TypeDesc* desc, IUnknown* outer, IUnknown** object)
{
    if (!desc || !object)
        return E_POINTER;
    *object = CreateInfo(*desc, outer);
    return S_OK;
}

// The object comes with one reference for the caller and cannot be aggregated. As above, the
// module must stay loaded for as long as the object lives.
VXW_PLUGIN_EXPORT HRESULT tqkitCreatePlainObject(const char* tag, IUnknown** object)
{
    if (!object)
        return E_POINTER;
    *object = new KitPlainObject(tag);
    return S_OK;
}
