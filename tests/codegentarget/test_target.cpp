// The code-generation target driven as the passes and the elements drive it: kit blocks of a real
// task are the elements, a small generator in the test records its binding.
#include <functional>
#include <string>
#include <vector>

#include "../blocks/common.h"

#include <PluginInterface/GenerateCodeOptions.h>
#include <PluginInterface/vxwCodeGenerator.h>
#include <PluginInterface/vxwEBlockInterfaces.h>
#include <PluginInterface/vxwSupportInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/CodeGen/GenerateCodeTarget.h>
#include <Task/Plugins/PluginModule.h>

using namespace blocks;

namespace {

using Target = CTQComObject<CvxwGenerateCodeTarget>;
constexpr GUID kEngine = {0x5E5E0001, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 1}};
constexpr uint32_t kNone = 0xFFFFFFFF;

struct Bstr {
    explicit Bstr(const char16_t* text) : b(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return b; }
    BSTR b;
};

std::string U8(const tq::wstring& text)
{
    return tq::ToUtf8(text);
}

CtqComPtr<IUnknown> IdentityOf(IUnknown* object)
{
    CtqComPtr<IUnknown> identity;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    return identity;
}

// Another interface pointer of the same element, apart from its identity.
CtqComPtr<IUnknown> OtherInterfaceOf(IUnknown* element)
{
    CtqComPtr<IUnknown> other;
    element->QueryInterface(tq::uuidof<IvxwTaskElement>(), reinterpret_cast<void**>(&other));
    return other;
}

// Records what Bind was handed and answers with an options object of its own.
class RecordingGenerator : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwCodeGenerator {
public:
    TQ_BEGIN_INTERFACE_MAP(RecordingGenerator)
        TQ_INTERFACE_ENTRY(IvxwCodeGenerator)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(GetName)(BSTR* name) override { return *name = nullptr, S_OK; }
    STDMETHOD(GetDescription)(BSTR* description) override { return *description = nullptr, S_OK; }
    STDMETHOD(GetSmallIcon)(HICON* icon) override { return *icon = nullptr, S_OK; }
    STDMETHOD(GetLargeIcon)(HICON* icon) override { return *icon = nullptr, S_OK; }
    STDMETHOD(Bind)(IUnknown* options, IUnknown** runOptions) override
    {
        ++binds;
        bound = options;
        *runOptions = own.get();
        own->AddRef();
        return S_OK;
    }
    STDMETHOD(Generate)(vxwCodeGenerationRecipe*, IUnknown*, IvxwGenerateCodeContext*) override { return S_OK; }

    int binds = 0;
    CtqComPtr<IUnknown> bound;
    CtqComPtr<IUnknown> own;
};

class CodeGenTargetTest : public BlockTest {
protected:
    void SetUp() override
    {
        BlockTest::SetUp();
        target = tqCreateObject<CvxwGenerateCodeTarget>();
        target->Release();
        a = IdentityOf(Append(kFull)->GetElementIdentity());
        b = IdentityOf(Append(kSecond)->GetElementIdentity());
    }
    void TearDown() override
    {
        a = nullptr;
        b = nullptr;
        target = nullptr;
        BlockTest::TearDown();
    }
    void Add(const char16_t* text)
    {
        Bstr t(text);
        ASSERT_EQ(target->AddItem(t), S_OK);
    }
    std::vector<uint32_t> LinkIndexes(size_t item) const
    {
        std::vector<uint32_t> out;
        for (const auto& link : target->items.at(item).links)
            out.push_back(link.itemIndex);
        return out;
    }

    CtqComPtr<Target> target;
    CtqComPtr<IUnknown> a;
    CtqComPtr<IUnknown> b;
};

