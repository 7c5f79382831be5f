// The type descriptor base: Init from a registration object, versions from the package, icons
// (given, lazy from a key, or the standard ones), the package view, the interface map with its
// forwarding to an aggregated object, the calls passed on, and validity from birth to last
// release.
#include <Task/Core/ServiceExports.h>
#include <Task/Core/ValidUnknowns.h>

#include "descriptortest.h"

namespace {

using namespace descriptortest;

class BaseInfo : public DescriptorTest {};

// A version the registration object does not give is taken from the package the type is registered
// under.
TEST_F(BaseInfo, VersionsNotDeclaredComeFromThePackage)
{
    // The three versions differ, so a value copied from the wrong field would show.
    AddPackage(kPackage, {2, 1, 0}, {1, 5, 0}, {2, 0, 3});
    // The cases differ in how the object gives its version: it lacks the interface, answers, or
    // fails. The 9.9.9 of the first case must not turn up anywhere.
    struct Case {
        const char* name;
        uint32_t baseVersions;
        std::optional<vxwVersion> version;
        std::set<std::string> failing;
        vxwVersion expectVersion;
        vxwVersion expectMinCompatible;
    } cases[] = {
        {"no IvxwBaseInfo2", Versions({}), vxwVersion{9, 9, 9}, {}, {2, 1, 0}, {1, 5, 0}},
        {"declared", kAllVersions, vxwVersion{3, 0, 1}, {}, {3, 0, 1}, {1, 5, 0}},
        {"failing", kAllVersions, vxwVersion{3, 0, 1}, {"GetVersion"}, {2, 1, 0}, {1, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeDesc desc;
        desc.type = kTypeA;
        desc.baseVersions = c.baseVersions;
        desc.version = c.version;
        desc.failing = c.failing;
        desc.declaredID = kTypeC;
        auto info = Describe<CvxwEBlockInfo>(m_Alpha, desc, kPackage);
        EXPECT_EQ(info->m_Version, c.expectVersion);
        // No case declares a minimum version, so both minimums come from the package, even where
        // the version itself is declared as 3.0.1.
        EXPECT_EQ(info->m_MinCompatibleVersion, c.expectMinCompatible);
        EXPECT_EQ(info->m_MinFullCompatibleVersion, (vxwVersion{2, 0, 3}));
        // The failing case also expects kTypeC: a failed GetVersion does not stop the copy of the
        // declared identifier.
        EXPECT_EQ(info->m_DeclaredID, c.baseVersions == kAllVersions ? kTypeC : GUID_NULL);
        EXPECT_EQ(info->m_Package, kPackage);
        EXPECT_TRUE(info->m_Initialized);
    }
    // A type registered before any declaration gets the default package's 1.0.0.
    TypeDesc plain;
    // No package is named here either, so the default package supplies the version.
    plain.baseVersions = Versions({});
    auto info = Describe<CvxwEBlockInfo>(m_Alpha, plain);
    EXPECT_EQ(info->m_Version, (vxwVersion{1, 0, 0}));
}

// Init copies the answers into the descriptor, and later calls are served from that copy.
TEST_F(BaseInfo, TheStoredAnswersAreGivenWithoutAskingTheRegistrationObjectAgain)
{
    TypeDesc desc;
    desc.tag = "A";
    desc.type = kTypeA;
    desc.version = vxwVersion{4, 3, 2};
    desc.minCompatible = vxwVersion{4, 0, 0};
    desc.minFullCompatible = vxwVersion{4, 3, 0};
    desc.replacedType = kTypeB;
    desc.downgradeType = kTypeC;
    desc.optionA = true;
    desc.optionB = true;
    desc.smallIcon = 101;
    desc.largeIcon = 102;
    auto info = Describe<CvxwEBlockInfo>(m_Alpha, desc);
    // The number of calls Init made to the object. It is compared again after all the getters
    // below have been used.
    const size_t asked = CallsOf("A").size();

    // The versions of the interface form a chain, so this one pointer reaches the methods of the
    // earlier ones too.
    CtqComPtr<IvxwBaseInfo7> base7 = As<IvxwBaseInfo7>(info.p);
    ASSERT_NE(base7, nullptr);
    GUID guid = GUID_NULL;
    vxwVersion v{};
    EXPECT_EQ(base7->GetVersion(&v), S_OK);
    EXPECT_EQ(v, (vxwVersion{4, 3, 2}));
    base7->GetMinCompatibleVersion(&v);
    EXPECT_EQ(v, (vxwVersion{4, 0, 0}));
    base7->GetMinFullCompatibleVersion(&v);
    EXPECT_EQ(v, (vxwVersion{4, 3, 0}));
    base7->GetReplacedType(&guid);
    EXPECT_EQ(guid, kTypeB);
    base7->GetDowngradeType(&guid);
    EXPECT_EQ(guid, kTypeC);
    EXPECT_EQ(base7->QueryOptionA(), S_OK);
    EXPECT_EQ(base7->QueryOptionB(), S_OK);
    HICON icon = nullptr;
    Base(info.p)->GetSmallIcon(&icon);
    // The kit icon is a shared one, so equal handles mean the very icon of the plug-in and not a
    // copy.
    EXPECT_EQ(icon, Kit(101, 16));
    Base(info.p)->GetLargeIcon(&icon);
    EXPECT_EQ(icon, Kit(102, 32));
    Base(info.p)->GetType(&guid);
    EXPECT_EQ(guid, kTypeA);
    // An unchanged count proves that none of the getters above went back to the object.
    EXPECT_EQ(CallsOf("A").size(), asked);
    // The icons belong to the plug-in.
    EXPECT_FALSE(info->m_SmallIcon.IsIconOwned());

    // An object without IvxwBaseInfo4 and 7 leaves both options at no.
    TypeDesc bare;
    bare.baseVersions = Versions({2, 3, 5, 6});
    bare.optionA = true;
    bare.optionB = true;
    auto without = Describe<CvxwEBlockInfo>(m_Alpha, bare);
    // The descriptor answers interfaces 4 and 7 itself, although the object has neither. The
    // options set to true above were never read, so the answer is S_FALSE.
    EXPECT_EQ(As<IvxwBaseInfo4>(without.p)->QueryOptionA(), S_FALSE);
    EXPECT_EQ(As<IvxwBaseInfo7>(without.p)->QueryOptionB(), S_FALSE);
}

TEST_F(BaseInfo, IconsOfAKeyAreLoadedOnFirstUseAndNotAskedOfTheObject)
{
    TypeDesc desc;
    desc.tag = "keyed";
    // The key is the module's path, two colons and the icon's id.
    desc.iconKey = m_AlphaPath + u"::103";
    // A small icon is offered as well, to show that it is passed over when there is a key.
    desc.smallIcon = 101;
    auto info = Describe<CvxwEBlockInfo>(m_Alpha, desc);
    // After Init nothing is loaded yet; the first GetSmallIcon or GetLargeIcon does that.
    EXPECT_EQ(info->m_SmallIcon.GetIcon(), nullptr);
    EXPECT_EQ(info->m_LargeIcon.GetIcon(), nullptr);
    BSTR key = nullptr;
    As<IvxwBaseInfo5>(info.p)->GetIconKey(&key);
    EXPECT_EQ(Str(key), U8(desc.iconKey));

    HICON small = nullptr;
    HICON large = nullptr;
    Base(info.p)->GetSmallIcon(&small);
    Base(info.p)->GetLargeIcon(&large);
    HICON cachedSmall = nullptr;
    HICON cachedLarge = nullptr;
    // The manager gives the same handles for the same key, so the descriptor must have got its
    // icons there. That is also why it does not own them.
    m_Manager->GetIconsForKey(desc.iconKey.c_str(), &cachedSmall, &cachedLarge);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small, cachedSmall);
    EXPECT_EQ(large, cachedLarge);
    EXPECT_FALSE(info->m_LargeIcon.IsIconOwned());
    const std::vector<std::string> calls = CallsOf("keyed");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetSmallIcon"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetLargeIcon"), 0);
}

