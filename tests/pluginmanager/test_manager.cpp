// The plug-in manager's life cycle, its tables after Init, its interface map and its statics.
#include <tqsim/tqsim.h>

#include <Task/Workspace/TaskManager.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Core/ServiceExports.h>
#include <Task/Core/Language.h>
#include <Task/Core/ValidUnknowns.h>
#include <Utility/tqUtilities.h>

#include "kit/fixture.h"

namespace {

using namespace tqkit;

// The expected keys of the two menu roots are spelled out again here, so a changed key in the
// manager fails the test.
constexpr GUID kInsertRoot = tq::MakeGuid("8CD4D50D-A63D-4C8B-8F93-5E5C4044B735");
constexpr GUID kToolRoot = tq::MakeGuid("6BA19368-BE41-4606-AB33-922B72A60E38");
// Serves only the destruction-order test, as the descriptor's type and as both GUID keys of the
// preference map.
constexpr GUID kBlock = tq::MakeGuid("7D2B0000-0000-4000-8000-00000000B10C");

class ManagerLife : public PluginKitTest {};

// Copies the text and leaves the BSTR with its owner, so it suits the fields of live menu records.
// The length comes from the BSTR's own prefix, which keeps embedded zeros, and a null BSTR reads
// as an empty string.
tq::wstring Str(BSTR text)
{
    return text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
}

// The image list count is compared because a built manager owns such lists, so an unchanged count
// shows that the query did not construct one and throw it away.
TEST_F(ManagerLife, GetManagerWithoutCreateBuildsNothing)
{
    const uint64_t lists = tqsim::LiveImageLists();
    EXPECT_EQ(CvxwPluginManager::GetManager(false), nullptr);
    EXPECT_EQ(tqsim::LiveImageLists(), lists);
    CvxwPluginManager::DestroyManager();  // nothing to destroy
    EXPECT_EQ(CvxwPluginManager::GetManager(false), nullptr);
}

TEST_F(ManagerLife, InitEntersTheMenuRootsAndTheFourBuiltInPackages)
{
    CvxwPluginManager* manager = Manager();
    EXPECT_EQ(CvxwPluginManager::GetManager(false), manager);
    EXPECT_EQ(CvxwPluginManager::GetManager(true), manager);

    // The size check must be fatal, since the next statement indexes the first entry.
    ASSERT_EQ(manager->m_BlockMenuEntries.size(), 1u);
    const vxwMenuEntryRecord& root = *manager->m_BlockMenuEntries[0];
    EXPECT_EQ(root.FieldMask, 0x11DFu);
    EXPECT_EQ(root.Key.Guid, kInsertRoot);
    EXPECT_EQ(root.Key.ID, 0u);
    EXPECT_EQ(U8(Str(root.Text)), "Insert");
    EXPECT_EQ(root.Style, 2u);
    EXPECT_EQ(root.Kind, 2u);
    EXPECT_EQ(U8(Str(root.HelpText)), "Inserts an item");
    EXPECT_EQ(root.PlacementKind, 3u);
    EXPECT_EQ(root.Weight, -400);
    EXPECT_EQ(root.SmallIcon, nullptr);
    EXPECT_EQ(root.Parent.Guid, GUID_NULL);
    ASSERT_EQ(manager->m_BlockMenuPathMap.size(), 1u);
    EXPECT_EQ(U8(manager->m_BlockMenuPathMap.begin()->first), "Insert");
    // The path map points at the very record held in m_BlockMenuEntries, not at a copy, so its
    // pointers are good only as long as that record lives.
    EXPECT_EQ(manager->m_BlockMenuPathMap.begin()->second, &root);

    ASSERT_EQ(manager->m_ToolMenuEntries.size(), 1u);
    const vxwMenuEntryRecord& tools = *manager->m_ToolMenuEntries[0];
    EXPECT_EQ(tools.FieldMask, 0x11DFu);
    EXPECT_EQ(tools.Key.Guid, kToolRoot);
    EXPECT_EQ(U8(Str(tools.Text)), "Tools");
    EXPECT_EQ(U8(Str(tools.HelpText)), "Opens a tool");
    EXPECT_EQ(tools.PlacementKind, 0u);
    EXPECT_EQ(tools.Weight, 0);
    ASSERT_EQ(manager->m_ToolMenuPathMap.size(), 1u);
    EXPECT_EQ(U8(manager->m_ToolMenuPathMap.begin()->first), "Tools");

    // The built-in packages, in GUID order, with the language module's texts.
    struct Expected {
        GUID id;
        const char* company;
        const char* description;
        const char* name;
    } expected[] = {
        {tq::MakeGuid("4050B054-25D9-42C8-9B8D-A1C218F78A2B"), "Quorvane", "Steps built into the framework.", "Core Steps"},
        {tq::MakeGuid("51A665D4-75CD-4443-955B-F093E243AF02"), "Quorvane", "General Steps", "General Steps"},
        {tq::MakeGuid("8FFE33C3-EF67-4ABB-840A-794A18C1C691"), "Quorvane", "Data types built into the framework.", "Core Data"},
        {tq::MakeGuid("FF6DAC99-4177-405B-839E-9B4DF3C6C2A1"), "Quorvane", "Tools built into the framework.", "Core Tools"},
    };
    // GetPackages hands over an array allocated with CoTaskMemAlloc whose elements each carry a
    // reference. The loop therefore releases every element, and the array itself is freed once
    // after it.
    IvxwPackageInfo** packages = nullptr;
    ULONG count = 0;
    ASSERT_EQ(manager->GetPackages(&packages, &count), S_OK);
    // Fatal, because the loop indexes expected, which has exactly four rows, with the returned
    // count.
    ASSERT_EQ(count, 4u);
    for (ULONG i = 0; i < count; ++i) {
        // All packages go through the same statements, so the trace adds the name of the failing
        // one to the message.
        SCOPED_TRACE(expected[i].name);
        GUID id = GUID_NULL;
        packages[i]->GetPackageID(&id);
        EXPECT_EQ(id, expected[i].id);
        BSTR text = nullptr;
        packages[i]->GetCompanyName(&text);
        EXPECT_EQ(U8(TakeBstr(text)), expected[i].company);
        packages[i]->GetDescription(&text);
        EXPECT_EQ(U8(TakeBstr(text)), expected[i].description);
        packages[i]->GetName(&text);
        EXPECT_EQ(U8(TakeBstr(text)), expected[i].name);
        packages[i]->GetURL(&text);
        EXPECT_EQ(U8(TakeBstr(text)), "");
        vxwVersion v{};
        packages[i]->GetPackageVersion(&v);
        EXPECT_EQ(v, (vxwVersion{1, 0, 0}));
        packages[i]->GetMinCompatibleVersion(&v);
        EXPECT_EQ(v, (vxwVersion{1, 0, 0}));
        // Looks the package up again by the ID it just reported, which ties the enumerated objects
        // to the manager's own records. This pointer is used without a reference and is not
        // released.
        const CvxwPackageInfo* info = manager->GetPackageInfo(id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->FilterID, id);
        EXPECT_FALSE(info->m_Provisional);
        packages[i]->Release();
    }
    CoTaskMemFree(packages);

    // Nothing else: no modules, descriptors or flags.
    EXPECT_TRUE(manager->m_Modules.empty());
    EXPECT_TRUE(manager->m_InfoList.empty());
    EXPECT_TRUE(manager->m_TypeIDMap.empty());
    EXPECT_EQ(manager->m_NextID, 0u);
    EXPECT_FALSE(manager->m_Loading);
    EXPECT_FALSE(manager->m_ModulesLoaded);
    EXPECT_FALSE(manager->m_ListsPruned);
    EXPECT_EQ(manager->m_CurrentPackage, GUID_NULL);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ManagerLife, AManagerWithoutTheLanguageModuleHasEmptyTextsAndNoDefaultIcon)
{
    // Has to happen before the first Manager() call, because the texts and the default icon are
    // loaded while the manager is being built.
    g_ResourceModule = nullptr;
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(Str(manager->m_BlockMenuEntries[0]->Text), u"");
    // The help text is still there although the menu text above is empty, so it does not come from
    // the language module.
    EXPECT_EQ(U8(Str(manager->m_BlockMenuEntries[0]->HelpText)), "Inserts an item");
    EXPECT_EQ(manager->m_Packages.size(), 4u);
    for (const auto& package : manager->m_Packages)
        EXPECT_TRUE(package.second->Name.empty());
    EXPECT_EQ(ImageList_GetImageCount(manager->m_SmallImageList), 0);
    EXPECT_EQ(ImageList_GetImageCount(manager->m_CompositeImageList), 0);
    // Nothing was reported: a missing text is no failure.
    for (const tq::wstring& line : Reports())
        EXPECT_EQ(line.find(u"Failure"), tq::wstring::npos) << U8(line);
}

TEST_F(ManagerLife, TheInterfaceMapAnswersTheRegistrationAndTheLookupInterfaces)
{
    CvxwPluginManager* manager = Manager();
    IUnknown* identity = manager->GetUnknown();
    // The manager inherits several interfaces, each with its own IUnknown base, so the cast has to
    // name a path. COM requires one fixed identity pointer, and here it is the one reached through
    // IvxwHelper7.
    EXPECT_EQ(identity, static_cast<IUnknown*>(static_cast<IvxwHelper7*>(manager)));
    const IID* helpers[] = {&IID_IvxwHelper,  &IID_IvxwHelper2, &IID_IvxwHelper3, &IID_IvxwHelper4,
                            &IID_IvxwHelper5, &IID_IvxwHelper6, &IID_IvxwHelper7};
    // Every older registration interface is answered with the IvxwHelper7 pointer, which works
    // because the versions share the front of one vtable. The void pointer is compared so that a
    // wrongly adjusted address is noticed.
    for (const IID* iid : helpers) {
        void* p = nullptr;
        ASSERT_EQ(identity->QueryInterface(*iid, &p), S_OK);
        EXPECT_EQ(p, static_cast<IvxwHelper7*>(manager));
        static_cast<IUnknown*>(p)->Release();
    }
    const IID* lookups[] = {&IID_IvxwPluginManager,  &IID_IvxwPluginManager2, &IID_IvxwPluginManager3,
                            &IID_IvxwPluginManager4, &IID_IvxwPluginManager5, &IID_IvxwPluginManager6,
                            &IID_IvxwPluginManager7, &IID_IvxwPluginManager8};
    // The lookup interfaces sit on a different base, so the expected address is that of
    // IvxwPluginManager8. Each successful query adds a reference that is given back at once, or
    // the count check at the end of the test would fail.
    for (const IID* iid : lookups) {
        void* p = nullptr;
        ASSERT_EQ(identity->QueryInterface(*iid, &p), S_OK);
        EXPECT_EQ(p, static_cast<IvxwPluginManager8*>(manager));
        static_cast<IUnknown*>(p)->Release();
    }
    // The host's accessor hands out the first lookup interface with a reference.
    const ULONG before = manager->RefCount();
    IvxwPluginManager* lookup = nullptr;
    ASSERT_EQ(vxwGetPluginManager(&lookup), S_OK);
    EXPECT_EQ(lookup, static_cast<IvxwPluginManager*>(manager));
    EXPECT_EQ(manager->RefCount(), before + 1);
    // Asking the lookup side for IUnknown must lead back to the same identity pointer, whichever
    // interface the caller started from.
    IUnknown* back = nullptr;
    lookup->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back));
    EXPECT_EQ(back, identity);
    back->Release();
    lookup->Release();
    EXPECT_EQ(manager->RefCount(), 1u);  // the process's reference
}

