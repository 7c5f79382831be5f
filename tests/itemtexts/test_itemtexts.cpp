// The explorer's item texts and icons: the resource module chosen by the user's language and the
// fallbacks, modules kept loaded and dropped, and the host's item description byte by byte.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <tq/paths.h>
#include <tq/wstring.h>
#include <tqsim/loader.h>
#include <tqsim/sysinfo.h>

#include <Hosts/Include/vxExplorerModules.h>
#include <vxProvider/vxItemUISimple.h>

namespace {

// The neutral module, one module for each of five languages, and the explorer's own module, which
// is asked last.
constexpr const char16_t* kRes = u"TqVexRes.dll";
constexpr const char16_t* kChs = u"TqVexResChs.dll";
constexpr const char16_t* kDeu = u"TqVexResDeu.dll";
constexpr const char16_t* kFra = u"TqVexResFra.dll";
constexpr const char16_t* kJpn = u"TqVexResJpn.dll";
constexpr const char16_t* kKor = u"TqVexResKor.dll";
constexpr const char16_t* kVex = u"VxVex.dll";

// The low ten bits of a locale id are its primary language: 0x0409 and 0x0809 both give 0x09,
// English, and 0x0411 gives 0x11, Japanese.
constexpr LCID kEnglishUS = 0x0409;
constexpr LCID kJapanese = 0x0411;

// Explorer resources are asked for by their negated number: Explorer(5) is -5, or 0xFFFFFFFB where
// a descriptor field holds it as uint32_t.
int32_t Explorer(int32_t resource)
{
    return -resource;
}

class ExplorerTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Folder = tq::HostPathToWindows(tq::SandboxFolder("Temp") + "/explorer-host");
        // The path goes over as a pointer into m_Folder. That string is a member, so it outlives
        // the test body, and TearDown unsets the folder before it is destroyed.
        tqsim::SetHostExecutableFolder(reinterpret_cast<LPCWSTR>(m_Folder.c_str()));
    }
    void TearDown() override
    {
        // The kept modules, the host folder and the locale are process-wide and outlast the
        // fixture object, so all three are put back before the next test runs.
        vxFreeExplorerModules();
        tqsim::SetHostExecutableFolder(nullptr);
        tqsim::SetUserLocale(kEnglishUS);
    }

    // The host folder holds exactly these modules, and none is kept from before.
    void Stage(std::initializer_list<const char16_t*> modules)
    {
        // Without this, a handle kept from an earlier stage would go on answering after its file
        // has left the folder.
        vxFreeExplorerModules();
        StageFiles(modules);
    }
    // The same, keeping what is loaded.
    void StageFiles(std::initializer_list<const char16_t*> modules)
    {
        // Holds just the pointers; the names themselves are the constants above. An empty list
        // passes a count of 0 and leaves a folder without modules.
        std::vector<LPCWSTR> names;
        for (const char16_t* name : modules)
            names.push_back(reinterpret_cast<LPCWSTR>(name));
        // A fatal failure here returns from this helper alone, and the calling test carries on
        // with its next line.
        ASSERT_EQ(S_OK, vxStageExplorerModules(reinterpret_cast<LPCWSTR>(m_Folder.c_str()), names.data(),
                                               static_cast<UINT>(names.size())));
    }

    tq::wstring m_Folder;
};

// The text, or "-" when none was found (then the BSTR must be null).
std::string Text(int32_t id)
{
    // Starts as a non-null marker, so that a load which finds nothing has to write the null itself
    // to satisfy the check below.
    BSTR text = reinterpret_cast<BSTR>(1);
    const bool found = vxLoadItemText(id, &text, nullptr);
    EXPECT_EQ(found, text != nullptr) << id;
    const std::string result = text ? tq::ToUtf8(reinterpret_cast<const char16_t*>(text)) : "-";
    // The characters were copied into the result above, so the BSTR can go. SysFreeString accepts
    // null, which covers the case of no text.
    SysFreeString(text);
    return result;
}

bool Loaded(const char16_t* module)
{
    // GetModuleHandleW adds no reference, so asking does not keep the module loaded and cannot
    // disturb the checks on dropping.
    return GetModuleHandleW(reinterpret_cast<LPCWSTR>(module)) != nullptr;
}

