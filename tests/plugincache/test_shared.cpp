// The cache file as a shared file: the check that makes a changed cache untrusted, links put in
// the place of the cache or of its side file, and what a start from a valid cache touches.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <tq/paths.h>
#include <tqsim/storage.h>

#include <Task/Hosting/CRCUtility.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/PackageInfo.h>

#include "common.h"

using namespace tqkit;
using namespace cachetest;

namespace {

// The check after the cache's bytes: directory header, the entry "vxwCacheCheck" with its 4
// bytes, the trailer.
constexpr size_t kCheckSize = 66;
constexpr size_t kCheckValueAt = 13 + 4 + 4 + 13 + 4;

std::string HostOf(const tq::wstring& path)
{
    std::string host;
    EXPECT_EQ(tq::WindowsPathToHost(path, &host), 0u);
    return host;
}

struct stat LinkStat(const tq::wstring& path)
{
    struct stat st {};
    if (::lstat(HostOf(path).c_str(), &st) != 0)
        st.st_mode = 0;
    return st;
}

std::vector<size_t> Occurrences(const std::vector<uint8_t>& bytes, size_t end, const GUID& guid)
{
    uint8_t pattern[16];
    std::memcpy(pattern, &guid, 16);
    std::vector<size_t> at;
    for (size_t i = 0; i + 16 <= end; ++i)
        if (std::memcmp(bytes.data() + i, pattern, 16) == 0)
            at.push_back(i);
    return at;
}

class SharedCache : public PluginKitTest {
protected:
    void WriteFixedCache()
    {
        InstallFixedSet();
        CvxwPluginManager* manager = Manager();
        ASSERT_NE(manager, nullptr);
        for (const GUID& type : FixedTypes())
            m_Packages.push_back(manager->GetInfoByType(type, false, false)->m_Package);
        CvxwPluginManager::DestroyManager();
        ASSERT_EQ(_waccess(vxwGetCachePath().c_str(), 0), 0);
        ClearCalls();
    }

    // Every type is there with the package it was registered under, and that package is known.
    void ExpectEveryTypeWithItsPackage(CvxwPluginManager* manager)
    {
        const std::vector<GUID> types = FixedTypes();
        for (size_t i = 0; i < types.size(); ++i) {
            CvxwEBaseInfo* info = manager->GetInfoByType(types[i], false, false);
            ASSERT_NE(info, nullptr) << U8(tq::GuidToString(types[i]));
            EXPECT_TRUE(info->m_Package == m_Packages[i]) << U8(tq::GuidToString(types[i]));
            EXPECT_NE(manager->GetPackageInfo(info->m_Package), nullptr) << U8(tq::GuidToString(types[i]));
        }
    }

    // The next start serves everything from the cache in place: it is whole.
    void ExpectSoundCache()
    {
        ClearCalls();
        CvxwPluginManager* manager = Manager();
        ASSERT_NE(manager, nullptr);
        EXPECT_TRUE(ModuleCalls().empty());
        ExpectEveryTypeWithItsPackage(manager);
        CvxwPluginManager::DestroyManager();
    }

