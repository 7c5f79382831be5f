// The page's texts and view flags changed on one thread while another reads them and the run's
// side reads the flags: no torn text, no race (also run under ThreadSanitizer).
#include <atomic>
#include <thread>

#include <oleauto.h>

#include "../blocks/common.h"

namespace {

class WorkAreaThreadTest : public blocks::BlockTest {};

TEST_F(WorkAreaThreadTest, NamesAndViewFlagsChangeWhileAnotherThreadReadsThem)
{
    IvxwWorkArea3* api = static_cast<IvxwWorkArea3*>(area.get());
    constexpr int kRounds = 300;
    const tq::wstring names[] = {u"North page", u"South"};
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            BSTR text = nullptr;
            api->GetName(&text);
            const tq::wstring got = text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
            SysFreeString(text);
            if (got != names[0] && got != names[1] && got != u"Page")
                ++torn;
            ULONG viewsOff = 0, skip = 0;
            const HRESULT answer = api->GetViewUpdateFlags(&viewsOff, &skip);
            if (viewsOff > 1 || skip > 1 || (answer != S_OK && answer != S_FALSE))
                ++torn;
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        api->SetName(names[i % 2].c_str());
        const ULONG off = i % 2, pass = (i / 2) % 2;
        api->SetViewUpdateFlags(&off, &pass);
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(area->GetName(), names[(kRounds - 1) % 2]);
    EXPECT_EQ(task->GetUndoStack()->GetCount() > 0, true);
}

}  // namespace
