// My Steps files that cannot be read whole: a start and an end leave them exactly as they are, and
// the first change of the steps sets the damaged file aside beside its place, as it was, before
// the new files take its name. A process writes the files only when its own steps changed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include <tq/paths.h>

#include "common.h"

using namespace tqkit;
using namespace mysteps;

namespace {

using Bytes = std::vector<uint8_t>;

std::string HostOf(const tq::wstring& path)
{
    std::string host;
    EXPECT_EQ(tq::WindowsPathToHost(path, &host), 0u) << U8(path);
    return host;
}

// What stands under a name, without following a link: its kind, what it holds (a file's bytes, a
// link's target) and the identity and time of the entry, which any rewrite changes.
struct Entry {
    enum Kind { None, File, Folder, Link } kind = None;
    std::string content;
    ino_t inode = 0;
    int64_t mtime = 0;
    mode_t mode = 0;

    bool SameAs(const Entry& other) const { return kind == other.kind && content == other.content; }
    bool Untouched(const Entry& other) const
    {
        return SameAs(other) && inode == other.inode && mtime == other.mtime && mode == other.mode;
    }
};

Entry EntryOf(const tq::wstring& path)
{
    Entry entry;
    const std::string host = HostOf(path);
    struct stat st {};
    if (::lstat(host.c_str(), &st) != 0)
        return entry;
    entry.inode = st.st_ino;
    entry.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    entry.mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
        entry.kind = Entry::Link;
        char target[4096];
        const ssize_t n = ::readlink(host.c_str(), target, sizeof target);
        entry.content.assign(target, n > 0 ? static_cast<size_t>(n) : 0);
    } else if (S_ISDIR(st.st_mode)) {
        entry.kind = Entry::Folder;
    } else {
        entry.kind = Entry::File;
        // A file of mode 0 is read as its owner may after making it readable for a moment.
        const bool closed = (st.st_mode & 0400) == 0;
        if (closed)
            ::chmod(host.c_str(), 0600);
        {
            std::ifstream in(host, std::ios::binary);
            entry.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (closed)
            ::chmod(host.c_str(), st.st_mode & 07777);
        // chmod keeps the time; the read may not have.
        struct stat again {};
        ::lstat(host.c_str(), &again);
        entry.mtime = static_cast<int64_t>(again.st_mtim.tv_sec) * 1000000000 + again.st_mtim.tv_nsec;
    }
    return entry;
}

size_t Find(const Bytes& bytes, const std::string& text)
{
    const auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    EXPECT_NE(at, bytes.end()) << text;
    return static_cast<size_t>(at - bytes.begin());
}

Bytes Flipped(Bytes bytes, size_t at, int bit)
{
    EXPECT_LT(at, bytes.size());
    if (at < bytes.size())
        bytes[at] ^= static_cast<uint8_t>(1u << bit);
    return bytes;
}

Bytes Cut(const Bytes& bytes, size_t size)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes.size())));
}

// The two saved files, their bytes, and the name of step "One"'s data sub-stream.
struct Saved {
    Bytes list;
    Bytes data;
    std::string oneData;
};

enum class Which { List, Data, Neither };

struct Damage {
    const char* name;
    Which file;
    // Puts the damage in place of the file (whose good bytes are given).
    std::function<void(const tq::wstring& path, const Saved& saved)> apply;
    // The steps read soundly, in order, and those whose data come through.
    std::vector<std::string> steps;
    std::vector<std::string> withData;
    // The other file is set aside too: it holds data of steps that were not read.
    bool dataAsideToo = false;
    bool needsNonRoot = false;
};

void PrintTo(const Damage& damage, std::ostream* os)
{
    *os << damage.name;
}

void Write(const tq::wstring& path, const Bytes& bytes)
{
    DeleteFileW(path.c_str());
    WriteFileBytes(path, bytes);
}

auto WriteBytes(std::function<Bytes(const Bytes&, const Saved&)> make, Which which)
{
    return [make, which](const tq::wstring& path, const Saved& saved) {
        Write(path, make(which == Which::List ? saved.list : saved.data, saved));
    };
}