TEST_F(BaseInfo, AnObjectWhoseIconsFailGetsTheStandardIconsAndInitGoesOn)
{
    TypeDesc desc;
    desc.type = kTypeA;
    // The small icon could be had, but the failing large one makes the descriptor drop both: it
    // never mixes an icon of its own with a standard one.
    desc.smallIcon = 101;
    desc.largeIcon = 101;
    desc.failing = {"GetLargeIcon"};
    desc.version = vxwVersion{5, 0, 0};
    auto info = Describe<CvxwEBlockInfo>(m_Alpha, desc);
    EXPECT_TRUE(Reported(u"Failed to load icons from item, using standard icons."));
    HICON standardSmall = nullptr;
    HICON standardLarge = nullptr;
    vxwLoadFrameworkIcon(1001, 16, &standardSmall);
    vxwLoadFrameworkIcon(1001, 32, &standardLarge);
    ASSERT_NE(standardSmall, nullptr);
    EXPECT_EQ(info->m_SmallIcon.GetIcon(), standardSmall);
    EXPECT_EQ(info->m_LargeIcon.GetIcon(), standardLarge);
    // The declared version is there although the icons failed, so the failure did not end Init.
    EXPECT_EQ(info->m_Version, (vxwVersion{5, 0, 0}));
    EXPECT_TRUE(info->m_Initialized);
}

