// The view tree follows the group edits when the task's style wants view copies.
#include <gtest/gtest.h>

#include "../viewdata/common.h"

using namespace viewdata;

namespace {

std::vector<CvxwEData*> MembersOf(CvxwEData* group)
{
    CtqSingleLock lock(group->m_DataLock);
    std::vector<CvxwEData*> out;
    for (const auto& member : group->m_GroupedData)
        out.push_back(member.get());
    return out;
}

class GroupViewsTest : public ViewDataTest {};

}  // namespace

TEST_F(GroupViewsTest, TheGroupsViewCopyMirrorsAddsAndKeepsTheMembersCopyOnRemoval)
{
    auto group = Make(kTypeHigh, u"G");
    auto a = Make(kTypeHigh, u"a");
    auto b = Make(kTypeHigh, u"b");
    ASSERT_EQ(a->DoSetDataGroup(group, false, -1), S_OK);
    const CtqComPtr<CvxwEData> groupView = group->GetViewData(false);
    ASSERT_TRUE(groupView);
    const CtqComPtr<CvxwEData> aView = a->GetViewData(false);
    ASSERT_TRUE(aView);
    // The same index on both sides.
    ASSERT_EQ(group->DoAddGroupedData(b, false, 0), S_OK);
    const CtqComPtr<CvxwEData> bView = b->GetViewData(false);
    ASSERT_TRUE(bView);
    EXPECT_EQ(MembersOf(group), (std::vector<CvxwEData*>{b.get(), a.get()}));
    EXPECT_EQ(MembersOf(groupView), (std::vector<CvxwEData*>{bView.get(), aView.get()}));
    EXPECT_EQ(aView->m_DataGroup, groupView.get());

    group->DoRemoveGroupedData(a, false);
    EXPECT_EQ(a->m_DataGroup, nullptr);
    EXPECT_EQ(MembersOf(group), std::vector<CvxwEData*>{b.get()});
    EXPECT_EQ(MembersOf(groupView), (std::vector<CvxwEData*>{bView.get(), aView.get()}));

    // The user-group flag goes to the view copy too.
    EXPECT_EQ(group->SetIsUserDataGroup(TRUE), S_OK);
    EXPECT_TRUE(groupView->m_IsUserDataGroup);
    EXPECT_EQ(group->SetIsUserDataGroup(FALSE), S_OK);
    EXPECT_FALSE(groupView->m_IsUserDataGroup);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(GroupViewsTest, ResolvedUserGroupLinksBringTheirViewCopies)
{
    auto user = Make(kTypeHigh, u"U");
    user->SetIsUserDataGroup(TRUE);
    auto link = Make(kTypeLow, u"linked");
    user->m_UserGroupMemberIds = {IdOf(link)};
    user->FixUpUserGroups();
    ASSERT_EQ(MembersOf(user), std::vector<CvxwEData*>{link.get()});
    const CtqComPtr<CvxwEData> userView = user->GetViewData(false);
    const CtqComPtr<CvxwEData> linkedView = link->GetViewData(false);
    ASSERT_TRUE(userView && linkedView);
    EXPECT_EQ(MembersOf(userView), std::vector<CvxwEData*>{linkedView.get()});
    EXPECT_TRUE(userView->m_IsUserDataGroup);
}
