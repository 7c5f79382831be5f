// My Steps with the kit's modules: a step made from a block, named, grouped, described and
// deleted; the two files written at the end and read at the next start; export and import on a
// fresh data folder; saves that cannot complete; damaged files; the My Steps menu.
#include <sys/stat.h>

#include <algorithm>

#include <tq/paths.h>

#include <Task/Plugins/ESubclassInfo.h>
#include <Task/Core/Language.h>
#include <Task/Plugins/PluginCache.h>

#include <optional>

#include "common.h"
#include "kit/hints.h"

using namespace tqkit;
using namespace mysteps;

namespace {

// The fixture keeps a tap on the update broadcasts and counts in m_Notices the hints that have
// both m_Changed and m_ElementTypesChanged set. A test can so tell whether a change was announced,
// and how many times. The count means something only while a tap runs: a test that destroys the
// manager by hand and still wants notices has to end the tap before and start it again after.
class MySteps : public PluginKitTest {
protected:
    void SetUp() override
    {
        PluginKitTest::SetUp();
        StartTap();
    }
    void TearDown() override
    {
        // The tap goes before the base fixture tears down, since its callback captures this
        // fixture and its task lives under the manager.
        m_Tap.reset();
        PluginKitTest::TearDown();
    }
    // The manager saves its steps as it goes and the next one reads them.
    // The tap's task goes with the manager it was made under.
    CvxwPluginManager* Restart()
    {
        // The order counts: the tap ends while its manager still exists, and the new one starts
        // after Manager() has made the next manager for it to live under. Manager pointers taken
        // before this call are dead afterwards, so callers go on with the returned one. m_Notices
        // keeps its value.
        m_Tap.reset();
        CvxwPluginManager::DestroyManager();
        CvxwPluginManager* manager = Manager();
        StartTap();
        return manager;
    }
    void StartTap()
    {
        // emplace destroys a tap that is still held before it makes the new one, so a second call
        // does not count notices twice.
        m_Tap.emplace([this](CvxwUpdateHint* hint) {
            if (hint->m_Changed && hint->m_ElementTypesChanged)
                ++m_Notices;
        });
    }
    // The getter comes in as a member-function pointer, so the one helper reads the name as well
    // as the description.
    static std::string Text(HRESULT (IvxwUserDefinedInfo::*get)(BSTR*), IvxwUserDefinedInfo* step)
    {
        BSTR text = nullptr;
        EXPECT_EQ((step->*get)(&text), S_OK);
        return U8(TakeBstr(text));
    }
    // Answers the number that MakeData put into the step's data, and its text when a string is
    // passed: data made with MakeData(7, u"seven") read back as 7 and "seven".
    static uint32_t DataOf(IvxwUserDefinedInfo* step, tq::wstring* text = nullptr)
    {
        CtqComPtr<ItqStream> data;
        EXPECT_EQ(step->GetData(&data), S_OK);
        return ReadData(data, text);
    }
    // Gives the permission bits of the host file behind a Windows path. A path that cannot be
    // converted and a file that does not exist both give 0, so a comparison with 0666 also proves
    // that the file is there.
    static mode_t ModeOf(const tq::wstring& path)
    {
        std::string host;
        struct stat st {};
        if (tq::WindowsPathToHost(path, &host) != 0 || ::stat(host.c_str(), &st) != 0)
            return 0;
        // The mask drops the file type bits that st_mode carries beside the permissions.
        return st.st_mode & 0777;
    }
    static tq::wstring ExportPath() { return FrameworkFolder() + u"\\exported.vxs"; }