TEST_F(ExplorerTexts, EachLanguageReadsItsOwnModuleThenTheExplorersOwn)
{
    // All the modules are present at once, so the locale alone decides which one answers.
    Stage({kRes, kChs, kDeu, kFra, kJpn, kKor, kVex});
    const struct {
        LCID locale;
        // A staged module's text is its own name, a space and the id, so the answer tells which
        // module was read: "TqVexResDeu 5".
        const char* module;
    } cases[] = {
        {0x0804, "TqVexResChs"}, {0x0407, "TqVexResDeu"}, {0x040C, "TqVexResFra"}, {0x0411, "TqVexResJpn"},
        {0x0412, "TqVexResKor"}, {0x0409, "TqVexRes"},    {0x0809, "TqVexRes"},    {0x0C0A, "TqVexRes"},
    };
    // Nothing is dropped between the rows. After Chinese has loaded its module, German must still
    // get its own, so the choice has to follow the locale of the moment and not the first module
    // kept. British English and Spanish share the neutral module with US English.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        ASSERT_TRUE(tqsim::SetUserLocale(c.locale));
        EXPECT_EQ(std::string(c.module) + " 5", Text(Explorer(5)));
        EXPECT_EQ(std::string(c.module) + " 10", Text(Explorer(10)));
        EXPECT_EQ("VxVex 11", Text(Explorer(11)));  // only the explorer's own module has it
        // No module has text 99, so the search runs through to the end and gives no text.
        EXPECT_EQ("-", Text(Explorer(99)));
    }
}