auto Cutting(std::function<size_t(size_t)> size, Which which)
{
    return WriteBytes([size](const Bytes& good, const Saved&) { return Cut(good, size(good.size())); }, which);
}

void MakeFolder(const tq::wstring& path, const Saved&)
{
    DeleteFileW(path.c_str());
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
}

void MakeLinkToNothing(const tq::wstring& path, const Saved&)
{
    DeleteFileW(path.c_str());
    ASSERT_EQ(::symlink("gone/nowhere.vxc", HostOf(path).c_str()), 0);
}

void MakeUnreadable(const tq::wstring& path, const Saved&)
{
    ASSERT_EQ(::chmod(HostOf(path).c_str(), 0), 0);
}

const std::vector<std::string> kBoth = {"One", "Two"};

std::vector<Damage> Damages()
{
    const Which L = Which::List;
    const Which D = Which::Data;
    auto garbage = [](const Bytes&, const Saved&) { return Bytes(300, 0xA5); };
    auto empty = [](const Bytes&, const Saved&) { return Bytes(); };
    // The count after the 13-byte header: 2 becomes 3, or 0.
    auto countUp = [](const Bytes& good, const Saved&) { return Flipped(good, 13, 0); };
    auto countDown = [](const Bytes& good, const Saved&) { return Flipped(good, 13, 1); };
    // The directory's "MyStep:1" becomes "MyStep:3"; the data file's name of One's data loses
    // a bit of its first hexadecimal digit.
    auto listName = [](const Bytes& good, const Saved&) { return Flipped(good, Find(good, "MyStep:1") + 7, 1); };
    auto dataName = [](const Bytes& good, const Saved& saved) {
        return Flipped(good, Find(good, saved.oneData) + 1, 4);
    };
    // The top bit of the image length after the first sub-stream's name.
    auto listLength = [](const Bytes& good, const Saved&) { return Flipped(good, Find(good, "MyStep:0") + 11, 7); };
    auto dataLength = [](const Bytes& good, const Saved& saved) {
        return Flipped(good, Find(good, saved.oneData) + saved.oneData.size() + 3, 7);
    };
    auto half = [](size_t size) { return size / 2; };
    return {
        {"Sound", Which::Neither, nullptr, kBoth, kBoth},

        {"ListCutInItsHeader", L, Cutting([](size_t) { return 7; }, L), {}, kBoth, true},
        {"ListCutAfterItsCount", L, Cutting([](size_t) { return 17; }, L), {}, kBoth, true},
        {"ListCutInTheMiddle", L, Cutting(half, L), {}, kBoth, true},
        {"ListCutBeforeItsEnd", L, Cutting([](size_t size) { return size - 7; }, L), {}, kBoth, true},
        {"ListCountFlippedUp", L, WriteBytes(countUp, L), kBoth, kBoth},
        {"ListCountFlippedDown", L, WriteBytes(countDown, L), {}, kBoth, true},
        {"ListLengthFlipped", L, WriteBytes(listLength, L), {}, kBoth, true},
        {"ListStepNameFlipped", L, WriteBytes(listName, L), {"One"}, {"One"}, true},
        {"ListEmpty", L, WriteBytes(empty, L), {}, kBoth, true},
        {"ListGarbage", L, WriteBytes(garbage, L), {}, kBoth, true},
        {"ListIsAFolder", L, MakeFolder, {}, kBoth, true},
        {"ListIsALinkToNothing", L, MakeLinkToNothing, {}, kBoth, true},
        {"ListUnreadable", L, MakeUnreadable, {}, kBoth, true, true},
        // No list is no damage, but the data it leaves are not the new list's to drop.
        {"ListMissing", L, [](const tq::wstring& path, const Saved&) { ASSERT_TRUE(DeleteFileW(path.c_str())); }, {},
         kBoth, true},

        {"DataCutInItsHeader", D, Cutting([](size_t) { return 7; }, D), kBoth, {}},
        {"DataCutInTheMiddle", D, Cutting(half, D), kBoth, {}},
        {"DataCutBeforeItsEnd", D, Cutting([](size_t size) { return size - 7; }, D), kBoth, {}},
        {"DataLengthFlipped", D, WriteBytes(dataLength, D), kBoth, {}},
        {"DataNameFlipped", D, WriteBytes(dataName, D), kBoth, {"Two"}},
        {"DataEmpty", D, WriteBytes(empty, D), kBoth, {}},
        {"DataGarbage", D, WriteBytes(garbage, D), kBoth, {}},
        {"DataIsAFolder", D, MakeFolder, kBoth, {}},
        {"DataIsALinkToNothing", D, MakeLinkToNothing, kBoth, {}},
        {"DataUnreadable", D, MakeUnreadable, kBoth, {}, false, true},
    };
}

