// A save of a page that is not active copies its kept layout while the user-interface thread
// replaces it: every saved layout is a whole one that was kept at some time.
#include <atomic>
#include <thread>

#include "common.h"

namespace wastream {
namespace {

using PageThreads = PageTest;

TEST_F(PageThreads, SaveCopiesTheKeptLayoutWhileItIsReplaced)
{
    tqhost::HostOptions options;
    options.layout = "frame 0";
    UseSite(options);
    const Area second = Manager()->CreateWorkArea(u"Second", u"", false);
    second->CaptureUILayout();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread saver([&] {
        while (!stop.load()) {
            const Stream s = Save(second);
            const Stream layout = tqkit::Child(s, u"WindowLayout60");
            const Stream frame = layout ? tqkit::Child(layout, u"vxwUILayout") : Stream();
            const Bytes b = frame ? tqkit::AllBytes(frame) : Bytes{};
            if (std::string(b.begin(), b.end()).compare(0, 6, "frame ") != 0)
                ++wrong;
        }
    });
    for (int i = 1; i < 200; ++i) {
        tqhost::SetSiteLayout(site.get(), "frame " + std::to_string(i));
        second->CaptureUILayout();
    }
    stop = true;
    saver.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace wastream
