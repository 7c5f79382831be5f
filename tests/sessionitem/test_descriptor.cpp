// The session item descriptor: its kind in the cache, what it keeps of the registering object in
// each registration form, and the compare objects and item objects it makes for a type read from
// the cache.
#include "common.h"

#include <Task/Plugins/Cacheable.h>
#include <Task/Styles/ESessionItemCompare.h>

using namespace sessionitem;
using tqkit::Form;

namespace {

// AddRef and Release as a pair leave the count as it was, and Release returns what remains, so the
// result includes the caller's own reference. The object must be alive: the pair on one with no
// reference would destroy it.
ULONG References(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// Counts load records since the last ClearCalls, so a test clears the calls first and then reads 0
// for "not loaded yet" and 1 for "loaded once".
size_t Loads(const std::string& module)
{
    size_t n = 0;
    for (const tqkit::Call& call : tqkit::Calls())
        n += call.object == "module" && call.what == "loaded" && call.module == module;
    return n;
}

// Installing does not load the module, so a test can still set its scenario afterwards, as long as
// it does so before the first Manager() call.
class SessionItemDescriptor : public tqkit::PluginKitTest {
protected:
    // The module installed, not loaded: the framework loads it.
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        m_Path = InstallPlugin(u"KitAlpha.vxw");
    }
    tq::wstring m_Path;
};

}  // namespace

// Each registration form runs twice, without and with the kind interface, and the difference in
// references on the registering object shows what that interface alone adds. In one step, a count
// of 1 without it must become 2 with it; with begin and end, 1 must stay 1.
TEST_F(SessionItemDescriptor, OnlyTheOneStepRegistrationCountsTheRegisteringObject)
{
    struct Case {
        const char* name;
        Form form;
        // How many references the descriptor's own kind interface adds to what it holds.
        ULONG kindReferences;
    };
    const Case cases[] = {
        {"one step", Form::Register, 1},
        {"begin and end", Form::BeginEnd, 0},
    };
    const HMODULE alpha = LoadPlugin(m_Path);
    ASSERT_NE(alpha, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ULONG held[2] = {};
        for (bool offers : {false, true}) {
            tqkit::ClearCalls();
            // Taken before anything is made in this round, so the comparison at its end shows that
            // the registering object is really gone.
            const int live = tqkit::LiveObjects(kModule);
            tqkit::TypeDesc desc = ItemType("R", kFull);
            desc.form = c.form;
            desc.offersKindInterface = offers;
            CTQComObject<CvxwESessionItemInfo>* made = nullptr;
            ASSERT_EQ(CTQComObject<CvxwESessionItemInfo>::CreateInstance(&made), S_OK);
            CtqComPtr<CTQComObject<CvxwESessionItemInfo>> info(made);
            info->OnConstructed();
            {
                // The inner scope drops the test's own reference before the release is counted, so
                // from there on only the descriptor can keep the object alive. In the begin and
                // end form the descriptor is passed as the outer object.
                CtqComPtr<IUnknown> object = c.form == Form::Register
                                                 ? InfoObject(alpha, desc)
                                                 : InfoObject(alpha, desc, info->GetUnknown());
                ASSERT_TRUE(object);
                info->Init(object, c.form == Form::Register ? 0 : 1, GUID_vxwDefaultPackage);
                EXPECT_EQ(info->m_SessionItemInfo != nullptr, offers);
                // What the descriptor holds of the registering object, besides the test's own.
                held[offers] = References(object) - 1;
                // Aggregated, the kind interface is the descriptor's own: no reference on it.
                if (c.form == Form::BeginEnd) {
                    // The one reference is the holder's. A second would be the descriptor holding
                    // itself through the aggregated interface, and clearing the holder would then
                    // never destroy it.
                    EXPECT_EQ(References(info->GetUnknown()), 1u);
                }
            }
            // Alive while the descriptor is.
            EXPECT_EQ(tqkit::Count("R", "released"), 0u);
            info = nullptr;
            EXPECT_EQ(tqkit::Count("R", "released"), 1u);
            EXPECT_EQ(tqkit::LiveObjects(kModule), live);
        }
        EXPECT_EQ(held[1], held[0] + c.kindReferences);
    }
    EXPECT_TRUE(Problems().empty());
}

