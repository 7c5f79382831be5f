// The explorer item glue: item texts and icons, the conversion of a pending item record into the
// host's item description, the sinks' insertion points and the item-UI base.
#include <vxProvider/vxItemUISimple.h>

#include <cstring>

#include <Task/Core/Language.h>
#include <Task/Core/ServiceExports.h>
#include <Utility/vxwHelpers.h>

namespace {

constexpr int kSmallIcon = 16;
constexpr LANGID kEnglish = 0x09;

bool IsNullKey(const vxwCommandKey& key)
{
    static const vxwCommandKey null{};
    return std::memcmp(&key, &null, sizeof key) == 0;
}

LANGID UserLanguage()
{
    return static_cast<LANGID>(GetUserDefaultLCID() & 0x3FF);
}

// The explorer's resource module of the user's language.
const char16_t* ExplorerModuleName(LANGID language)
{
    switch (language) {
    case 0x04: return u"TqVexResChs.dll";
    case 0x07: return u"TqVexResDeu.dll";
    case 0x0C: return u"TqVexResFra.dll";
    case 0x11: return u"TqVexResJpn.dll";
    case 0x12: return u"TqVexResKor.dll";
    default: return u"TqVexRes.dll";
    }
}

// String resource id of the named module (at most 1024 characters); empty when either is missing.
// The module is released right after.
tq::wstring ModuleString(const char16_t* name, UINT id, bool* loaded)
{
    HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(name));
    if (loaded)
        *loaded = module != nullptr;
    if (!module)
        return {};
    WCHAR buffer[1025] = {};
    const int length = LoadStringW(module, id, buffer, 1025);
    FreeLibrary(module);
    return length > 0 ? tq::wstring(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(length))
                      : tq::wstring();
}

tq::wstring ExplorerString(UINT id)
{
    const LANGID language = UserLanguage();
    bool loaded = false;
    tq::wstring text = ModuleString(ExplorerModuleName(language), id, &loaded);
    if (!loaded && language != kEnglish)
        text = ModuleString(u"TqVexRes.dll", id, nullptr);
    if (text.empty())
        text = ModuleString(u"VxVex.dll", id, nullptr);
    return text;
}

// Icon resource id of the named module, shared. The module stays loaded while the icon is in use
// by the host (it is never released here).
HICON ModuleIcon(const char16_t* name, int32_t id, bool* loaded)
{
    HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(name));
    if (loaded)
        *loaded = module != nullptr;
    if (!module)
        return nullptr;
    HICON icon = nullptr;
    vxwLoadIconFromModule(module, id, kSmallIcon, &icon);
    if (!icon)
        FreeLibrary(module);
    return icon;
}

BSTR NewBstr(const tq::wstring& text)
{
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
}

}  // namespace

bool vxLoadItemText(int32_t id, BSTR* text, CvxProvider*)
{
    if (!text)
        return false;
    *text = nullptr;
    tq::wstring found;
    if (id < 0)
        found = ExplorerString(static_cast<UINT>(-static_cast<int64_t>(id)));
    else  // no explorer provider exists in this system: the framework's resource module
        found = tqLoadString(g_ResourceModule.load(), static_cast<UINT>(id));
    if (found.empty())
        return false;
    *text = NewBstr(found);
    return *text != nullptr;
}

HRESULT vxLoadItemIcon(CvxProvider*, int32_t id, HICON* icon)
{
    if (!icon)
        return E_POINTER;
    *icon = nullptr;
    if (id < 0) {
        const int32_t resource = static_cast<int32_t>((-static_cast<int64_t>(id)) & 0xFFFF);
        bool loaded = false;
        *icon = ModuleIcon(ExplorerModuleName(UserLanguage()), resource, &loaded);
        if (!*icon && !loaded && UserLanguage() != kEnglish)
            *icon = ModuleIcon(u"TqVexRes.dll", resource, nullptr);
        if (!*icon)
            *icon = ModuleIcon(u"VxVex.dll", resource, nullptr);
    } else {
        vxwLoadFrameworkIcon(id, kSmallIcon, icon);
    }
    return *icon ? S_OK : E_NOTIMPL;
}

