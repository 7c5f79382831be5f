// The insertion with the work-area check: a step that reads logged data, offered to a work area
// that processes live data, is inserted only where the person agrees to switch; every refusal
// inserts nothing and leaves the task lock, so that another thread gets it at once.
#include <thread>

#include "common.h"

#include <Task/Data/EData.h>
#include <Task/Elements/BlockList.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

using namespace taskstatus;

namespace {

tq::wstring Res(UINT id)
{
    return vxwLoadResourceString(id);
}

// Fills the first %1 and then the first %2 in a copy of the text: "%1, %2" with Page and Replay
// gives "Page, Replay". A mark that does not occur is passed over.
tq::wstring Replaced(tq::wstring text, const tq::wstring& first, const tq::wstring& second)
{
    for (const auto& [mark, by] : {std::pair<tq::wstring, tq::wstring>{u"%1", first}, {u"%2", second}}) {
        const size_t at = text.find(mark);
        if (at != tq::wstring::npos)
            text.replace(at, mark.size(), by);
    }
    return text;
}

// Supplies one data item marked as logged and one left as live, along with a probe that shows
// whether the task lock has been given back.
class WorkAreaCheckTest : public StatusTest {
protected:
    void SetUp() override
    {
        StatusTest::SetUp();
        CTQComObject<CvxwEData>* made = nullptr;
        ASSERT_EQ(CTQComObject<CvxwEData>::CreateInstance(&made), S_OK);
        logged = made;
        ASSERT_EQ(CTQComObject<CvxwEData>::CreateInstance(&made), S_OK);
        live = made;
        // An offline copy answers for the logged group it belongs to.
        logged->m_OfflineDataGroup = &listener;
    }
    void TearDown() override
    {
        // The test for null covers a SetUp that stopped at a failed assertion. The link to the
        // listener is cut while the data object is still held.
        if (logged)
            logged->m_OfflineDataGroup = nullptr;
        logged = nullptr;
        live = nullptr;
        StatusTest::TearDown();
    }
    static IvxwEData* Item(CvxwEData* data)
    {
        // This reference ends with the function, so the pointer handed back is borrowed: the
        // fixture's logged and live members have to hold the data objects while it is used.
        CtqComPtr<IvxwEData> item;
        data->GetUnknown()->QueryInterface(IID_IvxwEData, reinterpret_cast<void**>(&item));
        return item.get();
    }
    // Whether another thread gets the task lock without waiting.
    bool LockIsFree()
    {
        bool obtained = false;
        // The probe needs a thread of its own. Asked from the test's thread, a lock that thread
        // still held might be granted again and so go unnoticed.
        std::thread other([&] {
            obtained = task->DoModifyEnter(false, false, 0, false, false, true, 0, false);
            if (obtained)
                task->DoModifyExit(0, 0, false);
        });
        // Waiting for the thread makes its result readable here and keeps the captured variables
        // alive while it runs.
        other.join();
        return obtained;
    }
    CvxwWorkArea* Active() { return task->GetWorkAreaManager()->GetActiveWorkArea().get(); }
    size_t BlocksOf(CvxwWorkArea* workArea) { return workArea->m_BlockList->GetCount(); }

    CtqComPtr<CvxwEData> logged;
    CtqComPtr<CvxwEData> live;
};

}  // namespace