TEST_F(ManagerLife, DestroyManagerDestroysWhatItOwnsAndAFreshManagerFollows)
{
    const uint64_t lists = tqsim::LiveImageLists();
    const uint64_t drawing = tqsim::LiveGdiObjects();
    CvxwPluginManager* first = Manager();
    // A manager owns three image lists, so the count rises by three here and must fall back to the
    // starting value after DestroyManager.
    EXPECT_EQ(tqsim::LiveImageLists(), lists + 3);
    CvxwPluginManager::DestroyManager();
    EXPECT_EQ(CvxwPluginManager::GetManager(false), nullptr);
    EXPECT_EQ(tqsim::LiveImageLists(), lists);
    EXPECT_EQ(tqsim::LiveGdiObjects(), drawing);
    EXPECT_TRUE(Problems().empty());

    // The new manager is judged by its contents and not by comparing it with first, since the
    // allocator may hand out the same address again.
    CvxwPluginManager* second = Manager();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_Packages.size(), 4u);
    (void)first;

    // The host's explicit cleanup does the same once nobody uses the library; with no manager it
    // does nothing.
    --vxwInUseCount();
    EXPECT_EQ(vxwCleanupPlugins(), S_OK);
    EXPECT_EQ(CvxwPluginManager::GetManager(false), nullptr);
    EXPECT_EQ(tqsim::LiveImageLists(), lists);
    EXPECT_EQ(vxwCleanupPlugins(), S_OK);
    ++vxwInUseCount();
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ManagerLife, DestroyingWithOutstandingReferencesIsReportedAndDoneAnyway)
{
    CvxwPluginManager* manager = Manager();
    // A raw pointer on purpose: a smart pointer would call Release at the end of the test, on a
    // manager that no longer exists. The reference it holds raises the count to 2, which triggers
    // the report.
    IvxwPluginManager* held = nullptr;
    vxwGetPluginManager(&held);
    ASSERT_NE(held, nullptr);
    // Read while the manager is alive, so its destruction shows as three lists fewer, in spite of
    // the outstanding reference.
    const uint64_t lists = tqsim::LiveImageLists();
    CvxwPluginManager::DestroyManager();
    EXPECT_TRUE(Reported(u"Assertion Failed - s_GlobalManager->m_lRefs == 1 - Plugin manager being destroyed with "
                         u"outstanding references."));
    EXPECT_EQ(CvxwPluginManager::GetManager(false), nullptr);
    EXPECT_EQ(tqsim::LiveImageLists(), lists - 3);
    (void)manager;  // destroyed: the reference is not given back
}

