// The element base across threads: renames of several elements of one task from several threads
// (each under the task lock, each undoable), and a plug-in's execute thread raising the change
// counter while the owner renames and reads the name.
#include <thread>

#include "common.h"

using namespace elementbase;

TEST_F(ElementBaseTest, TwoThreadsRenameElementsOfOneTask)
{
    constexpr int kRounds = 30;
    TestPlugin& first = NewPlugin();
    TestPlugin& second = NewPlugin();
    auto a = MakeElement(first, u"a");
    auto b = MakeElement(second, u"b");
    auto work = [&](CTQComObject<TestElement>* element, const char16_t* prefix) {
        for (int i = 0; i < kRounds; ++i) {
            const tq::wstring text = prefix + tq::FromUtf8(std::to_string(i));
            BSTR name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
            EXPECT_EQ(element->SetName(name), S_OK);
            SysFreeString(name);
            // Another element of the task, read while the other thread renames it.
            (void)(element == a.get() ? b : a)->GetNameText();
        }
    };
    std::thread ta(work, a.get(), u"a");
    std::thread tb(work, b.get(), u"b");
    ta.join();
    tb.join();
    EXPECT_EQ(a->GetNameText(), u"a" + tq::FromUtf8(std::to_string(kRounds - 1)));
    EXPECT_EQ(b->GetNameText(), u"b" + tq::FromUtf8(std::to_string(kRounds - 1)));
    // Every rename is an action (each name differs from the one before); the undo stack keeps
    // its depth.
    EXPECT_EQ(UndoCount(), std::min<size_t>(2 * kRounds, 25));
    EXPECT_EQ(HintsNaming(first), static_cast<size_t>(kRounds));
    EXPECT_EQ(HintsNaming(second), static_cast<size_t>(kRounds));
    EXPECT_FALSE(task->InCommand());
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ElementBaseTest, APlugInThreadCountsChangesWhileTheOwnerRenames)
{
    auto element = MakeElement(plugin, u"Step");
    constexpr int kIncrements = 20000;
    std::atomic<bool> go{false};
    std::thread executor([&] {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < kIncrements; ++i)
            element->IncrementChangeCount();
    });
    go = true;
    for (int i = 0; i < 40; ++i) {
        const tq::wstring text = u"n" + tq::FromUtf8(std::to_string(i));
        BSTR name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        EXPECT_EQ(element->SetName(name), S_OK);
        SysFreeString(name);
        // The owner counts its own changes meanwhile, as a read does.
        element->IncrementChangeCount();
        (void)element->GetChangeCount();
    }
    executor.join();
    // Not one increment lost.
    EXPECT_EQ(element->GetChangeCount(), static_cast<uint32_t>(kIncrements + 40));
    EXPECT_EQ(element->GetNameText(), u"n39");
}
