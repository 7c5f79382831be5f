// Loading with real registration: what the modules register is numbered in load order, indexed
// and redirected, attributed to the right module and package also across a nested load, and
// removed with the record of a module whose registration threw.
#include <atomic>

#include <Task/Plugins/EAppPersonality.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/ESubclassInfo.h>
#include <Task/Plugins/PluginModule.h>

#include "common.h"

using namespace tqkit;
using loadtest::ModuleCalls;

namespace {

// The test GUIDs differ only in their last byte. kOldB and kDowngradeB get no registration of
// their own here: they appear only as the replaced and downgrade types of block B.
TQ_DEFINE_GUID(kBlockA, "6B2E1D5F-2C30-4D66-8F72-1A1B1C1D1E01");
TQ_DEFINE_GUID(kBlockB, "6B2E1D5F-2C30-4D66-8F72-1A1B1C1D1E02");
TQ_DEFINE_GUID(kBlockC, "6B2E1D5F-2C30-4D66-8F72-1A1B1C1D1E03");
TQ_DEFINE_GUID(kBlockZ, "6B2E1D5F-2C30-4D66-8F72-1A1B1C1D1E04");
TQ_DEFINE_GUID(kSubclass, "6B2E1D5F-2C30-4D66-8F72-1A1B1C1D1E05");
TQ_DEFINE_GUID(kOldB, "6B2E1D5F-2C30-4D66-8F72-1A1B1C1D1E06");
TQ_DEFINE_GUID(kDowngradeB, "6B2E1D5F-2C30-4D66-8F72-1A1B1C1D1E07");
TQ_DEFINE_GUID(kImplementation, "6B2E1D5F-2C30-4D66-8F72-1A1B1C1D1E08");
TQ_DEFINE_GUID(kPersonality, "6B2E1D5F-2C30-4D66-8F72-1A1B1C1D1E09");
TQ_DEFINE_GUID(kPersonality2, "6B2E1D5F-2C30-4D66-8F72-1A1B1C1D1E0A");
TQ_DEFINE_GUID(kPackageA, "6B2E1D5F-2C30-4D66-8F72-1A1B1C1D1E11");
TQ_DEFINE_GUID(kPackageZ, "6B2E1D5F-2C30-4D66-8F72-1A1B1C1D1E12");

// Fills in only what a plain block needs and leaves the other fields at their defaults, so a test
// can add replaced types or the like afterwards. The tag also serves as the name, widened to
// UTF-16.
TypeDesc Block(const char* tag, const GUID& type)
{
    TypeDesc desc;
    desc.tag = tag;
    desc.kind = Kind::Block;
    desc.type = type;
    desc.name = tq::FromUtf8(tag);
    return desc;
}

PackageDesc Package(const GUID& id, const char16_t* name)
{
    PackageDesc package;
    package.id = id;
    package.name = name;
    return package;
}

// A plug-in's personality object: what it answers does not matter here, only who holds it.
class Personality : public IvxwAppPersonality {
public:
    explicit Personality(const GUID& id) : m_ID(id) {}
    // Follows the COM rules: the out pointer is cleared before the interface check, so a refused
    // request leaves null, and an accepted one is counted for the caller.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IvxwAppPersonality))
            return E_NOINTERFACE;
        *out = static_cast<IvxwAppPersonality*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }  // lives on the test's stack
    STDMETHOD(GetID)(GUID* id) override
    {
        *id = m_ID;
        return S_OK;
    }
    STDMETHOD(GetVersion)(vxwVersion* version) override
    {
        *version = vxwVersion{1, 0, 0};
        return S_OK;
    }
    STDMETHOD(GetStyleType)(GUID* style) override
    {
        *style = GUID_NULL;
        return S_OK;
    }
    STDMETHOD(Personality6)() override { return S_OK; }
    // A null string with S_OK means there is no icon key, and leaves the caller nothing to free.
    STDMETHOD(GetIconKey)(BSTR* key) override
    {
        *key = nullptr;
        return S_OK;
    }
    STDMETHOD(GetBlockMenuText)(BSTR* text) override
    {
        *text = nullptr;
        return S_OK;
    }
    STDMETHOD(GetPaletteEntries)(vxwPaletteEntry** entries, ULONG* count) override
    {
        *entries = nullptr;
        *count = 0;
        return S_OK;
    }

    GUID m_ID;
    // Starts at 1 for the test's own hold on the object. References taken by others come on top,
    // so a count back at 1 shows that each of them was given up.
    std::atomic<ULONG> m_Refs{1};
};

