// StylePagesKit.vxw: four style types, Root -> {X, Y, Z}, whose style objects serve create-new
// wizard pages, views and command lines as the test scripted them (spScript) and record each
// call in the kit's probe under the type's tag, with its arguments. Their views are aggregated in
// the framework's view and record their operations under "<tag> view".
//
// Compiled against the plug-in interface and the kit's probe.
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include <windows.h>
#include <oleauto.h>

#include <PluginInterface/vxwPlugin.h>
#include <PluginInterface/vxwRegistration.h>
#include <PluginInterface/vxwStyleInterfaces.h>

#include "../../plugins/kit/stylestub.h"
#include "../../plugins/kit/styletypes.h"
#include "../../plugins/kit/tqkit.h"
#include "../stylepageskit.h"

using namespace stylepageskit;

namespace {

// Registers the root and its three sub-style types and answers the framework's calls on their
// objects from a table of scripts keyed by tag. A test fills that table through spScript. The
// style methods that need a script look it up at the time of the call, so a new script also
// reaches objects that already exist. Calls on pages, views and command lines are recorded under
// the object's tag before they answer. Style and view objects are both aggregated: their own
// IUnknown methods go to the outer object, and the inner unknown is what the creator is given.
constexpr char kModule[] = "StylePagesKit.vxw";
TQ_DEFINE_GUID(kPackage, "57C0BC00-0000-4C02-8000-000000000000");
constexpr vxwVersion kVersion{1, 0, 0};

// Guards g_Scripts only. g_Views is atomic and is read and changed without the lock.
std::mutex g_Lock;
std::map<std::string, Script> g_Scripts;
std::atomic<long> g_Views{0};

// Returns a copy, so the lock is released before the caller uses the script. A tag without an
// entry gets the defaults: no pages, S_OK answers, a view object and version 11.
Script ScriptOf(const std::string& tag)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    const auto found = g_Scripts.find(tag);
    return found == g_Scripts.end() ? Script{} : found->second;
}

// Lower-case digits without leading zeros: 0xA5 gives "0xa5" and 0 gives "0x0". The tests'
// expected call strings rely on this form.
std::string Hex(unsigned long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

// A null string gives an empty one, which is how an absent second text shows up in a record. Each
// code unit from 0x80 up becomes one '?', so a surrogate pair gives two.
std::string Utf8(BSTR text)
{
    std::string out;
    for (const char16_t* c = text; c && *c; ++c)
        out += *c < 0x80 ? static_cast<char>(*c) : '?';
    return out;
}

// In version order: entry i is version i + 1. Find relies on this when it cuts the list off at the
// scripted version.
const IID* const kStyleIids[] = {&IID_IvxwStyle,  &IID_IvxwStyle2, &IID_IvxwStyle3, &IID_IvxwStyle4,
                                 &IID_IvxwStyle5, &IID_IvxwStyle6, &IID_IvxwStyle7, &IID_IvxwStyle8,
                                 &IID_IvxwStyle9, &IID_IvxwStyle10, &IID_IvxwStyle11};

// The plug-in's view, aggregated in the framework's view: IUnknown goes to the outer object.
class PageView final : public IvxwStyleView {
public:
    // The outer pointer is kept without AddRef, since a counted reference from the inner to the
    // outer object would keep both alive.
    PageView(IUnknown* outer, const std::string& tag) : m_Outer(outer), m_Tag(tag + " view") { ++g_Views; }
    ~PageView()
    {
        tqkit::Record(kModule, m_Tag, "destroyed");
        --g_Views;
    }
    // The non-delegating unknown, for the outer object alone. A reference taken through the view's
    // own AddRef counts on the outer object instead.
    IUnknown* Inner() { return &m_Inner; }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Outer->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Outer->Release(); }
    STDMETHOD(ViewOperation3)(void* argument) override { return Hit(3, argument); }
    STDMETHOD(ViewOperation4)(void* argument) override { return Hit(4, argument); }
    STDMETHOD(ViewOperation5)(void* argument) override { return Hit(5, argument); }
    STDMETHOD(ViewOperation6)(void* argument) override { return Hit(6, argument); }
    STDMETHOD(ViewOperation7)(void* argument) override { return Hit(7, argument); }

private:
    // Answers the slot number, so that a test sees which slot was reached.
    HRESULT Hit(int slot, void* argument)
    {
        // An argument of 0x10 to ViewOperation4 is recorded as "4(0x10)" and answered with 4,
        // which is a success code because it is not negative.
        tqkit::Record(kModule, m_Tag, std::to_string(slot) + "(" + Hex(reinterpret_cast<uintptr_t>(argument)) + ")");
        return slot;
    }
    // The one interface the view adds. The friend declaration below lets the inner unknown reach
    // this private lookup.
    void* Find(REFIID iid) { return IsEqualGUID(iid, IID_IvxwStyleView) ? static_cast<IvxwStyleView*>(this) : nullptr; }
    friend struct tqkit::TqInnerUnknown<PageView>;

    IUnknown* const m_Outer;
    const std::string m_Tag;
    tqkit::TqInnerUnknown<PageView> m_Inner{this};
};

