/*
 * Checks in this process how the framework turns the user's locale, the supported languages and a
 * caller's mask into a language, and from there into a resource module, a resource path or a
 * language-specific file. The cases steer it through shared state: the stored locale, the
 * supported set, the two module handles and values in the machine's registry. The fixture resets
 * the stored values around each case; registry values have to be in place before the call that
 * reads them.
 */
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "startuptest.h"

#include <tqsim/tqsim.h>

#include <Task/Core/Language.h>
#include <Utility/vxwHelpers.h>

using namespace startuptest;

namespace {

std::string U8(const tq::wstring& s)
{
    return tq::ToUtf8(s);
}

// The default mask has every bit set, so it takes nothing away from the supported languages. The
// string is the caller's to free.
std::string Code(uint32_t mask = 0xFFFFFFFFu)
{
    BSTR code = nullptr;
    EXPECT_EQ(S_OK, vxwGetLanguageIDString2(mask, &code));
    const std::string text = code ? U8(code) : std::string();
    SysFreeString(code);
    return text;
}

std::string ModuleFileName(HMODULE module)
{
    // GetModuleFileNameW answers a null handle with the path of the running executable, so a null
    // module has to be caught here to come out as an empty name.
    if (!module)
        return std::string();
    WCHAR path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    const tq::wstring full(path, n);
    return U8(full.substr(full.rfind(u'\\') + 1));
}

// Every case starts from the user's locale not yet read, all languages supported and no resource
// module, and leaves it so.
class Language : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        Reset();
        g_ResourceModule.store(nullptr);
        g_ImageResourceModule.store(nullptr);
    }
    // A stored locale of 0 means not yet read, so the next question asks the system again. 0x1F
    // has five bits set; in the table of cases below, clearing 0x02 takes German away and clearing
    // 0x10 takes simplified Chinese away.
    static void Reset()
    {
        tqsim::SetUserLocale(0x0409);
        vxwLanguageLCID.store(0);
        vxwLanguagePrimary.store(0);
        vxwSupportedLanguages.store(0x1F);
    }
    // The locale as a first read would have taken it.
    static void UseLocale(LCID lcid)
    {
        // Both values are stored, as a real first read leaves them: the low ten bits are the
        // primary language, so 0x040C gives 12 and 0x0804 gives 4. With the locale no longer 0,
        // the system's own is not asked.
        vxwLanguageLCID.store(lcid);
        vxwLanguagePrimary.store(static_cast<uint16_t>(lcid & 0x3FF));
    }

    MachineValues m_Values;
};

}  // namespace

TEST_F(Language, TheUsersLocaleIsReadOnFirstUseAndKept)
{
    tqsim::SetUserLocale(0x0407);
    uint32_t language = 0;
    EXPECT_EQ(S_OK, vxwGetLanguageID(&language));
    EXPECT_EQ(7u, language);
    EXPECT_EQ(0x0407u, vxwLanguageLCID.load());
    EXPECT_EQ(7u, vxwLanguagePrimary.load());
    tqsim::SetUserLocale(0x040C);
    EXPECT_EQ(S_OK, vxwGetLanguageID(&language));
    EXPECT_EQ(7u, language);
    EXPECT_EQ("DEU", Code());
    EXPECT_EQ(E_POINTER, vxwGetLanguageID(nullptr));
}