class RegisteredLoading : public PluginKitTest {
protected:
    // The path under which the manager records a plug-in from the assistants folder, as
    // FindModuleByPath looks it up.
    static tq::wstring Assistant(const tq::wstring& name) { return AssistantsFolder() + u"\\" + name; }
};

TEST_F(RegisteredLoading, TypesAreNumberedInLoadOrderIndexedAndRedirected)
{
    TypeDesc subclass;
    subclass.tag = "S";
    subclass.kind = Kind::Subclass;
    subclass.type = kSubclass;
    // The subclass extends block A of the same module, so the subclass index must list it under
    // kBlockA and not under its own type.
    subclass.extendedType = kBlockA;
    subclass.form = Form::BeginEnd;
    subclass.replacementID = kImplementation;
    Scenario alpha;
    alpha.Type(Block("A", kBlockA)).Type(subclass);
    SetScenario(u"KitAlpha.vxw", alpha);
    TypeDesc b = Block("B", kBlockB);
    // Both older types are set so that the test can tell which of the two ends up in the
    // substitution map.
    b.replacedType = kOldB;
    b.downgradeType = kDowngradeB;
    Scenario beta;
    beta.Type(b);
    SetScenario(u"KitBeta.vxw", beta);
    // Beta is installed before Alpha on purpose: the numbers below show that Alpha is still loaded
    // first, so the order of installing does not count.
    InstallPlugin(u"KitBeta.vxw");
    InstallPlugin(u"KitAlpha.vxw");

    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->m_Modules.size(), 2u);
    CvxwPluginModule* alphaRecord = manager->FindModuleByPath(Assistant(u"KitAlpha.vxw"));
    CvxwPluginModule* betaRecord = manager->FindModuleByPath(Assistant(u"KitBeta.vxw"));
    ASSERT_EQ(manager->m_InfoList.size(), 3u);
    // Numbers run on across modules: Alpha's block and subclass take 0 and 1, and Beta's block
    // goes on with 2.
    EXPECT_EQ(manager->GetIDFromType(kBlockA), 0u);
    EXPECT_EQ(manager->GetIDFromType(kSubclass), 1u);
    EXPECT_EQ(manager->GetIDFromType(kBlockB), 2u);
    EXPECT_EQ(manager->GetInfo(0)->m_Module, alphaRecord);
    EXPECT_EQ(manager->GetInfo(2)->m_Module, betaRecord);

    ASSERT_EQ(manager->m_SubclassIndex.count(kBlockA), 1u);
    // Converted to the pointer type GetInfo returns, so that the comparison is between pointers to
    // the same part of the object.
    EXPECT_EQ(static_cast<CvxwEBaseInfo*>(manager->m_SubclassIndex.find(kBlockA)->second), manager->GetInfo(1));
    // With the second argument true the lookup follows redirections, so the replaced type kOldB,
    // which has no info of its own, leads to block B at number 2.
    EXPECT_EQ(manager->GetInfoByType(kOldB, true, false), manager->GetInfo(2));
    ASSERT_EQ(manager->m_SubstitutionMap.count(kBlockB), 1u);
    // The replaced type is entered first, so it is what may stand in for the type.
    EXPECT_TRUE(IsEqualGUID(manager->m_SubstitutionMap[kBlockB], kOldB));
    EXPECT_TRUE(Problems().empty());
}

