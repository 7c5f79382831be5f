// Dragging blocks through the stand-in's drag loop: a move inside the task (onto itself or the
// block before it, into its own loop, a loop controller with its blocks in both directions, one
// undo entry), a move and a copy into another task, a second drag and Escape, a drop of a
// foreign or short record, and a drop that cannot get the target's lock.
#include <atomic>
#include <cstring>
#include <thread>

#include "common.h"

namespace {

using namespace taskdragdrop;
using List = std::vector<tq::wstring>;

class DragDropTest : public DragTest {
protected:
    void SetUp() override
    {
        DragTest::SetUp();
        if (HasFatalFailure())
            return;
        here.task = task.get();
        window = Window(here);
    }
    // The drag of a block that the receiver may move; the effect it ended with.
    DWORD Move(CvxwEBlock* block, HRESULT expected = S_OK)
    {
        DWORD effect = 0xFF;
        EXPECT_EQ(task->DragBlock2(block, &effect), expected);
        EXPECT_FALSE(task->m_Dragging.load());
        return effect;
    }
    // Blocks A..n in order, none looped.
    void Blocks(std::initializer_list<const char16_t*> names)
    {
        for (const char16_t* name : names) {
            CvxwEBlock* last = list->GetLastBlock();
            ASSERT_NE(Insert(name, false, &last), nullptr);
        }
    }

    CvxwEBlock* At(size_t index)
    {
        auto it = list->m_Blocks.begin();
        std::advance(it, index);
        return it->get();
    }

