// Accumulate links: the call that asks nobody without a range, the user sets, the undoable edit,
// the links made anew after a two-block list is read back, stored indexes that name nothing, a
// domain that ends before its users; and what Cleanup lets go.
#include <Task/Data/SymbolTable.h>

#include "common.h"

using namespace datarun;

namespace {

size_t Count(const std::vector<tq::wstring>& lines, const char16_t* text)
{
    size_t n = 0;
    for (const auto& line : lines)
        n += line.find(text) != tq::wstring::npos ? 1 : 0;
    return n;
}

}  // namespace

TEST_F(RunTest, AccumulateAsksNobodyWithoutARangeAndTheLinksOtherwise)
{
    CtqComPtr<CvxwEData> data = Free(u"Sum");
    CtqComPtr<CvxwEData> domain = Free(u"Time");
    CtqComPtr<CvxwEData> range = Free(u"Values");
    ASSERT_TRUE(data && domain && range);
    Clear();
    EXPECT_EQ(data->Accumulate(nullptr, nullptr, 0), S_OK);
    EXPECT_TRUE(Asked(data).empty());
    IvxwEData* outDomain = nullptr;
    IvxwEData* outRange = nullptr;
    EXPECT_EQ(data->GetAccumulateData(&outDomain, &outRange), S_FALSE);
    EXPECT_EQ(outDomain, nullptr);
    EXPECT_EQ(outRange, nullptr);
    EXPECT_EQ(data->GetAccumulateData(nullptr, &outRange), E_POINTER);

    data->SetAccumulateData(domain, range);
    EXPECT_EQ(domain->GetAccumulateDomainUsers(), (std::set<CvxwEData*>{data.get()}));
    EXPECT_EQ(range->GetAccumulateRangeUsers(), (std::set<CvxwEData*>{data.get()}));
    EXPECT_TRUE(range->GetAccumulateDomainUsers().empty());
    EXPECT_EQ(data->GetAccumulateData(&outDomain, &outRange), S_OK);
    EXPECT_EQ(CvxwEData::FromUnknown(outDomain).get(), domain.get());
    EXPECT_EQ(CvxwEData::FromUnknown(outRange).get(), range.get());
    outDomain->Release();
    outRange->Release();
    Clear();
    EXPECT_EQ(data->Accumulate(nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(Asked(data), (std::vector<std::string>{"sub1:Accumulate", "sub2:Accumulate", "A:Accumulate"}));

    // A new pair leaves the sets of the old one.
    CtqComPtr<CvxwEData> other = Free(u"Other");
    data->SetAccumulateData(nullptr, other);
    EXPECT_TRUE(domain->GetAccumulateDomainUsers().empty());
    EXPECT_TRUE(range->GetAccumulateRangeUsers().empty());
    EXPECT_EQ(other->GetAccumulateRangeUsers(), (std::set<CvxwEData*>{data.get()}));
    data->SetAccumulateData(nullptr, nullptr);
    EXPECT_TRUE(other->GetAccumulateRangeUsers().empty());
}

TEST_F(RunTest, UndoableAccumulateEditIsOneActionOfTheTask)
{
    CtqComPtr<CvxwEData> data = Free(u"Sum");
    CtqComPtr<CvxwEData> domain = Free(u"Time");
    CtqComPtr<CvxwEData> range = Free(u"Values");
    ASSERT_TRUE(data && domain && range);
    EXPECT_EQ(data->SetAccumulateDataUndoable(AsEData(domain), AsEData(range)), S_OK);
    EXPECT_EQ(data->m_AccumulateDataDomain, domain.get());
    EXPECT_EQ(data->m_AccumulateDataRange, range.get());
    ASSERT_TRUE(task->GetUndoStack()->CanUndo());
    task->GetUndoStack()->Undo();
    EXPECT_EQ(data->m_AccumulateDataDomain, nullptr);
    EXPECT_EQ(data->m_AccumulateDataRange, nullptr);
    EXPECT_TRUE(domain->GetAccumulateDomainUsers().empty());
    task->GetUndoStack()->Redo();
    EXPECT_EQ(data->m_AccumulateDataRange, range.get());
    EXPECT_EQ(range->GetAccumulateRangeUsers(), (std::set<CvxwEData*>{data.get()}));
    data->SetAccumulateData(nullptr, nullptr);
}

TEST_F(RunTest, LinksAreMadeAnewAfterATwoBlockListIsReadBack)
{
    CvxwEBlock* source = Add("Source");
    CvxwEBlock* user = Add("User");
    CvxwEData* time = Output(source, u"Time");
    CvxwEData* values = Output(source, u"Values");
    CvxwEData* sum = Output(user, u"Sum");
    ASSERT_TRUE(time && values && sum);
    sum->SetAccumulateData(time, values);

    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, kvxwStreamWriting);
        ASSERT_EQ(list->DoWrite(out), S_OK);
    }
    const std::vector<uint8_t> bytes = tqkit::PluginKitTest::Committed(root);
    CtqComPtr<CTQComObject<CvxwWorkArea>> copy = task->GetWorkAreaManager()->CreateWorkArea(u"Copy", u"", false);
    CtqComPtr<CtqMemoryStream> stored = Loaded(bytes);
    {
        CvxwInStream in(stored, nullptr, kvxwStreamReading);
        ASSERT_EQ(copy->m_BlockList->DoRead(in), S_OK);
    }
    CvxwEBlock* readSource = copy->m_BlockList->GetBlockFromIndex(0);
    CvxwEBlock* readUser = copy->m_BlockList->GetBlockFromIndex(1);
    ASSERT_TRUE(readSource && readUser);
    CvxwEData* readSum = readUser->GetDataFromIndex(0);
    ASSERT_TRUE(readSum);
    EXPECT_EQ(std::vector<int32_t>(readSum->m_AccumulateReferences, readSum->m_AccumulateReferences + 4),
              (std::vector<int32_t>{0, 0, 0, 1}));
    const size_t before = Problems().size();
    ASSERT_EQ(copy->m_BlockList->PostLoadFromStorage(0, stored, kvxwStreamReading), S_OK);
    EXPECT_EQ(Problems().size(), before);
    CvxwEData* readTime = readSource->GetDataFromIndex(0);
    CvxwEData* readValues = readSource->GetDataFromIndex(1);
    EXPECT_EQ(readSum->m_AccumulateDataDomain, readTime);
    EXPECT_EQ(readSum->m_AccumulateDataRange, readValues);
    EXPECT_NE(readTime, time);
    EXPECT_EQ(readTime->GetAccumulateDomainUsers(), (std::set<CvxwEData*>{readSum}));
    EXPECT_EQ(readValues->GetAccumulateRangeUsers(), (std::set<CvxwEData*>{readSum}));
    EXPECT_EQ(std::vector<int32_t>(readSum->m_AccumulateReferences, readSum->m_AccumulateReferences + 4),
              (std::vector<int32_t>{-1, -1, -1, -1}));
    // The live links stay where they were.
    EXPECT_EQ(time->GetAccumulateDomainUsers(), (std::set<CvxwEData*>{sum}));
    copy->m_BlockList->Clear();
    sum->SetAccumulateData(nullptr, nullptr);
}