class MyStepsFiles : public PluginKitTest {
protected:
    // Two steps with data, saved: "One" on A (1), "Two" on B (2).
    Saved SaveTwoSteps(const std::function<void(CvxwPluginManager*)>& before = nullptr)
    {
        InstallBlocks();
        EXPECT_NE(Manager(), nullptr);
        Saved saved;
        {
            CtqComPtr<IvxwUserDefinedInfo> one = AddStep(kBlockA, MakeData(1, u"one"), u"One");
            AddStep(kBlockB, MakeData(2, u"two"), u"Two");
            GUID type = GUID_NULL;
            one->GetType(&type);
            saved.oneData = U8(vxwMyStepDataName(type));
        }
        if (before)
            before(Manager());
        CvxwPluginManager::DestroyManager();
        saved.list = ReadFileBytes(ListPath());
        saved.data = ReadFileBytes(DataPath());
        EXPECT_GT(saved.list.size(), 40u);
        EXPECT_GT(saved.data.size(), 40u);
        return saved;
    }
    static std::vector<tq::wstring> Leftovers()
    {
        std::vector<tq::wstring> found;
        for (const tq::wstring& path : {ListPath(), DataPath()})
            for (const char16_t* suffix : {u".new", u".damaged", u".damaged.2"})
                if (EntryOf(path + suffix).kind != Entry::None)
                    found.push_back(path + suffix);
        return found;
    }
    size_t Lines(const tq::wstring& text)
    {
        const std::vector<tq::wstring> lines = Reports();
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const tq::wstring& line) {
            return line.find(text) != tq::wstring::npos;
        }));
    }
};

class MyStepsDamage : public MyStepsFiles, public ::testing::WithParamInterface<Damage> {};

