// The block list: its order and lookups at their edges, its stream against hand-written bytes in
// both directions (twelve blocks in their children, and inline), the progress it reports while
// reading, and the reads that fail: counts the stream cannot hold, unknown types, blocks that
// cannot be made and missing children.
#include "common.h"

using namespace blocks;

namespace {

// What DoRead returns for a type id that nobody registered. A registered type whose block cannot
// be made gives 0x80040119 or a code of its own instead.
constexpr HRESULT kUnknownType = static_cast<HRESULT>(0x80040104);

// Copying char by char into the wide string is enough, because the text is plain ASCII such as
// "Block 7".
tq::wstring Numbered(int i)
{
    const std::string text = "Block " + std::to_string(i);
    return tq::wstring(text.begin(), text.end());
}

void Rename(CvxwEBlock* block, const tq::wstring& name)
{
    BSTR text = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    EXPECT_EQ(block->SetName(text), S_OK);
    SysFreeString(text);
}

// Collects every difference before it checks, so one failure shows all the paths that differ and
// not just the first.
void ExpectTree(const Tree& got, const Tree& want)
{
    std::vector<std::string> differences;
    Compare(got, want, "root", differences);
    EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
}

}  // namespace

TEST_F(BlockTest, ListEdges)
{
    CvxwEBlock* a = Append();
    CvxwEBlock* b = Append(kSecond);
    // Null stands for the position past the end, so it yields the count, here 2, and is not
    // reported.
    EXPECT_EQ(list->GetBlockIndex(nullptr), 2u);
    EXPECT_EQ(list->GetBlockIndex(a), 0u);
    EXPECT_EQ(list->GetBlockIndex(b), 1u);
    EXPECT_EQ(list->GetBlockFromIndex(1), b);
    EXPECT_EQ(list->GetNextBlock(a), b);
    EXPECT_EQ(list->GetNextBlock(b), nullptr);
    EXPECT_EQ(list->GetPreviousBlock(b), a);
    EXPECT_EQ(list->GetPreviousBlock(a), nullptr);
    EXPECT_EQ(list->FindBlockById(b->m_BlockID), b);
    // Created blocks have ids other than GUID_NULL, so the null id matches none of them.
    EXPECT_EQ(list->FindBlockById(GUID_NULL), nullptr);
    EXPECT_TRUE(Problems().empty());

    // One past the end: null, reported.
    EXPECT_EQ(list->GetBlockFromIndex(2), nullptr);
    EXPECT_TRUE(Reported(u"Invalid Block Index: 2."));

    // A block of another list: position 0, reported.
    Monitor().Clear();
    Block stranger = Make(kFull);
    // The answer 0 is also that of the real first block. A caller that may hold a block of another
    // list has to ask ContainsBlock first.
    EXPECT_EQ(list->GetBlockIndex(stranger), 0u);
    EXPECT_TRUE(Reported(u"Could not find block in list."));
    EXPECT_FALSE(list->ContainsBlock(stranger));
}

TEST_F(BlockTest, InsertPlacesBlocksAndRefusesNullAndDuplicates)
{
    CvxwEBlock* a = Append();
    Block b = Make(kSecond);
    Block c = Make(kFull);
    Rename(c, u"C");
    // No `after`: at the front.
    list->Insert(nullptr, b);
    EXPECT_EQ(list->GetBlockFromIndex(0), b.get());
    // After a listed block: right behind it.
    list->Insert(b, c);
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"Step S", u"C", u"Step A"}));
    EXPECT_TRUE(Problems().empty());

    struct Case {
        const char* what;
        CvxwEBlock* after;
        CvxwEBlock* block;
        const char16_t* report;
    };
    // The last two cases show that a listed block is refused wherever it should go. Insert cannot
    // be used to move a block: it has to be erased first.
    const Case cases[] = {
        {"null block", a, nullptr, u"Cannot insert NULL block"},
        {"listed twice", nullptr, a, u"Block already inserted"},
        {"listed twice after itself", a, a, u"Block already inserted"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Monitor().Clear();
        list->Insert(k.after, k.block);
        EXPECT_TRUE(Reported(k.report));
        // A refused insert leaves the order as it was, so each case starts from the same three
        // blocks.
        EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"Step S", u"C", u"Step A"}));
        EXPECT_EQ(list->GetCount(), 3u);
    }
    // An `after` that is not listed: reported, at the front.
    Monitor().Clear();
    Block stranger = Make(kFull);
    Block d = Make(kFull);
    Rename(d, u"D");
    // Unlike a null or a listed block, an unknown `after` does not stop the insert: the block goes
    // in, only at the front.
    list->Insert(stranger, d);
    EXPECT_TRUE(Reported(u"Insert After block not found in list"));
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"D", u"Step S", u"C", u"Step A"}));
}

