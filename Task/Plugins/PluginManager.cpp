// The plug-in manager: its life cycle, its statics, the built-in tables of Init, and the slots of
// its two interfaces (the icon slots are in Task/Plugins/Icons.cpp).
#include <Task/Plugins/PluginManager.h>

#include <objbase.h>
#include <tq/hresult.h>

#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/ECodeGenerator.h>
#include <Task/Plugins/PluginModule.h>
#include <Task/Core/Language.h>
#include <Task/Core/ServiceExports.h>
#include <Task/Core/ValidUnknowns.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

TQ_DEFINE_GUID(kInsertBlockRootCommand, "8CD4D50D-A63D-4C8B-8F93-5E5C4044B735");
TQ_DEFINE_GUID(kToolMenuCommand, "6BA19368-BE41-4606-AB33-922B72A60E38");
TQ_DEFINE_GUID(kBuiltInPackage2, "4050B054-25D9-42C8-9B8D-A1C218F78A2B");
TQ_DEFINE_GUID(kBuiltInPackage3, "8FFE33C3-EF67-4ABB-840A-794A18C1C691");
TQ_DEFINE_GUID(kBuiltInPackage4, "FF6DAC99-4177-405B-839E-9B4DF3C6C2A1");

constexpr UINT kImageListFlags = ILC_COLOR32 | ILC_MASK;
constexpr int kDefaultIcon = 4008;

// Texts of the language resource module.
constexpr UINT kInsertMenuText = 71;
constexpr UINT kToolMenuText = 68;
constexpr UINT kToolMenuHelp = 119;
constexpr UINT kToolMenuPathKey = 41;

tq::wstring ResourceText(UINT id)
{
    return tqLoadString(g_ResourceModule, id);
}

BSTR NewBstr(const tq::wstring& text)
{
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

void FreeEntries(std::vector<vxwMenuEntryRecord*>& entries)
{
    for (vxwMenuEntryRecord* entry : entries)
        vxwFreeMenuEntry(entry);
    entries.clear();
}

// Two pointers name the same object when both are null, or both answer IUnknown with the same
// pointer; a null and a non-null pointer, or a failed query, are different.
bool SameObject(IUnknown* a, IUnknown* b)
{
    if (!a && !b)
        return true;
    if (!a || !b)
        return false;
    IUnknown* ua = nullptr;
    IUnknown* ub = nullptr;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
    const bool same = ua && ub && ua == ub;
    if (ua)
        ua->Release();
    if (ub)
        ub->Release();
    return same;
}

IUnknown* Referenced(IUnknown* p)
{
    if (p)
        p->AddRef();
    return p;
}

}  // namespace

CvxwPluginManager* CvxwPluginManager::s_GlobalManager = nullptr;
CvxwPluginManager* CvxwPluginManager::s_ConstructingManager = nullptr;
DWORD CvxwPluginManager::s_ConstructingThread = 0;
IUnknown* CvxwPluginManager::s_ServerSite = nullptr;
IUnknown* CvxwPluginManager::s_NetMgr = nullptr;

vxwMenuEntryRecord* vxwNewMenuEntry()
{
    return new vxwMenuEntryRecord{};
}

