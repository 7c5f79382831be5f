// TaskMenuKit.vxw: a style type that offers the task's standard commands and one that does not,
// whose style objects answer the plug-in style chain, the host's second command interface and,
// when scripted, the pop-up menu and toolbar interfaces, as the test scripts them (tmConfigure),
// and record what the task's builders, key chords and commands ask of them in the kit's probe.
//
// Compiled against the plug-in interface, the host's item interfaces and the kit's probe.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <tq/wstring.h>

#include <Hosts/Include/vxHostMenu.h>
#include <Hosts/Include/vxItemUI.h>
#include <PluginInterface/vxwPlugin.h>
#include <PluginInterface/vxwRegistration.h>
#include <PluginInterface/vxwStyleInterfaces.h>

#include "../../plugins/kit/stylestub.h"
#include "../../plugins/kit/styletypes.h"
#include "../../plugins/kit/tqkit.h"
#include "../taskmenukit.h"

using namespace taskmenukit;

namespace {

// The module's identities differ in their first field: the package has 7A5C3E00, the two style
// types 7A5C3E01 and the item command 7A5C3E02. A new one needs a value of its own, because the
// tests and the plug-in compare whole GUIDs.
TQ_DEFINE_GUID(kPackage, "7A5C3E00-0000-4C01-8000-000000000000");
constexpr vxwVersion kVersion{1, 0, 0};

// Guards g_Script, which tmConfigure writes and Now reads. Nothing else touches the script
// directly.
std::mutex g_Lock;
Script g_Script;

// Returns a copy, so that a method works on one consistent script even if a test replaces it in
// the middle of the call. The lock is also released before the caller records anything or calls
// the host; std::mutex is not recursive, so holding it across a call that came back into a style
// object would deadlock.
Script Now()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    return g_Script;
}

// The count must not exceed the length of the list, which for a script's lists is Script::kMax
// (8). A count of 0 gives false without reading the list.
bool Listed(const GUID* list, size_t count, const GUID& command)
{
    for (size_t i = 0; i < count; ++i)
        if (IsEqualGUID(list[i], command))
            return true;
    return false;
}

std::string GuidText(const GUID& guid)
{
    return tq::ToUtf8(tq::GuidToString(guid));
}

// Gives the GUID, a dot and the id in decimal, or "null" for a null pointer, so that a call made
// without a key can be recorded too.
std::string KeyText(const vxwCommandKey* key)
{
    return key ? GuidText(key->Guid) + "." + std::to_string(key->ID) : std::string("null");
}

// Each record carries both the module name and the tag, and the tests use either one:
// test_keys.cpp looks for RouteKeyState by module and counts RouteCommandRequest by tag.
void Note(const std::string& what)
{
    tqkit::Record(kModule, kTag, what);
}

// A 16 x 16 icon made on first use and kept for the module's life: every GetCommandUI that gives
// an icon hands out this one, so a test can tell it in the host's record.
HICON OwnIcon()
{
    // The initialiser of a function's static runs once, even when several threads arrive together,
    // so every caller gets the same handle.
    static const HICON icon = [] {
        // An icon without a colour bitmap takes both of its masks from one bitmap of double
        // height: 32 rows for a 16-row icon, the AND mask above the XOR mask.
        HBITMAP mask = CreateBitmap(16, 32, 1, 1, nullptr);
        ICONINFO info{TRUE, 0, 0, mask, nullptr};
        HICON made = CreateIconIndirect(&info);
        // CreateIconIndirect copies the bitmap into the icon, so the mask still belongs to this
        // code and is deleted here.
        DeleteObject(mask);
        return made;
    }();
    return icon;
}

// An empty script text becomes a null BSTR, which stands for "none given" and not for an empty
// text. Otherwise the new string belongs to whoever receives it. The text must end in a zero,
// which leaves 47 characters in a CommandUI field of 48.
BSTR TextOrNull(const char16_t* text)
{
    return text[0] ? SysAllocString(reinterpret_cast<const OLECHAR*>(text)) : nullptr;
}

