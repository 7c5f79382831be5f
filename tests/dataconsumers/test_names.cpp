// The unique-name rule of renames as the task's active style asks for it, and the blocks that
// accumulate over a renamed data within a transaction.
#include "../viewdata/common.h"

using namespace viewdata;

namespace {

class NamesTest : public ViewDataTest {
protected:
    // S_FALSE is a success code as well, so a "no" from the style differs from a "yes" only when
    // the result is compared with S_OK exactly. The answer set here stays until the next call,
    // which is why the test using it sets it for each case and turns it off at the end.
    void WantUniqueNames(bool wanted) { styleControl->SetAnswer("UsesUniqueDataNames", wanted ? S_OK : S_FALSE); }
};

}  // namespace

// Each case makes a new "Volt" owned by the block, picks the object that receives the calls,
// renames it at most once, then perhaps labels it. The outcome is read from the data at the top,
// whichever object was called.
TEST_F(NamesTest, RenamesAndRelabelsLandOnTheTopParentUnderTheNameRules)
{
    enum class Via { Self, Converted, ViewCopy };
    struct Case {
        const char* what;
        Via via;
        const char16_t* userName;  // renamed by the user with this name, unless null
        const char16_t* rawName;   // else renamed raw with this one, unless null
        const char16_t* label;     // then relabelled, unless null
        bool unique;               // the style asks for unique names
        bool inUndoRedo;
        bool inUpdate;             // the owner is inside its in-use-data update
        const char16_t* expectName;
        bool expectSetByUser;
    };
    // Twin is the name already taken. Renaming Volt to it gives "Twin" while the style asks for
    // nothing, "Twin 1" once unique names are wanted, and plain "Twin" again when the raw rename
    // runs during undo or redo.
    const Case cases[] = {
        {"empty user name changes nothing", Via::Self, u"", nullptr, nullptr, false, false, false, u"Volt", false},
        {"empty raw name is stored", Via::Self, nullptr, u"", nullptr, false, false, false, u"", false},
        {"user name on a converted data", Via::Converted, u"Amps", nullptr, nullptr, false, false, false, u"Amps", true},
        {"raw name on a view copy", Via::ViewCopy, nullptr, u"Ohms", nullptr, false, false, false, u"Ohms", false},
        {"taken name, style without unique names", Via::Self, u"Twin", nullptr, nullptr, false, false, false, u"Twin", true},
        {"taken name, style with unique names", Via::Self, u"Twin", nullptr, nullptr, true, false, false, u"Twin 1", true},
        {"taken name, raw, unique names", Via::Self, nullptr, u"Twin", nullptr, true, false, false, u"Twin 1", false},
        {"taken name, raw in undo or redo", Via::Self, nullptr, u"Twin", nullptr, true, true, false, u"Twin", false},
        {"label renames a default name", Via::Self, nullptr, nullptr, u"Lbl", false, false, false, u"Lbl", false},
        {"label on a converted data", Via::Converted, nullptr, nullptr, u"Lc", false, false, false, u"Lc", false},
        {"label on a view copy", Via::ViewCopy, nullptr, nullptr, u"Lv", false, false, false, u"Lv", false},
        {"label inside an in-use update", Via::Self, nullptr, nullptr, u"Twin", true, false, true, u"Twin", false},
        {"label leaves a user name", Via::Self, u"Kept", nullptr, u"Other", false, false, false, u"Kept", true},
    };
    auto block = NewBlock(table);
    // Stands in the table through the whole loop, so that each case asking for "Twin" meets a name
    // in use.
    auto twin = Make(kTypeA, u"Twin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WantUniqueNames(c.unique);
        // A new data per case, because a name set by the user lasts: as the "Kept" case shows, a
        // later label would no longer rename it.
        auto data = Make(kTypeA, u"Volt", AsBlock(block));
        CtqComPtr<CvxwEData> view;
        CvxwEData* target = data;
        if (c.via == Via::Converted)
            target = data->FindTypeAliasedData(kTypeChain, true);
        if (c.via == Via::ViewCopy) {
            view = Make(kTypeA, u"copy", nullptr, task->m_SymbolTable);
            // The link is made by hand on a data without owner block, and is cut by hand at the
            // end of the case, before the data is deleted.
            view->m_ViewDataSource = data;
            target = view;
        }
        ASSERT_NE(target, nullptr);
        const tq::wstring targetName = target->GetNameText();
        const tq::wstring targetLabel = target->m_Label;
        // Covers the rename only. It is lowered before the label is set, so no label here runs
        // under undo or redo.
        task->m_InUndoRedo = c.inUndoRedo;
        if (c.userName)
            target->SetUserName(c.userName);
        else if (c.rawName)
            target->SetNameRaw(c.rawName);
        task->m_InUndoRedo = false;
        if (c.label) {
            // Raised around SetLabel alone. Unique names are on and "Twin" is taken, yet the name
            // comes out without a number, since the data is out of the symbol table at that time.
            block->m_InUpdate = c.inUpdate;
            EXPECT_EQ(target->SetLabel(c.label), S_OK);
            block->m_InUpdate = false;
            // The label is kept even where it does not become the name: the last case reads back
            // "Other" while the name stays "Kept". The string belongs to the caller.
            BSTR label = nullptr;
            ASSERT_EQ(target->GetLabel(&label), S_OK);
            EXPECT_EQ(tq::wstring(label), c.label);
            SysFreeString(label);
        }
        EXPECT_EQ(data->GetNameText(), c.expectName);
        EXPECT_EQ(data->GetTopParentFlag(), c.expectSetByUser);
        // Asked through the target, so a converted data or a view copy must report the flag of the
        // data at the top, not one of its own.
        EXPECT_EQ(target->IsNameDefault(), !c.expectSetByUser);
        if (target != data.get()) {
            // The copy's own fields stay as they were.
            EXPECT_EQ(target->GetNameText(), targetName);
            EXPECT_EQ(target->m_Label, targetLabel);
        }
        if (c.inUpdate) {
            EXPECT_FALSE(data->m_InSymbolTable);  // filed again when the update ends
        } else if (*c.expectName) {
            EXPECT_NE(table->FindDataByName(c.expectName), nullptr);
        }
        if (view)
            view->m_ViewDataSource = nullptr;
        data->SetIsDeleted(true, false);
        data->ForgetBlock(AsBlock(block));
    }
    WantUniqueNames(false);
    twin->SetIsDeleted(true, false);
}

