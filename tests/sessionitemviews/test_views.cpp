/*
 * Checks the views that a session item hands out through GetView, in both directions. Calls
 * towards the plug-in are read from what its view recorded under its number; calls back go through
 * the container the plug-in's view was given, which leads to the task and the apply feature. The
 * item's m_Views lists the open views without keeping them alive, so its content shows which
 * remain. A container can outlive its views, and from then on it must refuse whatever needs them.
 */
#include <functional>
#include <string>
#include <vector>

#include "common.h"

namespace sessionitemviews {
namespace {

using Calls = std::vector<std::string>;

// The item written and read back as a restore of its saved state (snapshot flag).
HRESULT RestoreRead(CvxwESessionItem* item)
{
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, 0x2);
        EXPECT_EQ(item->Write(out), S_OK);
    }
    CtqComPtr<CtqMemoryStream> loaded = tqkit::PluginKitTest::Loaded(tqkit::PluginKitTest::Committed(root));
    CvxwInStream in(loaded, nullptr, 0x1 | 0x4);
    return item->Read(in);
}

TEST_F(SessionItemViewsTest, TwoViewsOfOneItemAreListedInOrderWithAContainerEachAndGoOneByOne)
{
    Item item = MakeShowing();
    ASSERT_TRUE(item);
    Views first = Show(item.get());
    Views second = Show(item.get());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(NumberOf(first.get()), 1u);
    EXPECT_EQ(NumberOf(second.get()), 2u);
    auto firstContainer = ContainerOf(first.get());
    auto secondContainer = ContainerOf(second.get());
    ASSERT_TRUE(firstContainer && secondContainer);
    EXPECT_NE(firstContainer.get(), secondContainer.get());
    // The list holds the pointers that a query for IvxwSessionItemView gives, not those of the
    // views objects, and in the order of creation.
    ASSERT_EQ(item->m_Views, (std::vector<IvxwSessionItemView*>{As<IvxwSessionItemView>(first.get()).get(),
                                                                 As<IvxwSessionItemView>(second.get()).get()}));

    // Both open views hear of a restore read once.
    EXPECT_EQ(RestoreRead(item.get()), S_OK);
    EXPECT_EQ(ViewCalls(1), Calls{"Notify(4)"});
    EXPECT_EQ(ViewCalls(2), Calls{"Notify(4)"});

    // Drops the last reference to the first views. firstContainer is still held here, so the
    // release recorded next also proves that a container does not keep its views alive.
    first = nullptr;
    EXPECT_EQ(ViewCalls(1), (Calls{"Notify(4)", "released"}));
    ASSERT_EQ(item->m_Views, (std::vector<IvxwSessionItemView*>{As<IvxwSessionItemView>(second.get()).get()}));
    // The first container outlived its views and reaches nothing; the second is whole.
    EXPECT_EQ(firstContainer->Reserved6(), S_OK);
    CtqComPtr<IvxwTask> fromContainer;
    EXPECT_EQ(firstContainer->GetTask(&fromContainer), E_UNEXPECTED);
    EXPECT_FALSE(fromContainer);
    EXPECT_EQ(secondContainer->GetTask(&fromContainer), S_OK);
    EXPECT_EQ(fromContainer.get(), As<IvxwTask>(task->GetUnknown()).get());
    second = nullptr;
    EXPECT_TRUE(item->m_Views.empty());
    EXPECT_EQ(tqkit::Count("view:I#2", "released"), 1u);
}