TEST_P(MyStepsDamage, IsKeptUntilAChangeAndThenSetAsideAsItWas)
{
    const Damage& damage = GetParam();
    if (damage.needsNonRoot && geteuid() == 0)
        GTEST_SKIP() << "root reads a file of mode 0; a folder in place of the file stands for it";
    const Saved saved = SaveTwoSteps();
    const tq::wstring damaged = damage.file == Which::Data ? DataPath() : ListPath();
    if (damage.apply)
        damage.apply(damaged, saved);
    const Entry list = EntryOf(ListPath());
    const Entry data = EntryOf(DataPath());

    // A start that reads everything it can and changes nothing writes nothing.
    Monitor().Clear();
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(StepNames(manager), damage.steps);
    for (CvxwUserDefinedBlockInfo* step : manager->m_MySteps) {
        CtqComPtr<ItqStream> stream;
        EXPECT_EQ(step->GetData(&stream), S_OK);
    }
    ExpectWholeIndex(manager);
    EXPECT_EQ(Lines(u"The My Steps file"), damage.file == Which::List && list.kind != Entry::None ? 1u : 0u);
    CvxwPluginManager::DestroyManager();
    EXPECT_TRUE(EntryOf(ListPath()).Untouched(list));
    EXPECT_TRUE(EntryOf(DataPath()).Untouched(data));
    EXPECT_TRUE(Leftovers().empty());

    // The first change sets the damaged file aside, as it was, and the new files take its place.
    Monitor().Clear();
    ASSERT_NE(Manager(), nullptr);
    AddStep(kBlockA, MakeData(9, u"nine"), u"New");
    CvxwPluginManager::DestroyManager();
    if (damage.file == Which::Neither) {
        EXPECT_TRUE(Leftovers().empty());
        EXPECT_TRUE(Problems().empty());
    } else {
        EXPECT_TRUE(EntryOf(damaged + u".damaged").SameAs(damage.file == Which::List ? list : data));
        const Entry dataAside = EntryOf(DataPath() + u".damaged");
        if (damage.file == Which::List) {
            EXPECT_EQ(dataAside.kind != Entry::None, damage.dataAsideToo);
        }
        if (dataAside.kind != Entry::None) {
            EXPECT_TRUE(dataAside.SameAs(data));
            // Said once: by the steps whose data did not load, else when it was set aside.
            EXPECT_GE(Lines(u"Crash loading My Steps Data.") + Lines(u"was not read whole; it is kept as"), 1u);
        }
    }
    EXPECT_EQ(EntryOf(ListPath()).kind, Entry::File);
    EXPECT_EQ(EntryOf(DataPath()).kind, Entry::File);
    EXPECT_EQ(EntryOf(ListPath()).mode, 0666u);
    EXPECT_EQ(EntryOf(DataPath()).mode, 0666u);

    // The new files hold what was read soundly and the new step.
    Monitor().Clear();
    manager = Manager();
    std::vector<std::string> expected = damage.steps;
    expected.push_back("New");
    ASSERT_EQ(StepNames(manager), expected);
    for (CvxwUserDefinedBlockInfo* step : manager->m_MySteps) {
        SCOPED_TRACE(U8(step->m_Name));
        CtqComPtr<ItqStream> stream;
        EXPECT_EQ(step->GetData(&stream), S_OK);
        const std::string name = U8(step->m_Name);
        const uint32_t value = name == "One" ? 1 : name == "Two" ? 2 : 9;
        const bool kept =
            name == "New" || std::find(damage.withData.begin(), damage.withData.end(), name) != damage.withData.end();
        EXPECT_EQ(ReadData(stream), kept ? value : 0u);
    }
    ExpectWholeIndex(manager);
    EXPECT_TRUE(Problems().empty());
    EXPECT_EQ(Lines(u"The My Steps file"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, MyStepsDamage, ::testing::ValuesIn(Damages()),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// An older damaged file beside the place keeps its name: the next one is numbered.
TEST_F(MyStepsFiles, ADamagedFileNeverReplacesOneSetAsideBefore)
{
    const Saved saved = SaveTwoSteps();
    const Bytes older = {1, 2, 3};
    WriteFileBytes(ListPath() + u".damaged", older);
    const Bytes cut = Cut(saved.list, saved.list.size() / 2);
    Write(ListPath(), cut);
    ASSERT_NE(Manager(), nullptr);
    AddStep(kBlockB, nullptr, u"New");
    CvxwPluginManager::DestroyManager();
    EXPECT_EQ(ReadFileBytes(ListPath() + u".damaged"), older);
    EXPECT_EQ(ReadFileBytes(ListPath() + u".damaged.2"), cut);
    EXPECT_EQ(ReadFileBytes(DataPath() + u".damaged"), saved.data);
    EXPECT_EQ(StepNames(Manager()), (std::vector<std::string>{"New"}));
}

// What changes the steps of a process, and what does not: only a change writes the files.
struct Action {
    const char* name;
    bool writes;
    std::function<void(CvxwPluginManager*, const tq::wstring& exported)> run;
    // Run before the two steps are saved.
    std::function<void(CvxwPluginManager*, const tq::wstring& exported)> before = nullptr;
};

void PrintTo(const Action& action, std::ostream* os)
{
    *os << action.name;
}

IvxwUserDefinedInfo* First(CvxwPluginManager* manager)
{
    return manager->m_MySteps.front();
}

std::vector<Action> Actions()
{
    return {
        {"Nothing", false, [](CvxwPluginManager*, const tq::wstring&) {}},
        {"ReadingEverything", false,
         [](CvxwPluginManager* manager, const tq::wstring& exported) {
             for (CvxwUserDefinedBlockInfo* step : manager->m_MySteps) {
                 CtqComPtr<ItqStream> data;
                 step->GetData(&data);
             }
             manager->BuildMyStepsMenu();
             EXPECT_EQ(manager->ExportMySteps(exported.c_str()), S_OK);
         }},
        {"TheSameTexts", false,
         [](CvxwPluginManager* manager, const tq::wstring&) {
             First(manager)->SetName(u"One");
             First(manager)->SetGroup(u"");
             First(manager)->SetDescription(u"Fits a curve");
         }},
        {"AnImportOfStepsHeldAlready", false,
         [](CvxwPluginManager* manager, const tq::wstring& exported) {
             ASSERT_EQ(manager->ExportMySteps(exported.c_str()), S_OK);
             EXPECT_EQ(manager->ImportMySteps(exported.c_str()), S_OK);
         }},
        {"AddMyStep", true,
         [](CvxwPluginManager*, const tq::wstring&) { AddStep(kBlockB, nullptr, u"Three"); }},
        {"SetName", true, [](CvxwPluginManager* manager, const tq::wstring&) { First(manager)->SetName(u"Uno"); }},
        {"SetGroup", true, [](CvxwPluginManager* manager, const tq::wstring&) { First(manager)->SetGroup(u"G"); }},
        {"SetDescription", true,
         [](CvxwPluginManager* manager, const tq::wstring&) { First(manager)->SetDescription(u"Mine"); }},
        {"SetData", true,
         [](CvxwPluginManager* manager, const tq::wstring&) { First(manager)->SetData(MakeData(5, u"five")); }},
        {"DeleteMyStep", true,
         [](CvxwPluginManager* manager, const tq::wstring&) { EXPECT_EQ(manager->DeleteMyStep(First(manager)), S_OK); }},
        {"AnImportThatAddsAStep", true,
         [](CvxwPluginManager* manager, const tq::wstring& exported) {
             EXPECT_EQ(manager->ImportMySteps(exported.c_str()), S_OK);
             EXPECT_EQ(manager->m_MySteps.size(), 3u);
         },
         // Exported from a step that this machine then lost.
         [](CvxwPluginManager* manager, const tq::wstring& exported) {
             CtqComPtr<IvxwUserDefinedInfo> extra = AddStep(kBlockA, MakeData(4, u"four"), u"Extra");
             ASSERT_EQ(manager->ExportMySteps(exported.c_str()), S_OK);
             ASSERT_EQ(manager->DeleteMyStep(extra), S_OK);
         }},
    };
}

class MyStepsChanges : public MyStepsFiles, public ::testing::WithParamInterface<Action> {};

TEST_P(MyStepsChanges, AloneWriteTheFiles)
{
    const Action& action = GetParam();
    const tq::wstring exported = FrameworkFolder() + u"\\exported.vxs";
    SaveTwoSteps([&](CvxwPluginManager* manager) {
        if (action.before)
            action.before(manager, exported);
    });
    const Entry list = EntryOf(ListPath());
    const Entry data = EntryOf(DataPath());
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(StepNames(manager), kBoth);
    action.run(manager, exported);
    CvxwPluginManager::DestroyManager();
    EXPECT_EQ(!EntryOf(ListPath()).Untouched(list), action.writes);
    EXPECT_EQ(!EntryOf(DataPath()).Untouched(data), action.writes);
    EXPECT_TRUE(Leftovers().empty());
    for (const tq::wstring& line : Problems())
        ADD_FAILURE() << U8(line);
}

INSTANTIATE_TEST_SUITE_P(Table, MyStepsChanges, ::testing::ValuesIn(Actions()),
                         [](const ::testing::TestParamInfo<Action>& info) { return std::string(info.param.name); });

}  // namespace
