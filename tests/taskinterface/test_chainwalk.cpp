// A plug-in built as a shared object walks every place of a task's interface chain, in order, with
// safe arguments; each answer keeps the chain's convention and the task stays whole.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/CodeGen/GenerateCodeTarget.h>
#include <Task/Model/Task.h>
#include "kit/fixture.h"

namespace {

using WalkFn = size_t (*)(IUnknown* task, HRESULT* results, size_t count);
using TakeRecipesFn = size_t (*)(vxwCodeGenerationRecipe** out, size_t count);

// The places whose row answers E_NOTIMPL: Print, the not-implemented stub's reserved places, the
// XML export (even on success), and the reserved places without a stated result.
const std::set<size_t> kNotImplemented = {23, 90, 101, 174, 210, 212, 72, 75, 112, 149, 177, 183, 216, 217};

// Places that generate code: an empty task's recipe, which the walk hands back to be freed.
const std::set<size_t> kCodeGeneration = {66, 127};

class ChainWalkTest : public tqkit::PluginKitTest {};

TEST_F(ChainWalkTest, EveryPlaceAnswersByItsRow)
{
    const HMODULE module = LoadPlugin(tq::FromUtf8(TQKIT_MODULE_DIR "/ChainWalk.so"));
    ASSERT_NE(module, nullptr);
    const auto walk = reinterpret_cast<WalkFn>(GetProcAddress(module, "tqwalkChain"));
    ASSERT_NE(walk, nullptr);
    const auto takeRecipes = reinterpret_cast<TakeRecipesFn>(GetProcAddress(module, "tqwalkTakeRecipes"));
    ASSERT_NE(takeRecipes, nullptr);

    CtqComPtr<CTQComObject<CvxwTask>> task = tqCreateObject<CvxwTask>();
    task->Release();
    std::vector<HRESULT> results(226, static_cast<HRESULT>(0x7FFFFFFF));
    ASSERT_EQ(walk(task->GetUnknown(), results.data(), results.size()), 223u);

    const struct {
        size_t place;
        HRESULT result;
    } stubs[] = {{60, S_OK}, {123, S_OK}, {124, S_OK}, {76, E_FAIL}};
    for (const auto& stub : stubs)
        EXPECT_EQ(results[stub.place], stub.result) << "place " << stub.place;
    for (size_t place = 3; place < 226; ++place) {
        EXPECT_NE(results[place], static_cast<HRESULT>(0x7FFFFFFF)) << "place " << place << " not called";
        if (kNotImplemented.count(place))
            EXPECT_EQ(results[place], E_NOTIMPL) << "place " << place;
        else if (kCodeGeneration.count(place))
            EXPECT_EQ(results[place], S_OK) << "place " << place;
        else
            EXPECT_NE(results[place], E_NOTIMPL) << "place " << place;
    }

    vxwCodeGenerationRecipe* recipes[4] = {};
    EXPECT_EQ(takeRecipes(recipes, 4), kCodeGeneration.size());
    for (vxwCodeGenerationRecipe* recipe : recipes)
        vxwFreeCodeGenerationInfo(recipe);

    // The walk opened command transactions and left them to their caller; once they end, the task
    // is unlocked and answers again.
    for (int i = 0; i < 16 && task->IsTransactionOpen(); ++i)
        static_cast<IvxwTask12*>(&task->m_TaskInterface)->EndTransaction(0);
    EXPECT_FALSE(task->IsTransactionOpen());
    EXPECT_FALSE(task->InCommand());
    EXPECT_EQ(task->m_ViewDataReaderCount, 0);
    EXPECT_EQ(task->m_ViewDataWriteNesting, 0);
    EXPECT_EQ(task->m_ExternalInputEditThread, 0u);

    // Every IID of the chain still gives the one sub-object.
    const char* const iids[] = {
        "4C670CD3-D4F1-4EDB-B01C-A6D793817FC2", "0670AFB1-6EEA-49F1-BDCF-6FA23770DCED",
        "4483A42F-D885-40D8-BB99-8DB23B473E05", "B7DBB6FC-E854-41EE-93AE-C144C9CA61E6",
        "20316DE0-B68E-4C07-930B-F70CA7A4EF9C", "36BF6FEB-9129-4D16-8D03-4A2A3C0FFC23",
        "2FB0152C-4D50-4505-A9BC-9519B2357BFC", "82907C15-BF5E-4422-97EF-3F8F2CB3CB2C",
        "C5D8FB20-08D4-495B-8B1C-F5BCC330219E", "24099FF8-903D-4F0C-95DF-D8E5B2B1E562",
        "FBE7A516-BEF2-4F22-911F-9DFFD2569402", "4DDAA358-4FC0-49BE-977F-8E0F0AD7B8F7",
    };
    for (const char* text : iids) {
        GUID iid{};
        ASSERT_TRUE(tq::ParseGuid(tq::FromUtf8(text).c_str(), &iid));
        void* out = nullptr;
        ASSERT_EQ(task->GetUnknown()->QueryInterface(iid, &out), S_OK) << text;
        EXPECT_EQ(out, static_cast<void*>(&task->m_TaskInterface)) << text;
        static_cast<IUnknown*>(out)->Release();
    }
    task = nullptr;
    FreeLibrary(module);
}

}  // namespace