// The style object, aggregated in the framework's style element.
class PageStyle final : public tqkit::TqStyleStub<IvxwStyle11> {
public:
    PageStyle(IUnknown* outer, const char* tag) : m_Outer(outer), m_Tag(tag) {}
    IUnknown* Inner() { return &m_Inner; }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Outer->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Outer->Release(); }

    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    STDMETHOD(SetTask)(IvxwTask*) override { return S_OK; }
    STDMETHOD(Shutdown)() override { return S_OK; }
    STDMETHOD(QueryBuiltInPage)(void* query) override
    {
        // Taken once, so that the answer and the result below come from the same script.
        const Script script = ScriptOf(m_Tag);
        auto* words = static_cast<uint32_t*>(query);
        // Recorded before the answer is overwritten, so the log shows the question as it came in.
        // Word 8 is the field at byte 32.
        Say("QueryBuiltInPage(size=" + std::to_string(words[0]) + ",answer=" + std::to_string(words[1]) +
            ",last=" + std::to_string(words[8]) + ")");
        // Written even when the scripted result is a failure, so a test can pair a positive answer
        // with a failing result.
        words[1] = script.builtInAnswer;
        return script.builtInResult;
    }
    STDMETHOD(CreateNewPagesBuilt)() override { return Page("Built"); }
    STDMETHOD(CreateNewPagesCall)(void* argument) override { return Page("Call(" + Hex(reinterpret_cast<uintptr_t>(argument)) + ")"); }
    STDMETHOD(GetNextCreateNewPage)(ULONG index, void* record, void* argument) override
    {
        const Script script = ScriptOf(m_Tag);
        Say("GetNext(" + Hex(index) + "," + Hex(reinterpret_cast<uintptr_t>(argument)) + ")");
        auto* words = static_cast<uint32_t*>(record);
        // With pages = 2, index 0 gives page index 1, index 1 gives 2, and index 2 leaves the
        // record as the caller passed it. The answer is the same in each case, so only the record
        // tells that the pages have ended.
        if (index < script.pages) {
            words[1] = 1;
            words[2] = index + 1;
        }
        return script.pageAnswer;
    }
    STDMETHOD(CreateNewPageIsActive)(ULONG index) override { return Page("Active(" + Hex(index) + ")"); }
    STDMETHOD(CreateNewPageIsDeactivating)(ULONG index, void* argument) override
    {
        return Page("Deactivating(" + Hex(index) + "," + Hex(reinterpret_cast<uintptr_t>(argument)) + ")");
    }
    STDMETHOD(CreateNewPagesDone)() override { return Page("Done"); }
    STDMETHOD(ProcessCommandLine)(BSTR commandLine, BOOL firstTime) override
    {
        // The flag is printed as a number, so TRUE reads as 1 in the expected strings.
        Say("CommandLine(" + Utf8(commandLine) + "," + std::to_string(firstTime) + ")");
        return E_FAIL;  // ignored by the framework
    }
    STDMETHOD(ProcessCommandLine2)(BSTR commandLine, BSTR text, BOOL firstTime) override
    {
        Say("CommandLine2(" + Utf8(commandLine) + "," + Utf8(text) + "," + std::to_string(firstTime) + ")");
        return E_FAIL;
    }
    STDMETHOD(CreateView)(ULONG_PTR value, ULONG reserved, IUnknown* outer, IUnknown** view) override
    {
        const Script script = ScriptOf(m_Tag);
        Say("CreateView(" + Hex(value) + "," + std::to_string(reserved) + (outer ? ",outer)" : ",null)"));
        // A success result with viewObject off also ends here: the caller gets success and no view
        // is written.
        if (FAILED(script.viewResult) || !script.viewObject)
            return script.viewResult;
        // The non-throwing form turns a lack of memory into an HRESULT instead of an exception
        // leaving a COM method.
        auto* made = new (std::nothrow) PageView(outer, m_Tag);
        if (!made)
            return E_OUTOFMEMORY;
        *view = made->Inner();
        return script.viewResult;
    }

