// A cache file built byte by byte from the file's layout, with no help from the framework's writer
// or stream classes: the start serves its tables, and the writer, given the same tables, writes
// the same bytes. A field order that writer and reader got wrong together shows here.
#include <cstring>
#include <map>
#include <string>

#include <Task/Hosting/CRCUtility.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/ESessionItemInfo.h>
#include <Task/Plugins/ESubclassInfo.h>
#include <Task/Plugins/PackageInfo.h>

#include "common.h"

using namespace tqkit;
using namespace cachetest;

namespace {

TQ_DEFINE_GUID(kLayoutPackage, "7A5E0000-1111-4222-8333-000000000001");
TQ_DEFINE_GUID(kLayoutFilter, "7A5E0000-1111-4222-8333-000000000002");
TQ_DEFINE_GUID(kItemType, "7A5E0000-1111-4222-8333-000000000010");
TQ_DEFINE_GUID(kItemDeclared, "7A5E0000-1111-4222-8333-000000000011");
TQ_DEFINE_GUID(kItemReplacement, "7A5E0000-1111-4222-8333-000000000012");
TQ_DEFINE_GUID(kItemReplaced, "7A5E0000-1111-4222-8333-000000000013");
TQ_DEFINE_GUID(kItemDowngrade, "7A5E0000-1111-4222-8333-000000000014");
TQ_DEFINE_GUID(kSubclassType, "7A5E0000-1111-4222-8333-000000000020");
TQ_DEFINE_GUID(kSubclassDeclared, "7A5E0000-1111-4222-8333-000000000021");

// Little-endian bytes, appended one field at a time.
class Bytes {
public:
    Bytes& u8(uint8_t v)
    {
        m_Data.push_back(v);
        return *this;
    }
    Bytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_Data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& u64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            m_Data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& guid(const GUID& g)
    {
        u32(g.Data1);
        for (uint16_t half : {g.Data2, g.Data3}) {
            m_Data.push_back(static_cast<uint8_t>(half));
            m_Data.push_back(static_cast<uint8_t>(half >> 8));
        }
        for (uint8_t b : g.Data4)
            m_Data.push_back(b);
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& bytes)
    {
        m_Data.insert(m_Data.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Bytes& version(uint32_t major, uint32_t minor, uint32_t build) { return u32(major).u32(minor).u32(build); }
    // A typed stream's header: the byte-order marker and the format version 7.0.30.
    Bytes& header() { return u8(0).version(7, 0, 30); }
    // A wide string: its narrow copy here and its UTF-16 units as the next entry of this stream's
    // side stream, whose header comes with its first entry.
    Bytes& wide(const std::u16string& text)
    {
        std::string narrow;
        for (char16_t unit : text) {
            EXPECT_LT(unit, 0x80) << "the fixture's texts are ASCII";
            narrow += static_cast<char>(unit);
        }
        u32(static_cast<uint32_t>(narrow.size()));
        m_Data.insert(m_Data.end(), narrow.begin(), narrow.end());
        if (m_Side.empty())
            Append(m_Side, {0, 7, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0, 0});
        const uint32_t units = static_cast<uint32_t>(text.size());
        Append(m_Side, {static_cast<uint8_t>(units), static_cast<uint8_t>(units >> 8),
                        static_cast<uint8_t>(units >> 16), static_cast<uint8_t>(units >> 24)});
        for (char16_t unit : text)
            Append(m_Side, {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)});
        return *this;
    }
    const std::vector<uint8_t>& data() const { return m_Data; }
    const std::vector<uint8_t>& side() const { return m_Side; }

private:
    static void Append(std::vector<uint8_t>& to, std::initializer_list<uint8_t> bytes)
    {
        to.insert(to.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> m_Data;
    std::vector<uint8_t> m_Side;
};

// A stream's own data followed by the directory of its sub-streams (in name order, the map's)
// and the trailer; without sub-streams, the bare data.
std::vector<uint8_t> WithDirectory(const std::vector<uint8_t>& data, const std::map<std::string, std::vector<uint8_t>>& subs)
{
    if (subs.empty())
        return data;
    Bytes out;
    out.raw(data);
    out.u8(0).version(1, 0, 0).u32(static_cast<uint32_t>(subs.size()));
    for (const auto& sub : subs) {
        out.u32(static_cast<uint32_t>(sub.first.size()));
        out.raw(std::vector<uint8_t>(sub.first.begin(), sub.first.end()));
        out.u32(static_cast<uint32_t>(sub.second.size()));
        out.raw(sub.second);
    }
    out.raw({0xA1, 0xBB, 0x00, 0xD3, 0xD6, 0xC3, 0xCF, 0x47, 0xB7, 0x52, 0xCB, 0x9F, 0xFD, 0x8A, 0xBC, 0xCC});
    out.u64(data.size());
    return out.data();
}

FILETIME LastWriteTime(const tq::wstring& path)
{
    FILETIME time{};
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) {
        EXPECT_TRUE(GetFileTime(file, nullptr, nullptr, &time));
        CloseHandle(file);
    }
    return time;
}

size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

class CacheLayout : public PluginKitTest {
protected:
    static tq::wstring Assistant(const tq::wstring& name) { return AssistantsFolder() + u"\\" + name; }

    // One module (its file as the one dependency, one watched pattern), one package, a session-item
    // descriptor and a subclass descriptor of that module, no code generator, one subclass relation.
    std::vector<uint8_t> Fixture()
    {
        const tq::wstring module = Assistant(u"KitAlpha.vxw");
        const FILETIME moduleTime = LastWriteTime(module);
        Bytes main;
        main.header();
        main.wide(FrameworkFolder() + u"\\").u32(31);

        // Module records.
        main.u32(1);
        main.wide(module).u32(1);
        main.wide(module).u32(moduleTime.dwLowDateTime).u32(moduleTime.dwHighDateTime);
        main.u32(1).wide(Assistant(u"*.dat")).u32(2);

        // Package map: the texts in the stream's order, the version, the filter ID in its own
        // sub-stream, then the two compatibility versions.
        Bytes filterIDs;
        main.u32(1).guid(kLayoutPackage);
        main.wide(u"Layout Company").wide(u"Layout description").wide(u"Layout Kit").wide(u"http://layout.example");
        main.version(3, 4, 5);
        filterIDs.header().guid(kLayoutFilter);
        main.version(2, 0, 1).version(3, 1, 0);

        // Type descriptors: kind, module index, the base part (with its "vxwEBaseInfo70" chunk), then
        // the kind's own fields.
        Bytes optionB;
        main.u32(2);
        main.u32(4).u32(0);
        main.wide(module + u"::101");
        main.guid(kLayoutPackage).guid(kItemType).guid(kItemDeclared);
        main.version(1, 2, 3).version(1, 0, 7).version(1, 1, 9);
        main.guid(kItemReplacement).guid(kItemReplaced).guid(kItemDowngrade);
        main.u8(1);
        optionB.header().u8(0);

        main.u32(11).u32(0);
        main.wide(module + u"::102");
        main.guid(kLayoutPackage).guid(kSubclassType).guid(kSubclassDeclared);
        main.version(4, 5, 6).version(4, 0, 0).version(4, 5, 0);
        main.guid(GUID_NULL).guid(GUID_NULL).guid(GUID_NULL);
        main.u8(0);
        optionB.header().u8(1);
        main.guid(kItemType).u64(0x4004000000000000ull);  // 2.5

        // No code generators; one subclass relation.
        main.u32(0);
        main.u32(1).guid(kItemType).u32(1).guid(kSubclassType);

        return WithDirectory(main.data(), {{"UnicodeStringStream", main.side()},
                                           {"vxwEBaseInfo70", optionB.data()},
                                           {"vxwPackageFilterIDs", filterIDs.data()}});
    }
};

TEST_F(CacheLayout, AFileBuiltFromTheLayoutIsServedAndWrittenAgainByteForByte)
{
    InstallPlugin(u"KitAlpha.vxw");
    const std::vector<uint8_t> fixture = Fixture();
    WriteFileBytes(vxwGetCachePath(), fixture);
    ClearCalls();

    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(Problems().empty()) << U8(Problems().front());
    // Every module current: nothing loaded, nothing pruned, nothing to rewrite.
    EXPECT_TRUE(ModuleCalls().empty());
    EXPECT_FALSE(manager->m_ModulesLoaded);
    EXPECT_FALSE(manager->m_ListsPruned);

    ASSERT_EQ(manager->m_Modules.size(), 1u);
    CvxwPluginModule* module = manager->m_Modules[0];
    EXPECT_EQ(U8(module->m_Path), U8(Assistant(u"KitAlpha.vxw")));
    EXPECT_TRUE(module->m_Valid);
    EXPECT_EQ(module->m_ModuleInstance, nullptr);
    ASSERT_EQ(module->m_Dependencies.size(), 1u);
    EXPECT_TRUE(module->m_Dependencies.begin()->second == LastWriteTime(Assistant(u"KitAlpha.vxw")));
    ASSERT_EQ(module->m_Patterns.size(), 1u);
    EXPECT_EQ(U8(module->m_Patterns[0].Path), U8(Assistant(u"*.dat")));
    EXPECT_EQ(module->m_Patterns[0].Depth, 2u);

    CvxwPackageInfo* package = manager->GetPackageInfo(kLayoutPackage);
    ASSERT_NE(package, nullptr);
    EXPECT_TRUE(package->PackageID == kLayoutPackage);
    EXPECT_TRUE(package->FilterID == kLayoutFilter);
    EXPECT_EQ(U8(package->CompanyName), "Layout Company");
    EXPECT_EQ(U8(package->Description), "Layout description");
    EXPECT_EQ(U8(package->Name), "Layout Kit");
    EXPECT_EQ(U8(package->URL), "http://layout.example");
    EXPECT_EQ(package->PackageVersion, (vxwVersion{3, 4, 5}));
    EXPECT_EQ(package->MinCompatibleVersion, (vxwVersion{2, 0, 1}));
    EXPECT_EQ(package->MinFullCompatibleVersion, (vxwVersion{3, 1, 0}));
    EXPECT_TRUE(package->m_Provisional);

    ASSERT_EQ(manager->m_InfoList.size(), 2u);
    auto* item = dynamic_cast<CvxwESessionItemInfo*>(manager->GetInfoByType(kItemType, false, false));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_Module, module);
    EXPECT_TRUE(item->m_Initialized);
    EXPECT_EQ(item->m_BaseInfo, nullptr);
    EXPECT_EQ(U8(item->m_IconKey), U8(Assistant(u"KitAlpha.vxw") + u"::101"));
    EXPECT_TRUE(item->m_Package == kLayoutPackage);
    EXPECT_TRUE(item->m_DeclaredID == kItemDeclared);
    EXPECT_EQ(item->m_Version, (vxwVersion{1, 2, 3}));
    EXPECT_EQ(item->m_MinCompatibleVersion, (vxwVersion{1, 0, 7}));
    EXPECT_EQ(item->m_MinFullCompatibleVersion, (vxwVersion{1, 1, 9}));
    EXPECT_TRUE(item->m_ReplacementID == kItemReplacement);
    EXPECT_TRUE(item->m_ReplacedType == kItemReplaced);
    EXPECT_TRUE(item->m_DowngradeType == kItemDowngrade);
    EXPECT_TRUE(item->m_OptionA);
    EXPECT_FALSE(item->m_OptionB);

    auto* subclass = dynamic_cast<CvxwESubclassInfo*>(manager->GetInfoByType(kSubclassType, false, false));
    ASSERT_NE(subclass, nullptr);
    EXPECT_EQ(subclass->m_Module, module);
    EXPECT_EQ(U8(subclass->m_IconKey), U8(Assistant(u"KitAlpha.vxw") + u"::102"));
    EXPECT_TRUE(subclass->m_DeclaredID == kSubclassDeclared);
    EXPECT_EQ(subclass->m_Version, (vxwVersion{4, 5, 6}));
    EXPECT_EQ(subclass->m_MinCompatibleVersion, (vxwVersion{4, 0, 0}));
    EXPECT_EQ(subclass->m_MinFullCompatibleVersion, (vxwVersion{4, 5, 0}));
    EXPECT_FALSE(subclass->m_OptionA);
    EXPECT_TRUE(subclass->m_OptionB);
    EXPECT_TRUE(subclass->m_ExtendedType == kItemType);
    EXPECT_EQ(subclass->m_Number, 2.5);

    EXPECT_TRUE(manager->m_CodeGenerators.empty());
    ASSERT_EQ(manager->m_SubclassMap.count(kItemType), 1u);
    EXPECT_EQ(manager->m_SubclassMap[kItemType], std::vector<GUID>{kSubclassType});

    // The same tables: the built-in packages the manager entered itself are not in the fixture.
    for (auto it = manager->m_Packages.begin(); it != manager->m_Packages.end();)
        it = it->first == kLayoutPackage ? std::next(it) : manager->m_Packages.erase(it);
    ASSERT_TRUE(DeleteFileW(vxwGetCachePath().c_str()));
    manager->SaveCache();
    const std::vector<uint8_t> written = ReadFileBytes(vxwGetCachePath());
    // The cache's bytes, then their check: a directory of the one sub-stream "vxwCacheCheck" with
    // the CRC-32 of everything before it.
    ASSERT_EQ(written.size(), fixture.size() + 66);
    const std::vector<uint8_t> cache(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(fixture.size()));
    EXPECT_TRUE(cache == fixture) << "first difference at byte " << FirstDifference(cache, fixture);
    Bytes crc;
    crc.u32(vxwCRC32(0, fixture.data(), fixture.size()));
    EXPECT_TRUE(WithDirectory(fixture, {{"vxwCacheCheck", crc.data()}}) == written);
}

}  // namespace