TEST_F(BaseInfo, IconsADescriptorHoldsStayUnlessThePluginsAreBeingLoaded)
{
    TypeDesc desc;
    desc.tag = "icons";
    desc.smallIcon = 101;
    desc.largeIcon = 101;
    // Outside a load the icons already held win. During a load the object is asked and its icons
    // replace them.
    for (bool loading : {false, true}) {
        SCOPED_TRACE(loading ? "loading" : "not loading");
        ClearCalls();
        // Built by hand, because Describe would run Init before the test could put icons in. The
        // smart pointer takes its reference first, then OnConstructed completes the object.
        CTQComObject<CvxwEBlockInfo>* made = nullptr;
        CTQComObject<CvxwEBlockInfo>::CreateInstance(&made);
        CtqComPtr<CTQComObject<CvxwEBlockInfo>> info(made);
        info->OnConstructed();
        // As a descriptor read from the cache: icons of its own.
        info->m_SmallIcon.SetIcon(CopyIcon(Kit(103, 16)), true);
        // CopyIcon makes a handle of its own, and true hands it to the descriptor, which then has
        // to destroy it.
        info->m_LargeIcon.SetIcon(CopyIcon(Kit(103, 32)), true);
        const HICON cached = info->m_SmallIcon.GetIcon();
        // The flag is set around Init alone, so that the rest of the test and the next round see a
        // manager that is not loading.
        m_Manager->m_Loading = loading;
        info->Init(InfoObject(m_Alpha, desc), 0, GUID_vxwDefaultPackage);
        m_Manager->m_Loading = false;
        const std::vector<std::string> calls = CallsOf("icons");
        const bool asked = std::count(calls.begin(), calls.end(), "GetSmallIcon") == 1;
        EXPECT_EQ(asked, loading);
        // Not loading: the cached handle stays, still owned. Loading: the plug-in's icon takes its
        // place and is not owned.
        EXPECT_EQ(info->m_SmallIcon.GetIcon() == cached, !loading);
        EXPECT_EQ(info->m_SmallIcon.IsIconOwned(), !loading);
    }
}

TEST_F(BaseInfo, ThePackageViewGivesTheTypeFirstAndThenThePackagesValues)
{
    AddPackage(kPackage, {2, 1, 0}, {1, 5, 0}, {2, 0, 3});
    TypeDesc desc;
    desc.type = kTypeA;
    // Differs from the package's 2.1.0, so that the view can be seen to give the package's version
    // and not the type's.
    desc.version = vxwVersion{7, 7, 7};
    auto info = Describe<CvxwEBlockInfo>(m_Alpha, desc, kPackage);
    CtqComPtr<IvxwPackageInfo> package = As<IvxwPackageInfo>(info.p);
    CtqComPtr<IvxwPackageInfo2> package2 = As<IvxwPackageInfo2>(info.p);
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(static_cast<IvxwPackageInfo*>(package2.p), package.p);  // one chain object
    GUID id = GUID_NULL;
    package->GetPackageID(&id);
    // The view's package identifier is the type's own, not kPackage.
    EXPECT_EQ(id, kTypeA);
    BSTR name = nullptr;
    package->GetName(&name);
    EXPECT_EQ(Str(name), "Kit Package");
    vxwVersion v{};
    package->GetPackageVersion(&v);
    EXPECT_EQ(v, (vxwVersion{2, 1, 0}));
    package->GetMinFullCompatibleVersion(&v);
    EXPECT_EQ(v, (vxwVersion{2, 0, 3}));
    package->GetMinCompatibleVersion(&v);
    EXPECT_EQ(v, (vxwVersion{1, 5, 0}));
    // Looked up at every call: a changed package answers its new values.
    m_Manager->GetPackageInfo(kPackage)->Name = u"Renamed";
    package->GetName(&name);
    EXPECT_EQ(Str(name), "Renamed");
    // The view is the descriptor: same identity, same count.
    IUnknown* identity = nullptr;
    package->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    // COM tells objects apart by their IUnknown pointer: the same pointer means the view is not a
    // separate object.
    EXPECT_EQ(identity, info->GetUnknown());
    identity->Release();
}

