// The explorer's item sink filled from several threads at once, as frames on several threads build
// their menus.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <oleauto.h>

#include <Hosts/Include/vxExplorerUI.h>

namespace {

using namespace tqexplorer;

// Four threads share one sink, each through its own interface pointer. The results are read only
// after the joins. Threads may interleave freely, but each one's own items must stay in order.
TEST(ExplorerSinkThreads, RecordsEveryItemOfEveryThreadInEachThreadsOrder)
{
    constexpr int kThreads = 4;
    constexpr uint32_t kItems = 300;
    RecordingSink sink;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&sink, t] {
            IvxHostMenuItemSink* menu = nullptr;
            // A fatal assertion returns only from this thread's lambda, so the item count below
            // then falls short.
            ASSERT_EQ(sink.Unknown()->QueryInterface(tq::uuidof<IvxHostMenuItemSink>(), reinterpret_cast<void**>(&menu)),
                      S_OK);
            const vxwCommandKey parent{GUID_NULL, static_cast<uint32_t>(t)};
            for (uint32_t i = 0; i < kItems; ++i) {
                vxwMenuEntryRecord record{};
                // Thread 2, item 37 gets 2037, which splits back into 2 and 37; this holds while
                // kItems is at most 1000.
                record.Key = {GUID_NULL, static_cast<uint32_t>(t) * 1000 + i};
                const std::u16string text = u"t" + std::u16string(1, static_cast<char16_t>(u'0' + t));
                record.Text = SysAllocString(text.c_str());
                menu->AddItem(&record);
                // Freed right after the call, so the sink must have copied the text for the later
                // comparison to hold.
                SysFreeString(record.Text);
                if (i % 50 == 0)
                    menu->SetCurrentParent(&parent, nullptr);
                // Reads the tree while other threads may still be adding.
                if (i % 100 == 0)
                    (void)sink->Tree();
            }
            menu->Release();
        });
    for (std::thread& thread : threads)
        thread.join();

    const std::vector<RecordedItem> items = sink->Items();
    ASSERT_EQ(items.size(), kThreads * kItems);
    std::vector<uint32_t> next(kThreads, 0);
    for (const RecordedItem& item : items) {
        const uint32_t t = item.record.Key.ID / 1000;
        ASSERT_LT(t, static_cast<uint32_t>(kThreads));
        EXPECT_EQ(item.record.Key.ID % 1000, next[t]++);
        EXPECT_EQ(item.text, "t" + std::to_string(t));
    }
    // i = 0, 50, ... 250 gives six calls per thread, 24 in all.
    EXPECT_EQ(sink->Parents().size(), kThreads * (kItems / 50));
    EXPECT_EQ(sink->References(), 1u);
}

}  // namespace