TEST_F(ManagerLife, TheDestructorReleasesPreferencesAndUserOptionsBeforeTheDescriptors)
{
    HMODULE module = LoadPlugin(InstallPlugin(u"KitAlpha.vxw"));
    CvxwPluginManager* manager = Manager();
    TypeDesc desc;
    desc.tag = "block";
    desc.type = kBlock;
    {
        auto info = Describe<CvxwEBlockInfo>(module, desc);
        // m_InfoList stores raw pointers, and the manager releases them when it is destroyed. This
        // reference is the one handed to the list; the local info gives back its own at the end of
        // the block, so the descriptor then lives through the list alone.
        Base(info.p)->AddRef();
        manager->m_InfoList.push_back(info.p);
    }
    manager->m_UserOptions[u"option"] = NamedInterfaceEntry{u"option", PlainObject(module, "option")};
    auto entry = std::make_unique<PreferenceEntry>();
    entry->Type = 3;
    entry->Object = PlainObject(module, "preference");
    // Preferences are nested by two GUIDs and then by name. The entry is moved in, so the
    // manager's map owns it and the object it refers to.
    manager->m_UserPreferences[kBlock][kBlock][u"name"] = std::move(entry);
    // Empties the call log, so that what is collected below stems from the destruction alone.
    ClearCalls();

    CvxwPluginManager::DestroyManager();
    std::vector<std::string> released;
    for (const Call& call : Calls())
        if (call.what == "released")
            released.push_back(call.object);
    // Comparing the whole list catches a missing, a repeated and a misplaced release. Preferences
    // must go first, then user options, then descriptors.
    EXPECT_EQ(released, (std::vector<std::string>{"preference", "option", "block"}));
    EXPECT_EQ(LiveObjects("KitAlpha.vxw"), 0);
    EXPECT_EQ(vxwGetValidUnknownCount(), 0u);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ManagerLife, DescriptorsStillAliveWhenTheManagerGoesAreReported)
{
    HMODULE module = LoadPlugin(InstallPlugin(u"KitAlpha.vxw"));
    Manager();
    TypeDesc desc;
    desc.tag = "kept";
    // The descriptor is held only by this local and is not entered in m_InfoList, so it outlives
    // DestroyManager and is the one object counted in the report.
    auto info = Describe<CvxwEBlockInfo>(module, desc);
    CvxwPluginManager::DestroyManager();
    EXPECT_TRUE(Reported(u"Assertion Failed - g_ValidUnknowns.size() == 0 - 1 Valid unknowns were not cleaned up"));
}

