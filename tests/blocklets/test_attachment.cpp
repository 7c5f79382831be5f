// Blocklets on their block: attaching and removing them, the current blocklet, the queries, the
// execution-event walk, and the blocklet chunks of the block stream.
#include "common.h"

#include <algorithm>
#include <functional>

using namespace blocklets;

namespace {

class BlockletAttachment : public BlockletTest {
protected:
    void SetUp() override
    {
        BlockletTest::SetUp();
        block = AddBlock("Block");
        ASSERT_TRUE(block);
        tqkit::ClearCalls();
    }
    // A blocklet made and attached to the block.
    Blocklet Attach(const GUID& type, const char* name)
    {
        Blocklet blocklet = Make(block, type, name);
        EXPECT_TRUE(blocklet);
        if (blocklet) {
            EXPECT_EQ(block->AddBlocklet(blocklet->GetUnknown()), S_OK);
        }
        return blocklet;
    }
    CvxwEBlocklet* Current()
    {
        CtqComPtr<IvxwEBlocklet> current;
        EXPECT_EQ(block->GetCurrentBlocklet(&current), S_OK);
        return CvxwEBlocklet::FromUnknown(current).get();
    }
    std::vector<CvxwEBlocklet*> Listed(CvxwEBlock* of)
    {
        IvxwEBlocklet** array = nullptr;
        ULONG count = 7;
        EXPECT_EQ(of->GetBlocklets(0, 0, &array, &count), S_OK);
        std::vector<CvxwEBlocklet*> out;
        for (ULONG i = 0; i < count; ++i) {
            out.push_back(CvxwEBlocklet::FromUnknown(array[i]).get());
            array[i]->Release();
        }
        EXPECT_EQ(array == nullptr, count == 0);
        CoTaskMemFree(array);
        return out;
    }
    // The records of the named objects, in order, as "<object> <what>".
    static std::vector<std::string> Interleaved(const std::set<std::string>& objects)
    {
        std::vector<std::string> out;
        for (const auto& call : tqkit::Calls())
            if (objects.count(call.object))
                out.push_back(call.object + " " + call.what);
        return out;
    }
    CvxwEBlock* block = nullptr;
};

}  // namespace

TEST_F(BlockletAttachment, TheCurrentBlockletFollowsAddAndRemove)
{
    EXPECT_EQ(block->HasBlocklets(), S_FALSE);
    EXPECT_TRUE(Listed(block).empty());
    Blocklet a = Attach(kBlocklet, "A");
    Blocklet b = Attach(kBlocklet, "B");
    Blocklet c = Attach(kBlocklet, "C");
    EXPECT_EQ(block->HasBlocklets(), S_OK);
    ULONG count = 0;
    EXPECT_EQ(block->GetBlockletCount(&count), S_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Listed(block), (std::vector<CvxwEBlocklet*>{a.get(), b.get(), c.get()}));
    // The first attached becomes current and stays so.
    EXPECT_EQ(Current(), a.get());

    // Removing the current one: its predecessor, or the successor of the first, or none.
    ASSERT_EQ(block->SetCurrentBlocklet(c.get(), 0), S_OK);
    EXPECT_EQ(Current(), c.get());
    EXPECT_EQ(block->RemoveBlocklet(c->GetUnknown()), S_OK);
    EXPECT_EQ(Current(), b.get());
    ASSERT_EQ(block->SetCurrentBlocklet(a.get(), 0), S_OK);
    EXPECT_EQ(block->RemoveBlocklet(a->GetUnknown()), S_OK);
    EXPECT_EQ(Current(), b.get());
    // Removing one that is not current leaves the current one.
    Blocklet d = Attach(kBlocklet, "D");
    EXPECT_EQ(block->RemoveBlocklet(d->GetUnknown()), S_OK);
    EXPECT_EQ(Current(), b.get());
    EXPECT_EQ(block->RemoveBlocklet(b->GetUnknown()), S_OK);
    EXPECT_EQ(Current(), nullptr);
    EXPECT_EQ(block->HasBlocklets(), S_FALSE);
    EXPECT_TRUE(Listed(block).empty());
    // The block is recorded as a user of invalid data by each change.
    EXPECT_EQ(task->m_InvalidDataUsers.count(CtqComPtr<IUnknown>(block->GetElementIdentity())), 1u);
}