TEST_F(SessionItemViewsTest, TheViewsPassTheViewInterfaceOnAndAnswerTheirOwn)
{
    Item item = MakeShowing();
    ASSERT_TRUE(item);
    Views views = Show(item.get());
    ASSERT_TRUE(views);
    tqkit::ClearCalls();

    // IvxwSessionItemView goes to the plug-in's view unchanged.
    auto passed = As<IvxwSessionItemView>(views.get());
    ASSERT_TRUE(passed);
    struct Pass {
        const char* call;
        std::function<HRESULT()> run;
    };
    const Pass passes[] = {
        {"Reserved3", [&] { return passed->Reserved3(); }}, {"Reserved4", [&] { return passed->Reserved4(); }},
        {"Reserved5", [&] { return passed->Reserved5(); }}, {"Reserved6", [&] { return passed->Reserved6(); }},
        {"Reserved7", [&] { return passed->Reserved7(); }}, {"Notify(9)", [&] { return passed->Notify(9); }},
    };
    for (const Pass& p : passes) {
        SCOPED_TRACE(p.call);
        tqkit::ClearCalls();
        EXPECT_EQ(p.run(), S_OK);
        EXPECT_EQ(ViewCalls(1), Calls{p.call});
    }
    // An identity the framework does not know is the plug-in view's.
    EXPECT_TRUE(As<IvxwKitSessionItemViewControl>(views.get()));
    EXPECT_EQ(As<IvxwItemView>(views.get())->ItemViewCall(nullptr), E_NOTIMPL);

    // The item and the task.
    CtqComPtr<IvxwESessionItem2> shown;
    EXPECT_EQ(views->GetSessionItem(&shown), S_OK);
    EXPECT_EQ(shown.get(), As<IvxwESessionItem2>(item->GetUnknown()).get());
    CtqComPtr<IvxwTask> owner;
    EXPECT_EQ(views->GetTask(&owner), S_OK);
    EXPECT_EQ(owner.get(), As<IvxwTask>(task->GetUnknown()).get());

    // The view info: five zeros at first, then what was set.
    vxwSessionItemViewInfo info{{9, 9, 9, 9, 9}};
    EXPECT_EQ(views->GetViewInfo(&info), S_OK);
    EXPECT_EQ(std::vector<DWORD>(info.values, info.values + 5), std::vector<DWORD>(5, 0));
    // Includes the largest DWORD, which has to come back unchanged like the others, neither
    // clamped nor masked.
    const vxwSessionItemViewInfo set{{1, 2, 0xFFFFFFFF, 4, 5}};
    EXPECT_EQ(views->SetViewInfo(&set), S_OK);
    EXPECT_EQ(views->GetViewInfo(&info), S_OK);
    EXPECT_EQ(std::vector<DWORD>(info.values, info.values + 5), std::vector<DWORD>(set.values, set.values + 5));
    EXPECT_EQ(views->SetViewInfo(nullptr), E_POINTER);
    EXPECT_EQ(views->GetViewInfo(nullptr), E_POINTER);

    // The container's fixed answers and the task's hold value (none pending: 1 and 0).
    auto container = ContainerOf(views.get());
    ASSERT_TRUE(container);
    EXPECT_EQ(container->Reserved4(), E_NOTIMPL);
    EXPECT_EQ(container->Reserved5(), E_NOTIMPL);
    EXPECT_EQ(container->Reserved6(), S_OK);
    EXPECT_EQ(container->Reserved8(), E_NOTIMPL);
    EXPECT_EQ(container->Reserved9(), E_NOTIMPL);
    // The 7 shows that the out value is written even though the answer is S_FALSE.
    ULONG value = 7;
    EXPECT_EQ(container->GetNestedContextValue(&value), S_FALSE);
    EXPECT_EQ(value, 0u);
}

