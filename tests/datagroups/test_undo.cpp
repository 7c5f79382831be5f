// The recorded group edits: adding and removing members of a user data group, moving a user data
// group to another group, and making and deleting user sub groups, each undone and redone.
#include <gtest/gtest.h>

#include "common.h"

using namespace datagroups;

TEST_F(GroupsTest, UserGroupMemberEditsAreUndoneAndRedoneInTheirOrder)
{
    auto producer = NewBlock(table);
    auto other = NewBlock(table);
    Data group = UserGroup(u"U", other.get());
    Data a = Plain(u"a", producer.get()), b = Plain(u"b", producer.get()), c = Plain(u"c", producer.get());
    Data d = Plain(u"d", producer.get());
    for (CvxwEData* member : {a.get(), b.get(), c.get()})
        ASSERT_EQ(group->AddGroupedData(AsEData(member)), S_OK);
    ASSERT_EQ(UndoCount(), 3u);
    using V = std::vector<CvxwEData*>;
    const V abc{a.get(), b.get(), c.get()};

    struct Case {
        const char* what;
        CvxwEData* member;
        bool add;
        V done;
    };
    const Case cases[] = {
        {"remove the middle one", b.get(), false, {a.get(), c.get()}},
        {"remove the first one", a.get(), false, {b.get(), c.get()}},
        {"add a new one", d.get(), true, {a.get(), b.get(), c.get(), d.get()}},
    };
    for (const Case& k : cases) {
        const size_t before = UndoCount();
        ASSERT_EQ(k.add ? group->AddGroupedData(AsEData(k.member)) : group->RemoveGroupedData(AsEData(k.member)), S_OK);
        EXPECT_EQ(Members(group), k.done) << k.what;
        EXPECT_EQ(UndoCount(), before + 1) << k.what;
        Undo();
        EXPECT_EQ(Members(group), abc) << k.what;
        Redo();
        EXPECT_EQ(Members(group), k.done) << k.what;
        Undo();
        EXPECT_EQ(Members(group), abc) << k.what;
        // The links stay with the data of the producing block.
        for (CvxwEData* member : {a.get(), b.get(), c.get(), d.get()})
            EXPECT_EQ(member->m_Owner, producer.get()) << k.what;
        EXPECT_EQ(Containing(k.member).size(), k.add ? 0u : 1u) << k.what;
        // Nothing done again: a fresh edit drops the redo.
        task->GetUndoStack()->DiscardRedo();
    }
    // An edit that changes nothing records nothing.
    const size_t before = UndoCount();
    EXPECT_EQ(group->AddGroupedData(AsEData(a)), S_OK);
    EXPECT_EQ(group->RemoveGroupedData(AsEData(d)), S_OK);
    EXPECT_EQ(UndoCount(), before);
}

TEST_F(GroupsTest, UndoOfAGroupChangePutsAUserGroupBackAtItsPositionInTheList)
{
    // G1: x (a group of two), S, y. A depth-first count would put S at 3, past the end once it has
    // left; its place in the list is 1.
    Data g1 = Plain(u"G1"), g2 = Plain(u"G2"), x = Plain(u"x"), y = Plain(u"y");
    Data x1 = Plain(u"x1"), x2 = Plain(u"x2");
    ASSERT_EQ(x->DoSetDataGroup(g1, false, -1), S_OK);
    ASSERT_EQ(x1->DoSetDataGroup(x, false, -1), S_OK);
    ASSERT_EQ(x2->DoSetDataGroup(x, false, -1), S_OK);
    IvxwEData* made = nullptr;
    ASSERT_EQ(g1->CreateSubGroup(&made), S_OK);
    const Data s = CvxwEData::FromUnknown(made);
    made->Release();
    ASSERT_EQ(y->DoSetDataGroup(g1, false, -1), S_OK);
    ASSERT_EQ(Members(g1), (std::vector<CvxwEData*>{x.get(), s.get(), y.get()}));

    const size_t before = UndoCount();
    ASSERT_EQ(s->SetDataGroup(AsEData(g2)), S_OK);
    EXPECT_EQ(UndoCount(), before + 1);
    EXPECT_EQ(s->m_DataGroup, g2.get());
    EXPECT_EQ(Members(g1), (std::vector<CvxwEData*>{x.get(), y.get()}));
    Undo();
    EXPECT_EQ(s->m_DataGroup, g1.get());
    EXPECT_EQ(Members(g1), (std::vector<CvxwEData*>{x.get(), s.get(), y.get()}));
    EXPECT_TRUE(Members(g2).empty());
    Redo();
    EXPECT_EQ(s->m_DataGroup, g2.get());
    EXPECT_EQ(Members(g2), std::vector<CvxwEData*>{s.get()});
    // Leaving every group is recorded as well.
    ASSERT_EQ(s->SetDataGroup(nullptr), S_OK);
    EXPECT_TRUE(Members(g2).empty());
    Undo();
    EXPECT_EQ(Members(g2), std::vector<CvxwEData*>{s.get()});
}