TEST_F(BaseInfo, TheInterfaceMapAnswersEveryVersionAndForwardsTheRestToAnAggregatedObject)
{
    TypeDesc desc;
    desc.type = kTypeA;
    desc.extraInterfaces = {kExtra};
    auto plain = Describe<CvxwEBlockInfo>(m_Alpha, desc);
    // The versions of the base interface, the package view and the versions of the block
    // interface. Each must be answered whatever the registration object itself offers.
    const IID* answered[] = {&IID_IvxwBaseInfo,  &IID_IvxwBaseInfo2,  &IID_IvxwBaseInfo3,  &IID_IvxwBaseInfo4,
                             &IID_IvxwBaseInfo5, &IID_IvxwBaseInfo6,  &IID_IvxwBaseInfo7,  &IID_IvxwPackageInfo,
                             &IID_IvxwPackageInfo2, &IID_IvxwBlockInfo, &IID_IvxwBlockInfo2, &IID_IvxwBlockInfo3,
                             &IID_IvxwBlockInfo4, &IID_IvxwBlockInfo5, &IID_IvxwBlockInfo6};
    void* base = nullptr;
    // Each successful QueryInterface adds a reference, which is given back below once the pointers
    // are compared.
    ASSERT_EQ(Base(plain.p)->QueryInterface(IID_IvxwBaseInfo, &base), S_OK);
    void* base7 = nullptr;
    ASSERT_EQ(Base(plain.p)->QueryInterface(IID_IvxwBaseInfo7, &base7), S_OK);
    EXPECT_NE(base, base7);  // IvxwBaseInfo is apart from the chain of versions
    static_cast<IUnknown*>(base)->Release();
    static_cast<IUnknown*>(base7)->Release();
    for (const IID* iid : answered) {
        void* p = nullptr;
        EXPECT_EQ(Base(plain.p)->QueryInterface(*iid, &p), S_OK);
        if (p)
            static_cast<IUnknown*>(p)->Release();
    }
    void* p = nullptr;
    // The plug-in's object offers kExtra, but registered in the plain form it is not aggregated,
    // so nothing is forwarded to it. The tool interface belongs to another kind of descriptor.
    EXPECT_EQ(Base(plain.p)->QueryInterface(kExtra, &p), E_NOINTERFACE);
    EXPECT_EQ(Base(plain.p)->QueryInterface(IID_IvxwToolInfo, &p), E_NOINTERFACE);

    // Registered with the End form, the descriptor passes what it does not know to the plug-in's
    // object inside it.
    desc.form = Form::BeginEnd;
    desc.tag = "inner";
    auto aggregated = Describe<CvxwEBlockInfo>(m_Alpha, desc);
    EXPECT_NE(aggregated->m_Aggregated, 0u);
    ASSERT_EQ(Base(aggregated.p)->QueryInterface(kExtra, &p), S_OK);
    IUnknown* identity = nullptr;
    // The inner object must pass IUnknown on to the descriptor. If it answered with itself, the
    // caller would see two objects and two counts.
    static_cast<IUnknown*>(p)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(identity, aggregated->GetUnknown());
    identity->Release();
    static_cast<IUnknown*>(p)->Release();
    // Forwarding does not widen the set beyond what the inner object knows: an interface neither
    // of them has is still refused.
    EXPECT_EQ(Base(aggregated.p)->QueryInterface(IID_IvxwToolInfo, &p), E_NOINTERFACE);
    // The last release finalises: the inner object goes with the descriptor.
    aggregated.Release();
    EXPECT_EQ(Count("inner", "released"), 1u);
}

