// The task interface's questions about the active block list: count, emptiness, index and
// position, look-up by id, and the blocks whose capability flags (reported by their plug-in
// objects) meet a mask.
#include "../taskediting/slots.h"

#include "kit/kitblock.h"

using namespace taskediting;

namespace {

class BlockQueryTest : public SlotTest {
protected:
    static void SetCapabilities(CvxwEBlock* block, ULONG flags)
    {
        CtqComPtr<IvxwKitBlockControl> control;
        block->m_PluginObject->QueryInterface(IID_IvxwKitBlockControl, reinterpret_cast<void**>(&control));
        ASSERT_TRUE(control);
        control->SetFlagWord("LoopController", flags);
    }
    // The block handed out, released; null stays null.
    static CvxwEBlock* Taken(IvxwEBlock* block)
    {
        const CtqComPtr<CvxwEBlock> framework = CvxwEBlock::FromUnknown(block);
        if (block)
            block->Release();
        return framework.get();
    }
};

TEST_F(BlockQueryTest, CountIndexAndOrder)
{
    ULONG count = 0;
    EXPECT_EQ(api().GetBlockCount(&count), S_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(api().IsEmpty(), S_FALSE);

    tqkit::TaskElement foreign;
    IvxwEBlock* stranger = reinterpret_cast<IvxwEBlock*>(foreign.Unknown());
    const struct {
        const char* name;
        IvxwEBlock* block;
        HRESULT result;
        LONG index;
    } indexes[] = {{"first", Api(a), S_OK, 0}, {"last", Api(c), S_OK, 2}, {"no block", nullptr, S_FALSE, -1},
                   {"a foreign block", stranger, S_FALSE, -1}};
    for (const auto& row : indexes) {
        LONG index = 99;
        EXPECT_EQ(api().GetBlockIndex(row.block, &index), row.result) << row.name;
        EXPECT_EQ(index, row.index) << row.name;
    }

    const struct {
        LONG index;
        CvxwEBlock* block;
    } positions[] = {{0, a}, {1, b}, {2, c}, {3, nullptr}, {-1, nullptr}};
    for (const auto& row : positions) {
        IvxwEBlock* got = reinterpret_cast<IvxwEBlock*>(1);
        EXPECT_EQ(api().GetBlockFromIndex(row.index, &got), S_OK) << row.index;
        EXPECT_EQ(Taken(got), row.block) << row.index;
    }

    const struct {
        CvxwEBlock* first;
        CvxwEBlock* second;
        HRESULT result;
    } order[] = {{a, c, S_OK}, {c, a, S_FALSE}, {b, b, S_FALSE}, {a, nullptr, S_FALSE}};
    for (const auto& row : order)
        EXPECT_EQ(api().IsBlockBefore(Api(row.first), Api(row.second)), row.result);

    IvxwEBlock* found = nullptr;
    EXPECT_EQ(api().FindBlock(&b->m_BlockID, &found), S_OK);
    EXPECT_EQ(Taken(found), b);
    const GUID unknown = {0x6A7B8C9D, 0x0E1F, 0x4A2B, {0x9C, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x82, 0x93}};
    EXPECT_EQ(api().FindBlock(&unknown, &found), S_FALSE);
    EXPECT_EQ(found, nullptr);
}

TEST_F(BlockQueryTest, BlocksWhoseCapabilityFlagsMeetAMask)
{
    SetCapabilities(b, 0x10000);
    SetCapabilities(c, 0x20000);
    const struct {
        const char* name;
        CvxwEBlock* start;
        DWORD mask;
        CvxwEBlock* next;
    } nexts[] = {
        {"from the start", nullptr, 0x10000, b},
        {"after the first match", b, 0x30000, c},
        {"after the last block", c, 0x30000, nullptr},
        {"no bit set anywhere", nullptr, 0x1, nullptr},
    };
    for (const auto& row : nexts) {
        IvxwEBlock* got = reinterpret_cast<IvxwEBlock*>(1);
        EXPECT_EQ(api().GetNextBlockWithFlags(Api(row.start), row.mask, &got), S_OK) << row.name;
        EXPECT_EQ(Taken(got), row.next) << row.name;
    }

    IvxwEBlock** blocks = nullptr;
    ULONG count = 0;
    ASSERT_EQ(api().GetBlocksWithFlags(0x30000, &blocks, &count), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(Taken(blocks[0]), b);
    EXPECT_EQ(Taken(blocks[1]), c);
    CoTaskMemFree(blocks);
    EXPECT_EQ(api().GetBlocksWithFlags(0x1, &blocks, &count), S_OK);
    EXPECT_EQ(blocks, nullptr);
    EXPECT_EQ(count, 0u);
}

}  // namespace