// The rules that turn offsets into item indexes: an element's ranges, links of the current item
// relative to the item count or to an earlier phase of the current element, and links to another
// element's items.
TEST_F(CodeGenTargetTest, OffsetsResolveToTheIndexesOfTheRightItems)
{
    // Item 0 from b; a adds 1, 2, 3 in phase 6; b adds nothing in phase 5; a adds 4 in phase 7.
    target->EnterElement(b, u"", 6);
    Add(u"b0");
    target->EnterElement(a, u"", 6);
    Add(u"a1");
    Add(u"a2");
    Add(u"a3");
    target->EnterElement(b, u"", 5);
    target->EnterElement(a, u"", 7);
    Add(u"a4");

    using Range = std::pair<uint32_t, uint32_t>;
    const auto range = [&](IUnknown* e, int32_t p) {
        const auto& r = target->elementRanges.at(e).at(p);
        return Range{r.first, r.last};
    };
    EXPECT_EQ(range(b, 6), Range(0, 0));  // one item: both hold its index
    EXPECT_EQ(range(a, 6), Range(1, 3));
    EXPECT_EQ(range(b, 5), Range(4, 4));  // no item: the index the next item gets
    EXPECT_EQ(range(a, 7), Range(4, 4));

    Bstr n(u"n"), t(u"t");
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT result;
        uint32_t index;  // of the link appended to item 4, unused when none is appended
    };
    const CtqComPtr<IUnknown> aBlock = OtherInterfaceOf(a);
    ASSERT_TRUE(aBlock);
    ASSERT_NE(aBlock.get(), a.get());
    const CtqComPtr<IUnknown> never = IdentityOf(Append(kFull)->GetElementIdentity());
    const std::vector<Case> cases = {
        {"phase 0, offset 0: last item", [&] { return target->AddItemLinkForPhase(n, 0, 0, t); }, S_OK, 4},
        {"phase 0, offset 1: next item", [&] { return target->AddItemLinkForPhase(n, 1, 0, t); }, S_OK, 5},
        {"AddItemLink is phase 0", [&] { return target->AddItemLink(n, 0, t); }, S_OK, 4},
        {"current phase counts as 0", [&] { return target->AddItemLinkForPhase(n, 1, 7, t); }, S_OK, 5},
        {"earlier phase, offset 1: first + 1", [&] { return target->AddItemLinkForPhase(n, 1, 6, t); }, S_OK, 2},
        {"earlier phase, offset 0: its last", [&] { return target->AddItemLinkForPhase(n, 0, 6, t); }, S_OK, 3},
        {"earlier phase, offset -1: last - 1", [&] { return target->AddItemLinkForPhase(n, -1, 6, t); }, S_OK, 2},
        {"element, offset 0: its last", [&] { return target->AddElementItemLink(a, n, 0, t); }, S_OK, 3},
        {"element, offset 1: its last", [&] { return target->AddElementItemLink(a, n, 1, t); }, S_OK, 3},
        {"element, offset 2: first + 1", [&] { return target->AddElementItemLink(a, n, 2, t); }, S_OK, 2},
        {"element, offset -1: last - 2", [&] { return target->AddElementItemLink(a, n, -1, t); }, S_OK, 1},
        {"element by another interface", [&] { return target->AddElementItemLink(aBlock.get(), n, 0, t); }, S_OK, 3},
        {"element2 by another interface", [&] { return target->AddElementItemLink2(aBlock.get(), n, 0, t); },
         S_OK, 0 /* phase 2 of a was never entered: made as {0, 0} */},
        {"phase 2 form takes the pointer unchanged", [&] { return target->AddElementItemLinkForPhase2(aBlock.get(), n, 0, 6, t); },
         E_FAIL, 0},
        {"explicit phase 7 of a", [&] { return target->AddElementItemLinkForPhase(a, n, 0, 7, t); }, S_OK, 4},
        {"phase 2 form, phase 6", [&] { return target->AddElementItemLinkForPhase2(a, n, 2, 6, t); }, S_OK, 2},
        {"element never entered", [&] { return target->AddElementItemLink(never, n, 0, t); }, E_FAIL, 0},
        {"phase 2 form, never entered", [&] { return target->AddElementItemLinkForPhase2(never, n, 0, 6, t); },
         E_FAIL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = target->items.back().links.size();
        const size_t ranges = target->elementRanges.size();
        EXPECT_EQ(c.call(), c.result);
        if (c.result == S_OK) {
            ASSERT_EQ(target->items.back().links.size(), before + 1);
            const CvxwGenerateCodeTarget::CodeGenLink& link = target->items.back().links.back();
            EXPECT_EQ(link.itemIndex, c.index);
            EXPECT_EQ(U8(link.name), "n");
            EXPECT_EQ(U8(link.text), "t");
        } else {
            EXPECT_EQ(target->items.back().links.size(), before);
            EXPECT_EQ(target->elementRanges.size(), ranges);
        }
    }
    // Every link went to the last item.
    for (size_t i = 0; i + 1 < target->items.size(); ++i)
        EXPECT_TRUE(target->items[i].links.empty()) << i;
}

