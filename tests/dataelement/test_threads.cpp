// Data released on several threads while another thread takes references to them through the
// valid-object registry: every data is cleaned up once and leaves the registry once.
#include "common.h"

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include <Task/Core/ValidUnknowns.h>

using namespace dataelement;
using namespace datakit;

TEST_F(DataElementTest, DataReleasedOnThreadsWhileLookedUpDieOnce)
{
    constexpr size_t kData = 64;
    constexpr size_t kReleasers = 4;
    const LONG before = liveObjects();
    std::vector<IUnknown*> identities;
    std::vector<CvxwEData*> held;
    for (size_t i = 0; i < kData; ++i) {
        CtqComPtr<CvxwEData> data = Make(kTypePlain, u"Shared");
        ASSERT_TRUE(data);
        // Out of its table: the test's references are the last ones.
        data->SetIsDeleted(true, false);
        identities.push_back(data->GetElementIdentity());
        held.push_back(data.Detach());
    }
    clearLog();

    std::atomic<bool> done{false};
    std::atomic<size_t> found{0};
    std::thread looker([&] {
        while (!done.load()) {
            for (IUnknown* identity : identities) {
                CtqComPtr<IUnknown> live;
                if (vxwIsValidUnknown(identity, reinterpret_cast<IUnknown**>(&live)) != S_OK || !live)
                    continue;
                ++found;
                CtqComPtr<IvxwEData> data;
                live->QueryInterface(tq::uuidof<IvxwEData>(), reinterpret_cast<void**>(&data));
                GUID id = GUID_NULL;
                if (data)
                    data->GetDataId(&id);
            }
        }
    });
    std::vector<std::thread> releasers;
    for (size_t t = 0; t < kReleasers; ++t)
        releasers.emplace_back([&, t] {
            for (size_t i = t; i < kData; i += kReleasers)
                held[i]->GetUnknown()->Release();
        });
    for (auto& thread : releasers)
        thread.join();
    // The looker's last references end the data it still held.
    done = true;
    looker.join();

    EXPECT_EQ(liveObjects(), before);
    std::map<std::string, int> cleanups;
    for (const std::string& line : Log())
        if (line.size() > 8 && line.compare(line.size() - 8, 8, ":Cleanup") == 0)
            ++cleanups[line];
    EXPECT_EQ(cleanups.size(), kData);
    for (const auto& entry : cleanups)
        EXPECT_EQ(entry.second, 1) << entry.first;
    std::map<IUnknown*, int> removed;
    for (IUnknown* object : Monitor().Removed())
        ++removed[object];
    for (IUnknown* identity : identities)
        EXPECT_EQ(removed[identity], 1);
    for (IUnknown* identity : identities)
        EXPECT_EQ(vxwIsValidUnknown(identity, nullptr), S_FALSE);
}

// The first calls without a task race to make the process's table for temporary data: one table
// comes of it, shared by every data made.
TEST_F(DataElementTest, RacingFirstTemporaryDataShareOneTable)
{
    constexpr size_t kThreads = 8;
    std::vector<CtqComPtr<IvxwEData>> made(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            made[t] = vxwCreateTemporaryData(nullptr, kTypeA);
        });
    go = true;
    for (auto& thread : threads)
        thread.join();
    std::set<CvxwSymbolTable*> tables;
    for (const auto& data : made) {
        const CtqComPtr<CvxwEData> own = CvxwEData::FromUnknown(data.get());
        ASSERT_TRUE(own);
        tables.insert(own->m_SymbolTable);
    }
    EXPECT_EQ(tables.size(), 1u);
    EXPECT_NE(*tables.begin(), nullptr);
}
