// Application personalities: registered from a module's vxwRegister through the registration
// interface, bound at their End, replaced by a newer version or discarded, their palette and block
// menu, their icon, and the personalities of a style.
#include <atomic>

#include <Task/Plugins/EAppPersonality.h>
#include <Task/Styles/EStyle.h>

#include "menutest.h"

namespace {

using namespace menutest;

constexpr GUID kPersonality = tq::MakeGuid("F0000000-0000-4000-8000-000000000001");
constexpr GUID kOther = tq::MakeGuid("F0000000-0000-4000-8000-000000000002");
constexpr GUID kReplacement1 = tq::MakeGuid("F0000000-0000-4000-8000-0000000000A1");
constexpr GUID kReplacement2 = tq::MakeGuid("F0000000-0000-4000-8000-0000000000A2");
constexpr GUID kReplacement3 = tq::MakeGuid("F0000000-0000-4000-8000-0000000000A3");

struct PaletteItem {
    const char16_t* path;  // null: no path string
    GUID type;
};

// The plug-in's side of a personality.
class TestPersonality : public IvxwAppPersonality {
public:
    static std::atomic<int> s_Live;

    TestPersonality(const GUID& id, vxwVersion version, const GUID& style) : m_ID(id), m_Version(version), m_Style(style)
    {
        ++s_Live;
    }
    virtual ~TestPersonality() { --s_Live; }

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
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG count = --m_Refs;
        if (count == 0)
            delete this;
        return count;
    }

    STDMETHOD(GetID)(GUID* id) override
    {
        *id = m_ID;
        return S_OK;
    }
    STDMETHOD(GetVersion)(vxwVersion* version) override
    {
        *version = m_Version;
        return S_OK;
    }
    STDMETHOD(GetStyleType)(GUID* style) override
    {
        *style = m_Style;
        return S_OK;
    }
    STDMETHOD(Personality6)() override { return S_OK; }
    STDMETHOD(GetIconKey)(BSTR* key) override
    {
        *key = m_IconKey.empty() ? nullptr : SysAllocString(m_IconKey.c_str());
        return S_OK;
    }
    STDMETHOD(GetBlockMenuText)(BSTR* text) override
    {
        // A text also with a failure: the framework frees it in any case.
        *text = SysAllocString(m_BlockMenuText.c_str());
        return m_BlockMenuResult;
    }
    STDMETHOD(GetPaletteEntries)(vxwPaletteEntry** entries, ULONG* count) override
    {
        ++m_PaletteCalls;
        auto* array = static_cast<vxwPaletteEntry*>(CoTaskMemAlloc(m_Palette.size() * sizeof(vxwPaletteEntry)));
        for (size_t i = 0; i < m_Palette.size(); ++i) {
            array[i] = vxwPaletteEntry{};
            array[i].MenuPath = m_Palette[i].path ? SysAllocString(m_Palette[i].path) : nullptr;
            array[i].Type = m_Palette[i].type;
        }
        *entries = array;
        *count = static_cast<ULONG>(m_Palette.size());
        return S_OK;
    }

    GUID m_ID;
    vxwVersion m_Version;
    GUID m_Style;
    tq::wstring m_IconKey;
    tq::wstring m_BlockMenuText = u"All blocks";
    HRESULT m_BlockMenuResult = S_OK;
    std::vector<PaletteItem> m_Palette;
    int m_PaletteCalls = 0;

private:
    std::atomic<ULONG> m_Refs{1};
};

std::atomic<int> TestPersonality::s_Live{0};

// One Begin/End pair as a plug-in makes it; the results and what Begin handed out.
struct Registration {
    GUID id = kPersonality;
    GUID replacement = GUID_NULL;
    vxwVersion version{1, 0, 0};
    class TestPersonality* object = nullptr;  // the End's argument (the test's reference)
    bool end = true;
    bool nullOuter = false;
    HRESULT begin = E_UNEXPECTED;
    HRESULT ended = E_UNEXPECTED;
    IUnknown* outer = nullptr;  // identity only: released after the End
};

class Personalities : public MenuTest {
protected:
    void TearDown() override
    {
        for (TestPersonality* object : m_Objects)
            object->Release();
        MenuTest::TearDown();
        EXPECT_EQ(TestPersonality::s_Live.load(), 0);
    }

