// Mirroring under contention: registrations into mirroring tables (table lock, then the list's
// lock) run beside selections, clears of the selection by table and readers of the list. Run under
// ThreadSanitizer, a path that took the two locks the other way round is reported.
#include <atomic>
#include <thread>

#include "common.h"

using namespace symboltable;
using datakit::kTypePlain;

TEST_F(SymbolTableTest, MirroringAndSelectionRunConcurrently)
{
    constexpr int kData = 8;
    constexpr int kRounds = 200;
    std::vector<CtqComPtr<CvxwEData>> data;
    for (int i = 0; i < kData; ++i) {
        data.push_back(Make(kTypePlain, u"D" + tq::FromUtf8(std::to_string(i))));
        ASSERT_TRUE(data.back());
    }
    std::atomic<bool> done{false};
    std::thread registrar([&] {
        for (int r = 0; r < kRounds; ++r)
            for (const auto& d : data) {
                table->RemoveData(d);
                table->AddData(d);
            }
        done = true;
    });
    std::thread selector([&] {
        int i = 0;
        while (!done) {
            list->SelectData(data[static_cast<size_t>(i++ % kData)], 0, 0);
            list->DeselectIfOwnedBy(table);
        }
    });
    std::thread reader([&] {
        while (!done) {
            for (const auto& entry : list->GetData())
                EXPECT_TRUE(entry);
            table->FindDataByName(u"d3");
        }
    });
    registrar.join();
    selector.join();
    reader.join();
    // Every data is registered once more at the end, and listed once.
    for (const auto& d : data) {
        EXPECT_EQ(table->FindDataById(d->m_Id), d.get());
        size_t n = 0;
        for (const auto& entry : list->GetData())
            n += entry.get() == d.get();
        EXPECT_EQ(n, 1u);
    }
}