TEST_F(BlockTest, IsBeforeFollowsTheOrderUnlessTheTaskPersists)
{
    CvxwEBlock* a = Append();
    CvxwEBlock* b = Append(kSecond);
    EXPECT_TRUE(list->IsBefore(a, b));
    EXPECT_FALSE(list->IsBefore(b, a));
    EXPECT_FALSE(list->IsBefore(a, a));
    // While the task persists, IsBefore says yes to each pair asked here, even to a block and
    // itself, so its answer says nothing about the order then.
    task->m_Persisting = true;
    EXPECT_TRUE(list->IsBefore(b, a));
    EXPECT_TRUE(list->IsBefore(a, a));
    task->m_Persisting = false;
    EXPECT_FALSE(list->IsBefore(b, a));
}

TEST_F(BlockTest, ClearCleansUpAndReleasesEveryBlock)
{
    Append();
    Append();
    list->Clear();
    EXPECT_EQ(list->GetCount(), 0u);
    // Two blocks give two cleanups, one each: the release that follows in Clear does not repeat
    // them. The blocks die at once because Append left the list as their only holder.
    EXPECT_EQ(tqkit::Count("element:A", "Cleanup"), 2u);
    EXPECT_EQ(tqkit::Count("element:A", "destroyed"), 2u);
}

// ---- the stream ------------------------------------------------------------------------------

