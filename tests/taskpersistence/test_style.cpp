// Activating a style: the load's plain activation, the take-over of a real previous style, the
// rebuild from the placeholder, and the refusals; a style that stops being active hears of its end
// once.
#include "common.h"

using namespace persistence;

namespace {

constexpr GUID kUnregistered = {0x57E1EDA7, 0x00FF, 0x4A11, {0x80, 0, 0, 0, 0, 0, 0, 0xFF}};

}  // namespace

TEST_F(PersistenceTest, WithoutKeepingContentsTheNewStyleOnlyBecomesActive)
{
    Fill();
    task->SetModified();
    const bool modified = task->IsModified();
    EXPECT_EQ(task->DoSetActiveStyle(kOtherStyle, false), S_OK);
    EXPECT_EQ(ActiveStyleType(), kOtherStyle);
    EXPECT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(task->IsModified(), modified);
    EXPECT_TRUE(parts.calls.empty());
    EXPECT_EQ(tqkit::Count("element:Y", "Shutdown"), 1u);
    // Given back, the replaced style is not shut down a second time.
    EXPECT_EQ(task->DoSetActiveStyle(kStyle, false), S_OK);
    EXPECT_EQ(tqkit::Count("element:Y", "Shutdown"), 1u);
    EXPECT_EQ(tqkit::Count("element:Z", "Shutdown"), 1u);
}

TEST_F(PersistenceTest, KeepingContentsARealStyleTakesOver)
{
    Fill();
    Exit();
    task->m_Modified = false;
    ASSERT_TRUE(Enter());
    EXPECT_EQ(task->DoSetActiveStyle(kOtherStyle, true), S_OK);
    EXPECT_EQ(ActiveStyleType(), kOtherStyle);
    EXPECT_EQ(parts.calls, (std::vector<std::pair<std::string, ULONG>>{{"takeover", 0}}));
    EXPECT_EQ(list->GetCount(), 2u);
    EXPECT_TRUE(task->IsModified());
    EXPECT_EQ(tqkit::Count("element:Y", "Shutdown"), 1u);
}

TEST_F(PersistenceTest, KeepingContentsAfterThePlaceholderRebuildsTheTask)
{
    Fill();
    task->SetActiveStyle(nullptr);
    EXPECT_EQ(task->DoSetActiveStyle(kStyle, true), S_OK);
    ResetArea();
    EXPECT_EQ(ActiveStyleType(), kStyle);
    EXPECT_TRUE(parts.calls.empty());
    EXPECT_EQ(list->GetCount(), 0u);
}

// The style made for a block type starts the rebuilt task with a block of that type; the insert
// runs after the plug-in manager's lock is released (the insert takes the task's lock, which comes
// first), so it completes without a lock-order report.
TEST_F(PersistenceTest, AStyleMadeForABlockTypeStartsTheNewTaskWithSuchABlock)
{
    Fill();
    task->SetActiveStyle(nullptr);
    EXPECT_EQ(task->DoSetActiveStyle(kStyledBlock, true), S_OK);
    ResetArea();
    EXPECT_EQ(ActiveStyleType(), kStyle);
    const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle();
    ASSERT_TRUE(style);
    EXPECT_EQ(style->m_ApplicationID, kStyledBlock);
    ASSERT_EQ(list->GetCount(), 1u);
    CvxwEBlock* block = list->GetBlockFromIndex(0);
    ASSERT_NE(block, nullptr);
    GUID type = GUID_NULL;
    block->GetTypeID(&type);
    EXPECT_EQ(type, kStyledBlock);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(PersistenceTest, ARefusedStyleIsShutDownAndThePreviousOneStays)
{
    Fill();
    struct Case {
        const char* what;
        bool refuseReadiness;
        bool failTakeOver;
        HRESULT result;
    };
    const Case cases[] = {
        {"readiness", true, false, static_cast<HRESULT>(0x80040103)},
        {"take-over", false, true, static_cast<HRESULT>(0x80040103)},
    };
    size_t shutdowns = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        parts.refusal = c.refuseReadiness ? u"Not ready here." : u"";
        parts.answers.clear();
        if (c.failTakeOver)
            parts.answers["takeover"] = [](ULONG) { return E_FAIL; };
        task->ResetErrorState();
        EXPECT_EQ(task->DoSetActiveStyle(kOtherStyle, true), c.result);
        EXPECT_EQ(ActiveStyleType(), kStyle);
        EXPECT_EQ(list->GetCount(), 2u);
        EXPECT_EQ(tqkit::Count("element:Z", "Shutdown"), ++shutdowns);
        EXPECT_EQ(tqkit::Count("element:Y", "Shutdown"), 0u);
        if (c.refuseReadiness) {
            EXPECT_EQ(ErrorText(), u"Not ready here.");
        }
    }
    EXPECT_EQ(task->DoSetActiveStyle(kUnregistered, false), static_cast<HRESULT>(0x80040102));
    EXPECT_EQ(ActiveStyleType(), kStyle);
}

TEST_F(PersistenceTest, LoadingIntoThePlaceholderActivatesTheStoredStyle)
{
    Fill();
    CtqComPtr<CtqMemoryStream> saved = Saved();
    task->SetActiveStyle(nullptr);
    ASSERT_EQ(Load(saved), S_OK);
    EXPECT_EQ(ActiveStyleType(), kStyle);
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"First", u"Second"}));

    // A stored type that is not installed: message 133 (no known task type), code 0x80040104.
    task->SetActiveStyle(nullptr);
    Tree tree = blocks::Capture(saved);
    const Bytes g = blocks::Guid(kUnregistered);
    std::copy(g.begin(), g.end(), tree.own.begin() + 29);
    task->ResetErrorState();
    EXPECT_EQ(Load(blocks::Build(tree)), static_cast<HRESULT>(0x80040104));
    EXPECT_EQ(ErrorText(), vxwLoadResourceString(133));
    EXPECT_EQ(list->GetCount(), 0u);
}
