// The list's editing with undo: create, remove, move and duplicate, each one undo entry with the
// activation it causes, through undo and redo without a read of freed memory; the refusals.
#include <functional>

#include <objbase.h>

#include "common.h"

namespace {

using wam::Area;

class ManagerEditTest : public wam::ManagerTest {
protected:
    // Calls made through this pointer use the interface's signatures, so pages go in as IUnknown
    // pointers, the way a plug-in passes them.
    IvxwWorkAreaManager2* Api() { return M(); }
    HRESULT Remove(const Area& page) { return Api()->RemoveWorkArea(page->GetUnknown()); }
    HRESULT Move(const Area& page, const Area& before)
    {
        // An empty before is passed on as null, which means "to the end": Move(first, Area())
        // turns "Page* B C" into "B C Page*".
        return Api()->RearrangeWorkArea(page->GetUnknown(), before ? before->GetUnknown() : nullptr);
    }
};

// Each script runs its steps from a task with the pages "Page* B C" and the undo history cleared;
// after each step the pages are as listed.
TEST_F(ManagerEditTest, EditsUndoAndRedoAsOneEntryEach)
{
    // All steps share the HRESULT shape, so a refusal such as S_FALSE can be expected in the same
    // table as a success.
    struct Step {
        const char* what;
        std::function<HRESULT()> run;
        HRESULT expected;
        const char* pages;
    };
    struct Script {
        const char* name;
        std::function<std::vector<Step>()> steps;
    };
    // The step lambdas capture these three by reference, so they act on the pages of the script
    // being run, although the table is built before any page is assigned.
    Area first, second, third;
    const auto undo = [&] { return Undo() ? S_OK : E_FAIL; };
    const auto redo = [&] { return Redo() ? S_OK : E_FAIL; };
    const Script scripts[] = {
        {"two creates",
         [&] {
             // Two undos take the pages back in reverse order, E and then D, and the redos bring D
             // back before E. An edit split into two entries would leave a page too many after one
             // undo.
             return std::vector<Step>{
                 {"create D", [&] { return Create(u"D") ? S_OK : E_FAIL; }, S_OK, "Page* B C D"},
                 {"create E", [&] { return Create(u"E") ? S_OK : E_FAIL; }, S_OK, "Page* B C D E"},
                 {"undo", undo, S_OK, "Page* B C D"},
                 {"undo", undo, S_OK, "Page* B C"},
                 {"redo", redo, S_OK, "Page* B C D"},
                 {"redo", redo, S_OK, "Page* B C D E"},
             };
         }},
        {"a create of the active page",
         [&] {
             // One undo must both drop D and make Page active again. The second round shows that a
             // redo leaves an entry that can be undone once more.
             return std::vector<Step>{
                 {"create D active", [&] { return Create(u"D", true) ? S_OK : E_FAIL; }, S_OK, "Page B C D*"},
                 {"undo", undo, S_OK, "Page* B C"},
                 {"redo", redo, S_OK, "Page B C D*"},
                 {"undo", undo, S_OK, "Page* B C"},
                 {"redo", redo, S_OK, "Page B C D*"},
             };
         }},
        {"removal of the active first page",
         [&] {
             // The active mark passes to B, the next page in the list. The undo has to restore two
             // things at once: the place at the front and the active mark.
             return std::vector<Step>{
                 {"remove Page", [&] { return Remove(first); }, S_OK, "B* C"},
                 {"undo", undo, S_OK, "Page* B C"},
                 {"redo", redo, S_OK, "B* C"},
                 {"undo", undo, S_OK, "Page* B C"},
             };
         }},
        {"removal of the second page",
         [&] {
             // The undo must put B back at index 1, between its old neighbours; appending it would
             // give "Page* C B".
             return std::vector<Step>{
                 {"remove B", [&] { return Remove(second); }, S_OK, "Page* C"},
                 {"undo", undo, S_OK, "Page* B C"},
                 {"redo", redo, S_OK, "Page* C"},
             };
         }},
        {"moves",
         [&] {
             // The active mark travels with its page and is not tied to an index. Moving a page
             // before itself succeeds and leaves the order alone.
             return std::vector<Step>{
                 {"C before Page", [&] { return Move(third, first); }, S_OK, "C Page* B"},
                 {"undo", undo, S_OK, "Page* B C"},
                 {"Page to the end", [&] { return Move(first, Area()); }, S_OK, "B C Page*"},
                 {"undo", undo, S_OK, "Page* B C"},
                 {"B before itself", [&] { return Move(second, second); }, S_OK, "Page* B C"},
             };
         }},
        {"the last page",
         [&] {
             // The list keeps at least one page: removing the last one answers S_FALSE, not an
             // error code, and changes nothing.
             return std::vector<Step>{
                 {"remove B", [&] { return Remove(second); }, S_OK, "Page* C"},
                 {"remove C", [&] { return Remove(third); }, S_OK, "Page*"},
                 {"remove Page", [&] { return Remove(first); }, S_FALSE, "Page*"},
             };
         }},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        // Only one page is listed at this point, in the first script because the task is new and
        // in later ones because of the clean-up below.
        first = M()->GetActiveWorkArea();
        second = Create(u"B");
        third = Create(u"C");
        // Drops the entries of the creates of B and C, so an undo in a script cannot reach past
        // the script's own steps.
        task->GetUndoStack()->Clear();
        // The steps are built here, once the three pages are set and the history is empty.
        for (const Step& step : script.steps()) {
            SCOPED_TRACE(step.what);
            EXPECT_EQ(step.run(), step.expected);
            EXPECT_EQ(Pages(), step.pages);
        }
        // Back to the one first page for the next script.
        ASSERT_EQ(M()->SetActiveWorkArea(first.get()), S_OK);
        // Counts down because a removal shifts the pages behind it: with three pages the body sees
        // 2, 1 and 0, and no page is skipped. The test comes before the decrement, so index 0 is
        // still visited.
        for (size_t i = M()->GetWorkAreaCount(); i-- > 0;)
            if (M()->GetWorkArea(i) != first)
                Remove(M()->GetWorkArea(i));
        // Stops the whole test, since a leftover page would make the lists expected by the later
        // scripts wrong.
        ASSERT_EQ(Pages(), "Page*");
    }
}

TEST_F(ManagerEditTest, EachEditRecordsOneEntryAndAMoveSendsNoHint)
{
    const Area first = M()->GetActiveWorkArea();
    const Area second = Create(u"B");
    const Area third = Create(u"C");
    task->GetUndoStack()->Clear();
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> hints;
    };
    // The cases build on one another, so their order matters: "Page* B C", then "Page* B C D",
    // "Page B C D E*", "C Page B D E*" and "C Page D E*", after which the last case removes E.
    const Case cases[] = {
        {"create", [&] { Create(u"D"); }, {"added"}},
        {"create active", [&] { Create(u"E", true); }, {"active", "block", "added"}},
        {"move", [&] { Move(third, first); }, {}},
        {"remove inactive", [&] { Remove(second); }, {"removed"}},
        {"remove active", [&] { Remove(M()->GetActiveWorkArea()); }, {"removed", "active", "block"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t actions = Actions();
        listener.Clear();
        c.run();
        EXPECT_EQ(Actions(), actions + 1);
        std::vector<std::string> kinds = HintKinds();
        // Sorting leaves the order of the hints open but keeps duplicates, so a second "active"
        // would still fail the comparison.
        std::sort(kinds.begin(), kinds.end());
        std::vector<std::string> expected = c.hints;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kinds, expected);
    }
}

TEST_F(ManagerEditTest, RemovalOfTheRunningActivePageIsRefusedBeforeAnythingChanges)
{
    const Area first = M()->GetActiveWorkArea();
    const Area second = Create(u"B");
    Run(first);
    // Counted after the create of B, so equality below means that the refused removal recorded
    // nothing.
    const size_t actions = Actions();
    listener.Clear();
    // The same code answers an activation during a run. The list, the undo count and the hints are
    // then checked one by one, because a refusal that came too late could leave any of them
    // changed.
    EXPECT_EQ(Remove(first), HRESULT(0x80040101));
    EXPECT_EQ(Pages(), "Page* B");
    EXPECT_EQ(Actions(), actions);
    EXPECT_TRUE(listener.Hints().empty());
    // Another page goes during the run.
    EXPECT_EQ(Remove(second), S_OK);
    EXPECT_EQ(Pages(), "Page*");
    running.EndRun();
}

TEST_F(ManagerEditTest, UndoOfACreateOfTheActivePageDuringARunKeepsThePageListed)
{
    // This create is the newest entry, so it is the one the undo below takes back.
    Create(u"B", true);
    const Area active = M()->GetActiveWorkArea();
    Run(active);
    UndoDuringRun();
    // The run keeps its page: it stays listed and active.
    EXPECT_EQ(Pages(), "Page B*");
    // The run ends before the redo, which therefore meets a page that the undo had kept. Adding it
    // again would show as a second B.
    running.EndRun();
    // The redo finds it listed and leaves the list as it is.
    UndoDuringRun(true);
    EXPECT_EQ(Pages(), "Page B*");
}

TEST_F(ManagerEditTest, ForeignSourcesAreNotDuplicated)
{
    CtqComPtr<CTQComObject<CvxwTask>> other = tqkit::NewRegisteredTask();
    const Area foreign = other->GetWorkAreaManager()->GetActiveWorkArea();
    CtqComPtr<IvxwWorkArea> copy;
    // Null and a page of another task get different codes. In both cases the out pointer stays
    // empty and the list keeps its one page.
    EXPECT_EQ(Api()->DuplicateWorkArea(nullptr, &copy), E_FAIL);
    EXPECT_EQ(Api()->DuplicateWorkArea(foreign->GetUnknown(), &copy), E_INVALIDARG);
    EXPECT_FALSE(copy);
    EXPECT_EQ(Pages(), "Page*");
    other = nullptr;
}

TEST_F(ManagerEditTest, ADuplicateIsNamedAfterItsSourceNotActiveAndKeepsTheHistory)
{
    // The name's prefix comes from the string resources, so the test reads it instead of fixing
    // its text.
    const tq::wstring prefix = vxwLoadResourceString(676);
    struct Case {
        const char* name;
        bool logged;
    };
    // The pages of the first round stay for the second, which is why the expected count at the end
    // differs.
    for (const Case c : {Case{"live", false}, Case{"logged", true}}) {
        SCOPED_TRACE(c.name);
        const Area source = M()->CreateWorkArea(tq::FromUtf8(c.name), u"About", c.logged);
        CtqComPtr<IvxwWorkArea> made;
        ASSERT_EQ(Api()->DuplicateWorkArea(source->GetUnknown(), &made), S_OK);
        // The duplicate is appended, so it is found at the last index.
        const Area copy = M()->GetWorkArea(M()->GetWorkAreaCount() - 1);
        ASSERT_TRUE(tqIsSameComObject(made, copy->GetUnknown()));
        EXPECT_EQ(tq::ToUtf8(copy->GetName()), tq::ToUtf8(prefix) + c.name);
        EXPECT_EQ(copy->GetProcessesLoggedData(), c.logged ? S_OK : S_FALSE);
        EXPECT_NE(M()->GetActiveWorkArea(), copy);
        EXPECT_FALSE(IsEqualGUID(copy->GetID(), source->GetID()));
        // Its first activation keeps the undo history, its own create among it.
        const size_t actions = Actions();
        ASSERT_EQ(M()->SetActiveWorkArea(copy.get()), S_OK);
        EXPECT_EQ(Actions(), actions + 1);
        // The first undo takes back the activation, the second the duplicate itself. The first
        // round goes from Page, live and the copy to 2 pages; the second from 4 pages to 3.
        ASSERT_TRUE(Undo());
        ASSERT_TRUE(Undo());
        EXPECT_EQ(M()->GetWorkAreaCount(), c.logged ? 3u : 2u);
    }
}

TEST_F(ManagerEditTest, ADuplicateOfAnInactivePageKeepsItsBlocks)
{
    // Blocks are edited inside the task lock, whereas the page calls below run outside it, hence
    // the Exit before them.
    ASSERT_TRUE(Enter());
    CvxwEBlock* producer = Append();
    CvxwEBlock* consumer = Append();
    Declare(consumer, {Output(producer, u"P")});
    Exit();
    const Area source = M()->GetActiveWorkArea();
    // Makes the source inactive, so the duplicate has to be taken from a page that is not the one
    // shown.
    ASSERT_EQ(M()->SetActiveWorkArea(Create(u"B").get()), S_OK);
    CtqComPtr<IvxwWorkArea> made;
    ASSERT_EQ(Api()->DuplicateWorkArea(source->GetUnknown(), &made), S_OK);
    // Page is at index 0 and B at 1, so the copy is at 2.
    const Area copy = M()->GetWorkArea(2);
    ASSERT_TRUE(copy && copy->m_BlockList);
    ASSERT_EQ(copy->m_BlockList->GetCount(), 2u);
    // The copy's consumer reads its own producer's output: the link survived the copy.
    CvxwEBlock* copied = copy->m_BlockList->GetLastBlock();
    ASSERT_NE(copied, nullptr);
    // The producer was appended first and the consumer last, so the front and the last block of
    // the copy are their counterparts.
    CvxwEBlock* copiedProducer = copy->m_BlockList->m_Blocks.front().get();
    ASSERT_FALSE(copiedProducer->m_Outputs.empty());
    EXPECT_TRUE(copied->UsesDataAsInput(copiedProducer->m_Outputs.front().get()));
    // The eight characters cover "Page B* " with its closing space. The copy's own name starts
    // with resource text and is left out of the comparison.
    EXPECT_EQ(Pages().substr(0, 8), "Page B* ");
    // No page may remain saved as the active one once the duplicate is made.
    EXPECT_FALSE(M()->GetSavedActiveWorkArea());
}

}  // namespace