TEST_F(RunTest, StoredIndexesThatNameNothingReportAndLeaveNoLink)
{
    CvxwEBlock* source = Add("Source");
    CvxwEBlock* user = Add("User");
    CvxwEData* time = Output(source, u"Time");
    CvxwEData* sum = Output(user, u"Sum");
    ASSERT_TRUE(time && sum);
    struct Case {
        int32_t references[4];
        size_t domainReports;
        size_t rangeReports;
    };
    const Case cases[] = {
        {{-1, -1, -1, -1}, 0, 0},
        {{7, 0, -1, 0}, 1, 0},          // no block 7
        {{0, 99, 0, 0}, 1, 0},          // block 0 has no data 99
        {{-5, 0, 0, -3}, 1, 1},         // negative indexes other than -1
        {{0, 0, 2147483647, 0}, 0, 1},  // the largest block index
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.references[0]) + "," + std::to_string(c.references[1]) + "," +
                     std::to_string(c.references[2]) + "," + std::to_string(c.references[3]));
        sum->SetAccumulateData(time, time);
        std::copy(std::begin(c.references), std::end(c.references), sum->m_AccumulateReferences);
        const std::vector<tq::wstring> before = Problems();
        EXPECT_EQ(sum->PostLoadFromStorage2(0, nullptr, kvxwStreamReading), S_OK);
        const std::vector<tq::wstring> after = Problems();
        const std::vector<tq::wstring> added(after.begin() + static_cast<long>(before.size()), after.end());
        EXPECT_EQ(Count(added, u"Serialization of domain data did not work"), c.domainReports);
        EXPECT_EQ(Count(added, u"Serialization of range data did not work"), c.rangeReports);
        // The links come from the stored indexes alone: the earlier ones are gone.
        const bool domainNamed = c.references[0] == 0 && c.references[1] == 0;
        const bool rangeNamed = c.references[2] == 0 && c.references[3] == 0;
        EXPECT_EQ(sum->m_AccumulateDataDomain, domainNamed ? time : nullptr);
        EXPECT_EQ(sum->m_AccumulateDataRange, rangeNamed ? time : nullptr);
        EXPECT_EQ(time->GetAccumulateDomainUsers().count(sum), domainNamed ? 1u : 0u);
        EXPECT_EQ(std::vector<int32_t>(sum->m_AccumulateReferences, sum->m_AccumulateReferences + 4),
                  (std::vector<int32_t>{-1, -1, -1, -1}));
    }
    sum->SetAccumulateData(nullptr, nullptr);
}

