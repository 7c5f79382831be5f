// Related data asked from two threads at once while the lists of two data point at each other and
// a third thread sets them anew: each walk copies a list under its data's lock and looks into the
// related data without it, so that no lock order arises and the walks end.
#include <thread>

#include "common.h"

using namespace datanames;

TEST_F(NamesTest, RelatedDataPointingAtEachOtherAskedFromTwoThreads)
{
    CtqComPtr<CvxwEData> a = Free(u"A");
    CtqComPtr<CvxwEData> b = Free(u"B");
    CtqComPtr<CvxwEData> stranger = Free(u"Stranger");
    ASSERT_TRUE(a && b && stranger);
    SetRelated(a, {AsEData(b)});
    SetRelated(b, {AsEData(a)});
    constexpr int kRounds = 2000;
    std::atomic<int> wrong{0};
    const auto ask = [&](CvxwEData* first, CvxwEData* second) {
        for (int i = 0; i < kRounds; ++i) {
            if (first->IsRelatedData(1, AsEData(stranger)) != S_FALSE)
                ++wrong;
            if (first->IsRelatedData(1, AsEData(second)) != S_OK)
                ++wrong;
            if (first->IsRelatedData(1, AsEData(first)) != S_OK)
                ++wrong;
        }
    };
    std::thread setter([&] {
        for (int i = 0; i < kRounds; ++i) {
            SetRelated(a, {nullptr, AsEData(b)});
            SetRelated(b, {AsEData(a), nullptr});
        }
    });
    std::thread one(ask, a.get(), b.get());
    std::thread two(ask, b.get(), a.get());
    one.join();
    two.join();
    setter.join();
    EXPECT_EQ(wrong.load(), 0);
    a->Cleanup();
    b->Cleanup();
}
