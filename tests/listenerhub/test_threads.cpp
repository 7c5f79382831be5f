// A hub whose registrations change on other threads while it notifies.
#include <thread>

#include "common.h"

namespace listenerhub {
namespace {

TEST(ListenerHubThreads, RegistrationsChangeWhileTheHubNotifies)
{
    CvxwListenerHub hub;
    Listener steady("steady", 2);
    hub.AddListener(steady.Unknown());
    std::vector<std::unique_ptr<Listener>> passing;
    for (int i = 0; i < 6; ++i)
        passing.push_back(std::make_unique<Listener>("p" + std::to_string(i), i % 3));
    // One of them leaves and comes back from inside its own notification.
    Listener& self = *passing[0];
    self.m_OnHint = [&](IvxwUpdateHint*) {
        hub.RemoveListener(self.Unknown());
        hub.AddListener(self.Unknown());
    };
    constexpr int kRounds = 300;
    std::atomic<bool> done{false};
    std::vector<std::thread> changers;
    for (int t = 0; t < 2; ++t)
        changers.emplace_back([&, t] {
            // At least one round, however fast the notifier is; each round ends registered.
            do {
                for (size_t i = t; i < passing.size(); i += 2) {
                    hub.AddListener(passing[i]->Unknown());
                    hub.RemoveListener(passing[i]->Unknown());
                    hub.AddListener(passing[i]->Unknown());
                }
            } while (!done.load());
        });
    std::thread notifier([&] {
        for (int i = 0; i < kRounds; ++i) {
            hub.NotifyListeners(Marked());
            hub.NotifyTaskExecuted(static_cast<uint32_t>(i), 4);
        }
        done = true;
    });
    notifier.join();
    for (auto& c : changers)
        c.join();
    EXPECT_EQ(steady.m_Hints.load(), kRounds);
    EXPECT_EQ(steady.m_Executed2.load(), kRounds);
    EXPECT_EQ(steady.m_Executed.load(), 0);
    for (auto& l : passing)
        EXPECT_LE(l->m_Hints.load(), kRounds);
    // Each registered once.
    EXPECT_EQ(hub.GetListenerCount(), 1 + passing.size());
    hub.Clear();
    EXPECT_EQ(steady.m_Refs.load(), 1u);
    for (auto& l : passing)
        EXPECT_EQ(l->m_Refs.load(), 1u);
}

}  // namespace
}  // namespace listenerhub
