// The page through its interface: one table under three identities, its lookups, the undoable
// name, description and logged-data changes (one action and one hint, the hint sent with the
// page's lock free), the view flags, the refresh rate, the destructor's report of left clusters
// and the page's XML element.
#include <future>
#include <thread>

#include <objbase.h>
#include <oleauto.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Execution/ExecutionEngine.h>

#include <Utility/tqUtilities.h>
#include <Utility/vxwHelpers.h>

#include "../blockdata/common.h"
#include "kit/undo.h"

namespace {

using blocks::kFull;
using blocks::kSecond;

std::string Utf8(const tq::wstring& text)
{
    return tq::ToUtf8(text);
}

std::string Bstr(BSTR text)
{
    const std::string out = text ? tq::ToUtf8(tq::wstring(text, SysStringLen(text))) : std::string();
    SysFreeString(text);
    return out;
}

class WorkAreaTest : public blocks::BlockTest {
protected:
    IvxwWorkArea3* Api() { return static_cast<IvxwWorkArea3*>(area.get()); }
    // The hints that name this page as changed, for every page.
    size_t PageHints()
    {
        size_t n = 0;
        for (const auto& hint : listener.Hints())
            if (hint->m_Changed && hint->m_ForAllWorkAreas && tqIsSameComObject(hint->m_WorkArea, area->GetUnknown()))
                ++n;
        return n;
    }
    size_t Actions() { return task->GetUndoStack()->GetCount(); }
    // A logged group of the task's offline data manager (not made active anywhere).
    CtqComPtr<IvxwOfflineDataGroup> NewLog()
    {
        CtqComPtr<IvxwLoggedDataGroup> made;
        CtqComPtr<IvxwOfflineDataGroup> group;
        EXPECT_TRUE(Enter());
        EXPECT_EQ(task->GetOfflineDataManager()->CreateLoggedGroup(nullptr, nullptr, 0, &made), S_OK);
        Exit();
        if (made)
            made->QueryInterface(tq::uuidof<IvxwOfflineDataGroup>(), reinterpret_cast<void**>(&group));
        return group;
    }
    void TearDown() override
    {
        if (area)
            area->SetActiveLog(nullptr, nullptr);
        blocks::BlockTest::TearDown();
    }
};

TEST_F(WorkAreaTest, ThreeIdentitiesAnswerOneTableAndNullOutPointersAreRefused)
{
    void* first = nullptr;
    for (const IID* iid : {&tq::uuidof<IvxwWorkArea>(), &tq::uuidof<IvxwWorkArea2>(), &tq::uuidof<IvxwWorkArea3>()}) {
        void* got = nullptr;
        ASSERT_EQ(area->QueryInterface(*iid, &got), S_OK);
        static_cast<IUnknown*>(got)->Release();
        if (!first)
            first = got;
        EXPECT_EQ(got, first);
    }
    IvxwWorkArea3* api = Api();
    const HRESULT refused[] = {
        api->GetTask(nullptr),
        api->GetID(nullptr),
        api->GetName(nullptr),
        api->GetDescription(nullptr),
        api->GetActiveLog(nullptr),
        api->GetBlocks(&GUID_NULL, 0, nullptr, nullptr),
        api->FindData(nullptr, nullptr),
        api->GetEmptyList(0, 0, nullptr, nullptr),
        api->FindTool(&GUID_NULL, nullptr),
        api->FindBlock(&GUID_NULL, nullptr),
        api->SetViewInfo(nullptr),
        api->GetViewInfo(nullptr),
        api->GetSessionManager(nullptr),
        api->GetUIUpdateRate(nullptr),
    };
    for (size_t i = 0; i < sizeof refused / sizeof refused[0]; ++i)
        EXPECT_EQ(refused[i], E_POINTER) << "slot case " << i;
}

TEST_F(WorkAreaTest, LookupsAnswerTheTaskIdentityTextsAndMissingObjectsWithFalse)
{
    IvxwWorkArea3* api = Api();
    CtqComPtr<IUnknown> got;
    ASSERT_EQ(api->GetTask(&got), S_OK);
    EXPECT_TRUE(tqIsSameComObject(got, task->GetUnknown()));
    GUID id = GUID_NULL;
    EXPECT_EQ(api->GetID(&id), S_OK);
    EXPECT_TRUE(IsEqualGUID(id, area->GetID()));
    EXPECT_FALSE(IsEqualGUID(id, GUID_NULL));
    BSTR text = nullptr;
    EXPECT_EQ(api->GetName(&text), S_OK);
    EXPECT_EQ(Bstr(text), "Page");

    // Missing objects: S_FALSE with a null result.
    const GUID unknown = {0x1234, 0x5678, 0x9ABC, {1, 2, 3, 4, 5, 6, 7, 8}};
    IUnknown* found = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(api->FindBlock(&unknown, &found), S_FALSE);
    EXPECT_EQ(found, nullptr);
    found = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(api->FindTool(&unknown, &found), S_FALSE);
    EXPECT_EQ(found, nullptr);
    IvxwOfflineDataGroup* log = reinterpret_cast<IvxwOfflineDataGroup*>(1);
    EXPECT_EQ(api->GetActiveLog(&log), S_FALSE);
    EXPECT_EQ(log, nullptr);

    // A listed block is found by its id as its block interface.
    ASSERT_TRUE(Enter());
    CvxwEBlock* block = Append(kFull);
    Exit();
    ASSERT_EQ(api->FindBlock(&block->m_BlockID, &found), S_OK);
    CtqComPtr<IUnknown> held;
    held.Attach(found);
    EXPECT_TRUE(tqIsSameComObject(held, block->GetUnknown()));

    CtqComPtr<IUnknown> sessions;
    EXPECT_EQ(api->GetSessionManager(&sessions), S_OK);
    EXPECT_TRUE(sessions);
    IUnknown** items = reinterpret_cast<IUnknown**>(1);
    ULONG count = 7;
    EXPECT_EQ(api->GetEmptyList(1, 2, &items, &count), S_OK);
    EXPECT_EQ(items, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(WorkAreaTest, GetBlocksListsAllOrOneTypeInListOrderAndNullForNone)
{
    IvxwWorkArea3* api = Api();
    struct Case {
        const char* what;
        GUID type;
        std::vector<int> expected;  // indexes of the appended blocks
    };
    const GUID absent = {0xB10C00FF, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0, 0xFF}};
    auto check = [&](const Case& row, const std::vector<CvxwEBlock*>& made) {
        IUnknown** blocks = reinterpret_cast<IUnknown**>(1);
        ULONG count = 99;
        ASSERT_EQ(api->GetBlocks(&row.type, 0, &blocks, &count), S_OK) << row.what;
        ASSERT_EQ(count, row.expected.size()) << row.what;
        if (row.expected.empty()) {
            EXPECT_EQ(blocks, nullptr) << row.what;
            return;
        }
        for (ULONG i = 0; i < count; ++i) {
            EXPECT_TRUE(tqIsSameComObject(blocks[i], made[row.expected[i]]->GetUnknown())) << row.what << " " << i;
            // Each entry is the block interface itself.
            void* asBlock = nullptr;
            blocks[i]->QueryInterface(tq::uuidof<IvxwEBlock>(), &asBlock);
            EXPECT_EQ(asBlock, blocks[i]) << row.what;
            static_cast<IUnknown*>(asBlock)->Release();
            blocks[i]->Release();
        }
        CoTaskMemFree(blocks);
    };
    for (const Case& row : {Case{"all of an empty page", GUID_NULL, {}}, Case{"absent type on an empty page", absent, {}}})
        check(row, {});

    ASSERT_TRUE(Enter());
    const std::vector<CvxwEBlock*> made = {Append(kFull), Append(kSecond), Append(kFull)};
    Exit();
    for (const Case& row : {Case{"all", GUID_NULL, {0, 1, 2}}, Case{"first type", kFull, {0, 2}},
                            Case{"second type", kSecond, {1}}, Case{"absent type", absent, {}}})
        check(row, made);
    // The blocks stay the page's: gathering them re-parented nothing.
    for (CvxwEBlock* block : made)
        EXPECT_EQ(block->m_WorkArea, area.get());
    EXPECT_EQ(list->GetCount(), 3u);
}

TEST_F(WorkAreaTest, TextSettersRecordOneDoneActionAndOneHintAndUndoKeepsTheMark)
{
    struct Setter {
        const char* what;
        HRESULT (IvxwWorkArea3::*set)(LPCWSTR);
        HRESULT (IvxwWorkArea3::*get)(BSTR*);
    };
    for (const Setter& row : {Setter{"name", &IvxwWorkArea3::SetName, &IvxwWorkArea3::GetName},
                              Setter{"description", &IvxwWorkArea3::SetDescription, &IvxwWorkArea3::GetDescription}}) {
        IvxwWorkArea3* api = Api();
        area->m_NameCustomised = false;
        ASSERT_EQ((api->*row.set)(u"First"), S_OK);
        task->GetUndoStack()->Clear();
        listener.Clear();
        area->m_NameCustomised = false;

        // The same text: nothing recorded, nothing said.
        EXPECT_EQ((api->*row.set)(u"First"), S_OK) << row.what;
        EXPECT_EQ(Actions(), 0u) << row.what;
        EXPECT_EQ(PageHints(), 0u) << row.what;
        EXPECT_FALSE(area->m_NameCustomised) << row.what;

        // A new text: customised, one action already done, one hint.
        EXPECT_EQ((api->*row.set)(u"Second"), S_OK) << row.what;
        BSTR text = nullptr;
        (api->*row.get)(&text);
        EXPECT_EQ(Bstr(text), "Second") << row.what;
        EXPECT_TRUE(area->m_NameCustomised) << row.what;
        EXPECT_EQ(Actions(), 1u) << row.what;
        EXPECT_EQ(PageHints(), 1u) << row.what;
        EXPECT_EQ(task->m_Modified.load(), true) << row.what;

        // Undo restores the text and says so; the mark stays.
        listener.Clear();
        ASSERT_TRUE(tqkit::UndoInLock(*task));
        (api->*row.get)(&text);
        EXPECT_EQ(Bstr(text), "First") << row.what;
        EXPECT_EQ(PageHints(), 1u) << row.what;
        EXPECT_TRUE(area->m_NameCustomised) << row.what;
        ASSERT_TRUE(tqkit::UndoInLock(*task, true));
        (api->*row.get)(&text);
        EXPECT_EQ(Bstr(text), "Second") << row.what;
    }
}

TEST_F(WorkAreaTest, LoggedDataFlagComparesTheRawArgumentAndPicksTheFirstLog)
{
    IvxwWorkArea3* api = Api();
    struct Case {
        bool before;
        LONG argument;
        bool changed;
        HRESULT after;
    };
    const Case cases[] = {
        {false, 0, false, S_FALSE}, {false, 1, true, S_OK}, {true, 1, false, S_OK},
        {true, 5, true, S_OK},  // 5 is not the stored 1: a change that keeps the flag set
        {true, 0, true, S_FALSE},
    };
    for (const Case& row : cases) {
        area->m_ProcessesLoggedData = row.before;
        task->GetUndoStack()->Clear();
        listener.Clear();
        EXPECT_EQ(api->SetProcessesLoggedData(row.argument), S_OK);
        EXPECT_EQ(api->GetProcessesLoggedData(), row.after) << row.before << "," << row.argument;
        EXPECT_EQ(Actions(), row.changed ? 1u : 0u) << row.before << "," << row.argument;
        EXPECT_EQ(PageHints(), row.changed ? 1u : 0u) << row.before << "," << row.argument;
        // No logged group yet: turning it on leaves the page without an active log.
        EXPECT_FALSE(area->GetActiveLog());
    }

    // With logged groups the first becomes the active log; its hint comes before the page's and
    // both reach the listeners with the page's lock free.
    const CtqComPtr<IvxwOfflineDataGroup> first = NewLog();
    const CtqComPtr<IvxwOfflineDataGroup> second = NewLog();
    ASSERT_TRUE(first && second);
    area->m_ProcessesLoggedData = false;
    listener.Clear();
    std::vector<std::string> told;
    listener.m_Reaction = [&](CvxwUpdateHint* hint) {
        const bool free = std::async(std::launch::async, [&] {
                              const bool got = area->m_Lock.Lock(0);
                              if (got)
                                  area->m_Lock.Unlock();
                              return got;
                          }).get();
        told.push_back(std::string(tqIsSameComObject(hint->m_WorkArea, area->GetUnknown()) && hint->m_ForAllWorkAreas
                                       ? "page"
                                       : "other") +
                       (free ? "" : " (locked)"));
    };
    EXPECT_EQ(api->SetProcessesLoggedData(1), S_OK);
    listener.m_Reaction = nullptr;
    EXPECT_TRUE(tqIsSameComObject(area->GetActiveLog(), first));
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), "page");
    for (const std::string& line : told)
        EXPECT_EQ(line.find("locked"), std::string::npos) << line;