TEST_F(RunTest, ADomainThatEndsClearsTheLinksOfItsUsers)
{
    CtqComPtr<CvxwEData> user = Free(u"Sum");
    CtqComPtr<CvxwEData> range = Free(u"Values");
    CtqComPtr<CvxwEData> domain = Free(u"Time");
    ASSERT_TRUE(user && range && domain);
    user->SetAccumulateData(domain, range);
    range->SetAccumulateData(domain, nullptr);
    // The domain ends: cleaned up, out of its table and released.
    domain->Cleanup();
    area->m_SymbolTable->RemoveData(domain);
    domain = nullptr;
    EXPECT_EQ(user->m_AccumulateDataDomain, nullptr);
    EXPECT_EQ(range->m_AccumulateDataDomain, nullptr);
    IvxwEData* outDomain = nullptr;
    IvxwEData* outRange = nullptr;
    EXPECT_EQ(user->GetAccumulateData(&outDomain, &outRange), S_OK);
    EXPECT_EQ(outDomain, nullptr);
    ASSERT_TRUE(outRange);
    outRange->Release();
    Clear();
    EXPECT_EQ(user->Accumulate(nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(Asked(user).size(), 3u);
    // A user that ends leaves the set of its range.
    user->Cleanup();
    area->m_SymbolTable->RemoveData(user);
    user = nullptr;
    EXPECT_TRUE(range->GetAccumulateRangeUsers().empty());
}

TEST_F(RunTest, CleanupOfAUserGroupLetsItsLinksGoAndReleasesTheLogCopy)
{
    CvxwEBlock* block = Add("Source");
    CvxwEData* member = Output(block, u"Member");
    ASSERT_TRUE(member);
    CtqComPtr<CvxwEData> group = Free(u"Group");
    ASSERT_TRUE(group);
    ASSERT_EQ(group->SetIsUserDataGroup(1), S_OK);
    ASSERT_EQ(group->DoAddGroupedData(member, false, -1), S_OK);
    ASSERT_TRUE(group->ContainsGroupedData(member));

    CtqComPtr<CvxwEData> copy = Free(u"Copy");
    group->m_LogCopy = copy;
    CvxwEData* copyRaw = copy.get();
    copy = nullptr;
    Clear();
    group->Cleanup();
    EXPECT_FALSE(member->m_CleanupDone.load());
    EXPECT_TRUE(Asked(member).empty());
    EXPECT_FALSE(group->m_LogCopy);
    EXPECT_TRUE(group->m_GroupedData.empty());
    group = nullptr;
    (void)copyRaw;
    // The member no longer reaches the group that ended (ASan would see it).
    member->IncrementChangeCount();
    EXPECT_TRUE(member->m_ContainingGroups.empty());
}
