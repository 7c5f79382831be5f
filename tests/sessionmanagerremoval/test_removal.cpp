// Removing a session item through its manager as one undoable step: undo and redo move the very
// object in and out, a removal joins an open transaction, the action's end decides whether a
// removed item ends, objects the manager does not hold record nothing, and the action outlives
// the work area whose item it holds.
#include <algorithm>
#include <functional>

#include "common.h"

using namespace sessionmanagerremoval;

namespace {

size_t Shutdowns(const char* tag)
{
    return tqkit::Count(tag, "Shutdown");
}

size_t Releases(const char* tag)
{
    return tqkit::Count(tag, "released");
}

}  // namespace

TEST_F(RemovalTest, UndoAndRedoTakeTheSameItemInAndOutAsOneStep)
{
    ItemPtr p = Make(kP);
    ItemPtr q = Make(kQ);
    ASSERT_TRUE(p && q);
    const GUID id = p->GetID();
    const size_t steps = Undo().GetCount();

    ASSERT_EQ(Api()->RemoveSessionItem(Plugin(p.get())), S_OK);
    EXPECT_EQ(Listed(), (std::vector<CvxwESessionItem*>{q.get()}));
    EXPECT_EQ(Undo().GetCount(), steps + 1);
    EXPECT_FALSE(task->IsLocked());

    // The action alone keeps the removed item alive; it is not shut down.
    CvxwESessionItem* const object = p.get();
    p = nullptr;
    struct Step {
        const char* name;
        std::function<void()> run;
        bool listed;
    };
    const Step moves[] = {
        {"undo", [&] { Undo().Undo(); }, true},
        {"redo", [&] { Undo().Redo(); }, false},
        {"undo again", [&] { Undo().Undo(); }, true},
    };
    for (const Step& step : moves) {
        SCOPED_TRACE(step.name);
        step.run();
        EXPECT_EQ(Listed(), step.listed ? (std::vector<CvxwESessionItem*>{object, q.get()})
                                        : (std::vector<CvxwESessionItem*>{q.get()}));
    }
    EXPECT_EQ(AddRemove(kTagP), (std::vector<std::string>{"1", "2", "1", "2"}));
    EXPECT_TRUE(AddRemove(kTagQ).empty());
    EXPECT_TRUE(IsEqualGUID(object->GetID(), id));
    EXPECT_EQ(Shutdowns(kTagP), 0u);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(RemovalTest, ARestoredItemComesAfterTheItemsOfItsTypeMadeMeanwhile)
{
    ItemPtr first = Make(kP);
    ItemPtr q = Make(kQ);
    ASSERT_EQ(Api()->RemoveSessionItem(Plugin(first.get())), S_OK);
    ItemPtr second = Make(kP);
    ASSERT_TRUE(second);
    Undo().Undo();
    EXPECT_EQ(Listed(), (std::vector<CvxwESessionItem*>{second.get(), first.get(), q.get()}));
}

TEST_F(RemovalTest, ARemovalInsideAnOpenTransactionJoinsItAndLeavesItOpen)
{
    ItemPtr p = Make(kP);
    const size_t steps = Undo().GetCount();
    ASSERT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false));
    ASSERT_TRUE(task->StartActionTransaction(u"Outer"));

    EXPECT_EQ(Api()->RemoveSessionItem(Plugin(p.get())), S_OK);
    EXPECT_TRUE(Listed().empty());
    EXPECT_TRUE(task->IsTransactionOpen());
    EXPECT_TRUE(task->IsLocked());
    EXPECT_EQ(Undo().GetCount(), steps);
    // The removal's own step inside the transaction, with its localised name.
    EXPECT_EQ(task->GetCurrentActionStack()->GetCount(), 1u);
    EXPECT_EQ(task->GetCurrentActionStack()->GetUndoName(), vxwLoadResourceString(122));
    EXPECT_FALSE(vxwLoadResourceString(122).empty());

    task->EndActionTransaction(true);
    task->DoModifyExit(0, 0, false);
    // One step: the transaction, named as it was opened, with the removal inside.
    EXPECT_EQ(Undo().GetCount(), steps + 1);
    EXPECT_EQ(task->GetUndoDescription(), u"Outer");
    Undo().Undo();
    EXPECT_EQ(Listed(), (std::vector<CvxwESessionItem*>{p.get()}));
    EXPECT_EQ(AddRemove(kTagP), (std::vector<std::string>{"1", "2"}));
}