    // Undo turns it off and keeps the log; redo with a log present changes no log.
    ASSERT_TRUE(tqkit::UndoInLock(*task));
    EXPECT_EQ(api->GetProcessesLoggedData(), S_FALSE);
    ASSERT_TRUE(tqkit::UndoInLock(*task, true));
    EXPECT_EQ(api->GetProcessesLoggedData(), S_OK);
    EXPECT_TRUE(tqIsSameComObject(area->GetActiveLog(), first));
}

TEST_F(WorkAreaTest, ViewUpdateFlagsAsATable)
{
    IvxwWorkArea3* api = Api();
    struct Case {
        const ULONG* viewsOff;
        const ULONG* skip;
        ULONG gotViewsOff;
        ULONG gotSkip;
        HRESULT answer;
    };
    const ULONG zero = 0, one = 1, seven = 7;
    const Case cases[] = {
        {nullptr, nullptr, 0, 0, S_FALSE},  // the constructed state: views on, no skip
        {&one, nullptr, 1, 0, S_OK},       // views off
        {&zero, nullptr, 0, 0, S_FALSE},
        {nullptr, &seven, 0, 1, S_OK},     // skipped for the pass even with views on
        {&seven, nullptr, 1, 1, S_OK},
        {&zero, &zero, 0, 0, S_FALSE},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& row = cases[i];
        EXPECT_EQ(api->SetViewUpdateFlags(row.viewsOff, row.skip), S_OK);
        ULONG viewsOff = 99, skip = 99;
        EXPECT_EQ(api->GetViewUpdateFlags(&viewsOff, &skip), row.answer) << i;
        EXPECT_EQ(viewsOff, row.gotViewsOff) << i;
        EXPECT_EQ(skip, row.gotSkip) << i;
        EXPECT_EQ(api->GetViewUpdateFlags(nullptr, nullptr), row.answer) << i;
    }

    // The view record goes in and out as it is.
    const vxwWorkAreaViewInfo view{{0x067DCDFF, 0x0914, 0x4C39, {0x9D, 0x95, 0x29, 0x2C, 0x40, 0xC7, 0x8B, 0xCA}}, 3};
    EXPECT_EQ(api->SetViewInfo(&view), S_OK);
    vxwWorkAreaViewInfo back{};
    EXPECT_EQ(api->GetViewInfo(&back), S_OK);
    EXPECT_TRUE(IsEqualGUID(back.ViewID, view.ViewID));
    EXPECT_EQ(back.CreateReason, 3u);

    // A refresh rate of 0 is refused and changes nothing.
    EXPECT_EQ(api->SetUIUpdateRate(40), S_OK);
    EXPECT_EQ(api->SetUIUpdateRate(0), E_INVALIDARG);
    ULONG rate = 0;
    EXPECT_EQ(api->GetUIUpdateRate(&rate), S_OK);
    EXPECT_EQ(rate, 40u);

    // The creation flag is only stored and told.
    EXPECT_EQ(api->HasCreationFlag(), S_FALSE);
    area->m_CreationFlag = true;
    EXPECT_EQ(api->HasCreationFlag(), S_OK);
    area->m_CreationFlag = false;
}

