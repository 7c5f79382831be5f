// An execute thread asks a data for its consumers and bound parameters while the user-interface
// thread binds and unbinds, renames, relabels and changes sub-types.
#include <atomic>
#include <thread>

#include <objbase.h>

#include "common.h"

using namespace dataconsumers;

// Reader consumes D, and Gain and Offset are bound to it in turn, so the reading thread may see at
// most one consumer and two parameters. It checks upper bounds only, since an edit can fall
// between two of its calls.
TEST_F(ConsumersTest, ExecuteThreadReadsConsumersAndBindingsWhileTheDataIsEdited)
{
    CvxwEBlock* source = Add("Source");
    CvxwEBlock* reader = Add("Reader");
    CvxwEData* data = Output(source, u"D");
    CvxwEData* member = Output(source, u"M");
    ASSERT_EQ(member->DoSetDataGroup(data, false, -1), S_OK);
    Declare(reader, {data});
    auto gain = Parameter(reader, u"Gain");
    auto offset = Parameter(source, u"Offset");

    std::atomic<bool> stop{false};
    std::atomic<uint32_t> reads{0};
    std::thread execute([&] {
        while (!stop.load()) {
            std::set<IUnknown*> consumers;
            data->GetConsumers(consumers, true);
            EXPECT_LE(consumers.size(), 1u);
            IvxwEProgrammaticParameter** array = nullptr;
            ULONG count = 0;
            EXPECT_EQ(data->GetBoundProgrammaticParameters(&array, &count), S_OK);
            EXPECT_LE(count, 2u);
            // Each pass gives back the references and then the array itself, which comes from task
            // memory.
            for (ULONG i = 0; i < count; ++i)
                array[i]->Release();
            CoTaskMemFree(array);
            const GUID sub = {0x5, 0, 0, {0}};
            data->HasSubType(&sub);
            ++reads;
        }
    });
    const GUID sub = {0x5, 0, 0, {0}};
    // Runs at least 300 rounds and goes on until 20 reads are done. The break past 5000 ends the
    // loop even if the reader hardly gets a turn.
    for (int i = 0; i < 300 || reads.load() < 20; ++i) {
        gain->SetBoundData(AsEData(data));
        offset->SetBoundData(AsEData(data));
        if (i % 3 == 0) {
            data->UnBindProgrammaticParameters();
            data->ReBindProgrammaticParameters();
        }
        data->SetUserName(i % 2 ? u"Even" : u"Odd");
        data->SetLabel(i % 2 ? u"L1" : u"L2");
        if (i % 2)
            data->AddSubType(&sub);
        else
            data->RemoveSubType(&sub);
        // Gain is unbound in each round while Offset stays bound, which leaves "Source/Offset" as
        // the sole entry afterwards.
        gain->SetBoundData(nullptr);
        if (i > 5000)
            break;
    }
    stop = true;
    // The thread uses this function's locals by reference, so it has to end before they do.
    execute.join();
    EXPECT_GT(reads.load(), 0u);
    EXPECT_EQ(Entries(data), std::vector<std::string>{"Source/Offset"});
}
