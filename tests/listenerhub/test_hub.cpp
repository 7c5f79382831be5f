// The listener hub on its own and in a real task: registration, the run's notifications, companion
// hints, a companion that cannot be made, and the task interface's listener operations.
#include <atomic>
#include <cstdlib>
#include <new>

#include <PluginInterface/vxwTaskInterfaces.h>

#include "common.h"

// The next allocation of exactly this size fails once (0: none); see failalloc.cpp.
extern std::atomic<size_t> g_FailAllocationOfSize;

namespace listenerhub {
namespace {

using HubTest = blocks::BlockTest;

// A Listener starts with one reference of its own and its Release deletes nothing, so objects on
// the stack can be registered, and a count of 1 means that no hub holds them any more.
ULONG Refs(Listener& l)
{
    return l.m_Refs.load();
}

TEST(ListenerHub, AddingTwiceAndRemovingOnceLeavesNone)
{
    // The level decides which interfaces QueryInterface answers, so the three rounds cover a
    // listener known only for hints, one with the first task interface and one with both.
    for (int level : {0, 1, 2}) {
        CvxwListenerHub hub;
        Listener l("l", level);
        hub.AddListener(l.Unknown());
        hub.AddListener(l.Unknown());
        EXPECT_EQ(hub.GetListenerCount(), 1u) << level;
        hub.RemoveListener(l.Unknown());
        EXPECT_EQ(hub.GetListenerCount(), 0u) << level;
        // Not held anywhere any more, in none of the lists.
        EXPECT_EQ(Refs(l), 1u) << level;
        hub.NotifyTaskExecuted(0, 1);
        // Which counter a run raises depends on the level, so the sum catches a call through
        // either interface.
        EXPECT_EQ(l.m_Executed.load() + l.m_Executed2.load(), 0) << level;
        // Removing a listener that is already gone, and adding or removing null, must leave the
        // count at 0.
        hub.RemoveListener(l.Unknown());
        hub.AddListener(nullptr);
        hub.RemoveListener(nullptr);
        EXPECT_EQ(hub.GetListenerCount(), 0u);
    }
}

TEST(ListenerHub, RunNotificationsGoToTheSecondInterfacesFirstAndOnlyThere)
{
    Log log;
    Listener a1("a1", 1, &log), b2("b2", 2, &log), c0("c0", 0, &log), d1("d1", 1, &log), e2("e2", 2, &log);
    CvxwListenerHub hub;
    // The levels are mixed on purpose: grouping by interface then gives another order than
    // registration does.
    for (Listener* l : {&a1, &b2, &c0, &d1, &e2})
        hub.AddListener(l->Unknown());
    // The log writes decimal, so 0x44 appears as 68. The second call passes the largest 32-bit
    // cluster, which must arrive unsigned as 4294967295. c0 answers neither task interface and is
    // missing from both runs.
    hub.NotifyTaskExecuted(7, 0x44);
    hub.NotifyTaskExecuted(0xFFFFFFFF, 2);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"b2.executed2(7,68)", "e2.executed2(7,68)", "a1.executed(68)",
                                                      "d1.executed(68)", "b2.executed2(4294967295,2)",
                                                      "e2.executed2(4294967295,2)", "a1.executed(2)", "d1.executed(2)"}));
    // b2 also answers the first interface, so a hub that told it through both would raise this
    // counter.
    EXPECT_EQ(b2.m_Executed.load(), 0);
    // Hints reach every listener, in registration order.
    auto hint = Marked();
    log.lines.clear();
    hub.NotifyListeners(hint);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"a1.hint", "b2.hint", "c0.hint", "d1.hint", "e2.hint"}));
    hub.Clear();
    for (Listener* l : {&a1, &b2, &c0, &d1, &e2})
        EXPECT_EQ(Refs(*l), 1u);
}

TEST(ListenerHub, AListenerRemovingItselfIsStillToldTheRestOfTheNotificationOnly)
{
    Log log;
    Listener first("first", 2, &log), self("self", 2, &log), last("last", 1, &log), late("late", 0, &log);
    CvxwListenerHub hub;
    // This changes the registrations in the middle of a notification: self and first leave, late
    // joins. The running notification must still reach last and must not reach late, so it follows
    // the listeners as they stood when it began.
    self.m_OnHint = [&](IvxwUpdateHint*) {
        hub.RemoveListener(self.Unknown());
        hub.RemoveListener(first.Unknown());
        hub.AddListener(late.Unknown());
    };
    for (Listener* l : {&first, &self, &last})
        hub.AddListener(l->Unknown());
    hub.NotifyListeners(Marked());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"first.hint", "self.hint", "last.hint"}));
    log.lines.clear();
    // Now only last and late are registered. The run notification adds one line, since last has
    // level 1 and late, at level 0, is told of hints alone.
    hub.NotifyListeners(Marked());
    hub.NotifyTaskExecuted(1, 1);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"last.hint", "late.hint", "last.executed(1)"}));
    // Its last reference was the hub's copy for that notification; it is gone.
    EXPECT_EQ(Refs(self), 1u);
    hub.Clear();
}

