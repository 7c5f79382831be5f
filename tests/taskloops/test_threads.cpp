// Input values reach the external inputs under the view-data write lock: a view thread that reads
// what the values changed under the read lock never meets a value half written.
#include <atomic>
#include <thread>

#include "../dataelement/common.h"

using namespace dataelement;

namespace {

// What the module's data objects were last given, as a view would read it. Not atomic: the
// view-data lock is all that orders the writer and the reader.
long g_Written = 0;
long g_Writes = 0;

void ValueHook(void*, const char*, const char* operation, IUnknown*, HRESULT*)
{
    if (std::string(operation).compare(0, 9, "SetValue(") == 0) {
        ++g_Writes;
        g_Written = g_Writes * 10;
    }
}

class InputValueThreads : public DataElementTest {};

TEST_F(InputValueThreads, ValuesAreAppliedUnderTheViewDataWriteLock)
{
    constexpr int kRounds = 200;
    auto setHook = reinterpret_cast<datakit::SetHookFn>(GetProcAddress(module, "dkSetHook"));
    ASSERT_TRUE(setHook);
    IvxwEData* made = nullptr;
    BSTR name = SysAllocString(u"In");
    ASSERT_EQ(task->GetTaskInterface()->CreateExternalInput(&datakit::kTypePlain, name, &made), S_OK);
    SysFreeString(name);
    CtqComPtr<IvxwEData> input;
    input.Attach(made);
    g_Written = 0;
    g_Writes = 0;
    setHook(&ValueHook, nullptr);

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread view([&] {
        while (!done.load()) {
            ASSERT_EQ(task->LockViewData(INFINITE, FALSE), S_OK);
            EXPECT_EQ(g_Written % 10, 0);
            task->UnlockViewData();
            ++reads;
        }
    });
    for (int round = 1; round <= kRounds; ++round) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = round;
        {
            CtqSingleLock lock(task->m_ExternalInputLock);
            task->m_InputValues[u"In"] = value;
        }
        task->ApplyInputValue(u"In", false);
    }
    while (reads.load() < 10)
        std::this_thread::yield();
    done.store(true);
    view.join();
    setHook(nullptr, nullptr);

    ASSERT_EQ(task->LockViewData(INFINITE, FALSE), S_OK);
    EXPECT_EQ(g_Writes, kRounds);
    task->UnlockViewData();
    EXPECT_FALSE(task->IsLocked());
}

}  // namespace