void vxwFreeMenuEntry(vxwMenuEntryRecord* entry)
{
    if (!entry)
        return;
    SysFreeString(entry->Text);
    SysFreeString(entry->HelpText);
    delete entry;
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

CvxwPluginManager::CvxwPluginManager()
{
    m_SmallImageList = ImageList_Create(16, 16, kImageListFlags, 10, 10);
    m_CompositeImageList = ImageList_Create(16, 16, kImageListFlags, 10, 10);
    m_LargeImageList = ImageList_Create(32, 32, kImageListFlags, 10, 10);

    // Shared icons; from Vista on, older common controls need the colours mapped.
    m_IconLoadFlags = LR_SHARED;
    if (tqIsWindowsVistaOrLater() && !vxwIsCommonControls6OrLater())
        m_IconLoadFlags = LR_SHARED | LR_LOADMAP3DCOLORS | LR_VGACOLOR;

    // The framework's default icon takes index 0 in the small, large and composite lists.
    HICON small = nullptr;
    HICON large = nullptr;
    if (g_ResourceModule) {
        small = static_cast<HICON>(
            LoadImageW(g_ResourceModule, MAKEINTRESOURCEW(kDefaultIcon), IMAGE_ICON, 16, 16, m_IconLoadFlags));
        large = static_cast<HICON>(
            LoadImageW(g_ResourceModule, MAKEINTRESOURCEW(kDefaultIcon), IMAGE_ICON, 32, 32, m_IconLoadFlags));
    }
    int32_t index = -1;
    GetImageListIndex(small, large, &index);
    GetCompositeImageIndex(&small, &large, 1, &index);
}

CvxwPluginManager::~CvxwPluginManager()
{
    ImageList_Destroy(m_SmallImageList);
    ImageList_Destroy(m_CompositeImageList);
    ImageList_Destroy(m_LargeImageList);
    m_SmallImageList = m_CompositeImageList = m_LargeImageList = nullptr;

    FreeEntries(m_BlockMenuEntries);
    FreeEntries(m_MyStepsMenuEntries);
    FreeEntries(m_ToolMenuEntries);
    FreeEntries(m_CodeGeneratorMenuEntries);
    for (auto& entry : m_ToolInstanceCommands)
        vxwFreeMenuEntry(entry.second.Entry);
    m_ToolInstanceCommands.clear();
    m_BlockMenuPathMap.clear();
    m_ToolMenuPathMap.clear();
    m_MyStepsMenuPathMap.clear();

    // Preferences and user options go before the descriptors and modules: their objects may come
    // from plug-ins, which must not be called once their module is gone.
    for (const auto& application : m_UserPreferences)
        SaveUserPreferences(application.first);
    m_UserPreferences.clear();
    m_UserOptions.clear();

    for (CvxwECodeGenerator* generator : m_CodeGenerators)
        delete generator;
    m_CodeGenerators.clear();
    // Personalities hold plug-in objects: they go before the modules.
    ReleaseAppPersonalities();
    // User-defined steps: the list's references, then the descriptors' (a step is in both).
    ReleaseMySteps();
    // A descriptor that someone still holds outlives the manager: it keeps no pointer into a
    // module (neither the record nor the plug-in's objects, whose code is unloaded below).
    for (CvxwEBaseInfo* info : m_InfoList)
        if (info) {
            info->m_Module = nullptr;
            info->Finalize();
            static_cast<IvxwBaseInfo*>(info)->Release();
        }
    m_InfoList.clear();
    m_SubclassIndex.clear();
    SetPendingInfo(nullptr);

    for (CvxwPluginModule* module : m_Modules)
        delete module;
    m_Modules.clear();

    const size_t valid = vxwGetValidUnknownCount();
    VXW_ASSERT_EXPR_FMT(u"g_ValidUnknowns.size() == 0", valid == 0, u"%d Valid unknowns were not cleaned up",
                        static_cast<int>(valid));
    // A manager of a failed creation attempt was never published.
    VXW_ASSERT_EXPR(u"s_GlobalManager == this", !s_GlobalManager || s_GlobalManager == this,
                    u"There can be only 1 plugin manager.");
    if (s_GlobalManager == this)
        __atomic_store_n(&s_GlobalManager, nullptr, __ATOMIC_RELEASE);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

CvxwPluginManager* CvxwPluginManager::ConstructingOnThisThread()
{
    if (__atomic_load_n(&s_ConstructingThread, __ATOMIC_ACQUIRE) == GetCurrentThreadId())
        return s_ConstructingManager;
    return nullptr;
}

CvxwPluginManager* CvxwPluginManager::GetManagerOrConstructing()
{
    if (CvxwPluginManager* constructing = ConstructingOnThisThread())
        return constructing;
    return GetManager(true);
}

CvxwPluginManager* CvxwPluginManager::GetManager(bool create)
{
    if (CvxwPluginManager* manager = __atomic_load_n(&s_GlobalManager, __ATOMIC_ACQUIRE))
        return manager;
    if (!create)
        return nullptr;
    // Inside the initialisation (a plug-in asking for the manager from its vxwRegister) the
    // manager is the one under construction: building a second one would start over.
    if (CvxwPluginManager* constructing = ConstructingOnThisThread())
        return constructing;

    CtqSingleLock lock(vxwGetPluginManagerLock());
    static const char16_t* const failures[] = {
        u"Failure loading plugin manager",
        u"Failure creating plugin manager not from cache",
        u"Failure creating plugin manager with no plugins",
    };
    // With the plug-in cache, then without it, then with no plug-ins at all.
    for (int attempt = 0; attempt < 3 && !s_GlobalManager; ++attempt) {
        CTQComObject<CvxwPluginManager>* manager = nullptr;
        try {
            const HRESULT hr = CTQComObject<CvxwPluginManager>::CreateInstance(&manager);
            if (FAILED(hr))
                tq::ThrowHr(hr);
            // The process's reference, given up only by DestroyManager.
            manager->AddRef();
            if (attempt < 2) {
                s_ConstructingManager = manager;
                __atomic_store_n(&s_ConstructingThread, GetCurrentThreadId(), __ATOMIC_RELEASE);
                manager->Init(attempt == 0);
            }
            __atomic_store_n(&s_GlobalManager, static_cast<CvxwPluginManager*>(manager), __ATOMIC_RELEASE);
            __atomic_store_n(&s_ConstructingThread, DWORD(0), __ATOMIC_RELEASE);
            s_ConstructingManager = nullptr;
        } catch (...) {
            VXW_FAILURE(failures[attempt]);
            __atomic_store_n(&s_ConstructingThread, DWORD(0), __ATOMIC_RELEASE);
            s_ConstructingManager = nullptr;
            __atomic_store_n(&s_GlobalManager, static_cast<CvxwPluginManager*>(nullptr), __ATOMIC_RELEASE);
            // Nothing else holds the failed attempt's manager: it is destroyed, not left behind.
            delete manager;
        }
    }
    // Repainting the standalone application's initialise dialog comes with the standalone
    // application.
    return s_GlobalManager;
}

void CvxwPluginManager::DestroyManager()
{
    CtqSingleLock lock(vxwGetPluginManagerLock());
    CvxwPluginManager* manager = s_GlobalManager;
    if (!manager)
        return;
    manager->SaveMySteps();
    if (manager->m_ModulesLoaded || manager->m_ListsPruned) {
        manager->SaveCache();
        manager->m_ModulesLoaded = false;
        manager->m_ListsPruned = false;
    }
    VXW_ASSERT_EXPR(u"s_GlobalManager->m_lRefs == 1", manager->RefCount() == 1,
                    u"Plugin manager being destroyed with outstanding references.");
    // Whatever its count: the framework's clean-up ends the registry here.
    delete manager;
    __atomic_store_n(&s_GlobalManager, static_cast<CvxwPluginManager*>(nullptr), __ATOMIC_RELEASE);
}

void CvxwPluginManager::StaticSetServerSite(IUnknown* site)
{
    CtqSingleLock lock(vxwGetHostSiteLock());
    VXW_ASSERT_EXPR(u"!site || !s_ServerSite || s_ServerSite == site",
                    !site || !s_ServerSite || SameObject(s_ServerSite, site), u"Multiple Server Sites.");
    IUnknown* old = s_ServerSite;
    s_ServerSite = Referenced(site);
    if (old)
        old->Release();
}

void CvxwPluginManager::StaticSetNetManager(IUnknown* mgr)
{
    CtqSingleLock lock(vxwGetHostSiteLock());
    VXW_ASSERT_EXPR(u"!mgr || !s_NetMgr || s_NetMgr == mgr", !mgr || !s_NetMgr || SameObject(s_NetMgr, mgr),
                    u"Multiple NET Mgrs.");
    IUnknown* old = s_NetMgr;
    s_NetMgr = Referenced(mgr);
    if (old)
        old->Release();
}

IUnknown* CvxwPluginManager::StaticGetServerSite()
{
    CtqSingleLock lock(vxwGetHostSiteLock());
    return Referenced(s_ServerSite);
}

IUnknown* CvxwPluginManager::StaticGetNetManager()
{
    CtqSingleLock lock(vxwGetHostSiteLock());
    return Referenced(s_NetMgr);
}

// ---------------------------------------------------------------------------------------------
// Init

bool CvxwPluginManager::IsBuiltInPackage(const GUID& package)
{
    return IsEqualGUID(package, GUID_vxwDefaultPackage) || IsEqualGUID(package, kBuiltInPackage2) ||
           IsEqualGUID(package, kBuiltInPackage3) || IsEqualGUID(package, kBuiltInPackage4);
}

void CvxwPluginManager::AddBuiltInPackage(const GUID& package, UINT company, UINT description, UINT name)
{
    CtqComPtr<CvxwPackageInfo> info;
    info.Attach(tqCreateObject<CvxwPackageInfo>());
    info->PackageID = package;
    info->FilterID = package;
    info->CompanyName = ResourceText(company);
    info->Description = ResourceText(description);
    info->Name = ResourceText(name);
    m_Packages[package] = std::move(info);
}

void CvxwPluginManager::Init(bool useCache)
{
    vxwMenuEntryRecord* root = vxwNewMenuEntry();
    root->FieldMask = VXW_MENU_MASK_COMMAND & ~VXW_MENU_FIELD_PARENT;
    root->Key.Guid = kInsertBlockRootCommand;
    root->Text = NewBstr(ResourceText(kInsertMenuText));
    root->Style = 2;
    root->Kind = VXW_MENU_KIND_SUBMENU;
    root->HelpText = SysAllocString(u"Inserts an item");
    root->PlacementKind = 3;
    root->Weight = -400;
    m_BlockMenuEntries.push_back(root);
    m_BlockMenuPathMap.emplace(tqBstrToWString(root->Text), root);

    vxwMenuEntryRecord* toolRoot = vxwNewMenuEntry();
    toolRoot->FieldMask = VXW_MENU_MASK_COMMAND & ~VXW_MENU_FIELD_PARENT;
    toolRoot->Key.Guid = kToolMenuCommand;
    toolRoot->Text = NewBstr(ResourceText(kToolMenuText));
    toolRoot->Style = 2;
    toolRoot->Kind = VXW_MENU_KIND_SUBMENU;
    toolRoot->HelpText = NewBstr(ResourceText(kToolMenuHelp));
    m_ToolMenuEntries.push_back(toolRoot);
    m_ToolMenuPathMap.emplace(ResourceText(kToolMenuPathKey), toolRoot);

    AddBuiltInPackage(GUID_vxwDefaultPackage, 120, 121, 121);
    AddBuiltInPackage(kBuiltInPackage2, 173, 174, 175);
    AddBuiltInPackage(kBuiltInPackage3, 173, 177, 178);
    AddBuiltInPackage(kBuiltInPackage4, 173, 217, 219);

    if (useCache)
        LoadCache();
    LoadPlugins();
}

// ---------------------------------------------------------------------------------------------
// Lookups

STDMETHODIMP CvxwPluginManager::GetPackages(IvxwPackageInfo*** packages, ULONG* count)
{
    if (!packages || !count)
        return E_POINTER;
    *packages = nullptr;
    *count = static_cast<ULONG>(m_Packages.size());
    if (m_Packages.empty())
        return S_OK;
    auto** array = static_cast<IvxwPackageInfo**>(CoTaskMemAlloc(m_Packages.size() * sizeof(IvxwPackageInfo*)));
    if (!array) {
        *count = 0;
        return E_OUTOFMEMORY;
    }
    size_t i = 0;
    for (const auto& entry : m_Packages) {
        IvxwPackageInfo* info = nullptr;
        if (entry.second)
            entry.second->QueryInterface(IID_IvxwPackageInfo, reinterpret_cast<void**>(&info));
        array[i++] = info;
    }
    *packages = array;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The registration interface (the registration slots are in Task/Plugins/PluginRegistration.cpp).
// Application personalities are in Task/Plugins/EAppPersonality.cpp. The server site is the manager's
// static.

STDMETHODIMP CvxwPluginManager::Placeholder7() { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::GetServerSite(IUnknown** site)
{
    if (!site)
        return E_POINTER;
    *site = StaticGetServerSite();
    return *site ? S_OK : S_FALSE;
}
STDMETHODIMP CvxwPluginManager::Placeholder16() { return E_NOTIMPL; }

// ---------------------------------------------------------------------------------------------
// The lookup interface: the type lookups, descriptor arrays, subclass questions and user options
// are in Task/Plugins/PluginLookup.cpp, the insert-block menus in Task/Plugins/HostMenus.cpp, style creation in
// Task/Plugins/StyleLookup.cpp, the preferences in Task/Plugins/UserPreferences.cpp, My Steps in Task/Plugins/MySteps.cpp.
// The placeholders have no meaning and answer E_NOTIMPL for good.

#define VXW_NO_MEANING(method) \
    STDMETHODIMP CvxwPluginManager::method() { return E_NOTIMPL; }
VXW_NO_MEANING(Placeholder3)
VXW_NO_MEANING(Placeholder5)
VXW_NO_MEANING(Placeholder6)
VXW_NO_MEANING(Placeholder8)
VXW_NO_MEANING(Placeholder9)
VXW_NO_MEANING(Placeholder10)
VXW_NO_MEANING(Placeholder15)
VXW_NO_MEANING(Placeholder17)
VXW_NO_MEANING(Placeholder20)
VXW_NO_MEANING(Placeholder27)
VXW_NO_MEANING(Placeholder38)
VXW_NO_MEANING(Placeholder39)
VXW_NO_MEANING(Placeholder45)
VXW_NO_MEANING(Placeholder47)
VXW_NO_MEANING(Placeholder48)
VXW_NO_MEANING(Placeholder49)
VXW_NO_MEANING(Placeholder50)
VXW_NO_MEANING(Placeholder51)
VXW_NO_MEANING(Placeholder52)
VXW_NO_MEANING(Placeholder54)
VXW_NO_MEANING(Placeholder56)
VXW_NO_MEANING(Placeholder67)
#undef VXW_NO_MEANING