TEST_F(BlockTest, TwelveBlocksAreWrittenAsHandWrittenBytes)
{
    // The list's own bytes are a header, the count and the twelve type ids. The blocks themselves
    // are in one child each.
    Tree want{Header() + U32(12), {}};
    for (int i = 0; i < 12; ++i) {
        const GUID& type = i % 3 == 2 ? kSecond : kFull;
        CvxwEBlock* block = Append(type);
        Rename(block, Numbered(i));
        want.own = want.own + Guid(type);
        // The id is made anew for each block, so the expected bytes take it from the block instead
        // of a constant.
        want.children.push_back(StoredBlock(i, "Block " + std::to_string(i), kKitData, block->m_BlockID));
    }
    // Capture sorts the children as text, which puts "vxwBlock:10" and "vxwBlock:11" between
    // "vxwBlock:1" and "vxwBlock:2". The expected children must be in the same order, since
    // Compare goes through both in step.
    std::sort(want.children.begin(), want.children.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    CtqComPtr<ItqStream> s = NewStream();
    {
        // The writer is gone before the stream is captured, so the comparison sees everything it
        // leaves behind.
        CvxwOutStream out(s, nullptr, 0x2);
        ASSERT_EQ(list->DoWrite(out), S_OK);
    }
    ExpectTree(Capture(s), want);
    // The index is back at -1 once no block is being written or read. The reading tests check the
    // same after success and failure.
    EXPECT_EQ(list->m_CurrentIndex, -1);
}

TEST_F(BlockTest, TwelveHandWrittenBlocksAreRead)
{
    Tree stored{Header() + U32(12), {}};
    for (int i = 0; i < 12; ++i) {
        stored.own = stored.own + Guid(i % 3 == 2 ? kSecond : kFull);
        // The last data byte is the block's number, so data that reached the wrong block shows up
        // when the list is written back.
        stored.children.push_back(StoredBlock(i, "Block " + std::to_string(i), Bytes{0x10, 0x20, 0x30, uint8_t(i)}));
    }
    CtqComPtr<ItqStream> s = Build(stored);
    {
        CvxwInStream in(s, nullptr, 0x1);
        ASSERT_EQ(list->DoRead(in), S_OK);
    }
    ASSERT_EQ(list->GetCount(), 12u);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        CvxwEBlock* block = list->GetBlockFromIndex(static_cast<uint32_t>(i));
        EXPECT_EQ(block->GetNameText(), Numbered(i));
        GUID type = GUID_NULL;
        EXPECT_EQ(block->GetTypeID(&type), S_OK);
        EXPECT_TRUE(IsEqualGUID(type, i % 3 == 2 ? kSecond : kFull));
    }
    // The types repeat with i % 3, which makes eight blocks of A and four of S: each of the twelve
    // read its data once.
    EXPECT_EQ(tqkit::Count("element:A", "Serialize(read)") + tqkit::Count("element:S", "Serialize(read)"), 12u);
    EXPECT_EQ(list->m_CurrentIndex, -1);

    // What was read is written back as it was stored.
    CtqComPtr<ItqStream> again = NewStream();
    {
        CvxwOutStream out(again, nullptr, 0x2);
        ASSERT_EQ(list->DoWrite(out), S_OK);
    }
    std::sort(stored.children.begin(), stored.children.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    // The stored ids are GUID_NULL and have to come back as such: reading replaces the id that the
    // block was given at its creation, even by a null one.
    ExpectTree(Capture(again), stored);
}

TEST_F(BlockTest, InlineModeKeepsEachBlockRightAfterItsType)
{
    // The blocks share the list's stream: their names' side stream, and in each chunk the second
    // block's segment after the first one's.
    const Bytes noParameters = Header() + U32(0);
    CvxwEBlock* first = Append();
    CvxwEBlock* other = Append(kSecond);
    Rename(first, u"Inline");
    Rename(other, u"Second");
    const Bytes core = Header() + U32(0xFFFFFFFF) + Narrow("") + Header() + U32(0);
    const Bytes noDescription = Header() + Narrow("");
    const Bytes noDelays = Header() + U32(0) + U32(0);
    const Bytes notUserStep = Header() + Bytes{0};
    // In inline mode the plug-in's data follows the name directly, without a "vxwPluginData" child
    // and without a header for the block.
    const auto blockOwn = [](const std::string& name) { return Bytes{0} + U32(0) + U32(0) + Narrow(name) + kKitData; };
    // The headers are not spread evenly. The list's own bytes and its side stream have one for
    // both blocks, while the chunks repeat it for each block, and so do the side streams inside
    // the chunks.
    const Tree stored{
        Header() + U32(2) + Guid(kFull) + blockOwn("Inline") + Guid(kSecond) + blockOwn("Second"),
        {Side(Wide("Inline") + Wide("Second")),
         {"vxwConfigParameters", Tree{noParameters + noParameters, {}}},
         {"vxwCore:4.0.0", Tree{core + core, {Side(Wide("") + Header() + Wide(""))}}},
         {"vxwCore:4.1.0", Tree{noDelays + noDelays, {}}},
         {"vxwCore:4.3.0", Tree{noDescription + noDescription, {Side(Wide("") + Header() + Wide(""))}}},
         {"vxwCore:5.0.0",
          Tree{Header() + Guid(first->m_BlockID) + F64(0) + Header() + Guid(other->m_BlockID) + F64(0), {}}},
         {"vxwCore:6.5.0", Tree{notUserStep + notUserStep, {}}},
         {"vxwProgramaticParameters", Tree{noParameters + noParameters, {}}}}};
    CtqComPtr<ItqStream> s = NewStream();
    {
        CvxwOutStream out(s, nullptr, 0x2 | kvxwStreamInline);
        ASSERT_EQ(list->DoWrite(out), S_OK);
    }
    ExpectTree(Capture(s), stored);

    list->Clear();
    // Forgets the calls made by the writing half, so that the counts below are those of the read
    // alone.
    tqkit::ClearCalls();
    CtqComPtr<ItqStream> input = Build(stored);
    {
        CvxwInStream in(input, nullptr, 0x1 | kvxwStreamInline);
        ASSERT_EQ(list->DoRead(in), S_OK);
    }
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"Inline", u"Second"}));
    EXPECT_EQ(tqkit::Count("element:A", "Serialize(read)"), 1u);
    EXPECT_EQ(tqkit::Count("element:S", "Serialize(read)"), 1u);
    // Without the side stream and the parameter chunk: the names come from their narrow copies.
    list->Clear();
    // Only the list's own bytes are kept. All the chunks are missing as well, and the read still
    // succeeds.
    CtqComPtr<ItqStream> bare = Build(Tree{stored.own, {}});
    {
        CvxwInStream in(bare, nullptr, 0x1 | kvxwStreamInline);
        EXPECT_EQ(list->DoRead(in), S_OK);
    }
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"Inline", u"Second"}));

    // Each block reads the list after the one before it: a damaged second list fails the second
    // block only.
    list->Clear();
    Monitor().Clear();
    Tree damaged = stored;
    // Index 1 is "vxwConfigParameters" in the order in which `stored` lists its children. The
    // first block's segment stays whole with no entries, while the second claims two entries and
    // ends there.
    damaged.children[1].second.own = noParameters + Header() + U32(2);
    CtqComPtr<ItqStream> second = Build(damaged);
    {
        CvxwInStream in(second, nullptr, 0x1 | kvxwStreamInline);
        EXPECT_EQ(list->DoRead(in), static_cast<HRESULT>(0x80004005));
    }
    // The block read before the failure stays in the list.
    EXPECT_EQ(Names(), std::vector<tq::wstring>{u"Inline"});
    EXPECT_TRUE(Reported(u"Block read failed reading block list, currentBlock=1"));
}

