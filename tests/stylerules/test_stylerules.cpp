// The combination rules of the style methods over the tree Root -> {A -> {A1}, B} of recording
// plug-in styles: what each style's plug-in answers, what the element returns and which plug-in
// slots were called in which order. Then every plug-in-chain method through the element reaching
// the plug-in's method of the same slot, and the element answering the plug-in chain itself.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <oleauto.h>

#include <Task/Plugins/PluginManager.h>
#include <Task/Model/Task.h>
#include <Task/Styles/EStyle.h>
#include <Task/Styles/ViewsContainer.h>

#include "kit/fixture.h"
#include "stylerulekit.h"

using namespace stylerulekit;

namespace {

// Both the per-case loop and TearDown go through this list, so the four types get a script
// together and one left by an earlier case or test cannot leak into the next. A type added to the
// tree needs its tag here too.
const char* const kTags[] = {"Root", "A", "A1", "B"};
// Its sign bit is clear, so FAILED() does not catch it, and it equals neither S_OK nor S_FALSE. A
// rule that honours it has to compare the value itself.
constexpr HRESULT kStop = 0x00040202;

class StyleRules : public tqkit::PluginKitTest {
protected:
    // A failed ASSERT here leaves only SetUp. GoogleTest then skips the test body but still runs
    // TearDown, which is why TearDown checks script and module for null before using them.
    void SetUp() override
    {
        PluginKitTest::SetUp();
        const tq::wstring path = InstallPlugin(u"StyleRulesKit.vxw");
        ASSERT_NE(CvxwPluginManager::GetManager(true), nullptr);
        module = LoadPlugin(path);
        ASSERT_NE(module, nullptr);
        // The plug-in is scripted through an export found by name, so its type must agree with
        // ScriptFn by hand: the cast hides a mismatch from the compiler.
        script = reinterpret_cast<ScriptFn>(GetProcAddress(module, "srScript"));
        ASSERT_NE(script, nullptr);
    }
    void TearDown() override
    {
        // Null puts the default script back for the four tags. This has to come before
        // FreeLibrary, as the function lives in the module.
        if (script)
            for (const char* tag : kTags)
                script(tag, nullptr);
        // The base class is torn down while this fixture still holds the module, so the plug-in's
        // code stays mapped for whatever that step calls or releases.
        PluginKitTest::TearDown();
        if (module)
            FreeLibrary(module);
    }

    // A style of the type (for a type below the root: the whole tree, made for that application).
    CtqComPtr<CvxwEStyle> Make(const GUID& type, bool climb)
    {
        CtqComPtr<CvxwEStyle> style;
        // Attach takes over the reference that CreateStyle returns instead of adding one. A null
        // result becomes an empty pointer, which the callers assert on before they use it.
        style.Attach(CvxwPluginManager::GetManager(false)->CreateStyle(nullptr, type, climb));
        // Making the style already calls the plug-in objects. Dropping those records here means
        // that Called() later lists just what the test itself set off.
        tqkit::ClearCalls();
        return style;
    }
    // The plug-in slots called, as "<tag> <slot>", in order.
    static std::vector<std::string> Called()
    {
        std::vector<std::string> out;
        // The probe's log can hold calls of other modules, so it is filtered by module name. A
        // record with object "A1" and what "13" becomes "A1 13".
        for (const tqkit::Call& call : tqkit::Calls())
            if (call.module == "StyleRulesKit.vxw")
                out.push_back(call.object + " " + call.what);
        return out;
    }