// What the target answers and records while no item exists yet.
TEST_F(CodeGenTargetTest, BeforeAnyItemEntriesRecordNoneAndAttachmentsAreRefused)
{
    target->EnterElement(a, u"", 6);
    Bstr n(u"n"), t(u"t");
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = 7;
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT result;
    };
    const std::vector<Case> cases = {
        {"AddItemValue", [&] { return target->AddItemValue(n, &v); }, E_UNEXPECTED},
        {"AddItemLink", [&] { return target->AddItemLink(n, 0, t); }, E_UNEXPECTED},
        {"AddItemLinkForPhase", [&] { return target->AddItemLinkForPhase(n, 1, 3, t); }, E_UNEXPECTED},
        {"AddElementItemLink", [&] { return target->AddElementItemLink(a, n, 0, t); }, E_UNEXPECTED},
        {"AddElementItemLink2", [&] { return target->AddElementItemLink2(a, n, 0, t); }, E_UNEXPECTED},
        {"AddInputEntry", [&] { return target->AddInputEntry(n, t); }, S_OK},
        {"AddMarkedEntry", [&] { return target->AddMarkedEntry(n, t); }, S_OK},
        {"first reference", [&] { return target->AddDataReference(b, t); }, S_OK},
        {"second reference: a link", [&] { return target->AddDataReference(b, t); }, E_UNEXPECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_TRUE(target->items.empty());
    }
    ASSERT_EQ(target->inputList.size(), 1u);
    EXPECT_EQ(target->inputList[0].itemIndex, kNone);
    ASSERT_EQ(target->markedList.size(), 1u);
    EXPECT_EQ(target->markedList[0].itemIndex, kNone);
    ASSERT_EQ(target->dataEntries.size(), 1u);
    EXPECT_EQ(target->dataEntries[0].itemIndex, kNone);

    // Once an item exists the same value is kept as a copy of its own.
    Add(u"x");
    ASSERT_EQ(target->AddItemValue(n, &v), S_OK);
    v.lVal = 8;
    ASSERT_EQ(target->items[0].values.size(), 1u);
    EXPECT_EQ(target->items[0].values[0].value.vt, VT_I4);
    EXPECT_EQ(target->items[0].values[0].value.lVal, 7);
    EXPECT_EQ(target->AddInputEntry(n, t), S_OK);
    EXPECT_EQ(target->inputList.back().itemIndex, 0u);
}

