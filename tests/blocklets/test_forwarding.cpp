// The block's slots that only pass a call on to its plug-in, the execution-complete walk over the
// blocklets, the icons and the name.
#include "common.h"

#include <functional>

using namespace blocklets;

namespace {

// Fixture with a single block labelled "Block" in the kit's records. SetUp clears the records
// last, so a test does not see the calls made while the block was being added.
class BlockForwarding : public BlockletTest {
protected:
    void SetUp() override
    {
        BlockletTest::SetUp();
        block = AddBlock("Block");
        ASSERT_TRUE(block);
        tqkit::ClearCalls();
    }
    CvxwEBlock* block = nullptr;
};

}  // namespace

TEST_F(BlockForwarding, PassedOnSlotsReachThePluginWithTheirArgumentsAndResults)
{
    IvxwEBlock* e = block;
    // The severity bit is clear, so this is a success code, yet it differs from S_OK: a slot that
    // dropped the plug-in's answer and returned a plain S_OK would fail its row.
    const HRESULT answer = static_cast<HRESULT>(0x0004AB01);
    // slot is both the trace label and the key under which the plug-in's result is set. Where a
    // row passes two numbers they differ, so swapped ones would show: (3,4) would be recorded as
    // (4,3).
    const struct {
        const char* slot;
        std::function<HRESULT()> call;
        std::string recorded;
    } rows[] = {
        {"PluginSlot17", [&] { return e->PluginSlot17(3, 4); }, "PluginSlot17(3,4)"},
        {"PluginSlot18", [&] { return e->PluginSlot18(5, 6); }, "PluginSlot18(5,6)"},
        {"PluginSlot20", [&] { return e->PluginSlot20(7, 8); }, "PluginSlot20(7,8)"},
        {"BlockletsPreExecuted", [&] { return e->BlockletsPreExecuted(2); }, "BlockletsPreExecuted(2)"},
        {"BlockletsPostExecuted", [&] { return e->BlockletsPostExecuted(9); }, "BlockletsPostExecuted(9)"},
        {"BlockletsExecutionComplete", [&] { return e->BlockletsExecutionComplete(nullptr, 11); },
         "BlockletsExecutionComplete(11)"},
        {"PluginSlot25", [&] { return e->PluginSlot25(12, 13); }, "PluginSlot25(12,13)"},
        // Without blocklets slot 19 goes to the plug-in alone.
        {"CallPluginSlot19", [&] { return e->CallPluginSlot19(nullptr, 14); }, "CallPluginSlot19(14)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.slot);
        Control(block->m_PluginObject)->SetStageResult(row.slot, answer);
        tqkit::ClearCalls();
        EXPECT_EQ(row.call(), answer);
        // The whole list is compared, so an extra call to the plug-in fails the row just as a
        // missing one does.
        EXPECT_EQ(Calls("Block"), std::vector<std::string>{row.recorded});
    }
}

TEST_F(BlockForwarding, SlotNineteenWalksTheBlockletsFirstAndStopsAtAFailure)
{
    Blocklet a = Make(block, kBlocklet, "A");
    Blocklet b = Make(block, kBlocklet, "B");
    ASSERT_TRUE(a && b);
    ASSERT_EQ(block->AddBlocklet(a->GetUnknown()), S_OK);
    ASSERT_EQ(block->AddBlocklet(b->GetUnknown()), S_OK);
    // Puts the records of the three objects into one list in call order, which a separate list for
    // each object could not show. Records of other objects are dropped.
    auto order = [] {
        std::vector<std::string> out;
        for (const auto& call : tqkit::Calls())
            if (call.object == "Block" || call.object == "A" || call.object == "B")
                out.push_back(call.object + " " + call.what);
        return out;
    };

    tqkit::ClearCalls();
    EXPECT_EQ(block->CallPluginSlot19(nullptr, 5), S_OK);
    EXPECT_EQ(order(), (std::vector<std::string>{"Block BlockletsExecutionComplete(5)", "A ExecutionComplete(5)",
                                                 "B ExecutionComplete(5)", "Block CallPluginSlot19(5)"}));

    // The first failure is the answer; the blocklets after it and the plug-in's slot are skipped.
    Control(a->m_PluginObject)->SetStageResult("ExecutionComplete", E_ACCESSDENIED);
    tqkit::ClearCalls();
    EXPECT_EQ(block->CallPluginSlot19(nullptr, 6), E_ACCESSDENIED);
    EXPECT_EQ(order(), (std::vector<std::string>{"Block BlockletsExecutionComplete(6)", "A ExecutionComplete(6)"}));
}

TEST_F(BlockForwarding, IconsComeFromTheTypeAndTheNameChangesWithoutUndo)
{
    HICON large = nullptr;
    HICON small = nullptr;
    ASSERT_EQ(block->GetLargeIcon(&large), S_OK);
    ASSERT_EQ(block->GetSmallIcon(&small), S_OK);
    HICON typeLarge = nullptr;
    HICON typeSmall = nullptr;
    // Icons are compared as handles, so the block must give out the type's own HICON values; a
    // copy of the same picture would fail.
    Info(blocks::kFull)->GetLargeIcon(&typeLarge);
    Info(blocks::kFull)->GetSmallIcon(&typeSmall);
    EXPECT_EQ(large, typeLarge);
    EXPECT_EQ(small, typeSmall);
    EXPECT_EQ(block->GetLargeIcon(nullptr), E_POINTER);

    // Needed for the undo check after the renaming: with something already on the stack, CanUndo
    // would be true whether or not SetName added a step.
    ASSERT_FALSE(task->GetUndoStack()->CanUndo());
    BSTR name = SysAllocString(u"Renamed");
    EXPECT_EQ(block->SetName(name), S_OK);
    // Freed before the name is read back, so the block must not depend on the caller's string
    // after SetName returns.
    SysFreeString(name);
    BSTR read = nullptr;
    ASSERT_EQ(block->GetName(&read), S_OK);
    EXPECT_EQ(tq::wstring(read), u"Renamed");
    SysFreeString(read);
    EXPECT_FALSE(task->GetUndoStack()->CanUndo());

    // Slot 46 and the container refuse a missing out place.
    EXPECT_EQ(block->GetReservedPointer(0, nullptr), E_POINTER);
    EXPECT_EQ(block->GetContainer(nullptr), E_POINTER);
    // The standalone application alone could block replacing missing inputs; there is none.
    EXPECT_EQ(block->GetAutoSelectBlocked(), 0);
}

TEST_F(BlockForwarding, TheStagesTheInUseUpdateAndTheContextWalkTheBlocklets)
{
    Blocklet a = Make(block, kBlocklet, "A");
    Blocklet b = Make(block, kBlocklet, "B");
    ASSERT_TRUE(a && b);
    ASSERT_EQ(block->AddBlocklet(a->GetUnknown()), S_OK);
    ASSERT_EQ(block->AddBlocklet(b->GetUnknown()), S_OK);
    // The prefix must match from the first character: "PreExecute" takes PreExecute(2) but leaves
    // out BlockletsPreExecuted(2), which is why that notice is counted separately.
    auto order = [](const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& call : tqkit::Calls())
            if ((call.object == "Block" || call.object == "A" || call.object == "B") &&
                call.what.compare(0, prefix.size(), prefix) == 0)
                out.push_back(call.object + " " + call.what);
        return out;
    };
    const std::string pre = "PreExecute";
    const std::string post = "PostExecute";

    // Only EXPECT checks follow until Exit, so a failed one still gets there; an ASSERT would
    // return from the test with the task still entered.
    ASSERT_TRUE(Enter());
    tqkit::ClearCalls();
    ULONG count = 0;
    ULONG second = 0;
    EXPECT_EQ(block->PreExecute(2, &count, &second), S_OK);
    EXPECT_EQ(order(pre), (std::vector<std::string>{"Block PreExecute(2)", "A PreExecute(2)", "B PreExecute(2)"}));
    EXPECT_EQ(tqkit::Count("Block", "BlockletsPreExecuted(2)"), 1u);
    tqkit::ClearCalls();
    EXPECT_EQ(block->PostExecute(2), S_OK);
    EXPECT_EQ(order(post), (std::vector<std::string>{"Block PostExecute(2)", "A PostExecute(2)", "B PostExecute(2)"}));
    EXPECT_EQ(tqkit::Count("Block", "BlockletsPostExecuted(2)"), 1u);

    // A failing blocklet ends the walk: the next one and the plug-in's notice are skipped, and the
    // failure is the result after the post-execution ran.
    Control(a->m_PluginObject)->SetStageResult("PreExecute", E_ACCESSDENIED);
    tqkit::ClearCalls();
    EXPECT_EQ(block->PreExecute(2, nullptr, nullptr), E_ACCESSDENIED);
    EXPECT_EQ(order(pre), (std::vector<std::string>{"Block PreExecute(2)", "A PreExecute(2)"}));
    EXPECT_EQ(tqkit::Count("Block", "BlockletsPreExecuted(2)"), 0u);
    // B gets its post-execution although its PreExecute was skipped, so a blocklet cannot take a
    // PostExecute as proof that it was prepared.
    EXPECT_EQ(tqkit::Count("B", "PostExecute(2)"), 1u);
    Exit();

    // Any blocklet asking for more in-use updates makes the block ask for them.
    Control(b->m_PluginObject)->SetStageResult("UpdateInUseData", static_cast<HRESULT>(0x00040205));
    tqkit::ClearCalls();
    EXPECT_EQ(block->UpdateInUseData(), static_cast<HRESULT>(0x00040205));
    EXPECT_EQ(order("UpdateInUseData"), (std::vector<std::string>{"A UpdateInUseData", "B UpdateInUseData"}));

    // The current blocklet's context wins when it has one.
    Control(block->m_PluginObject)->SetFlagWord("ExecutionContext", 0x2);
    ULONG context = 0;
    // A has no context word set yet, so the block's own 0x2 is the answer; after A gets 0x80 the
    // answer is 0x80 and not 0x82, so the words are not merged. The test sets no current blocklet
    // itself: A, the first one added, holds that role.
    EXPECT_EQ(block->GetExecutionContext(&context), S_OK);
    EXPECT_EQ(context, 0x2u);
    Control(a->m_PluginObject)->SetFlagWord("ExecutionContext", 0x80);
    EXPECT_EQ(block->GetExecutionContext(&context), S_OK);
    EXPECT_EQ(context, 0x80u);

    // Handing the plug-in block on keeps each blocklet's owner.
    tqkit::ClearCalls();
    EXPECT_EQ(block->ForwardPluginBlock(), S_OK);
    EXPECT_EQ(order("SetBlock"), (std::vector<std::string>{"A SetBlock(block)", "B SetBlock(block)"}));
    CtqComPtr<IvxwEBlock> owner;
    ASSERT_EQ(a->GetOwnerBlock(&owner), S_OK);
    EXPECT_EQ(CvxwEBlock::FromUnknown(owner).get(), block);
}
