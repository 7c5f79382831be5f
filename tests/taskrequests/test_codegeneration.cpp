// Code generation through the task interface: the generator of a module's registration, the
// recipe without one, the start and end hints, the engine's result, and what is restored on every
// way out (the host window enabled again, the modified flag set again).
#include "common.h"

#include "codegenkit.h"

#include <Task/Plugins/ECodeGenerator.h>

namespace {

using taskrequests::RequestTest;

constexpr GUID kUnknownGenerator = tq::MakeGuid("0D5E6F70-8192-4A3B-9C4D-5E6F708192A3");

// Runs each request against the engine double and uses its duringGenerateCode hook to look at the
// host window, and to disturb the task, in the middle of a generation. The three flags at the end
// steer the hook and carry its finding.
class CodeGeneration : public RequestTest {
protected:
    void SetUp() override
    {
        RequestTest::SetUp();
        InstallPlugin(u"CodeGenKit.vxw");
        ASSERT_NE(Manager(), nullptr);
        engine.generateCodeResult = S_OK;
        // What the host window and the task look like while the engine generates.
        engine.duringGenerateCode = [this] {
            const HWND window = site ? tqhost::HostWindow(site.get()) : nullptr;
            // Without a site or a window this reads true, so a false value proves that a window
            // existed and was disabled.
            windowEnabledDuring = !window || IsWindowEnabled(window) != FALSE;
            if (clearModifiedDuring)
                task->m_Modified = false;
            // Thrown last, so the window has been sampled and the modified flag cleared by the
            // time the failure unwinds.
            if (throwDuring)
                throw static_cast<HRESULT>(E_OUTOFMEMORY);
        };
    }
    // The names of the start hints and the number of end hints.
    std::vector<tq::wstring> StartNames()
    {
        std::vector<tq::wstring> names;
        for (const auto& hint : HintsWhere([](CvxwUpdateHint& h) { return h.m_CodeGenerationStarted; })) {
            EXPECT_TRUE(hint->m_BusyChanged);
            names.push_back(hint->m_GeneratorName);
        }
        return names;
    }
    size_t Ends()
    {
        // Only hints that also announce the busy change count, so an end hint lacking it shows up
        // as a missing end.
        return HintsWhere([](CvxwUpdateHint& h) { return h.m_CodeGenerationEnded && h.m_BusyChanged; }).size();
    }