    StepListTarget here;
    // Another task's step list; a member, so that it outlives its registration.
    StepListTarget there;
    HWND window = nullptr;
};

TEST_F(DragDropTest, AMoveOntoItselfOrTheBlockBeforeItChangesNothing)
{
    Blocks({u"A", u"B", u"C"});
    const size_t entries = Entries();
    for (const char16_t* onto : {u"B", u"A"}) {
        SCOPED_TRACE(tq::ToUtf8(onto));
        here.after = Named(onto);
        DropOnto(window);
        EXPECT_EQ(Move(Named(u"B")), DROPEFFECT_NONE);
        EXPECT_EQ(here.dropResult, S_OK);
        EXPECT_EQ(here.droppedEffect, DROPEFFECT_NONE);
        EXPECT_EQ(Order(), (List{u"A", u"B", u"C"}));
    }
    // The first block dropped at the front stays as well.
    here.after = nullptr;
    DropOnto(window);
    EXPECT_EQ(Move(Named(u"A")), DROPEFFECT_NONE);
    EXPECT_EQ(Order(), (List{u"A", u"B", u"C"}));
    // Nothing moved, so there is nothing to undo.
    EXPECT_EQ(Entries(), entries);
}

TEST_F(DragDropTest, AMovedControllerTakesItsLoopInOrderEitherWayAndUndoesAsOne)
{
    Blocks({u"A", u"L", u"L1", u"L2", u"X", u"Y"});
    ASSERT_TRUE(Named(u"L1")->SetLoopController(Named(u"L")));
    ASSERT_TRUE(Named(u"L2")->SetLoopController(Named(u"L1")));
    struct Case {
        const char16_t* onto;  // null: to the front
        List order;
    };
    for (const Case& c : {Case{u"Y", {u"A", u"X", u"Y", u"L", u"L1", u"L2"}},
                          Case{nullptr, {u"L", u"L1", u"L2", u"A", u"X", u"Y"}},
                          Case{u"A", {u"A", u"L", u"L1", u"L2", u"X", u"Y"}}}) {
        SCOPED_TRACE(c.onto ? tq::ToUtf8(c.onto) : "front");
        const List before = Order();
        here.after = c.onto ? Named(c.onto) : nullptr;
        DropOnto(window);
        EXPECT_EQ(Move(Named(u"L")), DROPEFFECT_NONE);
        EXPECT_EQ(Order(), c.order);
        EXPECT_EQ(Named(u"L1")->m_LoopController, Named(u"L"));
        EXPECT_EQ(Named(u"L2")->m_LoopController, Named(u"L1"));
        if (before != c.order) {
            Undo();
            EXPECT_EQ(Order(), before);
            Redo();
            EXPECT_EQ(Order(), c.order);
        }
    }
}

TEST_F(DragDropTest, AControllerDroppedInsideItsOwnLoopMovesNothing)
{
    Blocks({u"L", u"L1", u"L2", u"X"});
    ASSERT_TRUE(Named(u"L1")->SetLoopController(Named(u"L")));
    ASSERT_TRUE(Named(u"L2")->SetLoopController(Named(u"L1")));
    for (const char16_t* onto : {u"L1", u"L2"}) {
        here.after = Named(onto);
        DropOnto(window);
        EXPECT_EQ(Move(Named(u"L")), DROPEFFECT_NONE);
        EXPECT_EQ(here.dropResult, S_OK);
        EXPECT_EQ(Order(), (List{u"L", u"L1", u"L2", u"X"}));
    }
}

TEST_F(DragDropTest, DroppedIntoALoopTheBlockJoinsIt)
{
    Blocks({u"L", u"L1", u"B"});
    ASSERT_TRUE(Named(u"L1")->SetLoopController(Named(u"L")));
    here.after = Named(u"L1");
    here.controller = Named(u"L");
    DropOnto(window);
    EXPECT_EQ(Move(Named(u"B")), DROPEFFECT_NONE);
    EXPECT_EQ(here.droppedEffect, DROPEFFECT_NONE);
    EXPECT_EQ(Order(), (List{u"L", u"L1", u"B"}));
    EXPECT_EQ(Named(u"B")->m_LoopController, Named(u"L"));
    // The link is part of the drop's undo entry.
    Undo();
    EXPECT_EQ(Named(u"B")->m_LoopController, nullptr);
    Redo();
    EXPECT_EQ(Named(u"B")->m_LoopController, Named(u"L"));
    Named(u"B")->SetLoopController(nullptr);
    Named(u"L1")->SetLoopController(nullptr);
}

TEST_F(DragDropTest, AMoveToAnotherTaskCopiesThereAndDeletesHereACopyLeavesTheSource)
{
    Blocks({u"A", u"B"});
    CvxwBlockList* into = MakeOther();
    there.task = other.get();
    HWND otherWindow = Window(there);

    DropOnto(otherWindow, true);
    EXPECT_EQ(Move(Named(u"B")), DROPEFFECT_COPY);
    EXPECT_EQ(there.dropResult, S_OK);
    EXPECT_EQ(Order(), (List{u"A", u"B"}));
    EXPECT_EQ(NamesOf(into), (List{u"B"}));

    there.after = into->GetLastBlock();
    DropOnto(otherWindow);
    EXPECT_EQ(Move(Named(u"B")), DROPEFFECT_MOVE);
    EXPECT_EQ(Order(), (List{u"A"}));
    EXPECT_EQ(NamesOf(into), (List{u"B", u"B"}));
    EXPECT_FALSE(IsEqualGUID(into->GetLastBlock()->m_BlockID, into->m_Blocks.front()->m_BlockID));
    // The deletion in the source is its own undoable step.
    Undo();
    EXPECT_EQ(Order(), (List{u"A", u"B"}));
}

TEST_F(DragDropTest, ACopyInsideTheTaskAddsANewBlockAfterTheTarget)
{
    Blocks({u"A", u"B"});
    here.after = Named(u"A");
    DropOnto(window, true);
    // Whatever the target took, the source deletes nothing of its own task.
    EXPECT_EQ(Move(Named(u"B")), DROPEFFECT_NONE);
    EXPECT_EQ(here.dropResult, S_OK);
    EXPECT_EQ(Order(), (List{u"A", u"B", u"B"}));
    EXPECT_FALSE(IsEqualGUID(At(1)->m_BlockID, At(2)->m_BlockID));
    Undo();
    EXPECT_EQ(Order(), (List{u"A", u"B"}));
}

TEST_F(DragDropTest, ASecondDragIsRefusedAndEscapeCancels)
{
    Blocks({u"A", u"B"});
    HRESULT second = E_UNEXPECTED;
    HRESULT third = E_UNEXPECTED;
    tqsim::ScriptDrag({tqsim::DragMove(window), tqsim::DragCall([&] {
                           second = task->DragBlock(Named(u"A"));
                           third = task->DragBlock2(Named(u"A"));
                       }),
                       tqsim::DragEscape()});
    EXPECT_EQ(Move(Named(u"B")), DROPEFFECT_NONE);
    EXPECT_EQ(second, S_FALSE);
    EXPECT_EQ(third, S_FALSE);
    EXPECT_EQ(here.drops, 0);
    EXPECT_EQ(Order(), (List{u"A", u"B"}));
    // The flag went with the cancelled drag: the next one runs, through the task interface too.
    here.after = nullptr;
    DropOnto(window);
    DWORD effect = 0xFF;
    IvxwEBlock* b = nullptr;
    Named(u"B")->GetElementIdentity()->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(&b));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(task->GetTaskInterface()->DragBlock2(b, 7, &effect), S_OK);
    b->Release();
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_EQ(Order(), (List{u"B", u"A"}));
    EXPECT_FALSE(task->m_Dragging.load());
}

