// The style's views made on one thread and released on others: each leaves the style's list
// under its lock, the style lives until the last one, and the list ends empty.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "common.h"

using namespace stylepages;

namespace {

class StyleViewThreads : public PagesTest {};

TEST_F(StyleViewThreads, ViewsMadeOnOneThreadAreReleasedOnOthers)
{
    constexpr int kViews = 200;
    constexpr int kReleasers = 4;
    CtqComPtr<CvxwEStyle> style = Make(kRoot);
    CvxwEStyle* const raw = style.get();

    std::mutex lock;
    std::condition_variable ready;
    std::deque<IvxwStyleView*> made;
    bool done = false;
    std::vector<std::thread> releasers;
    for (int t = 0; t < kReleasers; ++t)
        releasers.emplace_back([&] {
            for (;;) {
                IvxwStyleView* view = nullptr;
                {
                    std::unique_lock<std::mutex> guard(lock);
                    ready.wait(guard, [&] { return done || !made.empty(); });
                    if (made.empty())
                        return;
                    view = made.front();
                    made.pop_front();
                }
                view->Release();
            }
        });
    std::thread creator([&] {
        for (int i = 0; i < kViews; ++i) {
            IvxwStyleView* view = nullptr;
            EXPECT_EQ(raw->GetView(static_cast<ULONG_PTR>(i), &view), S_OK);
            if (!view)
                continue;
            std::lock_guard<std::mutex> guard(lock);
            made.push_back(view);
            ready.notify_one();
        }
    });
    // The style's last reference outside the views goes while they are made and released.
    const size_t removedBefore = Monitor().Removed().size();
    IvxwStyleView* anchor = nullptr;
    ASSERT_EQ(raw->GetView(0, &anchor), S_OK);
    style = nullptr;
    creator.join();
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    ready.notify_all();
    for (std::thread& thread : releasers)
        thread.join();
    {
        CtqSingleLock guard(raw->m_ViewLock);
        EXPECT_EQ(raw->m_Views.size(), 1u);
    }
    EXPECT_EQ(Monitor().Removed().size(), removedBefore);
    EXPECT_EQ(anchor->Release(), 0u);
    EXPECT_EQ(viewCount(), 0);
    EXPECT_GT(Monitor().Removed().size(), removedBefore);
}

}  // namespace