TEST_F(Language, TheLocaleAndTheSupportedLanguagesChooseTheLanguage)
{
    // German needs its bit in both the supported set and the caller's mask. 0x1D is binary 11101,
    // without 0x02, so rows two and three end in English, one through each number. 0x0804 and
    // 0x0404 share primary language 4, so it takes the full locale to tell them apart.
    const struct {
        LCID lcid;
        uint32_t supported;
        uint32_t mask;
        uint32_t language;
        const char* code;
        const char* module;
    } cases[] = {
        {0x0407, 0x1F, 0xFFFFFFFF, 7, "DEU", "vxwRCDeu.dll"},
        {0x0407, 0x1D, 0xFFFFFFFF, 9, "ENG", "vxwRCEng.dll"},
        {0x0407, 0x1F, 0x1D, 9, "ENG", "vxwRCEng.dll"},
        {0x040C, 0x1F, 0xFFFFFFFF, 12, "FRA", "vxwRCFra.dll"},
        {0x0411, 0x1F, 0xFFFFFFFF, 17, "JPN", "vxwRCJpn.dll"},
        {0x0412, 0x1F, 0xFFFFFFFF, 18, "KOR", "vxwRCKor.dll"},
        {0x0804, 0x1F, 0xFFFFFFFF, 4, "CHS", "vxwRCChs.dll"},
        {0x0804, 0x0F, 0xFFFFFFFF, 9, "ENG", "vxwRCEng.dll"},
        {0x0404, 0x1F, 0xFFFFFFFF, 9, "ENG", "vxwRCEng.dll"},  // traditional Chinese
        {0x0409, 0x1F, 0xFFFFFFFF, 9, "ENG", "vxwRCEng.dll"},
        {0x0419, 0x1F, 0xFFFFFFFF, 9, "ENG", "vxwRCEng.dll"},  // a language without a module
        {0x0407, 0x1F, 0, 9, "ENG", "vxwRCEng.dll"},           // mask 0: always English
        {0x0411, 0x1F, 0, 9, "ENG", "vxwRCEng.dll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.lcid << " " << c.supported << " " << c.mask);
        UseLocale(c.lcid);
        vxwSupportedLanguages.store(c.supported);
        uint32_t language = 0;
        EXPECT_EQ(S_OK, vxwGetLanguageID2(c.mask, &language));
        EXPECT_EQ(c.language, language);
        EXPECT_EQ(c.code, Code(c.mask));
        EXPECT_EQ(c.module, U8(vxwGetLanguageModuleName(language)));
    }
}

TEST_F(Language, SettingTheLanguageStoresItsNumberAsTheLocale)
{
    // 4 alone does not say which Chinese is meant, so it is stored as 0x0804, the locale that the
    // table above maps to CHS; 12 needs no such step and is stored as it is.
    EXPECT_EQ(S_OK, vxwSetLanguageID(4, 0x1F));
    EXPECT_EQ(0x0804u, vxwLanguageLCID.load());
    EXPECT_EQ(4u, vxwLanguagePrimary.load());
    EXPECT_EQ("CHS", Code());
    EXPECT_EQ(S_OK, vxwSetLanguageID(12, 0x1F));
    EXPECT_EQ(12u, vxwLanguageLCID.load());
    EXPECT_EQ("FRA", Code());
    // A full locale in place of a language number selects English.
    EXPECT_EQ(S_OK, vxwSetLanguageID(0x0407, 0x1F));
    EXPECT_EQ("ENG", Code());
    // The second argument replaces the supported languages even when it leaves out the language
    // being set: 7 is accepted, but 0x01 lacks 0x02, so the code is English.
    EXPECT_EQ(S_OK, vxwSetLanguageID(7, 0x01));
    EXPECT_EQ(0x01u, vxwSupportedLanguages.load());
    EXPECT_EQ("ENG", Code());
}

TEST_F(Language, TheResourceModuleIsLoadedAnewWhenTheLanguageOrTheSupportedLanguagesChange)
{
    m_Values.SetString(u"Assistants", u"Path", Win(TQ_INSTALL_DIR));
    UseLocale(0x0409);
    vxwReloadResourceModule();
    EXPECT_EQ("vxwRCEng.dll", ModuleFileName(g_ResourceModule));
    EXPECT_EQ("Insert", U8(vxwLoadResourceString(71)));

    // The mask stays, the language changes.
    EXPECT_EQ(S_OK, vxwSetLanguageID(7, 0x1F));
    EXPECT_EQ("vxwRCDeu.dll", ModuleFileName(g_ResourceModule));
    EXPECT_EQ(g_ResourceModule.load(), g_ImageResourceModule.load());
    EXPECT_EQ("Einfügen", U8(vxwLoadResourceString(71)));
    EXPECT_EQ("Werkzeuge", U8(vxwLoadResourceString(68)));

    EXPECT_EQ(S_OK, vxwSetSupportedLanguages(0x1D));
    EXPECT_EQ("vxwRCEng.dll", ModuleFileName(g_ResourceModule));
    EXPECT_EQ(g_ResourceModule.load(), g_ImageResourceModule.load());
    EXPECT_EQ("Insert", U8(vxwLoadResourceString(71)));

    HMODULE loaded = nullptr;
    EXPECT_EQ(S_OK, vxwLoadResourceModule(&loaded));
    EXPECT_EQ("vxwRCEng.dll", ModuleFileName(loaded));
    FreeLibrary(loaded);

    // No assistants folder: no module, empty texts.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Quorvane");
    // German is supported again and still set, yet there is no folder to load from. The call
    // succeeds all the same, and the handle of the English module must not be left behind.
    EXPECT_EQ(S_OK, vxwSetSupportedLanguages(0x1F));
    EXPECT_EQ(nullptr, g_ResourceModule.load());
    EXPECT_EQ("", U8(vxwLoadResourceString(71)));
}

// The installation values are read once per process (ctest runs each case in a process of its
// own), so each case sets them before the first call.
struct ResourcePathCase {
    // Also the suffix of the test's name, where googletest allows only letters, digits and
    // underscores, and no repeats.
    const char* what;
    std::vector<std::pair<const char16_t*, tq::wstring>> values;
    HRESULT expected;
    const char* path;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct.
void PrintTo(const ResourcePathCase& c, std::ostream* os)
{
    *os << c.what;
}

class ResourcePath : public Language, public ::testing::WithParamInterface<ResourcePathCase> {};

TEST_P(ResourcePath, IsInTheExplorersFolderAsTheInstallationValuesHaveIt)
{
    const ResourcePathCase& c = GetParam();
    for (const auto& value : c.values)
        m_Values.SetString(u"Vex Explorer", value.first, value.second);
    UseLocale(0x040C);
    // A pointer that is not null, so that the check for null below proves the function cleared it.
    BSTR path = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(c.expected, vxwGetResourcePath(&path));
    if (c.path) {
        EXPECT_EQ(c.path, U8(path ? tq::wstring(path) : tq::wstring()));
        SysFreeString(path);
    } else {
        EXPECT_EQ(nullptr, path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ResourcePath,
    ::testing::Values(
        ResourcePathCase{"NoExplorer", {}, E_FAIL, nullptr},
        ResourcePathCase{"SelfRegistered", {{u"SelfRegisteredPath", u"C:\\Explorer"}}, S_OK,
                         "C:\\Explorer\\vxwRCFra.dll"},
        ResourcePathCase{"WithItsBackslash", {{u"SelfRegisteredPath", u"C:\\Explorer\\"}}, S_OK,
                         "C:\\Explorer\\vxwRCFra.dll"},
        ResourcePathCase{"CurrentPathAlone", {{u"CurrentPath", u"C:\\Current"}}, S_OK, "C:\\Current\\vxwRCFra.dll"},
        // Present but empty: it is read, so it stays empty and there is no folder (a private
        // lookup used to take the current path here).
        ResourcePathCase{"EmptySelfRegisteredPath",
                         {{u"CurrentPath", u"C:\\Current"}, {u"SelfRegisteredPath", u""}},
                         E_FAIL,
                         nullptr},
        // Too long for its buffer: not read, so the current path stands in for it.
        ResourcePathCase{"OverlongSelfRegisteredPath",
                         {{u"CurrentPath", u"C:\\Current"}, {u"SelfRegisteredPath", u"C:\\" + tq::wstring(1100, u'x')}},
                         S_OK,
                         "C:\\Current\\vxwRCFra.dll"}),
    [](const ::testing::TestParamInfo<ResourcePathCase>& info) { return std::string(info.param.what); });

TEST_F(Language, LanguageFileNamesFallBackToTheLanguageThenToEnglish)
{
    const std::string folder = tq::SandboxFolder("Temp") + "/language.files";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    auto make = [&](const std::string& name) { std::ofstream(folder + "/" + name) << "x"; };
    // Success replaces the marker pointer with a string to free; failure leaves it as it was,
    // unlike vxwGetResourcePath, which sets it to null.
    auto find = [&](const std::string& name, std::string* found) {
        BSTR result = reinterpret_cast<BSTR>(1);
        const HRESULT hr = vxwGetLanguageFileName((Win(folder) + u"\\" + tq::FromUtf8(name)).c_str(), &result);
        if (hr == S_OK) {
            const tq::wstring full(result);
            *found = U8(full.substr(full.rfind(u'\\') + 1));
            SysFreeString(result);
        } else {
            EXPECT_EQ(reinterpret_cast<BSTR>(1), result);  // untouched
            found->clear();
        }
        return hr;
    };
    // With French set, files are added from the least to the most preferred: nothing, then _ENG,
    // then _FRA, then the plain name. Each new file must win over those already there.
    UseLocale(0x040C);
    std::string found;
    EXPECT_EQ(E_FAIL, find("help.txt", &found));
    make("help_ENG.txt");
    EXPECT_EQ(S_OK, find("help.txt", &found));
    EXPECT_EQ("help_ENG.txt", found);
    make("help_FRA.txt");
    EXPECT_EQ(S_OK, find("help.txt", &found));
    EXPECT_EQ("help_FRA.txt", found);
    make("help.txt");
    EXPECT_EQ(S_OK, find("help.txt", &found));
    EXPECT_EQ("help.txt", found);
    // Without a dot the candidates end with one, and the answer keeps it; a dot in the folder's
    // name is not the file's.
    make("readme_ENG.");
    EXPECT_EQ(S_OK, find("readme", &found));
    EXPECT_EQ("readme_ENG.", found);
    // The last dot splits.
    make("a.b_ENG.c");
    EXPECT_EQ(S_OK, find("a.b.c", &found));
    EXPECT_EQ("a.b_ENG.c", found);
}

TEST(ResourceModules, EveryLanguageCarriesTheTextsAndTheIconOfTheEnglishModule)
{
    // Mapped as data only: resources can be read, but no entry point runs.
    auto load = [](const char* name) {
        return LoadLibraryExW((Win(TQ_INSTALL_DIR) + u"\\" + tq::FromUtf8(name)).c_str(), nullptr,
                              LOAD_LIBRARY_AS_DATAFILE);
    };
    HMODULE english = load("vxwRCEng.dll");
    ASSERT_NE(nullptr, english);
    size_t texts = 0;
    for (UINT id = 0; id < 4096; ++id)
        texts += tqLoadString(english, id).empty() ? 0 : 1;
    // Guards the loop below, which would find no difference between modules that were all without
    // texts.
    EXPECT_GE(texts, 13u);
    for (const char* name : {"vxwRCDeu.dll", "vxwRCFra.dll", "vxwRCJpn.dll", "vxwRCKor.dll", "vxwRCChs.dll"}) {
        SCOPED_TRACE(name);
        HMODULE other = load(name);
        ASSERT_NE(nullptr, other);
        // Both directions count: a text the English module has must be there, and one it lacks
        // must not be.
        for (UINT id = 0; id < 4096; ++id)
            EXPECT_EQ(tqLoadString(english, id).empty(), tqLoadString(other, id).empty()) << id;
        EXPECT_NE(nullptr, FindResourceW(other, MAKEINTRESOURCEW(4008), RT_GROUP_ICON));
        FreeLibrary(other);
    }
    EXPECT_NE(nullptr, FindResourceW(english, MAKEINTRESOURCEW(4008), RT_GROUP_ICON));
    FreeLibrary(english);
}
