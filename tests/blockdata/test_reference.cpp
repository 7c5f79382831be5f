// The stored data reference, against bytes written field by field, and its mends: positions of
// blocks outside the list, block indexes that no writer makes, and snapshot addresses.
#include "common.h"

using namespace blockdata;
using datakit::kTypeA;

namespace {

class DataReferenceTest : public BlockDataTest {
protected:
    // A data without a producer in the table, one reference.
    CtqComPtr<CvxwEData> Free(const tq::wstring& name, CvxwSymbolTable* table)
    {
        CvxwEDataInfo* info = nullptr;
        {
            CtqSingleLock lock(Manager()->m_Lock);
            info = dynamic_cast<CvxwEDataInfo*>(Manager()->GetInfoByType(kTypeA, false, false));
        }
        CtqComPtr<CvxwEData> data;
        if (info)
            data.Attach(vxwCreateDataObject(info, table, name, nullptr, nullptr, nullptr, true));
        return data;
    }
    Bytes Own(ItqStream* s) { return blocks::AllBytes(s); }
};

}  // namespace

TEST_F(DataReferenceTest, OwnOutputsAndProducersAreWrittenByPosition)
{
    CvxwEBlock* producer = Append();
    CvxwEBlock* block = Append();
    Output(producer, u"P0");
    CvxwEData* p1 = Output(producer, u"P1");
    CvxwEData* own = Output(block, u"Own");
    const GUID context = task->m_TaskGuid;

    CtqComPtr<ItqStream> s = Written(block, own);
    EXPECT_EQ(Own(s), Reference(-1, 0, context));
    EXPECT_EQ(Read(block, s), own);

    s = Written(block, p1);
    EXPECT_EQ(Own(s), Reference(0, 1, context));
    EXPECT_EQ(Read(block, s), p1);

    s = Written(block, nullptr);
    EXPECT_EQ(Own(s), Reference(-1, -1, context));
    EXPECT_EQ(Read(block, s), nullptr);
    EXPECT_EQ(Count(u"There is something wrong with reading data objects."), 0u);

    // An own index past the outputs: none, and the assertion.
    EXPECT_EQ(Read(block, blocks::Build({Reference(-1, 5, context), {}})), nullptr);
    EXPECT_EQ(Count(u"There is something wrong with reading data objects."), 1u);
    // A position that names no block.
    EXPECT_EQ(Read(block, blocks::Build({Reference(9, 0, context), {}})), nullptr);
    EXPECT_EQ(Count(u"Data was not created."), 1u);
    // Another task's context: none, silently.
    EXPECT_EQ(Read(block, blocks::Build({Reference(0, 1, blocks::kUnknown), {}})), nullptr);
}

TEST_F(DataReferenceTest, ExternalInputsAreReadByIdInOrderOrByIndex)
{
    CvxwEBlock* block = Append();
    CtqComPtr<CvxwEData> x = Free(u"X", area->m_SymbolTable);
    CtqComPtr<CvxwEData> y = Free(u"Y", area->m_SymbolTable);
    ASSERT_TRUE(x && y);
    task->AddExternalInput(x->m_Id, x->GetElementIdentity());
    task->AddExternalInput(y->m_Id, y->GetElementIdentity());
    const int32_t ix = task->GetExternalInputIndex(x->GetElementIdentity());
    const int32_t iy = task->GetExternalInputIndex(y->GetElementIdentity());
    ASSERT_TRUE(ix >= 0 && iy >= 0 && ix != iy);
    const GUID context = task->m_TaskGuid;

    CtqComPtr<ItqStream> s = blocks::NewStream();
    for (CvxwEData* data : {x.get(), y.get()}) {
        IvxwData* in = AsData(data);
        ASSERT_EQ(block->SerializeData(&in, s, kvxwStreamWriting), S_OK);
    }
    const blocks::Tree written = blocks::Capture(s);
    const blocks::Tree want{Reference(-2, ix, context) + Reference(-2, iy, context),
                            {{"vxwSeralizeData56", {Header() + Guid(x->m_Id) + Header() + Guid(y->m_Id), {}}}}};
    EXPECT_EQ(written, want);

    // Through the ids, in the order written; the indexes are swapped to show they are not used.
    CtqComPtr<ItqStream> r = blocks::Build({Reference(-2, iy, context) + Reference(-2, ix, context), want.children});
    EXPECT_EQ(Read(block, r), x.get());
    EXPECT_EQ(Read(block, r), y.get());
    // Without the child: through the index.
    r = blocks::Build({Reference(-2, iy, context) + Reference(-2, ix, context), {}});
    EXPECT_EQ(Read(block, r), y.get());
    EXPECT_EQ(Read(block, r), x.get());
    task->RemoveExternalInput(x->m_Id);
    task->RemoveExternalInput(y->m_Id);
}