TEST_F(ExplorerTexts, AMissingLanguageModuleFallsBackToTheNeutralOneExceptForEnglish)
{
    const struct {
        const char* name;
        LCID locale;
        // The array behind each list lives as long as cases, because the lists are initialised in
        // place inside it. Copying a list copies no elements, so a copy must not outlive the
        // table.
        std::initializer_list<const char16_t*> staged;
        int32_t id;
        const char* text;
    } cases[] = {
        {"Japanese without its module", kJapanese, {kRes, kVex}, 5, "TqVexRes 5"},
        {"then the explorer's own", kJapanese, {kRes, kVex}, 11, "VxVex 11"},
        {"Japanese with neither", kJapanese, {kVex}, 5, "VxVex 5"},
        // The neutral module is read only when the language's own could not be loaded.
        {"Japanese module present", kJapanese, {kJpn, kRes, kVex}, 20, "-"},
        {"Spanish without the neutral one", 0x0C0A, {kVex}, 5, "VxVex 5"},
        {"English without the neutral one", kEnglishUS, {kVex, kJpn}, 5, "VxVex 5"},
        {"nothing staged", kJapanese, {}, 5, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stage drops what the row before loaded. The last row depends on that: VxVex.dll answered
        // just before it, yet with nothing staged the expected result is no text.
        Stage(c.staged);
        ASSERT_TRUE(tqsim::SetUserLocale(c.locale));
        EXPECT_EQ(c.text, Text(Explorer(c.id)));
    }
}

TEST_F(ExplorerTexts, ATextIsCutAt1024Characters)
{
    // With the Japanese module absent, the long text 20 is read from the neutral one by way of the
    // fallback.
    Stage({kRes});
    ASSERT_TRUE(tqsim::SetUserLocale(kJapanese));
    const std::string text = Text(Explorer(20));
    // The size is in UTF-8 bytes, which equals the number of characters as long as the staged text
    // is ASCII.
    EXPECT_EQ(1024u, text.size());
    // Searching backwards from position 0 can match at the very start alone, so this is a
    // starts-with test.
    EXPECT_EQ(0u, text.rfind("TqVexRes 20 xxx", 0));
}

TEST_F(ExplorerTexts, ModulesStayLoadedUntilDroppedAndAFailedLoadIsTriedAgain)
{
    ASSERT_TRUE(tqsim::SetUserLocale(kJapanese));
    Stage({kVex});
    // Neither the Japanese nor the neutral module is in the folder, so this load fails for both
    // and ends at the explorer's own.
    EXPECT_EQ("VxVex 5", Text(Explorer(5)));
    EXPECT_FALSE(Loaded(kJpn));

    // Staged after a failed load: found on the next call, without dropping anything.
    StageFiles({kJpn, kVex});
    // Id 5 was answered by VxVex.dll a moment ago. The changed answer shows that the failed load
    // was not remembered as final.
    EXPECT_EQ("TqVexResJpn 5", Text(Explorer(5)));
    EXPECT_TRUE(Loaded(kJpn));
    EXPECT_TRUE(Loaded(kVex));

    // The kept handles answer even with the files gone; dropped, the modules are looked up again.
    StageFiles({});
    // Text 11 comes from the explorer's own module and text 6 from the Japanese one, so the two
    // lines check both kept handles.
    EXPECT_EQ("VxVex 11", Text(Explorer(11)));
    EXPECT_EQ("TqVexResJpn 6", Text(Explorer(6)));
    vxFreeExplorerModules();
    EXPECT_FALSE(Loaded(kJpn));
    EXPECT_FALSE(Loaded(kVex));
    EXPECT_EQ("-", Text(Explorer(6)));

    // The lookup that just failed in the empty folder leaves no mark either: once staged again,
    // the module is found.
    Stage({kJpn});
    EXPECT_EQ("TqVexResJpn 7", Text(Explorer(7)));
}

TEST_F(ExplorerTexts, IconsComeFromTheSameModulesAndStayDrawable)
{
    ASSERT_TRUE(tqsim::SetUserLocale(kJapanese));
    Stage({kJpn, kVex});
    HICON icon = nullptr;
    // The id is a valid one, so the result can be put down to the missing output pointer.
    EXPECT_EQ(E_POINTER, vxLoadItemIcon(nullptr, Explorer(1), nullptr));
    EXPECT_EQ(E_NOTIMPL, vxLoadItemIcon(nullptr, Explorer(9), &icon));
    EXPECT_EQ(nullptr, icon);
    // Only the explorer's own module has icon 3; an id is taken as 16 bits.
    for (int32_t id : {Explorer(3), Explorer(0x10001)}) {
        // Cleared on each round, so the handle from the round before cannot satisfy the check.
        // Explorer(0x10001) is -65537; its number, 0x10001, cut to 16 bits is 1, and icon 1
        // answers.
        icon = nullptr;
        EXPECT_EQ(S_OK, vxLoadItemIcon(nullptr, id, &icon)) << id;
        EXPECT_NE(nullptr, icon) << id;
    }

    ASSERT_EQ(S_OK, vxLoadItemIcon(nullptr, Explorer(2), &icon));
    EXPECT_EQ("TqVexResJpn 4", Text(Explorer(4)));  // a text load does not let the module go
    EXPECT_TRUE(Loaded(kJpn));
    ICONINFO info{};
    // GetIconInfo makes new copies of the colour and mask bitmaps, which the caller owns; they are
    // deleted at the end.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    // A black-and-white icon has no colour bitmap, so a non-null handle also shows that the icon
    // is a coloured one.
    ASSERT_NE(nullptr, info.hbmColor);
    ASSERT_NE(0, GetObjectW(info.hbmColor, sizeof bitmap, &bitmap));
    EXPECT_EQ(16, bitmap.bmWidth);
    EXPECT_EQ(16, bitmap.bmHeight);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(nullptr, dc);
    HGDIOBJ previous = SelectObject(dc, info.hbmColor);
    EXPECT_NE(nullptr, previous);
    // A bitmap has to be out of the device context before it is deleted, so the previous one is
    // selected back first.
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

TEST_F(ExplorerTexts, FramesOnSeveralThreadsShareTheKeptModules)
{
    ASSERT_TRUE(tqsim::SetUserLocale(kJapanese));
    Stage({kJpn, kVex});
    // The workers count their mismatches here, and the one expectation runs on the main thread
    // once they have all been joined.
    std::atomic<int> wrong{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Ids run from 1 to 10, and each thread starts one further on: at i = 9 thread 0
                // asks for 10 and thread 3 for 1 + 12 % 10 = 3.
                const int32_t id = 1 + (i + t) % 10;
                BSTR text = nullptr;
                // The text is converted only after a successful load, so a null BSTR is never
                // read.
                if (!vxLoadItemText(Explorer(id), &text, nullptr) ||
                    tq::ToUtf8(reinterpret_cast<const char16_t*>(text)) != "TqVexResJpn " + std::to_string(id))
                    ++wrong;
                SysFreeString(text);
                HICON icon = nullptr;
                if (vxLoadItemIcon(nullptr, Explorer(1), &icon) != S_OK)
                    ++wrong;
            }
        });
    // Drops the kept modules over and over while the workers load, so their calls meet modules
    // that are kept, just dropped or being loaded again.
    std::thread dropper([&] {
        while (!done.load())
            vxFreeExplorerModules();
    });
    for (std::thread& thread : threads)
        thread.join();
    // The workers are joined first so that the dropping goes on for their whole run. The flag must
    // be set before the dropper is joined, or that join would never return.
    done = true;
    dropper.join();
    EXPECT_EQ(0, wrong.load());
}