private:
    void Say(const std::string& what) { tqkit::Record(kModule, m_Tag, what); }
    // The common path of the page calls that only record themselves and return the scripted
    // answer.
    HRESULT Page(const std::string& what)
    {
        Say(what);
        return ScriptOf(m_Tag).pageAnswer;
    }
    void* Find(REFIID iid)
    {
        // Accepted whatever the scripted version is, so even versions = 0 leaves the base
        // interface.
        if (IsEqualGUID(iid, IID_IvxwBase))
            return static_cast<IvxwStyle11*>(this);
        const int versions = ScriptOf(m_Tag).versions;
        // With versions = 6 the entries 0 to 5 match and IvxwStyle7 is refused. The bound of 11 is
        // the length of kStyleIids and must grow with it.
        for (int i = 0; i < versions && i < 11; ++i)
            if (IsEqualGUID(iid, *kStyleIids[i]))
                return static_cast<IvxwStyle11*>(this);
        return nullptr;
    }
    friend struct tqkit::TqInnerUnknown<PageStyle>;

    IUnknown* const m_Outer;  // not counted: the element owns the object
    const std::string m_Tag;
    tqkit::TqInnerUnknown<PageStyle> m_Inner{this};
};

// Registration order is sub-style order.
const tqkit::TqStyleTypeRow kTypes[] = {
    {&kRoot, &GUID_NULL, "Root", u"Pages"},
    {&kX, &kRoot, "X", u"Pages X"},
    {&kY, &kRoot, "Y", u"Pages Y"},
    {&kZ, &kRoot, "Z", u"Pages Z"},
};

// N is the row in kTypes, so each row needs its own registration in vxwRegister.
template <int N>
using StyleInfo = tqkit::TqStyleInfo<kTypes, N, PageStyle>;

}  // namespace

VXW_PLUGIN_EXPORT HRESULT vxwRegister(IvxwHelper7* helper)
{
    if (!helper)
        return E_POINTER;
    // The package comes first, and each later step runs only if the one before succeeded, so the
    // first failure is what the caller gets.
    HRESULT hr = helper->RegisterPackageBasic(&kPackage, u"Style pages kit", u"Wizard page styles", nullptr,
                                              u"Quorvane", &kVersion);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<StyleInfo<0>>(helper, &IvxwHelper::RegisterStyle);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<StyleInfo<1>>(helper, &IvxwHelper::RegisterStyle);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<StyleInfo<2>>(helper, &IvxwHelper::RegisterStyle);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<StyleInfo<3>>(helper, &IvxwHelper::RegisterStyle);
    return hr;
}

VXW_PLUGIN_EXPORT void spScript(const char* tag, const Script* script)
{
    // The script is copied into the table, so the caller's object need not outlive the call.
    std::lock_guard<std::mutex> lock(g_Lock);
    if (script)
        g_Scripts[tag] = *script;
    else
        g_Scripts.erase(tag);
}

VXW_PLUGIN_EXPORT long spViewCount()
{
    return g_Views.load();
}
