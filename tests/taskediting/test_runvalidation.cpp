// A block whose views apply a change tells the engine the change the views describe, unless the
// change left the block unfit to run (a blocklet's in-use update answers 0x00040205): then the
// engine hears of a change of the whole block.
#include "common.h"

#include <Task/Styles/EBlockViews.h>

using namespace taskediting;

namespace {

constexpr HRESULT kNotValidForRun = 0x00040205;
// The change descriptions the engine gets.
constexpr DWORD kViewsChange = 1;
constexpr DWORD kWholeBlockChange = 0;

}  // namespace

TEST_F(EditTest, AChangeThatLeavesTheBlockUnfitToRunReachesTheEngineAsAWholeBlockChange)
{
    const struct {
        const char* name;
        HRESULT blockletValidation;
        DWORD change;
    } cases[] = {
        {"fit to run", S_OK, kViewsChange},
        {"unfit to run", kNotValidForRun, kWholeBlockChange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CvxwEBlock* block = Insert(u"Viewed", true, nullptr, blocks::kWithViews);
        ASSERT_TRUE(block);
        CvxwEBlocklet* made = nullptr;
        ASSERT_TRUE(Command(
            [&] { return task->DoInsertBlocklet(nullptr, &kBlocklet, 0, block, nullptr, true, &made, nullptr); }));
        CtqComPtr<CvxwEBlocklet> blocklet;
        blocklet.Attach(made);
        Control(blocklet->m_PluginObject)->SetStageResult("UpdateInUseData", c.blockletValidation);
        IUnknown* views = nullptr;
        ASSERT_EQ(block->CreateViews(&GUID_NULL, TRUE, &views), S_OK);
        ASSERT_TRUE(block->m_CurrentViews->BindViewThread());
        // The views hold an edit.
        static_cast<CvxwApplyFeature*>(block->m_CurrentViews)->m_ApplyEnabled = 1;
        {
            CtqSingleLock guard(engine.lock);
            engine.changes.clear();
        }
        const size_t entries = Entries();
        EXPECT_EQ(Command([&] { return task->DoValidateForApply(false, block->GetElementIdentity(), nullptr, nullptr); }),
                  S_OK);
        EXPECT_EQ(Entries(), entries + 1);
        {
            CtqSingleLock guard(engine.lock);
            ASSERT_FALSE(engine.changes.empty());
            EXPECT_EQ(engine.changes.back().block, block->GetElementIdentity());
            EXPECT_EQ(engine.changes.back().change, c.change);
        }
        views->Release();
    }
}