    HMODULE module = nullptr;
    ScriptFn script = nullptr;
};

// What one case scripts: per tag, per slot, an answer (every other slot answers 1), a text, and
// the highest style version the tag's plug-in answers.
struct Case {
    const char* name;
    // Naming a slot replaces only that answer. With {"Root", {{11, E_FAIL}}} the root fails slot
    // 11, while its other slots and those of A, A1 and B keep the S_FALSE that Script's
    // constructor gives them.
    std::map<std::string, std::map<int, HRESULT>> answers;
    // A tag that is not named keeps version 11, so one tree can mix versions. With {"Root", 3} the
    // root lacks IvxwStyle4 and is asked through slot 11, while A, A1 and B are asked the newer
    // question in slot 57.
    std::map<std::string, int> versions;
    // A text must fit Script's 32 units together with its terminator, so 31 characters at most: it
    // is copied by its own length.
    std::map<std::string, const char16_t*> texts;
    // The style asked, as the root of a tree made for this application type.
    const GUID* application;
    // std::function lets lambdas that capture the shared text sit in one table with those that
    // capture nothing. The style is passed as a raw pointer and stays owned by the loop.
    std::function<HRESULT(CvxwEStyle*)> call;
    // The exact value counts, not just success or failure. The rule for slot 33 hands a
    // sub-style's 5 through unchanged and slot 13 hands kStop through, whereas slots 15 and 16
    // turn kStop into S_FALSE.
    HRESULT expected;
    // The whole list is compared, so a tag that is absent shows where a walk ended. Questions go
    // down depth first, a plug-in before its sub-styles: Root, A, A1, B. In the veto case with
    // {"Root 16", "A 16", "B 16"}, A's refusal keeps A1 from being asked but does not stop B, and
    // the root still returns its own S_OK.
    std::vector<std::string> calls;
};

TEST_F(StyleRules, EachRuleCombinesThePlugInAndTheSubStylesAsItSays)
{
    // One out-parameter serves all the cases whose lambdas capture it, so it must be null again
    // when a case ends. A lambda that hands it to TakeBstr clears it itself, which keeps the free
    // at the end of the loop from touching the same string again.
    BSTR text = nullptr;
    // The rule "first-zero, last sub-style" is easiest to follow from the leaves. In the slot 106
    // case B's plug-in answers E_FAIL, but B has no sub-styles, so B's element gives 1. That is
    // the last sub-style answer the root receives, so the root returns S_FALSE, and neither its
    // own plug-in's 7 nor E_FAIL comes out. The slot 107 case shows the leaf alone: A1's plug-in
    // answers 7 and the element still gives 1.
    const Case cases[] = {
        {"first-zero: a failure of the plug-in, then a sub-style's 0",
         {{"Root", {{11, E_FAIL}}}, {"A", {{11, S_OK}}}}, {}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->QueryPackageV1(&kA); }, S_OK, {"Root 11", "A 11"}},
        {"first-zero: nobody answers 0",
         {}, {}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->QueryPackageV1(&kA); }, S_FALSE, {"Root 11", "A 11", "A1 11", "B 11"}},
        {"any-zero with stop returning the stop: the third is not asked",
         {{"Root", {{13, S_OK}}}, {"A", {{13, kStop}}}, {"B", {{13, S_OK}}}}, {}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->QueryBlocklet(&kA, &kB, nullptr); }, kStop, {"Root 13", "A 13"}},
        {"any-zero with stop: one 0 among refusals",
         {{"A1", {{13, S_OK}}}}, {}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->QueryBlocklet(&kA, &kB, nullptr); }, S_OK, {"Root 13", "A 13", "A1 13", "B 13"}},
        {"the tool question: the plug-in's stop gives 1 and asks no sub-style",
         {{"Root", {{15, kStop}}}}, {}, {}, &kRoot,
         [&](CvxwEStyle* s) { return s->QueryTool(&kA, &kB, &text); }, S_FALSE, {"Root 15"}},
        {"the tool question: the plug-in's 0, then a sub-style's stop gives 1",
         {{"Root", {{15, S_OK}}}, {"A", {{15, kStop}}}}, {}, {}, &kRoot,
         [&](CvxwEStyle* s) { return s->QueryTool(&kA, &kB, &text); }, S_FALSE, {"Root 15", "A 15"}},
        {"veto: a sub-style's stop gives 1",
         {{"Root", {{16, S_OK}}}, {"A", {{16, kStop}}}}, {}, {}, &kRoot,
         [&](CvxwEStyle* s) { return s->QueryCodeGenerator(&kA, &kB, &text); }, S_FALSE, {"Root 16", "A 16"}},
        {"veto: the sub-styles' refusals do not count",
         {{"Root", {{16, S_OK}}}}, {}, {}, &kRoot,
         [&](CvxwEStyle* s) { return s->QueryCodeGenerator(&kA, &kB, &text); }, S_OK,
         {"Root 16", "A 16", "B 16"}},
        {"any-one: a grandchild's 1 removes the command",
         {{"Root", {{17, S_OK}}}, {"A", {{17, E_FAIL}}}, {"A1", {{17, S_FALSE}}}}, {}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->QueryCommand(&kA); }, S_FALSE, {"Root 17", "A 17", "A1 17"}},
        {"any-one: failures do not stop the walk",
         {{"Root", {{17, E_FAIL}}}, {"A", {{17, S_OK}}}, {"A1", {{17, S_OK}}}, {"B", {{17, S_OK}}}}, {}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->QueryCommand(&kA); }, S_OK, {"Root 17", "A 17", "A1 17", "B 17"}},
        {"all: the first non-zero answer",
         {{"Root", {{33, S_OK}}}, {"A", {{33, S_OK}}}, {"A1", {{33, 5}}}}, {}, {}, &kRoot,
         [&](CvxwEStyle* s) { return s->QueryBecomeActive(&text); }, 5, {"Root 33", "A 33", "A1 33"}},
        {"notify: everyone, the answers do not count",
         {{"Root", {{59, E_FAIL}}}}, {}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->OrderBlocksForCodeGeneration(nullptr, 0); }, S_OK,
         {"Root 59", "A 59", "A1 59", "B 59"}},
        {"first-zero, last result: the last answer received",
         {{"B", {{70, E_FAIL}}}}, {}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->UsesUniqueDataNames(); }, E_FAIL, {"Root 70", "A 70", "A1 70", "B 70"}},
        {"first-zero, last result: a sub-style's 0",
         {{"A1", {{73, S_OK}}}}, {}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->CreatesMissingData(); }, S_OK, {"Root 73", "A 73", "A1 73"}},
        {"first-zero, last sub-style: the plug-in's own answer is not returned",
         {{"Root", {{106, 7}}}, {"A1", {{106, E_FAIL}}}, {"B", {{106, E_FAIL}}}}, {}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->QueryFileDrop(nullptr); }, S_FALSE, {"Root 106", "A 106", "A1 106", "B 106"}},
        {"first-zero, last sub-style: 1 without sub-styles",
         {{"A1", {{107, 7}}}}, {}, {}, &kA1,
         [](CvxwEStyle* s) { return s->Query107(nullptr); }, S_FALSE, {"A1 107"}},
        {"pass: a missing version gives the default and calls nothing",
         {}, {{"Root", 3}}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->UsesViewData(1); }, S_FALSE, {}},
        {"the package question without IvxwStyle4 falls back to the older one",
         {{"Root", {{11, S_OK}}}}, {{"Root", 3}}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->QueryPackage(&kA, vxwVersion{1, 0, 0}); }, S_OK,
         {"Root 11", "A 57", "A1 57", "B 57"}},
        {"the type question without IvxwStyle4 falls back to the older one",
         {}, {{"Root", 3}}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->QueryType(&kA, vxwVersion{1, 0, 0}, &kB, vxwVersion{1, 0, 0}, nullptr); },
         S_FALSE, {"Root 12", "A 58", "A1 58", "B 58"}},
        {"an application text is answered by the style of the application",
         {{"Root", {{31, S_OK}}}, {"A", {{31, S_OK}}}}, {}, {{"Root", u"root"}, {"A", u"a"}}, &kA,
         [&](CvxwEStyle* s) {
             // Root and A are both scripted to answer S_OK, with different texts, so getting "a"
             // proves which of them was used. The call list confirms that the root was not asked
             // at all, though it stands above A.
             const HRESULT hr = s->GetApplicationText1(&text);
             EXPECT_EQ(tqkit::TakeBstr(text), u"a");
             text = nullptr;
             return hr;
         },
         S_OK, {"A 31"}},
        {"an application text without IvxwStyle7 skips the plug-in: 1, no text",
         {}, {{"Root", 6}}, {}, &kRoot,
         [&](CvxwEStyle* s) {
             const HRESULT hr = s->GetApplicationText3(&text);
             // The variable is null before the call, so this shows that no text was stored on the
             // way. It does not show that an old value would be cleared.
             EXPECT_EQ(text, nullptr);
             return hr;
         },
         S_FALSE, {}},
        {"the application name without IvxwStyle7 takes the style's first info text",
         {}, {{"Root", 6}}, {}, &kRoot,
         [&](CvxwEStyle* s) {
             // The root's plug-in stops at version 6 and no call is recorded, so this text does
             // not come from slot 79. Unlike the text question above, the fallback counts as an
             // answer and returns S_OK.
             const HRESULT hr = s->GetApplicationName(&text);
             EXPECT_EQ(tqkit::TakeBstr(text), u"Rules");
             text = nullptr;
             return hr;
         },
         S_OK, {}},
        {"a style of its own tree replacing it calls nothing",
         {}, {}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->StyleReplacing(s->GetUnknown()); }, S_OK, {}},
        {"a sub-style replacing it calls nothing",
         {}, {}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->StyleReplacing(s->m_SubStyles.front()->GetUnknown()); }, S_OK, {}},
        {"anything else replacing it is told to everyone",
         {{"A", {{35, E_FAIL}}}}, {}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->StyleReplacing(nullptr); }, S_OK, {"Root 35", "A 35", "A1 35", "B 35"}},
        {"a new task: the plug-in, then every sub-style while nothing failed",
         {{"A", {{20, E_FAIL}}}}, {}, {}, &kRoot,
         [](CvxwEStyle* s) { return s->NewTask(); }, E_FAIL, {"Root 20", "A 20"}},
        {"shutdown: the sub-styles first, then the plug-in, once",
         {}, {}, {}, &kRoot,
         [](CvxwEStyle* s) {
             // The second call must return S_OK and add nothing: each tag is expected once. The
             // order is the reverse of the questions' order within a branch, A1 before A and the
             // root last, so a parent's plug-in is still running while its sub-styles shut down.
             s->Shutdown();
             return s->Shutdown();
         },
         S_OK, {"A1 68", "A 68", "B 68", "Root 68"}},
    };
    // Each case sets its scripts and makes a new tree, so what one case does to its styles, such
    // as shutting them down, does not reach the next.
    for (const Case& c : cases) {
        // The table is one test for GoogleTest, so without the name a failure would not tell which
        // case it belongs to.
        SCOPED_TRACE(c.name);
        for (const char* tag : kTags) {
            // Starting from a new Script for each tag brings back the defaults: version 11,
            // S_FALSE in all slots and no text. The three lookups below overwrite just what the
            // case names.
            Script s;
            const auto answers = c.answers.find(tag);
            if (answers != c.answers.end())
                for (const auto& [slot, answer] : answers->second)
                    s.answers[slot] = answer;
            const auto versions = c.versions.find(tag);
            if (versions != c.versions.end())
                s.versions = versions->second;
            const auto texts = c.texts.find(tag);
            // The length gets one more so that the terminating zero is copied as well.
            if (texts != c.texts.end())
                std::char_traits<char16_t>::copy(s.text, texts->second, std::char_traits<char16_t>::length(texts->second) + 1);
            // The scripts are in place before Make runs, so the plug-in objects of the new tree
            // meet the case's versions from their first call on.
            script(tag, &s);
        }
        // A1 is made alone: a root without sub-styles.
        const CtqComPtr<CvxwEStyle> style = Make(*c.application, c.application != &kA1);
        // A case that means a style without sub-styles must point at kA1 itself, since the address
        // and not the GUID's value decides how the tree is made. If making it fails, the whole
        // test ends here, because the call below would use a null pointer.
        ASSERT_TRUE(style);
        // The call has to run before Called() reads the log, so the result and the calls are
        // checked in this order.
        EXPECT_EQ(c.call(style.p), c.expected);
        EXPECT_EQ(Called(), c.calls);
        // A text that the call left behind belongs to the caller. It is freed here so that the
        // next case starts from null.
        if (text) {
            SysFreeString(text);
            text = nullptr;
        }
    }
}