// A data object is one entry however it is reached; the same text does not merge two objects.
TEST_F(CodeGenTargetTest, DataReferencesAreEntriesByObjectAndThenLinks)
{
    const CtqComPtr<IUnknown> aBlock = OtherInterfaceOf(a);
    ASSERT_TRUE(aBlock);
    ASSERT_NE(aBlock.get(), a.get());
    target->EnterElement(a, u"", 6);
    Add(u"first");
    Bstr same(u"in"), other(u"use"), source(u"src");
    EXPECT_EQ(target->AddDataReference(a, same), S_OK);
    EXPECT_EQ(target->AddDataReference(b, same), S_OK);
    Add(u"second");
    EXPECT_EQ(target->AddDataReference(aBlock.get(), other), S_OK);

    ASSERT_EQ(target->dataEntries.size(), 2u);
    EXPECT_EQ(U8(target->dataEntries[0].name), "in");
    EXPECT_EQ(U8(target->dataEntries[1].name), "in");
    EXPECT_EQ(target->dataEntries[0].itemIndex, 0u);
    EXPECT_TRUE(target->items[0].links.empty());
    ASSERT_EQ(target->items[1].links.size(), 1u);
    EXPECT_EQ(U8(target->items[1].links[0].name), "in");
    EXPECT_EQ(target->items[1].links[0].itemIndex, 0u);
    EXPECT_EQ(U8(target->items[1].links[0].text), "use");

    // A new link source names the later links; an object never referenced is refused.
    EXPECT_EQ(target->SetDataLinkSource(aBlock.get(), source), S_OK);
    EXPECT_EQ(target->AddDataReference(a, other), S_OK);
    EXPECT_EQ(U8(target->items[1].links.back().name), "src");
    const CtqComPtr<IUnknown> never = IdentityOf(Append(kFull)->GetElementIdentity());
    EXPECT_EQ(target->SetDataLinkSource(never, source), S_FALSE);
    EXPECT_EQ(target->dataEntries.size(), 2u);
}

// Init binds the generator to the kept options; without options those are the generic ones.
TEST_F(CodeGenTargetTest, InitBindsTheGeneratorAndGetOptionsHandsOutItsRunOptions)
{
    struct Case {
        const char* what;
        bool withGenerator;
        bool withOptions;
    };
    for (const Case& c : std::vector<Case>{{"generator, own options", true, true},
                                           {"generator, generic options", true, false},
                                           {"no generator", false, false}}) {
        SCOPED_TRACE(c.what);
        CtqComPtr<Target> t = tqCreateObject<CvxwGenerateCodeTarget>();
        t->Release();
        CtqComPtr<CTQComObject<RecordingGenerator>> generator = tqCreateObject<RecordingGenerator>();
        generator->Release();
        CtqComPtr<CTQComObject<RecordingGenerator>> runOptions = tqCreateObject<RecordingGenerator>();
        runOptions->Release();
        generator->own = IdentityOf(runOptions.get());
        CtqComPtr<CTQComObject<RecordingGenerator>> given = tqCreateObject<RecordingGenerator>();
        given->Release();
        vxwCodeGenerationRecipe* recipe = nullptr;

        t->Init(kEngine, c.withGenerator ? IdentityOf(generator.get()).get() : nullptr,
                c.withOptions ? IdentityOf(given.get()).get() : nullptr, &recipe);
        EXPECT_EQ(t->engineGuid, kEngine);
        EXPECT_EQ(t->recipeOut, &recipe);
        if (c.withOptions) {
            EXPECT_EQ(t->callerOptions, IdentityOf(given.get()));
        } else {
            CtqComPtr<IUnknown> generic;
            ASSERT_TRUE(t->callerOptions);
            EXPECT_EQ(t->callerOptions->QueryInterface(tq::uuidof<IvxwGenericGenerateCodeOptions>(),
                                                       reinterpret_cast<void**>(&generic)),
                      S_OK);
        }
        IUnknown* options = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(t->GetOptions(&options), S_OK);
        if (c.withGenerator) {
            EXPECT_EQ(generator->binds, 1);
            EXPECT_EQ(IdentityOf(generator->bound.get()), IdentityOf(t->callerOptions.get()));
            EXPECT_EQ(options, generator->own.get());
            ASSERT_NE(options, nullptr);
            options->Release();
        } else {
            EXPECT_EQ(generator->binds, 0);
            EXPECT_EQ(options, nullptr);
        }
        generator->bound = nullptr;
        generator->own = nullptr;
    }
}