// A data object of another program that offers a storage in the block format.
class ForeignData : public IDataObject {
public:
    ForeignData(UINT format, std::vector<uint8_t> contents) : m_Format(format), m_Contents(std::move(contents)) {}
    virtual ~ForeignData() = default;
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == tq::uuidof<IDataObject>()) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(GetData)(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (format->cfFormat != m_Format)
            return DV_E_FORMATETC;
        CtqHGlobalStorage storage;
        IStream* contents = storage.GetContentsStream();
        ULONG written = 0;
        if (!contents || FAILED(contents->Write(m_Contents.data(), static_cast<ULONG>(m_Contents.size()), &written)) ||
            FAILED(storage.Commit()))
            return E_FAIL;
        medium->tymed = TYMED_ISTORAGE;
        medium->pstg = storage.GetStorage();
        medium->pstg->AddRef();
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHOD(GetDataHere)(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHOD(QueryGetData)(FORMATETC* format) override { return format->cfFormat == m_Format ? S_OK : DV_E_FORMATETC; }
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHOD(SetData)(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHOD(EnumFormatEtc)(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHOD(DAdvise)(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHOD(DUnadvise)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    UINT m_Format;
    std::vector<uint8_t> m_Contents;
};

TEST_F(DragDropTest, AForeignOrShortRecordIsNoRecord)
{
    Blocks({u"A"});
    // A live drag object of this process, but one whose address a stream cut short cannot name.
    CtqComPtr<CTQComObject<CvxwDropData>> live;
    live.Attach(tqCreateObject<CvxwDropData>());
    live->InitForMoveBlock(task.get(), Named(u"A"));
    const uint64_t liveAddress = reinterpret_cast<uintptr_t>(live->RecordAddress());
    std::vector<uint8_t> whole(8);
    std::memcpy(whole.data(), &liveAddress, 8);
    const uint64_t forged = 0x0000123456789AB0ull;
    std::vector<uint8_t> forgedBytes(8);
    std::memcpy(forgedBytes.data(), &forged, 8);
    // One past the object: inside it, but not what was registered.
    const uint64_t inside = liveAddress + 8;
    std::vector<uint8_t> insideBytes(8);
    std::memcpy(insideBytes.data(), &inside, 8);
    struct Case {
        const char* name;
        std::vector<uint8_t> contents;
    };
    for (const Case& c : {Case{"arbitrary address", forgedBytes}, Case{"inside a live object", insideBytes},
                          Case{"short stream", std::vector<uint8_t>(whole.begin(), whole.begin() + 7)},
                          Case{"empty stream", {}}, Case{"zero", std::vector<uint8_t>(8, 0)}}) {
        SCOPED_TRACE(c.name);
        ForeignData data(formats[1], c.contents);
        DWORD effect = DROPEFFECT_MOVE;
        EXPECT_EQ(task->FinishDragDropDrop2(&data, nullptr, nullptr, &effect), S_FALSE);
        EXPECT_EQ(effect, DROPEFFECT_NONE);
        EXPECT_EQ(Order(), (List{u"A"}));
    }
    // The whole address of the live object is taken (the block stays first: nothing to move).
    ForeignData data(formats[1], whole);
    DWORD effect = DROPEFFECT_MOVE;
    EXPECT_EQ(task->FinishDragDropDrop2(&data, nullptr, nullptr, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    live->ClearLists();
    // Once the drag is over the same bytes are no record any more.
    effect = DROPEFFECT_MOVE;
    EXPECT_EQ(task->FinishDragDropDrop2(&data, nullptr, nullptr, &effect), S_FALSE);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
}

TEST_F(DragDropTest, ADropWithoutTheTargetsLockLeavesTheSourceBlock)
{
    Blocks({u"A", u"B"});
    CvxwBlockList* into = MakeOther();
    there.task = other.get();
    HWND otherWindow = Window(there);
    std::atomic<bool> held{false};
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        other->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false);
        held = true;
        WaitForSingleObject(release, INFINITE);
        other->DoModifyExit(0, 0, false);
    });
    while (!held)
        std::this_thread::yield();
    DropOnto(otherWindow);
    EXPECT_EQ(Move(Named(u"B")), DROPEFFECT_NONE);
    SetEvent(release);
    holder.join();
    CloseHandle(release);
    EXPECT_EQ(there.dropResult, static_cast<HRESULT>(0x80040101));
    EXPECT_EQ(there.droppedEffect, DROPEFFECT_NONE);
    EXPECT_EQ(Order(), (List{u"A", u"B"}));
    EXPECT_TRUE(into->m_Blocks.empty());
    // The source's own lock was left: it can be taken again at once.
    EXPECT_TRUE(task->DoModifyEnter(false, false, 0, false, false, true, 0, false));
    task->DoModifyExit(0, 0, false);
}

TEST_F(DragDropTest, DragsOfDataAndRecordsRunTheSameLoop)
{
    Blocks({u"A"});
    const BYTE record[20] = {1};
    tqsim::ScriptDrag({tqsim::DragEscape()});
    EXPECT_EQ(task->DragRecord(record), S_OK);
    EXPECT_EQ(task->DragRecord(nullptr), E_POINTER);
    tqsim::ScriptDrag({tqsim::DragEscape()});
    EXPECT_EQ(task->DragData(Named(u"A")->GetElementIdentity()), S_OK);
    tqsim::ScriptDrag({tqsim::DragEscape()});
    EXPECT_EQ(task->DragBlock(Named(u"A")), S_OK);
    EXPECT_EQ(tqsim::PendingDragSteps(), 0u);
    EXPECT_FALSE(task->m_Dragging.load());
    EXPECT_EQ(here.drops, 0);
}

}  // namespace

namespace {

using namespace taskdragdrop;

// Whatever throws inside the drag loop, the drag ends: the flag is down, the drag object is let
// go (with its hold on the block) and no longer a live drag object.
TEST_F(DragTest, AThrowInsideTheDragLoopEndsTheDragCleanly)
{
    CvxwEBlock* block = Insert(u"A");
    const auto refs = [](IUnknown* object) {
        object->AddRef();
        return object->Release();
    };
    const ULONG before = refs(block->GetElementIdentity());
    tqsim::ScriptDrag({tqsim::DragCall([&] {
        EXPECT_TRUE(task->m_Dragging.load());
        EXPECT_GT(refs(block->GetElementIdentity()), before);
        throw static_cast<HRESULT>(E_OUTOFMEMORY);
    })});
    EXPECT_EQ(task->DragBlock2(block), E_OUTOFMEMORY);
    EXPECT_FALSE(task->m_Dragging.load());
    EXPECT_EQ(refs(block->GetElementIdentity()), before);
    EXPECT_EQ(Order(), (std::vector<tq::wstring>{u"A"}));
    // The next drag runs.
    tqsim::ScriptDrag({tqsim::DragEscape()});
    EXPECT_EQ(task->DragBlock(block), S_OK);
}

}  // namespace
