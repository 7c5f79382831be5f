// Imports of offline groups from streams and files, and drops of groups dragged from another task:
// what is read, what the user is told, one undo per import, the task left unlocked and without an
// open transaction after a failure, and drop data that name no live drag object.
#include "common.h"

#include <thread>

#include <Utility/tqUtilities.h>

namespace offlinebatch {
namespace {

constexpr HRESULT kCannotOpen = static_cast<HRESULT>(0x80040115);

class ImportTest : public BatchTest {
protected:
    // The offline data section of this task's groups, as a task's save writes it.
    CtqComPtr<ItqStream> Section()
    {
        CtqComPtr<ItqStream> s = blocks::NewStream();
        {
            CvxwOutStream out(s, nullptr, 0);
            EXPECT_EQ(manager->WriteGroups(out, manager->CopyGroups()), S_OK);
        }
        CtqStreamBase::RewindAll(s);
        return s;
    }
    // A stream with a header and nothing else.
    static CtqComPtr<ItqStream> Bare()
    {
        CtqComPtr<ItqStream> s = blocks::NewStream();
        { CvxwOutStream out(s, nullptr, 0); }
        CtqStreamBase::RewindAll(s);
        return s;
    }
    HRESULT Import(ItqStream* s, ULONG snapshots = 1, ULONG logs = 1, ULONG show = 1)
    {
        return manager->ImportFromStream(s, nullptr, snapshots, logs, show);
    }
    // Neither locked nor inside a transaction: another thread can take the lock at once.
    void ExpectTaskFree()
    {
        EXPECT_FALSE(task->IsLocked());
        EXPECT_FALSE(task->IsTransactionOpen());
        bool taken = false;
        std::thread other([&] {
            taken = task->DoModifyEnter(false, false, 0, false, true, true, 0, false);
            if (taken)
                task->DoModifyExit(0, 0, true);
        });
        other.join();
        EXPECT_TRUE(taken);
    }
};

TEST_F(ImportTest, AFileThatCannotBeOpenedGives80040115)
{
    BSTR path = SysAllocString(u"C:\\nowhere\\missing.vxt");
    EXPECT_EQ(manager->ImportFromFile(path, 1, 1, 1), kCannotOpen);
    SysFreeString(path);
    EXPECT_EQ(manager->ImportFromFile(nullptr, 1, 1, 1), E_POINTER);
    EXPECT_TRUE(site->Boxes().empty());
    ExpectTaskFree();
}

TEST_F(ImportTest, AStreamWithoutGroupsTellsTheUserWhatWasNotFound)
{
    struct Case {
        ULONG snapshots, logs;
        UINT text;
    };
    const Case cases[] = {{0, 1, 451}, {0, 0, 451}, {1, 1, 449}, {1, 0, 450}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t before = site->Boxes().size();
        ASSERT_EQ(Import(Bare(), c.snapshots, c.logs), S_OK);
        const auto boxes = site->Boxes();
        ASSERT_EQ(boxes.size(), before + 1);
        EXPECT_FALSE(vxwLoadResourceString(c.text).empty());
        EXPECT_EQ(boxes.back().text, vxwLoadResourceString(c.text));
        EXPECT_EQ(boxes.back().style, 64u);
    }
    // Not asked to tell: nothing shown; without a site: nothing either.
    const size_t shown = site->Boxes().size();
    EXPECT_EQ(Import(Bare(), 1, 1, 0), S_OK);
    task->SetServerSite(nullptr);
    EXPECT_EQ(Import(Bare()), S_OK);
    EXPECT_EQ(site->Boxes().size(), shown);
    EXPECT_TRUE(manager->CopyGroups().empty());
    ExpectTaskFree();
}

TEST_F(ImportTest, AnImportIsOneUndoableStep)
{
    ASSERT_TRUE(Snapshot(u"Kept", {data[0], data[1]}));
    ASSERT_TRUE(Log(u"Logged", {data[2]}));
    const CtqComPtr<ItqStream> section = Section();
    Empty();
    ASSERT_TRUE(manager->CopyGroups().empty());
    ASSERT_EQ(Import(section), S_OK);
    EXPECT_EQ(GroupNames(), (std::vector<tq::wstring>{u"Kept", u"Logged"}));
    EXPECT_TRUE(site->Boxes().empty());
    ExpectTaskFree();
    task->GetUndoStack()->Undo();
    EXPECT_TRUE(manager->CopyGroups().empty());
    task->GetUndoStack()->Redo();
    EXPECT_EQ(manager->CopyGroups().size(), 2u);
}

TEST_F(ImportTest, OnlyTheAskedKindsAreImported)
{
    ASSERT_TRUE(Snapshot(u"Kept", {data[0]}));
    ASSERT_TRUE(Log(u"Logged", {data[2]}));
    const CtqComPtr<ItqStream> section = Section();
    Empty();
    ASSERT_EQ(Import(section, 0, 1), S_OK);
    EXPECT_EQ(GroupNames(), std::vector<tq::wstring>{u"Logged"});
}

TEST_F(ImportTest, ACorruptImportFailsWithTheTaskUnlockedAndNoTransactionOpen)
{
    ASSERT_TRUE(Snapshot(u"First", {data[0]}));
    ASSERT_TRUE(Snapshot(u"Second", {data[1]}));
    blocks::Tree tree = blocks::Capture(Section());
    Empty();
    // The second group's own chunk is cut short: the first group is read, the second throws.
    ASSERT_EQ(tree.children.size(), 1u);
    blocks::Tree& section = tree.children[0].second;
    ASSERT_EQ(section.children.size(), 2u);
    blocks::Tree& second = section.children[1].second;
    second.own.resize(second.own.size() / 2);
    for (auto& child : second.children)
        child.second.own.resize(child.second.own.size() / 3);
    EXPECT_EQ(Import(blocks::Build(tree)), E_FAIL);
    ExpectTaskFree();
    // What was read before the failure is one undoable step.
    EXPECT_EQ(GroupNames(), std::vector<tq::wstring>{u"First"});
    task->GetUndoStack()->Undo();
    EXPECT_TRUE(manager->CopyGroups().empty());
    // A stream that is not even a header.
    const CtqComPtr<ItqStream> empty = blocks::NewStream();
    EXPECT_EQ(Import(empty), E_FAIL);
    EXPECT_EQ(Import(nullptr), E_POINTER);
    ExpectTaskFree();
}

// ---- drops

class DropTest : public ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        if (HasFatalFailure())
            return;
        UseStyle();
        if (HasFatalFailure())
            return;
        // The other task: a page and a manager of its own.
        other = tqCreateObject<CvxwTask>();
        other->Release();
        otherArea = other->GetWorkAreaManager()->CreateWorkArea(u"Other", u"", false);
        ASSERT_TRUE(otherArea);
        otherManager = other->GetOfflineDataManager();
        ASSERT_TRUE(otherManager);
        dropData.Attach(tqCreateObject<TestDataObject>());
        dropData->offered = task->GetActiveStyle()->GetClipboardFormats()[2].format;
        source.Attach(tqCreateObject<TestDragSource>());
    }
    void TearDown() override
    {
        if (source)
            vxwUnregisterDragSource(source);
        source = nullptr;
        dropData = nullptr;
        otherGroups.clear();
        if (otherManager)
            otherManager->Cleanup();
        otherArea = nullptr;
        other = nullptr;
        if (task)
            task->SetActiveStyle(nullptr);
        ImportTest::TearDown();
    }
    // A snapshot of all the data of the other task (it has none) under the name.
    CtqComPtr<CvxwOfflineDataGroup> OtherSnapshot(const tq::wstring& name)
    {
        BSTR text = SysAllocString(name.c_str());
        CtqComPtr<IvxwSnapshotDataGroup> made;
        EXPECT_EQ(otherManager->CreateSnapshotGroup(text, nullptr, 0, &made), S_OK);
        SysFreeString(text);
        CtqComPtr<CvxwOfflineDataGroup> group = CvxwOfflineDataGroup::FromUnknown(made);
        otherGroups.push_back(group);
        return group;
    }
    HRESULT Drop(ULONG* dropped)
    {
        return manager->FinishDragDropDrop(dropData.get(), 0, dropped);
    }