// The block owns User, and Range lists User as accumulating over it. Renaming Range must therefore
// mark the block among the task's invalid data users, but only with a transaction open.
TEST_F(NamesTest, ARenameInATransactionMarksTheBlocksThatAccumulateOverTheData)
{
    auto block = NewBlock(table);
    auto range = Make(kTypePlain, u"Range");
    auto user = Make(kTypePlain, u"User", AsBlock(block));
    {
        CtqSingleLock lock(range->m_DataLock);
        range->m_AccumulateRangeUsers.insert(user);
    }
    // Looks the block up by its element identity and reads the set anew at each call, so the same
    // check serves before and after the rename.
    const auto marked = [&] {
        return task->m_InvalidDataUsers.count(CtqComPtr<IUnknown>(block->GetElementIdentity())) == 1;
    };
    range->SetUserName(u"Outside");
    EXPECT_FALSE(marked());
    ASSERT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false));
    ASSERT_TRUE(task->StartActionTransaction(u"Rename"));
    range->SetUserName(u"Inside");
    EXPECT_TRUE(marked());
    // Emptied by hand so that the transaction ends with no block marked. The transaction is then
    // closed before the modify scope that was entered first.
    task->m_InvalidDataUsers.clear();
    task->EndActionTransaction(false);
    task->DoModifyExit(0, 0, true);
    {
        CtqSingleLock lock(range->m_DataLock);
        range->m_AccumulateRangeUsers.clear();
    }
    user->ForgetBlock(AsBlock(block));
}