TEST_F(WorkAreaCheckTest, LoggedDataAsksForAWorkAreaThatProcessesIt)
{
    // Tells whether a second work area named Replay is made before the insertion is tried.
    enum Other { None, Replay };
    struct Case {
        const char* name;
        bool loggedItem;
        bool ask;
        bool site;
        int button;
        Other other;
        bool inCommand;
        HRESULT result;
        const char* message;  // "question", "busy" or null
        // Null stands for the name in resource 364, which the newly made work area bears.
        const char16_t* activeAfter;
    };
    // The first row has the person set to decline, so its success shows that nobody was asked. The
    // two rows with busy and in a command differ in the open transaction alone: without it the
    // switch is refused after the yes, with it the block goes into Replay.
    const Case cases[] = {
        {"live data needs no question", false, true, true, IDNO, Replay, false, S_OK, nullptr, u"Page"},
        {"logged data without asking", true, false, true, IDYES, Replay, false, S_FALSE, nullptr, u"Page"},
        {"without a server site", true, true, false, IDYES, Replay, false, S_FALSE, nullptr, u"Page"},
        {"declined", true, true, true, IDNO, Replay, false, S_FALSE, "question", u"Page"},
        {"agreed, the activation refused", true, true, true, IDYES, Replay, false, S_FALSE, "busy", u"Page"},
        {"agreed in a command", true, true, true, IDYES, Replay, true, S_OK, "question", u"Replay"},
        {"agreed, a work area made", true, true, true, IDYES, None, false, S_OK, "question", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        CvxwWorkAreaManager* manager = task->GetWorkAreaManager();
        if (c.other == Replay)
            manager->CreateWorkArea(u"Replay", u"", true);
        if (c.site) {
            tqhost::HostOptions options;
            options.messageBoxButton = c.button;
            Host(options);
        }
        // Page, block count and area count are taken after Replay is made and before the
        // insertion, so the later differences come from the insertion alone.
        CvxwWorkArea* page = Active();
        const size_t pageBlocks = BlocksOf(page);
        const size_t areas = manager->GetWorkAreaCount();
        if (c.inCommand) {
            ASSERT_EQ(api().StartTransaction3(INFINITE, nullptr, 1, 1, 0), S_OK);
        }
        // The count passed is 2 in every row, so in the live row the call also has to cope with a
        // null item.
        IvxwEData* items[] = {Item(live.get()), c.loggedItem ? Item(logged.get()) : nullptr};
        IvxwEBlock* made = nullptr;
        HRESULT inserted = E_UNEXPECTED;
        EXPECT_EQ(api().InsertBlockWithWorkAreaCheck(&taskediting::kFull, nullptr, 0, TRUE, items, 2, c.ask ? 1 : 0,
                                                     nullptr, nullptr, &made, &inserted),
                  c.result);
        // The transaction is closed before the lock is probed, since an open command would hold
        // it.
        if (c.inCommand) {
            EXPECT_EQ(api().EndTransaction(1), S_OK);
        }
        // The insertion's run takes the lock for its steps: it ends first.
        for (size_t i = 0; i < manager->GetWorkAreaCount(); ++i) {
            if (const auto page = manager->GetWorkArea(i)) {
                EXPECT_TRUE(page->GetExecutionEngine()->WaitForExecuteComplete(20000));
            }
        }
        EXPECT_TRUE(LockIsFree());
        EXPECT_TRUE(task->m_WorkAreaCheckItems.empty());

        const tq::wstring activeName = Active()->GetName();
        EXPECT_EQ(activeName, c.activeAfter ? tq::wstring(c.activeAfter) : Res(364));
        // One area more is expected only where none was prepared and the insertion succeeded.
        EXPECT_EQ(manager->GetWorkAreaCount(), areas + (c.other == None && c.result == S_OK ? 1 : 0));
        EXPECT_EQ(made != nullptr, c.result == S_OK);
        // If the active area changed, it must hold the new block alone, 0 + 1, and the old page
        // its former count. If not, the page has one more after S_OK and the same number after a
        // refusal.
        EXPECT_EQ(BlocksOf(Active()), (Active() == page ? pageBlocks : 0) + (c.result == S_OK ? 1 : 0));
        if (Active() != page) {
            EXPECT_EQ(BlocksOf(page), pageBlocks);
        }
        if (made)
            made->Release();

        BSTR captionText = nullptr;
        task->GetActiveStyleCaption(&captionText);
        const std::string caption = tq::ToUtf8(Take(captionText));
        // The question names the current page and the target: Replay where it exists, otherwise
        // the name the new area would get.
        const std::string question =
            "ShowMessageBox(style=0x24,caption=" + caption + ",text=" +
            tq::ToUtf8(Replaced(Res(363), u"Page", c.other == Replay ? tq::wstring(u"Replay") : Res(364))) + ")";
        const std::string busy = "ShowMessageBox(style=0x10,caption=" + caption + ",text=" + tq::ToUtf8(Res(432)) + ")";
        std::vector<std::string> expected;
        if (c.message)
            expected.push_back(question);
        // The refusal is shown after the person has agreed, so this row expects two boxes, the
        // question first.
        if (c.message && std::string(c.message) == "busy")
            expected.push_back(busy);
        // The whole list is compared, so rows without a message also prove that no box was shown.
        EXPECT_EQ(SiteCallsStarting("ShowMessageBox"), expected);
    }
}
