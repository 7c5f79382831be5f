/*
 * Releases the views of one item on one thread while a second keeps reading the item's saved state
 * back and a third keeps calling the containers of those views. The state is saved once per round
 * before the threads start. The releaser sets the flag that ends the other two loops, and the
 * results are checked only after all three are joined.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common.h"

namespace sessionitemviews {
namespace {

constexpr int kViews = 48;
constexpr int kRounds = 4;

HRESULT RestoreRead(CvxwESessionItem* item, const std::vector<uint8_t>& bytes)
{
    // Each call opens a stream of its own over the bytes, so repeated reads do not depend on where
    // the last one stopped.
    CtqComPtr<CtqMemoryStream> loaded = tqkit::PluginKitTest::Loaded(bytes);
    CvxwInStream in(loaded, nullptr, 0x1 | 0x4);
    return item->Read(in);
}

std::vector<uint8_t> Saved(CvxwESessionItem* item)
{
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        // The inner scope ends the writer before the stream beneath it is committed.
        CvxwOutStream out(root, nullptr, 0x2);
        EXPECT_EQ(item->Write(out), S_OK);
    }
    return tqkit::PluginKitTest::Committed(root);
}

TEST_F(SessionItemViewsTest, ViewsReleasedWhileAnotherThreadRestoresTheItemAreEachDestroyedOnce)
{
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        tqkit::ClearCalls();
        Item item = MakeShowing();
        ASSERT_TRUE(item);
        const std::vector<uint8_t> bytes = Saved(item.get());
        std::vector<Views> views;
        std::vector<CtqComPtr<IvxwSessionItemViewContainer>> containers;
        for (int i = 0; i < kViews; ++i) {
            views.push_back(Show(item.get()));
            containers.push_back(ContainerOf(views.back().get()));
        }
        ASSERT_EQ(item->m_Views.size(), static_cast<size_t>(kViews));

        std::atomic<bool> done{false};
        std::atomic<int> restores{0};
        std::atomic<int> failures{0};
        // Restores walk the list and count what they find in it.
        std::thread restorer([&] {
            // The second condition forces one restore even if the releaser finishes first, so the
            // later check for more than zero does not hang on timing.
            while (!done.load() || restores.load() == 0) {
                if (RestoreRead(item.get(), bytes) != S_OK)
                    ++failures;
                ++restores;
            }
        });
        // Containers kept past their views are asked all along: whole or refused, never freed memory.
        std::thread asker([&] {
            while (!done.load()) {
                for (const auto& container : containers) {
                    const HRESULT hr = container->EnableApply(0);
                    if (hr != S_OK && hr != E_UNEXPECTED)
                        ++failures;
                }
            }
        });
        std::thread releaser([&] {
            for (Views& one : views)
                one = nullptr;
            done.store(true);
        });
        releaser.join();
        restorer.join();
        asker.join();

        EXPECT_EQ(failures.load(), 0);
        EXPECT_GT(restores.load(), 0);
        EXPECT_TRUE(item->m_Views.empty());
        // Views are numbered from 1 for each item. ClearCalls at the start of the round keeps
        // earlier releases under the same names out of the count.
        for (int i = 1; i <= kViews; ++i)
            EXPECT_EQ(tqkit::Count("view:I#" + std::to_string(i), "released"), 1u) << "view " << i;
        for (const auto& container : containers)
            EXPECT_EQ(container->Apply(), E_UNEXPECTED);
    }
}

}  // namespace
}  // namespace sessionitemviews