TEST_F(BlockTest, SeveralInlineBlocksReadBackInOrder)
{
    // The middle block has another type, so a read that lost its place between two blocks would
    // meet the wrong type id or name.
    for (int i = 0; i < 3; ++i)
        Rename(Append(i == 1 ? kSecond : kFull), Numbered(i));
    CtqComPtr<ItqStream> s = NewStream();
    {
        CvxwOutStream out(s, nullptr, 0x2 | kvxwStreamInline);
        ASSERT_EQ(list->DoWrite(out), S_OK);
    }
    // No "vxwBlock:" child and no "vxwPluginData" appear, however many blocks there are: the three
    // blocks share these eight children.
    EXPECT_EQ(ChildNames(s), (std::vector<std::string>{"UnicodeStringStream", "vxwConfigParameters", "vxwCore:4.0.0",
                                                        "vxwCore:4.1.0", "vxwCore:4.3.0", "vxwCore:5.0.0",
                                                        "vxwCore:6.5.0", "vxwProgramaticParameters"}));
    list->Clear();
    // The same stream is read back, so it has to return to its start after the writing.
    CtqStreamBase::RewindAll(s);
    {
        CvxwInStream in(s, nullptr, 0x1 | kvxwStreamInline);
        ASSERT_EQ(list->DoRead(in), S_OK);
    }
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{Numbered(0), Numbered(1), Numbered(2)}));
}

TEST_F(BlockTest, TheReaderAppendsAtTheEnd)
{
    Rename(Append(), u"Existing");
    // The children are numbered from 0 within the stream, whatever the list holds already:
    // "vxwBlock:0" becomes the block at position 1 here.
    Tree stored{Header() + U32(2) + Guid(kFull) + Guid(kSecond), {StoredBlock(0, "First"), StoredBlock(1, "Second")}};
    CtqComPtr<ItqStream> s = Build(stored);
    CvxwInStream in(s, nullptr, 0x1);
    ASSERT_EQ(list->DoRead(in), S_OK);
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"Existing", u"First", u"Second"}));
}