// The first manager registers the types and is destroyed to write the cache. Later managers read
// descriptors that have no registration object behind them, and the first use has to load the
// module and fill that in.
TEST_F(SessionItemDescriptor, ATypeFromTheCacheIsASessionItemTypeThatLoadsItsModuleWhenUsed)
{
    tqkit::SetScenario(u"KitAlpha.vxw", KitItemTypes());
    ASSERT_NE(Manager(), nullptr);
    // The cache is written when the manager goes; the next start reads it and loads nothing.
    CvxwPluginManager::DestroyManager();
    tqkit::ClearCalls();
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(Loads(kModule), 0u);

    struct Case {
        const char* name;
        // What the use makes: a compare object (through its outer object), or a session item's
        // plug-in object.
        bool compare;
    };
    for (const Case& c : {Case{"a compare object", true}, Case{"a session item", false}}) {
        SCOPED_TRACE(c.name);
        // Every case needs a fresh manager: the use in the case before has already loaded the
        // module and bound the descriptor. The calls are cleared after the manager goes, so that
        // earlier loads are not counted.
        CvxwPluginManager::DestroyManager();
        tqkit::ClearCalls();
        manager = Manager();
        ASSERT_NE(manager, nullptr);
        auto* info = dynamic_cast<CvxwESessionItemInfo*>(manager->GetInfoByType(kFull, false, false));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetKind(), CvxwCacheable::kSessionItemKind);
        // Pins the number as well as the name: a renumbered constant would still pass the check
        // above.
        EXPECT_EQ(info->GetKind(), 4u);
        EXPECT_EQ(info->m_SessionItemInfo, nullptr);
        EXPECT_EQ(Loads(kModule), 0u);

        if (c.compare) {
            CTQComObject<CvxwESessionItemCompare>* made = nullptr;
            ASSERT_EQ(CTQComObject<CvxwESessionItemCompare>::CreateInstance(&made), S_OK);
            CtqComPtr<CTQComObject<CvxwESessionItemCompare>> key(made);
            IUnknown* object = nullptr;
            // The module is loaded inside this call, with the key as outer object of what the
            // registration makes.
            EXPECT_EQ(static_cast<IvxwSessionItemInfo*>(info)->CreateCompare(key->GetUnknown(), &object), S_OK);
            EXPECT_EQ(Loads(kModule), 1u);
            ASSERT_NE(object, nullptr);
            // The module's registration bound the descriptor that was read.
            EXPECT_NE(info->m_SessionItemInfo, nullptr);
            key->Init(object, info, nullptr);
            GUID type = GUID_NULL;
            EXPECT_EQ(key->GetTypeID(&type), S_OK);
            EXPECT_TRUE(IsEqualGUID(type, kFull));
        } else {
            CTQComObject<CvxwESessionItem>* made = nullptr;
            ASSERT_EQ(CTQComObject<CvxwESessionItem>::CreateInstance(&made), S_OK);
            Item item(made);
            IUnknown* plugin = nullptr;
            EXPECT_EQ(Base(info)->CreateNew(item->GetUnknown(), &plugin, nullptr), S_OK);
            EXPECT_EQ(Loads(kModule), 1u);
            ASSERT_NE(plugin, nullptr);
            // Init refuses a plug-in object by throwing an HRESULT. Nothing catches it here, so a
            // refusal fails the test. This check needs no work area or task.
            item->Init(plugin, info, nullptr, nullptr);
            EXPECT_NE(item->m_PlugInItem, nullptr);
        }
    }
}