    std::vector<GUID> m_Packages;
};

// A cache changed after it was written, in ways that still parse: a bit of a package GUID (the
// package map's key, a descriptor's package), of the check itself or of its name. The check makes
// each untrusted: the start loads every module, every type keeps its package, and the cache
// written then is whole again.
TEST_F(SharedCache, AChangedCacheFailsItsCheckAndIsRebuilt)
{
    WriteFixedCache();
    const std::vector<uint8_t> good = ReadFileBytes(vxwGetCachePath());
    ASSERT_GT(good.size(), kCheckSize);
    const size_t cacheEnd = good.size() - kCheckSize;
    std::vector<size_t> flips;
    for (size_t at : Occurrences(good, cacheEnd, kPackage))
        flips.push_back(at + 5);
    ASSERT_GE(flips.size(), 2u) << "the package map and the descriptors name the package";
    flips.push_back(cacheEnd + kCheckValueAt + 1);
    flips.push_back(cacheEnd + 13 + 4 + 4 + 3);
    for (size_t at : flips) {
        SCOPED_TRACE(at);
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= 0x04;
        WriteFileBytes(vxwGetCachePath(), bytes);
        ClearCalls();
        CvxwPluginManager* manager = Manager();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(LoadsOf("KitAlpha.vxw"), 1u);
        EXPECT_EQ(LoadsOf("KitBeta.vxw"), 1u);
        ExpectEveryTypeWithItsPackage(manager);
        CvxwPluginManager::DestroyManager();
        EXPECT_EQ(ReadFileBytes(vxwGetCachePath()).size(), good.size());
        ExpectSoundCache();
    }
}

// A file written before the check existed: the cache's bytes alone. It is read as it stands.
TEST_F(SharedCache, ACacheWithoutTheCheckIsReadAsBefore)
{
    WriteFixedCache();
    std::vector<uint8_t> bytes = ReadFileBytes(vxwGetCachePath());
    size_t length = 0;
    ASSERT_TRUE(vxwVerifyCacheCheck(bytes, &length));
    ASSERT_EQ(length + kCheckSize, bytes.size());
    uint32_t crc = 0;
    std::memcpy(&crc, bytes.data() + length + kCheckValueAt, 4);
    EXPECT_EQ(crc, vxwCRC32(0, bytes.data(), length));
    bytes.resize(length);
    EXPECT_TRUE(vxwVerifyCacheCheck(bytes, &length));
    EXPECT_EQ(length, bytes.size());

    WriteFileBytes(vxwGetCachePath(), bytes);
    ExpectSoundCache();
}

// A start from a valid cache loads no module, opens no module file (it is timed from the folder
// search), reads the cache once and writes nothing: the file keeps its inode and time.
TEST_F(SharedCache, AStartFromAValidCacheOpensNoModuleFileAndLeavesTheCacheAlone)
{
    WriteFixedCache();
    const struct stat before = LinkStat(vxwGetCachePath());
    ShiftFileTime(vxwGetCachePath(), 10);
    const FILETIME moved = vxwGetFileTime(vxwGetCachePath());
    const uint64_t readsBefore = tqsim::FileReadCalls();

    tqsim::RecordFileOpens(true);
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(ModuleCalls().empty());
    EXPECT_FALSE(manager->m_ModulesLoaded);
    CvxwPluginManager::DestroyManager();
    tqsim::RecordFileOpens(false);

    const std::string assistants = HostOf(AssistantsFolder() + u"\\");
    const std::string cache = HostOf(vxwGetCachePath());
    size_t cacheOpens = 0;
    for (const std::string& path : tqsim::FileOpens()) {
        EXPECT_NE(path.compare(0, assistants.size(), assistants), 0) << path;
        cacheOpens += path == cache;
    }
    EXPECT_EQ(cacheOpens, 1u);
    EXPECT_GE(tqsim::FileReadCalls() - readsBefore, 1u);
    const struct stat after = LinkStat(vxwGetCachePath());
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(vxwGetFileTime(vxwGetCachePath()) == moved);
}

// Links in the shared folder: the cache's name or its side file's made a link to a file outside
// (or to nothing) before a start. The start never reads through a link (the cache is rebuilt), the
// save never writes or opens up the file the link names, whether it succeeds or fails, and a
// successful save leaves a regular file of its own in place of the link.
TEST_F(SharedCache, LinksInPlaceOfTheCacheNeverReachTheFilesTheyName)
{
    WriteFixedCache();
    const tq::wstring cache = vxwGetCachePath();
    const tq::wstring side = cache + u".new";
    char16_t temp[MAX_PATH];
    const tq::wstring outside = tq::wstring(temp, GetTempPathW(MAX_PATH, temp)) + u"outside.vxc";
    const tq::wstring nowhere = tq::wstring(temp, GetTempPathW(MAX_PATH, temp)) + u"nowhere.vxc";

    enum class At { Cache, Side };
    enum class Target { Outside, Nothing };
    struct Case {
        At at;
        Target target;
        bool sideIsFolder;  // the save cannot complete
    };
    const Case cases[] = {
        {At::Cache, Target::Outside, false}, {At::Cache, Target::Outside, true}, {At::Cache, Target::Nothing, false},
        {At::Cache, Target::Nothing, true},  {At::Side, Target::Outside, false}, {At::Side, Target::Nothing, false},
    };
    // The outside file holds a valid cache of this framework: followed, it would be trusted.
    const std::vector<uint8_t> valid = ReadFileBytes(cache);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.at == At::Cache ? "cache" : "side") << " links to "
                                        << (c.target == Target::Outside ? "outside" : "nothing")
                                        << (c.sideIsFolder ? ", save fails" : ""));
        WriteFileBytes(outside, valid);
        ASSERT_EQ(::chmod(HostOf(outside).c_str(), 0600), 0);
        DeleteFileW(nowhere.c_str());
        const tq::wstring link = c.at == At::Cache ? cache : side;
        DeleteFileW(link.c_str());
        ASSERT_EQ(::symlink(HostOf(c.target == Target::Outside ? outside : nowhere).c_str(), HostOf(link).c_str()), 0);
        if (c.sideIsFolder) {
            ASSERT_TRUE(CreateDirectoryW(side.c_str(), nullptr));
        }

        ClearCalls();
        CvxwPluginManager* manager = Manager();
        ASSERT_NE(manager, nullptr);
        if (c.at == At::Cache) {
            EXPECT_EQ(LoadsOf("KitAlpha.vxw"), 1u) << "a linked cache is no cache";
        } else {
            EXPECT_TRUE(ModuleCalls().empty());
        }
        // Something to save in every case.
        manager->m_ListsPruned = true;
        CvxwPluginManager::DestroyManager();

        EXPECT_EQ(ReadFileBytes(outside), valid);
        EXPECT_EQ(LinkStat(outside).st_mode & 0777, 0600u);
        EXPECT_EQ(LinkStat(nowhere).st_mode, 0u) << "nothing is made where a link points";
        if (c.sideIsFolder) {
            EXPECT_TRUE(S_ISLNK(LinkStat(cache).st_mode)) << "a failed save leaves the name as it was";
            ASSERT_TRUE(RemoveDirectoryW(side.c_str()));
            DeleteFileW(cache.c_str());
            WriteFileBytes(cache, valid);
        } else {
            EXPECT_TRUE(S_ISREG(LinkStat(cache).st_mode));
            EXPECT_EQ(LinkStat(cache).st_mode & 0777, 0666u);
            EXPECT_EQ(LinkStat(side).st_mode, 0u);
            ExpectSoundCache();
        }
    }
}

}  // namespace