TEST_F(BlockTest, ReadingReportsProgressPerBlock)
{
    struct Case {
        const char* what;
        DWORD flags;
        std::vector<uint32_t> progress;
    };
    // Four blocks give four values, 20 apart, and the last is 90, not 100. The flag 0x40 turns the
    // hints off and leaves the rest of the read as it is.
    const Case cases[] = {
        {"hints", 0x1, {30, 50, 70, 90}},
        {"no hints asked", 0x1 | 0x40, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->Clear();
        // Cleared after the list, so that a hint caused by dropping the previous case's blocks is
        // not counted.
        listener.Clear();
        Tree stored{Header() + U32(4), {}};
        for (int i = 0; i < 4; ++i) {
            stored.own = stored.own + Guid(kFull);
            stored.children.push_back(StoredBlock(i, "B"));
        }
        CtqComPtr<ItqStream> s = Build(stored);
        CvxwInStream in(s, nullptr, c.flags);
        ASSERT_EQ(list->DoRead(in), S_OK);
        EXPECT_EQ(Progress(), c.progress);
        for (const auto& hint : listener.Hints()) {
            if (hint->m_ProgressChanged) {
                // Progress belongs to the whole task, so its hint must not be limited to one page.
                EXPECT_TRUE(hint->m_ForAllWorkAreas);
            }
        }
    }
}

TEST_F(BlockTest, ACountOfNoBlocksReadsAnEmptyList)
{
    CtqComPtr<ItqStream> s = Build(Tree{Header() + U32(0), {}});
    CvxwInStream in(s, nullptr, 0x1);
    EXPECT_EQ(list->DoRead(in), S_OK);
    EXPECT_EQ(list->GetCount(), 0u);
    // With no block to read there is no step to report, and a count of zero is not an error.
    EXPECT_TRUE(Progress().empty());
}

TEST_F(BlockTest, ACountTheStreamCannotHoldMakesNoBlock)
{
    struct Case {
        const char* what;
        Bytes own;
    };
    // A type id takes 16 bytes: three need 48 where 32 are left, and the last case is one byte
    // short. 0x80000000 times 16 is 0 in 32 bits, so a size check on such a product would let it
    // pass.
    const Case cases[] = {
        {"negative", Header() + U32(0xFFFFFFFF) + Guid(kFull)},
        {"most negative", Header() + U32(0x80000000) + Guid(kFull)},
        {"one more than the types", Header() + U32(3) + Guid(kFull) + Guid(kFull)},
        {"huge", Header() + U32(0x7FFFFFFF) + Guid(kFull)},
        {"a type cut short", Header() + U32(1) + Bytes(15, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tqkit::ClearCalls();
        // The children of two blocks are there, so the failure can only come from the count.
        CtqComPtr<ItqStream> s = Build(Tree{c.own, {StoredBlock(0, "A"), StoredBlock(1, "B")}});
        CvxwInStream in(s, nullptr, 0x1);
        EXPECT_EQ(list->DoRead(in), static_cast<HRESULT>(0x80004005));
        EXPECT_EQ(list->GetCount(), 0u);
        // Not even the types that are present lead to a block: the count is checked against the
        // bytes left before the first one is made.
        EXPECT_TRUE(tqkit::CallsOf("element:A").empty());
        EXPECT_EQ(list->m_CurrentIndex, -1);
    }
}

TEST_F(BlockTest, AnUnknownTypeEndsTheReadWithTheBlocksBeforeIt)
{
    // The count fits and the third block has its child, so the type id is the only thing wrong.
    Tree stored{Header() + U32(3) + Guid(kFull) + Guid(kSecond) + Guid(kUnknown),
                {StoredBlock(0, "One"), StoredBlock(1, "Two"), StoredBlock(2, "Three")}};
    CtqComPtr<ItqStream> s = Build(stored);
    CvxwInStream in(s, nullptr, 0x1);
    EXPECT_EQ(list->DoRead(in), kUnknownType);
    // The read does not roll back. After a failure the caller finds the blocks before the bad one
    // in the list and has to clear it if it wants none.
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"One", u"Two"}));
    EXPECT_TRUE(Reported(u"Unknown type reading block list, currentBlock=2"));
    EXPECT_EQ(list->m_CurrentIndex, -1);
}

