// The explorer item glue: item texts and icons, the conversion of a pending item record into the
// host's item description, the sinks' insertion points and the item-UI base.
#include <vxProvider/vxItemUISimple.h>

#include <cstring>

#include <Task/Core/Language.h>
#include <Task/Core/ServiceExports.h>
#include <Task/Core/StaticTables.h>
#include <Utility/vxwHelpers.h>

namespace {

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

// The explorer's resource modules, by the bare names they are loaded with.
enum ExplorerModule : size_t { kRes, kChs, kDeu, kFra, kJpn, kKor, kVex, kModuleCount };
constexpr const char16_t* kModuleNames[kModuleCount] = {
    u"TqVexRes.dll",    u"TqVexResChs.dll", u"TqVexResDeu.dll", u"TqVexResFra.dll",
    u"TqVexResJpn.dll", u"TqVexResKor.dll", u"VxVex.dll",
};

// The modules loaded so far. A handle stays until the library unloads, because the shared icons
// the host holds come from it; a module that failed to load is not remembered, so it is tried
// again on the next call. Frames on several threads build their menus at once, hence the lock.
struct ExplorerModules {
    Bramble::CtqCS lock;
    HMODULE handles[kModuleCount] = {};

    // Taken out under the lock, so that no reader still uses them, and freed after it: the loader
    // is never called with the lock held.
    void FreeAll()
    {
        HMODULE taken[kModuleCount] = {};
        {
            CtqSingleLock guard(lock);
            for (size_t i = 0; i < kModuleCount; ++i) {
                taken[i] = handles[i];
                handles[i] = nullptr;
            }
        }
        for (HMODULE handle : taken)
            if (handle)
                FreeLibrary(handle);
    }
};
CvxwStatic<ExplorerModules> g_ExplorerModules;

// The explorer's resource module of the user's language.
ExplorerModule LanguageModule(LANGID language)
{
    switch (language) {
    case 0x04: return kChs;
    case 0x07: return kDeu;
    case 0x0C: return kFra;
    case 0x11: return kJpn;
    case 0x12: return kKor;
    default: return kRes;
    }
}

// Calls use with the kept handle of the module, loading it first when none is kept; false (use not
// called) when the module cannot be loaded. The loader is not called under the lock; use is, so
// that a concurrent release of the handles cannot pull the module from under it.
template <class Use>
bool WithModule(ExplorerModule which, Use use)
{
    if (!g_ExplorerModules.IsBuilt())  // outside the library's lifetime: nothing is loaded
        return false;
    ExplorerModules& modules = g_ExplorerModules.Get();
    {
        CtqSingleLock guard(modules.lock);
        if (modules.handles[which]) {
            use(modules.handles[which]);
            return true;
        }
    }
    HMODULE loaded = LoadLibraryW(reinterpret_cast<LPCWSTR>(kModuleNames[which]));
    if (!loaded)
        return false;
    bool spare = false;
    {
        CtqSingleLock guard(modules.lock);
        spare = modules.handles[which] != nullptr;  // another thread kept it meanwhile
        if (!spare)
            modules.handles[which] = loaded;
        use(modules.handles[which]);
    }
    if (spare)
        FreeLibrary(loaded);
    return true;
}

// String resource id of the module (at most 1024 characters); empty when either is missing.
tq::wstring ModuleString(ExplorerModule which, UINT id, bool* loaded)
{
    tq::wstring text;
    const bool found = WithModule(which, [&](HMODULE module) {
        WCHAR buffer[1025] = {};
        const int length = LoadStringW(module, id, buffer, 1025);
        if (length > 0)
            text.assign(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(length));
    });
    if (loaded)
        *loaded = found;
    return text;
}

tq::wstring ExplorerString(UINT id)
{
    const LANGID language = UserLanguage();
    bool loaded = false;
    tq::wstring text = ModuleString(LanguageModule(language), id, &loaded);
    if (!loaded && language != kEnglish)
        text = ModuleString(kRes, id, nullptr);
    if (text.empty())
        text = ModuleString(kVex, id, nullptr);
    return text;
}

// Icon resource id of the module, shared: it belongs to the module, which stays loaded.
HICON ModuleIcon(ExplorerModule which, int32_t id, bool* loaded)
{
    HICON icon = nullptr;
    const bool found = WithModule(which, [&](HMODULE module) {
        vxwLoadIconFromModule(module, id, GetSystemMetrics(SM_CXSMICON), &icon);
    });
    if (loaded)
        *loaded = found;
    return icon;
}

BSTR NewBstr(const tq::wstring& text)
{
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
}

}  // namespace

void vxBuildExplorerModules()
{
    g_ExplorerModules.Construct();
}

void vxDestroyExplorerModules()
{
    if (!g_ExplorerModules.IsBuilt())
        return;
    g_ExplorerModules->FreeAll();
    g_ExplorerModules.Destroy();
}

void vxFreeExplorerModules()
{
    if (g_ExplorerModules.IsBuilt())
        g_ExplorerModules->FreeAll();
}

bool vxLoadItemText(int32_t id, BSTR* text, CvxProvider*)
{
    if (!text)
        return false;
    *text = nullptr;
    if (id >= 0) {
        // No explorer provider exists in this system: the framework's resource module, read in
        // place (every menu build loads each item's texts again).
        const WCHAR* inPlace = nullptr;
        const int length = LoadStringW(g_ResourceModule.load(), static_cast<UINT>(id),
                                       reinterpret_cast<LPWSTR>(&inPlace), 0);
        if (length <= 0 || !inPlace)
            return false;
        *text = SysAllocStringLen(inPlace, static_cast<UINT>(length));
        return *text != nullptr;
    }
    const tq::wstring found = ExplorerString(static_cast<UINT>(-static_cast<int64_t>(id)));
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
        const LANGID language = UserLanguage();
        bool loaded = false;
        *icon = ModuleIcon(LanguageModule(language), resource, &loaded);
        if (!*icon && !loaded && language != kEnglish)
            *icon = ModuleIcon(kRes, resource, nullptr);
        if (!*icon)
            *icon = ModuleIcon(kVex, resource, nullptr);
    } else {
        vxwLoadFrameworkIcon(id, GetSystemMetrics(SM_CXSMICON), icon);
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
