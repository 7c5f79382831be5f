// A block saved while the active style omits block data: no outputs and no inputs are stored,
// while the core, the plug-in's data and the parameter bindings are; and the in-use list then
// holds none of the block's data.
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/InUseInfoList.h>

#include "common.h"
#include "kit/kitstyle.h"

using namespace blockstream;

namespace {

constexpr GUID kOmittingStyle = {0x57E1EDA7, 0x0024, 0x4A11, {0x80, 0, 0, 0, 0, 0, 0, 0x05}};

class OmittedBlockDataTest : public BlockStreamTest {
protected:
    void SetUp() override
    {
        BlockStreamTest::SetUp();
        if (HasFatalFailure())
            return;
        // A manager made anew loads the style module beside the block and data modules.
        tqkit::TypeDesc style;
        style.tag = "S";
        style.kind = tqkit::Kind::Style;
        style.type = kOmittingStyle;
        style.name = u"Omitting";
        tqkit::Scenario scenario;
        scenario.Type(style);
        tqkit::SetScenario(u"KitBeta.vxw", scenario);
        tqkit::PluginKitTest::InstallPlugin(u"KitBeta.vxw");
        CvxwPluginManager::DestroyManager();
        ASSERT_NE(Manager(), nullptr);
        CvxwEStyle* made = Manager()->CreateStyle(task, kOmittingStyle, false);
        ASSERT_NE(made, nullptr);
        task->SetActiveStyle(made);
        made->m_PluginObject->QueryInterface(IID_IvxwKitStyleControl, reinterpret_cast<void**>(&control));
        static_cast<IvxwEStyle7*>(made)->Release();
        ASSERT_TRUE(control);
    }
    void TearDown() override
    {
        control = nullptr;
        if (task)
            task->SetActiveStyle(nullptr);
        BlockStreamTest::TearDown();
    }
    // Any answer other than 0 omits the block data.
    void Omit(bool omit) { ASSERT_EQ(control->SetAnswer("OmitsBlockData", omit ? S_FALSE : S_OK), S_OK); }
    CtqComPtr<IvxwKitStyleControl> control;
};

}  // namespace

TEST_F(OmittedBlockDataTest, ABlockReloadsWithoutDataButWithItsCoreAndBindings)
{
    CvxwEBlock* producer = Append();
    CvxwEData* bound = Output(producer, u"Bound");
    CvxwEBlock* block = Append();
    Output(block, u"Own");
    Declare(block, {bound});
    block->m_PreDelay = 4;
    ASSERT_EQ(Bindable(block, u"Gain")->SetBoundData(AsEData(bound)), S_OK);
    Omit(true);

    const CtqComPtr<ItqStream> stored = WrittenBlock(block);
    const Tree written = Capture(stored);
    // No outputs in the block's own bytes (after the disabled flag), no inputs in the segment.
    ASSERT_GE(written.own.size(), 18u);
    EXPECT_EQ(Bytes(written.own.begin() + 14, written.own.begin() + 18), U32(0));
    bool sawCore = false;
    for (const auto& [name, child] : written.children) {
        if (name != "vxwCore:4.0.0")
            continue;
        sawCore = true;
        ASSERT_GE(child.own.size(), 17u);
        EXPECT_EQ(Bytes(child.own.end() - 17, child.own.end()), Header() + U32(0));
    }
    EXPECT_TRUE(sawCore);

    CvxwEBlock* reader = Append();
    CvxwEProgrammaticParameter* gain = Bindable(reader, u"Gain");
    ASSERT_EQ(ReadInto(reader, stored), S_OK);
    EXPECT_TRUE(reader->CopyOutputs().empty());
    EXPECT_TRUE(reader->m_Inputs.empty());
    EXPECT_EQ(reader->m_PreDelay, 4u);
    EXPECT_EQ(Bound(gain), bound);
}

TEST_F(OmittedBlockDataTest, TheInUseListHoldsTheBlocksDataOnlyWhenItIsKept)
{
    CvxwEBlock* producer = Append();
    CvxwEData* input = Output(producer, u"In");
    CvxwEBlock* block = Append();
    Output(block, u"Own");
    Declare(block, {input});
    struct Case {
        const char* what;
        bool omit;
        bool empty;
    };
    const Case cases[] = {{"kept", false, false}, {"omitted", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Omit(c.omit);
        CvxwInUseInfoList used(nullptr);
        block->AddInUseInfo(used);
        EXPECT_EQ(used.m_ItemMap.empty(), c.empty);
    }
}