// ---------------------------------------------------------------------------------------------
// The host's item description.

constexpr vxwCommandKey kKey{{0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}}, 9};
// Neighbouring bytes differ, so a swapped or shifted field shows up in the hex.
constexpr vxwCommandKey kParentKey{{0xA1A2A3A4, 0xB1B2, 0xC1C2, {1, 2, 3, 4, 5, 6, 7, 8}}, 2};

// The first 88 bytes in hex, a space between fields, the three pointer fields shown as "ptr".
std::string Hex(const vxwMenuEntryRecord& record)
{
    // Field f runs from bounds[f] up to bounds[f + 1], so twelve bounds make eleven fields. The
    // second, 4 to 24, is the key: 16 bytes of GUID and 4 of id.
    static const size_t bounds[] = {0, 4, 24, 32, 36, 40, 48, 68, 72, 80, 84, 88};
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    std::string out;
    for (size_t f = 0; f + 1 < sizeof bounds / sizeof bounds[0]; ++f) {
        if (f)
            out += ' ';
        const size_t begin = bounds[f];
        // Pointer values change from run to run, so they are masked here and the test checks what
        // they point to by itself.
        if (begin == 24 || begin == 40 || begin == 72) {
            out += "ptr";
            continue;
        }
        for (size_t i = begin; i < bounds[f + 1]; ++i) {
            // Two digits and the terminator snprintf adds. The bytes are read as unsigned char; a
            // negative char would be widened and print as eight digits.
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
            out += digits;
        }
    }
    return out;
}

// Reads without freeing, unlike Text: the BSTR stays in the record and the test releases it after
// comparing.
std::string Bstr(BSTR text)
{
    return text ? tq::ToUtf8(reinterpret_cast<const char16_t*>(text)) : "-";
}

// Takes and returns the item by value, so a changed copy can be written directly into the table of
// cases.
MenuItemDesc Flagged(MenuItemDesc item, uint32_t flags)
{
    item.Flags = flags;
    return item;
}

MenuItemDesc Titled(MenuItemDesc item, const char16_t* text)
{
    item.Text = text;
    return item;
}

// Forty hex digits are the 20 zero bytes of an empty key. These are macros because the expected
// strings are joined from adjacent literals, which constants do not allow.
#define Z40 "0000000000000000000000000000000000000000"
// kKey as it lies in memory: the first three GUID fields are little-endian, so 0x11223344 reads
// 44332211, the last eight bytes keep their order, and id 9 ends it as 09000000.
#define KEY "443322116655887799aabbccddeeff0009000000"
#define PARENT "a4a3a2a1b2b1c2c1010203040506070802000000"

// Resource 99 is in no staged module, so text, help and icon can all be asked for and not found.
constexpr uint32_t kMissing = static_cast<uint32_t>(-99);

