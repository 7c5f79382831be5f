// A save whose plug-in asks for a session item while another thread is creating one: the
// creating thread holds the creation lock and needs the map lock to list its item, so a save that
// held the map lock through the plug-ins' Serialize would wait for it forever while it waited.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "common.h"

using namespace smpersist;

namespace {

constexpr auto kBound = std::chrono::seconds(20);

// One-shot signal between the threads, waited for with a bound.
class Signal {
public:
    void Set()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Set = true;
        m_Changed.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, kBound, [this] { return m_Set; });
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Set = false;
};

struct Meeting {
    Signal creating;  // the creating thread is inside GetSessionItem, holding the creation lock
    Signal saving;    // the save has taken its items
};

// The creating thread, asked whether the existing item serves its context: it lets the save
// begin and goes on only once the save has its items.
void WhileCreating(void* context)
{
    auto* meeting = static_cast<Meeting*>(context);
    meeting->creating.Set();
    meeting->saving.Wait();
}

void WhileSaving(void* context)
{
    static_cast<Meeting*>(context)->saving.Set();
}

// A context that no item serves.
class Stranger : public IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = IsEqualGUID(iid, IID_IUnknown) ? static_cast<IUnknown*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
};

}  // namespace

TEST_F(PersistenceTest, ASaveWhosePluginAsksForAnItemDuringACreationOnAnotherThreadFinishes)
{
    Meeting meeting;
    Stranger stranger;
    // The existing item of the type that the other thread creates anew: asked whether it serves
    // the other thread's context, it answers no once the save has its items.
    Item existing = Add(kFull, 0x11111111);
    Control(existing.get())->SetResult("MatchesContext", S_FALSE);
    Control(existing.get())->SetCallback("MatchesContext", &WhileCreating, &meeting);
    // The saved item whose Serialize asks its container for an item of that type.
    Item asking = Add(kMinimal, 0x22222222);
    Control(asking.get())->SetCallback("IsNonPersistent", &WhileSaving, &meeting);
    Control(asking.get())->AskInSerialize(&kFull);
    tqkit::ClearCalls();

    std::future<Item> created = std::async(std::launch::async, [&] {
        return sessions->GetSessionItem(&stranger, false, &kFull, true, false);
    });
    ASSERT_TRUE(meeting.creating.Wait());
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    std::future<HRESULT> saved = std::async(std::launch::async, [&] {
        CvxwOutStream out(root, nullptr, kWriting);
        return sessions->Write(&out);
    });
    if (saved.wait_for(kBound) != std::future_status::ready || created.wait_for(kBound) != std::future_status::ready) {
        // Deadlocked threads cannot be joined: fail the whole run rather than hang it.
        ADD_FAILURE() << "the save and the creation wait for each other";
        std::fflush(stdout);
        std::_Exit(1);
    }
    EXPECT_EQ(saved.get(), S_OK);
    const Item made = created.get();
    ASSERT_TRUE(made);
    EXPECT_NE(made.get(), existing.get());
    // The save asked for the item and got the one just made (it serves any context).
    EXPECT_EQ(tqkit::Count("element:M", "Asked(0x00000000)"), 1u);
    EXPECT_EQ(sessions->GetItemCount(), 3u);
    // It saved the items it had taken: the new one is not among them.
    CtqComPtr<ItqStream> chunk = tqkit::Child(root, u"vxwSessionManager");
    ASSERT_TRUE(chunk);
    EXPECT_EQ(tqkit::AllBytes(chunk), Header() + U32(2) + Guid(kFull) + Guid(kMinimal));
    EXPECT_EQ(tqkit::AllBytes(tqkit::Child(chunk, u"vxwSessionItem:1")), Header() + U32(0x22222222));
    Control(existing.get())->SetCallback("MatchesContext", nullptr, nullptr);
    Control(asking.get())->SetCallback("IsNonPersistent", nullptr, nullptr);
}
