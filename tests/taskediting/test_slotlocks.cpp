// The block and blocklet operations of the task interface while another thread holds the task
// lock: each answers 0x80040101 and changes nothing.
#include <thread>

#include "slots.h"

using namespace taskediting;

namespace {

constexpr HRESULT kLockNotObtained = static_cast<HRESULT>(0x80040101);

// Holds the task lock on a thread of its own from construction to destruction.
class LockHolder {
public:
    explicit LockHolder(CvxwTask* task) : m_Task(task)
    {
        m_Thread = std::thread([this] {
            const bool held = m_Task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false);
            SetEvent(m_Held);
            WaitForSingleObject(m_Done, INFINITE);
            if (held)
                m_Task->DoModifyExit(0, 0, false);
        });
        WaitForSingleObject(m_Held, INFINITE);
    }
    ~LockHolder()
    {
        SetEvent(m_Done);
        m_Thread.join();
        CloseHandle(m_Held);
        CloseHandle(m_Done);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    CvxwTask* m_Task;
    HANDLE m_Held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE m_Done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread m_Thread;
};

}  // namespace

TEST_F(SlotTest, WithoutTheLockEveryEditAnswers0x80040101AndChangesNothing)
{
    const CtqComPtr<ItqStream> stream = StreamOf(a);
    const tqkit::Bytes written = tqkit::AllBytes(stream.get());
    const CtqComPtr<ItqStream> target = tqkit::NewStream();
    const struct {
        const char* name;
        std::function<HRESULT()> call;
    } rows[] = {
        {"25 SetCurrentBlock", [&] { return api().SetCurrentBlock(Api(a)); }},
        {"26 SetCurrentBlocklet", [&] { return api().SetCurrentBlocklet(nullptr); }},
        {"28 by 30 InsertBlockAfterCurrent",
         [&] {
             IvxwEBlock* made = nullptr;
             return api().InsertBlockAfterCurrent(&kFull, 0, TRUE, &made);
         }},
        {"31 DeleteBlock", [&] { return api().DeleteBlock(Api(b)); }},
        {"32 DeleteBlocklet", [&] { return api().DeleteBlocklet(nullptr); }},
        {"54 MarkBlockForExecution", [&] { return api().MarkBlockForExecution(Api(a)); }},
        {"106 InsertBlockFromStream",
         [&] {
             IvxwEBlock* made = nullptr;
             return api().InsertBlockFromStream(stream.get(), nullptr, &made);
         }},
        {"107 SetCurrentBlocklet2", [&] { return api().SetCurrentBlocklet2(Api(a), nullptr); }},
        {"166 WriteBlockForClipboard", [&] { return api().WriteBlockForClipboard(Api(b), target.get()); }},
        {"167 InsertBlockFromStream3",
         [&] {
             BYTE inserted = 7;
             const HRESULT hr = api().InsertBlockFromStream3(stream.get(), Api(a), nullptr, nullptr, &inserted);
             EXPECT_EQ(inserted, 0);
             return hr;
         }},
    };
    const size_t entries = Entries();
    const size_t told = EngineChangesFor(a);
    LockHolder holder(task.get());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), kLockNotObtained);
        EXPECT_EQ(Order(), (Order_{u"A", u"B", u"C"}));
        EXPECT_EQ(Current(), u"C");
        EXPECT_EQ(Entries(), entries);
        EXPECT_EQ(EngineChangesFor(a), told);
        EXPECT_EQ(a->m_ExecutionState.load(), 0u);
        EXPECT_TRUE(tqkit::AllBytes(target.get()).empty());
    }
    EXPECT_EQ(tqkit::AllBytes(stream.get()), written);
    EXPECT_TRUE(listener.Hints().empty());
}