TEST_F(SessionItemDescriptor, ACompareObjectOfATypeWhoseRegistrationOffersNoItemInterfaceFails)
{
    tqkit::TypeDesc bare = ItemType("B", kFull);
    bare.offersKindInterface = false;
    tqkit::Scenario scenario;
    scenario.Type(bare);
    tqkit::SetScenario(u"KitAlpha.vxw", scenario);
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    auto* info = dynamic_cast<CvxwESessionItemInfo*>(manager->GetInfoByType(kFull, false, false));
    ASSERT_NE(info, nullptr);
    // A non-null start value, never dereferenced, proves that the failing call itself sets the
    // pointer to null.
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(static_cast<IvxwSessionItemInfo*>(info)->CreateCompare(nullptr, &object), E_FAIL);
    EXPECT_EQ(object, nullptr);
}

TEST_F(SessionItemDescriptor, ACompareObjectOfATypeFromTheCacheIsAskedForOnlyOnceTheModuleIsLoaded)
{
    constexpr GUID kBare = {0x5E551731, 0x7A11, 0x4C0E, {0x80, 0x02, 0, 0, 0, 0, 0, 0x31}};
    constexpr GUID kRefusing = {0x5E551732, 0x7A11, 0x4C0E, {0x80, 0x02, 0, 0, 0, 0, 0, 0x32}};
    tqkit::TypeDesc bare = ItemType("B", kBare);
    bare.offersKindInterface = false;
    tqkit::Scenario scenario = KitItemTypes();
    // Here the failing name is a method, not an interface: the registration object offers the item
    // interface but refuses the call.
    scenario.Type(bare).Type(ItemType("F", kRefusing, {"CreateCompare"}));
    tqkit::SetScenario(u"KitAlpha.vxw", scenario);
    ASSERT_NE(Manager(), nullptr);

    struct Case {
        const char* name;
        GUID type;
        std::string tag;
        HRESULT expected;
        // Whether the registration object is asked at all (it is not without IvxwSessionItemInfo).
        bool asked;
    };
    // The last two cases return the same E_FAIL, so only `asked` tells a missing interface from a
    // refusal.
    const Case cases[] = {
        {"a registration that makes one", kFull, "I", S_OK, true},
        {"a registration without the item interface", kBare, "B", E_FAIL, false},
        {"a registration that refuses", kRefusing, "F", E_FAIL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cache is written when the manager goes; the next one reads it and loads nothing.
        CvxwPluginManager::DestroyManager();
        tqkit::ClearCalls();
        CvxwPluginManager* manager = Manager();
        ASSERT_NE(manager, nullptr);
        auto* info = dynamic_cast<CvxwESessionItemInfo*>(manager->GetInfoByType(c.type, false, false));
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(Loads(kModule), 0u);

        CTQComObject<CvxwESessionItemCompare>* made = nullptr;
        ASSERT_EQ(CTQComObject<CvxwESessionItemCompare>::CreateInstance(&made), S_OK);
        CtqComPtr<CTQComObject<CvxwESessionItemCompare>> key(made);
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(static_cast<IvxwSessionItemInfo*>(info)->CreateCompare(key->GetUnknown(), &object), c.expected);
        EXPECT_EQ(object != nullptr, c.expected == S_OK);
        if (object)
            key->Init(object, info, nullptr);

        // Positions count from 1, so 0 means "not seen", and only the first match is kept. A load
        // at index 0 and a CreateCompare at index 3 give 1 and 4, which is the required order.
        size_t loaded = 0;
        size_t asked = 0;
        std::vector<tqkit::Call> calls = tqkit::Calls();
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].object == "module" && calls[i].what == "loaded" && !loaded)
                loaded = i + 1;
            if (calls[i].object == c.tag && calls[i].what == "CreateCompare" && !asked)
                asked = i + 1;
        }
        // Holds for the bare type too: the load comes even when the registration then turns out to
        // lack the item interface.
        EXPECT_NE(loaded, 0u);
        EXPECT_EQ(asked != 0, c.asked);
        // Without this guard the bare type would fail the order check, since its `asked` stays 0.
        if (asked) {
            EXPECT_LT(loaded, asked);
        }
    }
}
