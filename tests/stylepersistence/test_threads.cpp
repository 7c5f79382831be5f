// The clipboard formats of a fresh style asked from several threads at once, directly and through
// the style interface's format names: every caller gets the four names and numbers whole, the
// same for all, and the style keeps them.
#include <array>
#include <atomic>
#include <thread>

#include "common.h"

namespace {

using namespace stylepersistence;

class StyleFormatThreads : public StyleTest {};

TEST_F(StyleFormatThreads, EveryCallerSeesTheFourFormatsWhole)
{
    constexpr int kRounds = 20;
    constexpr int kThreads = 4;
    const std::string type = TypeName(kRoot);
    const char* bases[] = {"TQ:VXW:BlockFormat", "TQ:VXW:DataFormat", "TQ:VXW:DataArrayFormat", "TQ:VXW:CmdFormat"};
    for (int round = 0; round < kRounds; ++round) {
        CvxwEStyle* style = MakeRoot();
        std::atomic<bool> go{false};
        std::vector<std::vector<CvxwEStyle::ClipboardFormat>> seen(kThreads);
        std::vector<std::array<std::string, 4>> named(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                while (!go.load())
                    std::this_thread::yield();
                // Half the threads come through a format name first.
                if (i % 2) {
                    CtqComPtr<IvxwEStyle7> asked;
                    style->GetUnknown()->QueryInterface(&asked);
                    BSTR names[4] = {};
                    asked->GetBlockFormatName(&names[0]);
                    asked->GetDataFormatName(&names[1]);
                    asked->GetDataArrayFormatName(&names[2]);
                    asked->GetCommandFormatName(&names[3]);
                    for (size_t f = 0; f < 4; ++f) {
                        named[i][f] = U8(tq::wstring(names[f], SysStringLen(names[f])));
                        SysFreeString(names[f]);
                    }
                }
                seen[i] = style->GetClipboardFormats();
            });
        go = true;
        for (std::thread& t : threads)
            t.join();
        for (int i = 0; i < kThreads; ++i) {
            ASSERT_EQ(seen[i].size(), 4u);
            for (size_t f = 0; f < 4; ++f) {
                EXPECT_EQ(U8(seen[i][f].name), bases[f] + type);
                EXPECT_GE(seen[i][f].format, 0xC000u);
                EXPECT_EQ(seen[i][f].format, seen[0][f].format);
                EXPECT_EQ(style->m_ClipboardFormatIds[f], seen[0][f].format);
                if (i % 2) {
                    EXPECT_EQ(named[i][f], bases[f] + type);
                }
            }
        }
    }
}

}  // namespace
