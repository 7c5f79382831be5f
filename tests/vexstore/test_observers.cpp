// The store's observers: the notifying thread of a process hands each commit to the observers of
// its configuration, from this process at once and from another process after a poll, as one
// batch with the committing client's identifier; removing an observer never waits for a delivery.
#include "store.h"

namespace vxstest {
namespace {

using Observers = StoreTest;
using Child = StoreTest;

GUID Register(IvxsConfiguration* c, Observer* o)
{
    Ptr<IvxsStorage> storage;
    EXPECT_EQ(c->QueryInterface(IID_IvxsStorage, reinterpret_cast<void**>(&storage)), S_OK);
    GUID id = GUID_NULL;
    EXPECT_EQ(storage->RegisterObserver(0, VXS_OBSERVER_KEY, o, &id), S_OK);
    return id;
}

const std::vector<std::string> kOneBlob = {"begin", "events task blob", "end"};

TEST_F(Observers, HearEveryCommitOfTheirConfigurationInThisProcessAsOneBatch)
{
    Ptr<IvxsConfiguration> watched, writer;
    watched.p = Local();
    writer.p = Local();
    Observer observer, elsewhere;
    const GUID own = Register(watched, &observer);
    EXPECT_EQ(own, ClientOf(watched));
    EXPECT_NE(own, ClientOf(writer));

    WCHAR lab[256];
    ASSERT_EQ(Proc<vxsSimMakeConfigurationProc>("vxsSimMakeConfiguration")(vxsSimOtherSystem, u"LAB", lab, 256), S_OK);
    vxsConfigurationRequest r = {};
    r.cbSize = sizeof r;
    r.kind = 3;
    r.name = lab;
    r.nameCapacity = 2048;
    Ptr<IvxsConfiguration> other;
    ASSERT_EQ(Proc<vxsGetConfigurationExProc>("vxsGetConfigurationEx")(&r, &other), S_OK);
    Register(other, &elsewhere);
    EXPECT_EQ(Counts().liveObservers, 2u);

    // Two objects, three properties, one commit.
    Ptr<IvxsObject> task, second;
    ASSERT_EQ(writer->GetObject(kTask, &task), S_OK);
    ASSERT_EQ(writer->GetObject(kOther, &second), S_OK);
    ASSERT_EQ(task->SetProperty(VXS_PROP_NAME, u"N", 2), S_OK);
    WriteBlob(writer, kTask, B("one"), true, false);
    WriteBlob(writer, kOther, B("two"), true, true);
    EXPECT_EQ(observer.Wait(4), (std::vector<std::string>{"begin", "events task name blob", "events other blob", "end"}));
    ASSERT_EQ(observer.Clients().size(), 1u);
    EXPECT_EQ(observer.Clients()[0], ClientOf(writer));

    // Its own client's commit carries its own identifier; a test control's, another one.
    WriteBlob(watched, kTask, B("mine"));
    GUID control = GUID_NULL;
    ASSERT_EQ(SimWrite(kTask, "theirs", &control), S_OK);
    EXPECT_EQ(observer.Wait(10).size(), 10u);
    const std::vector<GUID> clients = observer.Clients();
    ASSERT_EQ(clients.size(), 3u);
    EXPECT_EQ(clients[1], own);
    EXPECT_EQ(clients[2], control);
    EXPECT_EQ(Read(watched, kTask, VXS_PROP_BLOB), "theirs");
    EXPECT_TRUE(elsewhere.Wait(1, 200).empty());

    EXPECT_EQ(watched->RemoveObserver(&observer), S_OK);
    EXPECT_EQ(watched->RemoveObserver(&observer), VXS_E_NOTFOUND);
    other.Reset();  // a configuration's end removes its observers
    EXPECT_EQ(Counts().liveObservers, 0u);
    EXPECT_EQ(elsewhere.m_Refs.load(), 0u);
}

TEST_F(Observers, HearAnotherProcesssCommitWithItsClient)
{
    Ptr<IvxsConfiguration> watched;
    watched.p = Local();
    Observer observer;
    Register(watched, &observer);
    ASSERT_EQ(RunChild("CommitsTheBlob", "from afar"), 0);
    EXPECT_EQ(observer.Wait(3), kOneBlob);
    std::ifstream file(tq::SandboxRoot() + "/child-client", std::ios::binary);
    GUID child = GUID_NULL;
    file.read(reinterpret_cast<char*>(&child), sizeof child);
    ASSERT_EQ(observer.Clients().size(), 1u);
    EXPECT_EQ(observer.Clients()[0], child);
    EXPECT_NE(child, GUID_NULL);
    EXPECT_EQ(Read(watched, kTask, VXS_PROP_BLOB), "from afar");
    EXPECT_EQ(watched->RemoveObserver(&observer), S_OK);
}

// The second process of the test above: a client commits the blob and leaves its identifier.
TEST_F(Child, CommitsTheBlob)
{
    if (!IsChild("CommitsTheBlob"))
        GTEST_SKIP() << "run in a second process by HearAnotherProcesssCommitWithItsClient";
    Ptr<IvxsConfiguration> c;
    c.p = Local();
    const GUID id = ClientOf(c);
    std::ofstream(tq::SandboxRoot() + "/child-client", std::ios::binary).write(reinterpret_cast<const char*>(&id),
                                                                               sizeof id);
    WriteBlob(c, kTask, B(Argument()));
}

TEST_F(Observers, MayRemoveThemselvesAndDropTheLastReferenceWhileTold)
{
    Observer observer;
    IvxsConfiguration* watched = Local();
    Register(watched, &observer);
    observer.hook = [&](IvxsObject*) {
        EXPECT_EQ(watched->RemoveObserver(&observer), S_OK);
        watched->Release();  // the test's last reference: the delivery's own go on this thread
    };
    ASSERT_EQ(SimWrite(kTask, "a"), S_OK);
    // Removed: the batch ends without its end, and nothing more is heard.
    EXPECT_EQ(observer.Wait(2), (std::vector<std::string>{"begin", "events task blob"}));
    ASSERT_EQ(SimWrite(kTask, "b"), S_OK);
    EXPECT_EQ(observer.Wait(3, 300).size(), 2u);
    EXPECT_EQ(Counts().liveObservers, 0u);
    EXPECT_EQ(Counts().liveConfigurations, 0u);
    EXPECT_EQ(observer.m_Refs.load(), 0u);
}

TEST_F(Observers, ARemovalDoesNotWaitForADeliveryInProgress)
{
    Ptr<IvxsConfiguration> watched;
    watched.p = Local();
    Observer observer;
    Register(watched, &observer);
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, release = false;
    observer.hook = [&](IvxsObject*) {
        std::unique_lock<std::mutex> l(lock);
        entered = true;
        changed.notify_all();
        changed.wait(l, [&] { return release; });
    };
    ASSERT_EQ(SimWrite(kTask, "a"), S_OK);
    {
        std::unique_lock<std::mutex> l(lock);
        ASSERT_TRUE(changed.wait_for(l, std::chrono::seconds(10), [&] { return entered; }));
    }
    // The observer is still inside its callback on the notifying thread.
    EXPECT_EQ(watched->RemoveObserver(&observer), S_OK);
    EXPECT_EQ(Counts().liveObservers, 0u);
    watched.Reset();
    {
        std::lock_guard<std::mutex> l(lock);
        release = true;
    }
    changed.notify_all();
    for (int i = 0; i < 500 && observer.m_Refs.load() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(observer.m_Refs.load(), 0u);  // the delivery let go of it
    EXPECT_EQ(observer.Wait(3, 200), (std::vector<std::string>{"begin", "events task blob"}));
}

}  // namespace
}  // namespace vxstest