    // gtest makes a new fixture object for each test, so the count starts at 0 every time.
    int m_Notices = 0;
    // Optional, because the tap has to end and begin again within one test whenever the manager is
    // replaced.
    std::optional<BroadcastTap> m_Tap;
};

// ---------------------------------------------------------------------------------------------
// Making and changing steps

TEST_F(MySteps, AStepIsMadeChangedDeletedAndFoundAgainAfterARestart)
{
    InstallBlocks();
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    // The two types are kept outside the block below, to be compared after the restart. The step
    // pointers live inside it and are let go before the manager is destroyed.
    GUID fitType = GUID_NULL;
    GUID lastType = GUID_NULL;
    {
        CtqComPtr<IvxwUserDefinedInfo> fit = AddStep(kBlockA, MakeData(7, u"seven"));
        ASSERT_TRUE(fit);
        GUID base = GUID_NULL;
        fit->GetType(&fitType);
        fit->GetBaseType(&base);
        EXPECT_FALSE(IsEqualGUID(fitType, kBlockA));
        EXPECT_TRUE(IsEqualGUID(base, kBlockA));
        // The base type's fields, a type of its own, no module, no insert-block menu path.
        EXPECT_EQ(Text(&IvxwUserDefinedInfo::GetName, fit), "Fit");
        EXPECT_EQ(Text(&IvxwUserDefinedInfo::GetDescription, fit), "Fits a curve");
        EXPECT_EQ(U8(StepOf(fit)->m_MenuPath), "");
        EXPECT_EQ(StepOf(fit)->m_Module, nullptr);
        EXPECT_TRUE(StepOf(fit)->m_MenuPaths.empty());
        EXPECT_EQ(StepOf(fit)->GetKind(), 12u);
        // Adding the step sent one notice. The new name and the new group below send one each,
        // which makes 3; the same values set again send none; the description makes it 4.
        EXPECT_EQ(m_Notices, 1);
        const uint32_t id = manager->GetIDFromType(fitType);
        // A step's ID is the index of its descriptor in m_InfoList. A new step is appended, so its
        // ID is the last index.
        ASSERT_EQ(id, manager->m_InfoList.size() - 1);
        EXPECT_EQ(manager->GetInfo(id), static_cast<CvxwEBaseInfo*>(StepOf(fit)));
        // The block interface answers as the step.
        CtqComPtr<IvxwBlockInfo> block;
        ASSERT_EQ(fit->QueryInterface(IID_IvxwBlockInfo, reinterpret_cast<void**>(&block)), S_OK);
        CtqComPtr<IUnknown> made;
        EXPECT_EQ(block->CreateNew(nullptr, &made, nullptr), E_NOTIMPL);
        EXPECT_TRUE(Reported(u"Failure - In CvxwUserDefinedBlockInfo::CreateNew."));
        // The failure just provoked is cleared from the log, so that it cannot turn up among the
        // problems looked at near the end of this test.
        Monitor().Clear();

        fit->SetName(u"My fit");
        // The path is built from group and name. With no group it is the name alone; with the
        // group "Curves/Linear" it becomes "Curves/Linear/My fit".
        EXPECT_EQ(U8(StepOf(fit)->m_MenuPath), "My fit");
        fit->SetGroup(u"Curves/Linear");
        EXPECT_EQ(U8(StepOf(fit)->m_MenuPath), "Curves/Linear/My fit");
        EXPECT_EQ(m_Notices, 3);
        // Values equal to the present ones are skipped without a notice. This holds because the
        // path is built already; a step that has no path yet is handled differently, as the next
        // test shows.
        fit->SetGroup(u"Curves/Linear");
        fit->SetName(u"My fit");
        EXPECT_EQ(m_Notices, 3);
        fit->SetDescription(u"Fits my line");
        EXPECT_EQ(m_Notices, 4);
        EXPECT_EQ(U8(StepOf(fit)->m_MenuPath), "Curves/Linear/My fit");
        BSTR folder = nullptr;
        // The folder is the path without its last part, the step's name.
        block->GetMenuFolder(&folder);
        EXPECT_EQ(U8(TakeBstr(folder)), "Curves/Linear");

        // This step is added between the other two, so its removal has to move the descriptor of
        // the last one down by one while the first keeps its place.
        CtqComPtr<IvxwUserDefinedInfo> gone = AddStep(kBlockB, nullptr, u"Gone");
        CtqComPtr<IvxwUserDefinedInfo> last = AddStep(kBlockB, MakeData(9, u"nine"), u"Last");
        GUID goneType = GUID_NULL;
        gone->GetType(&goneType);
        last->GetType(&lastType);
        const uint32_t lastID = manager->GetIDFromType(lastType);
        // Deleting shifts the IDs of the descriptors after it.
        EXPECT_EQ(manager->DeleteMyStep(gone), S_OK);
        EXPECT_EQ(manager->GetIDFromType(lastType), lastID - 1);
        // 0xFFFFFFFF is the answer for a type that has no descriptor in the list.
        EXPECT_EQ(manager->GetIDFromType(goneType), 0xFFFFFFFFu);
        // The pointer still holds the deleted step, so the call is valid; the manager no longer
        // knows the step and answers S_FALSE instead of an error.
        EXPECT_EQ(manager->DeleteMyStep(gone), S_FALSE);
        EXPECT_EQ(StepNames(manager), (std::vector<std::string>{"My fit", "Last"}));
        ExpectWholeIndex(manager);

        IvxwUserDefinedInfo** infos = nullptr;
        ULONG count = 0;
        ASSERT_EQ(manager->GetMyStepInfos(nullptr, 0, &infos, &count), S_OK);
        ASSERT_EQ(count, 2u);
        // The array hands out the step object itself, not a copy, so the interface pointers are
        // equal.
        EXPECT_EQ(infos[0], fit.p);
        // The caller owns a reference to every element as well as the array: the elements are
        // released first, then the array is freed.
        for (ULONG i = 0; i < count; ++i)
            infos[i]->Release();
        CoTaskMemFree(infos);
    }

    manager = Restart();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(ModeOf(ListPath()), 0666u);
    EXPECT_EQ(ModeOf(DataPath()), 0666u);
    // The deleted step was not written: the two that were left come back in the order in which
    // they were added.
    ASSERT_EQ(StepNames(manager), (std::vector<std::string>{"My fit", "Last"}));
    CvxwUserDefinedBlockInfo* fit = manager->m_MySteps[0];
    // The step's type is read from the file and not made anew, so a type remembered from an
    // earlier run still leads to the same step.
    EXPECT_TRUE(IsEqualGUID(fit->m_Type, fitType));
    EXPECT_TRUE(IsEqualGUID(fit->m_BaseType, kBlockA));
    EXPECT_EQ(U8(fit->m_Group), "Curves/Linear");
    EXPECT_EQ(U8(fit->m_MenuPath), "Curves/Linear/My fit");
    EXPECT_EQ(U8(fit->m_Description), "Fits my line");
    EXPECT_NE(manager->GetIDFromType(fitType), 0xFFFFFFFFu);
    EXPECT_TRUE(IsEqualGUID(manager->m_MySteps[1]->m_Type, lastType));
    // The data come from the data file on first use, whole.
    tq::wstring text;
    EXPECT_EQ(DataOf(fit, &text), 7u);
    EXPECT_EQ(U8(text), "seven");
    EXPECT_EQ(DataOf(manager->m_MySteps[1]), 9u);
    ExpectWholeIndex(manager);
    for (const tq::wstring& line : Problems())
        ADD_FAILURE() << U8(line);

    // After the save the manager holds no step at all.
    manager->SaveMySteps();
    EXPECT_TRUE(manager->m_MySteps.empty());
    for (CvxwEBaseInfo* info : manager->m_InfoList)
        EXPECT_NE(info->GetKind(), 12u);
}

// A new step takes over the block's name "Fit", but its menu path stays empty until a name or
// group is set. Setting "Fit" again is therefore not a call without effect: it has to build the
// path and send the second notice.
TEST_F(MySteps, TheSameNameOnAStepWithoutAPathBuildsThePath)
{
    InstallBlocks();
    ASSERT_NE(Manager(), nullptr);
    CtqComPtr<IvxwUserDefinedInfo> fit = AddStep(kBlockA, nullptr);
    ASSERT_EQ(m_Notices, 1);
    EXPECT_EQ(fit->SetName(u"Fit"), S_OK);
    EXPECT_EQ(U8(StepOf(fit)->m_MenuPath), "Fit");
    EXPECT_EQ(m_Notices, 2);
    // A group alone is the whole path; a step without data answers null.
    fit->SetName(u"");
    // With an empty name the path is the group without a slash at its end.
    fit->SetGroup(u"Mine");
    EXPECT_EQ(U8(StepOf(fit)->m_MenuPath), "Mine");
    CtqComPtr<ItqStream> data;
    // A step without data is no error: the result is S_OK and the stream is null.
    EXPECT_EQ(fit->GetData(&data), S_OK);
    EXPECT_FALSE(data);
}

// Three managers run over the same data folder: with block B installed, without it, and with it
// again. The step on B has to stay in m_MySteps the whole time, because that list is what gets
// saved; dropping it there would lose the step for good.
TEST_F(MySteps, AStepWhoseTypeIsNotInstalledSurvivesButIsNotShown)
{
    InstallBlocks();
    ASSERT_NE(Manager(), nullptr);
    AddStep(kBlockA, MakeData(1, u"a"), u"On A");
    AddStep(kBlockB, MakeData(2, u"b"), u"On B");
    CvxwPluginManager::DestroyManager();

    // The module no longer registers B (the cache is dropped so that it is loaded again).
    DeleteFileW(vxwGetCachePath().c_str());
    InstallBlocks(false);
    CvxwPluginManager* manager = Manager();
    ASSERT_EQ(StepNames(manager), (std::vector<std::string>{"On A", "On B"}));
    // Without its base type the step has no descriptor and so no ID. That is why the list below
    // gives one step while m_MySteps holds two.
    EXPECT_EQ(manager->GetIDFromType(manager->m_MySteps[1]->m_Type), 0xFFFFFFFFu);
    IvxwUserDefinedInfo** infos = nullptr;
    ULONG count = 0;
    ASSERT_EQ(manager->GetMyStepInfos(nullptr, 0, &infos, &count), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(StepOf(infos[0]), manager->m_MySteps[0]);
    infos[0]->Release();
    CoTaskMemFree(infos);
    manager->BuildMyStepsMenu();
    // An entry without text is read as an empty string, which cannot equal the name looked for.
    for (const vxwMenuEntryRecord* entry : manager->m_MyStepsMenuEntries)
        EXPECT_NE(U8(entry->Text ? entry->Text : u""), "On B");

    // Written back and shown again once B is there.
    CvxwPluginManager::DestroyManager();
    DeleteFileW(vxwGetCachePath().c_str());
    InstallBlocks(true);
    manager = Manager();
    ASSERT_EQ(StepNames(manager), (std::vector<std::string>{"On A", "On B"}));
    EXPECT_NE(manager->GetIDFromType(manager->m_MySteps[1]->m_Type), 0xFFFFFFFFu);
    // The data came through as well, although the manager in between could not show the step and
    // nobody asked it for them.
    EXPECT_EQ(DataOf(manager->m_MySteps[1]), 2u);
}

// ---------------------------------------------------------------------------------------------
// The menu and the subclass registrations

TEST_F(MySteps, TheMenuHasItsSubMenuItsCommandASeparatorAndTheNamedSteps)
{
    InstallBlocks();
    CvxwPluginManager* manager = Manager();
    CtqComPtr<IvxwUserDefinedInfo> fit = AddStep(kBlockA, nullptr, u"My fit");
    fit->SetGroup(u"Curves");
    fit->SetDescription(u"Mine");
    // This step never gets a name of its own, so it has no menu path and no entry in the menu.
    CtqComPtr<IvxwUserDefinedInfo> unnamed = AddStep(kBlockB, nullptr);
    manager->BuildMyStepsMenu();
    const std::vector<vxwMenuEntryRecord*>& entries = manager->m_MyStepsMenuEntries;
    // The five are the sub-menu, its command, the separator, the folder "Curves" and the step "My
    // fit". With the unnamed step there would be more.
    ASSERT_EQ(entries.size(), 5u);
    const vxwMenuEntryRecord* menu = entries[0];
    EXPECT_EQ(U8(menu->Text), "My Steps");
    EXPECT_TRUE(IsEqualGUID(menu->Key.Guid, tq::MakeGuid("F295A222-11AB-4C42-929A-5BF2D881E4BD")));
    EXPECT_EQ(menu->Kind, VXW_MENU_KIND_SUBMENU);
    EXPECT_EQ(menu->Weight, -10000);
    // A parent is named by a GUID and an ID together, and both have to match for the sub-menu to
    // hang below the first block menu entry.
    EXPECT_TRUE(IsEqualGUID(menu->Parent.Guid, manager->m_BlockMenuEntries.front()->Key.Guid));
    EXPECT_EQ(menu->Parent.ID, manager->m_BlockMenuEntries.front()->Key.ID);
    EXPECT_NE(menu->SmallIcon, nullptr);
    const vxwMenuEntryRecord* command = entries[1];
    EXPECT_TRUE(IsEqualGUID(command->Key.Guid, tq::MakeGuid("337C71F1-659B-43F0-BB47-FDACA3F43FEA")));
    EXPECT_EQ(command->Key.ID, 0u);
    EXPECT_EQ(command->Weight, 10000);
    EXPECT_NE(command->LargeIcon, nullptr);
    EXPECT_EQ(command->Parent.ID, menu->Key.ID);
    EXPECT_EQ(entries[2]->Kind, VXW_MENU_KIND_SEPARATOR);
    EXPECT_EQ(entries[2]->Weight, 9000);
    // The step's folder below the sub-menu, then the step's command entry with its ID.
    EXPECT_EQ(U8(entries[3]->Text), "Curves");
    // The parent IDs repeat the path "Curves/My fit": the folder hangs below the sub-menu and the
    // step below the folder.
    EXPECT_EQ(entries[3]->Parent.ID, menu->Key.ID);
    EXPECT_EQ(U8(entries[4]->Text), "My fit");
    EXPECT_EQ(U8(entries[4]->HelpText), "Mine");
    EXPECT_EQ(entries[4]->Kind, VXW_MENU_KIND_COMMAND);
    // The command carries the step's index in the descriptor list. That index shifts when an
    // earlier descriptor is deleted, so an entry fits only the list it was built from.
    EXPECT_EQ(entries[4]->Key.ID, manager->GetIDFromType(StepOf(fit)->m_Type));
    EXPECT_EQ(entries[4]->Parent.ID, entries[3]->Key.ID);

    // A new build numbers the sub-menu anew and frees the old entries.
    const uint32_t first = menu->Key.ID;
    manager->BuildMyStepsMenu();
    EXPECT_EQ(manager->m_MyStepsMenuEntries.size(), 5u);
    EXPECT_EQ(manager->m_MyStepsMenuEntries[0]->Key.ID, first + 1);
}

// Two subclasses extend block A and none extends B, so the query for B finds nothing and the one
// for A finds both.
TEST_F(MySteps, TypeRegistrationsAreTheSubclassesOfTheTypeInAddressOrder)
{
    PackageDesc package;
    package.id = kPackage;
    package.name = u"Steps kit";
    TypeDesc a;
    a.tag = "A";
    a.kind = Kind::Block;
    a.type = kBlockA;
    a.name = u"Fit";
    TypeDesc x;
    x.tag = "X";
    x.kind = Kind::Subclass;
    x.type = kSubclassX;
    x.extendedType = kBlockA;
    x.form = Form::BeginEnd;
    x.replacementID = kPackage;
    // Y starts as a copy of X and changes only its tag and type, so it extends the same block.
    TypeDesc y = x;
    y.tag = "Y";
    y.type = kSubclassY;
    Scenario scenario;
    scenario.Package(package).Type(a).Type(x).Type(y);
    SetScenario(u"KitAlpha.vxw", scenario);
    InstallPlugin(u"KitAlpha.vxw");
    CvxwPluginManager* manager = Manager();
    std::vector<CvxwESubclassInfo*> found;
    manager->GetTypeRegistrations(kBlockB, found);
    EXPECT_TRUE(found.empty());
    manager->GetTypeRegistrations(kBlockA, found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_LT(found[0], found[1]);
    // Which subclass has the lower address differs from run to run, so the two types are looked
    // for without regard to their places.
    std::vector<GUID> types{found[0]->m_Type, found[1]->m_Type};
    EXPECT_NE(std::find(types.begin(), types.end(), kSubclassX), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), kSubclassY), types.end());
}

// ---------------------------------------------------------------------------------------------
// Export and import

TEST_F(MySteps, ExportedStepsAreImportedOnASecondMachineOnce)
{
    InstallBlocks();
    ASSERT_NE(Manager(), nullptr);
    {
        CtqComPtr<IvxwUserDefinedInfo> fit = AddStep(kBlockA, MakeData(5, u"five"), u"Fit mine");
        fit->SetGroup(u"Group");
        // This step has no data, to take that case through the export, the import and the later
        // saves.
        AddStep(kBlockB, nullptr, u"Bare");
    }
    EXPECT_EQ(Manager()->ExportMySteps(ExportPath().c_str()), S_OK);
    EXPECT_EQ(ModeOf(ExportPath()), 0666u);

    // The second machine: no My Steps files in its data folder.
    m_Tap.reset();
    CvxwPluginManager::DestroyManager();
    // The old manager writes both files as it is destroyed, so they can be deleted only now.
    // Restart() does not fit here, because it leaves no moment between the two managers.
    ASSERT_TRUE(DeleteFileW(ListPath().c_str()));
    ASSERT_TRUE(DeleteFileW(DataPath().c_str()));
    CvxwPluginManager* manager = Manager();
    StartTap();
    ASSERT_TRUE(manager->m_MySteps.empty());
    // Set back to 0 so that the import is counted alone: two steps come in with a single notice.
    m_Notices = 0;
    EXPECT_EQ(manager->ImportMySteps(ExportPath().c_str()), S_OK);
    EXPECT_EQ(m_Notices, 1);
    ASSERT_EQ(StepNames(manager), (std::vector<std::string>{"Fit mine", "Bare"}));
    EXPECT_EQ(U8(manager->m_MySteps[0]->m_MenuPath), "Group/Fit mine");
    EXPECT_EQ(DataOf(manager->m_MySteps[0]), 5u);
    CtqComPtr<ItqStream> none;
    EXPECT_EQ(manager->m_MySteps[1]->GetData(&none), S_OK);
    EXPECT_FALSE(none);
    ExpectWholeIndex(manager);
    EXPECT_NE(manager->GetIDFromType(manager->m_MySteps[1]->m_Type), 0xFFFFFFFFu);

    // Imported again: nothing new.
    EXPECT_EQ(manager->ImportMySteps(ExportPath().c_str()), S_OK);
    // Steps that are there already are recognised, so the count stays at 2 and does not become 4.
    EXPECT_EQ(manager->m_MySteps.size(), 2u);
    ExpectWholeIndex(manager);

    // And they stay on this machine, the step without data too, through two more saves.
    manager = Restart();
    // The second restart adds a case of its own: the manager in between has read the list but was
    // not asked for the data, and its save has to carry them over all the same.
    manager = Restart();
    EXPECT_EQ(StepNames(manager), (std::vector<std::string>{"Fit mine", "Bare"}));
    EXPECT_EQ(DataOf(manager->m_MySteps[0]), 5u);
    EXPECT_EQ(manager->m_MySteps[1]->GetData(&none), S_OK);
    EXPECT_FALSE(none);
    EXPECT_TRUE(Problems().empty());
}

// Four bad sources go through one manager in turn: a record of the wrong kind, a file cut in half,
// garbage and a path with no file. All have to give E_FAIL, and what was taken in before the
// failure must still agree with the index.
TEST_F(MySteps, ABadImportFileFailsAndLeavesTheIndexWhole)
{
    InstallBlocks();
    CvxwPluginManager* manager = Manager();
    AddStep(kBlockA, MakeData(3, u"three"), u"One");
    AddStep(kBlockB, MakeData(4, u"four"), u"Two");
    ASSERT_EQ(manager->ExportMySteps(ExportPath().c_str()), S_OK);
    const std::vector<uint8_t> good = ReadFileBytes(ExportPath());
    // Half of this file serves as the cut one below, so it must be long enough for that half to
    // hold something.
    ASSERT_GT(good.size(), 64u);

    // A file whose record is a block, not a step.
    const tq::wstring blockFile = FrameworkFolder() + u"\\block.vxs";
    {
        CtqComPtr<CtqFileStream> file;
        // Attach takes over the reference that came with the new stream and adds none.
        file.Attach(tqCreateFileStream(blockFile, true, false, true, false));
        ASSERT_TRUE(file);
        CvxwOutStream out(file, nullptr, 2);
        // The layout is that of a real step list, a count and then a sub-stream "MyStep:" with an
        // index from 0. The record inside is written by an installed block's descriptor, so the
        // kind it names is not a step's.
        out << uint32_t(1);
        CtqComPtr<ItqStream> sub;
        sub.Attach(out.CreateSubStream(u"MyStep:0"));
        CvxwOutStream record(sub, nullptr, 2);
        manager->GetInfoByType(kBlockA, false, false)->Write(record);
        record << kBlockA << tq::wstring(u"x") << tq::wstring();
        // The file is committed and, at the end of the block, let go before the import opens it.
        file->Commit();
    }
    const tq::wstring cut = FrameworkFolder() + u"\\cut.vxs";
    WriteFileBytes(cut, std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));
    const tq::wstring garbage = FrameworkFolder() + u"\\garbage.vxs";
    WriteFileBytes(garbage, std::vector<uint8_t>(300, 0xA5));