// A listener that reads only the first changed element of a hint of three is told of the other two
// in companions of one element each, right after, and so is every later listener.
TEST_F(HubTest, AListenerReadingTheFirstChangedElementGetsACompanionPerFurtherElement)
{
    std::vector<CvxwEBlock*> blocks = {Append(), Append(), Append()};
    // The same steps run once for the changed elements and once for the changed data elements,
    // which the hint keeps in separate lists.
    for (const bool data : {false, true}) {
        auto hint = Marked();
        for (CvxwEBlock* b : blocks)
            data ? hint->SetDataElement(b->GetElementIdentity()) : hint->SetElement(b->GetElementIdentity());
        hint->m_WorkArea = area->GetUnknown();
        // The elements are noted in the order the hint stores them, because companion i must carry
        // all[i].
        std::vector<IvxwBase*> all;
        for (const auto& e : data ? hint->m_ChangedDataElements : hint->m_ChangedElements)
            all.push_back(e.get());
        ASSERT_EQ(all.size(), 3u);

        Listener asks("asks", 2), later("later", 0);
        // Reading just the first element is what makes the hub send companions. later reads
        // nothing and still gets them, because asks before it did.
        asks.m_OnHint = [&](IvxwUpdateHint* told) {
            CtqComPtr<IvxwBase> element;
            if (data)
                told->GetFirstChangedDataElement(&element);
            else
                told->GetFirstChangedElement(&element);
        };
        CvxwListenerHub hub;
        hub.AddListener(asks.Unknown());
        hub.AddListener(later.Unknown());
        hub.NotifyListeners(hint);

        for (Listener* l : {&asks, &later}) {
            const auto told = l->Told();
            ASSERT_EQ(told.size(), 3u) << data;
            // The first call passes the hint itself. The two further calls pass one and the same
            // companion object, refilled in between, so its contents can only be checked through
            // the copies in m_Sets.
            EXPECT_EQ(told[0].get(), static_cast<CvxwUpdateHint*>(hint.get()));
            EXPECT_EQ(told[1].get(), told[2].get());
            for (size_t i = 1; i < 3; ++i) {
                const auto& set = data ? l->m_Sets[i].second : l->m_Sets[i].first;
                // A companion fills only the list that was read: for data elements the plain list
                // stays empty, and the other way round.
                const auto& other = data ? l->m_Sets[i].first : l->m_Sets[i].second;
                EXPECT_EQ(set, std::vector<IvxwBase*>{all[i]});
                EXPECT_TRUE(other.empty());
                // The changed mark, the all-work-areas flag and the work area must be carried over
                // from the original hint.
                EXPECT_TRUE(told[i]->m_Changed);
                EXPECT_EQ(told[i]->m_ForAllWorkAreas, hint->m_ForAllWorkAreas);
                EXPECT_EQ(told[i]->GetWorkAreaRef().get(), area->GetUnknown());
            }
        }
        hub.Clear();
    }
}