bool FillMenuItemDescription(vxwMenuEntryRecord* description, uint32_t addFlags, MenuItemDesc** pending,
                             uint32_t* counter, CvxProvider* provider)
{
    const MenuItemDesc& item = **pending;
    if ((addFlags & VX_ADD_FOR_OTHER) && (item.Flags & VX_ITEM_NOT_FOR_OTHER))
        return false;

    std::memset(description, 0, sizeof *description);
    description->FieldMask = 0x4C;
    description->Key = item.Key;
    if (!IsNullKey(item.Key)) {
        description->FieldMask |= VXW_MENU_FIELD_STYLE;
        description->Style = 2;
    }

    if (!item.Text.empty()) {
        description->Text = NewBstr(item.Text);
        description->FieldMask |= VXW_MENU_FIELD_TEXT;
    } else if (item.TextID != VX_NO_RESOURCE) {
        vxLoadItemText(static_cast<int32_t>(item.TextID), &description->Text, provider);
        description->FieldMask |= VXW_MENU_FIELD_TEXT;
    }

    description->Kind = item.Kind;

    if (item.Icon) {
        description->SmallIcon = item.Icon;
        description->FieldMask |= VXW_MENU_FIELD_ICONS;
    } else if (item.IconID != VX_NO_RESOURCE) {
        vxLoadItemIcon(provider, static_cast<int32_t>(item.IconID), &description->SmallIcon);
        description->FieldMask |= VXW_MENU_FIELD_ICONS;
    }

    description->Parent = item.Parent;
    if (!IsNullKey(item.Parent)) {
        description->FieldMask |= VXW_MENU_FIELD_PARENT;
        description->Position = item.Position;
    } else {
        description->Position = item.Position + (counter ? *counter : 0);
        if (counter)
            ++*counter;
    }

    if (!item.HelpText.empty()) {
        description->HelpText = NewBstr(item.HelpText);
        description->FieldMask |= VXW_MENU_FIELD_HELP;
    } else if (item.HelpID != VX_NO_RESOURCE) {
        vxLoadItemText(static_cast<int32_t>(item.HelpID), &description->HelpText, provider);
        description->FieldMask |= VXW_MENU_FIELD_HELP;
    }

    if (item.PlacementKind != 0) {
        description->FieldMask |= VXW_MENU_FIELD_PLACEMENT;
        description->PlacementKind = item.PlacementKind;
        description->Weight = item.PlacementValue;
    }
    return true;
}

void AddMenuItem(uint32_t addFlags, MenuItemDesc** pending, IUnknown* sink, uint32_t* counter, CvxProvider* provider)
{
    if (!pending || !*pending)
        return;
    vxwMenuEntryRecord description;
    if (FillMenuItemDescription(&description, addFlags, pending, counter, provider)) {
        if (sink) {
            CtqComPtr<IvxHostMenuItemSink> menu;
            CtqComPtr<IvxHostToolbarItemSink> toolbar;
            CtqComPtr<IvxHostBlockMenuItemSink> block;
            if (SUCCEEDED(sink->QueryInterface(tq::uuidof<IvxHostMenuItemSink>(), reinterpret_cast<void**>(&menu.p))) && menu)
                menu->AddItem(&description);
            else if (SUCCEEDED(sink->QueryInterface(tq::uuidof<IvxHostToolbarItemSink>(),
                                                    reinterpret_cast<void**>(&toolbar.p))) && toolbar)
                toolbar->AddItem(&description);
            else if (SUCCEEDED(sink->QueryInterface(tq::uuidof<IvxHostBlockMenuItemSink>(),
                                                    reinterpret_cast<void**>(&block.p))) && block)
                block->AddItem(&description);
        }
        SysFreeString(description.Text);
        SysFreeString(description.HelpText);
    }
    *pending = nullptr;
}

CvxInsertionPoint::CvxInsertionPoint(IUnknown* sink, bool toolbar)
{
    if (!sink)
        return;
    if (toolbar)
        sink->QueryInterface(tq::uuidof<IvxHostToolbarItemSink>(), reinterpret_cast<void**>(&m_Toolbar.p));
    else
        sink->QueryInterface(tq::uuidof<IvxHostMenuItemSink>(), reinterpret_cast<void**>(&m_Menu.p));
}