TEST_F(RemovalTest, AnActionLeavingTheStackEndsTheItemOnlyWhenItIsRemoved)
{
    struct Case {
        const char* name;
        // Undo before the action goes: the item is listed again then.
        bool undone;
        // How the action leaves the stack (another removal of a Q, or the stack cleared).
        std::function<void()> drop;
    };
    const Case cases[] = {
        {"the depth limit, removed", false,
         [&] {
             Undo().SetMaxDepth(1);
             ItemPtr q = Make(kQ);
             Api()->RemoveSessionItem(Plugin(q.get()));
         }},
        {"the stack cleared, removed", false, [&] { Undo().Clear(); }},
        {"the redo part discarded, listed", true,
         [&] {
             ItemPtr q = Make(kQ);
             Api()->RemoveSessionItem(Plugin(q.get()));
         }},
        {"the stack cleared, listed", true, [&] { Undo().Clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Undo().Clear();
        Undo().SetMaxDepth(25);
        tqkit::ClearCalls();
        ItemPtr p = Make(kP);
        ASSERT_TRUE(p);
        CvxwESessionItem* const object = p.get();
        ASSERT_EQ(Api()->RemoveSessionItem(Plugin(object)), S_OK);
        if (c.undone)
            Undo().Undo();
        p = nullptr;
        EXPECT_EQ(Releases(kTagP), 0u);

        c.drop();
        if (c.undone) {
            // Still the manager's, untouched.
            EXPECT_EQ(Listed().size(), 1u);
            EXPECT_EQ(Listed().front(), object);
            EXPECT_EQ(Shutdowns(kTagP), 0u);
            EXPECT_EQ(Releases(kTagP), 0u);
        } else {
            EXPECT_EQ(Shutdowns(kTagP), 1u);
            EXPECT_EQ(Releases(kTagP), 1u);
        }
        manager->RemoveAllItems(true, true);
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(RemovalTest, ObjectsTheManagerDoesNotHoldRecordNothing)
{
    ItemPtr p = Make(kP);
    CtqComPtr<CTQComObject<CvxwWorkArea>> other = task->GetWorkAreaManager()->CreateWorkArea(u"Other", u"", false);
    ASSERT_TRUE(other);
    ItemPtr elsewhere = Make(other->GetSessionManager(), kP);
    ItemPtr gone = Make(kQ);
    ASSERT_EQ(Api()->RemoveSessionItem(Plugin(gone.get())), S_OK);
    CtqComPtr<IUnknown> key;
    ASSERT_EQ(task->GetTaskInterface()->CompareSessionItems(&kP, &key), S_OK);

    struct Case {
        const char* name;
        IUnknown* object;
        HRESULT expected;
    };
    const Case cases[] = {
        {"another work area's item", Plugin(elsewhere.get()), S_OK},
        {"an item removed already", Plugin(gone.get()), S_OK},
        {"a compare object", key.get(), E_INVALIDARG},
        {"the manager itself", Api(), E_INVALIDARG},
        {"no object", nullptr, E_POINTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tqkit::ClearCalls();
        const size_t steps = Undo().GetCount();
        EXPECT_EQ(Api()->RemoveSessionItem(c.object), c.expected);
        EXPECT_EQ(manager->RemoveSessionItemWithUndo(c.object), c.expected);
        EXPECT_EQ(Undo().GetCount(), steps);
        EXPECT_EQ(Listed(), (std::vector<CvxwESessionItem*>{p.get()}));
        EXPECT_EQ(Listed(other->GetSessionManager()), (std::vector<CvxwESessionItem*>{elsewhere.get()}));
        EXPECT_TRUE(AddRemove(kTagP).empty());
        EXPECT_TRUE(AddRemove(kTagQ).empty());
        EXPECT_FALSE(task->IsLocked());
    }
}

TEST_F(RemovalTest, TheActionOutlivesTheWorkAreaWhoseItemItHolds)
{
    CtqComPtr<CTQComObject<CvxwWorkArea>> other = task->GetWorkAreaManager()->CreateWorkArea(u"Other", u"", false);
    ASSERT_TRUE(other);
    // The page's creation is an undo step that holds the page; only the item's removal is kept.
    Undo().Clear();
    IUnknown* const otherIdentity = other->GetUnknown();
    {
        ItemPtr p = Make(other->GetSessionManager(), kP);
        ASSERT_TRUE(p);
        ASSERT_EQ(Api(other->GetSessionManager())->RemoveSessionItem(Plugin(p.get())), S_OK);
    }
    Monitor().Clear();
    other = nullptr;
    manager = nullptr;
    area = nullptr;
    task->GetWorkAreaManager()->Clear();
    const std::vector<IUnknown*> removed = Monitor().Removed();
    ASSERT_NE(std::find(removed.begin(), removed.end(), otherIdentity), removed.end());

    // The undo stack is the task's: its steps still reach the item's manager.
    Undo().Undo();
    Undo().Redo();
    Undo().Undo();
    EXPECT_EQ(AddRemove(kTagP), (std::vector<std::string>{"1", "2", "1", "2"}));
    EXPECT_EQ(Shutdowns(kTagP), 0u);
    // The restored item is its manager's: it ends with the manager, once.
    Undo().Clear();
    EXPECT_EQ(Shutdowns(kTagP), 1u);
    EXPECT_EQ(Releases(kTagP), 1u);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(RemovalTest, ARemovalAnItemMakesWhileAnUndoRestoresItIsNoNewStep)
{
    ItemPtr p = Make(kP);
    ItemPtr q = Make(kQ);
    ASSERT_EQ(Api()->RemoveSessionItem(Plugin(p.get())), S_OK);
    struct Context {
        IvxwSessionManager* manager;
        IUnknown* other;
        HRESULT result = E_FAIL;
    } context{Api(), Plugin(q.get())};
    ASSERT_EQ(Control(p->GetUnknown())
                  ->SetCallback("NotifyAddRemove",
                                [](void* c) {
                                    auto* self = static_cast<Context*>(c);
                                    self->result = self->manager->RemoveSessionItem(self->other);
                                },
                                &context),
              S_OK);
    const size_t steps = Undo().GetCount();

    Undo().Undo();
    EXPECT_EQ(context.result, S_OK);
    EXPECT_EQ(Listed(), (std::vector<CvxwESessionItem*>{p.get()}));
    EXPECT_EQ(Undo().GetCount(), steps);
    EXPECT_TRUE(Undo().CanRedo());
    EXPECT_EQ(AddRemove(kTagQ), (std::vector<std::string>{"1"}));
    Control(p->GetUnknown())->SetCallback("NotifyAddRemove", nullptr, nullptr);
    EXPECT_TRUE(Problems().empty());
}