TEST_F(StyleRules, AStyleWithoutIvxwStyle10GivesEveryDefaultAndCallsNothing)
{
    Script s;
    // Version 9 is the highest that lacks IvxwStyle10, so the older interfaces are still there and
    // only the methods from slot 86 on have to fall back.
    s.versions = 9;
    script("A1", &s);
    // A single style without sub-styles is made, so an answer can only be the element's own
    // default and not something combined from a tree.
    const CtqComPtr<CvxwEStyle> style = Make(kA1, false);
    ASSERT_TRUE(style);
    IvxwStyle10* element = static_cast<IvxwStyle11*>(style.p);
    BSTR text = nullptr;
    ULONG number = 0;
    // The calls run while the list is built, in the order written. The defaults are not uniform:
    // some methods say S_OK and others S_FALSE, so a blanket default for the interface would fail
    // here.
    const std::vector<std::pair<HRESULT, HRESULT>> answers = {
        {element->Reserved86(), S_FALSE},
        {element->Reserved87(), S_FALSE},
        {element->Reserved88(), S_OK},
        {element->QueryUserOptions(), S_FALSE},
        {element->SetCodeGenerationOptions(nullptr), S_FALSE},
        {element->SuppressWorkAreaUIMenu(), S_OK},
        {element->Reserved92(), S_FALSE},
        {element->CustomizePopupMenu(nullptr, &kA, nullptr, 0, nullptr), S_FALSE},
        {element->Reserved94(), S_FALSE},
        {element->Reserved95(), S_OK},
        {element->TranslateErrorText(&kA, E_FAIL, &text, &text), S_FALSE},
        {element->Reserved97(), S_FALSE},
        {element->Reserved98(), S_FALSE},
        // First-zero, last sub-style: 1 without sub-styles.
        {element->Query99(nullptr, nullptr, nullptr, nullptr, nullptr), S_FALSE},
        {element->Reserved100(), S_OK},
        {element->Reserved101(), S_OK},
        {element->Reserved102(), S_OK},
        {element->TranslateToolStatusText(nullptr, kA, nullptr, 0, &text, &number), S_FALSE},
        {element->TranslateToolStatusText2(nullptr, kA, nullptr, 0, &text, &number), S_FALSE},
    };
    // The entries stand in vtable order from slot 86 to 104, so the slot is 86 + i. "Method 14" in
    // a failure is i = 13, which is slot 99.
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i].first, answers[i].second) << "IvxwStyle10 method " << i + 1;
    // Right answers alone would not be enough, because the default script also refuses with
    // S_FALSE. The empty log proves that the plug-in was not asked.
    EXPECT_TRUE(Called().empty());
}