TEST_F(DataReferenceTest, OfflineCopiesAreFoundById)
{
    CvxwEBlock* block = Append();
    CtqComPtr<CvxwEData> copy = Free(u"Logged", area->m_SymbolTable);
    ASSERT_TRUE(copy);
    CtqComPtr<CTQComObject<CvxwUpdateHint>> group = vxwCreateUpdateHint();
    copy->m_OfflineDataGroup = group->GetUnknown();
    const GUID context = task->m_TaskGuid;
    CtqComPtr<ItqStream> s = Written(block, copy);
    EXPECT_EQ(Own(s), Reference(-3, -1, context) + Guid(copy->m_Id));
    EXPECT_EQ(Read(block, s), copy.get());
    copy->m_OfflineDataGroup = nullptr;
}

TEST_F(DataReferenceTest, ANewCopyInAnotherWorkAreaLosesTheReference)
{
    CvxwEBlock* producer = Append();
    CvxwEBlock* block = Append();
    CvxwEData* p = Output(producer, u"P");
    CtqComPtr<ItqStream> s = Written(block, p, kvxwStreamNewCopy);
    EXPECT_EQ(Own(s), Reference(0, 0, area->GetID()));
    CtqComPtr<CTQComObject<CvxwWorkArea>> second = task->GetWorkAreaManager()->CreateWorkArea(u"Second", u"", false);
    Block pasted = vxwRunCreateBlockJob(Info(blocks::kFull), second);
    ASSERT_TRUE(pasted);
    second->m_BlockList->Insert(nullptr, pasted);
    EXPECT_EQ(Read(pasted, s, kvxwStreamNewCopy), nullptr);
    CtqStreamBase::RewindAll(s);
    EXPECT_EQ(Read(block, s, kvxwStreamNewCopy), p);
    second->m_BlockList->Clear();
}

TEST_F(DataReferenceTest, AProducerOutsideTheListIsWrittenAsNone)
{
    CvxwEBlock* first = Append();
    CvxwEBlock* block = Append();
    CvxwEData* own = Output(block, u"Own");
    (void)own;
    // A producer of another work area, and one taken out of the list (deleted).
    CtqComPtr<CTQComObject<CvxwWorkArea>> second = task->GetWorkAreaManager()->CreateWorkArea(u"Second", u"", false);
    Block stranger = vxwRunCreateBlockJob(Info(blocks::kFull), second);
    second->m_BlockList->Insert(nullptr, stranger);
    CvxwEData* theirs = Output(stranger, u"Theirs");
    CvxwEData* gone = Output(first, u"Gone");
    const CtqComPtr<CvxwEBlock> keepFirst(first);
    list->Erase(first);
    const GUID context = task->m_TaskGuid;
    for (CvxwEData* data : {theirs, gone}) {
        CtqComPtr<ItqStream> s = Written(block, data);
        EXPECT_EQ(Own(s), Reference(-1, -1, context));
        EXPECT_EQ(Read(block, s), nullptr);
    }
    EXPECT_EQ(Count(u"Could not find block in list."), 0u);
    second->m_BlockList->Clear();
}

TEST_F(DataReferenceTest, BlockIndexesBelowTheKnownOnesReadAsNone)
{
    CvxwEBlock* block = Append();
    Output(block, u"Own");
    const GUID context = task->m_TaskGuid;
    for (int32_t index : {-4, -7, INT32_MIN}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Read(block, blocks::Build({Reference(index, 0, context), {}})), nullptr);
    }
    EXPECT_EQ(Count(u"There is something wrong with reading data objects."), 0u);
}

TEST_F(DataReferenceTest, SnapshotAddressesAreTakenOnlyForLiveData)
{
    CvxwEBlock* block = Append();
    CvxwEData* own = Output(block, u"Own");
    CtqComPtr<ItqStream> s = Written(block, own, kvxwStreamSnapshot);
    const uint64_t address = reinterpret_cast<uintptr_t>(AsData(own));
    EXPECT_EQ(Own(s), Header() + U32(static_cast<uint32_t>(address)) + U32(static_cast<uint32_t>(address >> 32)));
    EXPECT_EQ(Read(block, s, kvxwStreamSnapshot), own);

    // A data that ended, an object that is no data, and an address inside a data.
    uint64_t ended = 0;
    {
        CtqComPtr<CvxwEData> gone = Free(u"Gone", area->m_SymbolTable);
        ended = reinterpret_cast<uintptr_t>(AsData(gone));
        area->m_SymbolTable->RemoveData(gone);
    }
    int local = 0;
    const uint64_t forged[] = {ended, reinterpret_cast<uintptr_t>(&local), address + 8, 0};
    for (uint64_t value : forged) {
        const Bytes bytes = Header() + U32(static_cast<uint32_t>(value)) + U32(static_cast<uint32_t>(value >> 32));
        EXPECT_EQ(Read(block, blocks::Build({bytes, {}}), kvxwStreamSnapshot), nullptr);
    }
}