TEST_F(WorkAreaTest, XmlElementIsExactWithEscapedTextsAndTheActiveLogOnlyWhenThereIsOne)
{
    area->m_Name = u"a<b>c'd&e/f";
    area->m_Description = u"plain";
    const std::string head = "<WorkArea>\n<ID>" + Utf8(tqStringFromGuid(area->GetID())) +
                             "</ID>\n<Name>a&lt;b&gt;c&apos;d&amp;e&#8260;f</Name>\n<Description>plain</Description>\n";
    tq::wstring out;
    area->WriteXml(out);
    EXPECT_EQ(Utf8(out), head + "<ProcessesLoggedData>False</ProcessesLoggedData>\n<Steps>\n</Steps>\n</WorkArea>\n");

    const CtqComPtr<IvxwOfflineDataGroup> log = NewLog();
    ASSERT_TRUE(log);
    area->m_ProcessesLoggedData = true;
    area->SetActiveLog(log.get(), nullptr);
    const std::string logName = Utf8(vxwXmlEscape(CvxwOfflineDataGroup::FromUnknown(log)->GetName()));
    out.clear();
    area->WriteXml(out);
    EXPECT_EQ(Utf8(out), head + "<ProcessesLoggedData>True</ProcessesLoggedData>\n<ActiveLog>" + logName +
                             "</ActiveLog>\n<Steps>\n</Steps>\n</WorkArea>\n");

    // Each block writes its own step between the two literals, in list order.
    ASSERT_TRUE(Enter());
    CvxwEBlock* a = Append(kFull);
    CvxwEBlock* b = Append(kSecond);
    tq::wstring steps;
    a->WriteXml(steps);
    b->WriteXml(steps);
    out.clear();
    area->WriteXml(out);
    Exit();
    const std::string text = Utf8(out);
    EXPECT_NE(text.find("<Steps>\n" + Utf8(steps) + "</Steps>\n</WorkArea>\n"), std::string::npos) << text;
}