// The constructing-manager rule, with the state GetManager keeps while Init runs.
class Constructing {
public:
    // The manager pointer is set before the thread ID, and the ID is stored with release order. A
    // thread that finds its own ID there can thus rely on the pointer being set already.
    explicit Constructing(CvxwPluginManager* manager)
    {
        CvxwPluginManager::s_ConstructingManager = manager;
        __atomic_store_n(&CvxwPluginManager::s_ConstructingThread, GetCurrentThreadId(), __ATOMIC_RELEASE);
    }
    ~Constructing()
    {
        // Undone in reverse order: the ID is cleared first, so it never names a thread while the
        // pointer is already null.
        __atomic_store_n(&CvxwPluginManager::s_ConstructingThread, DWORD(0), __ATOMIC_RELEASE);
        CvxwPluginManager::s_ConstructingManager = nullptr;
    }
};

TEST_F(ManagerLife, TheManagerUnderConstructionIsHandedOnlyToTheThreadThatBuildsIt)
{
    CTQComObject<CvxwPluginManager>* building = nullptr;
    ASSERT_EQ(CTQComObject<CvxwPluginManager>::CreateInstance(&building), S_OK);
    building->AddRef();
    {
        Constructing scope(building);
        // On the building thread: the one under construction, not a second manager.
        EXPECT_EQ(CvxwPluginManager::GetManager(true), building);
        EXPECT_EQ(CvxwPluginManager::GetManagerOrConstructing(), building);
        IvxwPluginManager* lookup = nullptr;
        ASSERT_EQ(vxwGetConstructingPluginManager(&lookup), S_OK);
        EXPECT_EQ(lookup, static_cast<IvxwPluginManager*>(building));
        lookup->Release();
        ASSERT_EQ(vxwGetPluginManager(&lookup), S_OK);
        EXPECT_EQ(lookup, static_cast<IvxwPluginManager*>(building));
        lookup->Release();
        EXPECT_EQ(CvxwPluginManager::GetManager(false), nullptr);  // not published

        // Another thread never sees it: it gets the published manager (built here).
        IvxwPluginManager* other = nullptr;
        // A real second thread is needed because the rule depends on the current thread ID. The
        // lambda captures nothing, as it must convert to a plain function pointer, so the result
        // travels through the thread parameter.
        HANDLE thread = CreateThread(
            nullptr, 0,
            [](LPVOID out) -> DWORD {
                vxwGetConstructingPluginManager(static_cast<IvxwPluginManager**>(out));
                return 0;
            },
            &other, 0, nullptr);
        // Waiting comes before reading other, which the thread writes, and it keeps that stack
        // variable alive for as long as the thread runs. The assertion is fatal because an
        // unfinished thread would leave the value undefined.
        ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        CloseHandle(thread);
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other, static_cast<IvxwPluginManager*>(building));
        // GetManager(false) returned null on this same thread a moment ago. It now finds the
        // manager that the second thread built and published, although this thread is still marked
        // as constructing.
        EXPECT_EQ(other, static_cast<IvxwPluginManager*>(CvxwPluginManager::GetManager(false)));
        other->Release();
    }
    // Removes the manager the second thread published. The reference in other was released before,
    // so only the process's own remains.
    CvxwPluginManager::DestroyManager();
    delete static_cast<CvxwPluginManager*>(building);
}