CvxInsertionPoint::~CvxInsertionPoint()
{
    Leave();
}

void CvxInsertionPoint::Enter(const vxwCommandKey& parent)
{
    if (m_Entered)
        return;
    m_Previous = {};
    if (m_Menu)
        m_Menu->SetCurrentParent(&parent, &m_Previous);
    else if (m_Toolbar)
        m_Toolbar->SetCurrentParent(&parent, &m_Previous);
    else
        return;
    m_Entered = true;
}

void CvxInsertionPoint::Leave()
{
    if (!m_Entered)
        return;
    m_Entered = false;
    if (m_Menu)
        m_Menu->SetCurrentParent(&m_Previous, nullptr);
    else if (m_Toolbar)
        m_Toolbar->SetCurrentParent(&m_Previous, nullptr);
}

HRESULT CvxItemUISimple::MenuAddItems(uint32_t flags, IUnknown* sink)
{
    uint32_t counter = 0;
    return MenuBuilder(flags, sink, &counter);
}

HRESULT CvxItemUISimple::PopupMenuAddItems(uint32_t flags, IUnknown* sink)
{
    uint32_t counter = 0;
    return PopupMenuBuilder(flags, sink, &counter);
}

HRESULT CvxItemUISimple::ToolbarAddItems(uint32_t flags, IUnknown* sink)
{
    uint32_t counter = 0;
    return ToolbarBuilder(flags, sink, &counter);
}

HRESULT CvxItemUISimple::MenuBuilder(uint32_t, IUnknown*, uint32_t*)
{
    return CvxCommand::NotHandled();
}

HRESULT CvxItemUISimple::PopupMenuBuilder(uint32_t, IUnknown*, uint32_t*)
{
    return CvxCommand::NotHandled();
}

HRESULT CvxItemUISimple::ToolbarBuilder(uint32_t, IUnknown*, uint32_t*)
{
    return CvxCommand::NotHandled();
}

HRESULT vxBuildPluginItems(CvxItemBuilder kind, IUnknown* plugin, uint32_t flags, IUnknown* sink, uint32_t* counter,
                           CvxProvider* provider)
{
    CvxInsertionPoint point(sink, kind == CvxItemBuilder::Toolbar);
    // The builder's own pending record: these items add none of their own, so nothing is written
    // before or after the plug-in's contribution.
    MenuItemDesc* pending = nullptr;
    AddMenuItem(flags, &pending, sink, counter, provider);
    if (plugin && point.Available()) {
        const uint32_t contributed = flags | VX_ADD_CONTRIBUTED;
        switch (kind) {
        case CvxItemBuilder::Menu: {
            CtqComPtr<IvxMenu> menu;
            if (SUCCEEDED(plugin->QueryInterface(tq::uuidof<IvxMenu>(), reinterpret_cast<void**>(&menu.p))) && menu) {
                point.Enter({});
                menu->MenuAddItems(contributed, sink);
                point.Leave();
            }
            break;
        }
        case CvxItemBuilder::PopupMenu: {
            CtqComPtr<IvxPopupMenu> popup;
            if (SUCCEEDED(plugin->QueryInterface(tq::uuidof<IvxPopupMenu>(), reinterpret_cast<void**>(&popup.p))) &&
                popup) {
                point.Enter({});
                popup->PopupMenuAddItems(contributed, sink);
                point.Leave();
            }
            break;
        }
        case CvxItemBuilder::Toolbar: {
            CtqComPtr<IvxToolbar> toolbar;
            if (SUCCEEDED(plugin->QueryInterface(tq::uuidof<IvxToolbar>(), reinterpret_cast<void**>(&toolbar.p))) &&
                toolbar) {
                point.Enter({});
                toolbar->ToolbarAddItems(contributed, sink);
                point.Leave();
            }
            break;
        }
        }
    }
    AddMenuItem(flags, &pending, sink, counter, provider);
    return CvxCommand::NotHandled();
}
