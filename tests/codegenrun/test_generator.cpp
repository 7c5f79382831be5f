// A code-generation run end to end with the code generator of a module (CodeGenKit.vxw): the job
// on a pool thread under the caller's identity, the generator's bind, generate and closing calls,
// the recipe handed to the caller instead, the output path, what a plug-in throws, and the task
// left ready for the next run whatever happened.
#include "common.h"

#include <Task/Model/TaskInterface.h>
#include <Task/Plugins/ECodeGenerator.h>

#include "../taskrequests/codegenkit.h"

namespace {

using namespace codegenrun;
using Lines = std::vector<std::string>;

class CodeGenWithGenerator : public CodeGenTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::InstallPlugin(u"CodeGenKit.vxw");
        CodeGenTest::SetUp();
        if (HasFatalFailure())
            return;
        {
            CtqSingleLock lock(Manager()->m_Lock);
            generator = Manager()->GetCodeGenerator(codegenkit::kGenerator);
        }
        ASSERT_NE(generator, nullptr);
        IUnknown* object = generator->operator*();
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->QueryInterface(tq::uuidof<IvxwKitGeneratorControl>(), reinterpret_cast<void**>(&control)), S_OK);
    }
    void TearDown() override
    {
        control = nullptr;
        CodeGenTest::TearDown();
    }
    static Lines GeneratorCalls() { return tqkit::CallsOf("generator"); }

    CvxwECodeGenerator* generator = nullptr;
    CtqComPtr<IvxwKitGeneratorControl> control;
};

TEST_F(CodeGenWithGenerator, TheGeneratorIsBoundHandedTheRecipeAndClosedOnAPoolThreadOfTheCaller)
{
    CodeGenItem& item = AddCodeGenItem("I1");
    ASSERT_TRUE(item.control);
    item.watched = task;
    ASSERT_EQ(item.control->SetPhaseAction(8, "item"), S_OK);
    Place("A", 0);
    EXPECT_EQ(Generate(nullptr, generator), S_OK);
    // One item: the item's at the start of the cluster. The context no longer reaches the task
    // from the closing call.
    EXPECT_EQ(GeneratorCalls(),
              (Lines{"Bind(options=set)", "Generate(size=96 items=1 options=mine path=)", "CloseRun(options=mine task=0x8000FFFF)"}));
    EXPECT_NE(item.thread.load(), GetCurrentThreadId());
    EXPECT_GT(Visits("I1"), 0u);
    EXPECT_EQ(item.lockedVisits.load(), static_cast<int>(Visits("I1"))) << "the lock is the caller's";
    EXPECT_FALSE(task->IsGeneratingCode());
    EXPECT_FALSE(task->IsLocked());
}

TEST_F(CodeGenWithGenerator, WithARecipeOutPointerTheCallerGetsTheRecipeInstead)
{
    Place("A", 0);
    ControlOf(placed[0].block)->SetPhaseAction(2, "item", S_OK);
    RecipeHolder made;
    EXPECT_EQ(Generate(&made.recipe, generator), S_OK);
    EXPECT_EQ(ItemTexts(made.recipe), (Lines{"A@2"}));
    EXPECT_EQ(GeneratorCalls(), (Lines{"Bind(options=set)", "CloseRun(options=mine task=none)"}));
}

TEST_F(CodeGenWithGenerator, TheOutputPathComesFromTheGenericOptionsWhenTheRunSetNone)
{
    // Run options of the generator's own carry no path; the generic options, which stand in for
    // the caller's when it gives none, carry the default one. The style's end notification sees
    // what the run settled on.
    const struct {
        BOOL runOptions;
        bool generic;
    } rows[] = {{1, false}, {2, true}};
    for (const auto& row : rows) {
        tqkit::ClearCalls();
        control->SetGivesRunOptions(row.runOptions);
        EXPECT_EQ(Generate(nullptr, generator), S_OK);
        Lines ends;
        for (const auto& call : Of("element:S"))
            if (call.compare(0, 17, "EndCodeGeneration") == 0)
                ends.push_back(call);
        ASSERT_EQ(ends.size(), 1u);
        if (row.generic)
            EXPECT_NE(ends[0].find("MyOutput)"), std::string::npos) << ends[0];
        else
            EXPECT_EQ(ends[0], "EndCodeGeneration(path=)");
    }
}

TEST_F(CodeGenWithGenerator, WhatAPluginThrowsIsTheResultAndTheNextRunStartsNormally)
{
    CvxwEBlock* a = Place("A", 0);
    const struct {
        const char* action;
        HRESULT value;
        HRESULT result;
        bool crashReported;
    } rows[] = {
        {"throw", static_cast<HRESULT>(0x80040999), static_cast<HRESULT>(0x80040999), false},
        {"fail", E_ACCESSDENIED, E_ACCESSDENIED, false},
        {"crash", S_OK, E_FAIL, true},
    };
    for (const auto& row : rows) {
        Monitor().Clear();
        tqkit::ClearCalls();
        ControlOf(a)->SetPhaseAction(19, row.action, row.value);
        EXPECT_EQ(Generate(nullptr, generator), row.result) << row.action;
        EXPECT_EQ(Reported(u"Crash generating code"), row.crashReported) << row.action;
        // The generator is not handed a recipe of a failed run, but its run is closed.
        EXPECT_EQ(GeneratorCalls(), (Lines{"Bind(options=set)", "CloseRun(options=mine task=none)"})) << row.action;
        EXPECT_FALSE(task->IsGeneratingCode()) << row.action;

        ControlOf(a)->SetPhaseAction(19, "", S_OK);
        tqkit::ClearCalls();
        EXPECT_EQ(Generate(nullptr, generator), S_OK) << row.action;
        EXPECT_EQ(tqkit::Count("A", "GenerateCode(19)"), 1u) << row.action;
    }
    // The generator's own answer is the run's.
    control->SetGenerateResult(E_ABORT);
    EXPECT_EQ(Generate(nullptr, generator), E_ABORT);
}

TEST_F(CodeGenWithGenerator, TheTaskInterfaceGeneratesThroughTheActiveEngine)
{
    Place("A", 0);
    IvxwTask12* chain = task->GetTaskInterface();
    ASSERT_NE(chain, nullptr);
    RecipeHolder made;
    EXPECT_EQ(chain->GetCodeGenerationRecipe(&GUID_NULL, &made.recipe), S_OK);
    ASSERT_NE(made.recipe, nullptr);
    EXPECT_EQ(made.recipe->cbSize, 96u);
    EXPECT_EQ(tqkit::Count("A", "GenerateCode(2)"), 1u);
    tqkit::ClearCalls();
    EXPECT_EQ(chain->GenerateCode(&codegenkit::kGenerator, nullptr), S_OK);
    EXPECT_EQ(GeneratorCalls().size(), 3u);
    EXPECT_FALSE(task->IsLocked());
}

}  // namespace