TEST_F(WorkAreaTest, DestroyingAPageWithClustersLeftReportsThem)
{
    // A page of the task outside its manager, released by the test; the leak checker sees the
    // left record freed.
    for (bool leaveCluster : {false, true}) {
        CTQComObject<CvxwWorkArea>* made = nullptr;
        ASSERT_EQ(CTQComObject<CvxwWorkArea>::CreateInstance(&made), S_OK);
        CtqComPtr<CTQComObject<CvxwWorkArea>> page(made);
        page->Init(task.get(), u"Other", u"", false);
        if (leaveCluster)
            page->m_ExecutionClusters.push_back(new CvxwExecutionCluster());
        page = nullptr;
        EXPECT_EQ(Reported(u"Not all execution clusters were cleaned up."), leaveCluster);
    }
}

// The page's data: its blocks' outputs in list order or reversed, and the active log's only when
// asked for.
class WorkAreaDataTest : public blockdata::BlockDataTest {
protected:
    void TearDown() override
    {
        if (area)
            Choose(nullptr);
        blockdata::BlockDataTest::TearDown();
    }
    // The active log changed as the task's editing does, under the task lock; choosing a log
    // re-arms the idle engine's playback, which these tests do not run.
    void Choose(IvxwOfflineDataGroup* log)
    {
        ASSERT_TRUE(Enter());
        area->SetActiveLog(log, nullptr);
        area->GetExecutionEngine()->ClearExecuteReasons();
        task->DoModifyExit(0, 0, false);
    }
    std::vector<std::string> Found(const vxwDataQueryInfo* query)
    {
        std::vector<std::string> names;
        CtqComPtr<IvxwEnumData> found;
        EXPECT_EQ(static_cast<IvxwWorkArea3*>(area.get())->FindData(query, &found), S_OK);
        if (!found)
            return names;
        ULONG count = 0;
        found->GetCount(&count);
        for (ULONG i = 0; i < count; ++i) {
            IvxwEData* item = nullptr;
            ULONG fetched = 0;
            if (found->Next(1, &item, &fetched) != S_OK || !item)
                break;
            const CtqComPtr<CvxwEData> data = CvxwEData::FromUnknown(item);
            names.push_back(data ? tq::ToUtf8(data->GetDisplayName()) : "?");
            item->Release();
        }
        return names;
    }
};