TEST_F(BlockTest, ABlockThatCannotBeMadeFailsTheReadWithItsTypesCode)
{
    struct Case {
        const char* what;
        GUID type;
        HRESULT code;
    };
    // The last three types fail in ForwardPluginBlock just as kForwardFails does, so it is the
    // type id, not the kind of failure, that selects the special code.
    const Case cases[] = {
        {"the type makes no object", kCreateFails, static_cast<HRESULT>(0x80040119)},
        {"ForwardPluginBlock fails", kForwardFails, static_cast<HRESULT>(0x80040119)},
        {"no IvxwBlock", kNoBlock, static_cast<HRESULT>(0x80040119)},
        {"code 0x8004011C", kvxwBlockTypeWithCode8004011C, static_cast<HRESULT>(0x8004011C)},
        {"code 0x8004011B", kvxwBlockTypeWithCode8004011B, static_cast<HRESULT>(0x8004011B)},
        {"code 0x8004011A", kvxwBlockTypeWithCode8004011A, static_cast<HRESULT>(0x8004011A)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->Clear();
        Monitor().Clear();
        // Without the reset, the error state of the case before would satisfy the check of m_Code
        // below.
        task->ResetErrorState();
        Tree stored{Header() + U32(2) + Guid(kFull) + Guid(c.type), {StoredBlock(0, "Made"), StoredBlock(1, "Not")}};
        CtqComPtr<ItqStream> s = Build(stored);
        CvxwInStream in(s, nullptr, 0x1);
        EXPECT_EQ(list->DoRead(in), c.code);
        EXPECT_EQ(Names(), std::vector<tq::wstring>{u"Made"});
        EXPECT_TRUE(Reported(u"Creation failed reading block list, currentBlock=1"));
        EXPECT_TRUE(Reported(u"Failure creating a block."));
        // The task learns of it as well.
        EXPECT_EQ(task->m_ErrorState->m_Code, 0x80040119u);
        EXPECT_EQ(list->m_CurrentIndex, -1);
    }
}

TEST_F(BlockTest, AMissingChildOrUnreadableDataFailsTheRead)
{
    struct Case {
        const char* what;
        Tree stored;
        const char* tag;  // the type of the block that fails
    };
    // The second case shows that a child is found by its index in the name, not by its place:
    // "vxwBlock:7" does not serve as block 1. The last case leaves one byte of the four that the
    // kit's block writes.
    const Case cases[] = {
        {"no child", Tree{Header() + U32(2) + Guid(kFull) + Guid(kSecond), {StoredBlock(0, "Kept")}}, "S"},
        {"child under another name",
         Tree{Header() + U32(2) + Guid(kFull) + Guid(kSecond), {StoredBlock(0, "Kept"), StoredBlock(7, "Other")}}, "S"},
        {"the plug-in refuses its data",
         Tree{Header() + U32(2) + Guid(kFull) + Guid(kDataFails), {StoredBlock(0, "Kept"), StoredBlock(1, "Bad")}}, "R"},
        {"plug-in data cut",
         Tree{Header() + U32(2) + Guid(kFull) + Guid(kSecond), {StoredBlock(0, "Kept"), StoredBlock(1, "Cut", Bytes{1})}},
         "S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->Clear();
        // Type S fails in three of the cases, so its count has to start from zero each time.
        tqkit::ClearCalls();
        CtqComPtr<ItqStream> s = Build(c.stored);
        CvxwInStream in(s, nullptr, 0x1);
        EXPECT_EQ(list->DoRead(in), static_cast<HRESULT>(0x80004005));
        EXPECT_EQ(Names(), std::vector<tq::wstring>{u"Kept"});
        // The block that failed was made and dropped again (the hints of its rename named it).
        listener.Clear();
        // The kept hints refer to the block and would hold it alive, so this count is right only
        // after the listener was cleared.
        EXPECT_EQ(tqkit::Count(std::string("element:") + c.tag, "destroyed"), 1u);
        EXPECT_EQ(list->m_CurrentIndex, -1);
    }
}