    // The second machine again.
    CvxwPluginManager::DestroyManager();
    DeleteFileW(ListPath().c_str());
    DeleteFileW(DataPath().c_str());
    manager = Manager();
    for (const tq::wstring& path : {blockFile, cut, garbage, FrameworkFolder() + u"\\missing.vxs"}) {
        SCOPED_TRACE(U8(path));
        EXPECT_EQ(manager->ImportMySteps(path.c_str()), E_FAIL);
        // A record of another kind must not end up in the list of steps: what is in there has kind
        // 12.
        for (CvxwUserDefinedBlockInfo* step : manager->m_MySteps)
            EXPECT_EQ(step->GetKind(), 12u);
        ExpectWholeIndex(manager);
    }
    // The cut file may give one or both of its steps before it fails, so just the upper limit is
    // checked.
    EXPECT_TRUE(manager->m_MySteps.size() <= 2u);
    // The whole file still comes in afterwards, each step once.
    EXPECT_EQ(manager->ImportMySteps(ExportPath().c_str()), S_OK);
    EXPECT_EQ(StepNames(manager), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(DataOf(manager->m_MySteps[1]), 4u);
    ExpectWholeIndex(manager);
}

// ---------------------------------------------------------------------------------------------
// Saving and damaged files

TEST_F(MySteps, ASaveThatCannotCompleteKeepsTheStepsSavedBefore)
{
    InstallBlocks();
    ASSERT_NE(Manager(), nullptr);
    AddStep(kBlockA, MakeData(11, u"kept"), u"Kept");
    ASSERT_NE(Restart(), nullptr);
    // The bytes of a good save are kept for comparison with what the failed saves leave behind.
    const std::vector<uint8_t> list = ReadFileBytes(ListPath());
    const std::vector<uint8_t> data = ReadFileBytes(DataPath());
    ASSERT_FALSE(list.empty());
    ASSERT_FALSE(data.empty());

    // Either side file cannot be written (a folder stands in its place).
    for (const tq::wstring& blocked : {ListPath() + u".new", DataPath() + u".new"}) {
        SCOPED_TRACE(U8(blocked));
        Monitor().Clear();
        AddStep(kBlockB, MakeData(12, u"lost"), u"Lost");
        ASSERT_TRUE(CreateDirectoryW(blocked.c_str(), nullptr));
        // Destroying the manager is what runs the save here, and it runs into the folder.
        CvxwPluginManager::DestroyManager();
        EXPECT_EQ(ReadFileBytes(ListPath()), list);
        EXPECT_EQ(ReadFileBytes(DataPath()), data);
        EXPECT_TRUE(Reported(u"Failed to save My Steps"));
        ASSERT_TRUE(RemoveDirectoryW(blocked.c_str()));
        // The step that could not be saved is gone and the older one is intact. The next round
        // adds its step to this same manager.
        CvxwPluginManager* manager = Manager();
        ASSERT_EQ(StepNames(manager), (std::vector<std::string>{"Kept"}));
        EXPECT_EQ(DataOf(manager->m_MySteps[0]), 11u);
    }
    // A side file left behind by a process that died is replaced.
    WriteFileBytes(ListPath() + u".new", {1, 2, 3});
    AddStep(kBlockB, nullptr, u"Second");
    CvxwPluginManager* manager = Restart();
    EXPECT_EQ(StepNames(manager), (std::vector<std::string>{"Kept", "Second"}));
    // _waccess answers 0 for a file that exists, so any other value means that the good save left
    // no side file behind.
    EXPECT_NE(_waccess((ListPath() + u".new").c_str(), 0), 0);
}

TEST_F(MySteps, AStepListCutAfterTwoStepsLoadsThoseTwoQuietly)
{
    InstallBlocks();
    CvxwPluginManager* manager = Manager();
    AddStep(kBlockA, MakeData(1, u"1"), u"First");
    AddStep(kBlockA, MakeData(2, u"2"), u"Second");
    AddStep(kBlockB, MakeData(3, u"3"), u"Third");
    // The list of all three without the third step's sub-stream, put in place after the save.
    const tq::wstring crafted = FrameworkFolder() + u"\\crafted.vxc";
    {
        CtqComPtr<CtqFileStream> file;
        file.Attach(tqCreateFileStream(crafted, true, false, true, false));
        ASSERT_TRUE(file);
        CvxwOutStream out(file, nullptr, 2);
        manager->WriteMyStepList(out, false);
        // Names count from 0, so this is the third step. The count at the head of the list still
        // says three, so the loader looks for this sub-stream and does not find it.
        ASSERT_EQ(file->DeleteSubStream(u"MyStep:2"), S_OK);
        file->Commit();
    }
    CvxwPluginManager::DestroyManager();
    // The move has to follow the manager's end, because the manager writes its own list of three
    // on its way out and would replace the crafted one. The data file from that save stays and
    // still serves the first two steps.
    ASSERT_TRUE(MoveFileExW(crafted.c_str(), ListPath().c_str(), MOVEFILE_REPLACE_EXISTING));
    Monitor().Clear();
    manager = Manager();
    EXPECT_EQ(StepNames(manager), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(DataOf(manager->m_MySteps[1]), 2u);
    // The damage is logged, but not as a problem: Problems() stays empty although the message is
    // there.
    EXPECT_TRUE(Problems().empty());
    EXPECT_TRUE(Reported(u"is damaged; the steps after the damage are not loaded."));
    ExpectWholeIndex(manager);
}

// The five files are an empty one, the header alone, 500 bytes of garbage, one short of its last 7
// bytes, and one with an impossible count. The last may still find the one real step, so up to one
// is accepted.
TEST_F(MySteps, ADamagedStepListMeansNoStepsAndNoCrash)
{
    InstallBlocks();
    ASSERT_NE(Manager(), nullptr);
    AddStep(kBlockA, MakeData(1, u"1"), u"First");
    CvxwPluginManager::DestroyManager();
    const std::vector<uint8_t> good = ReadFileBytes(ListPath());
    // Long enough for the count at bytes 13 to 16 and for the cut of 7 bytes at the end.
    ASSERT_GT(good.size(), 40u);
    std::vector<uint8_t> huge = good;
    // The count after the 13-byte header.
    huge[13] = huge[14] = huge[15] = huge[16] = 0xFF;
    std::vector<uint8_t> kind = good;
    const std::vector<std::vector<uint8_t>> files = {
        {}, std::vector<uint8_t>(good.begin(), good.begin() + 13), std::vector<uint8_t>(500, 0x5A),
        std::vector<uint8_t>(good.begin(), good.end() - 7), huge};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        WriteFileBytes(ListPath(), files[i]);
        CvxwPluginManager* manager = Manager();
        ASSERT_NE(manager, nullptr);
        EXPECT_LE(manager->m_MySteps.size(), 1u);
        ExpectWholeIndex(manager);
        // Ending the manager here may write the list again. That does not disturb the next round,
        // which puts its own bytes in place before a new manager reads them.
        CvxwPluginManager::DestroyManager();
    }
}

}  // namespace