TEST_F(HubTest, ACompanionThatCannotBeMadeIsThrownAfterTheHubLetGoAndDeliveryGoesOn)
{
    std::vector<CvxwEBlock*> blocks = {Append(), Append()};
    Listener asks("asks", 1), after("after", 2);
    bool fail = true;
    // The failure is armed inside the callback, when the hint already exists, so the next
    // allocation of this size is the companion's. Armed earlier, it could hit the hint itself.
    asks.m_OnHint = [&](IvxwUpdateHint* told) {
        CtqComPtr<IvxwBase> element;
        told->GetFirstChangedElement(&element);
        if (fail)
            g_FailAllocationOfSize = sizeof(CTQComObject<CvxwUpdateHint>);
    };
    // Each call builds a new hint with two changed elements, so one reading of the first calls for
    // exactly one companion.
    auto twoElements = [&] {
        auto hint = Marked();
        for (CvxwEBlock* b : blocks)
            hint->SetElement(b->GetElementIdentity());
        return hint;
    };

    // On its own: thrown as its code, the later listener not told, and no copy left behind.
    {
        CvxwListenerHub hub;
        hub.AddListener(asks.Unknown());
        hub.AddListener(after.Unknown());
        // The hub may hold more than one reference to a listener, so the count is compared with
        // its value before the notification and not with a fixed number.
        const ULONG before = Refs(asks);
        try {
            hub.NotifyListeners(twoElements());
            ADD_FAILURE() << "nothing thrown";
        } catch (HRESULT code) {
            EXPECT_EQ(code, E_OUTOFMEMORY);
        }
        // Zero shows that the armed failure was used up and cannot strike a later allocation.
        EXPECT_EQ(g_FailAllocationOfSize.load(), 0u);
        // The exception comes between the two listeners, so after has not even heard the original
        // hint.
        EXPECT_EQ(after.m_Hints.load(), 0);
        EXPECT_EQ(Refs(asks), before);
        hub.Clear();
        EXPECT_EQ(Refs(asks), 1u);
        EXPECT_EQ(Refs(after), 1u);
    }

    // In the task's delivery: reported, and the next hint is delivered as usual.
    asks.m_Told.clear();
    after.m_Told.clear();
    after.m_Hints = 0;
    task->GetWorkAreaManager()->AddListener(asks.Unknown(), true);
    task->GetWorkAreaManager()->AddListener(after.Unknown(), true);
    // Unlike the bare hub, the task lets no exception out here: it reports the failure and stays
    // usable.
    task->DispatchUpdateHint(twoElements());
    EXPECT_TRUE(Reported(u"Delivering an update hint failed."));
    EXPECT_EQ(after.m_Hints.load(), 0);
    fail = false;
    auto next = twoElements();
    task->DispatchUpdateHint(next);
    // Two calls: the hint itself, then one companion for the second element.
    EXPECT_EQ(after.m_Hints.load(), 2);
    ASSERT_FALSE(after.Told().empty());
    EXPECT_EQ(after.Told()[0].get(), static_cast<CvxwUpdateHint*>(next.get()));
    // The listeners are locals of this test while the manager belongs to the fixture's task, so
    // they must be taken off before they go out of scope.
    task->GetWorkAreaManager()->RemoveListener(asks.Unknown());
    task->GetWorkAreaManager()->RemoveListener(after.Unknown());
}

TEST_F(HubTest, TheTaskInterfaceAddsToTheTaskOrThePageAndRemovesFromAll)
{
    IvxwTask12* chain = nullptr;
    // QueryInterface hands out a reference, which the Release at the end gives back.
    ASSERT_EQ(task->GetUnknown()->QueryInterface(tq::uuidof<IvxwTask12>(), reinterpret_cast<void**>(&chain)), S_OK);
    CvxwListenerHub& taskHub = task->GetWorkAreaManager()->GetListenerHub();
    CvxwListenerHub& pageHub = area->m_ListenerHub;
    // Later counts are taken relative to these, so listeners registered before the test do not
    // matter.
    const size_t taskBefore = taskHub.GetListenerCount(), pageBefore = pageHub.GetListenerCount();
    Listener page("page", 2), whole("whole", 1);
    // A null listener is refused and changes nothing.
    EXPECT_EQ(chain->AddListener(nullptr), E_POINTER);
    EXPECT_EQ(chain->AddListener2(nullptr, 1), E_POINTER);
    EXPECT_EQ(chain->RemoveListener(nullptr), E_POINTER);
    EXPECT_EQ(taskHub.GetListenerCount(), taskBefore);
    EXPECT_EQ(pageHub.GetListenerCount(), pageBefore);

    EXPECT_EQ(chain->AddListener(page.Unknown()), S_OK);  // the active page's hub
    EXPECT_EQ(chain->AddListener2(whole.Unknown(), 1), S_OK);  // the task's
    EXPECT_EQ(chain->AddListener2(whole.Unknown(), 1), S_OK);
    // Adding whole twice counts once, and it hears the hint below once.
    EXPECT_EQ(taskHub.GetListenerCount(), taskBefore + 1);
    EXPECT_EQ(pageHub.GetListenerCount(), pageBefore + 1);
    // Both hear a hint delivered for the page.
    auto hint = Marked();
    task->DispatchUpdateHint(hint);
    EXPECT_EQ(page.m_Hints.load(), 1);
    EXPECT_EQ(whole.m_Hints.load(), 1);
    // Removing takes a listener off every hub.
    EXPECT_EQ(chain->AddListener2(page.Unknown(), 1), S_OK);
    EXPECT_EQ(chain->RemoveListener(page.Unknown()), S_OK);
    EXPECT_EQ(chain->RemoveListener(whole.Unknown()), S_OK);
    // Removing a listener that is no longer registered still answers S_OK.
    EXPECT_EQ(chain->RemoveListener(whole.Unknown()), S_OK);
    EXPECT_EQ(taskHub.GetListenerCount(), taskBefore);
    EXPECT_EQ(pageHub.GetListenerCount(), pageBefore);
    EXPECT_EQ(Refs(page), 1u);
    EXPECT_EQ(Refs(whole), 1u);
    chain->Release();
}

}  // namespace
}  // namespace listenerhub