    CtqComPtr<CTQComObject<CvxwTask>> other;
    CtqComPtr<CTQComObject<CvxwWorkArea>> otherArea;
    CvxwOfflineDataManager* otherManager = nullptr;
    std::vector<CtqComPtr<CvxwOfflineDataGroup>> otherGroups;
    CtqComPtr<CTQComObject<TestDataObject>> dropData;
    CtqComPtr<CTQComObject<TestDragSource>> source;
};

TEST_F(DropTest, TheStylesThirdClipboardFormatIsTheDataArrayFormat)
{
    const auto formats = task->GetActiveStyle()->GetClipboardFormats();
    ASSERT_EQ(formats.size(), 4u);
    EXPECT_EQ(formats[2].name, u"TQ:VXW:DataArrayFormat" + tqStringFromGuid(kBatchStyle));
    EXPECT_EQ(formats[0].name, u"TQ:VXW:BlockFormat" + tqStringFromGuid(kBatchStyle));
    EXPECT_GE(formats[2].format, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatW(formats[2].name.c_str()), formats[2].format);
    EXPECT_NE(formats[1].format, formats[2].format);
}

TEST_F(DropTest, GroupsOfAnotherTaskAreCopiedIn)
{
    ASSERT_TRUE(OtherSnapshot(u"Theirs"));
    ASSERT_TRUE(OtherSnapshot(u"Also theirs"));
    for (const auto& group : otherGroups)
        source->elements.emplace_back(Unknown(group.get()));
    source->elements.emplace_back(Unknown(data[0]));  // not a group: passed over
    source->manager = otherManager;
    ASSERT_EQ(vxwRegisterDragSource(source), S_OK);
    dropData->Address(static_cast<IvxwDragSource*>(source.get()));
    ULONG dropped = 7;
    EXPECT_EQ(Drop(&dropped), S_OK);
    EXPECT_EQ(dropped, 1u);
    EXPECT_EQ(GroupNames(), (std::vector<tq::wstring>{u"Theirs", u"Also theirs"}));
    for (const auto& group : manager->CopyGroups())
        EXPECT_EQ(group->GetTaskObject(), task.get());
    EXPECT_EQ(otherManager->CopyGroups().size(), 2u);
    ExpectTaskFree();
    // One undo takes the drop back.
    task->GetUndoStack()->Undo();
    EXPECT_TRUE(manager->CopyGroups().empty());
}