TEST_F(RegisteredLoading, ANestedLoadGivesTheOuterRegistrationBackItsModuleAndPackage)
{
    // A copy of Beta under a name that comes after KitAlpha.vxw, so Alpha registers first and is
    // the one to pull Zeta in. Were Zeta loaded first, no load would be nested.
    const tq::wstring zeta = InstallPlugin(u"KitBeta.vxw", u"Zeta.vxw");
    InstallPlugin(u"KitAlpha.vxw");
    Scenario inner;
    inner.Package(Package(kPackageZ, u"Z")).Type(Block("Z", kBlockZ));
    SetScenario(u"Zeta.vxw", inner);
    Scenario outer;
    // The order of the steps is the point: block A is registered after the nested load has
    // returned. If the manager did not restore its current module and package, A would be
    // attributed to Zeta and to package Z.
    outer.Package(Package(kPackageA, u"A"))
        .Custom([&](IvxwHelper7* helper) { static_cast<CvxwPluginManager*>(helper)->GetModuleInfo(zeta); })
        .Type(Block("A", kBlockA));
    SetScenario(u"KitAlpha.vxw", outer);

    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    CvxwEBaseInfo* a = manager->GetInfoByType(kBlockA, false, false);
    CvxwEBaseInfo* z = manager->GetInfoByType(kBlockZ, false, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(a->m_Module, manager->FindModuleByPath(Assistant(u"KitAlpha.vxw")));
    EXPECT_EQ(z->m_Module, manager->FindModuleByPath(zeta));
    EXPECT_TRUE(IsEqualGUID(a->m_Package, kPackageA));
    EXPECT_TRUE(IsEqualGUID(z->m_Package, kPackageZ));
    // One registration per module: the manager does not register Zeta again after the nested load
    // has done so.
    EXPECT_EQ(Count("module", "vxwRegister"), 2u);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(RegisteredLoading, AModuleThatThrowsTakesWhatItRegisteredWithItAndTheOthersStay)
{
    // Lives on the test's stack, so the manager must have dropped its reference before the test
    // ends. The count is checked further down.
    Personality personality(kPersonality);
    Scenario throwing;
    throwing.Package(Package(kPackageA, u"A"))
        .Type(Block("A", kBlockA))
        .Custom([](IvxwHelper7* helper) {
            // Begun and never ended: the registration ends with it pending.
            IUnknown* outer = nullptr;
            // On success a begun registration waits in m_PendingInfo for its end, which never
            // comes here. An outer object handed back carries a reference that belongs to the
            // caller, hence the Release.
            EXPECT_EQ(helper->RegisterBlockBegin(&kBlockC, &kImplementation, vxwVersion{1, 0, 0}, &outer), S_OK);
            if (outer)
                outer->Release();
        })
        .Custom([&](IvxwHelper7* helper) {
            // A personality registered, and one begun and never ended.
            vxwVersion version{1, 0, 0};
            IUnknown* outer = nullptr;
            EXPECT_EQ(helper->RegisterAppPersonalityBegin(&kPersonality, &GUID_NULL, &version, &outer), S_OK);
            // Completes the first personality, whose GetID gives the same kPersonality as the
            // begin call. The second one below stays pending, so the clean-up has to deal with
            // both a finished and a half-finished entry.
            EXPECT_EQ(helper->RegisterAppPersonality(&personality), S_OK);
            if (outer)
                outer->Release();
            outer = nullptr;
            EXPECT_EQ(helper->RegisterAppPersonalityBegin(&kPersonality2, &GUID_NULL, &version, &outer), S_OK);
            if (outer)
                outer->Release();
        })
        .Throw();
    SetScenario(u"KitAlpha.vxw", throwing);
    Scenario fine;
    fine.Type(Block("B", kBlockB));
    SetScenario(u"KitBeta.vxw", fine);
    InstallPlugin(u"KitAlpha.vxw");
    InstallPlugin(u"KitBeta.vxw");

    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    // Only Beta's record is left, and the failure in Alpha did not keep Beta from loading after
    // it.
    ASSERT_EQ(manager->m_Modules.size(), 1u);
    EXPECT_EQ(manager->m_PendingInfo, nullptr);
    EXPECT_EQ(manager->GetInfoByType(kBlockA, false, false), nullptr);
    EXPECT_EQ(manager->GetInfoByType(kBlockC, false, false), nullptr);
    CvxwEBaseInfo* b = manager->GetInfoByType(kBlockB, false, false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_Module, manager->m_Modules[0]);
    ASSERT_EQ(manager->m_InfoList.size(), 1u);
    // Block B gets number 0, so the removed module leaves no gap in the numbering.
    EXPECT_EQ(manager->GetIDFromType(kBlockB), 0u);
    EXPECT_TRUE(manager->m_AppPersonalities.empty());
    EXPECT_EQ(manager->m_PendingPersonality, nullptr);
    // Back to the test's own reference: whatever the manager took when the personality was
    // registered has been released.
    EXPECT_EQ(personality.m_Refs.load(), 1u);
    // Its objects were all released before it was finalised.
    EXPECT_EQ(Count("module", "vxwFinalize live=0"), 1u);
    EXPECT_EQ(LiveObjects("KitAlpha.vxw"), 0);

    // Destroying the manager before the problems are read includes anything its teardown might
    // report. The failed load must still be the only entry.
    CvxwPluginManager::DestroyManager();
    const std::vector<tq::wstring> problems = Problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(u"Failure loading plugin: "), tq::wstring::npos);
}

}  // namespace
