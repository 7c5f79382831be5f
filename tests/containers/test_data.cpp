// The containers' data operations over the data-element tests' module: finding an input's data
// (another task's data, create-missing, converted data of a group, the block's own outputs, the
// search order), preferences of another kind, both reference layouts byte for byte with the
// identity layout's version gate and its snapshot addresses, the copy a message report takes, the
// copy of a data, loop parameters and block events.
#include "../blockdata/common.h"

#include <PluginInterface/vxwContainerInterfaces.h>
#include <Task/Elements/BlockContainer.h>
#include <Task/Elements/ItemContainers.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/PluginManager.h>

#include "kit/engine.h"
#include "kit/kitstyle.h"

using namespace blockdata;
using datakit::kTypeA;
using datakit::kTypeLow;
using datakit::kTypePlain;

namespace {

// Serves three roles: the type of the style the kit module offers, the error id in the message
// report test, and an id that no data has in the identity reading test.
constexpr GUID kStyle = {0x57E1EDA7, 0x0024, 0x4A11, {0x80, 0, 0, 0, 0, 0, 0, 0x24}};

// One zero byte and three 32-bit numbers, 13 bytes in all. The identity test counts on that length
// when it checks where a reader stopped.
Bytes HeaderAt(uint32_t major, uint32_t minor, uint32_t build)
{
    return Bytes{0} + U32(major) + U32(minor) + U32(build);
}

// The low half goes first, so 0x1234 becomes U32(0x1234) followed by U32(0). This is the order in
// which a snapshot's address is expected.
Bytes U64(uint64_t v)
{
    return U32(static_cast<uint32_t>(v)) + U32(static_cast<uint32_t>(v >> 32));
}

// Tests steer the container through style_, which changes the answers of the task's active style,
// and reach it either through a block or through a tool container. other_ keeps a second task
// alive for as long as its data is in use, and linked_ remembers the group links set by hand so
// that TearDown can undo them.
class ContainerDataTest : public BlockDataTest {
protected:
    // The block tests' task and kit blocks, with the kit module carrying a style type beside the
    // block types (the scenario must be set before the manager loads the module).
    void SetUp() override
    {
        // Calls the plug-in kit's SetUp directly and not BlockDataTest's, because the scenario
        // with the added style has to be in place before the modules load. The task, listener,
        // area and block list are therefore set up here by hand, while TearDown still goes through
        // BlockDataTest.
        tqkit::PluginKitTest::SetUp();
        // Written references carry this version in their header, and the expected bytes built with
        // Header() depend on it.
        CtqStreamBase::SetStreamVersion(7, 0, 30);
        tqkit::TypeDesc style;
        style.tag = "Y";
        style.kind = tqkit::Kind::Style;
        style.type = kStyle;
        style.name = u"Containers";
        // Starts from the block types' own scenario and adds the style to it, so one module offers
        // both and blocks can still be made from it.
        tqkit::Scenario scenario = blocks::KitBlockTypes();
        scenario.Type(style);
        tqkit::SetScenario(u"KitAlpha.vxw", scenario);
        tqkit::PluginKitTest::InstallPlugin(u"KitAlpha.vxw");
        tqkit::PluginKitTest::InstallPlugin(u"DataKit.vxw");
        ASSERT_NE(Manager(), nullptr);
        ASSERT_TRUE(Manager()->GetInfoByType(kTypeA, false, false));
        task = tqCreateObject<CvxwTask>();
        // The new object already carries one reference and the assignment to task took another, so
        // the first is given up here. Tool() uses Attach instead, which takes over the first one
        // and needs no Release.
        task->Release();
        task->AddHintListener(&listener);
        // The task's own first page.
        area = task->GetWorkAreaManager()->GetWorkArea(0);
        if (area)
            area->m_Name = u"Page";
        ASSERT_TRUE(area);
        list = area->m_BlockList;
        tqkit::ClearCalls();
        CvxwEStyle* made = Manager()->CreateStyle(task.get(), kStyle, false);
        ASSERT_NE(made, nullptr);
        task->SetActiveStyle(made);
        // The control interface comes from the plug-in's own object behind the framework's style.
        // Through it a test changes what the active style answers, without making another style.
        made->m_PluginObject->QueryInterface(IID_IvxwKitStyleControl, reinterpret_cast<void**>(&style_));
        static_cast<IvxwEStyle7*>(made)->Release();
        ASSERT_TRUE(style_);
        // Tests start inside an open modification. One that needs to be outside calls Exit first
        // and Enter again before it ends.
        ASSERT_TRUE(Enter());
    }
    void TearDown() override
    {
        // Link wrote only the member's side and the group knows nothing of it, so the pointers are
        // cleared before the base class takes the blocks and their data down.
        for (CvxwEData* data : linked_)
            data->m_DataGroup = nullptr;
        linked_.clear();
        if (other_) {
            other_->SetActiveStyle(nullptr);
            other_ = nullptr;
        }
        style_ = nullptr;
        if (task)
            task->SetActiveStyle(nullptr);
        BlockDataTest::TearDown();
    }
    // S_OK is the style's yes and S_FALSE its no. Both are success codes, so the answer lies in
    // which of the two it is.
    void CreateMissing(bool on) { ASSERT_EQ(style_->SetAnswer("CreatesMissingData", on ? S_OK : S_FALSE), S_OK); }
    // The identity layout: the style's unique-names answer (its descriptor flag already answers 1).
    void IdentityLayout(bool on) { ASSERT_EQ(style_->SetAnswer("UsesUniqueDataNames", on ? S_OK : S_FALSE), S_OK); }

