/*
 * Checks how resources are found, read and refused in loaded modules, and how the resource
 * compiler turns a source into them. The parameterised tests run against one module loaded both as
 * code and as a data file; the others load modules of their own, damage copies of a good one, or
 * feed hand-made bytes to the icon picker. The compiler is run as a separate program, judged by
 * its exit status, its messages and the files it writes. Wherever an error code is compared, the
 * last error is set to a known value first or comes from the call just before.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "loadertest.h"

using namespace loadertest;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be loaded right after the call.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the bytes out, so the result stays valid after the module is freed. A resource that
// cannot be loaded gives an empty vector.
std::vector<uint8_t> DataOf(HMODULE h, HRSRC r)
{
    const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(h, r)));
    return p ? std::vector<uint8_t>(p, p + SizeofResource(h, r)) : std::vector<uint8_t>();
}

// The test resource module, loaded as code and as a data file: both give the same resources.
class Resources : public ::testing::TestWithParam<DWORD> {
protected:
    void SetUp() override
    {
        m_Module = LoadLibraryExW(Win(Module("vxwRCTest.dll")).c_str(), nullptr, GetParam());
        ASSERT_NE(m_Module, nullptr);
    }
    void TearDown() override { EXPECT_TRUE(FreeLibrary(m_Module)); }
    HMODULE m_Module = nullptr;
};

// The parameter is passed straight to LoadLibraryExW as its flags: 0 loads as code, the other
// value as a data file. Each TEST_P below runs once with either.
INSTANTIATE_TEST_SUITE_P(Forms, Resources, ::testing::Values(0u, LOAD_LIBRARY_AS_DATAFILE));

TEST_P(Resources, LoadStringCopiesCutsAndTerminates)
{
    // The size counts the terminator: with 12 units only 11 of the 12 characters of "Hello, world"
    // fit. Strings are stored in blocks of 16, block number id / 16 + 1, so id 15 is the last of
    // block 1, id 16 the first of block 2, and id 40 would need block 3.
    const struct {
        UINT id;
        int size;
        int result;  // -1: the whole text
        const char16_t* text;
    } cases[] = {
        {1, 64, -1, u"Hello, world"},
        {1, 13, 12, u"Hello, world"},
        {1, 12, 11, u"Hello, worl"},
        {1, 6, 5, u"Hello"},
        {1, 1, 0, u""},
        {0x10001, 64, -1, u"Hello, world"},  // only the low 16 bits count
        {2, 64, -1, u"Tab\there\nnew line \"quoted\" back\\slash"},
        {3, 64, -1, u"Grüße é! \U0001F600"},
        {6, 64, -1, u"joined pieces"},
        {15, 64, -1, u"last of block 1"},
        {16, 64, -1, u"first of block 2"},
        {0xFFFF, 64, -1, u"the highest id"},
        {0, 64, 0, u""},   // in block 1, not defined
        {4, 64, 0, u""},
        {5, 64, 0, u""},   // defined empty
        {17, 64, 0, u""},  // block 2, not defined
        {40, 64, 0, u""},  // no such block
    };
    for (const auto& c : cases) {
        // The buffer is longer than the largest size passed and filled with '#', so a missing
        // terminator or a write past the cut shows up in the text comparison.
        std::u16string buffer(80, u'#');
        // Lengths are in UTF-16 units: the text of id 3 counts 11, since its last character takes
        // two.
        const int expected = c.result >= 0 ? c.result : static_cast<int>(tq::wstring(c.text).size());
        EXPECT_EQ(LoadStringW(m_Module, c.id, buffer.data(), c.size), expected) << c.id << "/" << c.size;
        EXPECT_EQ(tq::wstring(buffer.c_str()), c.text) << c.id << "/" << c.size;
    }
    // Buffer size 0: a read-only pointer to the string itself, not terminated.
    const WCHAR* direct = nullptr;
    // In this form the buffer argument is really the address of a pointer, hence the cast; the
    // return value is the only source of the length.
    EXPECT_EQ(LoadStringW(m_Module, 15, reinterpret_cast<LPWSTR>(&direct), 0), 15);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(tq::wstring(direct, 15), u"last of block 1");
    // Id 15 ends block 1, so this unit is the first length of block 2: the 16 units of "first of
    // block 2".
    EXPECT_EQ(direct[15], 16);  // the next string's length follows, no terminator
    direct = nullptr;
    // Id 4 has no text, but its block exists, so the length is 0 and the pointer is still set.
    EXPECT_EQ(LoadStringW(m_Module, 4, reinterpret_cast<LPWSTR>(&direct), 0), 0);
    EXPECT_NE(direct, nullptr);

    SetLastError(0);
    WCHAR one[4] = {u'#'};
    // Here the whole block is missing, which is an error and not merely an empty string.
    EXPECT_EQ(LoadStringW(m_Module, 40, one, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(LoadStringW(m_Module, 1, one, -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(LoadStringW(m_Module, 1, nullptr, 4), 0);
}

TEST_P(Resources, FindResourceByIdNameAndType)
{
    const std::vector<uint8_t> blob = ReadAll(std::string(TQ_LOADER_FIXTURES) + "/blob.bin");
    // One resource may be named in several ways: by integer, by "#" and decimal digits, or by a
    // name in any case. "#32513" is the same type as 0x7F01.
    const struct {
        LPCWSTR type;
        LPCWSTR name;
    } blobs[] = {
        {RT_RCDATA, MAKEINTRESOURCEW(300)},
        {RT_RCDATA, u"#300"},
        {RT_RCDATA, u"TEMPLATE"},
        {RT_RCDATA, u"template"},
        {MAKEINTRESOURCEW(0x7F01), MAKEINTRESOURCEW(7)},
        {u"mytype", u"THING"},
        {u"#32513", MAKEINTRESOURCEW(7)},
    };
    for (const auto& b : blobs) {
        const HRSRC r = FindResourceW(m_Module, b.name, b.type);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(DataOf(m_Module, r), blob);
    }
    // Resources have no language of their own.
    EXPECT_NE(FindResourceExW(m_Module, RT_RCDATA, MAKEINTRESOURCEW(300), 0x0407), nullptr);

    // The bitmap keeps its header and pixels, without the file header.
    const std::vector<uint8_t> bmp = ReadAll(std::string(TQ_LOADER_FIXTURES) + "/tq.bmp");
    const HRSRC bitmap = FindResourceW(m_Module, MAKEINTRESOURCEW(200), RT_BITMAP);
    ASSERT_NE(bitmap, nullptr);
    // A bitmap file starts with a 14-byte BITMAPFILEHEADER; the resource begins right after it.
    EXPECT_EQ(DataOf(m_Module, bitmap), std::vector<uint8_t>(bmp.begin() + 14, bmp.end()));

    // A string block in the platform's layout: 16 lengths with their units.
    const HRSRC block = FindResourceW(m_Module, MAKEINTRESOURCEW(2), RT_STRING);
    ASSERT_NE(block, nullptr);
    // Only id 16 is defined in block 2, so the block is 16 length words plus the 16 units of its
    // text, 64 bytes.
    EXPECT_EQ(SizeofResource(m_Module, block), (16u + 16u) * 2u);

    const HGLOBAL data = LoadResource(m_Module, block);
    // The handle from LoadResource is itself the address of the data, and there is nothing to
    // free: FreeResource answers FALSE.
    EXPECT_EQ(LockResource(data), data);
    EXPECT_FALSE(FreeResource(data));

    // The type is judged before the name. Id 300 exists as RCDATA, but asking for it as a dialog
    // reports the type as missing; id 301 under the known type RCDATA reports the name. A bare "#"
    // and a null name also count as names not found.
    const struct {
        LPCWSTR type;
        LPCWSTR name;
        DWORD error;
    } missing[] = {
        {RT_RCDATA, MAKEINTRESOURCEW(301), ERROR_RESOURCE_NAME_NOT_FOUND},
        {RT_RCDATA, u"NOSUCH", ERROR_RESOURCE_NAME_NOT_FOUND},
        {RT_RCDATA, u"#", ERROR_RESOURCE_NAME_NOT_FOUND},
        {RT_DIALOG, MAKEINTRESOURCEW(300), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {u"OTHERTYPE", u"THING", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {RT_STRING, MAKEINTRESOURCEW(3), ERROR_RESOURCE_NAME_NOT_FOUND},
        {RT_GROUP_ICON, nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const auto& m : missing) {
        SetLastError(0);
        EXPECT_EQ(FindResourceW(m_Module, m.name, m.type), nullptr);
        EXPECT_EQ(GetLastError(), m.error);
    }
}

TEST_P(Resources, IconGroupsNameTheirImages)
{
    const HRSRC group = FindResourceW(m_Module, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    // A 6-byte directory header followed by three entries of 14 bytes each, 48 in all.
    EXPECT_EQ(SizeofResource(m_Module, group), 6u + 3u * 14u);
    EXPECT_EQ(FindResourceW(m_Module, u"appicon", RT_GROUP_ICON) != nullptr, true);

    // The nearest size wins and a tie goes to the larger image: 20 is 4 away from 16 and 12 away
    // from 32, so 16 is chosen, while 24 is 8 away from both and gives 32. A size of 0 gives the
    // 32-pixel image. The mono flag selects the 1-bit image of the same size.
    const struct {
        int cx, cy;
        bool mono;
        int width;
        WORD bits;
    } cases[] = {
        {16, 16, false, 16, 32},
        {32, 32, false, 32, 32},
        {32, 32, true, 32, 1},
        {24, 24, false, 32, 32},  // as near as 16, and larger
        {20, 20, false, 16, 32},
        {48, 48, false, 32, 32},
        {0, 0, false, 32, 32},
    };
    for (const auto& c : cases) {
        tq::IconImage image;
        ASSERT_TRUE(tq::FindIconImage(m_Module, MAKEINTRESOURCEW(101), c.cx, c.cy, c.mono, &image)) << c.cx;
        EXPECT_EQ(image.width, c.width) << c.cx;
        EXPECT_EQ(image.height, c.width) << c.cx;
        EXPECT_EQ(image.bitCount, c.bits) << c.cx;
        // The image is a DIB whose height covers colour and mask.
        ASSERT_GE(image.size, 40u);
        int32_t header[3];
        // Copied out rather than read through a cast pointer, so the test does not depend on the
        // alignment of the bytes. The three fields are header size, width and height; a 32-pixel
        // icon has a height of 64.
        std::memcpy(header, image.bits, sizeof header);
        EXPECT_EQ(header[0], 40);
        EXPECT_EQ(header[1], c.width);
        EXPECT_EQ(header[2], 2 * c.width);
        const HRSRC icon = FindResourceW(m_Module, MAKEINTRESOURCEW(image.id), RT_ICON);
        // Equal addresses show that the image points into the module's own resource data and is
        // not a copy, so it must not be used after the module is freed.
        EXPECT_EQ(LoadResource(m_Module, icon), static_cast<const void*>(image.bits));
    }
    // Both groups came from one file; their images are numbered one after the other.
    tq::IconImage a, b;
    ASSERT_TRUE(tq::FindIconImage(m_Module, MAKEINTRESOURCEW(101), 16, 16, false, &a));
    ASSERT_TRUE(tq::FindIconImage(m_Module, u"APPICON", 16, 16, false, &b));
    // Different ids with equal bytes: each group has its own copy of the image, even though both
    // come from the same source.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(SizeofResource(m_Module, FindResourceW(m_Module, MAKEINTRESOURCEW(a.id), RT_ICON)), a.size);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(std::memcmp(a.bits, b.bits, a.size), 0);

    SetLastError(0);
    tq::IconImage none;
    EXPECT_FALSE(tq::FindIconImage(m_Module, MAKEINTRESOURCEW(102), 16, 16, false, &none));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // A failed search leaves the image without data, so callers may test the pointer as well as
    // the result.
    EXPECT_EQ(none.bits, nullptr);
}

TEST(ResourceChecks, AResourceHandleBelongsToItsModule)
{
    HMODULE res = LoadLibraryExW(Win(Module("vxwRCTest.dll")).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HMODULE plugin = LoadLibraryExW(Win(Module("tqplugin.vxw")).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(res, nullptr);
    ASSERT_NE(plugin, nullptr);
    const HRSRC r = FindResourceW(res, MAKEINTRESOURCEW(300), RT_RCDATA);
    ASSERT_NE(r, nullptr);
    SetLastError(0);
    // The handle is valid, but only together with the module it was found in; passing another
    // loaded module must fail and not read that module's data.
    EXPECT_EQ(LoadResource(plugin, r), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SizeofResource(plugin, r), 0u);
    // An address one byte into a real entry is refused too: a handle has to match an entry
    // exactly.
    EXPECT_EQ(LoadResource(res, reinterpret_cast<HRSRC>(reinterpret_cast<uintptr_t>(r) + 1)), nullptr);
    EXPECT_TRUE(FreeLibrary(plugin));
    EXPECT_TRUE(FreeLibrary(res));

    // A module without resources, a closed handle.
    HMODULE bare = LoadLibraryW(Win(Module("tqexports.dll")).c_str());
    ASSERT_NE(bare, nullptr);
    SetLastError(0);
    EXPECT_EQ(FindResourceW(bare, MAKEINTRESOURCEW(1), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    WCHAR text[8];
    EXPECT_EQ(LoadStringW(bare, 1, text, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_EQ(FindResourceW(GetModuleHandleW(u"kernel32.dll"), MAKEINTRESOURCEW(1), RT_RCDATA), nullptr);
    EXPECT_TRUE(FreeLibrary(bare));
    SetLastError(0);
    // The free above dropped the only reference taken here, so the handle is now stale. It must be
    // recognised as no module at all, which is a different error from a module without resources.
    EXPECT_EQ(FindResourceW(bare, MAKEINTRESOURCEW(1), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(ResourceChecks, TheHostExecutableCarriesItsOwnResources)
{
    WCHAR text[64];
    // A null module means the running executable, the same as the handle that
    // GetModuleHandleW(nullptr) gives. The text has 24 characters.
    EXPECT_EQ(LoadStringW(nullptr, 7, text, 64), 24);
    EXPECT_EQ(tq::wstring(text), u"from the test executable");
    EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), 7, text, 64), 24);
}

// Damaged copies of a resource module: a data file with them is refused, a code module has no
// resources, and nothing is read outside the file.
TEST(ResourceChecks, ADamagedResourceSectionIsRefused)
{
    const std::vector<uint8_t> good = ReadAll(Module("vxwRCTest.dll"));
    const uint8_t magic[] = {'T', 'Q', 'R', 'S', 1, 0, 16, 0};
    // The section is found by its first eight bytes, so the test does not depend on where the
    // linker put it.
    const auto at = std::search(good.begin(), good.end(), std::begin(magic), std::end(magic));
    ASSERT_NE(at, good.end());
    const size_t section = static_cast<size_t>(at - good.begin());
    // Writes the value lowest byte first: 0x10000000 becomes 00 00 00 10. The four bytes must lie
    // inside the vector.
    auto put32 = [](std::vector<uint8_t>& b, size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const std::string root = Folder("damaged");
    // The section has a 16-byte header, with the version at 4, the count at 8 and the total size
    // at 12, followed by 16-byte entries holding type, name, offset and size. The rows that add to
    // 16 therefore damage the first entry.
    const struct {
        const char* name;
        size_t offset;  // from the section's start; SIZE_MAX: cut the file there instead
        uint32_t value;
    } damages[] = {
        {"count", 8, 0x10000000},
        {"total", 12, 0xFFFFFFF0},
        {"version", 4, 2},
        {"offset", 16 + 8, 0x7FFFFFF0},
        {"size", 16 + 12, 0xFFFFFFFF},
        {"misaligned", 16 + 8, 0x101},
        {"typeid", 16, 0x00012345},
        {"name", 16 + 4, 0x80000000 | 0x7FFFFFFE},
        {"oddname", 16 + 4, 0x80000000 | 0x11},
    };
    for (const auto& d : damages) {
        // Starts from the undamaged bytes each time, so every file has just one wrong field and a
        // refusal can be put down to it.
        std::vector<uint8_t> bytes = good;
        put32(bytes, section + d.offset, d.value);
        const std::string path = root + "/" + d.name + ".dll";
        WriteAll(path, bytes);
        SetLastError(0);
        EXPECT_EQ(LoadLibraryExW(Win(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr) << d.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << d.name;
    }
    // Cut short: inside the section, and before the section table at the end of the file.
    for (size_t length : {section + 20, good.size() - 10, size_t(40)}) {
        // The first length ends four bytes into the first entry, after the 16-byte header.
        const std::string path = root + "/cut" + std::to_string(length) + ".dll";
        WriteAll(path, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(length)));
        SetLastError(0);
        EXPECT_EQ(LoadLibraryExW(Win(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr) << length;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << length;
    }
    // Loaded as code, the damaged module runs (it has no code) but offers no resources.
    HMODULE code = LoadLibraryW(Win(root + "/count.dll").c_str());
    ASSERT_NE(code, nullptr);
    SetLastError(0);
    EXPECT_EQ(FindResourceW(code, MAKEINTRESOURCEW(300), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(code));
}

TEST(ResourceChecks, IconDirectoriesAreReadWithinTheirSize)
{
    // reserved, type 1, count 2, then 14 bytes per image: w, h, colours, reserved, planes,
    // bits, bytes, id.
    uint8_t dir[6 + 2 * 14] = {0, 0, 1, 0, 2, 0};
    // The first image is 16 by 16 at 32 bits with id 5; the second has size bytes of 0 and 8 bits
    // with id 6. Header and entries make 34 bytes.
    const uint8_t images[2][14] = {{16, 16, 0, 0, 1, 0, 32, 0, 100, 0, 0, 0, 5, 0}, {0, 0, 0, 0, 1, 0, 8, 0, 100, 0, 0, 0, 6, 0}};
    std::memcpy(dir + 6, images, sizeof images);
    EXPECT_EQ(tq::PickIconFromDirectory(dir, sizeof dir, 16, 16, false), 5);
    EXPECT_EQ(tq::PickIconFromDirectory(dir, sizeof dir, 256, 256, false), 6);  // width 0 is 256
    // One byte short of what a count of two needs: the whole directory is refused, though the
    // first entry, the one that would match, is complete.
    EXPECT_EQ(tq::PickIconFromDirectory(dir, sizeof dir - 1, 16, 16, false), 0);
    EXPECT_EQ(tq::PickIconFromDirectory(dir, 5, 16, 16, false), 0);
    EXPECT_EQ(tq::PickIconFromDirectory(nullptr, 0, 16, 16, false), 0);
    dir[2] = 2;  // a cursor directory
    EXPECT_EQ(tq::PickIconFromDirectory(dir, sizeof dir, 16, 16, false), 0);
}

// The resource compiler refuses what it cannot compile faithfully, naming the line.
TEST(ResourceCompiler, RefusesBadSources)
{
    const std::string root = Folder("tqrc");
    const std::string fixtures = TQ_LOADER_FIXTURES;
    // Each message begins with the line number, because the check below puts the source path
    // directly in front of it: the compiler must print path, line and reason in that form.
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"STRING 1 \"ok\"\nSTRING 1 \"twice\"\n", ":2: string 1 is defined twice"},
        {"STRING 1 \"bad \\q escape\"\n", ":1: unknown escape \\q"},
        {"STRING 1 \"open\n", ":1: the quoted text does not end"},
        {"STRING 70000 \"x\"\n", ":1: number out of range"},
        {"STRING 1 \"\xC3\x28\"\n", ":1: the text is not valid UTF-8"},
        {"STRING 1 \"\\uZZ12\"\n", ":1: an escape needs 4"},
        {"STRING 1 \"\\U0000D800\"\n", ":1: \\U names no character"},
        {"STRING 1 \"x\" trailing\n", ":1: unexpected text"},
        {"\n# fine\nSHOUT 1 \"x\"\n", ":3: unknown resource kind SHOUT"},
        {"ICON 0 \"tq.ico\"\n", ":1: an id must not be 0"},
        {"ICON 1 \"missing.ico\"\n", ":1: cannot read"},
        {"ICON 1 \"blob.bin\"\n", ":1: not an icon file"},
        {"BITMAP 1 \"blob.bin\"\n", ":1: not a bitmap file"},
        {"RCDATA 9abc \"blob.bin\"\n", ":1: not a number"},
        {"RCDATA A \"blob.bin\"\nRCDATA a \"blob.bin\"\n", ":2: this resource is defined twice"},
        {"DATA 5\n", ":1: the line ends too early"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string src = root + "/case" + std::to_string(++n) + ".rc";
        std::string text = c.source;
        // File names are relative to the source: point them at the fixtures.
        for (const char* file : {"tq.ico", "blob.bin", "missing.ico"}) {
            const std::string quoted = std::string("\"") + file + "\"";
            // The loop ends because the replacement has a slash, not a quote, before the file
            // name, so the quoted name no longer matches. The missing file is redirected too and
            // must stay absent from the fixtures.
            for (size_t at; (at = text.find(quoted)) != std::string::npos;)
                text.replace(at, quoted.size(), "\"" + fixtures + "/" + file + "\"");
        }
        std::ofstream(src) << text;
        const std::string err = src + ".err";
        const std::string command = std::string(TQ_TQRC) + " " + src + " " + src + ".c 2>" + err;
        const int status = std::system(command.c_str());
        EXPECT_NE(status, 0) << c.source;
        std::ifstream in(err);
        const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A non-zero status alone could also mean that the compiler did not start; the expected
        // message shows that it ran and refused for the right reason.
        EXPECT_NE(message.find(src + c.message), std::string::npos) << message;
    }
}

TEST(ResourceCompiler, WritesTheSectionItDescribes)
{
    const std::string root = Folder("tqrc-good");
    // The byte-order mark must not spoil the first line, and "d.bin" is found only if names are
    // resolved against the folder of the source.
    std::ofstream(root + "/a.rc") << "\xEF\xBB\xBF# with a byte-order mark\nSTRING 17 \"x\"\nRCDATA Z \"d.bin\"\n";
    std::ofstream(root + "/d.bin") << "abc";
    const std::string command = std::string(TQ_TQRC) + " " + root + "/a.rc " + root + "/a.c --blob " + root +
                                "/a.bin --depfile " + root + "/a.d";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<uint8_t> blob = ReadAll(root + "/a.bin");
    // Two resources, a string block and an RCDATA, need a 16-byte header and two 16-byte entries
    // before any data.
    ASSERT_GE(blob.size(), 16u + 2 * 16u);
    // The length is given because the expected bytes contain zeros. The last four are the count,
    // 2.
    EXPECT_EQ(std::memcmp(blob.data(), "TQRS\x01\x00\x10\x00\x02\x00\x00\x00", 12), 0);
    // Only the low two bytes of the total are put together, which is enough for a blob below 65536
    // bytes.
    EXPECT_EQ(blob[12] | (blob[13] << 8), static_cast<int>(blob.size()));
    std::ifstream dep(root + "/a.d");
    const std::string deps((std::istreambuf_iterator<char>(dep)), std::istreambuf_iterator<char>());
    // The dependency file is one make rule that lists the source and the data file it pulls in, so
    // a change to either rebuilds the output.
    EXPECT_EQ(deps, root + "/a.c: " + root + "/a.rc " + root + "/d.bin\n");
}

}  // namespace