    TestPersonality* Object(const GUID& id, vxwVersion version = {1, 0, 0}, const GUID& style = GUID_NULL)
    {
        auto* object = new TestPersonality(id, version, style);
        m_Objects.push_back(object);
        return object;
    }

    // Loads the kit module, whose vxwRegister makes the registrations in order.
    void Load(std::vector<Registration>& registrations)
    {
        Custom([&registrations](IvxwHelper7* helper) {
            for (Registration& r : registrations) {
                r.begin = helper->RegisterAppPersonalityBegin(&r.id, &r.replacement, &r.version,
                                                              r.nullOuter ? nullptr : &r.outer);
                if (r.end)
                    r.ended = helper->RegisterAppPersonality(r.object);
                if (r.outer)
                    r.outer->Release();
            }
        });
        MenuTest::Load();
    }

    CvxwEAppPersonality* Listed(const GUID& id) { return Mgr()->FindAppPersonality(&id); }
    static GUID Replacement(CvxwEAppPersonality* personality)
    {
        GUID id = GUID_NULL;
        EXPECT_EQ(personality->GetReplacementID(&id), S_OK);
        return id;
    }

    std::vector<TestPersonality*> m_Objects;
};

TEST_F(Personalities, APersonalityIsRegisteredBoundAtItsEndAndFoundByItsID)
{
    std::vector<Registration> registrations(1);
    registrations[0].replacement = kReplacement1;
    registrations[0].object = Object(kPersonality, {1, 2, 3}, Type(1));
    Load(registrations);

    EXPECT_EQ(registrations[0].begin, S_OK);
    EXPECT_NE(registrations[0].outer, nullptr);
    EXPECT_EQ(registrations[0].ended, S_OK);
    CvxwEAppPersonality* personality = Listed(kPersonality);
    ASSERT_NE(personality, nullptr);
    EXPECT_EQ(Mgr()->m_AppPersonalities.size(), 1u);
    EXPECT_EQ(personality->GetKind(), 10u);
    EXPECT_NE(personality->m_Module, nullptr);
    EXPECT_TRUE(IsEqualGUID(personality->m_Package, GUID_vxwDefaultPackage));
    EXPECT_TRUE(Reported(u"Registering data with default package, Please declare your package."));
    EXPECT_TRUE(IsEqualGUID(Replacement(personality), kReplacement1));
    // The plug-in's object answers the calls, at call time.
    vxwVersion version{};
    EXPECT_EQ(personality->GetVersion(&version), S_OK);
    EXPECT_EQ(version, (vxwVersion{1, 2, 3}));
    registrations[0].object->m_Version = {4, 0, 0};
    EXPECT_EQ(personality->GetVersion(&version), S_OK);
    EXPECT_EQ(version, (vxwVersion{4, 0, 0}));
    // Its own interfaces and no other.
    CtqComPtr<IvxwEAppPersonality> framework;
    EXPECT_EQ(static_cast<IvxwAppPersonality*>(personality)->QueryInterface(&framework), S_OK);
    CtqComPtr<IvxwBaseInfo> other;
    EXPECT_EQ(static_cast<IvxwAppPersonality*>(personality)->QueryInterface(&other), E_NOINTERFACE);
    EXPECT_EQ(Listed(kOther), nullptr);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(Personalities, ANewerVersionTakesThePlaceOfTheRegisteredOneAndAnEqualVersionIsDiscarded)
{
    std::vector<Registration> registrations(4);
    registrations[0].replacement = kReplacement1;
    registrations[0].version = {2, 0, 0};
    registrations[0].object = Object(kPersonality, {2, 0, 0});
    registrations[1].replacement = kReplacement2;
    registrations[1].version = {2, 0, 0};
    registrations[1].object = Object(kPersonality, {2, 0, 0});
    registrations[2].replacement = kReplacement3;
    registrations[2].version = {2, 0, 1};
    registrations[2].object = Object(kPersonality, {2, 0, 1});
    registrations[3].id = kOther;
    registrations[3].object = Object(kOther);
    Load(registrations);

    for (const Registration& r : registrations) {
        EXPECT_EQ(r.begin, S_OK);
        EXPECT_EQ(r.ended, S_OK);
    }
    // The newer one took the first one's place; the other personality stays behind it.
    ASSERT_EQ(Mgr()->m_AppPersonalities.size(), 2u);
    CvxwEAppPersonality* found = Listed(kPersonality);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, Mgr()->m_AppPersonalities[0]);
    EXPECT_TRUE(IsEqualGUID(Replacement(found), kReplacement3));
    EXPECT_TRUE(IsEqualGUID(Replacement(Mgr()->m_AppPersonalities[1]), GUID_NULL));
    // Only the listed personalities still hold their plug-in objects (and the test its own).
    EXPECT_EQ(TestPersonality::s_Live.load(), 4);
    for (TestPersonality* object : m_Objects)
        object->Release();
    m_Objects.clear();
    EXPECT_EQ(TestPersonality::s_Live.load(), 2);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(Personalities, ASecondBeginForTheSameReplacementHandsOutTheBoundPersonalityAndBindsNothingNew)
{
    std::vector<Registration> registrations(2);
    for (Registration& r : registrations)
        r.replacement = kReplacement1;
    registrations[0].object = Object(kPersonality, {1, 0, 0});
    registrations[1].object = Object(kPersonality, {9, 0, 0});
    Load(registrations);

    EXPECT_EQ(registrations[1].begin, S_OK);
    EXPECT_EQ(registrations[1].outer, registrations[0].outer);
    EXPECT_EQ(registrations[1].ended, S_OK);
    EXPECT_TRUE(Reported(u"Trying to initialize an already initialized app personality:\n" +
                         tq::GuidToString(kPersonality)));
    EXPECT_TRUE(Reported(u"eAppPersonality->m_Inner == NULL || eAppPersonality->m_ReplacementID == GUID_NULL"));
    ASSERT_EQ(Mgr()->m_AppPersonalities.size(), 1u);
    vxwVersion version{};
    Listed(kPersonality)->GetVersion(&version);
    EXPECT_EQ(version, (vxwVersion{1, 0, 0}));
}

TEST_F(Personalities, EndsWithoutABeginOrAValidObjectAndBeginsWithoutAnEndFailSafely)
{
    TestPersonality* noID = Object(GUID_NULL);
    std::vector<Registration> registrations(1);
    registrations[0].id = kOther;
    registrations[0].end = false;  // begun, never ended
    registrations[0].nullOuter = true;
    Load(registrations);
    EXPECT_EQ(registrations[0].begin, S_OK);
    EXPECT_TRUE(Reported(u"Non-NULL _outer parameter required, please check inputs."));

    // The unbound personality is listed but never matched, and answers nothing.
    ASSERT_EQ(Mgr()->m_AppPersonalities.size(), 1u);
    CvxwEAppPersonality* unbound = Mgr()->m_AppPersonalities[0];
    EXPECT_EQ(Listed(kOther), nullptr);
    GUID id = kPersonality;
    EXPECT_EQ(unbound->GetID(&id), E_UNEXPECTED);
    EXPECT_TRUE(IsEqualGUID(id, GUID_NULL));
    ULONG index = 7;
    EXPECT_EQ(unbound->GetImageIndex(&index), S_OK);
    EXPECT_EQ(index, 0u);
    unbound->BuildMenuEntries();
    EXPECT_EQ(unbound->m_BlockMenuID, 0u);

    // Ends that come after the module's loading: the pending personality is still there.
    IvxwHelper7* helper = Mgr();
    EXPECT_EQ(helper->RegisterAppPersonality(nullptr), E_FAIL);
    // The trace carries the failing code.
    EXPECT_TRUE(Reported(u"Interface call failed, code: 0x80004005"));
    EXPECT_EQ(helper->RegisterAppPersonality(noID), E_FAIL);
    EXPECT_TRUE(Reported(u"Invalid _inner data pointer.  Make sure it is valid."));
    // The failed Ends left the pending personality pending: only a valid object takes it.
    EXPECT_EQ(helper->RegisterAppPersonality(Object(kOther)), S_OK);
    EXPECT_NE(Listed(kOther), nullptr);
    EXPECT_EQ(helper->RegisterAppPersonality(Object(kOther)), S_FALSE);
}

TEST_F(Personalities, ThePaletteBuildsTheMenuOnceWithTheBlockMenuAfterASeparator)
{
    std::vector<Registration> registrations(1);
    TestPersonality* object = Object(kPersonality);
    object->m_Palette = {
        {u"Fav", Type(1)},        // Fav\Fit
        {u"Fav\\", Type(2)},      // Fav\Scale (its name begins with a backslash)
        {u"", Type(3)},           // Top
        {nullptr, Type(4)},       // Plain
        {u"Fav", Type(5)},        // a tool: no entry
        {u"Fav", Type(6)},        // not registered: no entry
        {u"Old", Type(20)},       // reached through the type that replaced it
        {u"Fav", Type(8)},        // a blocklet
    };
    registrations[0].object = object;
    AddBlock("A", 1, u"Fit", {u"X"});
    AddBlock("B", 2, u"\\Scale", {u"X"});
    AddBlock("C", 3, u"\\Top", {u"X"});
    AddBlock("D", 4, u"Plain", {u"X"});
    TypeDesc tool;
    tool.tag = "T";
    tool.kind = Kind::Tool;
    tool.type = Type(5);
    tool.name = u"Tool";
    Register(tool);
    TypeDesc newer = Block("E", 7, u"New", {u"X"});
    newer.replacedType = Type(20);
    Register(newer);
    TypeDesc blocklet;
    blocklet.tag = "L";
    blocklet.kind = Kind::Blocklet;
    blocklet.type = Type(8);
    blocklet.name = u"Let";
    Register(blocklet);
    Load(registrations);

    CvxwEAppPersonality* personality = Listed(kPersonality);
    ASSERT_NE(personality, nullptr);
    const uint32_t counter = CvxwPluginManager::NextMenuEntryID();
    personality->BuildMenuEntries();
    const std::vector<vxwMenuEntryRecord*>& entries = personality->m_MenuEntries;
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), Mgr()->m_BlockMenuEntries.front());
    const vxwCommandKey root = entries.front()->Key;

    EXPECT_EQ(Children(entries, root), (Texts{"Fav", "Top", "Plain", "Old", "-", "All blocks"}));
    vxwMenuEntryRecord* fav = Find(entries, root, "Fav", VXW_MENU_KIND_SUBMENU);
    EXPECT_EQ(Children(entries, fav->Key), (Texts{"Fit", "Scale", "Let"}));
    EXPECT_EQ(Find(entries, fav->Key, "Scale", VXW_MENU_KIND_COMMAND)->Key.ID, IDOf(Type(2)));
    EXPECT_EQ(TakeBstr(SysAllocString(Find(entries, fav->Key, "Fit", VXW_MENU_KIND_COMMAND)->HelpText)), u"help A");
    vxwMenuEntryRecord* old = Find(entries, root, "Old", VXW_MENU_KIND_SUBMENU);
    ASSERT_EQ(Children(entries, old->Key), (Texts{"New"}));
    EXPECT_EQ(Find(entries, old->Key, "New", VXW_MENU_KIND_COMMAND)->Key.ID, IDOf(Type(7)));

    // The separator and the sub-menu that holds the whole insert-block menu.
    const vxwMenuEntryRecord* separator = entries[entries.size() - 2];
    EXPECT_EQ(separator->FieldMask, 0x11FFu);
    EXPECT_EQ(separator->Kind, VXW_MENU_KIND_SEPARATOR);
    EXPECT_TRUE(IsEqualGUID(separator->Key.Guid, GUID_NULL));
    EXPECT_EQ(separator->Key.ID, 0u);
    EXPECT_EQ(separator->Text, nullptr);
    const vxwMenuEntryRecord* blockMenu = entries.back();
    EXPECT_EQ(blockMenu->FieldMask, 0x11FFu);
    EXPECT_EQ(blockMenu->Kind, VXW_MENU_KIND_SUBMENU);
    EXPECT_TRUE(IsEqualGUID(blockMenu->Key.Guid, kInsertBlock));
    EXPECT_GT(personality->m_BlockMenuID, counter);
    EXPECT_EQ(blockMenu->Key.ID, personality->m_BlockMenuID);
    EXPECT_TRUE(blockMenu->Parent == root);

    // Once.
    const size_t size = entries.size();
    personality->BuildMenuEntries();
    EXPECT_EQ(entries.size(), size);
    EXPECT_EQ(object->m_PaletteCalls, 1);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(Personalities, WithoutABlockMenuTextThereIsNoBlockSubMenu)
{
    std::vector<Registration> registrations(1);
    TestPersonality* object = Object(kPersonality);
    object->m_Palette = {{u"Fav", Type(1)}};
    object->m_BlockMenuResult = E_FAIL;
    registrations[0].object = object;
    AddBlock("A", 1, u"Fit", {u"X"});
    Load(registrations);

    CvxwEAppPersonality* personality = Listed(kPersonality);
    personality->BuildMenuEntries();
    EXPECT_EQ(personality->m_BlockMenuID, 0u);
    EXPECT_EQ(Children(personality->m_MenuEntries, personality->m_MenuEntries.front()->Key), (Texts{"Fav"}));
}