// Reset drops what the elements described and keeps what the job set up.
TEST_F(CodeGenTargetTest, ResetKeepsPairsIncludeFlagOutputPathGeneratorAndOptions)
{
    CtqComPtr<CTQComObject<RecordingGenerator>> generator = tqCreateObject<RecordingGenerator>();
    generator->Release();
    generator->own = IdentityOf(generator.get());
    target->Init(kEngine, generator.get(), nullptr, nullptr);
    Bstr x(u"x"), y(u"y"), out(u"C:\\out");
    target->EnterElement(a, u"", 6);
    Add(u"item");
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = x;
    ASSERT_EQ(target->AddItemValue(x, &v), S_OK);  // a copied string the reset must free
    target->AddDataReference(b, x);
    target->AddInputEntry(x, y);
    target->AddMarkedEntry(x, y);
    target->SetRecipeText1(x);
    target->SetRecipeText4(y);
    target->AddNamedPair(x, y);
    target->SetIncludeDataEntries(0);
    target->SetOutputPath(out);
    target->RequestBlackBoxGeneration();
    target->m_StageDependentSubClusters[3].started = true;
    target->currentClusterIndex = 2;
    target->widenToOutsiders = true;

    target->Reset();
    EXPECT_TRUE(target->items.empty());
    EXPECT_TRUE(target->dataEntries.empty());
    EXPECT_TRUE(target->elementRanges.empty());
    EXPECT_TRUE(target->inputList.empty());
    EXPECT_TRUE(target->markedList.empty());
    EXPECT_TRUE(target->m_StageDependentSubClusters.empty());
    EXPECT_TRUE(target->recipeText1.empty());
    EXPECT_TRUE(target->recipeText4.empty());
    EXPECT_FALSE(target->currentElement);
    EXPECT_EQ(target->currentPhase, 0u);
    EXPECT_FALSE(target->blackBoxRequest);
    EXPECT_FALSE(target->widenToOutsiders);
    ULONG cluster = 9, stage = 9;
    EXPECT_EQ(target->GetClusterInfo(&cluster, &stage), S_OK);
    EXPECT_EQ(cluster, 0u);
    EXPECT_EQ(stage, 0u);

    ASSERT_EQ(target->textPairs.size(), 1u);
    EXPECT_EQ(U8(target->textPairs[0].second), "y");
    EXPECT_FALSE(target->includeDataEntries);
    BSTR path = nullptr;
    EXPECT_EQ(target->GetOutputPath(&path), S_OK);
    EXPECT_EQ(U8(tq::wstring(path, SysStringLen(path))), "C:\\out");
    SysFreeString(path);
    EXPECT_EQ(target->codeGenerator, IdentityOf(generator.get()));
    EXPECT_TRUE(target->callerOptions);
    EXPECT_TRUE(target->runOptions);
    EXPECT_EQ(generator->binds, 1);
    target->runOptions = nullptr;  // the generator's own identity: break the cycle
    generator->own = nullptr;
    generator->bound = nullptr;
}