// The style object, aggregated in the framework's style element. The methods the tests do not
// script answer what the framework assumes for a plug-in without that method's interface, and the
// base chain answers as the kit's plain styles do (every package, type and entry allowed).
class StyleObject final : public tqkit::TqStyleStub<IvxwStyle11>,
                          public IvxCommand2,
                          public IvxPopupMenu,
                          public IvxToolbar {
public:
    // Adds one to the kit's object count for this module, and the destructor takes it off again,
    // so the count shows how many style objects are alive. The outer pointer is kept without
    // AddRef.
    StyleObject(IUnknown* outer, const char*) : m_Outer(outer) { tqkit::CountObject(kModule, 1); }
    ~StyleObject() { tqkit::CountObject(kModule, -1); }
    // The unknown the aggregating element has to hold. The interface methods below delegate to the
    // outer object, so a query through one of them would only come back to the element.
    IUnknown* Inner() { return &m_Inner; }

    // An aggregated object has no identity or lifetime of its own: all three IUnknown methods go
    // to the outer object, whichever of the four interface bases they are called through.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Outer->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Outer->Release(); }

    // ---- IvxwStyle: the scripted commands
    STDMETHOD(QueryCommand)(const GUID* command) override
    {
        const Script script = Now();
        if (script.recordQueries)
            Note("QueryCommand(" + (command ? GuidText(*command) : std::string("null")) + ")");
        // The condition covers both tests, so a null command is kept (S_OK) like an unlisted one.
        // With only CMDID_Run excluded, Run answers S_FALSE and Stop answers S_OK.
        return command && Listed(script.excluded, script.excludedCount, *command) ? S_FALSE : S_OK;
    }
    STDMETHOD(GetCommandUI)(const GUID* command, BSTR* text, BSTR* help, HICON* icon) override
    {
        const Script script = Now();
        if (script.recordQueries)
            Note("GetCommandUI(" + (command ? GuidText(*command) : std::string("null")) + ")");
        // The first entry with the command's GUID wins, so a second entry for the same command has
        // no effect. A null command skips the loop and gets S_FALSE.
        for (size_t i = 0; command && i < script.uiCount; ++i) {
            const CommandUI& ui = script.ui[i];
            if (!IsEqualGUID(ui.command, *command))
                continue;
            // Each output is optional and is written before the scripted result is returned, even
            // when that result is a failure. This lets a test check that the task ignores what
            // comes with a failure.
            if (text)
                *text = TextOrNull(ui.text);
            if (help)
                *help = TextOrNull(ui.help);
            // The icon is the module's shared one, so unlike the two strings it must not be
            // destroyed by the caller.
            if (icon)
                *icon = ui.icon ? OwnIcon() : nullptr;
            return ui.result;
        }
        // No entry matches: the outputs stay as the caller left them.
        return S_FALSE;
    }

    // ---- IvxwStyle: as the kit's plain styles
    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG) override { return stream ? S_OK : E_FAIL; }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }
    STDMETHOD(SetTask)(IvxwTask*) override { return S_OK; }
    STDMETHOD(NewTask)() override { return S_OK; }
    STDMETHOD(QueryPackageV1)(const GUID*) override { return S_OK; }
    STDMETHOD(QueryTypeV1)(const GUID*, const GUID*, void*) override { return S_OK; }
    STDMETHOD(QueryBlocklet)(const GUID*, const GUID*, void*) override { return S_OK; }
    STDMETHOD(QueryBlockletForBlock)(const GUID*, const GUID*, IvxwEBlock*, void*) override { return S_OK; }
    STDMETHOD(QueryTool)(const GUID*, const GUID*, BSTR* text) override { return NoText(text, S_OK); }
    STDMETHOD(QueryCodeGenerator)(const GUID*, const GUID*, BSTR* text) override { return NoText(text, S_OK); }
    STDMETHOD(Reserved19)() override { return S_FALSE; }
    STDMETHOD(GetApplicationTexts)(BSTR* text1, BSTR* text2, ULONG*, ULONG*, ULONG*) override
    {
        // Both texts are cleared, but only the second call's S_FALSE is the method's answer. The
        // three numbers are not written.
        NoText(text1, S_OK);
        return NoText(text2, S_FALSE);
    }
    STDMETHOD(GetApplicationText1)(BSTR* text) override { return NoText(text, S_FALSE); }
    STDMETHOD(GetApplicationText2)(BSTR* text) override { return NoText(text, S_FALSE); }
    STDMETHOD(QueryBecomeActive)(BSTR*) override { return S_OK; }
    STDMETHOD(QueryValue)(ULONG) override { return S_OK; }
    STDMETHOD(StyleReplacing)(IUnknown*) override { return S_OK; }
    STDMETHOD(GetCodePath)(const GUID*, ULONG, BSTR* path) override { return NoText(path, S_FALSE); }
    STDMETHOD(GenerateCode)(ULONG, const GUID*, IUnknown*) override { return S_FALSE; }
    // ---- IvxwStyle2 .. IvxwStyle11: the framework's answers for a plug-in without them
    STDMETHOD(SuppressInitializeDialog)() override { return S_OK; }
    STDMETHOD(GetVersionRecord)(vxwVersion* record) override
    {
        if (!record)
            return E_POINTER;
        // Sets each byte to 0xFF, so that every field of the record reads as all ones whatever its
        // width.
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
    STDMETHOD(QueryPackage)(const GUID*, vxwVersion) override { return S_OK; }
    STDMETHOD(QueryType)(const GUID*, vxwVersion, const GUID*, vxwVersion, void*) override { return S_OK; }
    STDMETHOD(OrderBlocksForCodeGeneration)(IvxwEBlock**, ULONG) override { return S_OK; }
    STDMETHOD(Reserved60)() override { return S_FALSE; }
    STDMETHOD(Reserved61)() override { return S_FALSE; }
    STDMETHOD(Reserved62)() override { return S_FALSE; }
    STDMETHOD(Reserved63)() override { return S_FALSE; }
    STDMETHOD(Reserved64)() override { return S_OK; }
    STDMETHOD(ProcessCommandLine)(BSTR, BOOL) override { return S_OK; }
    STDMETHOD(CreateView)(ULONG_PTR, ULONG, IUnknown*, IUnknown** view) override
    {
        // The answer is S_OK although no view is made, so a caller has to look at the pointer and
        // not at the result.
        if (view)
            *view = nullptr;
        return S_OK;
    }
    STDMETHOD(OmitsBlockData)() override { return S_OK; }
    STDMETHOD(Shutdown)() override { return S_OK; }
    STDMETHOD(GetValue)(GUID* value) override
    {
        if (value)
            *value = GUID_NULL;
        return S_FALSE;
    }
    // Read from the script on each call, so a new tmConfigure also reaches style objects that
    // already exist.
    STDMETHOD(UsesUniqueDataNames)() override { return Now().uniqueDataNames; }
    STDMETHOD(QueryOfflineDataSupport)() override { return S_FALSE; }
    STDMETHOD(Reserved72)() override { return S_FALSE; }
    STDMETHOD(CreatesMissingData)() override { return S_FALSE; }
    STDMETHOD(GetCodeGenerationMode)(const GUID*, IUnknown*, ULONG*) override { return S_FALSE; }
    STDMETHOD(QueryTitle)() override { return S_FALSE; }
    STDMETHOD(Reserved76)() override { return S_FALSE; }
    STDMETHOD(GetApplicationText3)(BSTR* text) override { return NoText(text, S_FALSE); }
    STDMETHOD(ProcessCommandLine2)(BSTR, BSTR, BOOL) override { return S_OK; }
    STDMETHOD(GetApplicationName)(BSTR* name) override { return NoText(name, S_FALSE); }
    STDMETHOD(GetExtension)(IUnknown** object) override { return NoObject(object, S_FALSE); }
    STDMETHOD(GetPopupMenuContributor)(IUnknown*, IUnknown** contributor) override
    {
        // Succeeds with a null contributor; only a missing output pointer fails, with E_POINTER
        // from NoObject.
        return NoObject(contributor, S_OK);
    }
    STDMETHOD(GetDefaultUILayoutFile)(BSTR* file) override { return NoText(file, S_FALSE); }
    STDMETHOD(Reserved83)() override { return S_FALSE; }
    STDMETHOD(BeginCodeGeneration)(IUnknown*, IUnknown*) override { return S_OK; }
    STDMETHOD(EndCodeGeneration)(IUnknown*, IUnknown*) override { return S_OK; }
    STDMETHOD(Reserved86)() override { return S_FALSE; }
    STDMETHOD(Reserved87)() override { return S_FALSE; }
    STDMETHOD(Reserved88)() override { return S_OK; }
    STDMETHOD(QueryUserOptions)() override { return S_FALSE; }
    STDMETHOD(SetCodeGenerationOptions)(IUnknown*) override { return S_FALSE; }
    STDMETHOD(SuppressWorkAreaUIMenu)() override { return Now().suppressWorkAreaUIMenu; }
    STDMETHOD(Reserved92)() override { return S_FALSE; }
    STDMETHOD(CustomizePopupMenu)(IUnknown*, const GUID*, IvxPopupMenu**, ULONG, IUnknown*) override
    {
        return S_FALSE;
    }
    STDMETHOD(Reserved94)() override { return S_FALSE; }
    STDMETHOD(Reserved95)() override { return S_OK; }
    STDMETHOD(TranslateErrorText)(const GUID*, HRESULT, BSTR*, BSTR*) override { return S_FALSE; }
    STDMETHOD(Reserved97)() override { return S_FALSE; }
    STDMETHOD(Reserved98)() override { return S_FALSE; }
    STDMETHOD(Query99)(void*, void*, void*, void*, void*) override { return S_FALSE; }
    STDMETHOD(Reserved100)() override { return S_OK; }
    STDMETHOD(Reserved101)() override { return S_OK; }
    STDMETHOD(Reserved102)() override { return S_OK; }
    STDMETHOD(TranslateToolStatusText)(IUnknown*, GUID, BSTR, ULONG, BSTR*, ULONG*) override { return S_FALSE; }
    STDMETHOD(TranslateToolStatusText2)(IUnknown*, GUID, BSTR, ULONG, BSTR*, ULONG*) override { return S_FALSE; }
    STDMETHOD(QueryMySteps)() override { return S_FALSE; }
    STDMETHOD(QueryFileDrop)(BSTR) override { return S_FALSE; }
    STDMETHOD(Query107)(void*) override { return S_FALSE; }

    // ---- IvxCommand, IvxCommand2
    STDMETHOD(Execute)(vxwCommandKey key) override
    {
        // Recorded before the script is consulted, so a command the style does not handle shows up
        // in the probe as well.
        Note("Execute(" + KeyText(&key) + ")");
        const Script script = Now();
        // Only the GUID decides and the id is ignored: one entry for CMDID_PlaybackRate handles
        // the rates with ids 1 to 11.
        return Listed(script.handled, script.handledCount, key.Guid) ? S_OK : S_FALSE;
    }
    STDMETHOD(UpdateState)(vxCommandState*) override { return S_FALSE; }
    // This overload belongs to the command interface and takes the key by value. The style chain's
    // QueryCommand above takes a GUID pointer, and only that one follows the script's exclusions.
    STDMETHOD(QueryCommand)(vxwCommandKey, uint32_t*) override { return S_FALSE; }
    STDMETHOD(QueryCommandInfo)(vxwCommandKey, uint32_t, uint32_t*) override { return S_FALSE; }
    STDMETHOD(RouteCommandRequest)(void* argument) override
    {
        // Room for "0x", the 16 hex digits of a 64-bit address and the closing zero, 19 characters
        // in all.
        char text[32];
        // The argument is only turned into a number and never read through, so a test may pass any
        // address and look for the same one in the record.
        const auto address = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(argument));
        std::snprintf(text, sizeof text, "0x%llX", address);
        Note(std::string("RouteCommandRequest(") + text + ")");
        return Now().request;
    }
    STDMETHOD(RouteKeyState)(vxwCommandKey* key) override
    {
        // Recorded before the key can be overwritten, so the probe shows the key as it came in.
        Note("RouteKeyState(" + KeyText(key) + ")");
        const Script script = Now();
        // The key is written only when the scripted answer is exactly S_OK; with S_FALSE the
        // caller's key stays as it was. A null key is skipped but still gets the scripted answer.
        if (script.keyState == S_OK && key)
            *key = vxwCommandKey{script.keyCommand, script.keyId};
        return script.keyState;
    }

    // ---- IvxPopupMenu, IvxToolbar
    STDMETHOD(PopupMenuAddItems)(uint32_t flags, IUnknown* sink) override
    {
        return AddItem("PopupMenuAddItems", u"Menu popup", flags, sink, false);
    }
    STDMETHOD(ToolbarAddItems)(uint32_t flags, IUnknown* sink) override
    {
        return AddItem("ToolbarAddItems", u"Menu toolbar", flags, sink, true);
    }