TEST_F(DropTest, ThisTasksOwnGroupsAreIgnored)
{
    const CtqComPtr<CvxwOfflineDataGroup> own = Snapshot(u"Mine", {data[0]});
    ASSERT_TRUE(own);
    source->elements.emplace_back(Unknown(own.get()));
    source->manager = manager;
    ASSERT_EQ(vxwRegisterDragSource(source), S_OK);
    dropData->Address(static_cast<IvxwDragSource*>(source.get()));
    ULONG dropped = 7;
    EXPECT_EQ(Drop(&dropped), S_OK);
    EXPECT_EQ(dropped, 7u);
    EXPECT_EQ(GroupNames(), std::vector<tq::wstring>{u"Mine"});
    ExpectTaskFree();
}

TEST_F(DropTest, AnAddressThatIsNoLiveDragObjectIsRefusedUntouched)
{
    ASSERT_TRUE(OtherSnapshot(u"Theirs"));
    source->elements.emplace_back(Unknown(otherGroups[0].get()));
    source->manager = otherManager;
    // A random value, a live object of another kind (a data), an object not registered, a null
    // address, and a "Contents" shorter than an address: each refuses the drop with 1 and
    // dropped 0, and none is read through (the sanitizer run would see it).
    unsigned char* block = new unsigned char[64];
    // Kept as a number: only the value is handed on.
    volatile uintptr_t freed = reinterpret_cast<uintptr_t>(block);
    delete[] block;
    const void* addresses[] = {reinterpret_cast<const void*>(freed), reinterpret_cast<const void*>(uintptr_t{0x1234567890}), data[0]->GetUnknown(),
                               static_cast<IvxwDragSource*>(source.get()), nullptr};
    for (const void* address : addresses) {
        SCOPED_TRACE(address);
        dropData->Address(address);
        ULONG dropped = 7;
        EXPECT_EQ(Drop(&dropped), S_FALSE);
        EXPECT_EQ(dropped, 0u);
    }
    ASSERT_EQ(vxwRegisterDragSource(source), S_OK);
    dropData->Address(static_cast<IvxwDragSource*>(source.get()));
    dropData->bytes.resize(7);
    ULONG dropped = 7;
    EXPECT_EQ(Drop(&dropped), S_FALSE);
    EXPECT_EQ(dropped, 0u);
    dropData->bytes.clear();
    EXPECT_EQ(Drop(&dropped), S_FALSE);
    // Once unregistered, the same address is refused too.
    dropData->Address(static_cast<IvxwDragSource*>(source.get()));
    ASSERT_EQ(vxwUnregisterDragSource(source), S_OK);
    EXPECT_EQ(Drop(&dropped), S_FALSE);
    EXPECT_TRUE(manager->CopyGroups().empty());
    ExpectTaskFree();
}

TEST_F(DropTest, DropDataWithoutTheFormatGiveItsFailure)
{
    dropData->offered = 0;
    ULONG dropped = 7;
    EXPECT_EQ(Drop(&dropped), DV_E_FORMATETC);
    EXPECT_EQ(dropped, 7u);
    EXPECT_EQ(dropData->asked, 1);
    EXPECT_EQ(manager->FinishDragDropDrop(nullptr, 0, &dropped), E_INVALIDARG);
    ExpectTaskFree();
}

TEST(DragSources, TheRegistryHoldsWhatIsRegisteredAndFindsOnlyThat)
{
    CtqComPtr<CTQComObject<TestDragSource>> made;
    made.Attach(tqCreateObject<TestDragSource>());
    IvxwDragSource* object = made.get();
    EXPECT_EQ(vxwRegisterDragSource(nullptr), E_POINTER);
    EXPECT_FALSE(vxwFindDragSource(object));
    EXPECT_EQ(vxwRegisterDragSource(object), S_OK);
    EXPECT_EQ(vxwRegisterDragSource(object), S_FALSE);
    // Registered, it lives on without the test's reference.
    made = nullptr;
    CtqComPtr<IvxwDragSource> found = vxwFindDragSource(object);
    EXPECT_EQ(found.get(), object);
    EXPECT_FALSE(vxwFindDragSource(reinterpret_cast<const char*>(object) + 8));
    EXPECT_EQ(vxwUnregisterDragSource(object), S_OK);
    EXPECT_EQ(vxwUnregisterDragSource(object), S_FALSE);
    EXPECT_FALSE(vxwFindDragSource(object));
    found = nullptr;
}

}  // namespace
}  // namespace offlinebatch