    // Gives null for a null block or one without a container, so callers assert the result before
    // using it.
    static CtqComPtr<IvxwBlockContainer7> ContainerOf(CvxwEBlock* block)
    {
        CtqComPtr<IvxwBlockContainer7> container;
        if (block && block->m_BlockContainer)
            block->m_BlockContainer->QueryInterface(IID_IvxwBlockContainer7, reinterpret_cast<void**>(&container));
        return container;
    }
    // A tool container of the task: no block of its own.
    CtqComPtr<CTQComObject<CvxwToolContainer>> Tool()
    {
        CtqComPtr<CTQComObject<CvxwToolContainer>> made;
        made.Attach(tqCreateObject<CvxwToolContainer>());
        made->Bind(nullptr, task.get());
        return made;
    }
    // A data of another task (one of its external inputs).
    CvxwEData* Foreign()
    {
        // The returned pointer carries no reference: the data lives on because the other task
        // holds it, and other_ holds that task until TearDown. A second call in the same test
        // would replace other_ and let the first task go.
        other_ = tqCreateObject<CvxwTask>();
        other_->Release();
        const CtqComPtr<CvxwEData> made = other_->DoCreateExternalInputData(kTypeA, u"Foreign");
        return made.get();
    }
    // Sets the member's pointer alone and does not enter the member in the group's list. That is
    // enough for a lookup that goes from the member up to its group.
    void Link(CvxwEData* member, CvxwEData* group)
    {
        member->m_DataGroup = group;
        linked_.push_back(member);
    }
    // What the caller's pointer holds, as the framework's data (its reference released).
    static CvxwEData* Taken(IvxwData*& data)
    {
        // Clears the caller's pointer, so the same variable can go into the next call as an empty
        // one. The result carries no reference and is good only while something else holds the
        // data.
        if (!data)
            return nullptr;
        const CtqComPtr<CvxwEData> named = CvxwEData::FromUnknown(data);
        data->Release();
        data = nullptr;
        return named.get();
    }
    // GetName hands out a string that the caller must free. Null data gives an empty text, and
    // SysFreeString accepts the null that is left in that case.
    static tq::wstring NameOf(CvxwEData* data)
    {
        BSTR name = nullptr;
        if (data)
            data->GetName(&name);
        tq::wstring out = name ? tq::wstring(name) : tq::wstring();
        SysFreeString(name);
        return out;
    }

    CtqComPtr<IvxwKitStyleControl> style_;
    CtqComPtr<CTQComObject<CvxwTask>> other_;
    std::vector<CvxwEData*> linked_;
};

}  // namespace