    bool windowEnabledDuring = true;
    bool clearModifiedDuring = false;
    bool throwDuring = false;
};

TEST_F(CodeGeneration, ARecipeNeedsNoGeneratorAndIsNamedCodeRecipe)
{
    // Static because the engine double keeps its address and, as a fixture member, outlives this
    // body.
    static vxwCodeGenerationRecipe recipe{};
    recipe.cbSize = sizeof recipe;
    engine.generatedRecipe = &recipe;
    // Three ways to end up without a generator. All are accepted here because a recipe is asked
    // for; GenerateCode, which asks for none, refuses such GUIDs in a later test.
    const struct {
        const char* name;
        const GUID* generator;
    } rows[] = {{"GUID_NULL", &GUID_NULL}, {"no GUID", nullptr}, {"unregistered", &kUnknownGenerator}};
    for (const auto& row : rows) {
        // Hints and calls are emptied for each row, so the expected count of one belongs to that
        // row alone.
        listener.Clear();
        engine.generateCalls.clear();
        vxwCodeGenerationRecipe* made = nullptr;
        EXPECT_EQ(chain->GetCodeGenerationRecipe(row.generator, &made), S_OK) << row.name;
        EXPECT_EQ(made, &recipe) << row.name;
        EXPECT_EQ(StartNames(), (std::vector<tq::wstring>{u"Code Recipe"})) << row.name;
        EXPECT_EQ(Ends(), 1u) << row.name;
        ASSERT_EQ(engine.generateCalls.size(), 1u) << row.name;
        EXPECT_EQ(engine.generateCalls[0].generator, nullptr) << row.name;
        EXPECT_TRUE(engine.generateCalls[0].recipeAsked) << row.name;
        EXPECT_FALSE(task->IsLocked()) << row.name;
    }
}

TEST_F(CodeGeneration, ARegisteredGeneratorIsNamedAsItsPluginNamesIt)
{
    // The stream only serves as some IUnknown whose pointer can be recognised in the engine's
    // record.
    CtqComPtr<IUnknown> options;
    options.Attach(tqCreateMemoryStream(false));
    EXPECT_EQ(chain->GenerateCode(&codegenkit::kGenerator, options), S_OK);
    EXPECT_EQ(StartNames(), (std::vector<tq::wstring>{codegenkit::kGeneratorName}));
    EXPECT_EQ(Ends(), 1u);
    ASSERT_EQ(engine.generateCalls.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(engine.generateCalls[0].engine, codegenkit::kGenerator));
    EXPECT_EQ(engine.generateCalls[0].options, options.get());
    EXPECT_FALSE(engine.generateCalls[0].recipeAsked);
    CtqComPtr<IvxwCodeGenerator> generator;
    // The engine is handed a pointer to a holder, so both the holder and the interface in it are
    // checked before the call through them.
    ASSERT_NE(engine.generateCalls[0].generator, nullptr);
    ASSERT_NE(engine.generateCalls[0].generator->operator*(), nullptr);
    EXPECT_EQ(engine.generateCalls[0].generator->operator*()->QueryInterface(&generator), S_OK);

    // The engine's failure is the answer, and the end is still announced.
    listener.Clear();
    engine.generateCodeResult = E_ACCESSDENIED;
    // A non-null start value, never dereferenced, shows that the failing call itself sets the
    // recipe to null.
    auto* recipe = reinterpret_cast<vxwCodeGenerationRecipe*>(1);
    EXPECT_EQ(chain->GenerateCode2(&codegenkit::kGenerator, nullptr, &recipe), E_ACCESSDENIED);
    EXPECT_EQ(recipe, nullptr);
    EXPECT_EQ(Ends(), 1u);
}

TEST_F(CodeGeneration, NeitherGeneratorNorRecipeIsRefusedBeforeAnythingHappens)
{
    GiveSite();
    // Cleared after the site is attached, so the final check sees only calls made by the refused
    // requests.
    tqkit::ClearCalls();
    for (const GUID* generator : {&GUID_NULL, &kUnknownGenerator}) {
        Monitor().Clear();
        EXPECT_EQ(chain->GenerateCode(generator, nullptr), E_FAIL);
        EXPECT_TRUE(Reported(u"Assertion Failed - recipe || codeGenerator - Failure in code generation.  Invalid parameters."));
        EXPECT_FALSE(task->IsLocked());
    }
    EXPECT_TRUE(engine.generateCalls.empty());
    EXPECT_TRUE(StartNames().empty());
    EXPECT_EQ(Ends(), 0u);
    EXPECT_TRUE(tqkit::CallsOf("site").empty()) << "the host window is not asked for";
}

TEST_F(CodeGeneration, TheModifiedFlagIsRestoredWhateverTheGenerationDid)
{
    // The first row is the real restore: set before, cleared by the hook, set again after. The
    // last makes sure that an unmodified task does not come out modified.
    const struct {
        bool modifiedBefore;
        bool clearedDuring;
        bool modifiedAfter;
    } rows[] = {{true, true, true}, {true, false, true}, {false, false, false}};
    for (const auto& row : rows) {
        task->m_Modified = row.modifiedBefore;
        clearModifiedDuring = row.clearedDuring;
        vxwCodeGenerationRecipe* recipe = nullptr;
        EXPECT_EQ(chain->GetCodeGenerationRecipe(&GUID_NULL, &recipe), S_OK);
        EXPECT_EQ(task->IsModified(), row.modifiedAfter) << row.modifiedBefore << row.clearedDuring;
    }
}

TEST_F(CodeGeneration, TheHostWindowIsDisabledOnlyWhileTheEngineGenerates)
{
    // Without a server site there is no window to touch.
    vxwCodeGenerationRecipe* recipe = nullptr;
    // This run has no site, so the hook finds no window and reports it as enabled.
    EXPECT_EQ(chain->GetCodeGenerationRecipe(&GUID_NULL, &recipe), S_OK);
    EXPECT_TRUE(windowEnabledDuring);

    GiveSite();
    const HWND window = tqhost::HostWindow(site.get());
    ASSERT_NE(window, nullptr);
    tqkit::ClearCalls();
    EXPECT_EQ(chain->GenerateCode(&codegenkit::kGenerator, nullptr), S_OK);
    EXPECT_FALSE(windowEnabledDuring);
    EXPECT_TRUE(IsWindowEnabled(window));
    // One request for the window covers both disabling and enabling it again.
    EXPECT_EQ(tqkit::CallsOf("site"), (std::vector<std::string>{"GetHostWindow"}));

    // A site without a window: nothing to disable.
    tqhost::HostOptions windowless;
    // The site is still asked once, and its lack of a window does not fail the generation.
    windowless.hasWindow = false;
    GiveSite(windowless);
    tqkit::ClearCalls();
    EXPECT_EQ(chain->GetCodeGenerationRecipe(&GUID_NULL, &recipe), S_OK);
    EXPECT_EQ(tqkit::CallsOf("site"), (std::vector<std::string>{"GetHostWindow"}));
}

TEST_F(CodeGeneration, AFailureThrownDuringTheGenerationStillRestoresWindowAndFlag)
{
    GiveSite();
    const HWND window = tqhost::HostWindow(site.get());
    // The flag is set here and cleared by the hook just before it throws, so finding it set
    // afterwards proves the restore on the failure path.
    task->m_Modified = true;
    clearModifiedDuring = true;
    throwDuring = true;
    vxwCodeGenerationRecipe* recipe = nullptr;
    // The HRESULT thrown in the hook comes back as the return value; it does not leave the
    // interface call as an exception.
    EXPECT_EQ(chain->GenerateCode2(&codegenkit::kGenerator, nullptr, &recipe), E_OUTOFMEMORY);
    EXPECT_FALSE(windowEnabledDuring);
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_TRUE(task->IsModified());
    EXPECT_FALSE(task->IsLocked());
    // Unlike a failure the engine returns, which is still followed by an end hint, a thrown one
    // skips the announcement.
    EXPECT_EQ(Ends(), 0u) << "the operation ended where it failed";
}

TEST_F(CodeGeneration, BeginCodeGenerationPreparesEveryBlockUnderTheLock)
{
    ASSERT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false));
    // Reset first, so that the flag found set below can only come from BeginCodeGeneration.
    task->m_GeneratingCode = false;
    task->BeginCodeGeneration();
    EXPECT_TRUE(task->IsGeneratingCode());
    task->m_GeneratingCode = false;
    task->DoModifyExit(0, 0, false);
    // Emptied so that the report expected next stems from the call made without the lock.
    Monitor().Clear();
    task->BeginCodeGeneration();
    EXPECT_TRUE(Reported(u"Assertion Failed - IsLocked() - Task not locked."));
    // The fixture's teardown gets a task that is not marked as generating, whatever the unlocked
    // call left behind.
    task->m_GeneratingCode = false;
}

}  // namespace
