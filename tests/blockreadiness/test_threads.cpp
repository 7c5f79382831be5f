// Two threads adding and removing execute dependencies between the same two blocks in opposite
// directions: the two dependency locks are always taken in one order, so neither thread waits
// for the other for ever, and the maps and their mirrors agree at the end.
#include <thread>

#include "common.h"

using namespace blockreadiness;

namespace {

class DependencyThreads : public ReadinessTest {};

TEST_F(DependencyThreads, OppositeDirectionsOnTwoThreads)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    constexpr int kRounds = 2000;
    const auto work = [](CvxwEBlock* self, CvxwEBlock* other) {
        for (int i = 0; i < kRounds; ++i) {
            self->AddExecuteDependency(other, (i & 1) != 0);
            if (i % 3 == 0)
                self->ClearExecuteDependencies();
            else
                self->RemoveExecuteDependency(other);
        }
        self->AddExecuteDependency(other, false);
    };
    std::thread first(work, a, b);
    std::thread second(work, b, a);
    first.join();
    second.join();
    EXPECT_EQ(a->m_ExecuteDependencies.count(b), 1u);
    EXPECT_EQ(b->m_ExecuteDependents.count(a), 1u);
    EXPECT_EQ(b->m_ExecuteDependencies.count(a), 1u);
    EXPECT_EQ(a->m_ExecuteDependents.count(b), 1u);
}

}  // namespace