private:
    // Clears an optional string output, so that the caller never frees or reads a stale pointer,
    // and passes the given answer through.
    static HRESULT NoText(BSTR* text, HRESULT answer)
    {
        if (text)
            *text = nullptr;
        return answer;
    }
    // Unlike NoText, a missing output pointer is an error here and replaces the given answer.
    static HRESULT NoObject(IUnknown** object, HRESULT answer)
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        return answer;
    }

    // One command item under the sink's current parent, through the insertion point of its kind.
    HRESULT AddItem(const char* operation, const char16_t* text, uint32_t flags, IUnknown* sink, bool toolbar)
    {
        // Holds "0x", up to eight hex digits of the 32-bit flags and the closing zero, 11
        // characters.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", flags);
        // Comes before the check of the sink, so that a call with a null sink is recorded too.
        Note(std::string(operation) + "(" + hex + ")");
        if (!sink)
            return E_POINTER;
        vxwMenuEntryRecord record{};
        record.FieldMask = VXW_MENU_FIELD_STYLE | VXW_MENU_FIELD_TEXT;
        record.Key = vxwCommandKey{kItemCommand, 0};
        // The string belongs to this method and is freed after both branches, so the sink may rely
        // on the pointer only during its AddItem call.
        record.Text = SysAllocString(reinterpret_cast<const OLECHAR*>(text));
        record.Style = 2;
        record.Kind = VXW_MENU_KIND_COMMAND;
        if (toolbar) {
            CtqComPtr<IvxHostToolbarItemSink> items;
            // The query writes an already counted reference straight into the smart pointer, which
            // releases it at the end of the branch. A sink without this insertion point simply
            // gets no item, and the method still answers S_OK.
            if (SUCCEEDED(sink->QueryInterface(IID_IvxHostToolbarItemSink, reinterpret_cast<void**>(&items.p))) && items)
                items->AddItem(&record);
        } else {
            CtqComPtr<IvxHostMenuItemSink> items;
            if (SUCCEEDED(sink->QueryInterface(IID_IvxHostMenuItemSink, reinterpret_cast<void**>(&items.p))) && items)
                items->AddItem(&record);
        }
        SysFreeString(record.Text);
        return S_OK;
    }

    // Maps an interface id to the matching base of this object and gives nullptr for an id it does
    // not offer. It adds no reference itself.
    void* Find(REFIID iid)
    {
        // The twelve ids of the style chain share one pointer. The cast to a named base is needed
        // before the pointer becomes void*, because the bases of this class lie at different
        // addresses.
        const IID* chain[] = {&IID_IvxwBase,   &IID_IvxwStyle,  &IID_IvxwStyle2, &IID_IvxwStyle3,
                              &IID_IvxwStyle4, &IID_IvxwStyle5, &IID_IvxwStyle6, &IID_IvxwStyle7,
                              &IID_IvxwStyle8, &IID_IvxwStyle9, &IID_IvxwStyle10, &IID_IvxwStyle11};
        for (const IID* each : chain)
            if (IsEqualGUID(iid, *each))
                return static_cast<IvxwStyle11*>(this);
        if (IsEqualGUID(iid, IID_IvxCommand))
            return static_cast<IvxCommand*>(this);
        if (IsEqualGUID(iid, IID_IvxCommand2))
            return static_cast<IvxCommand2*>(this);
        // The two optional interfaces depend on the script at the moment of the query. A test has
        // to set popup or toolbar before the host asks; a pointer already handed out is not
        // withdrawn by a later script.
        const Script script = Now();
        if (script.popup && IsEqualGUID(iid, IID_IvxPopupMenu))
            return static_cast<IvxPopupMenu*>(this);
        if (script.toolbar && IsEqualGUID(iid, IID_IvxToolbar))
            return static_cast<IvxToolbar*>(this);
        return nullptr;
    }

    // Lets the inner unknown reach the private Find.
    friend struct tqkit::TqInnerUnknown<StyleObject>;

    IUnknown* const m_Outer;  // not counted: the element owns the object
    tqkit::TqInnerUnknown<StyleObject> m_Inner{this};
};