TEST_F(Personalities, TheImageIndexComesFromTheIconKeyOrTheStyleAndIsLookedUpAgainWhileThereIsNone)
{
    const tq::wstring iconFile = InstallFile(u"cyan.ico");
    std::vector<Registration> registrations(3);
    registrations[0].object = Object(kPersonality, {1, 0, 0}, Type(1));  // icon of its style
    registrations[1].id = kOther;
    registrations[1].object = Object(kOther, {1, 0, 0}, Type(2));  // style registered later
    registrations[2].id = tq::MakeGuid("F0000000-0000-4000-8000-000000000003");
    registrations[2].object = Object(registrations[2].id, {1, 0, 0}, Type(1));
    registrations[2].object->m_IconKey = iconFile;
    AddStyle("S", 1);
    Load(registrations);
    CvxwEStyleInfo* style = Info<CvxwEStyleInfo>(Type(1));
    ASSERT_NE(style, nullptr);

    ULONG index = 0;
    EXPECT_EQ(Listed(kPersonality)->GetImageIndex(&index), S_OK);
    int32_t expected = 0;
    Mgr()->GetImageIndexForProvider(Base(style), &expected);
    EXPECT_GT(expected, 0);
    EXPECT_EQ(index, static_cast<ULONG>(expected));

    EXPECT_EQ(Listed(registrations[2].id)->GetImageIndex(&index), S_OK);
    int32_t forKey = 0;
    Mgr()->GetImageIndexForKey(iconFile.c_str(), &forKey);
    EXPECT_GT(forKey, 0);
    EXPECT_NE(forKey, expected);
    EXPECT_EQ(index, static_cast<ULONG>(forKey));

    CvxwEAppPersonality* later = Listed(kOther);
    EXPECT_EQ(later->GetImageIndex(&index), S_OK);
    EXPECT_EQ(index, 0u);
    TypeDesc second;
    second.tag = "S2";
    second.kind = Kind::Style;
    second.type = Type(2);
    second.smallIcon = 102;
    second.largeIcon = 102;
    Add<CvxwEStyleInfo>(second);
    Index();
    EXPECT_EQ(later->GetImageIndex(&index), S_OK);
    EXPECT_GT(index, 0u);
}