// Without a bound task the context reaches nothing; a bound task is handed out and its error
// state decides the check.
TEST_F(CodeGenTargetTest, TheContextReachesTheTaskOnlyWhileOneIsBound)
{
    vxwMsgInfo info{};
    info.cbSize = sizeof(info);
    IvxwTask* got = reinterpret_cast<IvxwTask*>(1);
    EXPECT_EQ(target->GetTask(&got), E_UNEXPECTED);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(target->ReportMsgInfo(nullptr, 0, &info), E_UNEXPECTED);
    EXPECT_EQ(target->Reserved4(), S_OK);
    EXPECT_NO_THROW(target->CheckErrorState());
    EXPECT_NO_THROW(target->Reset());

    target->task = task.get();
    EXPECT_EQ(target->GetTask(&got), S_OK);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(IdentityOf(got), IdentityOf(task->GetUnknown()));
    got->Release();
    EXPECT_NO_THROW(target->CheckErrorState());

    // Only an error of kind 1 aborts; a reset with the task bound clears it.
    const auto thrown = [&] {
        try {
            target->CheckErrorState();
        } catch (HRESULT hr) {
            return hr;
        }
        return S_OK;
    };
    constexpr GUID kSource = {0x5E5E0002, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 2}};
    task->m_ErrorState->SetErrorState(&kSource, 0x80004005, 5, u"other kind", 0, u"", 2, true);
    EXPECT_EQ(thrown(), S_OK);
    task->m_ErrorState->SetErrorState(&kSource, 0x80004005, 1, u"kind one", 0, u"", 2, true);
    EXPECT_EQ(thrown(), E_FAIL);
    target->Reset();
    EXPECT_EQ(task->GetCurrentErrorState(nullptr, nullptr, nullptr, nullptr), S_FALSE);
    EXPECT_EQ(thrown(), S_OK);
    target->task = nullptr;
}

// The black-box request aborts at the next check, not at the request.
TEST_F(CodeGenTargetTest, TheBlackBoxRequestAbortsAtTheCheck)
{
    EXPECT_NO_THROW(target->CheckBlackBox());
    EXPECT_EQ(target->RequestBlackBoxGeneration(), S_OK);
    HRESULT thrown = S_OK;
    try {
        target->CheckBlackBox();
    } catch (HRESULT hr) {
        thrown = hr;
    }
    EXPECT_EQ(thrown, E_FAIL);
}

// Code paths resolve against the folder of the module that registered the element's type.
TEST_F(CodeGenTargetTest, CodePathsResolveAgainstTheFolderOfTheElementsModule)
{
    CvxwEBlockInfo* info = Info(kFull);
    ASSERT_TRUE(info && info->m_Module);
    const tq::wstring module = info->m_Module->m_Path;
    const size_t slash = module.rfind(u'\\');
    ASSERT_NE(slash, tq::wstring::npos);
    const tq::wstring folder = module.substr(0, slash + 1);

    struct Case {
        const char* what;
        tq::wstring given;
        tq::wstring want;
    };
    const std::vector<Case> cases = {
        {"relative", u"gen\\code.txt", folder + u"gen\\code.txt"},
        {"relative with a doubled backslash", u"gen\\\\code.txt", folder + u"gen\\code.txt"},
        {"absolute stays", u"C:\\elsewhere\\code.txt", u"C:\\elsewhere\\code.txt"},
        {"empty stays empty", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target->EnterElement(a, c.given, 4);
        EXPECT_EQ(U8(target->currentElementPath), U8(c.want));
        EXPECT_EQ(target->currentElement, a);
        EXPECT_EQ(target->currentPhase, 4u);
        Add(u"item");
        EXPECT_EQ(U8(target->items.back().ownerPath), U8(c.want));
    }
}

// SetCurrentElement knows the element kinds by their interfaces; the elements answer no code
// path yet, so a known element gives an empty path.
TEST_F(CodeGenTargetTest, SetCurrentElementKnowsElementsAndRefusesOtherObjects)
{
    CtqComPtr<CTQComObject<RecordingGenerator>> stranger = tqCreateObject<RecordingGenerator>();
    stranger->Release();
    target->EnterElement(a, u"C:\\kept\\path", 6);
    EXPECT_EQ(target->SetCurrentElement(stranger.get()), S_FALSE);
    EXPECT_EQ(U8(target->currentElementPath), "C:\\kept\\path");
    EXPECT_EQ(target->SetCurrentElement(b), S_OK);
    EXPECT_EQ(U8(target->currentElementPath), "");
    // The element and phase stay those entered.
    EXPECT_EQ(target->currentElement, a);
    EXPECT_EQ(target->currentPhase, 6u);
}

}  // namespace