namespace {

// The list of steps loads without the data file, so the step is there by name in both rounds and
// the damage shows only when its data are asked for.
TEST_F(MySteps, DataThatCannotBeReadAreReportedOnceAndLeaveTheStepWithout)
{
    InstallBlocks();
    ASSERT_NE(Manager(), nullptr);
    AddStep(kBlockA, MakeData(8, u"eight"), u"Eight");
    CvxwPluginManager::DestroyManager();
    // A data file of garbage, and a folder in its place.
    for (int damage = 0; damage < 2; ++damage) {
        SCOPED_TRACE(damage);
        // The file has to be gone before a folder of the same name can be made in the second
        // round.
        DeleteFileW(DataPath().c_str());
        if (damage == 0)
            WriteFileBytes(DataPath(), std::vector<uint8_t>(200, 0x33));
        else
            ASSERT_TRUE(CreateDirectoryW(DataPath().c_str(), nullptr));
        CvxwPluginManager* manager = Manager();
        ASSERT_EQ(StepNames(manager), (std::vector<std::string>{"Eight"}));
        // Cleared after the steps are loaded, so that the count below covers the two GetData calls
        // alone.
        Monitor().Clear();
        // Both calls answer S_OK with a null stream, but just the first leaves a report: one
        // problem for two calls.
        for (int i = 0; i < 2; ++i) {
            CtqComPtr<ItqStream> data;
            EXPECT_EQ(manager->m_MySteps[0]->GetData(&data), S_OK);
            EXPECT_FALSE(data);
        }
        const std::vector<tq::wstring> problems = Problems();
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(u"Crash loading My Steps Data."), tq::wstring::npos);
        CvxwPluginManager::DestroyManager();
        // This clears away the second round's folder. In the first round no folder stands there,
        // so the call fails and nothing depends on its result.
        RemoveDirectoryW(DataPath().c_str());
    }
}

}  // namespace