TEST_F(ManagerLife, TheServerSiteAndNetworkManagerAreCountedAndADifferentReplacementIsReported)
{
    HMODULE module = LoadPlugin(InstallPlugin(u"KitAlpha.vxw"));
    CtqComPtr<IUnknown> site = PlainObject(module, "site");
    CtqComPtr<IUnknown> other = PlainObject(module, "other");

    // Before any site is stored: null and S_FALSE through the registration interface.
    IUnknown* fromHelper = reinterpret_cast<IUnknown*>(this);
    EXPECT_EQ(Manager()->GetServerSite(&fromHelper), S_FALSE);
    EXPECT_EQ(fromHelper, nullptr);
    CvxwPluginManager::StaticSetServerSite(site);
    CvxwPluginManager::StaticSetServerSite(site);  // the same object: nothing to report
    EXPECT_EQ(Manager()->GetServerSite(&fromHelper), S_OK);
    EXPECT_EQ(fromHelper, site.p);
    fromHelper->Release();
    EXPECT_TRUE(Problems().empty());
    CtqComPtr<IUnknown> got;
    // StaticGetServerSite returns a pointer that already carries a reference. Attach takes that
    // over without adding another, whereas a plain assignment would leave one too many and the
    // release counts below would be off.
    got.Attach(CvxwPluginManager::StaticGetServerSite());
    EXPECT_EQ(got.p, site.p);
    got.Release();
    CvxwPluginManager::StaticSetServerSite(other);
    EXPECT_TRUE(Reported(u"Assertion Failed - !site || !s_ServerSite || s_ServerSite == site - Multiple Server Sites."));
    got.Attach(CvxwPluginManager::StaticGetServerSite());
    // The report does not block the change: the second site is stored all the same, and the first
    // loses the static's reference.
    EXPECT_EQ(got.p, other.p);
    got.Release();
    // Storing null is the regular way to clear the site and meets the asserted condition, so it
    // adds no report. It also drops the static's reference to other.
    CvxwPluginManager::StaticSetServerSite(nullptr);
    site.Release();
    // The log entry marks the end of the object, not each Release call: fromHelper and got
    // released the same site earlier, yet the count is 1. It can be reached only if the static
    // kept no reference.
    EXPECT_EQ(Count("site", "released"), 1u);  // the static gave its reference back
    other.Release();
    EXPECT_EQ(Count("other", "released"), 1u);

    CtqComPtr<IUnknown> net = PlainObject(module, "net");
    CvxwPluginManager::StaticSetNetManager(net);
    // The replacement is passed as a temporary, so after this statement the static alone keeps it
    // alive, and clearing the static below must end it.
    CvxwPluginManager::StaticSetNetManager(PlainObject(module, "net2"));
    EXPECT_TRUE(Reported(u"Assertion Failed - !mgr || !s_NetMgr || s_NetMgr == mgr - Multiple NET Mgrs."));
    CvxwPluginManager::StaticSetNetManager(nullptr);
    EXPECT_EQ(Count("net2", "released"), 1u);
}

}  // namespace