TEST_F(WorkAreaDataTest, FindDataFollowsTheReverseAndActiveLogFlags)
{
    // The log first: a new log takes in the data the page has then.
    CtqComPtr<IvxwLoggedDataGroup> made;
    ASSERT_EQ(task->GetOfflineDataManager()->CreateLoggedGroup(nullptr, nullptr, 0, &made), S_OK);
    CtqComPtr<IvxwOfflineDataGroup> log;
    made->QueryInterface(tq::uuidof<IvxwOfflineDataGroup>(), reinterpret_cast<void**>(&log));
    BSTR name = SysAllocString(u"L1");
    CtqComPtr<IvxwData> logged;
    EXPECT_EQ(static_cast<CvxwLoggedDataGroup*>(CvxwOfflineDataGroup::FromUnknown(log).get())
                  ->CreateData(&datakit::kTypeA, name, nullptr, &logged),
              S_OK);
    SysFreeString(name);
    CvxwEBlock* first = Append();
    CvxwEBlock* second = Append();
    ASSERT_TRUE(Output(first, u"A1"));
    ASSERT_TRUE(Output(second, u"B1"));

    const std::vector<std::string> blocks = Found(nullptr);
    ASSERT_EQ(blocks.size(), 2u);
    struct Case {
        uint32_t reverse;
        uint32_t includeLog;
        bool withLog;
        std::vector<std::string> expected;
    };
    const std::string a = blocks[0], b = blocks[1], l = "L1";
    const Case cases[] = {
        {0, 0, false, {a, b}}, {1, 0, false, {b, a}}, {0, 1, false, {a, b}},
        {0, 0, true, {a, b}},  {0, 1, true, {a, b, l}}, {1, 1, true, {b, a, l}},
    };
    for (const Case& row : cases) {
        Choose(row.withLog ? log.get() : nullptr);
        vxwDataQueryInfo query;
        query.searchWorkAreaFirst = row.reverse;
        query.field68 = row.includeLog;
        std::vector<std::string> got = Found(&query);
        for (std::string& entry : got)
            if (entry.find("L1") != std::string::npos)
                entry = l;
        EXPECT_EQ(got, row.expected) << row.reverse << row.includeLog << row.withLog;
    }
}

}  // namespace
