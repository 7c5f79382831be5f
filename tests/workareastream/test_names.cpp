// The default names of the two standard pages, stored without a resource id, read in the language
// of the module in use: English and German take their texts and descriptions from the staged
// language modules; a near name and a customised one keep their text in either language.
#include <Task/Core/Language.h>

#include "common.h"

namespace wastream {
namespace {

struct Language {
    const char* name;
    uint32_t id;
    const char16_t* playback;
    const char16_t* playbackDescription;
    const char16_t* monitor;
    const char16_t* monitorDescription;
};
void PrintTo(const Language& language, std::ostream* out)
{
    *out << language.name;
}

class LocalisedNames : public PageTest, public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        m_LCID = vxwLanguageLCID.load();
        m_Primary = vxwLanguagePrimary.load();
        m_Supported = vxwSupportedLanguages.load();
        ASSERT_EQ(vxwSetLanguageID(GetParam().id, 0x1F), S_OK);
    }
    void TearDown() override
    {
        // The user's language of the fixture comes back, with its module.
        vxwLanguageLCID.store(m_LCID);
        vxwLanguagePrimary.store(m_Primary);
        vxwSupportedLanguages.store(m_Supported);
        vxwReloadResourceModule();
        PageTest::TearDown();
    }

    LCID m_LCID = 0;
    uint16_t m_Primary = 0;
    uint32_t m_Supported = 0;
};

TEST_P(LocalisedNames, DefaultNamesTakeTheModulesTexts)
{
    const Language& language = GetParam();
    struct Case {
        const char16_t* stored;
        bool customised;
        uint32_t nameID;
        uint32_t descriptionID;
        const char16_t* name;
        const char16_t* description;
    };
    const Case cases[] = {
        {u"Playback", false, 145, 497, language.playback, language.playbackDescription},
        {u"Monitor / Record", false, 147, 496, language.monitor, language.monitorDescription},
        {u"Playback ", false, 0, 0, u"Playback ", u"stored"},
        {u"Playback", true, 0, 0, u"Playback", u"stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tq::ToUtf8(c.stored) + (c.customised ? " (customised)" : ""));
        area->m_Name = c.stored;
        area->m_Description = u"stored";
        area->m_NameCustomised = c.customised;
        area->m_NameResourceID = 0;
        area->m_DescriptionResourceID = 0;
        const Stream s = Save(area);
        const Area other = NewPage();
        ASSERT_EQ(Load(other, s), S_OK);
        EXPECT_EQ(other->m_NameResourceID, c.nameID);
        EXPECT_EQ(other->m_DescriptionResourceID, c.descriptionID);
        EXPECT_EQ(tq::ToUtf8(other->GetName()), tq::ToUtf8(c.name));
        EXPECT_EQ(tq::ToUtf8(other->m_Description), tq::ToUtf8(c.description));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Languages, LocalisedNames,
    ::testing::Values(Language{"English", 9, u"Playback", u"Plays back logged data", u"Monitor / Record",
                               u"Monitors and records live data"},
                      Language{"German", 7, u"Wiedergabe", u"Spielt protokollierte Daten ab", u"Überwachen / Aufzeichnen",
                               u"Überwacht und zeichnet Live-Daten auf"}),
    [](const ::testing::TestParamInfo<Language>& info) { return info.param.name; });

}  // namespace
}  // namespace wastream
