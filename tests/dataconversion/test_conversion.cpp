// Valid input as a table over its rules, names, keys, conversions and the code-generation walk.
#include "../blockloops/common.h"

#include <functional>

#include <PluginInterface/vxwOfflineDataInterfaces.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/CodeGen/CodeGenerationSink.h>

using namespace blockloops;

namespace {

// A real offline group of the test's task, handed to data by its identity as offline copies hold it.
struct OfflineGroup {
    // Keeps the group alive as long as the test's local exists. The tests set m_OfflineDataGroup
    // back to null before that local goes.
    CtqComPtr<CvxwOfflineDataGroup> group;
    IUnknown* get() const { return group->GetIdentity(); }
};

// Records what the data hand to the target, one line each.
class RecordingTarget : public IvxwCodeGenerationSink {
public:
    HRESULT FillItemInfo(CvxwEData* data) override
    {
        lines.push_back("item " + Name(data));
        return S_OK;
    }
    // The data stands to the left and the other side to the right, with the arrow showing the
    // direction: A with Low and true gives "step A -> Low", A with Made and false gives "step A <-
    // Made". A null other side is written as "?".
    HRESULT FillDataItemInfo(CvxwEData* data, CvxwEBase* other, bool direction) override
    {
        const CtqComPtr<CvxwEData> to = CvxwEData::FromUnknown(other ? other->GetElementIdentity() : nullptr);
        lines.push_back("step " + Type(data) + (direction ? " -> " : " <- ") + (to ? Type(to) : "?"));
        return S_OK;
    }
    static std::string Name(CvxwEData* data) { return tq::ToUtf8(data->GetNameText()); }
    // Turns the type into the short name that the expected lines use. A type outside the table
    // gives "?", which shows up in a failed comparison instead of passing unseen.
    static std::string Type(CvxwEData* data)
    {
        const GUID type = data->GetTypeGuid();
        for (const auto& [guid, name] : std::vector<std::pair<GUID, std::string>>{{datakit::kTypeA, "A"},
                                                                                   {datakit::kTypeLow, "Low"},
                                                                                   {datakit::kTypeHigh, "High"},
                                                                                   {datakit::kTypeChain, "Chain"},
                                                                                   {datakit::kTypeMade, "Made"}})
            if (IsEqualGUID(guid, type))
                return name;
        return "?";
    }
    // Kept in the order of the calls, so comparing the vectors checks the order of the steps too.
    // Nothing clears it, hence the new target for each walk.
    std::vector<std::string> lines;
};

// The length comes from the string itself and not from a terminator. A null name reads as
// "<null>", so it cannot be taken for a real one, and freeing null does nothing.
tq::wstring NameOfData(CvxwEData* data)
{
    BSTR name = nullptr;
    data->GetName(&name);
    tq::wstring out = name ? tq::wstring(name, SysStringLen(name)) : tq::wstring(u"<null>");
    SysFreeString(name);
    return out;
}

// Takes over the string and frees it. The caller's pointer is dead afterwards and may only be
// overwritten, as the tests do by passing it to the next GetName.
tq::wstring Text(BSTR text)
{
    tq::wstring out = text ? tq::wstring(text, SysStringLen(text)) : tq::wstring(u"<null>");
    SysFreeString(text);
    return out;
}

class DataConversion : public LoopTest {
protected:
    // Queries the block's identity for its interface and returns it with a reference. A null
    // block, or one without the interface, gives a null pointer and no failure, so the caller sees
    // the difference only in the result.
    CtqComPtr<IvxwEBlock> Interface(CvxwEBlock* block)
    {
        CtqComPtr<IvxwEBlock> out;
        if (block)
            static_cast<CvxwEBase*>(block)->GetElementIdentity()->QueryInterface(
                tq::uuidof<IvxwEBlock>(), reinterpret_cast<void**>(&out));
        return out;
    }
    // The interface is held in a local so that its reference lasts through the call. With
    // anyVisibility 0 a hidden data is refused, with 1 it is let through.
    HRESULT Valid(CvxwEData* data, CvxwEBlock* block, ULONG anyVisibility)
    {
        const CtqComPtr<IvxwEBlock> blockInterface = Interface(block);
        return data->IsValidInput(blockInterface.get(), anyVisibility);
    }
    // Attach takes over the reference that came with the new object; assigning it would count one
    // more and the group would never end. The flag picks between the two kinds of group, which
    // rule 2 of valid input treats differently.
    OfflineGroup Offline(const tq::wstring& name, bool snapshot)
    {
        OfflineGroup made;
        if (snapshot)
            made.group.Attach(tqCreateObject<CvxwSnapshotDataGroup>());
        else
            made.group.Attach(tqCreateObject<CvxwLoggedDataGroup>());
        made.group->Init(task->GetOfflineDataManager(), name, u"");
        // A group read from a stream may carry an empty name; a new one is named by its time.
        made.group->m_Name = name;
        return made;
    }
    // Grouped data are unlinked before the fixture ends, so that the groups end in any order.
    void Link(CvxwEData* member, CvxwEData* group)
    {
        // A failed assertion leaves this function before the member is listed, so the clean-up
        // deals with members that really were linked.
        ASSERT_EQ(member->DoSetDataGroup(group, false, -1), S_OK);
        linked.push_back(member);
    }
    void TearDown() override
    {
        // A null group takes the member out of its present one. This has to come before the base
        // fixture's own clean-up.
        for (CvxwEData* member : linked)
            member->DoSetDataGroup(nullptr, false, -1);
        linked.clear();
        LoopTest::TearDown();
    }
    std::vector<CvxwEData*> linked;
};

// ---- valid input

TEST_F(DataConversion, ValidInputFollowsItsRulesInOrder)
{
    // The order of these calls is the order of the blocks, which rule 7 depends on: Producer
    // stands before Consumer, and Later after it.
    CvxwEBlock* producer = Add("Producer");
    CvxwEBlock* controller = Add("Controller", kPre);
    CvxwEBlock* consumer = Add("Consumer");
    CvxwEBlock* looped = Add("Looped");
    CvxwEBlock* later = Add("Later");
    CvxwEData* output = Output(producer, u"Out");
    // Controller drives Looped but not Later, so this one data is refused for the first and
    // accepted for the second.
    CvxwEData* controlled = Output(controller, u"Counter");
    CvxwEData* late = Output(later, u"Late");
    // Serves the cycle rule. Once Producer is declared to read Result, Consumer taking Out would
    // make Producer wait for Consumer and Consumer for Producer.
    CvxwEData* consumerOutput = Output(consumer, u"Result");
    ASSERT_TRUE(output && controlled && late && consumerOutput);
    ASSERT_TRUE(looped->SetLoopController(controller));
    ASSERT_TRUE(looped->IsLoopControlledBy(controller));
    // Made without a creator, in contrast to the outputs: a data nobody created is accepted, while
    // a created one that lost its owner is not.
    const CtqComPtr<CvxwEData> free = Free(u"Free");
    const auto snapshot = Offline(u"Snap", true);
    const auto log = Offline(u"Log", false);

    // arrange changes the state one rule looks at, ask puts the question, and restore takes the
    // change back, so that each case starts from the same blocks and does not depend on the one
    // before.
    struct Case {
        const char* rule;
        std::function<void()> arrange;
        std::function<HRESULT()> ask;
        std::function<void()> restore;
        HRESULT expected;
    };
    auto none = [] {};
    // Refusals are mostly shown on Out, which Consumer may take as it stands, and acceptances on
    // Late, which it may not. The result then comes from the arranged state: Out is refused once
    // marked deleted, and Late is accepted as a snapshot although its owner comes after the block.
    const std::vector<Case> cases = {
        {"1: no block", none, [&] { return output->IsValidInput(nullptr, 0); }, none, S_OK},
        {"1: deleted data", [&] { output->m_IsDeleted = true; }, [&] { return Valid(output, consumer, 0); },
         [&] { output->m_IsDeleted = false; }, S_FALSE},
        // Offline copies of a later block's output: the later rules would refuse them.
        {"2: snapshot data where logs are not played", [&] { late->m_OfflineDataGroup = snapshot.get(); },
         [&] { return Valid(late, consumer, 0); }, [&] { late->m_OfflineDataGroup = nullptr; }, S_OK},
        {"2: log data where logs are not played", [&] { output->m_OfflineDataGroup = log.get(); },
         [&] { return Valid(output, consumer, 0); }, [&] { output->m_OfflineDataGroup = nullptr; }, S_FALSE},
        {"2: log data where logs are played",
         [&] {
             // It takes both the log group on the data and the flag on the work area. With the
             // flag down, log data is refused, as the case above shows with Out.
             late->m_OfflineDataGroup = log.get();
             area->m_ProcessesLoggedData = true;
         },
         [&] { return Valid(late, consumer, 0); },
         [&] {
             late->m_OfflineDataGroup = nullptr;
             area->m_ProcessesLoggedData = false;
         },
         S_OK},
        {"3: no creator, in a task", none, [&] { return Valid(free, consumer, 0); }, none, S_OK},
        {"3: a creator but no owner", [&] { output->m_Owner = nullptr; }, [&] { return Valid(output, consumer, 0); },
         [&] { output->m_Owner = producer; }, S_FALSE},
        {"4: while the block reads its plug-in's stream, a later block's data",
         [&] { consumer->m_InPluginCall = true; }, [&] { return Valid(late, consumer, 0); },
         [&] { consumer->m_InPluginCall = false; }, S_OK},
        {"5: hidden, visibility checked", [&] { output->m_Visible = false; },
         [&] { return Valid(output, consumer, 0); }, [&] { output->m_Visible = true; }, S_FALSE},
        {"5: hidden, any visibility", [&] { output->m_Visible = false; }, [&] { return Valid(output, consumer, 1); },
         [&] { output->m_Visible = true; }, S_OK},
        {"6: the block's own output", none, [&] { return Valid(output, producer, 1); }, none, S_FALSE},
        {"7: the owner comes after the block", none, [&] { return Valid(late, consumer, 0); }, none, S_FALSE},
        {"7: the owner is not listed", [&] { area->m_BlockList->Erase(producer); },
         [&] { return Valid(output, consumer, 0); }, [&] { area->m_BlockList->Insert(nullptr, producer); }, S_FALSE},
        {"8: a pre-structure controller's data inside its loop", none,
         [&] { return Valid(controlled, looped, 0); }, none, S_FALSE},
        {"8: the same data outside the loop", none, [&] { return Valid(controlled, later, 0); }, none, S_OK},
        {"9: taking it would close a cycle", [&] { Declare(producer, {consumerOutput}); },
         [&] { return Valid(output, consumer, 0); }, [&] { Declare(producer, {}); }, S_FALSE},
        {"9: an earlier block's output", none, [&] { return Valid(output, consumer, 0); }, none, S_OK},
        {"the any-visibility form", [&] { output->m_Visible = false; },
         [&] {
             const CtqComPtr<IvxwEBlock> block = Interface(consumer);
             return output->IsValidInputAnyVisibility(block.get());
         },
         [&] { output->m_Visible = true; }, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        c.arrange();
        // Expects and does not assert, so a wrong answer still reaches restore and the later cases
        // run on clean state.
        EXPECT_EQ(c.ask(), c.expected);
        c.restore();
    }
    // Asking leaves the block's inputs as they were.
    EXPECT_TRUE(consumer->m_Inputs.empty());
}

// ---- names and keys

TEST_F(DataConversion, QualifiedNamesAndNamePathsJoinGroupsAndTheOfflineGroup)
{
    // Channels holds Voltage, and Current stands alone for comparison.
    const CtqComPtr<CvxwEData> group = Free(u"Channels");
    const CtqComPtr<CvxwEData> member = Free(u"Voltage");
    const CtqComPtr<CvxwEData> alone = Free(u"Current");
    ASSERT_TRUE(group && member && alone);
    Link(member, group);
    const auto log = Offline(u"Log 1", false);
    // Only the group is tied to the log, yet the member's name begins with it: the name is put
    // together from the top down, "Log 1", "Channels", "Voltage", joined by " - ".
    group->m_OfflineDataGroup = log.get();

    BSTR name = nullptr;
    ASSERT_EQ(member->GetName(&name), S_OK);
    EXPECT_EQ(Text(name), u"Log 1 - Channels - Voltage");
    EXPECT_EQ(group->GetQualifiedName(), u"Log 1 - Channels");
    // The prefix is the qualified name without the data's own part, so for a member it equals the
    // qualified name of its group.
    EXPECT_EQ(member->GetNamePrefix(), u"Log 1 - Channels");
    // Without group or offline group the plain name; an offline group without a name adds nothing.
    EXPECT_EQ(alone->GetQualifiedName(), u"Current");
    EXPECT_EQ(alone->GetNamePrefix(), u"");
    const auto unnamed = Offline(u"", false);
    alone->m_OfflineDataGroup = unnamed.get();
    EXPECT_EQ(alone->GetQualifiedName(), u"Current");
    alone->m_OfflineDataGroup = nullptr;
    // A converted data answers with the name of the data it was made from.
    CvxwEData* low = member->FindTypeAliasedData(datakit::kTypeLow, true);
    ASSERT_TRUE(low);
    ASSERT_EQ(low->GetName(&name), S_OK);
    EXPECT_EQ(Text(name), u"Log 1 - Channels - Voltage");

    BSTR* path = nullptr;
    ULONG count = 0;
    ASSERT_EQ(member->GetNamePath(&path, &count), S_OK);
    std::vector<tq::wstring> parts;
    // Two layers to free: each string goes in Text, then the array that held them goes back to
    // task memory.
    for (ULONG i = 0; i < count; ++i)
        parts.push_back(Text(path[i]));
    CoTaskMemFree(path);
    EXPECT_EQ(parts, (std::vector<tq::wstring>{u"Log 1", u"Channels", u"Voltage"}));
    ASSERT_EQ(alone->GetNamePath(&path, &count), S_OK);
    // Asserts, because the next line reads the first slot, which would not exist for an empty
    // path.
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(Text(path[0]), u"Current");
    CoTaskMemFree(path);
    // The log was declared after the group and so ends before it; the group must not point to it
    // any more by then.
    group->m_OfflineDataGroup = nullptr;
}

// Passes null for one out place at a time and expects E_POINTER. Where a call has two, the other
// one is valid, so the refusal can only come from the null one.
TEST_F(DataConversion, NullOutPlacesAndNamesAfterCleanup)
{
    const CtqComPtr<CvxwEData> data = Free(u"Voltage");
    ASSERT_TRUE(data);
    BSTR* path = nullptr;
    ULONG count = 0;
    IvxwEBlock** blocks = nullptr;
    IvxwEData** users = nullptr;
    EXPECT_EQ(data->GetName(nullptr), E_POINTER);
    EXPECT_EQ(data->GetTopParentName(nullptr), E_POINTER);
    EXPECT_EQ(data->GetNamePath(nullptr, &count), E_POINTER);
    EXPECT_EQ(data->GetNamePath(&path, nullptr), E_POINTER);
    EXPECT_EQ(data->GetDataId(nullptr), E_POINTER);
    EXPECT_EQ(data->GetOwnerInterface(nullptr), E_POINTER);
    EXPECT_EQ(data->GetCreatorInterface(nullptr), E_POINTER);
    EXPECT_EQ(data->GetLargeIcon(nullptr), E_POINTER);
    EXPECT_EQ(data->GetSmallIcon(nullptr), E_POINTER);
    EXPECT_EQ(data->GetConsumerBlocks(nullptr, &count), E_POINTER);
    EXPECT_EQ(data->GetConsumerBlocks(&blocks, nullptr), E_POINTER);
    EXPECT_EQ(data->GetAccumulateDomainUserArray(nullptr, &count), E_POINTER);
    EXPECT_EQ(data->GetAccumulateRangeUserArray(&users, nullptr), E_POINTER);
    // Empty user sets: 1 with null and 0.
    count = 7;
    EXPECT_EQ(data->GetAccumulateRangeUserArray(&users, &count), S_FALSE);
    EXPECT_EQ(users, nullptr);
    EXPECT_EQ(count, 0u);
    // Without consumers: null and 0.
    count = 7;
    // Having nothing to hand out is S_OK here but S_FALSE for the user arrays above. The count
    // tells a caller in both cases; the result code does not.
    EXPECT_EQ(data->GetConsumerBlocks(&blocks, &count), S_OK);
    EXPECT_EQ(blocks, nullptr);
    EXPECT_EQ(count, 0u);

    data->Cleanup();
    // Not a real string: it starts as a value other than null, so that null afterwards shows the
    // call wrote to it. It must not be freed.
    BSTR name = reinterpret_cast<BSTR>(static_cast<uintptr_t>(0x10));
    EXPECT_EQ(data->GetName(&name), S_FALSE);
    EXPECT_EQ(name, nullptr);
}

// The tree is Group with Sub and Next, and Deep below Sub. Deep and Next share a key, so the
// answer gives away the order of the search.
TEST_F(DataConversion, FindByKeyPrefersTheDataItselfThenSearchesDepthFirst)
{
    const CtqComPtr<CvxwEData> group = Free(u"Group");
    const CtqComPtr<CvxwEData> sub = Free(u"Sub");
    const CtqComPtr<CvxwEData> deep = Free(u"Deep");
    const CtqComPtr<CvxwEData> next = Free(u"Next");
    ASSERT_TRUE(group && sub && deep && next);
    // Sub is linked before Next, and the members are searched in that order.
    Link(sub, group);
    Link(deep, sub);
    Link(next, group);
    deep->SetKey(u"k");
    next->SetKey(u"k");
    // Sub is searched to its end before Next is looked at, which gives Deep. A search level by
    // level would have met Next first.
    EXPECT_EQ(group->FindByKey(u"k"), deep.get());
    group->SetKey(u"k");
    // Group now has the same key as Deep and Next, and is compared before its members.
    EXPECT_EQ(group->FindByKey(u"k"), group.get());
    // Exact and case-sensitive; an empty key finds a data without key.
    EXPECT_EQ(group->FindByKey(u"K"), nullptr);
    EXPECT_EQ(next->FindByKey(u"k "), nullptr);
    EXPECT_EQ(group->FindByKey(u""), sub.get());
    EXPECT_EQ(group->GetKey(), u"k");
    // A user data group's members are searched too.
    const CtqComPtr<CvxwEData> user = Free(u"User");
    ASSERT_TRUE(user);
    user->m_IsUserDataGroup = true;
    const CtqComPtr<CvxwEData> linkedMember = Free(u"Linked");
    // Added from the side of the group and not through Link, so the clean-up does not know of it.
    // The test removes the member itself at the end.
    ASSERT_EQ(user->DoAddGroupedData(linkedMember, false, -1), S_OK);
    linkedMember->SetKey(u"u");
    EXPECT_EQ(user->FindByKey(u"u"), linkedMember.get());
    user->DoRemoveGroupedData(linkedMember, false);
}

// Each question or change is put to the converted data and then compared with the source, which
// shows that the converted one passes it on and keeps no state of its own for it.
TEST_F(DataConversion, ConvertedDataAnswerVisibilityAndIconsForTheirSource)
{
    CvxwEBlock* producer = Add("Producer");
    CvxwEData* source = Output(producer, u"Source");
    ASSERT_TRUE(source);
    CvxwEData* low = source->FindTypeAliasedData(datakit::kTypeLow, true);
    ASSERT_TRUE(low);

    // Hiding through the converted data hides the source; no change answers 0 as well.
    EXPECT_EQ(low->SetVisible(FALSE), S_OK);
    // Reads the field of the source directly, since that is where a change made through the
    // converted data has to arrive.
    EXPECT_FALSE(source->m_Visible);
    EXPECT_EQ(source->IsVisible(), S_FALSE);
    EXPECT_EQ(low->IsVisible(), S_FALSE);
    EXPECT_EQ(source->SetVisible(FALSE), S_OK);
    EXPECT_EQ(source->SetVisible(TRUE), S_OK);
    EXPECT_EQ(low->IsVisible(), S_OK);
    EXPECT_EQ(NameOfData(source), u"Source");
    // Becoming visible enters it in the task's record of replaced data, as its own.
    EXPECT_EQ(task->LookupDataCache(nullptr, source->GetElementIdentity()).get(), source->GetElementIdentity());

    // The element's own icons first, else the type's; the converted data shows its source's.
    HICON typeIcon = nullptr;
    // Fetched from the type's object first, as the value expected while the source has no icon of
    // its own.
    static_cast<IvxwBaseInfo*>(source->m_Info)->GetSmallIcon(&typeIcon);
    HICON icon = nullptr;
    EXPECT_EQ(source->GetSmallIcon(&icon), S_OK);
    EXPECT_EQ(icon, typeIcon);
    // A made-up handle that the test only compares. It is taken out again below, before anything
    // could use it as a real icon.
    const HICON own = reinterpret_cast<HICON>(static_cast<uintptr_t>(0x4321));
    source->m_SmallIconOverride = own;
    EXPECT_EQ(low->GetSmallIcon(&icon), S_OK);
    EXPECT_EQ(icon, own);
    source->m_SmallIconOverride = nullptr;

    // Identity through the converted data is the source's too.
    GUID id = GUID_NULL;
    EXPECT_EQ(low->GetDataId(&id), S_OK);
    EXPECT_EQ(id, source->m_Id);
    CtqComPtr<IvxwEBlock> owner;
    EXPECT_EQ(low->GetOwnerInterface(&owner), S_OK);
    // Goes back from the interface to the block object before comparing, because an interface
    // pointer need not have the same address as the object.
    EXPECT_EQ(CvxwEBlock::FromUnknown(owner.get()).get(), producer);
}

// The flag decides only whether grouped members are searched. The first half places a copy in a
// member, the second in a converted data, and the same call with false answers differently.
TEST_F(DataConversion, ViewCopiesAreFoundInMembersOnlyWhenAskedAndInConvertedDataAlways)
{
    const CtqComPtr<CvxwEData> group = Free(u"Group");
    const CtqComPtr<CvxwEData> member = Free(u"Member");
    const CtqComPtr<CvxwEData> copy = Free(u"Copy");
    ASSERT_TRUE(group && member && copy);
    Link(member, group);
    EXPECT_FALSE(group->HasViewCopies(true));
    member->m_AdditionalViewCopies.insert(copy);
    EXPECT_TRUE(group->HasViewCopies(true));
    EXPECT_FALSE(group->HasViewCopies(false));
    // Removed first, so that the copy found next can only be the one in the converted data.
    member->m_AdditionalViewCopies.clear();
    CvxwEData* low = group->FindTypeAliasedData(datakit::kTypeLow, true);
    ASSERT_TRUE(low);
    low->m_AdditionalViewCopies.insert(copy);
    EXPECT_TRUE(group->HasViewCopies(false));
    low->m_AdditionalViewCopies.clear();
}

// ---- copy and conversion

TEST_F(DataConversion, CopyWithoutThePluginsValueInterfaceReports)
{
    // The subclasses pass a copy on and the type's object makes it; without the object's value
    // interface the copy is reported and refused.
    const CtqComPtr<CvxwEData> a = Free(u"A");
    const CtqComPtr<CvxwEData> b = Free(u"B");
    ASSERT_TRUE(a && b);
    // The same copy succeeds while the interface is in place, so the failure below is owed to its
    // absence alone.
    EXPECT_TRUE(SUCCEEDED(b->CopyFrom(static_cast<IvxwData*>(a.get()))));
    // Kept to be put back at the end. The checks in between expect and do not assert, so the line
    // that restores it is reached even when one of them fails.
    IvxwData3* saved = b->m_PluginData3;
    b->m_PluginData3 = nullptr;
    const size_t before = Problems().size();
    EXPECT_EQ(b->CopyFrom(static_cast<IvxwData*>(a.get())), E_FAIL);
    EXPECT_TRUE(Reported(u"Data type does not support copying"));
    EXPECT_EQ(b->ConvertTo(static_cast<IvxwData*>(a.get())), E_FAIL);
    // Both directions of conversion are refused, with a report text that differs from that of
    // copying.
    EXPECT_EQ(b->ConvertFrom(static_cast<IvxwData*>(a.get())), E_FAIL);
    EXPECT_TRUE(Reported(u"Data type does not support conversion"));
    EXPECT_EQ(b->Data3Operation5(1, 2, 3), E_FAIL);
    EXPECT_GT(Problems().size(), before);
    b->m_PluginData3 = saved;
}

// ---- code generation

TEST_F(DataConversion, CodeGenerationAddsTheConsumedConversionStepsOnly)
{
    // Source is of type A. Chain is reached from it by way of Low, High in one step, and Made is a
    // conversion that runs the other way.
    CvxwEBlock* producer = Add("Producer");
    CvxwEBlock* consumer = Add("Consumer");
    CvxwEData* source = Output(producer, u"Source");
    ASSERT_TRUE(source);
    CvxwEData* chain = source->FindTypeAliasedData(datakit::kTypeChain, true);
    CvxwEData* high = source->FindTypeAliasedData(datakit::kTypeHigh, true);
    CvxwEData* made = source->FindTypeAliasedData(datakit::kTypeMade, true);
    // Looked up with false where the others pass true: Low should exist already as the step
    // between A and Chain, and the assertion that follows fails if it does not.
    CvxwEData* low = source->FindTypeAliasedData(datakit::kTypeLow, false);
    ASSERT_TRUE(chain && high && made && low);

    // Nobody consumes any conversion: nothing.
    RecordingTarget idle;
    source->AddToCodeGeneration(&idle);
    EXPECT_TRUE(idle.lines.empty());

    // Converted twice and consumed only at the end: both steps, in order; the unconsumed High
    // adds nothing.
    Declare(consumer, {chain});
    ASSERT_TRUE(chain->HasConsumers(nullptr, false));
    // Nobody reads Low itself. It counts as consumed because Chain, which is made from it, has a
    // reader; without that, the step from A to Low would be left out and Chain would have nothing
    // to start from.
    ASSERT_TRUE(low->HasConsumers(nullptr, false));
    EXPECT_FALSE(high->HasConsumers(nullptr, false));
    RecordingTarget target;
    source->AddToCodeGeneration(&target);
    EXPECT_EQ(target.lines, (std::vector<std::string>{"step A -> Low", "step Low -> Chain"}));

    // A consumed conversion from another type is a step of the other direction.
    Declare(consumer, {chain, made});
    RecordingTarget both;
    source->AddToCodeGeneration(&both);
    // The steps to Chain stay as they were and Made is added after them. A is still written on the
    // left, since the direction changes and not the data the step is told for.
    EXPECT_EQ(both.lines, (std::vector<std::string>{"step A -> Low", "step Low -> Chain", "step A <- Made"}));

    // Consumers of another work area do not count where one is asked for.
    EXPECT_TRUE(chain->HasConsumers(area.get(), false));
    // Consumer sits in the fixture's area, so an area just created finds no consumer for the same
    // data. Null in place of an area sets no such limit.
    CvxwWorkArea* other = task->GetWorkAreaManager()->CreateWorkArea(u"Other", u"", false);
    ASSERT_TRUE(other);
    EXPECT_FALSE(source->HasConsumers(other, false));
    Declare(consumer, {});
}

// Used and Deep have a consumer, Idle and Sub have none. Sub gives no line of its own but is still
// entered, which is how Deep is found below it.
TEST_F(DataConversion, ReferencesAreAddedForUsedGroupMembersOutsideUserGroups)
{
    CvxwEBlock* producer = Add("Producer");
    CvxwEBlock* consumer = Add("Consumer");
    CvxwEData* group = Output(producer, u"Group");
    const CtqComPtr<CvxwEData> used = Free(u"Used");
    const CtqComPtr<CvxwEData> idle = Free(u"Idle");
    const CtqComPtr<CvxwEData> sub = Free(u"Sub");
    const CtqComPtr<CvxwEData> deep = Free(u"Deep");
    ASSERT_TRUE(group && used && idle && sub && deep);
    Link(used, group);
    Link(idle, group);
    Link(sub, group);
    Link(deep, sub);
    // Entered on the data directly, without declaring an input on the block, so nothing but the
    // test takes these entries out again.
    used->AddConsumer(static_cast<CvxwEBase*>(consumer)->GetElementIdentity());
    deep->AddConsumer(static_cast<CvxwEBase*>(consumer)->GetElementIdentity());

    RecordingTarget target;
    group->AddReferencesToCodeGeneration(&target);
    EXPECT_EQ(target.lines, (std::vector<std::string>{"item Used", "item Deep"}));

    // A user data group's members are registered by their own blocks.
    sub->m_IsUserDataGroup = true;
    // With Sub marked as a user group the walk stops there, and Deep is missing although it still
    // has its consumer. The mark is taken off again before the groups are unlinked.
    RecordingTarget second;
    group->AddReferencesToCodeGeneration(&second);
    EXPECT_EQ(second.lines, (std::vector<std::string>{"item Used"}));
    sub->m_IsUserDataGroup = false;
    {
        // The consumer sets are changed under the lock of the data they belong to, each within its
        // own scope so that the two locks are not held together.
        CtqSingleLock lock(used->m_DataLock);
        used->m_Consumers.clear();
    }
    {
        CtqSingleLock lock(deep->m_DataLock);
        deep->m_Consumers.clear();
    }
}

// C4, C1 and C3 declare themselves in that order, C3 through a converted data, and C2 not at all.
// The answer is C1, C3, C4: the order of the block list, with consumers of conversions sorted in
// among the others.
TEST_F(DataConversion, ConsumerBlocksComeInBlockListOrder)
{
    CvxwEBlock* producer = Add("Producer");
    std::vector<CvxwEBlock*> consumers;
    for (const char* name : {"C1", "C2", "C3", "C4"})
        consumers.push_back(Add(name));
    CvxwEData* data = Output(producer, u"Out");
    ASSERT_TRUE(data);
    // Declared out of list order, one of them through a converted data.
    Declare(consumers[3], {data});
    Declare(consumers[0], {data});
    CvxwEData* low = data->FindTypeAliasedData(datakit::kTypeLow, true);
    ASSERT_TRUE(low);
    Declare(consumers[2], {low});
    IvxwEBlock** blocks = nullptr;
    ULONG count = 0;
    ASSERT_EQ(data->GetConsumerBlocks(&blocks, &count), S_OK);
    std::vector<CvxwEBlock*> got;
    for (ULONG i = 0; i < count; ++i) {
        // The object is taken from the interface before the reference is released. The bare
        // pointer is then only compared with those the fixture handed out.
        got.push_back(CvxwEBlock::FromUnknown(blocks[i]).get());
        blocks[i]->Release();
    }
    CoTaskMemFree(blocks);
    EXPECT_EQ(got, (std::vector<CvxwEBlock*>{consumers[0], consumers[2], consumers[3]}));
    // An empty declaration withdraws the block's inputs; C2 had none and is simply passed along
    // with the others.
    for (CvxwEBlock* block : consumers)
        Declare(block, {});
}

}  // namespace
