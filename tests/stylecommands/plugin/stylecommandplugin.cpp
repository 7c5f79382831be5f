// StyleCommandKit.vxw: three style types, a root and two sub-styles of it, whose style objects
// answer the host's command and item interfaces as a test configures them (scConfigure) and record
// every call in the kit's probe under their type's tag.
//
// Compiled against the plug-in interface, the host's item interfaces and the kit's probe.
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include <windows.h>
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
#include "../stylecommandkit.h"

using namespace stylecommandkit;

namespace {

constexpr char kModule[] = "StyleCommandKit.vxw";
TQ_DEFINE_GUID(kPackage, "57C0AA00-0000-4C01-8000-000000000000");
constexpr vxwVersion kVersion{1, 0, 0};

std::mutex g_Lock;
std::map<std::string, Behaviour> g_Behaviours;

Behaviour BehaviourOf(const std::string& tag)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    const auto found = g_Behaviours.find(tag);
    return found == g_Behaviours.end() ? Behaviour{} : found->second;
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// The style part every style object must have: the kit's stub answers what the command tests
// never ask.
class StyleSlots : public tqkit::TqStyleStub<IvxwStyle> {
public:
    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    STDMETHOD(SetTask)(IvxwTask*) override { return S_OK; }
};

// The style object, aggregated in the framework's style element: IUnknown goes to the outer
// object; the object's own count and identity are behind its inner unknown, which answers the
// interfaces its behaviour offers at the time of the query.
class StyleObject final : public StyleSlots,
                          public IvxCommand2,
                          public IvxMenu,
                          public IvxPopupMenu,
                          public IvxToolbar {
public:
    StyleObject(IUnknown* outer, const char* tag) : m_Outer(outer), m_Tag(tag) { tqkit::CountObject(kModule, 1); }
    ~StyleObject() { tqkit::CountObject(kModule, -1); }
    IUnknown* Inner() { return &m_Inner; }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Outer->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Outer->Release(); }

    // ---- IvxCommand, IvxCommand2
    STDMETHOD(Execute)(vxwCommandKey key) override
    {
        Note("Execute(" + std::to_string(key.ID) + ")");
        return IsEqualGUID(key.Guid, Now().handles) ? S_OK : S_FALSE;
    }
    STDMETHOD(UpdateState)(vxCommandState* state) override
    {
        Note("UpdateState(" + std::to_string(state->Key.ID) + ")");
        if (!IsEqualGUID(state->Key.Guid, Now().handles))
            return S_FALSE;
        state->StateFlags |= VX_STATE_CHECKED;
        return S_OK;
    }
    STDMETHOD(QueryCommand)(vxwCommandKey, uint32_t*) override
    {
        Note("QueryCommand");
        return S_FALSE;
    }
    STDMETHOD(QueryCommandInfo)(vxwCommandKey, uint32_t, uint32_t*) override
    {
        Note("QueryCommandInfo");
        return S_FALSE;
    }
    STDMETHOD(RouteCommandRequest)(void* argument) override
    {
        Note(std::string("RouteCommandRequest(") + (argument ? "set" : "null") + ")");
        return Now().request;
    }
    STDMETHOD(RouteKeyState)(vxwCommandKey* key) override
    {
        Note("RouteKeyState(" + std::to_string(key ? key->ID : 0) + ")");
        return Now().keyState;
    }
    using StyleSlots::QueryCommand;

    // ---- IvxMenu, IvxPopupMenu, IvxToolbar
    STDMETHOD(MenuAddItems)(uint32_t flags, IUnknown* sink) override
    {
        return AddItem("MenuAddItems", " menu", flags, sink, false);
    }
    STDMETHOD(PopupMenuAddItems)(uint32_t flags, IUnknown* sink) override
    {
        return AddItem("PopupMenuAddItems", " popup", flags, sink, false);
    }
    STDMETHOD(ToolbarAddItems)(uint32_t flags, IUnknown* sink) override
    {
        return AddItem("ToolbarAddItems", " toolbar", flags, sink, true);
    }

private:
    Behaviour Now() const { return BehaviourOf(m_Tag); }
    void Note(const std::string& what) const { tqkit::Record(kModule, m_Tag, what); }

    // One command item under the sink's current parent.
    HRESULT AddItem(const char* operation, const char* suffix, uint32_t flags, IUnknown* sink, bool toolbar)
    {
        Note(std::string(operation) + "(" + Hex(flags) + ")");
        if (!sink)
            return E_POINTER;
        vxwMenuEntryRecord record{};
        const tq::wstring text = tq::FromUtf8(m_Tag + suffix);
        record.Text = SysAllocString(text.c_str());
        record.Style = 2;
        if (toolbar) {
            CtqComPtr<IvxHostToolbarItemSink> items;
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

    void* Find(REFIID iid)
    {
        const uint32_t offers = Now().offers;
        if (IsEqualGUID(iid, IID_IvxwStyle) || IsEqualGUID(iid, IID_IvxwBase))
            return static_cast<IvxwStyle*>(this);
        if ((offers & (kCommand | kCommand2)) && IsEqualGUID(iid, IID_IvxCommand))
            return static_cast<IvxCommand*>(this);
        if ((offers & kCommand2) && IsEqualGUID(iid, IID_IvxCommand2))
            return static_cast<IvxCommand2*>(this);
        if ((offers & kMenu) && IsEqualGUID(iid, IID_IvxMenu))
            return static_cast<IvxMenu*>(this);
        if ((offers & kPopupMenu) && IsEqualGUID(iid, IID_IvxPopupMenu))
            return static_cast<IvxPopupMenu*>(this);
        if ((offers & kToolbar) && IsEqualGUID(iid, IID_IvxToolbar))
            return static_cast<IvxToolbar*>(this);
        return nullptr;
    }

    friend struct tqkit::TqInnerUnknown<StyleObject>;

    IUnknown* const m_Outer;  // not counted: the element owns the object
    const std::string m_Tag;
    tqkit::TqInnerUnknown<StyleObject> m_Inner{this};
};

// The style types: the root and its two sub-styles.
const tqkit::TqStyleTypeRow kTypes[] = {
    {&kRoot, &GUID_NULL, "Root", u"Commanding"},
    {&kSubA, &kRoot, "SubA", u"Commanding A"},
    {&kSubB, &kRoot, "SubB", u"Commanding B"},
};

template <int N>
using StyleInfo = tqkit::TqStyleInfo<kTypes, N, StyleObject>;

}  // namespace

VXW_PLUGIN_EXPORT HRESULT vxwRegister(IvxwHelper7* helper)
{
    if (!helper)
        return E_POINTER;
    HRESULT hr = helper->RegisterPackageBasic(&kPackage, u"Style command kit", u"Styles with commands and items",
                                              nullptr, u"Quorvane", &kVersion);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<StyleInfo<0>>(helper, &IvxwHelper::RegisterStyle);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<StyleInfo<1>>(helper, &IvxwHelper::RegisterStyle);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<StyleInfo<2>>(helper, &IvxwHelper::RegisterStyle);
    return hr;
}

VXW_PLUGIN_EXPORT void scConfigure(const char* tag, const Behaviour* behaviour)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    if (behaviour)
        g_Behaviours[tag] = *behaviour;
    else
        g_Behaviours.erase(tag);
}