TEST_F(SessionItemViewsTest, EnableApplyPassesOneAndTheForceAndApplyPassesNeitherApplyNowNorTheBlockMark)
{
    Item item = MakeShowing();
    ASSERT_TRUE(item);
    Views views = Show(item.get());
    auto container = ContainerOf(views.get());
    // This is a bare pointer without a reference, so it is valid only as long as views is held.
    CvxwApplyFeature* feature = Feature(views.get());
    ASSERT_TRUE(container && feature);

    // Inside an apply only a forced request changes the mark: the force is the caller's, the
    // enable always 1.
    struct Case {
        const char* name;
        uint32_t nesting;
        DWORD force;
        BYTE marked;
    };
    const Case cases[] = {
        {"outside an apply", 0, 0, 1},
        {"inside an apply, not forced", 1, 0, 0},
        {"inside an apply, forced", 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each row, because the first row leaves the mark at 1 while the second, nested
        // and not forced, must end at 0.
        feature->m_ApplyEnabled = 0;
        // Setting the count by hand imitates a running apply. It goes back to 0 before the check,
        // so neither the next row nor the Apply below runs as nested by accident.
        task->m_ApplyNestingCount = c.nesting;
        EXPECT_EQ(container->EnableApply(c.force), S_OK);
        task->m_ApplyNestingCount = 0;
        EXPECT_EQ(feature->m_ApplyEnabled, c.marked);
    }

    // The apply reaches the plug-in's view once, through its apply operation (7) only: without
    // apply-now the hand-over operation (6) is not asked first.
    tqkit::ClearCalls();
    // Set outright, so that this part does not depend on the mark the last row left.
    feature->m_ApplyEnabled = 1;
    EXPECT_EQ(container->Apply(), S_OK);
    EXPECT_EQ(ViewCalls(1), Calls{"Reserved7"});
    EXPECT_TRUE(Problems().empty());
}

TEST_F(SessionItemViewsTest, AFailedCreationLeavesNoViewsAndAnswersItsCode)
{
    struct Case {
        const char* name;
        GUID type;
        bool make;
        // scripted is what the plug-in answers and expected is what GetView must make of it.
        // E_ACCESSDENIED passes through unchanged and unreported, while S_OK without a view
        // becomes E_FAIL with a report.
        HRESULT scripted;
        HRESULT expected;
        bool reported;
    };
    const Case cases[] = {
        {"the plug-in fails", kFull, true, E_ACCESSDENIED, E_ACCESSDENIED, false},
        {"success without a view", kFull, false, S_OK, E_FAIL, true},
        {"no IvxwSessionItem4", kMinimal, true, S_OK, E_FAIL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Item item = Make(c.type);
        ASSERT_TRUE(item);
        Control(item->GetUnknown())->MakeViews(c.make ? TRUE : FALSE, FALSE);
        Control(item->GetUnknown())->SetResult("CreateViews", c.scripted);
        Monitor().Clear();
        // The address 1 is no object, so GetView must overwrite it without using or releasing it,
        // and the null check below shows that a failure clears the out pointer too.
        IvxwESessionItemView* views = reinterpret_cast<IvxwESessionItemView*>(1);
        EXPECT_EQ(item->GetView(0, &views), c.expected);
        EXPECT_EQ(views, nullptr);
        EXPECT_TRUE(item->m_Views.empty());
        EXPECT_EQ(Reported(u"Failed to create the views for the session item."), c.reported);
    }
    Item item = MakeShowing();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetView(0, nullptr), E_POINTER);
}

TEST_F(SessionItemViewsTest, AContainerThePluginKeepsPastItsViewsAnswersUnexpected)
{
    // With true the plug-in is told to keep the container it is given, so the container outlives
    // the views without the test holding it.
    Item item = MakeShowing(true);
    ASSERT_TRUE(item);
    Views views = Show(item.get());
    ASSERT_TRUE(views);
    views = nullptr;
    // The container is still kept by the plug-in at this point, yet the view is released: nothing
    // in the container holds on to it.
    EXPECT_EQ(tqkit::Count("view:I#1", "released"), 1u);
    CtqComPtr<IUnknown> kept;
    ASSERT_EQ(Control(item->GetUnknown())->TakeKeptContainer(&kept), S_OK);
    auto container = As<IvxwSessionItemViewContainer>(kept.get());
    ASSERT_TRUE(container);

    // Cleared after the views are gone, so that the functions counted below come only from the
    // four calls of the table.
    Monitor().Clear();
    CtqComPtr<IvxwTask> owner;
    ULONG value = 7;
    struct Case {
        const char* name;
        std::function<HRESULT()> run;
    };
    const Case cases[] = {
        {"EnableApply", [&] { return container->EnableApply(1); }},
        {"Apply", [&] { return container->Apply(); }},
        {"GetTask", [&] { return container->GetTask(&owner); }},
        {"GetNestedContextValue", [&] { return container->GetNestedContextValue(&value); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), E_UNEXPECTED);
    }
    EXPECT_FALSE(owner);
    // The refused call still cleared its out value, which went in as 7.
    EXPECT_EQ(value, 0u);
    // Enable Apply and Apply report the lost task, naming themselves.
    const std::vector<tq::wstring> functions = Monitor().Functions();
    // The whole list is counted for an exact 1: each operation ran once, so a second report from
    // the same call would fail here.
    EXPECT_EQ(std::count(functions.begin(), functions.end(), u"CvxwSessionItemViewsContainer::EnableApply"), 1);
    EXPECT_EQ(std::count(functions.begin(), functions.end(), u"CvxwSessionItemViewsContainer::Apply"), 1);
    EXPECT_TRUE(Reported(u"Where is my task."));
}

}  // namespace
}  // namespace sessionitemviews
