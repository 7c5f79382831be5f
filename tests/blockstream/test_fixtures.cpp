// The block stream against hand-written bytes: a current stream with every chunk and segment,
// older streams at each version gate, and stored counts that the remaining bytes cannot hold.
#include "common.h"

using namespace blockstream;

namespace {

// The ids differ from one another in their first field, so a GUID that ends up in the wrong place
// fails a comparison instead of passing by chance.
constexpr GUID kEnumOne = {0xE0000001, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kEnumTwo = {0xE0000002, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kTypeOne = {0x70000001, 0x3333, 0x4444, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kTypeTwo = {0x70000002, 0x3333, 0x4444, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kStoredId = {0x1D000001, 0x5555, 0x6666, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kParameterId = {0xAA000001, 0x7777, 0x8888, {1, 2, 3, 4, 5, 6, 7, 8}};

// Collects the differences in a list and prints them together, and uses EXPECT, so one run shows
// every mismatch Compare reports and the caller goes on to its remaining checks.
void ExpectTree(const Tree& got, const Tree& want)
{
    std::vector<std::string> differences;
    Compare(got, want, "block", differences);
    EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
}

}  // namespace

// Full is the expected result of the write test and the input of the read test, so both directions
// are held to the same bytes. A change of the stored form has to be made here once, and then both
// tests follow it.
class BlockStreamFixtureTest : public BlockStreamTest {
protected:
    // The current form of a block with every field set: disabled, looped by the first block,
    // delays, both descriptions, id and rate, two inputs (the first block's output and none)
    // with their records, and one binding without data.
    Tree Full(const GUID& context, const GUID& parameterId)
    {
        // An input count, then for each input a reference and its enum GUID. Reference(0, 0,
        // context) resolves to the first output of the task's first block, and -1, -1 stands for
        // an input without data. The segment starts with its own header, because the reader takes
        // its version from there and not from the block.
        const Bytes inputs = Header() + U32(2) + Reference(0, 0, context) + Guid(kEnumOne) + Reference(-1, -1, context) +
                             Guid(kEnumTwo);
        // The block's own bytes are the header, the disabled flag, no outputs, no blocklets and
        // the name. Texts stand as narrow strings in the chunk and again as wide strings in its
        // side child. The names "vxwCore4.1.0" and "vxwCore:4.1.0" differ only by the colon but
        // are two chunks: the first lies inside the core chunk and holds the inputs' tips, the
        // second lies beside it and holds the delays 5 and 7.
        return Tree{
            Header() + Bytes{1} + U32(0) + U32(0) + Narrow("Full"),
            {Side(Wide("Full")),
             {"vxwConfigParameters", Tree{Header() + U32(0), {}}},
             {"vxwCore:4.0.0",
              Tree{Header() + U32(0) + Narrow("Default") + inputs,
                   {Side(Wide("Default")),
                    {"vxwCore4.1.0",
                     Tree{Header() + Narrow("tip one") + Header() + Narrow("tip two"),
                          {Side(Wide("tip one") + Header() + Wide("tip two"))}}},
                    {"vxwCore:5.5.0",
                     Tree{Header() + Narrow("first") + Bytes{1, 0} + U32(2) + Guid(kTypeOne) + Guid(kTypeTwo) + Header() +
                              Narrow("second") + Bytes{0, 1} + U32(0),
                          {Side(Wide("first") + Header() + Wide("second"))}}}}}},
             {"vxwCore:4.1.0", Tree{Header() + U32(5) + U32(7), {}}},
             {"vxwCore:4.3.0", Tree{Header() + Narrow("User"), {Side(Wide("User"))}}},
             {"vxwCore:5.0.0", Tree{Header() + Guid(kStoredId) + F64(2.5), {}}},
             {"vxwCore:6.5.0", Tree{Header() + Bytes{0}, {}}},
             {"vxwPluginData", Tree{kKitData, {}}},
             {"vxwProgramaticParameters",
              Tree{Header() + U32(1) + Narrow("Gain") + Guid(parameterId) + Reference(-1, -1, context),
                   {Side(Wide("Gain"))}}}}};
    }
};

// Sets the fields on a live block, writes it and compares the captured tree with Full. Values here
// and in Full must be changed together.
TEST_F(BlockStreamFixtureTest, ACurrentBlockWritesEveryChunkAndSegment)
{
    // The controller is appended first, so its position is 0. That is the loop index at the start
    // of the core chunk and the block index in the first input's reference.
    CvxwEBlock* controller = Append();
    CvxwEBlock* block = Append();
    CvxwEData* output = Output(controller, u"Out");
    ASSERT_TRUE(block->SetLoopController(controller));
    // The test owns this string and frees it right after the call, before the block is written, so
    // the name in the stream cannot depend on it.
    const BSTR name = SysAllocString(u"Full");
    ASSERT_EQ(block->SetName(name), S_OK);
    SysFreeString(name);
    block->m_IsDisabled = true;
    block->m_DefaultDescription = u"Default";
    block->m_UserDescription = u"User";
    block->m_PreDelay = 5;
    block->m_PostDelay = 7;
    block->m_BlockID = kStoredId;
    block->m_UpdateRate = 2.5;
    const GUID types[] = {kTypeOne, kTypeTwo};
    // Inputs are declared between the Begin and End calls. The two booleans become the record's
    // flag bytes in order: true and false for the first input are stored as 1, 0, and false and
    // true for the second as 0, 1.
    block->BeginUpdateInUseData();
    block->DataIsInput(output, kEnumOne, true, 2, types, false, u"tip one", u"first", -1);
    block->DataIsInput(nullptr, kEnumTwo, false, 0, nullptr, true, u"tip two", u"second", -1);
    block->EndUpdateInUseData(true);
    // The parameter is left unbound, which gives the -1, -1 reference in the bindings chunk. Its
    // id is read back and handed to Full, so the expected bytes carry whatever id this parameter
    // has.
    CvxwEProgrammaticParameter* gain = Bindable(block, u"Gain");
    GUID id = GUID_NULL;
    gain->GetId(&id);

    // References carry the task's GUID as their context, so the expected tree is built with the
    // GUID of the task that holds the blocks.
    const Tree written = Capture(WrittenBlock(block));
    // The parameter's own entry in the element base's list is that list's form.
    Tree want = Full(task->m_TaskGuid, id);
    // Only the chunk's contents are taken over from the written tree. Its name stays the expected
    // one, so the comparison still covers that the chunk is there and where it stands.
    for (size_t i = 0; i < want.children.size(); ++i)
        if (want.children[i].first == "vxwConfigParameters")
            want.children[i].second = written.children[i].second;
    ExpectTree(written, want);
    EXPECT_EQ(block->m_LoopControllerIndex, 0);
}

// Reads the tree from Full into a new block and checks the fields, then runs the later pass that
// turns the stored loop index into a link.
TEST_F(BlockStreamFixtureTest, ACurrentStreamReadsIntoEveryField)
{
    // The controller and its output must exist before the read, since the stored reference 0, 0 is
    // resolved to this output during it.
    CvxwEBlock* controller = Append();
    CvxwEData* output = Output(controller, u"Out");
    CvxwEBlock* block = Append();
    CvxwEProgrammaticParameter* gain = Bindable(block, u"Gain");
    // The parameter is bound beforehand so that the null found after the read shows that the
    // stored empty reference replaced a binding, not that there never was one.
    ASSERT_EQ(gain->SetBoundData(AsEData(output)), S_OK);

    // The stored parameter id is a constant of the test rather than the parameter's own id, so the
    // check below can tell whether the read replaced it.
    CtqComPtr<ItqStream> s = Build(Full(task->m_TaskGuid, kParameterId));
    ASSERT_EQ(ReadInto(block, s), S_OK);
    EXPECT_EQ(block->GetNameText(), u"Full");
    EXPECT_TRUE(block->m_IsDisabled);
    EXPECT_EQ(block->m_DefaultDescription, u"Default");
    EXPECT_EQ(block->m_UserDescription, u"User");
    EXPECT_EQ(block->m_PreDelay, 5u);
    EXPECT_EQ(block->m_PostDelay, 7u);
    EXPECT_TRUE(IsEqualGUID(block->m_BlockID, kStoredId));
    EXPECT_EQ(block->m_UpdateRate, 2.5);
    EXPECT_FALSE(block->m_SavedAsUserStep);
    EXPECT_TRUE(block->m_JustLoaded);
    ASSERT_EQ(block->m_Inputs.size(), 2u);
    EXPECT_EQ(block->m_Inputs[0].get(), output);
    EXPECT_EQ(block->m_Inputs[1].get(), nullptr);
    ASSERT_EQ(block->m_InputsInfo.size(), 2u);
    // The flag bytes 1, 0 of the first record read as ignoresDataGroups set and queryFlag clear.
    // The second record has them the other way round, so swapped flags would fail.
    const CvxwBlockInputInfo& first = block->m_InputsInfo[0];
    EXPECT_TRUE(IsEqualGUID(first.enumType, kEnumOne));
    EXPECT_EQ(first.tipDescription, u"tip one");
    EXPECT_EQ(first.label, u"first");
    EXPECT_TRUE(first.ignoresDataGroups);
    EXPECT_FALSE(first.queryFlag);
    ASSERT_EQ(first.types.size(), 2u);
    EXPECT_TRUE(IsEqualGUID(first.types[1], kTypeTwo));
    const CvxwBlockInputInfo& second = block->m_InputsInfo[1];
    EXPECT_EQ(second.label, u"second");
    EXPECT_TRUE(second.queryFlag);
    EXPECT_TRUE(second.types.empty());
    // The binding takes the stored id and the stored (absent) data.
    GUID id = GUID_NULL;
    gain->GetId(&id);
    EXPECT_TRUE(IsEqualGUID(id, kParameterId));
    EXPECT_EQ(Bound(gain), nullptr);
    // The controller is linked in pass 0, when every block is there.
    EXPECT_EQ(block->m_LoopControllerIndex, 0);
    EXPECT_EQ(block->m_LoopController, nullptr);
    // Until this call the block has the index but no pointer. The pass links both sides: the block
    // gets its controller, and the controller lists the block among those it loops.
    EXPECT_EQ(block->PostLoadFromStorage2(0, s, kvxwStreamReading), S_OK);
    EXPECT_EQ(block->m_LoopController, controller);
    EXPECT_TRUE(controller->GetLoopedBlocks().count(block));
}

// Most cases come in pairs on the two sides of a gate, with the same chunks stored in both
// wherever possible, so that the version alone decides what is read.
TEST_F(BlockStreamFixtureTest, OlderStreamsAreReadAtTheirVersionGates)
{
    const GUID context = task->m_TaskGuid;
    const GUID childId = {0xC0000001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    // A block stream of the version, with the chunks given; its own bytes after the header are
    // the disabled flag, optional bytes, then no outputs and no blocklets and the name.
    const auto stream = [](const Bytes& header, const Bytes& afterDisabled, std::vector<std::pair<std::string, Tree>> chunks) {
        // The plug-in data chunk goes last into every stream, behind the chunks that the case is
        // about.
        chunks.push_back({"vxwPluginData", Tree{kKitData, {}}});
        return Tree{header + Bytes{0} + afterDisabled + U32(0) + U32(0) + Narrow("Old"), chunks};
    };
    // A core chunk without children. The cases fill it with loop index 1, an empty description and
    // an inputs segment whose count is 0.
    const auto noInputs = [](const Bytes& core) { return std::pair<std::string, Tree>{"vxwCore:4.0.0", Tree{core, {}}}; };
    const std::pair<std::string, Tree> delays{"vxwCore:4.1.0", Tree{Header() + U32(11) + U32(13), {}}};
    // The id and rate here differ from kStoredId and 4.0, which the 5.0.14 case puts into the
    // block's own bytes. That stream holds both, so the values found afterwards tell which place
    // was read.
    const std::pair<std::string, Tree> identity{"vxwCore:5.0.0", Tree{Header() + Guid(childId) + F64(9.0), {}}};
    const std::pair<std::string, Tree> userStep{"vxwCore:6.5.0", Tree{Header() + Bytes{1}, {}}};

    // The loop index is -1 where no controller is expected, either because the stream has no core
    // chunk or because the block was saved as a user step.
    struct Case {
        const char* what;
        Tree stored;
        uint32_t preDelay;
        GUID id;
        double rate;
        int32_t loopIndex;
        bool savedAsUserStep;
    };
    // The delays chunk has a current header on both sides of 4.1.5, so the gate is the block
    // stream's version: 4.1.4 leaves the delay at 0 and 4.1.5 gives 11. At 6.5.3 the stored loop
    // index 1 becomes -1 because the user-step flag is read. In the last case the block is current
    // and only the segment is 4.0.2: a text read after its index would eat into the next header.
    const Case cases[] = {
        {"4.1.4: the delays chunk is not read", stream(HeaderOf(4, 1, 4), {}, {noInputs(Header() + U32(1) + Narrow("") + Header() + U32(0)), delays}), 0,
         GUID_NULL, 0.0, 1, false},
        {"4.1.5: the delays chunk is read", stream(HeaderOf(4, 1, 5), {}, {noInputs(Header() + U32(1) + Narrow("") + Header() + U32(0)), delays}), 11,
         GUID_NULL, 0.0, 1, false},
        {"5.0.14: id and rate follow the disabled flag", stream(HeaderOf(5, 0, 14), Guid(kStoredId) + F64(4.0), {identity}), 0,
         kStoredId, 4.0, -1, false},
        {"5.0.15: id and rate in their chunk", stream(HeaderOf(5, 0, 15), {}, {identity}), 0, childId, 9.0, -1, false},
        {"6.5.2: the user-step chunk is not read", stream(HeaderOf(6, 5, 2), {}, {noInputs(Header() + U32(1) + Narrow("") + Header() + U32(0)), userStep}),
         0, GUID_NULL, 0.0, 1, false},
        {"6.5.3: a user step keeps no controller", stream(HeaderOf(6, 5, 3), {}, {noInputs(Header() + U32(1) + Narrow("") + Header() + U32(0)), userStep}),
         0, GUID_NULL, 0.0, -1, true},
        {"a first segment below 4.0.3 has no description",
         stream(Header(), {}, {noInputs(HeaderOf(4, 0, 2) + U32(1) + Header() + U32(0))}), 0, GUID_NULL, 0.0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block block = Make(kFull);
        // Cleared so that a case expecting GUID_NULL shows that the read put no id there.
        block->m_BlockID = GUID_NULL;
        // ASSERT leaves the whole test, so after a failed read the remaining cases do not run.
        ASSERT_EQ(ReadInto(block, Build(c.stored)), S_OK);
        EXPECT_EQ(block->GetNameText(), u"Old");
        EXPECT_EQ(block->m_PreDelay, c.preDelay);
        EXPECT_TRUE(IsEqualGUID(block->m_BlockID, c.id));
        EXPECT_EQ(block->m_UpdateRate, c.rate);
        EXPECT_EQ(block->m_LoopControllerIndex, c.loopIndex);
        EXPECT_EQ(block->m_SavedAsUserStep, c.savedAsUserStep);
        EXPECT_TRUE(block->m_DefaultDescription.empty());
    }
    (void)context;
}

// Inputs segments at their gates, and bindings with and without ids in streams whose core child
// ends after its first segment (no inputs segment: no inputs).
TEST_F(BlockStreamFixtureTest, OlderInputSegmentsAndBindingsAreRead)
{
    // The producer is the task's first block and stays at position 0 while the loop appends a
    // block per case, so the reference 0, 0 keeps naming its output.
    CvxwEBlock* producer = Append();
    CvxwEData* output = Output(producer, u"Out");
    const GUID context = task->m_TaskGuid;
    const Bytes reference = Reference(0, 0, context) + Guid(kEnumOne);
    const auto stream = [&](const Bytes& header, const Tree& core, const Tree& bindings) {
        return Tree{header + Bytes{0} + U32(0) + U32(0) + Narrow("Old"),
                    {{"vxwCore:4.0.0", core}, {"vxwPluginData", Tree{kKitData, {}}}, {"vxwProgramaticParameters", bindings}}};
    };
    // 0xFFFFFFFF is -1 as a signed index, meaning no loop controller, and the description is
    // empty.
    const Bytes first = Header() + U32(0xFFFFFFFF) + Narrow("");
    const Tree noBindings{Header() + U32(0), {}};
    // The field bound selects the checks: the binding cases look at the parameter, the others at
    // the one input.
    struct Case {
        const char* what;
        Tree stored;
        tq::wstring tip;
        tq::wstring name;
        size_t types;
        bool bound;
    };
    // The 5.5.16 and 5.5.17 cases store the same name, flags and type, but 5.5.16 yields the name
    // alone while 5.5.17 also yields the flags and one type. Both binding chunks have a current
    // header, so the block stream's version decides whether a 16-byte id is expected between name
    // and reference; a wrong choice would misread the reference.
    const Case cases[] = {
        {"inputs segment 4.1.0: data and enum only",
         stream(Header(), Tree{first + HeaderOf(4, 1, 0) + U32(1) + reference, {}}, noBindings), u"", u"", 0, false},
        {"inputs segment 4.1.3: the tip in the segment",
         stream(Header(), Tree{first + HeaderOf(4, 1, 3) + U32(1) + reference + Narrow("tip"), {}}, noBindings), u"tip", u"", 0,
         false},
        {"inputs segment 5.5.16: a name without flags or types",
         stream(Header(),
                Tree{first + HeaderOf(5, 5, 16) + U32(1) + reference,
                     {{"vxwCore4.1.0", Tree{Header() + Narrow("tip"), {}}},
                      {"vxwCore:5.5.0", Tree{HeaderOf(5, 5, 16) + Narrow("name") + Bytes{1, 1} + U32(1) + Guid(kTypeOne), {}}}}},
                noBindings),
         u"tip", u"name", 0, false},
        {"inputs segment 5.5.17: flags and types",
         stream(Header(),
                Tree{first + HeaderOf(5, 5, 17) + U32(1) + reference,
                     {{"vxwCore:5.5.0", Tree{HeaderOf(5, 5, 17) + Narrow("name") + Bytes{1, 1} + U32(1) + Guid(kTypeOne), {}}}}},
                noBindings),
         u"", u"name", 1, false},
        {"a 6.0.1 stream's bindings have no ids",
         stream(HeaderOf(6, 0, 1), Tree{first, {}}, Tree{Header() + U32(1) + Narrow("Gain") + Reference(0, 0, context), {}}), u"",
         u"", 0, true},
        {"a 6.0.2 stream's bindings have ids",
         stream(HeaderOf(6, 0, 2), Tree{first, {}},
                Tree{Header() + U32(1) + Narrow("Gain") + Guid(kParameterId) + Reference(0, 0, context), {}}),
         u"", u"", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CvxwEBlock* block = Append();
        CvxwEProgrammaticParameter* gain = Bindable(block, u"Gain");
        GUID before = GUID_NULL;
        // Kept for the 6.0.1 case, where no id is stored and the parameter must keep the one it
        // had.
        gain->GetId(&before);
        ASSERT_EQ(ReadInto(block, Build(c.stored)), S_OK);
        if (c.bound) {
            EXPECT_EQ(Bound(gain), output);
            GUID id = GUID_NULL;
            gain->GetId(&id);
            // The header is a marker byte and three 4-byte numbers, so offsets 1, 5 and 9 are the
            // first bytes of major, minor and build. The values 6, 0, 1 select the stream without
            // ids, and 6.0.2 falls to kParameterId.
            EXPECT_TRUE(IsEqualGUID(id, c.stored.own[1] == 6 && c.stored.own[5] == 0 && c.stored.own[9] == 1 ? before
                                                                                                                : kParameterId));
            continue;
        }
        EXPECT_EQ(Bound(gain), nullptr);
        ASSERT_EQ(block->m_Inputs.size(), 1u);
        EXPECT_EQ(block->m_Inputs[0].get(), output);
        EXPECT_EQ(block->m_InputsInfo[0].tipDescription, c.tip);
        EXPECT_EQ(block->m_InputsInfo[0].label, c.name);
        EXPECT_EQ(block->m_InputsInfo[0].types.size(), c.types);
        // Flags and types share one gate, so the flag is expected exactly in the case that reads a
        // type.
        EXPECT_EQ(block->m_InputsInfo[0].ignoresDataGroups, c.types == 1);
    }
}

// Negative counts are read as empty lists and the read succeeds, while positive counts too large
// for the rest of the stream fail it.
TEST_F(BlockStreamFixtureTest, StoredCountsAreBoundedByTheBytesThatRemain)
{
    const GUID context = task->m_TaskGuid;
    const Bytes first = Header() + U32(0xFFFFFFFF) + Narrow("");
    // The first argument starts at the blocklet count, right behind an output count of 0, so a
    // case can add blocklet bytes after it.
    const auto stream = [&](const Bytes& afterOutputs, const Tree& core, const Tree& bindings) {
        return Tree{Header() + Bytes{0} + U32(0) + afterOutputs + Narrow("Counts"),
                    {{"vxwCore:4.0.0", core}, {"vxwPluginData", Tree{kKitData, {}}}, {"vxwProgramaticParameters", bindings}}};
    };
    const Tree noBindings{Header() + U32(0), {}};
    const Bytes oneInput = Reference(-1, -1, context) + Guid(kEnumOne);
    // One input whose record claims n types, whatever number of GUIDs really follows.
    const auto withRecord = [&](uint32_t n, const Bytes& types) {
        return Tree{first + Header() + U32(1) + oneInput,
                    {{"vxwCore:5.5.0", Tree{Header() + Narrow("in") + Bytes{0, 0} + U32(n) + types, {}}}}};
    };
    struct Case {
        const char* what;
        Tree stored;
        HRESULT result;
        size_t inputs;
    };
    // 0x10000000 types of 16 bytes make 0x100000000 bytes, which is 0 in 32 bits, so a bound
    // computed in that width would let the count pass. That case also expects no inputs, although
    // the input's reference came before the bad record: a failed read does not leave it in the
    // block. With a negative type count the input stays and has no types.
    const Case cases[] = {
        {"a negative input count", stream(U32(0), Tree{first + Header() + U32(0xFFFFFFFF) + oneInput, {}}, noBindings), S_OK, 0},
        {"more inputs than bytes", stream(U32(0), Tree{first + Header() + U32(0x7FFFFFFF) + oneInput, {}}, noBindings), E_FAIL, 0},
        {"a negative type count", stream(U32(0), withRecord(0xFFFFFFFF, Guid(kTypeOne)), noBindings), S_OK, 1},
        {"more types than bytes", stream(U32(0), withRecord(0x10000000, Guid(kTypeOne)), noBindings), E_FAIL, 0},
        {"a negative blocklet count", stream(U32(0x80000000), Tree{first, {}}, noBindings), S_OK, 0},
        {"more blocklets than bytes", stream(U32(0x7FFFFFFF), Tree{first, {}}, noBindings), E_FAIL, 0},
        {"more bindings than bytes", stream(U32(0), Tree{first, {}}, Tree{Header() + U32(0x40000000) + Narrow("G"), {}}), E_FAIL, 0},
        // The kit's engine makes no blocklet of a type no plug-in registers.
        {"a blocklet of an unknown type", stream(U32(1) + Guid(kEnumOne), Tree{first, {}}, noBindings),
         static_cast<HRESULT>(0x80040104), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block block = Make(kFull);
        // EXPECT lets the checks below run after a read that fails as intended, since they cover
        // the state a failure leaves behind.
        EXPECT_EQ(ReadInto(block, Build(c.stored)), c.result);
        EXPECT_EQ(block->m_Inputs.size(), c.inputs);
        if (c.inputs) {
            EXPECT_TRUE(block->m_InputsInfo[0].types.empty());
        }
        // The in-use bracket is closed on every way out.
        EXPECT_FALSE(block->m_InUpdateInUseData);
    }
}
