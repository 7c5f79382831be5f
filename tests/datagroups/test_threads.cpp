// An execute thread reads a user data group (its consumers, its collected members and an
// enumerator over them) while the user-interface thread adds, removes and reorders the members
// under the task lock.
#include <atomic>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "common.h"

using namespace datagroups;

TEST_F(GroupsTest, ExecuteThreadReadsAGroupWhileItsMembersChange)
{
    Data group = UserGroup(u"U");
    std::vector<Data> members;
    std::vector<CtqComPtr<CTQComObject<TestBlock>>> consumers;
    for (int i = 0; i < 6; ++i) {
        members.push_back(Plain(u"m" + tq::FromUtf8(std::to_string(i))));
        consumers.push_back(NewBlock(table));
        members.back()->AddConsumer(consumers.back()->GetElementIdentity());
        ASSERT_EQ(group->AddGroupedData(AsEData(members.back())), S_OK);
    }

    std::atomic<bool> stop{false};
    std::atomic<uint32_t> reads{0};
    std::thread execute([&] {
        while (!stop.load()) {
            std::set<IUnknown*> found;
            group->DoGetConsumers(found, true);
            EXPECT_LE(found.size(), members.size());
            std::vector<Data> collected;
            group->CollectGroupedData(true, true, true, collected);
            EXPECT_LE(collected.size(), members.size());
            IvxwEnumData* enumerator = nullptr;
            if (group->GetGroupedDataEnumerator(1, 1, 1, 1, 0, &enumerator) == S_OK && enumerator) {
                IvxwEData* next = nullptr;
                while (enumerator->Next(1, &next, nullptr) == S_OK)
                    next->Release();
                enumerator->Release();
            }
            reads.fetch_add(1);
        }
    });

    for (int round = 0; round < 200 || reads.load() < 20; ++round) {
        ASSERT_TRUE(Enter());
        CvxwEData* member = members[round % members.size()].get();
        EXPECT_EQ(group->RemoveGroupedData(AsEData(member)), S_OK);
        EXPECT_EQ(group->AddGroupedData(AsEData(member)), S_OK);
        for (size_t i = members.size(); i-- > 0;)
            group->AddReferencingObject(members[i]);
        group->ReorderGroupedData();
        Exit();
    }
    stop = true;
    execute.join();
    EXPECT_EQ(Members(group).size(), members.size());
    for (size_t i = 0; i < members.size(); ++i)
        members[i]->EraseEntryLocked(consumers[i]->GetElementIdentity());
}
