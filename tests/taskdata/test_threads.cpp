// The data watchers told on the engine's thread while the list changes, one of them leaving from
// inside its notice; and an external-input operation of another thread held back by an open edit
// of the external inputs until it ends.
#include <thread>

#include <tqsim/kernel.h>

#include "common.h"

namespace taskdata {
namespace {

using Lines = std::vector<std::string>;

constexpr DWORD kBlockMs = 5000;

TEST_F(TaskDataTest, AWatcherLeavesFromInsideItsNoticeOnTheEnginesThread)
{
    Watcher leaving, staying, passing;
    leaving.onNotify = [&](ULONG value) {
        if (value != 1) {
            EXPECT_EQ(Chain()->UnsubscribeFromData(leaving.Unknown()), S_OK);
        }
    };
    ASSERT_EQ(Chain()->SubscribeToData(leaving.Unknown(), AsEData(a)), S_OK);
    ASSERT_EQ(Chain()->SubscribeToData(staying.Unknown(), AsEData(b)), S_OK);

    std::thread engine([&] {
        task->NotifyRunObservers(3);
        task->NotifyRunObservers(4);
    });
    // Meanwhile another watcher comes and goes.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Chain()->SubscribeToData(passing.Unknown(), AsEData(c)), S_OK);
        EXPECT_EQ(Chain()->UnsubscribeFromData(passing.Unknown()), S_OK);
    }
    engine.join();

    EXPECT_EQ(leaving.Calls(), (Lines{"SetWatchedData(a,a)", "Notify(1)", "Notify(3)"}));
    EXPECT_EQ(staying.Calls(), (Lines{"SetWatchedData(b,b)", "Notify(1)", "Notify(3)", "Notify(4)"}));
    EXPECT_EQ(leaving.refs.load(), 1u);
    EXPECT_EQ(passing.refs.load(), 1u);
    EXPECT_EQ(Chain()->UnsubscribeFromData(staying.Unknown()), S_OK);
    EXPECT_EQ(Count(u"Data watcher not found!"), 0u);
}

TEST_F(TaskDataTest, AnotherThreadsInputOperationWaitsForTheOpenEdit)
{
    ASSERT_TRUE(Input(u"In"));
    ASSERT_EQ(Chain()->BeginEditExternalInputs(), S_OK);
    std::atomic<DWORD> otherId{0};
    HRESULT otherResult = E_PENDING;
    std::thread other([&] {
        otherId = GetCurrentThreadId();
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = 7;
        otherResult = Chain()->SetInputValue(Text(u"In"), &value);
    });
    while (otherId.load() == 0)
        std::this_thread::yield();
    ASSERT_TRUE(tqsim::WaitUntilThreadBlocks(otherId.load(), kBlockMs));

    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(Chain()->GetInputValue(Text(u"In"), &out), E_FAIL);
    // The edit's own thread works inside it.
    VARIANT mine;
    VariantInit(&mine);
    mine.vt = VT_I4;
    mine.lVal = 5;
    EXPECT_EQ(Chain()->SetInputValue(Text(u"In"), &mine), S_OK);
    EXPECT_EQ(Chain()->GetInputValue(Text(u"In"), &out), S_OK);
    EXPECT_EQ(out.lVal, 5);
    EXPECT_TRUE(tqsim::WaitUntilThreadBlocks(otherId.load(), 0));

    EXPECT_EQ(Chain()->EndEditExternalInputs(), S_OK);
    other.join();
    EXPECT_EQ(otherResult, S_OK);
    EXPECT_EQ(Chain()->GetInputValue(Text(u"In"), &out), S_OK);
    EXPECT_EQ(out.lVal, 7);
    EXPECT_FALSE(task->IsLocked());
}

}  // namespace
}  // namespace taskdata