TEST_F(ExplorerTexts, TheDescriptionOfEachKindOfRecordIsByteExact)
{
    Stage({kJpn, kVex});
    ASSERT_TRUE(tqsim::SetUserLocale(kJapanese));
    const struct {
        const char* name;
        MenuItemDesc item;
        uint32_t addFlags;
        uint32_t counter;
        // Without a parent the record's position is the counter plus the item's own, and the
        // counter goes up by one: 4 and 3 give 7, leaving 5. Under a parent the position stays 3
        // and the counter 4.
        uint32_t counterAfter;
        // The first field is the mask. It starts at 0x4C and gains 0x1 for a key, 0x2 for text,
        // 0x10 for an icon, 0x20 for a parent, 0x80 for help and 0x100 for a placement; key, text,
        // icon and help make 0xDF.
        const char* hex;  // null: nothing is built
        const char* text;
        const char* help;
        bool icon;
    } cases[] = {
        {"separator", MenuItemDesc({}, VX_NO_RESOURCE, VX_ITEM_SEPARATOR), 0, 0, 1,
         "4c000000 " Z40 " ptr 00000000 01000000 ptr " Z40 " 00000000 ptr 00000000 00000000", "-", "-", false},
        {"command numbered by the counter", MenuItemDesc(kKey, VX_NO_RESOURCE, VX_ITEM_COMMAND, VX_NO_RESOURCE, {}, 3),
         0, 4, 5, "4d000000 " KEY " ptr 02000000 00000000 ptr " Z40 " 07000000 ptr 00000000 00000000", "-", "-",
         false},
        {"command under a parent",
         MenuItemDesc(kKey, VX_NO_RESOURCE, VX_ITEM_COMMAND, VX_NO_RESOURCE, kParentKey, 3), 0, 4, 4,
         "6d000000 " KEY " ptr 02000000 00000000 ptr " PARENT " 03000000 ptr 00000000 00000000", "-", "-", false},
        {"not for others, added for another", Flagged(MenuItemDesc(kKey), VX_ITEM_NOT_FOR_OTHER), VX_ADD_FOR_OTHER, 4,
         4, nullptr, "-", "-", false},
        {"not for others, added for itself", Flagged(MenuItemDesc(kKey), VX_ITEM_NOT_FOR_OTHER), 0, 4, 5,
         "4d000000 " KEY " ptr 02000000 00000000 ptr " Z40 " 04000000 ptr 00000000 00000000", "-", "-", false},
        {"text over text id", Titled(MenuItemDesc(kKey, static_cast<uint32_t>(Explorer(5))), u"Open"), 0, 0, 1,
         "4f000000 " KEY " ptr 02000000 00000000 ptr " Z40 " 00000000 ptr 00000000 00000000", "Open", "-", false},
        {"explorer ids", MenuItemDesc(kKey, static_cast<uint32_t>(Explorer(5)), VX_ITEM_COMMAND,
                                      static_cast<uint32_t>(Explorer(2)), {}, 0, static_cast<uint32_t>(Explorer(6))),
         0, 0, 1, "df000000 " KEY " ptr 02000000 00000000 ptr " Z40 " 00000000 ptr 00000000 00000000",
         "TqVexResJpn 5", "TqVexResJpn 6", true},
        {"missing resources still set their bits", MenuItemDesc(kKey, kMissing, VX_ITEM_COMMAND, kMissing, {}, 0, kMissing),
         0, 0, 1, "df000000 " KEY " ptr 02000000 00000000 ptr " Z40 " 00000000 ptr 00000000 00000000", "-", "-",
         false},
        {"sub-menu with placement",
         MenuItemDesc(kKey, VX_NO_RESOURCE, VX_ITEM_SUBMENU, VX_NO_RESOURCE, {}, 1, VX_NO_RESOURCE, 3, -2), 0, 2, 3,
         "4d010000 " KEY " ptr 02000000 02000000 ptr " Z40 " 03000000 ptr 03000000 feffffff", "-", "-", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const, and the call takes a pointer to a pointer to a writable item, so it
        // works on a copy.
        MenuItemDesc item = c.item;
        MenuItemDesc* pending = &item;
        uint32_t counter = c.counter;
        vxwMenuEntryRecord record;
        // The fill makes untouched bytes visible: a skipped item must leave all of them at 0xAB,
        // and a built record must have cleared its tail.
        std::memset(&record, 0xAB, sizeof record);
        const bool built = FillMenuItemDescription(&record, c.addFlags, &pending, &counter, nullptr);
        EXPECT_EQ(c.counterAfter, counter);
        EXPECT_EQ(c.hex != nullptr, built);
        if (!built) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
            for (size_t i = 0; i < sizeof record; ++i)
                ASSERT_EQ(0xAB, bytes[i]) << i;
            // Goes no further for a skipped item: its hex is null and the record's pointers are
            // still the fill pattern, which must not be read or freed.
            continue;
        }
        EXPECT_EQ(c.hex, Hex(record));
        EXPECT_EQ(c.text, Bstr(record.Text));
        EXPECT_EQ(c.help, Bstr(record.HelpText));
        EXPECT_EQ(c.icon, record.SmallIcon != nullptr);
        EXPECT_EQ(0u, record.FieldMask & 0x1000u);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
        // Hex covers the first 88 bytes; this checks that the rest of the record is zero.
        for (size_t i = 88; i < sizeof record; ++i)
            EXPECT_EQ(0, bytes[i]) << i;
        // The built texts belong to the caller. They may be null here, as in the separator's case.
        SysFreeString(record.Text);
        SysFreeString(record.HelpText);
    }
}

}  // namespace