// A given data of a foreign task is not an error for the caller: the call still returns S_OK,
// reports the mismatch once, and answers with what the search finds in the container's own task.
TEST_F(ContainerDataTest, AnotherTasksDataIsDroppedAndTheSearchRunsInstead)
{
    CvxwEBlock* producer = Append();
    CvxwEBlock* consumer = Append();
    CvxwEData* voltage = Output(producer, u"Voltage");
    ASSERT_TRUE(voltage);
    CvxwEData* foreign = Foreign();
    ASSERT_TRUE(foreign);
    auto container = ContainerOf(consumer);
    ASSERT_TRUE(container);

    // Auto-select is on while the task belongs to no standalone application: the search finds
    // the producer's output, with create-missing off and on alike (a match leaves nothing to make).
    for (bool createMissing : {false, true}) {
        SCOPED_TRACE(createMissing);
        CreateMissing(createMissing);
        // Reports add up over the two rounds, so each round compares with the count taken just
        // before its call.
        const size_t before = Count(u"Data is from a different task");
        IvxwData* data = AsData(foreign);
        // GetData's pointer goes both in and out. It enters with a reference of its own, and the
        // reference on whatever comes out is released by Taken.
        data->AddRef();
        // The block's input list is rebuilt between the Begin and End calls, so m_Inputs is looked
        // at only after the End call.
        consumer->BeginUpdateInUseData();
        EXPECT_EQ(container->GetData(&data, &kTypeA, nullptr, 1), S_OK);
        consumer->EndUpdateInUseData(true);
        EXPECT_EQ(Taken(data), voltage);
        ASSERT_EQ(consumer->m_Inputs.size(), 1u);
        EXPECT_EQ(consumer->m_Inputs[0].get(), voltage);
        EXPECT_EQ(Count(u"Data is from a different task"), before + 1);
    }
    // The dropped data must not have been given the consumer in passing, in either round.
    EXPECT_EQ(foreign->m_Consumers.size(), 0u);
}

// With nothing to find, the call returns S_OK and a null pointer, so a caller has to test the
// pointer and not the result code. Only the style's answer decides whether an external input is
// made instead.
TEST_F(ContainerDataTest, CreateMissingMakesAnExternalInputNamedInput)
{
    auto tool = Tool();
    IvxwData* data = nullptr;
    EXPECT_EQ(tool->GetData(&data, &kTypePlain, nullptr, 1), S_OK);
    EXPECT_EQ(data, nullptr);

    CreateMissing(true);
    EXPECT_EQ(tool->GetData(&data, &kTypePlain, nullptr, 1), S_OK);
    CvxwEData* made = Taken(data);
    ASSERT_TRUE(made);
    EXPECT_EQ(NameOf(made), u"Input");
    EXPECT_EQ(made->IsOfType(&kTypePlain), S_OK);
    // Looking the data up by its id shows that the task itself knows the new input, and that it is
    // not a loose object held by the caller alone.
    GUID id = GUID_NULL;
    made->GetDataId(&id);
    EXPECT_EQ(CvxwEData::FromUnknown(task->FindDataById(id).get()).get(), made);

    // The next search finds the one made; nothing more is made.
    EXPECT_EQ(tool->GetData(&data, &kTypePlain, nullptr, 1), S_OK);
    EXPECT_EQ(Taken(data), made);
}

// The member is of kTypePlain and does not fit a request for kTypeLow, but its group is of kTypeA,
// which converts to kTypeLow. The container goes up to the group and returns the group's converted
// data.
TEST_F(ContainerDataTest, AWrongTypedDataIsReplacedByItsGroupsConvertedData)
{
    CvxwEBlock* producer = Append();
    CvxwEData* group = Output(producer, u"Group", kTypeA);
    CvxwEData* member = Output(producer, u"Member", kTypePlain);
    ASSERT_TRUE(group && member);
    Link(member, group);
    auto tool = Tool();

    IvxwData* data = AsData(member);
    data->AddRef();
    EXPECT_EQ(tool->GetData(&data, &kTypeLow, nullptr, 1), S_OK);
    CvxwEData* converted = Taken(data);
    ASSERT_TRUE(converted);
    EXPECT_NE(converted, member);
    EXPECT_EQ(converted->IsOfType(&kTypeLow), S_OK);
    // The group gives the very same object when asked directly, so the container uses the group's
    // own converted data and makes no private copy.
    EXPECT_EQ(converted, group->GetTypeAliasedData({kTypeLow}, false));

    // A data of the type asked for is taken as it is.
    data = AsData(member);
    data->AddRef();
    EXPECT_EQ(tool->GetData(&data, &kTypePlain, nullptr, 1), S_OK);
    EXPECT_EQ(Taken(data), member);
}