namespace {

// A step record from a shared file carries menu folders with their untranslated forms: they must
// not change how the menus of installed types are shown.
TEST_F(MySteps, AnImportedStepDoesNotRenameTheMenusOfOtherTypes)
{
    InstallBlocks();
    ASSERT_NE(Manager(), nullptr);
    {
        CtqComPtr<IvxwUserDefinedInfo> step = AddStep(kBlockA, nullptr, u"Sly");
        // The two lists belong together by position: this record says that "Analysis" is shown as
        // "Renamed". If the import took that over for the whole manager, the last comparison would
        // find "Renamed".
        StepOf(step)->m_MenuFolders = {u"Renamed"};
        StepOf(step)->m_UntranslatedMenuFolders = {u"Analysis"};
    }
    ASSERT_EQ(Manager()->ExportMySteps(ExportPath().c_str()), S_OK);
    CvxwPluginManager::DestroyManager();
    DeleteFileW(ListPath().c_str());
    DeleteFileW(DataPath().c_str());

    // The language is global to the process, so both values are kept here and put back at the end.
    const LCID before = vxwLanguageLCID.load();
    const uint16_t primary = vxwLanguagePrimary.load();
    // The low ten bits of 0x0407 are 7, so the two values agree. They are set while no manager
    // exists, and the next one starts with them.
    vxwLanguageLCID.store(0x0407);
    vxwLanguagePrimary.store(7);
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    // The text shown before the import is the measure, so the test does not depend on how the word
    // is translated.
    const std::string shown = U8(manager->TranslateMenuComponent(u"Analysis"));
    EXPECT_EQ(manager->ImportMySteps(ExportPath().c_str()), S_OK);
    EXPECT_EQ(StepNames(manager), (std::vector<std::string>{"Sly"}));
    EXPECT_EQ(U8(manager->TranslateMenuComponent(u"Analysis")), shown);
    CvxwPluginManager::DestroyManager();
    vxwLanguageLCID.store(before);
    vxwLanguagePrimary.store(primary);
}

}  // namespace
