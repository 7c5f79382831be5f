// Reading, writing, committing, reverting and resetting a task through its interface chain: what a
// run in progress does to them, the document name, and what the host hears.
#include "common.h"

#include <algorithm>

#include <Task/Core/Language.h>

namespace {

using taskrequests::RequestTest;

constexpr GUID kView = tq::MakeGuid("7B1E2C3D-4A5F-4E61-9283-A4B5C6D7E8F9");

class Persistence : public RequestTest {
protected:
    // The host's change notices that carry the read's flags (the load tells the host of its own
    // changes on its way).
    static std::vector<DWORD> ReadNotices()
    {
        std::vector<DWORD> out;
        for (DWORD flags : tqhost::ChangeFlags())
            if ((flags & 0xE10u) == 0xE10u)
                out.push_back(flags);
        return out;
    }
};

tq::wstring Text(BSTR text)
{
    tq::wstring out = text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
    SysFreeString(text);
    return out;
}

TEST_F(Persistence, ReadDuringAContinuousRunStopsItLoadsAndStartsItAgain)
{
    GiveSite();
    CtqComPtr<CtqMemoryStream> saved = SavedTask();
    engine.StartContinuousRun();
    engine.ClearRequests();
    tqkit::ClearCalls();

    BSTR name = SysAllocString(u"Loaded.vxt");
    EXPECT_EQ(chain->Read(saved, name), S_OK);
    SysFreeString(name);
    EXPECT_EQ(engine.StopFlagSets(), 1u);
    EXPECT_EQ(engine.ContinuousMarks(), 1u) << "continuous execution is asked for again";
    EXPECT_EQ(engine.Requests(), (std::vector<DWORD>{2u, 4u})) << "the restart's run, then the load's exit";
    EXPECT_EQ(task->m_DocumentName, u"Loaded.vxt");
    EXPECT_TRUE(task->m_Loaded);
    EXPECT_EQ(ReadNotices(), (std::vector<DWORD>{0xE10u}));
    const auto named = HintsWhere([](CvxwUpdateHint& h) { return h.m_DocumentNameChanged; });
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0]->m_DocumentName, u"Loaded.vxt");
}

TEST_F(Persistence, ReadWithoutARunStartsNone)
{
    CtqComPtr<CtqMemoryStream> saved = SavedTask();
    engine.ClearRequests();
    EXPECT_EQ(chain->Read(saved, nullptr), S_OK);
    EXPECT_EQ(engine.StopFlagSets(), 0u);
    EXPECT_EQ(engine.ContinuousMarks(), 0u);
    EXPECT_TRUE(HintsWhere([](CvxwUpdateHint& h) { return h.m_DocumentNameChanged; }).empty())
        << "the name stayed empty";
}

TEST_F(Persistence, AFailedReadKeepsTheDocumentNameAndStillTellsTheHost)
{
    GiveSite();
    task->m_DocumentName = u"Before.vxt";
    CtqComPtr<CtqMemoryStream> junk;
    junk.Attach(tqCreateMemoryStream(false));
    const char bytes[] = "not a task stream at all";
    ASSERT_EQ(junk->Write(bytes, sizeof bytes, nullptr), S_OK);
    tqkit::ClearCalls();

    BSTR name = SysAllocString(u"After.vxt");
    const HRESULT read = chain->Read(junk, name);
    SysFreeString(name);
    EXPECT_TRUE(FAILED(read));
    EXPECT_EQ(task->m_DocumentName, u"Before.vxt");
    EXPECT_FALSE(task->m_Loaded);
    EXPECT_EQ(ReadNotices(), (std::vector<DWORD>{0xE10u})) << "told after the failed load as well";
    EXPECT_TRUE(HintsWhere([](CvxwUpdateHint& h) { return h.m_DocumentNameChanged; }).empty());
    EXPECT_FALSE(task->IsLocked());
    EXPECT_EQ(chain->Read(nullptr, nullptr), E_POINTER);
}

TEST_F(Persistence, ReadHandsTheHostTheLoadedPagesViewOnceAndClearsIt)
{
    GiveSite();
    CtqComPtr<CtqMemoryStream> saved = SavedTask();
    pendingView = kView;
    pendingViewValue = 3;
    tqkit::ClearCalls();
    ASSERT_EQ(chain->Read(saved, nullptr), S_OK);
    const std::string view = "{7B1E2C3D-4A5F-4E61-9283-A4B5C6D7E8F9}";
    const std::string setting = std::to_string(task->m_ViewToolbarSetting);
    std::vector<std::string> calls = tqkit::CallsOf("site");
    ASSERT_GE(calls.size(), 2u);
    calls.erase(calls.begin(), calls.end() - 2);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "NotifyTaskChanged(flags=0xe10,view=" + view + ",value=3)",
                         "SetViewToolbar(" + setting + "," + view + ",3)",
                     }));
    {
        CtqSingleLock lock(area->m_Lock);
        EXPECT_TRUE(IsEqualGUID(area->m_PendingViewId, GUID_NULL));
        EXPECT_EQ(area->m_PendingViewValue, 0u);
    }
    // Nothing pending: a zeroed view and 0.
    pendingView = GUID_NULL;
    pendingViewValue = 0;
    tqkit::ClearCalls();
    ASSERT_EQ(chain->Read(saved, nullptr), S_OK);
    calls = tqkit::CallsOf("site");
    ASSERT_GE(calls.size(), 2u);
    calls.erase(calls.begin(), calls.end() - 2);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "NotifyTaskChanged(flags=0xe10,view=0,value=0)",
                         "SetViewToolbar(" + setting + ",0,0)",
                     }));
}