TEST_F(StyleRules, TheMissingVersionDefaultsOfTheOwnMethodsCheckTheirOutParameter)
{
    Script s;
    // With version 2 the plug-in lacks the interfaces behind these three methods, so their results
    // are made by the element itself.
    s.versions = 2;
    script("A1", &s);
    const CtqComPtr<CvxwEStyle> style = Make(kA1, false);
    ASSERT_TRUE(style);
    // The record starts as zeros, so the 0xFFFFFFFF in its three fields must have been written by
    // the call. The casts make the comparison hold whether the fields are signed or not.
    vxwVersion record{};
    EXPECT_EQ(style->GetVersionRecord(&record), S_OK);
    EXPECT_EQ(static_cast<uint32_t>(record.Major), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(record.Minor), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(record.Build), 0xFFFFFFFFu);
    EXPECT_EQ(style->GetVersionRecord(nullptr), E_POINTER);
    EXPECT_EQ(style->GetExtension(nullptr), E_POINTER);
    EXPECT_EQ(style->GetDefaultUILayoutFile(nullptr), E_POINTER);
    // The marker is not null, so finding null afterwards proves that the method cleared its
    // out-parameter although it answered S_FALSE.
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(style->GetExtension(&object), S_FALSE);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(Called().empty());
}

// Every plug-in-chain method through the element's IvxwStyle11 reaches the plug-in's method of the
// same vtable slot (a root without sub-styles, so each is asked once).
TEST_F(StyleRules, EveryPlugInChainMethodReachesThePlugInsMethodOfItsSlot)
{
    const CtqComPtr<CvxwEStyle> style = Make(kA1, false);
    ASSERT_TRUE(style);
    CtqComPtr<IvxwStyle11> chain;
    // The interface is fetched as an outside caller would get it. QueryInterface adds a reference,
    // and chain gives it back when it goes out of scope.
    ASSERT_EQ(style->GetUnknown()->QueryInterface(IID_IvxwStyle11, reinterpret_cast<void**>(&chain.p)), S_OK);
    IvxwStyle11* e = chain;
    // The lambdas capture these by reference, so they have to be declared before the table and
    // stay alive until the loop has run.
    BSTR t1 = nullptr, t2 = nullptr;
    ULONG u1 = 0, u2 = 0, u3 = 0;
    uint32_t index = 0;
    DWORD reasons = 0;
    vxwVersion version{1, 0, 0};
    GUID value = GUID_NULL;
    HICON icon = nullptr;
    IUnknown* object = nullptr;
    // Slots 0 to 2 are IUnknown's. 43, 65 and 74 are left out as well: the three methods that
    // reach another slot, ask twice or ask nothing are checked after the loop. Each number is
    // paired with its method by hand, so a method moved in the interface shows up here as a wrong
    // slot.
    const std::vector<std::pair<int, std::function<void()>>> calls = {
        {3, [&] { e->SetContainer(nullptr); }},
        {4, [&] { e->Serialize(nullptr, 0); }},
        {5, [&] { e->PostLoadFromStorage(nullptr); }},
        {6, [&] { e->PostCommitToStorage(nullptr); }},
        {7, [&] { e->SetTask(nullptr); }},
        {8, [&] { e->QueryBuiltInPage(nullptr); }},
        {9, [&] { e->Reserved9(); }},
        {10, [&] { e->Reserved10(); }},
        {11, [&] { e->QueryPackageV1(&kA); }},
        {12, [&] { e->QueryTypeV1(&kA, &kB, nullptr); }},
        {13, [&] { e->QueryBlocklet(&kA, &kB, nullptr); }},
        {14, [&] { e->QueryBlockletForBlock(&kA, &kB, nullptr, nullptr); }},
        {15, [&] { e->QueryTool(&kA, &kB, &t1); }},
        {16, [&] { e->QueryCodeGenerator(&kA, &kB, &t1); }},
        {17, [&] { e->QueryCommand(&kA); }},
        {18, [&] { e->GetCommandUI(&kA, &t1, &t2, &icon); }},
        {19, [&] { e->Reserved19(); }},
        {20, [&] { e->NewTask(); }},
        {21, [&] { e->QueryApplySemantics(&index); }},
        {22, [&] { e->AdjustFirstRunBlock(&index, &reasons, nullptr, 0); }},
        {23, [&] { e->CreateNewPagesBuilt(); }},
        {24, [&] { e->CreateNewPagesCall(nullptr); }},
        {25, [&] { e->Reserved25(); }},
        {26, [&] { e->GetNextCreateNewPage(0, nullptr, nullptr); }},
        {27, [&] { e->CreateNewPageIsActive(0); }},
        {28, [&] { e->CreateNewPageIsDeactivating(0, nullptr); }},
        {29, [&] { e->CreateNewPagesDone(); }},
        {30, [&] { e->GetApplicationTexts(&t1, &t2, &u1, &u2, &u3); }},
        {31, [&] { e->GetApplicationText1(&t1); }},
        {32, [&] { e->GetApplicationText2(&t1); }},
        {33, [&] { e->QueryBecomeActive(&t1); }},
        {34, [&] { e->QueryValue(1); }},
        {35, [&] { e->StyleReplacing(nullptr); }},
        {36, [&] { e->GetCodePath(&kA, 0, &t1); }},
        {37, [&] { e->GenerateCode(0, &kA, nullptr); }},
        {38, [&] { e->Reserved38(); }},
        {39, [&] { e->Reserved39(); }},
        {40, [&] { e->Reserved40(); }},
        {41, [&] { e->SuppressInitializeDialog(); }},
        {42, [&] { e->GetVersionRecord(&version); }},
        {44, [&] { e->QueryDataSymbols(); }},
        {45, [&] { e->Reserved45(); }},
        {46, [&] { e->Reserved46(); }},
        {47, [&] { e->Reserved47(); }},
        {48, [&] { e->Reserved48(); }},
        {49, [&] { e->QueryFixedFrame(); }},
        {50, [&] { e->Reserved50(); }},
        {51, [&] { e->Reserved51(); }},
        {52, [&] { e->Reserved52(); }},
        {53, [&] { e->Reserved53(); }},
        {54, [&] { e->Reserved54(); }},
        {55, [&] { e->Reserved55(); }},
        {56, [&] { e->UsesViewData(0); }},
        {57, [&] { e->QueryPackage(&kA, version); }},
        {58, [&] { e->QueryType(&kA, version, &kB, version, nullptr); }},
        {59, [&] { e->OrderBlocksForCodeGeneration(nullptr, 0); }},
        {60, [&] { e->Reserved60(); }},
        {61, [&] { e->Reserved61(); }},
        {62, [&] { e->Reserved62(); }},
        {63, [&] { e->Reserved63(); }},
        {64, [&] { e->Reserved64(); }},
        {66, [&] { e->CreateView(0, 0, nullptr, &object); }},
        {67, [&] { e->OmitsBlockData(); }},
        {68, [&] { e->Shutdown(); }},
        {69, [&] { e->GetValue(&value); }},
        {70, [&] { e->UsesUniqueDataNames(); }},
        {71, [&] { e->QueryOfflineDataSupport(); }},
        {72, [&] { e->Reserved72(); }},
        {73, [&] { e->CreatesMissingData(); }},
        {75, [&] { e->QueryTitle(); }},
        {76, [&] { e->Reserved76(); }},
        {77, [&] { e->GetApplicationText3(&t1); }},
        {78, [&] { e->ProcessCommandLine2(nullptr, nullptr, FALSE); }},
        {79, [&] { e->GetApplicationName(&t1); }},
        {80, [&] { e->GetExtension(&object); }},
        {81, [&] { e->GetPopupMenuContributor(nullptr, &object); }},
        {82, [&] { e->GetDefaultUILayoutFile(&t1); }},
        {83, [&] { e->Reserved83(); }},
        {84, [&] { e->BeginCodeGeneration(nullptr, nullptr); }},
        {85, [&] { e->EndCodeGeneration(nullptr, nullptr); }},
        {86, [&] { e->Reserved86(); }},
        {87, [&] { e->Reserved87(); }},
        {88, [&] { e->Reserved88(); }},
        {89, [&] { e->QueryUserOptions(); }},
        {90, [&] { e->SetCodeGenerationOptions(nullptr); }},
        {91, [&] { e->SuppressWorkAreaUIMenu(); }},
        {92, [&] { e->Reserved92(); }},
        {93, [&] { e->CustomizePopupMenu(nullptr, &kA, nullptr, 0, nullptr); }},
        {94, [&] { e->Reserved94(); }},
        {95, [&] { e->Reserved95(); }},
        {96, [&] { e->TranslateErrorText(&kA, E_FAIL, &t1, &t2); }},
        {97, [&] { e->Reserved97(); }},
        {98, [&] { e->Reserved98(); }},
        {99, [&] { e->Query99(nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {100, [&] { e->Reserved100(); }},
        {101, [&] { e->Reserved101(); }},
        {102, [&] { e->Reserved102(); }},
        {103, [&] { e->TranslateToolStatusText(nullptr, kA, nullptr, 0, &t1, &u1); }},
        {104, [&] { e->TranslateToolStatusText2(nullptr, kA, nullptr, 0, &t1, &u1); }},
        {105, [&] { e->QueryMySteps(); }},
        {106, [&] { e->QueryFileDrop(nullptr); }},
        {107, [&] { e->Query107(nullptr); }},
    };
    // The calls share one style and run in slot order, so Shutdown comes in the middle. Slots 69
    // to 107 must therefore still reach the plug-in after it.
    for (const auto& [slot, call] : calls) {
        tqkit::ClearCalls();
        call();
        // The log must hold exactly one entry, so an additional question to the plug-in fails just
        // as a wrong slot does.
        EXPECT_EQ(Called(), std::vector<std::string>{"A1 " + std::to_string(slot)}) << "slot " << slot;
        // A text a method answered is the caller's: freed before the next method's answer.
        for (BSTR* text : {&t1, &t2}) {
            // SysFreeString accepts null, so methods that answered no text need no check.
            SysFreeString(*text);
            *text = nullptr;
        }
    }
    // The older command-line method reaches the newer one of a plug-in that has both.
    tqkit::ClearCalls();
    e->ProcessCommandLine(nullptr, TRUE);
    EXPECT_EQ(Called(), std::vector<std::string>{"A1 78"});
    // The application value asks a root's plug-in once more while the value is still 0.
    tqkit::ClearCalls();
    e->GetCodeGenerationMode(&kA, nullptr, &u1);
    EXPECT_EQ(Called(), (std::vector<std::string>{"A1 74", "A1 74"}));
    // The save question is asked only for the installation's known task types.
    tqkit::ClearCalls();
    EXPECT_EQ(e->QuerySaveFlags(), S_FALSE);
    EXPECT_TRUE(Called().empty());
}

TEST_F(StyleRules, ThePlugInChainAskedOfTheElementIsTheElementsOwn)
{
    // Without climbing, the root still gets its sub-styles, as the last check of this test shows.
    const CtqComPtr<CvxwEStyle> style = Make(kRoot, false);
    ASSERT_TRUE(style);
    const IID* const iids[] = {&IID_IvxwBase,   &IID_IvxwStyle,  &IID_IvxwStyle2, &IID_IvxwStyle4,
                               &IID_IvxwStyle7, &IID_IvxwStyle9, &IID_IvxwStyle10, &IID_IvxwStyle11};
    for (const IID* iid : iids) {
        void* answered = nullptr;
        ASSERT_EQ(style->GetUnknown()->QueryInterface(*iid, &answered), S_OK);
        // All eight interface IDs must give the same address, the element's IvxwStyle11 pointer,
        // since each of these interfaces extends the one before.
        EXPECT_EQ(answered, static_cast<IvxwStyle11*>(style.p));
        // Handing out the plug-in's own pointer would let a caller go past the combination rules
        // and ask the root's plug-in alone.
        EXPECT_NE(answered, static_cast<void*>(style->m_PluginStyle11));
        // Each QueryInterface added a reference. Releasing through IUnknown works for all the IDs,
        // as COM interfaces begin with its three methods.
        static_cast<IUnknown*>(answered)->Release();
    }
    // Asked through it, the sub-styles take part.
    CtqComPtr<IvxwStyle11> chain;
    ASSERT_EQ(style->GetUnknown()->QueryInterface(IID_IvxwStyle11, reinterpret_cast<void**>(&chain.p)), S_OK);
    tqkit::ClearCalls();
    // No script is set, so the four plug-ins refuse and the question runs through the whole tree.
    // Had it reached the plug-in directly, the log would hold "Root 11" alone.
    EXPECT_EQ(chain->QueryPackageV1(&kA), S_FALSE);
    EXPECT_EQ(Called(), (std::vector<std::string>{"Root 11", "A 11", "A1 11", "B 11"}));
}

// A tool's status text that the task's active style handles is kept as the style's text; one it
// does not handle keeps the text given.
TEST_F(StyleRules, AToolStatusTextTheActiveStyleHandlesIsKeptAsTheStylesText)
{
    const CtqComPtr<CTQComObject<CvxwTask>> task = tqCreateObject<CvxwTask>();
    // The smart pointer has added its own reference, so the one from creation is given back, and
    // the task dies with the pointer.
    task->Release();
    ASSERT_NE(ActivateStyle(task.get(), kRoot), nullptr);
    Script handles;
    // Slot 104 keeps its S_FALSE, so one script covers both outcomes: the first text is handled,
    // the second refused.
    handles.answers[103] = S_OK;
    // The 11 units are the ten characters and the terminator.
    std::copy_n(u"Style text", 11, handles.text);
    script("Root", &handles);
    CvxwViewsStatusTexts texts;
    // The flag picks the pair that is filled: false goes through slot 103 into text, true through
    // slot 104 into text2 and number2.
    vxwTranslateToolStatusText(task.get(), nullptr, kA, false, u"Given", 2, texts);
    EXPECT_EQ(texts.text, u"Style text");
    // The second text's question (104) is refused: the given pair is kept.
    vxwTranslateToolStatusText(task.get(), nullptr, kA, true, u"Second", 4, texts);
    // The plug-in fills its text out-parameter even when it refuses, so "Style text" was on offer
    // here too. Keeping "Second" shows that the answer decides, not the presence of a text.
    EXPECT_EQ(texts.text2, u"Second");
    EXPECT_EQ(texts.number2, 4u);
    script("Root", nullptr);
}

}  // namespace
