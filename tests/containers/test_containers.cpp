// The element containers over the kit's blocks: the block container's guarded slots, a container
// that outlives its element, the style container's refusals, the data search without a match,
// the stored references to data, tools, session items and offline groups, byte for byte, and the
// blocks a container inserts next to its own.
#include "../blocks/common.h"

#include <PluginInterface/LoopParameters.h>
#include <Task/Elements/BlockContainer.h>
#include <Task/Elements/ItemContainers.h>
#include <Task/Plugins/Container.h>

using namespace blocks;

namespace {

const GUID kSomeType = {0x1234ABCD, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
const GUID kSomeId = {0xAABBCCDD, 0x1122, 0x3344, {1, 2, 3, 4, 5, 6, 7, 8}};

Bytes I32(int32_t v)
{
    return U32(static_cast<uint32_t>(v));
}

class ContainerTest : public BlockTest {
protected:
    CtqComPtr<IvxwBlockContainer7> ContainerOf(CvxwEBlock* block)
    {
        CtqComPtr<IvxwBlockContainer7> container;
        if (block->m_BlockContainer)
            block->m_BlockContainer->QueryInterface(IID_IvxwBlockContainer7, reinterpret_cast<void**>(&container));
        return container;
    }
    template <class C>
    CtqComPtr<CTQComObject<C>> Standalone()
    {
        CtqComPtr<CTQComObject<C>> made;
        made.Attach(tqCreateObject<C>());
        made->Bind(nullptr, task.get());
        return made;
    }
};

}  // namespace

TEST_F(ContainerTest, TheBlockContainerAnswersItsWholeFamily)
{
    Block block = Make(kFull);
    ASSERT_TRUE(block);
    const IID* iids[] = {&IID_IvxwContainer,       &IID_IvxwBlockContainer,  &IID_IvxwBlockContainer2,
                         &IID_IvxwBlockContainer3, &IID_IvxwBlockContainer4, &IID_IvxwBlockContainer5,
                         &IID_IvxwBlockContainer6, &IID_IvxwBlockContainer7, &IID_IvxwContainer2,
                         &IID_IvxwContainer3,      &IID_IvxwContainer4,      &IID_IvxwContainer5,
                         &IID_IvxwContainer6,      &IID_IvxwContainer7,      &IID_IvxwContainer8,
                         &IID_IvxwContainer9};
    for (const IID* iid : iids) {
        CtqComPtr<IUnknown> answered;
        EXPECT_EQ(block->m_BlockContainer->QueryInterface(*iid, reinterpret_cast<void**>(&answered)), S_OK);
    }
    CtqComPtr<IUnknown> other;
    EXPECT_NE(block->m_BlockContainer->QueryInterface(IID_IvxwDataContainer, reinterpret_cast<void**>(&other)), S_OK);
}

TEST_F(ContainerTest, ABlockValueOutsideTheSlotsIsRefusedAndStoresNothing)
{
    Block block = Make(kFull);
    ASSERT_TRUE(block);
    auto container = ContainerOf(block.get());
    ASSERT_TRUE(container);
    EXPECT_EQ(container->SetBlockValue(0, 77), S_OK);
    EXPECT_EQ(block->m_BlockValues[0], 77u);
    for (int index : {-1, CvxwEBlock::kBlockValueCount, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(container->SetBlockValue(index, 5), E_INVALIDARG);
    }
    EXPECT_EQ(block->m_BlockValues[0], 77u);
}

TEST_F(ContainerTest, NullRecordsAndANullDataAreRefused)
{
    Block block = Make(kFull);
    ASSERT_TRUE(block);
    auto container = ContainerOf(block.get());
    ASSERT_TRUE(container);
    EXPECT_EQ(container->ReportMessage(&GUID_NULL, 0, nullptr), E_POINTER);
    EXPECT_EQ(container->SetStatus(nullptr), E_POINTER);
    EXPECT_EQ(container->SetStatus2(&GUID_NULL, 0, nullptr), E_POINTER);
    EXPECT_EQ(container->ResetStatus(nullptr), E_POINTER);
    EXPECT_EQ(container->ReportBlockMessage(nullptr, 0), E_POINTER);
    EXPECT_EQ(container->AddLoopParameters(nullptr), E_POINTER);
    BSTR name = nullptr;
    EXPECT_EQ(container->GetDataName(nullptr, &name), E_POINTER);
    EXPECT_EQ(name, nullptr);
}

TEST_F(ContainerTest, AContainerKeptPastItsBlockAnswersUnexpected)
{
    CtqComPtr<IvxwBlockContainer7> container;
    {
        Block block = Make(kFull);
        ASSERT_TRUE(block);
        container = ContainerOf(block.get());
        ASSERT_TRUE(container);
    }
    // The block is gone; its container must not reach it.
    EXPECT_EQ(container->SetBlockValue(0, 1), E_UNEXPECTED);
    EXPECT_EQ(container->IncrementChangeCount(), E_UNEXPECTED);
    EXPECT_EQ(container->AsyncExecuteComplete(1), E_UNEXPECTED);
    EXPECT_EQ(container->SendViewMessage(1, 2), E_UNEXPECTED);
    vxwMsgInfo message{};
    message.cbSize = 40;
    EXPECT_EQ(container->SetStatus(&message), E_UNEXPECTED);
    EXPECT_EQ(container->ReportMessage(&GUID_NULL, 0, &message), E_UNEXPECTED);
    BSTR name = nullptr;
    EXPECT_EQ(container->GetName(&name), E_UNEXPECTED);
    IvxwTask* taskInterface = nullptr;
    EXPECT_EQ(container->GetTask(&taskInterface), S_OK);
    EXPECT_EQ(taskInterface, nullptr);
}

TEST_F(ContainerTest, StyleAndModifyWizardContainersRefuseWhatTheyDoNotHave)
{
    auto style = Standalone<CvxwStyleContainer>();
    auto wizard = Standalone<CvxwModifyWizardContainer>();
    // Slots 8 (data names) and 15 are refused by the style only.
    struct Case {
        IvxwContainer* c;
        bool style;
    };
    for (const Case& k : {Case{style.get(), true}, Case{wizard.get(), false}}) {
        SCOPED_TRACE(k.style ? "style" : "modify wizard");
        IvxwContainer* c = k.c;
        BSTR name = nullptr;
        IvxwData* data = nullptr;
        CtqComPtr<ItqStream> s = NewStream();
        EXPECT_EQ(c->SetName(nullptr), E_NOTIMPL);
        EXPECT_EQ(c->GetName(&name), E_NOTIMPL);
        EXPECT_EQ(c->SetIcons(nullptr, nullptr), E_NOTIMPL);
        EXPECT_EQ(c->SerializeData(&data, s.get(), kvxwStreamWriting), E_NOTIMPL);
        EXPECT_EQ(c->GetDataName(nullptr, &name) == E_NOTIMPL, k.style);
        EXPECT_EQ(c->Reserved15() == E_NOTIMPL, k.style);
        ULONG value = 7;
        EXPECT_EQ(c->GetTaskContextValue(&value), S_FALSE);
        EXPECT_EQ(value, 0u);
    }
    // A modify wizard stores no session item and leaves the stream as it was.
    CtqComPtr<IvxwContainer5> fifth;
    ASSERT_EQ(wizard->GetUnknown()->QueryInterface(IID_IvxwContainer5, reinterpret_cast<void**>(&fifth)), S_OK);
    CtqComPtr<ItqStream> s = NewStream();
    IUnknown* item = nullptr;
    EXPECT_EQ(fifth->SerializeSessionItem(&item, s.get(), kvxwStreamWriting), E_FAIL);
    EXPECT_TRUE(AllBytes(s.get()).empty());
}

TEST_F(ContainerTest, GetDataWithoutDataBlockOrMatchGivesNone)
{
    auto tool = Standalone<CvxwToolContainer>();
    IvxwData* data = nullptr;
    EXPECT_EQ(tool->GetData(&data, &kSomeType, nullptr, 1), S_OK);
    EXPECT_EQ(data, nullptr);
    IvxwData** array = reinterpret_cast<IvxwData**>(1);
    ULONG count = 9;
    EXPECT_EQ(tool->GetDataOfType(&kSomeType, &array, &count), S_OK);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(ContainerTest, NoDataIsStoredAsMinusOnesInThePositionLayout)
{
    Block block = Make(kFull);
    ASSERT_TRUE(block);
    auto tool = Standalone<CvxwToolContainer>();
    IvxwData* none = nullptr;
    CtqComPtr<ItqStream> s = NewStream();
    ASSERT_EQ(tool->SerializeData(&none, s.get(), kvxwStreamWriting), S_OK);
    EXPECT_EQ(AllBytes(s.get()), Header() + I32(-1) + I32(-1));

    // Either field at -1 reads as none, also with the other naming a block that exists.
    list->Insert(nullptr, block);
    for (const Bytes& stored : {Header() + I32(-1) + I32(0), Header() + I32(0) + I32(-1), Header() + I32(5) + I32(0)}) {
        CtqComPtr<ItqStream> in = Build(Tree{stored, {}});
        IvxwData* read = nullptr;
        EXPECT_EQ(tool->SerializeData(&read, in.get(), kvxwStreamReading), S_OK);
        EXPECT_EQ(read, nullptr);
    }
}

TEST_F(ContainerTest, ToolSessionItemAndGroupReferencesAreAHeaderAndAGuid)
{
    auto tool = Standalone<CvxwToolContainer>();
    using Op = HRESULT (CvxwBaseContainer::*)(IUnknown**, ItqStream*, ULONG);
    const Op ops[] = {&CvxwBaseContainer::SerializeTool, &CvxwBaseContainer::SerializeSessionItem,
                      &CvxwBaseContainer::SerializeOfflineDataGroup};
    for (Op op : ops) {
        IUnknown* none = nullptr;
        CtqComPtr<ItqStream> s = NewStream();
        ASSERT_EQ((tool.get()->*op)(&none, s.get(), kvxwStreamWriting), S_OK);
        EXPECT_EQ(AllBytes(s.get()), Header() + Guid(GUID_NULL));
        // A stored id that nothing answers (no manager yet) reads as none, and so does GUID_NULL.
        for (const GUID& id : {GUID_NULL, kSomeId}) {
            CtqComPtr<ItqStream> in = Build(Tree{Header() + Guid(id), {}});
            IUnknown* read = nullptr;
            EXPECT_EQ((tool.get()->*op)(&read, in.get(), kvxwStreamReading), S_OK);
            EXPECT_EQ(read, nullptr);
        }
    }
}

TEST_F(ContainerTest, ASessionItemsContainerRefusesSessionItemsAndLeavesTheStream)
{
    auto item = Standalone<CvxwSessionItemContainer>();
    IUnknown* none = nullptr;
    CtqComPtr<ItqStream> s = NewStream();
    EXPECT_EQ(item->SerializeSessionItem(&none, s.get(), kvxwStreamWriting), E_FAIL);
    EXPECT_TRUE(AllBytes(s.get()).empty());
}

TEST_F(ContainerTest, ReportMessageTakesOnlyTheFieldsWithinTheCallersSize)
{
    Block block = Make(kFull);
    ASSERT_TRUE(block);
    auto container = ContainerOf(block.get());
    ASSERT_TRUE(container);
    // A record of 24 bytes: its caption and severity lie beyond what the caller owns.
    struct Short {
        DWORD cbSize;
        DWORD kind;
        BSTR message;
        DWORD context;
    };
    BSTR text = SysAllocString(u"short");
    Short record{24, 5, text, 3};
    listener.Clear();
    EXPECT_EQ(container->ReportMessage(&GUID_NULL, 2, reinterpret_cast<const vxwMsgInfo*>(&record)), S_OK);
    SysFreeString(text);
}

TEST_F(ContainerTest, AnExecutionEventIsMadeForTheBlocksWorkAreaAndKeptByTheTask)
{
    Block block = Make(kFull);
    ASSERT_TRUE(block);
    CtqComPtr<IvxwContainer5> container;
    ASSERT_EQ(block->m_BlockContainer->QueryInterface(IID_IvxwContainer5, reinterpret_cast<void**>(&container)), S_OK);
    EXPECT_EQ(container->CreateExecutionEvent(0, u"Name", u"Text", &kSomeId, nullptr), E_POINTER);
    IUnknown* made = nullptr;
    ASSERT_EQ(container->CreateExecutionEvent(7, u"Name", u"Text", &kSomeId, &made), S_OK);
    ASSERT_TRUE(made);
    CtqComPtr<IvxwExecutionEvent> event;
    ASSERT_EQ(made->QueryInterface(tq::uuidof<IvxwExecutionEvent>(), reinterpret_cast<void**>(&event)), S_OK);
    made->Release();
    GUID id = GUID_NULL;
    EXPECT_EQ(event->GetID(&id), S_OK);
    EXPECT_TRUE(IsEqualGUID(id, kSomeId));
    BSTR name = nullptr;
    BSTR text = nullptr;
    EXPECT_EQ(event->GetName(&name), S_OK);
    EXPECT_EQ(event->GetText(&text), S_OK);
    EXPECT_EQ(tq::wstring(name), u"Name");
    EXPECT_EQ(tq::wstring(text), u"Text");
    SysFreeString(name);
    SysFreeString(text);
    const CtqComPtr<CvxwExecutionEvent> framework = CvxwExecutionEvent::FromUnknown(event);
    ASSERT_TRUE(framework);
    EXPECT_EQ(framework->GetWorkAreaPointer(), area->GetUnknown());
    // The task holds it among its registered objects until it is let go.
    EXPECT_EQ(task->UnregisterObject(event), S_OK);
    EXPECT_EQ(task->UnregisterObject(event), E_FAIL);
}

TEST_F(ContainerTest, BlocksAreInsertedNextToTheContainersBlock)
{
    CvxwEBlock* a = Append();
    CvxwEBlock* b = Append();
    a->SetNameRaw(u"A");
    b->SetNameRaw(u"B");
    ASSERT_TRUE(Enter());
    // Each step inserts through one block's container and names what it made.
    struct Step {
        CvxwEBlock* from;
        bool before;
        int makeCurrent;
        const char16_t* name;
        std::vector<tq::wstring> order;
        const char16_t* current;
    };
    const Step steps[] = {
        {b, true, 1, u"X", {u"A", u"X", u"B"}, u"X"},
        {a, false, 0, u"Y", {u"A", u"Y", u"X", u"B"}, u"X"},
        {a, true, 1, u"Z", {u"Z", u"A", u"Y", u"X", u"B"}, u"Z"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(tq::ToUtf8(step.name));
        auto container = ContainerOf(step.from);
        IvxwEBlock* made = nullptr;
        const HRESULT hr = step.before ? container->InsertBlockBefore(&kFull, 0, step.makeCurrent, &made)
                                       : container->InsertBlockAfter(&kFull, 0, step.makeCurrent, &made);
        ASSERT_EQ(hr, S_OK);
        const CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(made);
        made->Release();
        ASSERT_TRUE(block);
        block->SetNameRaw(step.name);
        EXPECT_EQ(Names(), step.order);
        ASSERT_TRUE(area->m_ActiveBlock);
        EXPECT_EQ(area->m_ActiveBlock->GetNameText(), step.current);
    }

    // An unregistered type inserts nothing and is reported; the caller's pointer is cleared.
    IvxwEBlock* none = reinterpret_cast<IvxwEBlock*>(a);
    EXPECT_EQ(ContainerOf(a)->InsertBlockAfter(&kSomeType, 0, 1, &none), S_FALSE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Names().size(), 5u);
    EXPECT_EQ(task->m_ErrorState->m_Code, 0x80004005u);
    Exit();
}

TEST_F(ContainerTest, TheTaskInsertsAfterTheCurrentBlockOrFirstOrFromAStoredBlock)
{
    const auto Take = [](CvxwEBlock* block) {
        CtqComPtr<CvxwEBlock> held;
        held.Attach(block);
        return held;
    };
    ASSERT_TRUE(Enter());
    CvxwEBlock* made = nullptr;
    // No predecessor and no current block: first; then after the current block.
    ASSERT_TRUE(task->DoInsertBlock(nullptr, &kFull, nullptr, 0, nullptr, true, &made, nullptr));
    const CtqComPtr<CvxwEBlock> first = Take(made);
    first->SetNameRaw(u"First");
    ASSERT_TRUE(task->DoInsertBlock(nullptr, &kFull, nullptr, 0, nullptr, true, &made, nullptr));
    const CtqComPtr<CvxwEBlock> second = Take(made);
    second->SetNameRaw(u"Second");
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"First", u"Second"}));
    // At the front when asked; after the current block without a predecessor.
    CvxwEBlock* const atFront = nullptr;
    ASSERT_TRUE(task->DoInsertBlock(nullptr, &kFull, nullptr, 0, &atFront, false, &made, nullptr));
    Take(made)->SetNameRaw(u"Front");
    ASSERT_TRUE(task->DoInsertBlock(nullptr, &kFull, nullptr, 0, nullptr, false, &made, nullptr));
    Take(made)->SetNameRaw(u"AfterCurrent");
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"Front", u"First", u"Second", u"AfterCurrent"}));

    // A stored block (the task it came from, its type, then the block) comes back as a new copy
    // with its name and a new id.
    CtqComPtr<ItqStream> stream;
    stream.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(stream.get(), nullptr, kvxwStreamWriting);
        out << kSomeId << kFull;
        ASSERT_EQ(second->Write(out), S_OK);
    }
    CtqStreamBase::RewindAll(stream.get());
    CvxwEBlock* const afterFirst = first.get();
    HRESULT result = E_FAIL;
    ASSERT_TRUE(task->DoInsertBlock(nullptr, &GUID_NULL, stream.get(), 0, &afterFirst, false, &made, &result))
        << std::hex << result;
    const CtqComPtr<CvxwEBlock> copy = Take(made);
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(copy->GetNameText(), u"Second");
    EXPECT_FALSE(IsEqualGUID(copy->m_BlockID, second->m_BlockID));
    EXPECT_EQ(list->GetPreviousBlock(copy.get()), first.get());

    // A stored type that no plug-in registered ends the insertion without a report.
    CtqComPtr<ItqStream> unknown;
    unknown.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(unknown.get(), nullptr, kvxwStreamWriting);
        out << kSomeId << kSomeType;
    }
    CtqStreamBase::RewindAll(unknown.get());
    const uint32_t code = task->m_ErrorState->m_Code;
    EXPECT_FALSE(task->DoInsertBlock(nullptr, &GUID_NULL, unknown.get(), 0, nullptr, false, &made, nullptr));
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(task->m_ErrorState->m_Code, code);
    EXPECT_EQ(Names().size(), 5u);
    Exit();
}
