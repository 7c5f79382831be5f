// Module records without the loader: file times, file dependencies, watched patterns and
// staleness; and the path functions.
#include <Task/Plugins/PluginModule.h>

#include "common.h"

using namespace tqkit;

namespace {

class ModuleRecords : public PluginKitTest {
protected:
    void SetUp() override
    {
        PluginKitTest::SetUp();
        m_Root = DataFolder() + u"\\deps";
        CreateDirectoryW(m_Root.c_str(), nullptr);
    }
    tq::wstring In(const tq::wstring& name) const { return m_Root + u"\\" + name; }

    tq::wstring m_Root;
};

TEST_F(ModuleRecords, FileTimesOfFilesFoldersAndMissingFiles)
{
    loadtest::WriteFileText(In(u"a.dat"), "a");
    EXPECT_NE(vxwGetFileTime(In(u"a.dat")).dwHighDateTime, 0u);
    EXPECT_NE(vxwGetFileTime(m_Root).dwHighDateTime, 0u);
    const FILETIME missing = vxwGetFileTime(In(u"missing.dat"));
    EXPECT_EQ(missing.dwLowDateTime, 0u);
    EXPECT_EQ(missing.dwHighDateTime, 0u);
}

TEST_F(ModuleRecords, FileDependenciesMakeTheRecordStaleWhenChangedOrDeleted)
{
    loadtest::WriteFileText(In(u"a.dat"), "a");
    CvxwPluginModule record(In(u"module.vxw"));
    EXPECT_TRUE(record.AddFileDependency(In(u"a.dat")));
    EXPECT_FALSE(record.AddFileDependency(In(u"a.dat")));
    EXPECT_FALSE(record.IsStale());

    loadtest::ShiftFileTime(In(u"a.dat"), 5);
    EXPECT_TRUE(record.IsStale());
    record.RefreshFileTimes();
    EXPECT_FALSE(record.IsStale());
    loadtest::ShiftFileTime(In(u"a.dat"), 5);
    EXPECT_TRUE(record.AddFileDependency(In(u"a.dat")));
    EXPECT_FALSE(record.IsStale());

    ASSERT_TRUE(DeleteFileW(In(u"a.dat").c_str()));
    EXPECT_TRUE(record.IsStale());
    // A file that cannot be opened counts with time 0.
    EXPECT_TRUE(record.AddFileDependency(In(u"a.dat")));
    EXPECT_FALSE(record.AddFileDependency(In(u"a.dat")));
}

TEST_F(ModuleRecords, WatchedPatternsFindFilesInSubfoldersButNeverAboveTheirFolder)
{
    // A match above the pattern's folder would be found through "..", one in it twice through ".".
    loadtest::WriteFileText(DataFolder() + u"\\parent.dat", "p");
    ASSERT_TRUE(CreateDirectoryW(In(u"sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(In(u"sub\\deeper").c_str(), nullptr));
    loadtest::WriteFileText(In(u"a.dat"), "a");
    loadtest::WriteFileText(In(u"other.txt"), "o");
    loadtest::WriteFileText(In(u"sub\\b.dat"), "b");
    loadtest::WriteFileText(In(u"sub\\deeper\\c.dat"), "c");

    CvxwPluginModule record(In(u"module.vxw"));
    record.AddCacheDependency(In(u"*.dat"), 1, true);
    record.AddCacheDependency(In(u"*.dat"), 1, true);
    ASSERT_EQ(record.m_Patterns.size(), 1u);
    EXPECT_EQ(record.m_Patterns[0].Depth, 1u);
    std::vector<std::string> recorded;
    for (const auto& dependency : record.m_Dependencies)
        recorded.push_back(U8(dependency.first));
    const std::vector<std::string> expected = {U8(In(u"a.dat")), U8(In(u"sub\\b.dat"))};
    EXPECT_EQ(recorded, expected);
    EXPECT_FALSE(record.IsStale());

    // A new match makes it stale, and is recorded by the check.
    loadtest::WriteFileText(In(u"sub\\new.dat"), "n");
    EXPECT_TRUE(record.IsStale());
    EXPECT_EQ(record.m_Dependencies.count(In(u"sub\\new.dat")), 1u);
    EXPECT_FALSE(record.IsStale());
    // Below the depth nothing counts.
    loadtest::WriteFileText(In(u"sub\\deeper\\d.dat"), "d");
    EXPECT_FALSE(record.IsStale());

    // Registered without a scan (as the cache reads them), the matches come with the first check.
    CvxwPluginModule cached(In(u"module.vxw"));
    cached.AddCacheDependency(In(u"*.dat"), 0, false);
    EXPECT_TRUE(cached.m_Dependencies.empty());
    EXPECT_TRUE(cached.IsStale());
    EXPECT_EQ(cached.m_Dependencies.size(), 1u);
}

TEST_F(ModuleRecords, SetInstanceStartsTheDependenciesAfreshWithTheModuleFile)
{
    const tq::wstring path = InstallPlugin(u"KitAlpha.vxw");
    HMODULE module = LoadPlugin(path);
    ASSERT_NE(module, nullptr);
    {
        CvxwPluginModule record(module);
        EXPECT_EQ(U8(record.m_Path), U8(path));
        EXPECT_EQ(record.m_ModuleInstance, module);
        ASSERT_EQ(record.m_Dependencies.size(), 1u);
        EXPECT_EQ(record.m_Dependencies.count(path), 1u);
        EXPECT_EQ(Count("module", "vxwInitialize"), 1u);

        // A second handle is reported and replaces the first (the loader counts both).
        HMODULE again = LoadPlugin(path);
        record.AddFileDependency(In(u"x.dat"));
        record.SetInstance(again);
        EXPECT_TRUE(Reported(u"Can only set the module instance once."));
        EXPECT_EQ(record.m_Dependencies.size(), 1u);
        FreeLibrary(module);
    }
    // The record finalised and freed its module.
    EXPECT_EQ(Count("module", "vxwFinalize live=0"), 1u);
    EXPECT_EQ(Count("module", "unloaded"), 1u);
}

TEST_F(ModuleRecords, PathFunctions)
{
    const tq::wstring root = m_Root;
    ASSERT_TRUE(SetCurrentDirectoryW(root.c_str()));
    struct Case {
        tq::wstring path;
        tq::wstring base;
        tq::wstring expected;
    };
    const Case cases[] = {
        {u"", u"C:\\base\\", u""},
        {u"", u"", u""},
        // Repeated backslashes inside reduce to one.
        {u"C:\\a\\\\b\\\\\\c.dat", u"", u"C:\\a\\b\\c.dat"},
        // A relative path goes onto the base, with one backslash between them.
        {u"sub\\x.dat", u"C:\\base\\", u"C:\\base\\sub\\x.dat"},
        {u"sub\\x.dat", u"C:\\base", u"C:\\base\\sub\\x.dat"},
        // Without a base it is taken from the current folder.
        {u"sub\\x.dat", u"", root + u"\\sub\\x.dat"},
        // An absolute path stays where it is, also when its full form differs.
        {u"C:\\a\\..\\b\\x.dat", u"C:\\base\\", u"C:\\b\\x.dat"},
        {u"C:\\a\\b.dat", u"C:\\base\\", u"C:\\a\\b.dat"},
        // A network path keeps its leading pair (and is no relative path to rebase).
        {u"\\\\srv\\\\share\\x", u"C:\\base\\", u"\\\\srv\\share\\x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U8(vxwNormalizePath(c.path, c.base)), U8(c.expected)) << U8(c.path) << " on " << U8(c.base);

    EXPECT_EQ(U8(vxwNormalizePathInFolderOf(u"C:\\m\\mod.vxw", u"data\\*.dat")), "C:\\m\\data\\*.dat");
    EXPECT_EQ(U8(vxwNormalizePathInFolderOf(u"C:\\m\\mod.vxw", u"C:\\other\\x.dat")), "C:\\other\\x.dat");
    EXPECT_EQ(U8(vxwFileNamePart(u"C:\\a\\b.vxw")), "b.vxw");
    EXPECT_EQ(U8(vxwFileNamePart(u"b.vxw")), "b.vxw");
    EXPECT_EQ(U8(vxwFileNamePart(u"C:\\a\\")), "");
}

}  // namespace