TEST_F(Persistence, WriteTakesTheNameAndLeavesTheLock)
{
    CtqComPtr<CtqMemoryStream> target;
    target.Attach(tqCreateMemoryStream(false));
    BSTR name = SysAllocString(u"Saved.vxt");
    EXPECT_EQ(chain->Write2(target, name, 0), S_OK);
    SysFreeString(name);
    EXPECT_EQ(task->m_DocumentName, u"Saved.vxt");
    EXPECT_FALSE(task->IsLocked());
    EXPECT_EQ(chain->Write(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(chain->Write2(nullptr, nullptr, 0), E_POINTER);
}

TEST_F(Persistence, CommitDuringAContinuousRunStopsItCommitsAndDoesNotRestartIt)
{
    task->m_Modified = true;
    engine.StartContinuousRun();
    Monitor().Clear();
    EXPECT_EQ(chain->Commit(1, 0), S_OK);
    EXPECT_EQ(engine.StopFlagSets(), 1u);
    EXPECT_FALSE(engine.IsExecuting());
    EXPECT_EQ(engine.ContinuousMarks(), 0u);
    EXPECT_FALSE(task->IsLocked());
    const std::vector<tq::wstring> lines = Reports();
    const auto has = [&](const char16_t* text) {
        return std::find(lines.begin(), lines.end(), tq::wstring(text)) != lines.end();
    };
    EXPECT_TRUE(has(u"Entering Commit"));
    EXPECT_TRUE(has(u"Commit Succeeded"));
    EXPECT_FALSE(has(u"Commit Failed"));

    // Reverting reads the committed copy back and leaves the engine stopped.
    engine.StartContinuousRun();
    EXPECT_EQ(chain->Revert(), S_OK);
    EXPECT_EQ(engine.StopFlagSets(), 2u);
    EXPECT_EQ(engine.ContinuousMarks(), 0u);
    EXPECT_FALSE(task->IsLocked());
}

TEST_F(Persistence, TwoResetsGiveConsecutiveNamesAndTellTheHostOnceEach)
{
    GiveSite();
    tqkit::ClearCalls();
    const tq::wstring prefix = vxwLoadResourceString(118) + u" ";
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 2; ++i) {
        listener.Clear();
        EXPECT_EQ(chain->ResetTask(), S_OK);
        const tq::wstring name = TaskName();
        ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0) << tq::ToUtf8(name);
        numbers.push_back(static_cast<uint32_t>(std::stoul(tq::ToUtf8(name.substr(prefix.size())))));
        EXPECT_EQ(HintsWhere([](CvxwUpdateHint& h) { return h.m_TaskReplaced && h.m_ForAllWorkAreas; }).size(), 1u);
    }
    EXPECT_EQ(numbers[1], numbers[0] + 1);
    EXPECT_EQ(tqhost::ChangeFlags(), (std::vector<DWORD>{1552u | 0x800u, 1552u | 0x800u}));
    EXPECT_EQ(chain->ResetTaskOld(), S_OK);
    EXPECT_EQ(tqhost::ChangeFlags().size(), 3u);
    EXPECT_FALSE(task->IsLocked());
}

TEST_F(Persistence, ExportXmlAnswersNotImplementedWithAStringTheCallerFrees)
{
    BSTR xml = nullptr;
    EXPECT_EQ(chain->ExportXml(&xml), E_NOTIMPL);
    ASSERT_NE(xml, nullptr);
    EXPECT_GT(SysStringLen(xml), 0u);
    EXPECT_FALSE(Text(xml).empty());
    EXPECT_FALSE(task->IsLocked());
    EXPECT_EQ(chain->ExportXml(nullptr), E_POINTER);
}

}  // namespace

TEST_F(Persistence, ATaskSavedInItsTextStateOpensInIt)
{
    BSTR text = SysAllocString(u"Read only");
    ASSERT_EQ(chain->SetStateText(text, 1), S_OK);
    CtqComPtr<CtqMemoryStream> saved = SavedTask();
    EXPECT_EQ(chain->ClearStateText(text), S_OK);
    SysFreeString(text);
    ULONG flags = 0;
    ASSERT_EQ(chain->GetStateFlags(&flags), S_OK);
    ASSERT_EQ(flags, 1u);

    ASSERT_EQ(chain->Read(saved, nullptr), S_OK);
    ASSERT_EQ(chain->GetStateFlags(&flags), S_OK);
    EXPECT_EQ(flags, 0x104u);
    EXPECT_EQ(chain->HasStateText(), S_OK);
    EXPECT_EQ(chain->CanModifyTask(), S_FALSE);
}