TEST_F(BlockletAttachment, OnlyTheBlocksOwnBlockletsAreAttachedRemovedOrMadeCurrent)
{
    CvxwEBlock* other = AddBlock("Other");
    Blocklet own = Attach(kBlocklet, "Own");
    Blocklet foreign = Make(other, kBlocklet, "Foreign");
    ASSERT_EQ(other->AddBlocklet(foreign->GetUnknown()), S_OK);
    tqkit::ClearCalls();

    const struct {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT result;
        std::vector<std::string> calls;
    } rows[] = {
        // No blocklet interface: nothing appended, the plug-in not asked.
        {"AddBlocklet(a block)", [&] { return block->AddBlocklet(other->GetElementIdentity()); }, E_NOINTERFACE, {}},
        {"AddBlocklet(null)", [&] { return block->AddBlocklet(nullptr); }, E_NOINTERFACE, {}},
        // Attached already: the plug-in hears of it, the list keeps one entry.
        {"AddBlocklet(again)", [&] { return block->AddBlocklet(own->GetUnknown()); }, S_OK, {"AddBlocklet()"}},
        // Not the block's: only the plug-in is told.
        {"RemoveBlocklet(foreign)", [&] { return block->RemoveBlocklet(foreign->GetUnknown()); }, S_OK,
         {"RemoveBlocklet()"}},
        {"SetCurrentBlocklet(foreign)", [&] { return block->SetCurrentBlocklet(foreign.get(), 0); }, E_FAIL, {}},
        {"SetCurrentBlocklet(foreign, 1)", [&] { return block->SetCurrentBlocklet(foreign.get(), 1); }, E_FAIL, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tqkit::ClearCalls();
        EXPECT_EQ(row.call(), row.result);
        EXPECT_EQ(tqkit::CallsOf("Block"), row.calls);
        EXPECT_EQ(Listed(block), (std::vector<CvxwEBlocklet*>{own.get()}));
        EXPECT_EQ(Current(), own.get());
    }
    EXPECT_EQ(Listed(other), (std::vector<CvxwEBlocklet*>{foreign.get()}));
    // Null clears the current blocklet.
    EXPECT_EQ(block->SetCurrentBlocklet(nullptr, 0), S_OK);
    EXPECT_EQ(Current(), nullptr);
    // Null out places.
    EXPECT_EQ(block->GetBlockletCount(nullptr), E_POINTER);
    EXPECT_EQ(block->GetCurrentBlocklet(nullptr), E_POINTER);
    ULONG count = 0;
    EXPECT_EQ(block->GetBlocklets(0, 0, nullptr, &count), E_POINTER);
}

TEST_F(BlockletAttachment, TheTaskMakesTheBlockCurrentWithItsBlocklet)
{
    Blocklet a = Attach(kBlocklet, "A");
    Blocklet b = Attach(kBlocklet, "B");
    ASSERT_EQ(area->m_ActiveBlock, nullptr);
    // Flag 0 on a block that is not current: only stored.
    EXPECT_EQ(block->SetCurrentBlocklet(b.get(), 0), S_OK);
    EXPECT_EQ(area->m_ActiveBlock, nullptr);
    EXPECT_EQ(Current(), b.get());
    // The flag asks the task: the block becomes current with it.
    EXPECT_EQ(block->SetCurrentBlocklet(a.get(), 1), S_OK);
    EXPECT_EQ(area->m_ActiveBlock, block);
    EXPECT_EQ(Current(), a.get());
    // Now current, the block asks the task without the flag too; the task's lock is taken.
    EXPECT_EQ(block->SetCurrentBlocklet(b.get(), 0), S_OK);
    EXPECT_EQ(Current(), b.get());
}

TEST_F(BlockletAttachment, AnExecutionEventReachesThePluginThenEachBlockletThenThePluginsAnswer)
{
    Blocklet full = Attach(kBlocklet, "Full");
    Blocklet old = Attach(kOldBlocklet, "Old");
    const std::set<std::string> names{"Block", "Full", "Old"};
    const struct {
        const char* name;
        ULONG kind;
        const char* failing;  // an object and slot made to fail, or null
        std::vector<std::string> calls;
        HRESULT result;
    } rows[] = {
        {"executed", 2, nullptr,
         {"Block BlockletsExecutionComplete(9)", "Full NotifyExecutionEvent(2)", "Old ExecutionComplete(9)",
          "Block NotifyExecutionEvent(2)"},
         S_OK},
        {"committed", 19, nullptr, {"Full NotifyExecutionEvent(19)", "Block NotifyExecutionEvent(19)"}, S_OK},
        {"a blocklet fails", 2, "Full",
         {"Block BlockletsExecutionComplete(9)", "Full NotifyExecutionEvent(2)"}, S_OK},
        {"the plug-in fails first", 2, "Block", {"Block BlockletsExecutionComplete(9)"}, S_OK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CtqComPtr<IvxwKitBlockControl> failing;
        if (row.failing) {
            const std::string which = row.failing;
            failing = Control(which == "Full" ? full->m_PluginObject : block->m_PluginObject);
            failing->SetStageResult(which == "Full" ? "NotifyExecutionEvent" : "BlockletsExecutionComplete", E_FAIL);
        }
        tqkit::ClearCalls();
        EXPECT_EQ(block->NotifyExecutionEvent(row.kind, nullptr, 9), row.result);
        EXPECT_EQ(Interleaved(names), row.calls);
        if (failing) {
            failing->SetStageResult("NotifyExecutionEvent", S_OK);
            failing->SetStageResult("BlockletsExecutionComplete", S_OK);
        }
    }
    // The plug-in's own failure is its answer when no blocklet failed.
    Control(block->m_PluginObject)->SetStageResult("NotifyExecutionEvent", E_FAIL);
    EXPECT_EQ(block->NotifyExecutionEvent(19, nullptr, 9), E_FAIL);
}

TEST_F(BlockletAttachment, TheBlockStreamKeepsTwoBlockletsAndTheirFlags)
{
    Blocklet first = Attach(kBlocklet, "First");
    Blocklet second = Attach(kOldBlocklet, "Second");
    first->m_IsDisabled = 1;
    first->SetNameRaw(u"One");
    second->SetNameRaw(u"Two");
    ASSERT_TRUE(Enter());
    CtqComPtr<ItqStream> s = tqkit::NewStream();
    {
        CvxwOutStream out(s, nullptr, kvxwStreamWriting);
        ASSERT_EQ(block->Write(out), S_OK);
    }
    const std::vector<std::string> children = blocks::ChildNames(s);
    EXPECT_NE(std::find(children.begin(), children.end(), "vxwBlocklet:0"), children.end());
    EXPECT_NE(std::find(children.begin(), children.end(), "vxwBlocklet:1"), children.end());
    // Each child holds the blocklet's own stream.
    {
        CtqComPtr<ItqStream> child = tqkit::Child(s, "vxwBlocklet:0");
        ASSERT_TRUE(child);
        const tqkit::Bytes own = tqkit::AllBytes(child);
        ASSERT_FALSE(own.empty());
        EXPECT_EQ(own.back(), 1);
    }

    CvxwEBlock* copy = AddBlock("Copy");
    CtqStreamBase::RewindAll(s);
    {
        CvxwInStream in(s, nullptr, kvxwStreamReading);
        EXPECT_EQ(copy->Read(in), S_OK);
    }
    const std::vector<CvxwEBlocklet*> read = Listed(copy);
    ASSERT_EQ(read.size(), 2u);
    GUID type = GUID_NULL;
    read[0]->GetTypeGUID(&type);
    EXPECT_EQ(type, kBlocklet);
    read[1]->GetTypeGUID(&type);
    EXPECT_EQ(type, kOldBlocklet);
    EXPECT_EQ(read[0]->GetNameText(), u"One");
    EXPECT_EQ(read[1]->GetNameText(), u"Two");
    EXPECT_EQ(read[0]->GetDisabled(), S_OK);
    EXPECT_EQ(read[1]->GetDisabled(), S_FALSE);
    CtqComPtr<IvxwEBlocklet> current;
    copy->GetCurrentBlocklet(&current);
    EXPECT_EQ(CvxwEBlocklet::FromUnknown(current).get(), read[0]);
    CtqComPtr<IvxwEBlock> owner;
    read[1]->GetOwnerBlock(&owner);
    EXPECT_EQ(CvxwEBlock::FromUnknown(owner).get(), copy);

    // An engine that makes no blocklet, and a stored count whose child is missing, end the read.
    engine.refuseBlocklets = true;
    CvxwEBlock* refused = AddBlock("Refused");
    CtqStreamBase::RewindAll(s);
    {
        CvxwInStream in(s, nullptr, kvxwStreamReading);
        EXPECT_EQ(refused->Read(in), E_FAIL);
    }
    EXPECT_EQ(refused->HasBlocklets(), S_FALSE);
    engine.refuseBlocklets = false;
    blocks::Tree tree = blocks::Capture(s);
    tree.children.erase(std::remove_if(tree.children.begin(), tree.children.end(),
                                       [](const auto& child) { return child.first == "vxwBlocklet:1"; }),
                        tree.children.end());
    CtqComPtr<ItqStream> damagedStream = blocks::Build(tree);
    CvxwEBlock* damaged = AddBlock("Damaged");
    {
        CvxwInStream in(damagedStream, nullptr, kvxwStreamReading);
        EXPECT_EQ(damaged->Read(in), E_FAIL);
    }
    EXPECT_EQ(Listed(damaged).size(), 1u);
    Exit();
}

TEST_F(BlockletAttachment, ASnapshotIsReadBackIntoTheSameBlocklets)
{
    Blocklet first = Attach(kBlocklet, "First");
    Blocklet second = Attach(kBlocklet, "Second");
    second->m_IsDisabled = 1;
    ASSERT_TRUE(Enter());
    CtqComPtr<ItqStream> s = tqkit::NewStream();
    {
        CvxwOutStream out(s, nullptr, kvxwStreamWriting | kvxwStreamSnapshot);
        ASSERT_EQ(block->Write(out), S_OK);
    }
    first->m_IsDisabled = 1;
    second->m_IsDisabled = 0;
    CtqStreamBase::RewindAll(s);
    {
        CvxwInStream in(s, nullptr, kvxwStreamReading | kvxwStreamSnapshot);
        EXPECT_EQ(block->Read(in), S_OK);
    }
    EXPECT_EQ(Listed(block), (std::vector<CvxwEBlocklet*>{first.get(), second.get()}));
    EXPECT_EQ(first->m_IsDisabled, 0);
    EXPECT_EQ(second->m_IsDisabled, 1);
    Exit();
}