TEST_F(BaseInfo, PassThroughAndCreateNewReachTheObjectAtCallTime)
{
    TypeDesc desc;
    desc.tag = "live";
    // An unusual success code, so that it can only have come from the object.
    desc.passThroughResult = 0x123;
    auto info = Describe<CvxwEBlockInfo>(m_Alpha, desc);
    EXPECT_EQ(As<IvxwBaseInfo6>(info.p)->PassThrough(nullptr, nullptr, nullptr), 0x123);
    desc.baseVersions = Versions({2, 3, 4, 5});
    auto without6 = Describe<CvxwEBlockInfo>(m_Alpha, desc);
    // Without interface 6 there is nothing to pass the call to, and the descriptor answers S_OK by
    // itself.
    EXPECT_EQ(As<IvxwBaseInfo6>(without6.p)->PassThrough(nullptr, nullptr, nullptr), S_OK);

    // The outer object the new element is aggregated into.
    CtqComPtr<IUnknown> outer = PlainObject(m_Alpha, "element outer");
    IUnknown* element = nullptr;
    ASSERT_EQ(Base(info.p)->CreateNew(outer, &element, u"context"), S_OK);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(Count("live", "CreateNew(context)"), 1u);
    element->Release();
    // The test held the element's last reference, so releasing it destroys the element at once.
    EXPECT_EQ(Count("element:live", "released"), 1u);

    // A descriptor bound to no object (as one read from the cache whose module cannot load).
    CTQComObject<CvxwEBlockInfo>* made = nullptr;
    CTQComObject<CvxwEBlockInfo>::CreateInstance(&made);
    CtqComPtr<CTQComObject<CvxwEBlockInfo>> unbound(made);
    unbound->OnConstructed();
    // A pointer that is not null, to prove that the failing call clears it.
    element = reinterpret_cast<IUnknown*>(this);
    EXPECT_EQ(Base(unbound.p)->CreateNew(outer, &element, u""), E_FAIL);
    EXPECT_EQ(element, nullptr);
    // PassThrough without an object gives the same S_OK as an object without interface 6;
    // CreateNew has no such neutral answer and fails.
    EXPECT_EQ(As<IvxwBaseInfo6>(unbound.p)->PassThrough(nullptr, nullptr, nullptr), S_OK);
}

TEST_F(BaseInfo, ADescriptorIsValidFromItsConstructionUntilItsLastRelease)
{
    TypeDesc desc;
    desc.tag = "valid";
    auto info = Describe<CvxwEBlockInfo>(m_Alpha, desc);
    IUnknown* identity = info->GetUnknown();
    // With a null second argument the registry is only asked; no reference is taken.
    EXPECT_EQ(vxwIsValidUnknown(identity, nullptr), S_OK);
    EXPECT_EQ(vxwGetValidUnknownCount(), 1u);
    ASSERT_EQ(Monitor().Added(), (std::vector<IUnknown*>{identity}));

    // A reference taken through the registry keeps it alive.
    IUnknown* found = nullptr;
    // Here the registry hands out a reference in found, and the caller has to release it.
    ASSERT_EQ(vxwIsValidUnknown(identity, &found), S_OK);
    // The smart pointer was not the last holder: the descriptor stays valid and its object is not
    // released until found goes.
    info.Release();
    EXPECT_EQ(vxwIsValidUnknown(identity, nullptr), S_OK);
    EXPECT_EQ(Count("valid", "released"), 0u);
    found->Release();

    // Removed, the monitors told, then finalised and destroyed.
    EXPECT_EQ(vxwIsValidUnknown(identity, nullptr), S_FALSE);
    EXPECT_EQ(vxwGetValidUnknownCount(), 0u);
    EXPECT_EQ(Monitor().Removed(), (std::vector<IUnknown*>{identity}));
    EXPECT_EQ(Count("valid", "released"), 1u);
    std::vector<std::string> order;
    // The log mixes the calls of several objects, so the two events of interest are picked out to
    // compare their order. Monitors hear of the removal while the plug-in's object still exists.
    for (const Call& call : Calls())
        if (call.what == "removed" || call.what == "released")
            order.push_back(call.object + " " + call.what);
    EXPECT_EQ(order, (std::vector<std::string>{"monitor removed", "valid released"}));
    // Neither complaint may turn up: the reference count came out right, and the descriptor was
    // finalised before it was destroyed.
    EXPECT_FALSE(Reported(u"InternalRelease is messed up"));
    EXPECT_FALSE(Reported(u"Plugin info was not finalized"));
}

}  // namespace