// The rows are chosen by index in the style descriptors below, 0 for the standard type and 1 for
// the plain one, so changing their order would swap the types.
const tqkit::TqStyleTypeRow kTypes[] = {
    {&kStandardStyle, &GUID_NULL, kTag, u"Menu Standard"},
    {&kPlainStyle, &GUID_NULL, kTag, u"Menu Plain"},
};

// The descriptor's flag B answered 1: the task's standard commands are offered.
class StandardInfo : public tqkit::TqStyleInfo<kTypes, 0, StyleObject> {
public:
    // PlainInfo keeps the base class's answer to this question. Both types create the same
    // StyleObject and follow the same script, so apart from their type row this answer is all that
    // separates them.
    STDMETHOD(QueryStyleFlagB)() override { return S_FALSE; }
};
using PlainInfo = tqkit::TqStyleInfo<kTypes, 1, StyleObject>;

}  // namespace

// Registers the package first and then the two styles. The first failure skips the remaining steps
// and is returned; nothing is undone here.
VXW_PLUGIN_EXPORT HRESULT vxwRegister(IvxwHelper7* helper)
{
    if (!helper)
        return E_POINTER;
    HRESULT hr = helper->RegisterPackageBasic(&kPackage, u"Task menu kit", u"Styles for the task's menus", nullptr,
                                              u"Quorvane", &kVersion);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<StandardInfo>(helper, &IvxwHelper::RegisterStyle);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<PlainInfo>(helper, &IvxwHelper::RegisterStyle);
    return hr;
}

// Copies the script under the lock, so the caller's may go away after the call. Null restores the
// defaults: no exclusions, texts or handled commands, and neither optional interface. The script
// is shared by the whole module, so it stays in force for later style objects until it is
// replaced.
VXW_PLUGIN_EXPORT void tmConfigure(const Script* script)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_Script = script ? *script : Script{};
}

// Makes the icon if no GetCommandUI has done so yet, and gives the same handle that a scripted
// entry hands out.
VXW_PLUGIN_EXPORT HICON tmStyleIcon()
{
    return OwnIcon();
}