TEST_F(Personalities, AStyleListsThePersonalitiesOfItselfAndItsSubStyles)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegCloseKey(key);
    std::vector<Registration> registrations(4);
    registrations[0].object = Object(kPersonality, {1, 0, 0}, Type(2));  // the sub-style's
    registrations[1].id = kOther;
    registrations[1].object = Object(kOther, {1, 0, 0}, Type(9));  // another style's
    registrations[2].id = tq::MakeGuid("F0000000-0000-4000-8000-000000000003");
    registrations[2].object = Object(registrations[2].id, {1, 0, 0}, Type(1));  // the root's
    registrations[3].id = tq::MakeGuid("F0000000-0000-4000-8000-000000000004");
    registrations[3].end = false;  // never bound
    AddStyle("R", 1);
    AddStyle("C", 2, Type(1));
    AddStyle("Z", 3);
    Load(registrations);

    CvxwEStyle* style = Mgr()->CreateStyle(nullptr, Type(1), true);
    ASSERT_NE(style, nullptr);
    IvxwAppPersonality** list = nullptr;
    ULONG count = 0;
    EXPECT_EQ(Mgr()->GetPersonalitiesForStyle(style, &list, &count), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(list[0], static_cast<IvxwAppPersonality*>(Listed(kPersonality)));
    EXPECT_EQ(list[1], static_cast<IvxwAppPersonality*>(Listed(registrations[2].id)));
    for (ULONG i = 0; i < count; ++i)
        list[i]->Release();
    CoTaskMemFree(list);
    static_cast<IvxwEStyle7*>(style)->Release();

    CvxwEStyle* lonely = Mgr()->CreateStyle(nullptr, Type(3), true);
    ASSERT_NE(lonely, nullptr);
    list = reinterpret_cast<IvxwAppPersonality**>(1);
    EXPECT_EQ(Mgr()->GetPersonalitiesForStyle(lonely, &list, &count), S_FALSE);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0u);
    static_cast<IvxwEStyle7*>(lonely)->Release();
}

}  // namespace