// Without this rule a block could feed itself. The kTypeLow round matters because the conversion
// of Own would fit that type, so the rule has to look through a converted data to the block that
// made its source.
TEST_F(ContainerDataTest, TheBlocksOwnOutputsAreNeverItsInput)
{
    CvxwEBlock* producer = Append();
    CvxwEData* own = Output(producer, u"Own", kTypeA);
    ASSERT_TRUE(own);
    auto container = ContainerOf(producer);
    ASSERT_TRUE(container);
    // The output itself, and the data converted from it.
    for (const GUID* type : {&kTypeA, &kTypeLow}) {
        IvxwData* data = nullptr;
        EXPECT_EQ(container->GetData(&data, type, nullptr, 0), S_OK);
        EXPECT_EQ(data, nullptr);
    }
    // Another block's output of the type is found.
    CvxwEBlock* second = Append();
    CvxwEData* theirs = Output(second, u"Theirs", kTypeA);
    IvxwData* data = nullptr;
    EXPECT_EQ(container->GetData(&data, &kTypeA, nullptr, 0), S_OK);
    EXPECT_EQ(Taken(data), theirs);
}

TEST_F(ContainerDataTest, AGivenTypedDataIsKeptWhereItIsAValidInputOfTheBlock)
{
    // The order of the Append calls is the order of the blocks: producer, consumer, later. First
    // and Second come from before the consumer and Late from after it, which is what decides
    // whether a given data is a valid input.
    CvxwEBlock* producer = Append();
    CvxwEData* first = Output(producer, u"First", kTypeA);
    CvxwEData* second = Output(producer, u"Second", kTypeA);
    CvxwEBlock* consumer = Append();
    CvxwEBlock* later = Append();
    CvxwEData* late = Output(later, u"Late", kTypeA);
    ASSERT_TRUE(first && second && late);
    auto container = ContainerOf(consumer);
    ASSERT_TRUE(container);

    // An earlier block's output is kept as given (the search would have found the first one) and
    // recorded as the input.
    IvxwData* data = AsData(second);
    data->AddRef();
    consumer->BeginUpdateInUseData();
    EXPECT_EQ(container->GetData(&data, &kTypeA, nullptr, 1), S_OK);
    consumer->EndUpdateInUseData(true);
    EXPECT_EQ(Taken(data), second);
    ASSERT_EQ(consumer->m_Inputs.size(), 1u);
    EXPECT_EQ(consumer->m_Inputs[0].get(), second);

    // A later block's output is no valid input: it is dropped and the search takes an earlier one.
    data = AsData(late);
    data->AddRef();
    consumer->BeginUpdateInUseData();
    EXPECT_EQ(container->GetData(&data, &kTypeA, nullptr, 1), S_OK);
    consumer->EndUpdateInUseData(true);
    EXPECT_EQ(Taken(data), first);
    // Still one input: the second Begin and End pair replaced Second by First and did not add to
    // the earlier record.
    ASSERT_EQ(consumer->m_Inputs.size(), 1u);
    EXPECT_EQ(consumer->m_Inputs[0].get(), first);
}

