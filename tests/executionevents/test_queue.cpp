// The task's logged-event queue through the task interface: reading from position 0, empty reads,
// numbering across the queues of two tasks, the hint after a change given without the queue's
// lock, and the version test of stream readers.
#include <thread>

#include <tqstream/tqtypedstream.h>

#include "common.h"

namespace executionevents {
namespace {

TEST_F(EventTest, ACallerAtPositionZeroGetsEverythingOnceThenNothing)
{
    // An empty queue: a null array and count 0, the reset flag for position 0.
    Read empty = ReadEvents(chain, 0);
    EXPECT_TRUE(empty.nullArray);
    EXPECT_TRUE(empty.sequence.empty());
    EXPECT_EQ(empty.reset, 1u);
    EXPECT_EQ(empty.position, 0u);

    std::vector<ULONG> pushed;
    for (int i = 0; i < 3; ++i) {
        auto event = NewLoggedEvent();
        ASSERT_EQ(chain->PushLoggedEvent(nullptr, event->GetUnknown()), S_OK);
        pushed.push_back(event->m_ID);
    }
    Read first = ReadEvents(chain, 0);
    EXPECT_EQ(first.reset, 1u);
    EXPECT_EQ(first.sequence, pushed);
    EXPECT_EQ(first.position, 3u);
    // Nothing new: count 0, a null array, the same position, continuity kept.
    Read again = ReadEvents(chain, first.position);
    EXPECT_TRUE(again.nullArray);
    EXPECT_TRUE(again.sequence.empty());
    EXPECT_EQ(again.reset, 0u);
    EXPECT_EQ(again.position, 3u);
    // A position beyond the queue lost continuity: everything again.
    Read ahead = ReadEvents(chain, 9);
    EXPECT_EQ(ahead.reset, 1u);
    EXPECT_EQ(ahead.sequence, pushed);
    EXPECT_EQ(ahead.position, 3u);
}

TEST_F(EventTest, SequenceNumbersIncreaseAcrossTheQueuesOfAllTasksInPushOrder)
{
    CtqComPtr<CTQComObject<CvxwTask>> other = tqCreateObject<CvxwTask>();
    other->Release();
    IvxwTask12* otherChain = nullptr;
    ASSERT_EQ(other->GetUnknown()->QueryInterface(tq::uuidof<IvxwTask12>(), reinterpret_cast<void**>(&otherChain)),
              S_OK);
    std::vector<ULONG> order;
    for (int i = 0; i < 6; ++i) {
        auto event = NewLoggedEvent();
        ASSERT_EQ((i % 3 ? otherChain : chain)->PushLoggedEvent(nullptr, event->GetUnknown()), S_OK);
        order.push_back(event->m_ID);
    }
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_EQ(order[i], order[i - 1] + 1);
    EXPECT_EQ(ReadEvents(otherChain, 0).sequence, (std::vector<ULONG>{order[1], order[2], order[4], order[5]}));
    EXPECT_EQ(ReadEvents(chain, 0).sequence, (std::vector<ULONG>{order[0], order[3]}));
    otherChain->Release();
}

TEST_F(EventTest, EveryChangeIsAnnouncedAfterTheQueueLetGoOfItsLock)
{
    // Told on the pushing thread; another thread reads the queue meanwhile, which would wait for
    // good if the lock were still held.
    std::vector<ULONG> countsSeen;
    listener.m_Reaction = [&](CvxwUpdateHint* hint) {
        if (!hint->m_LoggedEventsChanged)
            return;
        ULONG count = 0;
        std::thread reader([&] { EXPECT_EQ(chain->GetLoggedEventCount(&count), S_OK); });
        reader.join();
        countsSeen.push_back(count);
    };
    listener.Clear();
    auto a = NewLoggedEvent(), b = NewLoggedEvent();
    ASSERT_EQ(chain->PushLoggedEvent(nullptr, a->GetUnknown()), S_OK);
    ASSERT_EQ(chain->PushLoggedEvent(nullptr, b->GetUnknown()), S_OK);
    ASSERT_EQ(chain->SetLoggedEventCapacity(1), S_OK);  // drops one
    ASSERT_EQ(chain->SetLoggedEventCapacity(5), S_OK);  // drops none: no hint
    ASSERT_EQ(chain->ClearLoggedEvents(), S_OK);
    ASSERT_EQ(chain->ClearLoggedEvents(), S_OK);  // nothing removed: no hint
    EXPECT_EQ(countsSeen, (std::vector<ULONG>{1, 2, 1, 0}));
    listener.m_Reaction = nullptr;
}

TEST_F(EventTest, LogEventQueuesAMessageOfItsOwn)
{
    BSTR message = SysAllocString(u"Probe lost");
    BSTR source = SysAllocString(u"Probe");
    ASSERT_EQ(chain->LogEvent(nullptr, 2, message, source), S_OK);
    SysFreeString(message);
    SysFreeString(source);
    ULONG next = 0, reset = 0, count = 0;
    IUnknown** events = nullptr;
    ASSERT_EQ(chain->GetLoggedEvents(&next, &reset, &events, &count), S_OK);
    ASSERT_EQ(count, 1u);
    CtqComPtr<IvxwLoggedEvent> event;
    ASSERT_EQ(events[0]->QueryInterface(tq::uuidof<IvxwLoggedEvent>(), reinterpret_cast<void**>(&event)), S_OK);
    BSTR text = nullptr;
    ULONG kind = 0;
    EXPECT_EQ(event->GetMessage(&text), S_OK);
    EXPECT_EQ(tq::wstring(text ? text : u""), tq::wstring(u"Probe lost"));
    EXPECT_EQ(event->GetKind(&kind), S_OK);
    EXPECT_EQ(kind, 2u);
    SysFreeString(text);
    events[0]->Release();
    CoTaskMemFree(events);
}

TEST(PackageVersion, ComparesMajorThenMinorThenBuild)
{
    // A reader holds the version its stream's header was written with.
    CtqStreamBase::SetStreamVersion(7, 2, 30);
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, kvxwStreamWriting);
    }
    CtqStreamBase::SetStreamVersion(0, 0, 0);
    CtqStreamBase::RewindAll(root);
    CvxwInStream in(root, nullptr, kvxwStreamReading);
    const struct {
        uint32_t major, minor, build;
        bool atLeast;
    } rows[] = {{7, 2, 30, true}, {7, 2, 29, true}, {7, 2, 31, false}, {7, 1, 99, true}, {7, 3, 0, false},
                {6, 9, 99, true}, {8, 0, 0, false}, {0, 0, 0, true},   {0x80000000u, 0, 0, false}};
    for (const auto& row : rows)
        EXPECT_EQ(PackageVersionIsAtLeast(in, row.major, row.minor, row.build), row.atLeast)
            << row.major << "." << row.minor << "." << row.build;
}

}  // namespace
}  // namespace executionevents
