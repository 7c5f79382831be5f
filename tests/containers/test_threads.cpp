// A plug-in's pool thread calling its block container (completion, status, view messages) while
// the user-interface thread renames and reorders the block's outputs under the task lock.
#include "../blockdata/common.h"

#include <thread>

#include <PluginInterface/vxwContainerInterfaces.h>
#include <Task/Elements/BlockContainer.h>

using namespace blockdata;

namespace {
class ContainerThreads : public BlockDataTest {};
}  // namespace

// The pool thread never takes the task lock itself, and the main thread takes and gives it up once
// a round, so the container calls fall both inside and outside the locked stretches.
TEST_F(ContainerThreads, APoolThreadCallsItsContainerWhileOutputsAreRenamedAndReordered)
{
    constexpr int kRounds = 200;
    CvxwEBlock* block = Append();
    std::vector<CvxwEData*> outputs;
    for (const char16_t* name : {u"One", u"Two", u"Three"})
        outputs.push_back(Output(block, name));
    for (CvxwEData* output : outputs)
        ASSERT_TRUE(output);
    Exit();
    CtqComPtr<IvxwBlockContainer7> container;
    ASSERT_EQ(block->m_BlockContainer->QueryInterface(IID_IvxwBlockContainer7, reinterpret_cast<void**>(&container)),
              S_OK);

    // The pool thread only notes a failure here. The main thread checks it after join, when no
    // more calls can come.
    std::atomic<bool> failed{false};
    std::thread pool([&] {
        BSTR text = SysAllocString(u"busy");
        for (int i = 0; i < kRounds; ++i) {
            vxwMsgInfo status{};
            status.cbSize = kvxwFullRecordSize;
            status.kind = static_cast<DWORD>(i);
            status.message = text;
            if (container->SetStatus2(&GUID_NULL, static_cast<ULONG>(i), &status) != S_OK ||
                container->SendViewMessage(static_cast<ULONG>(i), i) != S_OK ||
                container->AsyncExecuteComplete(i & 1) != S_OK)
                failed = true;
        }
        SysFreeString(text);
    });
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(Enter());
        BSTR name = SysAllocString((u"Renamed" + tq::wstring(1, static_cast<char16_t>(u'A' + i % 26))).c_str());
        // The index runs against the rotation: the first three rounds rename One, Three and Two,
        // so each output gets its turn.
        EXPECT_EQ(container->SetDataName(AsData(outputs[static_cast<size_t>(i) % 3]), name), S_OK);
        SysFreeString(name);
        // The local list turns first and is then passed on as the wanted order, so it always holds
        // the expected result. After 200 rounds, 200 % 3 = 2 steps remain: Three, One, Two.
        std::rotate(outputs.begin(), outputs.begin() + 1, outputs.end());
        IvxwData* order[3] = {AsData(outputs[0]), AsData(outputs[1]), AsData(outputs[2])};
        EXPECT_EQ(container->ReorderOutputData(order, 3), S_OK);
        Exit();
    }
    pool.join();
    EXPECT_FALSE(failed);
    ASSERT_TRUE(Enter());
    EXPECT_EQ(Outputs(block), outputs);
}