TEST_F(ContainerDataTest, GetDataOfTypeListsExternalInputsBeforeTheWorkArea)
{
    CvxwEBlock* producer = Append();
    CvxwEData* output = Output(producer, u"Output", kTypeA);
    // Made after the block's output and yet expected first in the array, so the listing goes by
    // kind of data and not by age.
    const CtqComPtr<CvxwEData> external = task->DoCreateExternalInputData(kTypeA, u"External");
    ASSERT_TRUE(output && external);
    auto tool = Tool();

    IvxwData** array = nullptr;
    ULONG count = 0;
    ASSERT_EQ(tool->GetDataOfType(&kTypeA, &array, &count), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(CvxwEData::FromUnknown(array[0]).get(), external.get());
    EXPECT_EQ(CvxwEData::FromUnknown(array[1]).get(), output);
    // The array comes with a reference on each entry and is itself allocated for the caller, so
    // the entries are released first and the array freed after them.
    for (ULONG i = 0; i < count; ++i)
        array[i]->Release();
    CoTaskMemFree(array);

    // The input search looks at the work area first.
    IvxwData* data = nullptr;
    EXPECT_EQ(tool->GetData(&data, &kTypeA, nullptr, 0), S_OK);
    EXPECT_EQ(Taken(data), output);
}

// The value is stored as the integer 5. Reading it as a double gives 2.5 and as a string gives
// "fallback", the defaults passed in, with S_FALSE. That is a success code, so a caller that only
// tests for failure takes the default for a stored value.
TEST_F(ContainerDataTest, APreferenceStoredWithAnotherKindReadsAsTheDefault)
{
    CvxwEBlock* block = Append();
    CtqComPtr<IvxwContainer2> container;
    ASSERT_EQ(block->m_BlockContainer->QueryInterface(tq::uuidof<IvxwContainer2>(), reinterpret_cast<void**>(&container)),
              S_OK);
    BSTR name = SysAllocString(u"ContainerPreference");
    ASSERT_EQ(container->SetUserPreferenceInt(name, 5), S_OK);
    ULONG integer = 0;
    EXPECT_EQ(container->GetUserPreferenceInt(name, 1, &integer), S_OK);
    EXPECT_EQ(integer, 5u);
    double real = 0.0;
    EXPECT_EQ(container->GetUserPreferenceDouble(name, 2.5, &real), S_FALSE);
    EXPECT_EQ(real, 2.5);
    BSTR fallback = SysAllocString(u"fallback");
    // The default comes back as a string of its own, so text and fallback are freed separately.
    BSTR text = nullptr;
    EXPECT_EQ(container->GetUserPreferenceString(name, fallback, &text), S_FALSE);
    EXPECT_EQ(tq::wstring(text ? text : u""), u"fallback");
    SysFreeString(text);
    SysFreeString(fallback);
    SysFreeString(name);
}

// In this layout a reference is the header followed by the 16 bytes of the data's id. The header's
// version decides whether the reader looks for an id at all, and an id that finds no data gives
// null and S_OK.
TEST_F(ContainerDataTest, TheIdentityLayoutIsTheDataIdFromVersionFourEightOn)
{
    IdentityLayout(true);
    CvxwEBlock* producer = Append();
    CvxwEData* voltage = Output(producer, u"Voltage");
    ASSERT_TRUE(voltage);
    GUID id = GUID_NULL;
    voltage->GetDataId(&id);
    ASSERT_NE(id, GUID_NULL);
    auto tool = Tool();

    // No data is written as GUID_NULL and not left out, so the reference has the same length
    // either way and whatever follows it in a stream stays in place.
    for (CvxwEData* data : {voltage, static_cast<CvxwEData*>(nullptr)}) {
        IvxwData* in = AsData(data);
        CtqComPtr<ItqStream> s = blocks::NewStream();
        ASSERT_EQ(tool->SerializeData(&in, s.get(), kvxwStreamWriting), S_OK);
        EXPECT_EQ(blocks::AllBytes(s.get()), Header() + Guid(data ? id : GUID_NULL));
    }

    struct Case {
        const char* name;
        Bytes header;
        bool found;
        ULONGLONG position;  // where the reader left the stream
    };
    // The header takes 13 bytes and the id 16, so a reader that takes the id stops at 29. For
    // 4.7.99 it must stop at 13 and leave the rest for whoever reads next. The minor number
    // decides before the build number: 4.7.99 is older than 4.8.0 although 99 is greater than 0.
    const Case cases[] = {
        {"4.7.99 reads no GUID", HeaderAt(4, 7, 99), false, 13},
        {"4.8.0", HeaderAt(4, 8, 0), true, 29},
        {"7.0.30", Header(), true, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CtqComPtr<ItqStream> s = blocks::Build(blocks::Tree{c.header + Guid(id), {}});
        IvxwData* read = nullptr;
        ASSERT_EQ(tool->SerializeData(&read, s.get(), kvxwStreamReading), S_OK);
        EXPECT_EQ(Taken(read), c.found ? voltage : nullptr);
        ULONGLONG at = 0;
        s->Seek(0, TQSTREAM_SEEK_CUR, &at);
        EXPECT_EQ(at, c.position);
    }
    // GUID_NULL, and an id that nothing has, read as none.
    for (const GUID& stored : {GUID_NULL, kStyle}) {
        CtqComPtr<ItqStream> s = blocks::Build(blocks::Tree{Header() + Guid(stored), {}});
        IvxwData* read = nullptr;
        ASSERT_EQ(tool->SerializeData(&read, s.get(), kvxwStreamReading), S_OK);
        EXPECT_EQ(read, nullptr);
    }
}

// With the snapshot flag the layout holds the data's address in place of its id. The reader may
// return that address only after matching it with a live data, since a stored number can outlive
// the object it named.
TEST_F(ContainerDataTest, ASnapshotTakesOnlyTheAddressOfALiveData)
{
    IdentityLayout(true);
    CvxwEBlock* producer = Append();
    CvxwEData* voltage = Output(producer, u"Voltage");
    ASSERT_TRUE(voltage);
    auto tool = Tool();
    const ULONG write = kvxwStreamWriting | kvxwStreamSnapshot;
    const ULONG read = kvxwStreamReading | kvxwStreamSnapshot;

    IvxwData* in = AsData(voltage);
    CtqComPtr<ItqStream> s = blocks::NewStream();
    ASSERT_EQ(tool->SerializeData(&in, s.get(), write), S_OK);
    // The stored address is that of the IvxwData interface, which need not equal the address of
    // the CvxwEData object, hence AsData on both sides. It is widened to 64 bits to match the
    // stored form.
    const uint64_t address = reinterpret_cast<uintptr_t>(AsData(voltage));
    EXPECT_EQ(blocks::AllBytes(s.get()), Header() + U64(address));
    // Writing left the stream at its end, so it has to go back to the start before the same bytes
    // can be read.
    CtqStreamBase::RewindAll(s.get());
    IvxwData* out = nullptr;
    ASSERT_EQ(tool->SerializeData(&out, s.get(), read), S_OK);
    EXPECT_EQ(Taken(out), voltage);

    // A data released since, and values that were never a data's, read as none.
    uint64_t gone = 0;
    {
        CvxwEDataInfo* info = nullptr;
        {
            // The manager's lock covers only the lookup of the type information and is given up
            // before the data is created.
            CtqSingleLock lock(Manager()->m_Lock);
            info = dynamic_cast<CvxwEDataInfo*>(Manager()->GetInfoByType(kTypeA, false, false));
        }
        ASSERT_TRUE(info);
        CtqComPtr<CvxwEData> data;
        data.Attach(vxwCreateDataObject(info, area->m_SymbolTable, u"Gone", nullptr, nullptr, nullptr, true));
        ASSERT_TRUE(data);
        gone = reinterpret_cast<uintptr_t>(AsData(data.get()));
        // Taking the data out of the symbol table and then leaving this scope drops the references
        // held here and there, so gone keeps only the number of a data that has ended.
        area->m_SymbolTable->RemoveData(data.get());
    }
    // A reader that followed any of these values would touch freed or unmapped memory. Expecting
    // S_OK and null shows that the value is only compared.
    for (uint64_t stored : {gone, uint64_t{0x1234}, uint64_t{0}}) {
        SCOPED_TRACE(stored);
        CtqComPtr<ItqStream> in2 = blocks::Build(blocks::Tree{Header() + U64(stored), {}});
        IvxwData* taken = nullptr;
        ASSERT_EQ(tool->SerializeData(&taken, in2.get(), read), S_OK);
        EXPECT_EQ(taken, nullptr);
    }
}

// Without the identity answer a reference is two 32-bit positions. The first output of the first
// listed block is 0 and 0, while a producer that is in no list has no position and is written as
// two times -1. Such a reference reads back as none, so the link is lost without an error code.
TEST_F(ContainerDataTest, ThePositionLayoutWritesAProducerOutsideTheActiveListAsMinusOnes)
{
    CvxwEBlock* producer = Append();
    CvxwEData* listed = Output(producer, u"Listed");
    // Made without Append, so it stands in no block list. This smart pointer is what keeps the
    // block, and with it the output, for the length of the test.
    Block alone = Make(blocks::kFull);
    ASSERT_TRUE(alone);
    CvxwEData* unlisted = Output(alone.get(), u"Unlisted");
    ASSERT_TRUE(listed && unlisted);
    auto tool = Tool();
    struct Case {
        const char* name;
        CvxwEData* data;
        Bytes want;
    };
    const Case cases[] = {
        {"listed", listed, Header() + U32(0) + U32(0)},
        {"not in the active list", unlisted, Header() + U32(0xFFFFFFFF) + U32(0xFFFFFFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IvxwData* in = AsData(c.data);
        CtqComPtr<ItqStream> s = blocks::NewStream();
        ASSERT_EQ(tool->SerializeData(&in, s.get(), kvxwStreamWriting), S_OK);
        EXPECT_EQ(blocks::AllBytes(s.get()), c.want);
        CtqStreamBase::RewindAll(s.get());
        IvxwData* out = nullptr;
        ASSERT_EQ(tool->SerializeData(&out, s.get(), kvxwStreamReading), S_OK);
        EXPECT_EQ(Taken(out), c.data == listed ? listed : nullptr);
    }
}

// The record is filled completely in each case and only cbSize changes, so a field that arrives
// empty was held back because of the size. Size 24 reaches past message and context but ends
// before caption: the caption stays null and the severity becomes 1 instead of the given 4.
TEST_F(ContainerDataTest, AMessageReportCopiesOnlyTheFieldsWithinTheCallersSize)
{
    Exit();  // the report's hint goes out only outside a modification
    CvxwEBlock* block = Append();
    auto container = ContainerOf(block);
    ASSERT_TRUE(container);
    BSTR text = SysAllocString(u"short");
    BSTR caption = SysAllocString(u"caption");
    struct Case {
        const char* name;
        DWORD size;
        DWORD kind;
        const char16_t* message;
        DWORD context;
        const char16_t* caption;
        DWORD severity;
    };
    const Case cases[] = {
        {"size only", 4, 0, nullptr, 0, nullptr, 1},
        {"to the kind", 8, 5, nullptr, 0, nullptr, 1},
        {"to the context", 24, 5, u"short", 3, nullptr, 1},
        {"all", kvxwFullRecordSize, 5, u"short", 3, u"caption", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxwMsgInfo record{};
        record.cbSize = c.size;
        record.kind = 5;
        record.message = text;
        record.context = 3;
        record.caption = caption;
        record.severity = 4;
        // Hints of the case before would otherwise satisfy the search below.
        listener.Clear();
        EXPECT_EQ(container->ReportMessage(&kStyle, 2, &record), S_OK);
        CtqComPtr<CvxwUpdateHint> hint;
        // A report can come with other hints, so the one that marks a changed error state is
        // picked out. If several do, the last is kept.
        for (const auto& h : listener.Hints())
            if (h->m_ErrorStateChanged)
                hint = h;
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->m_ErrorId, kStyle);
        EXPECT_EQ(hint->m_ErrorCode, 2u);
        EXPECT_EQ(hint->m_ErrorMessage.kind, c.kind);
        EXPECT_EQ(tq::wstring(hint->m_ErrorMessage.message ? hint->m_ErrorMessage.message : u""),
                  tq::wstring(c.message ? c.message : u""));
        EXPECT_EQ(hint->m_ErrorMessage.context, c.context);
        EXPECT_EQ(tq::wstring(hint->m_ErrorMessage.caption ? hint->m_ErrorMessage.caption : u""),
                  tq::wstring(c.caption ? c.caption : u""));
        EXPECT_EQ(hint->m_ErrorMessage.severity, c.severity);
        // The caller's texts stay the caller's.
        EXPECT_NE(hint->m_ErrorMessage.message, text);
    }
    SysFreeString(caption);
    SysFreeString(text);
    // Opens the modification again that Exit closed at the start, since the fixture's TearDown
    // follows a SetUp that left it open.
    ASSERT_TRUE(Enter());
}

// The copy is a separate data of the same type that has no creator and does not appear among the
// block's outputs, although the block's container made it.
TEST_F(ContainerDataTest, CopyDataMakesAnotherDataOfTheTypeThroughAStream)
{
    CvxwEBlock* producer = Append();
    CvxwEData* voltage = Output(producer, u"Voltage", kTypePlain);
    ASSERT_TRUE(voltage);
    auto container = ContainerOf(producer);
    ASSERT_TRUE(container);

    EXPECT_EQ(container->CopyData(AsData(voltage), nullptr), E_POINTER);
    // Starts out filled but without an added reference, unlike the pointer given to GetData.
    // CopyData only writes to it, and releasing the old value would take a reference that
    // voltage's owner still counts on.
    IvxwData* copy = AsData(voltage);
    ASSERT_EQ(container->CopyData(AsData(voltage), &copy), S_OK);
    CvxwEData* made = Taken(copy);
    ASSERT_TRUE(made);
    EXPECT_NE(made, voltage);
    EXPECT_EQ(made->IsOfType(&kTypePlain), S_OK);
    // The copy belongs to no block.
    EXPECT_EQ(producer->m_Outputs.size(), 1u);
    EXPECT_EQ(made->GetCreator(), nullptr);

    // Nothing to copy: the caller's pointer is cleared and the call fails.
    copy = AsData(voltage);
    EXPECT_EQ(container->CopyData(nullptr, &copy), E_FAIL);
    EXPECT_EQ(copy, nullptr);
}

// Parameters are matched by name. Adding Gain with the single value 2.5 twice leaves one parameter
// with two values, so the second 2.5 is found at values[1] and not in a second parameter.
TEST_F(ContainerDataTest, LoopParametersAccumulateAndBlockEventsReachOnlyARunningEngine)
{
    CvxwEBlock* block = Append();
    auto container = ContainerOf(block);
    ASSERT_TRUE(container);

    CvxwLoopParameters one;
    one.parameters = static_cast<vxwLoopParameter*>(CoTaskMemAlloc(sizeof(vxwLoopParameter)));
    one.parameters[0] = {24, SysAllocString(u"Gain"), static_cast<double*>(CoTaskMemAlloc(sizeof(double)))};
    one.parameters[0].values[0] = 2.5;
    one.numParameters = 1;
    one.numValues = 1;
    one.capacity = 1;
    EXPECT_EQ(container->AddLoopParameters(&one), S_OK);
    EXPECT_EQ(container->AddLoopParameters(&one), S_OK);
    ASSERT_EQ(block->m_LoopParameters.numParameters, 1u);
    ASSERT_EQ(block->m_LoopParameters.numValues, 2u);
    EXPECT_EQ(tq::wstring(block->m_LoopParameters.parameters[0].name), u"Gain");
    EXPECT_EQ(block->m_LoopParameters.parameters[0].values[1], 2.5);

    tqkit::ClusterEngine engine(area.get());
    area->SetExecutionEngine(&engine);
    EXPECT_EQ(container->SignalBlockEvent(1, nullptr, 3), S_OK);
    // S_OK alone does not mean that the event went anywhere: while the engine is not executing the
    // call succeeds and the engine sees nothing.
    EXPECT_TRUE(engine.Calls().empty());
    engine.inExecution = true;
    EXPECT_EQ(container->SignalBlockEvent(1, nullptr, 3), S_OK);
    const std::string name = tq::ToUtf8(block->GetNameText());
    // The order counts too: the block's update is handed to the engine before the event that
    // announces it is set.
    EXPECT_EQ(engine.Calls(), (std::vector<std::string>{"UpdateBlockInCluster(2," + name + ",1,null,3)",
                                                        "SetEventQueuedEvent"}));
    // The engine is a local object and ends with this test, while the area lives on into TearDown,
    // so the area must let go of it first.
    area->SetExecutionEngine(nullptr);
}