TEST_F(GroupsTest, ASubGroupIsMadeUndoneAndRedoneAsTheSameObject)
{
    auto owner = NewBlock(table);
    Data group = Plain(u"G", owner.get());
    Data a = Plain(u"a"), b = Plain(u"b");
    ASSERT_EQ(a->DoSetDataGroup(group, false, -1), S_OK);
    const size_t before = UndoCount();
    IvxwEData* made = nullptr;
    ASSERT_EQ(group->CreateSubGroup(&made), S_OK);
    ASSERT_NE(made, nullptr);
    const Data sub = CvxwEData::FromUnknown(made);
    made->Release();
    ASSERT_EQ(b->DoSetDataGroup(group, false, -1), S_OK);
    // Named by the text, made unique within the group.
    EXPECT_EQ(tq::ToUtf8(sub->m_Label), tq::ToUtf8(tqLoadString(g_ResourceModule, 342)));
    EXPECT_EQ(tq::ToUtf8(sub->m_Label), "Sub Group");
    EXPECT_EQ(sub->IsGroupData(1), S_OK);
    EXPECT_EQ(sub->m_Owner, owner.get());
    EXPECT_EQ(sub->m_DataGroup, group.get());
    EXPECT_EQ(UndoCount(), before + 1);
    EXPECT_EQ(tq::ToUtf8(task->GetUndoDescription()), tq::ToUtf8(tqLoadString(g_ResourceModule, 545)));

    // One undo takes it away (marked deleted, not destroyed) ...
    Undo();
    EXPECT_FALSE(sub->IsNotDeleted());
    EXPECT_EQ(Members(group), (std::vector<CvxwEData*>{a.get(), b.get()}));
    EXPECT_EQ(sub->m_DataGroup, nullptr);
    // ... and redo brings the same object back where it was.
    Redo();
    EXPECT_TRUE(sub->IsNotDeleted());
    EXPECT_EQ(Members(group), (std::vector<CvxwEData*>{a.get(), sub.get(), b.get()}));
    EXPECT_EQ(sub->m_DataGroup, group.get());
    EXPECT_EQ(table->FindDataById(IdOf(sub)), sub.get());

    // Deleting it is undone in the same way.
    ASSERT_EQ(group->DeleteSubGroup(AsEData(sub)), S_OK);
    EXPECT_EQ(tq::ToUtf8(task->GetUndoDescription()), tq::ToUtf8(tqLoadString(g_ResourceModule, 546)));
    EXPECT_FALSE(sub->IsNotDeleted());
    EXPECT_EQ(Members(group), (std::vector<CvxwEData*>{a.get(), b.get()}));
    Undo();
    EXPECT_TRUE(sub->IsNotDeleted());
    EXPECT_EQ(Members(group), (std::vector<CvxwEData*>{a.get(), sub.get(), b.get()}));
    Redo();
    EXPECT_FALSE(sub->IsNotDeleted());
    EXPECT_EQ(Members(group), (std::vector<CvxwEData*>{a.get(), b.get()}));
}

TEST_F(GroupsTest, ASubGroupOfAUserGroupIsListedThereAndItsLinksAreNotDeletedWithIt)
{
    auto producer = NewBlock(table);
    Data user = UserGroup(u"U");
    Data linked = Plain(u"linked", producer.get());
    ASSERT_EQ(user->AddGroupedData(AsEData(linked)), S_OK);
    IvxwEData* made = nullptr;
    ASSERT_EQ(user->CreateSubGroup(&made), S_OK);
    const Data sub = CvxwEData::FromUnknown(made);
    made->Release();
    EXPECT_EQ(Members(user), (std::vector<CvxwEData*>{linked.get(), sub.get()}));
    EXPECT_EQ(sub->m_DataGroup, nullptr);
    ASSERT_EQ(sub->AddGroupedData(AsEData(linked)), S_OK);
    ASSERT_EQ(user->DeleteSubGroup(AsEData(sub)), S_OK);
    EXPECT_TRUE(linked->IsNotDeleted());
    EXPECT_EQ(linked->m_Owner, producer.get());
    EXPECT_EQ(Members(user), std::vector<CvxwEData*>{linked.get()});
    Undo();
    EXPECT_EQ(Members(user), (std::vector<CvxwEData*>{linked.get(), sub.get()}));
    EXPECT_EQ(Members(sub), std::vector<CvxwEData*>{linked.get()});
}

TEST_F(GroupsTest, PlugInGroupEditsAndEditsDuringUndoRecordNothing)
{
    Data group = Plain(u"G");
    Data member = Plain(u"m");
    EXPECT_EQ(group->AddGroupedData(AsEData(member)), S_OK);
    EXPECT_EQ(group->RemoveGroupedData(AsEData(member)), S_OK);
    EXPECT_EQ(member->SetDataGroup(AsEData(group)), S_OK);
    EXPECT_EQ(UndoCount(), 0u);
}
