// The code of a block's output data is generated with the block's Execute code, a loop
// controller's with the end of its loop; each used output becomes an item of the recipe.
#include "common.h"

#include <Task/Data/EData.h>

#include "../dataelement/datakit.h"

namespace {

using namespace codegenrun;

// A target that notes which element, in which phase, hands it the code of a data item.
class WatchingTarget : public CvxwGenerateCodeTarget {
public:
    HRESULT FillItemInfo(CvxwEData* data) override
    {
        seen.emplace_back(currentElement.get(), currentPhase);
        return CvxwGenerateCodeTarget::FillItemInfo(data);
    }
    std::vector<std::pair<IUnknown*, uint32_t>> seen;
};

class CodeGenOutputs : public CodeGenTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::InstallPlugin(u"DataKit.vxw");
        CodeGenTest::SetUp();
    }
    // An output of the producer that the consumer takes as its input.
    void Connect(CvxwEBlock* producer, const tq::wstring& name, CvxwEBlock* consumer)
    {
        ASSERT_TRUE(Enter());
        CvxwEData* data = producer->CreateData(nullptr, &datakit::kTypeA, name, u"key:" + name, nullptr);
        ASSERT_NE(data, nullptr);
        consumer->BeginUpdateInUseData();
        consumer->DataIsInput(data, GUID_NULL, false, 0, nullptr, false, u"in", u"label", -1);
        consumer->EndUpdateInUseData(true);
        Exit();
    }
    static IUnknown* Identity(CvxwEBlock* block)
    {
        IUnknown* identity = nullptr;
        block->GetElementIdentity()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        identity->Release();
        return identity;
    }
};

TEST_F(CodeGenOutputs, APlainBlockAtItsExecuteCodeAndAControllerAtTheEndOfItsLoop)
{
    CvxwEBlock* plain = Place("P", 0);
    CvxwEBlock* user = Place("Q", 0);
    CvxwEBlock* loop = Place("L", 0, kNone, 0x1);
    CvxwEBlock* looped = Place("X", 0);
    ASSERT_TRUE(looped->SetLoopController(loop));
    Connect(plain, u"d1", user);
    Connect(loop, u"d2", looped);

    CTQComObject<WatchingTarget>* made = nullptr;
    ASSERT_EQ(CTQComObject<WatchingTarget>::CreateInstance(&made), S_OK);
    const CtqComPtr<CTQComObject<WatchingTarget>> target(made);
    RecipeHolder recipe;
    target->Init(kEngine, nullptr, nullptr, &recipe.recipe);
    ASSERT_TRUE(Enter());
    EXPECT_EQ(target->GenerateCode(task), S_OK);
    Exit();
    const std::vector<std::pair<IUnknown*, uint32_t>> want{{Identity(plain), 2u}, {Identity(loop), 5u}};
    EXPECT_EQ(target->seen, want);
    EXPECT_EQ(target->task, nullptr);
    EXPECT_FALSE(task->IsGeneratingCode());
}

}  // namespace
