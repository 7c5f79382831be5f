// The recipe a code-generation target builds: the record's layout byte by byte, both entry lists
// with their generated labels, the engine filter of its texts, freeing records of each version,
// data objects that answer differently when asked again, and the hand-over to a code generator.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <objbase.h>
#include <oleauto.h>

#include <PluginInterface/vxwCodeGenerator.h>
#include <PluginInterface/vxwEDataInterfaces.h>
#include <Task/CodeGen/GenerateCodeTarget.h>

#include "kit/fixture.h"

namespace {

using Target = CTQComObject<CvxwGenerateCodeTarget>;

// G1 and G2 are the braced texts of the first two GUIDs, as macros so that they join with
// neighbouring literals; a change to one form needs the same change to the other. The third engine
// has no macro because no text names it: it stands for an engine without a section.
constexpr GUID kEngine1 = tq::MakeGuid("6E1A0001-2B3C-4D5E-8F60-718293A4B5C6");
constexpr GUID kEngine2 = tq::MakeGuid("6E1A0002-2B3C-4D5E-8F60-718293A4B5C6");
constexpr GUID kEngine3 = tq::MakeGuid("6E1A0003-2B3C-4D5E-8F60-718293A4B5C6");
#define G1 u"{6E1A0001-2B3C-4D5E-8F60-718293A4B5C6}"
#define G2 u"{6E1A0002-2B3C-4D5E-8F60-718293A4B5C6}"

CtqComPtr<Target> MakeTarget()
{
    CtqComPtr<Target> target;
    target.Attach(tqCreateObject<CvxwGenerateCodeTarget>());
    return target;
}

// SysStringLen gives 0 for a null BSTR as well as for an empty one, so null gets a text of its
// own. The tests rely on the difference: an item's empty owner path must be an empty string, not
// null.
tq::wstring Text(BSTR b)
{
    return b ? tq::wstring(b, SysStringLen(b)) : tq::wstring(u"<null>");
}

// Reads a field by its byte offset and not by its member name, so a changed struct declaration
// cannot move the expectation along with the record. Copying the bytes also avoids any demand on
// alignment.
template <class T>
T At(const void* record, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

// A data object answering the data interfaces with a name and a scripted external-input answer:
// the first answer, then `later` on every further query. It counts what it was asked.
class ScriptedData : public IvxwEData2 {
public:
    // Keeps the name's pointer without copying the text, so the name must outlive the object; the
    // tests pass literals.
    ScriptedData(const char16_t* name, HRESULT first, HRESULT later) : m_Name(name), m_First(first), m_Later(later) {}

    int externalQueries = 0;
    int nameQueries = 0;

    // Adds no reference for the pointer it hands out, in keeping with the fixed counts below.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IvxwBase || iid == IID_IvxwData || iid == IID_IvxwEData ||
            iid == IID_IvxwEData2) {
            *out = static_cast<IvxwEData2*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: the object lives on a test's stack, so a Release must not delete it, however
    // many come.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }

    // Hands out a fresh BSTR per call, which the caller has to free. An empty name still gives a
    // valid empty string and S_OK, which is how the tests get a generated label.
    STDMETHOD(GetName)(BSTR* name) override
    {
        ++nameQueries;
        *name = SysAllocString(m_Name);
        return S_OK;
    }
    // The counter is compared before it is raised: the first query sees 0 and gets the first
    // answer, the second sees 1 and gets the later one.
    STDMETHOD(IsExternalInput)() override { return externalQueries++ == 0 ? m_First : m_Later; }

    // The rest is here to make the class concrete. A recipe build that came to depend on one of
    // these would get E_NOTIMPL.
    STDMETHOD(SetContainer)(IvxwContainer*) override { return E_NOTIMPL; }
    STDMETHOD(Serialize)(ItqStream*, ULONG) override { return E_NOTIMPL; }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return E_NOTIMPL; }
    STDMETHOD(PostCommitToStorage)(void*) override { return E_NOTIMPL; }
    STDMETHOD(InitNew)() override { return E_NOTIMPL; }
    STDMETHOD(Cleanup)() override { return E_NOTIMPL; }
    STDMETHOD(DataOperation7)(ULONGLONG, void**) override { return E_NOTIMPL; }
    STDMETHOD(DataOperation8)(void*, void*) override { return E_NOTIMPL; }
    STDMETHOD(DataOperation9)(const GUID*, ULONGLONG) override { return E_NOTIMPL; }
    STDMETHOD(DataOperation10)(ULONGLONG, ULONG, ULONG, LONG, LONG) override { return E_NOTIMPL; }
    STDMETHOD(DataOperation11)(const GUID*, const vxwDataRecord*) override { return E_NOTIMPL; }
    STDMETHOD(DataOperation12)() override { return E_NOTIMPL; }
    STDMETHOD(DataOperation13)(ULONG) override { return E_NOTIMPL; }
    STDMETHOD(DataOperation14)() override { return E_NOTIMPL; }
    STDMETHOD(GetTypeID)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(SetName)(BSTR) override { return E_NOTIMPL; }
    STDMETHOD(GetDataId)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(GetPackageID)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(GetOwnerInterface)(IvxwEBlock**) override { return E_NOTIMPL; }
    STDMETHOD(IsValidInputAnyVisibility)(IvxwEBlock*) override { return E_NOTIMPL; }
    STDMETHOD(GetLargeIcon)(HICON*) override { return E_NOTIMPL; }
    STDMETHOD(GetSmallIcon)(HICON*) override { return E_NOTIMPL; }
    STDMETHOD(IsEnabled)() override { return E_NOTIMPL; }
    STDMETHOD(SetEnabled)(BOOL) override { return E_NOTIMPL; }
    STDMETHOD(IsVisible)() override { return E_NOTIMPL; }
    STDMETHOD(SetVisible)(BOOL) override { return E_NOTIMPL; }
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetChangeCount)(ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(IsOfType)(const GUID*) override { return E_NOTIMPL; }
    STDMETHOD(SetAccumulateDataUndoable)(IvxwEData*, IvxwEData*) override { return E_NOTIMPL; }
    STDMETHOD(GetAccumulateData)(IvxwEData**, IvxwEData**) override { return E_NOTIMPL; }
    STDMETHOD(GetCreatorInterface)(IvxwEBlock**) override { return E_NOTIMPL; }
    STDMETHOD(GetConsumerBlocks)(IvxwEBlock***, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(GetAccumulateDomainUserArray)(IvxwEData***, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(GetAccumulateRangeUserArray)(IvxwEData***, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(AddSubType)(const GUID*) override { return E_NOTIMPL; }
    STDMETHOD(RemoveSubType)(const GUID*) override { return E_NOTIMPL; }
    STDMETHOD(HasSubType)(const GUID*) override { return E_NOTIMPL; }
    STDMETHOD(HasAnySubType)(const GUID*, ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(GetSubTypes)(GUID**, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(GetLabel)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(SetLabel)(LPCWSTR) override { return E_NOTIMPL; }
    STDMETHOD(GetReplacementData)(IvxwEData**) override { return E_NOTIMPL; }
    STDMETHOD(IsDerivedFrom)(IvxwEData*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeAliasRoot)(IvxwEData**) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeAliasedDataOfType)(const GUID*, ULONG, IvxwEData**) override { return E_NOTIMPL; }
    STDMETHOD(GetBoundProgrammaticParameters)(IvxwEProgrammaticParameter***, ULONG*) override { return E_NOTIMPL; }

private:
    const char16_t* m_Name;
    HRESULT m_First;
    HRESULT m_Later;
};

// An object that answers no data interface.
class BareObject : public IUnknown {
public:
    // Lets a test tell an object that was asked and refused from one that was passed over.
    int queries = 0;
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        ++queries;
        if (iid == IID_IUnknown) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
};

// A generator that records what it was handed while the recipe is still alive, and answers a
// code of its own.
class RecordingGenerator : public IvxwCodeGenerator {
public:
    // A failure code with its top bit set, unlike any result the build is expected to give by
    // itself, so that seeing it returned proves the generator's answer was passed through.
    static constexpr HRESULT kResult = static_cast<HRESULT>(0x80040A11);
    int calls = 0;
    tq::wstring text1;
    uint32_t inputCount = 0;
    // Kept to compare addresses after the call; no reference is taken on either.
    IUnknown* runOptions = nullptr;
    IvxwGenerateCodeContext* context = nullptr;

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IvxwCodeGenerator) {
            *out = static_cast<IvxwCodeGenerator*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(GetName)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetDescription)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetSmallIcon)(HICON*) override { return E_NOTIMPL; }
    STDMETHOD(GetLargeIcon)(HICON*) override { return E_NOTIMPL; }
    STDMETHOD(Bind)(IUnknown*, IUnknown**) override { return E_NOTIMPL; }
    // Copies the text and the count out and does not keep the recipe's pointer, because the test
    // looks at them after BuildRecipe has returned.
    STDMETHOD(Generate)(vxwCodeGenerationRecipe* recipe, IUnknown* options, IvxwGenerateCodeContext* ctx) override
    {
        ++calls;
        text1 = Text(recipe->text1);
        inputCount = recipe->inputCount;
        runOptions = options;
        context = ctx;
        return kResult;
    }
};

// One helper serves item links and both entry lists. In the lists the text becomes the label, and
// an empty text asks for a generated one.
CvxwGenerateCodeTarget::CodeGenLink Link(const char16_t* name, uint32_t index, const char16_t* text)
{
    CvxwGenerateCodeTarget::CodeGenLink link;
    link.name = name;
    link.itemIndex = index;
    link.text = text;
    return link;
}

// The name is the entry's own and goes to the record's name field; the label comes from the data
// object's GetName. The pointer may be null, which the build must leave out.
CvxwGenerateCodeTarget::CodeGenDataEntry DataEntry(const char16_t* name, uint32_t index, IUnknown* data)
{
    CvxwGenerateCodeTarget::CodeGenDataEntry entry;
    entry.name = name;
    entry.itemIndex = index;
    entry.data = data;
    return entry;
}

// A recipe entry with its strings copied out, so that a whole list can be compared with a literal
// vector in one expectation.
struct EntryView {
    tq::wstring label;
    tq::wstring name;
    uint32_t itemIndex;
    bool operator==(const EntryView& o) const
    {
        return label == o.label && name == o.name && itemIndex == o.itemIndex;
    }
};

// Found by gtest through the type's namespace, so a failed comparison prints the labels and names
// and not raw bytes.
std::ostream& operator<<(std::ostream& os, const EntryView& e)
{
    return os << "{" << tq::ToUtf8(e.label) << ", " << tq::ToUtf8(e.name) << ", " << e.itemIndex << "}";
}

// Trusts the count it is given, so callers first assert the count from the record, or pass the
// record's own. The size of each entry is checked on the way.
std::vector<EntryView> Entries(const vxwCodeGenRecipeEntry* entries, uint32_t count)
{
    std::vector<EntryView> out;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(entries[i].cbSize, 32u);
        out.push_back({Text(entries[i].label), Text(entries[i].name), entries[i].itemIndex});
    }
    return out;
}

class CodeGenRecipe : public tqkit::PluginKitTest {
protected:
    // Builds into an out-pointer and answers the record (freed at the end of the test).
    vxwCodeGenerationRecipe* Build(Target* target)
    {
        vxwCodeGenerationRecipe* recipe = nullptr;
        // The out-pointer is a local, valid during this call only. A test that calls BuildRecipe
        // itself afterwards must set recipeOut first.
        target->recipeOut = &recipe;
        // EXPECT because ASSERT cannot be used in a function that returns a value; callers that go
        // on to read the record in detail assert the pointer themselves.
        EXPECT_EQ(target->BuildRecipe(), S_OK);
        EXPECT_NE(recipe, nullptr);
        // A null from a failed build may go in the list too, as freeing null is allowed.
        m_Built.push_back(recipe);
        return recipe;
    }
    void TearDown() override
    {
        // Runs after the test body has ended and its local target pointer is gone, so the records
        // must own what they point to.
        for (vxwCodeGenerationRecipe* recipe : m_Built)
            vxwFreeCodeGenerationInfo(recipe);
        tqkit::PluginKitTest::TearDown();
    }

private:
    std::vector<vxwCodeGenerationRecipe*> m_Built;
};

// The whole record: its texts at their offsets in the record's own order, items with values and
// links, both lists with the generated labels counted through inputs first, texts filtered for
// the engine and the pairs left as they were.
TEST_F(CodeGenRecipe, TheRecordHoldsEverythingCollectedAtItsOffsets)
{
    // The empty name asks for a generated label, the second name is cut to "Gain" by the filter,
    // and the third object answers S_FALSE and so joins neither list.
    ScriptedData unnamedInput(u"", S_OK, S_OK);
    ScriptedData namedInput(u"Gain~~<engine>" G2 u"x</engine>", S_OK, S_OK);
    ScriptedData notInput(u"Other", S_FALSE, S_FALSE);
    CtqComPtr<Target> target = MakeTarget();
    target->engineGuid = kEngine1;
    // The index with all bits set must pass through unchanged, neither checked against the two
    // items nor replaced.
    target->dataEntries.push_back(DataEntry(u"d0", 0xFFFFFFFF, &unnamedInput));
    target->dataEntries.push_back(DataEntry(u"d1", 1, &notInput));
    // The entry's own name is filtered as well: "d2~~" is expected as "d2".
    target->dataEntries.push_back(DataEntry(u"d2~~", 1, &namedInput));

    target->items.resize(2);
    target->items[0].ownerPath = u"Task\\Block";
    // This section belongs to the target's engine, so the text must arrive whole, with its marker
    // and tags.
    target->items[0].text = u"first~~<engine>" G1 u"kept</engine>";
    target->items[0].values.resize(2);
    target->items[0].values[0].name = u"count";
    VariantInit(&target->items[0].values[0].value);
    target->items[0].values[0].value.vt = VT_I4;
    target->items[0].values[0].value.lVal = 42;
    target->items[0].values[1].name = u"label";
    VariantInit(&target->items[0].values[1].value);
    target->items[0].values[1].value.vt = VT_BSTR;
    target->items[0].values[1].value.bstrVal = SysAllocString(u"seven");
    // The section is for another engine. Dropping it leaves nothing after the marker, so the
    // marker goes too and "wire" remains.
    target->items[0].links.push_back(Link(u"out", 1, u"wire~~<engine>" G2 u"gone</engine>"));
    target->items[1].text = u"second";

    target->inputList.push_back(Link(u"in0", 0, u""));
    target->inputList.push_back(Link(u"in1", 1, u"Level"));
    // The empty text here shows whether the label counter runs on from the input list or starts
    // afresh.
    target->markedList.push_back(Link(u"m0", 1, u""));
    target->markedList.push_back(Link(u"m1", 0, u"Probe~~"));
    target->recipeText1 = u"one";
    target->recipeText2 = u"two";
    target->recipeText3 = u"three~~";
    target->recipeText4 = u"four";
    target->textPairs.push_back({u"key~~", u"value~~<engine>" G2 u"v</engine>"});

    const vxwCodeGenerationRecipe* r = Build(target);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(At<uint32_t>(r, 0), 96u);
    // The record's order differs from the target's numbering: the third text sits at 56, before
    // the second at 64.
    EXPECT_EQ(Text(At<BSTR>(r, 48)), u"one");
    EXPECT_EQ(Text(At<BSTR>(r, 56)), u"three");
    EXPECT_EQ(Text(At<BSTR>(r, 64)), u"two");
    EXPECT_EQ(Text(At<BSTR>(r, 72)), u"four");
    // The count sits behind the pointer to the pairs, at 88, and with padding to 8 bytes ends the
    // record at 96.
    ASSERT_EQ(At<uint32_t>(r, 88), 1u);
    const auto* pairs = At<vxwCodeGenRecipePair*>(r, 80);
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(pairs[0].cbSize, 24u);
    EXPECT_EQ(Text(pairs[0].first), u"key~~");
    EXPECT_EQ(Text(pairs[0].second), u"value~~<engine>" G2 u"v</engine>");

    // Data entries come first, then the input list. The counter moves on for unnamed entries only:
    // d0 takes Unnamed1, d1 is left out, d2 has a name, in0 takes Unnamed2 and in1 has a name.
    ASSERT_EQ(At<uint32_t>(r, 40), 4u);
    EXPECT_EQ(Entries(At<vxwCodeGenRecipeEntry*>(r, 24), 4),
              (std::vector<EntryView>{{u"Unnamed1", u"d0", 0xFFFFFFFF},
                                      {u"Gain", u"d2", 1},
                                      {u"Unnamed2", u"in0", 0},
                                      {u"Level", u"in1", 1}}));
    // The inputs used up 1 and 2, so the first unnamed marked entry is Unnamed3. Filling this list
    // before the inputs would change the labels in both.
    ASSERT_EQ(At<uint32_t>(r, 36), 2u);
    EXPECT_EQ(Entries(At<vxwCodeGenRecipeEntry*>(r, 16), 2),
              (std::vector<EntryView>{{u"Unnamed3", u"m0", 1}, {u"Probe", u"m1", 0}}));

    ASSERT_EQ(At<uint32_t>(r, 32), 2u);
    const auto* items = At<vxwCodeGenRecipeItem*>(r, 8);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items[0].cbSize, 48u);
    EXPECT_EQ(Text(items[0].ownerPath), u"Task\\Block");
    EXPECT_EQ(Text(items[0].text), u"first~~<engine>" G1 u"kept</engine>");
    ASSERT_EQ(items[0].valueCount, 2u);
    EXPECT_EQ(items[0].values[0].cbSize, 24u);
    EXPECT_EQ(Text(items[0].values[0].name), u"count");
    ASSERT_NE(items[0].values[0].value, nullptr);
    EXPECT_EQ(items[0].values[0].value->vt, VT_I4);
    EXPECT_EQ(items[0].values[0].value->lVal, 42);
    ASSERT_EQ(items[0].values[1].value->vt, VT_BSTR);
    EXPECT_EQ(Text(items[0].values[1].value->bstrVal), u"seven");
    // Compares addresses, not contents: the record is freed apart from the target, so the two must
    // not share a BSTR.
    EXPECT_NE(items[0].values[1].value->bstrVal, target->items[0].values[1].value.bstrVal) << "a copy";
    ASSERT_EQ(items[0].linkCount, 1u);
    EXPECT_EQ(items[0].links[0].cbSize, 32u);
    EXPECT_EQ(Text(items[0].links[0].name), u"out");
    EXPECT_EQ(items[0].links[0].itemIndex, 1u);
    EXPECT_EQ(Text(items[0].links[0].text), u"wire");
    EXPECT_EQ(Text(items[1].text), u"second");
    // An item's empty path is an empty BSTR, while an empty text of the recipe itself is null, as
    // the next test shows.
    EXPECT_EQ(Text(items[1].ownerPath), u"");
    EXPECT_EQ(items[1].valueCount, 0u);
    EXPECT_EQ(items[1].linkCount, 0u);

    // The target keeps its own texts.
    EXPECT_EQ(target->items[0].links[0].text, u"wire~~<engine>" G2 u"gone</engine>");
    // The filter changes its argument in place, so the build has to run it on copies. Otherwise a
    // second build for another engine would find that engine's sections already cut away.
    EXPECT_EQ(target->recipeText3, u"three~~");
}

TEST_F(CodeGenRecipe, AnEmptyTargetGivesNullTextsAndNoPairs)
{
    CtqComPtr<Target> target = MakeTarget();
    // The emptiness must be judged after the filter; judged before, this text would give an empty
    // string where null is expected.
    target->recipeText2 = u"~~";  // empty once filtered
    const vxwCodeGenerationRecipe* r = Build(target);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cbSize, 96u);
    // The four texts and, at 80, the pointer to the pairs.
    for (size_t offset : {48, 56, 64, 72, 80})
        EXPECT_EQ(At<void*>(r, offset), nullptr) << offset;
    EXPECT_EQ(r->pairCount, 0u);
    EXPECT_EQ(r->itemCount + r->inputCount + r->markedCount, 0u);
}

// Without "include data entries" the data are not asked at all.
TEST_F(CodeGenRecipe, DataEntriesJoinOnlyWhenIncluded)
{
    ScriptedData input(u"In", S_OK, S_OK);
    CtqComPtr<Target> target = MakeTarget();
    target->dataEntries.push_back(DataEntry(u"d", 0, &input));
    target->includeDataEntries = false;
    // Both builds use the same target, so the flag has to be read at build time. The query counter
    // tells "not asked" from "asked and then dropped".
    EXPECT_EQ(Build(target)->inputCount, 0u);
    EXPECT_EQ(input.externalQueries, 0);
    target->includeDataEntries = true;
    EXPECT_EQ(Build(target)->inputCount, 1u);
    EXPECT_EQ(input.externalQueries, 1);
}

// Each data object is asked once per recipe, so one that changes its answer between queries
// cannot make the lists outgrow their arrays (ASan catches a write past them); an object that
// answers no data interface, and a null entry, join neither list.
TEST_F(CodeGenRecipe, EachDataIsAskedOnceAndOthersAreLeftOut)
{
    // The pair upsets a build that counts in one pass and fills in another. This one would be
    // counted as no input and then filled in as one, writing past the array; the next would be
    // counted and then be missing, leaving an entry unfilled.
    ScriptedData turnsInput(u"Late", S_FALSE, S_OK);
    ScriptedData stopsInput(u"Early", S_OK, S_FALSE);
    BareObject plain;
    CtqComPtr<Target> target = MakeTarget();
    target->dataEntries.push_back(DataEntry(u"a", 0, &turnsInput));
    target->dataEntries.push_back(DataEntry(u"b", 0, &plain));
    target->dataEntries.push_back(DataEntry(u"c", 0, &stopsInput));
    target->dataEntries.push_back(DataEntry(u"d", 0, nullptr));
    target->inputList.push_back(Link(u"in", 3, u""));
    const vxwCodeGenerationRecipe* r = Build(target);
    ASSERT_NE(r, nullptr);
    // The first answer decides: "Late" stays out although it would now say yes, and "Early" stays
    // in. The unnamed link still gets number 1, as the entries left out use up no number.
    EXPECT_EQ(Entries(r->inputs, r->inputCount),
              (std::vector<EntryView>{{u"Early", u"c", 0}, {u"Unnamed1", u"in", 3}}));
    // Data that is no external input is dropped, not moved to the marked list.
    EXPECT_EQ(r->markedCount, 0u);
    EXPECT_EQ(turnsInput.externalQueries, 1);
    EXPECT_EQ(stopsInput.externalQueries, 1);
    EXPECT_LE(stopsInput.nameQueries, 1);
    // Shows that the object was really asked for an interface and left out for its refusal.
    EXPECT_GE(plain.queries, 1);
}

// The engine is held by address so that GUID_NULL can stand in the table beside the constants.
struct FilterCase {
    const char16_t* text;
    const GUID* engine;
    const char16_t* expected;
};

// The engine filter, in place on a copy of each text.
TEST_F(CodeGenRecipe, TheFilterKeepsOnlyTheEnginesSections)
{
    // Without a double tilde a text is left alone, even if it holds a section. After one, the
    // sections of other engines are cut, and if none is left the marker and all behind it go too.
    // With sections for engines 1 and 2 after "a~~", engine 2 leaves "a~~" and its own section,
    // while engine 3 leaves just "a".
    const FilterCase cases[] = {
        {u"plain text", &kEngine1, u"plain text"},
        {u"one ~ tilde <engine>" G2 u"</engine>", &kEngine1, u"one ~ tilde <engine>" G2 u"</engine>"},
        {u"abc~~", &kEngine1, u"abc"},
        {u"~~", &kEngine1, u""},
        {u"abc~~tail", &kEngine1, u"abc"},
        {u"abc~~<engine>" G1 u"x</engine>", &kEngine1, u"abc~~<engine>" G1 u"x</engine>"},
        {u"abc~~<engine>" G1 u"x</engine>", &kEngine2, u"abc"},
        {u"a~~<engine>" G1 u"x</engine><engine>" G2 u"y</engine>", &kEngine2, u"a~~<engine>" G2 u"y</engine>"},
        {u"a~~<engine>" G1 u"x</engine><engine>" G2 u"y</engine>", &kEngine3, u"a"},
        {u"a~~<engine>" G1 u"x</engine><engine>" G2 u"y</engine>", &kEngine1, u"a~~<engine>" G1 u"x</engine>"},
        // An unterminated brace or a section without its end stops the filter where it is.
        {u"a~~<engine>{6E1A0001-2B3C", &kEngine2, u"a~~<engine>{6E1A0001-2B3C"},
        {u"a~~<engine>no brace", &kEngine2, u"a~~<engine>no brace"},
        {u"a~~<engine>" G1 u"x</engine><engine>" G2 u"y", &kEngine2, u"a~~<engine>" G2 u"y"},
        {u"a~~<engine>" G1 u"x", &kEngine2, u"a~~<engine>" G1 u"x"},
        // A brace text that is no GUID compares as the all-zero GUID.
        {u"a~~<engine>{not a guid}x</engine>", &kEngine1, u"a"},
        {u"a~~<engine>{not a guid}x</engine>", &GUID_NULL, u"a~~<engine>{not a guid}x</engine>"},
    };
    CtqComPtr<Target> target = MakeTarget();
    for (const FilterCase& c : cases) {
        // Names the input text in a failure, since the expectation below is the same line for all
        // cases.
        SCOPED_TRACE(tq::ToUtf8(c.text));
        // One target serves all cases, so the filter must use the engine set at the time of the
        // call and keep nothing from the case before.
        target->engineGuid = *c.engine;
        tq::wstring text = c.text;
        target->FilterRecipeForEngine(text);
        EXPECT_EQ(tq::ToUtf8(text), tq::ToUtf8(c.expected));
    }
}

// A record is read only within its cbSize: the pair fields of an 80-byte record and everything
// after the size of a record shorter than its arrays lie outside exact-size allocations, so ASan
// catches a read of them.
TEST_F(CodeGenRecipe, ShorterRecordsAreFreedWithinTheirSize)
{
    {
        // The parts are allocated the way the free function releases them: the record and its
        // array as task memory, the strings as BSTRs. The function frees the record too, so
        // nothing may touch it after the call.
        auto* record = static_cast<vxwCodeGenerationRecipe*>(CoTaskMemAlloc(80));
        // Zeroing leaves the other pointers null and the counts 0, so the input entry and one text
        // are all there is to free. The size of 80 ends exactly where the pointer to the pairs
        // would begin.
        std::memset(static_cast<void*>(record), 0, 80);
        record->cbSize = 80;
        record->inputs = static_cast<vxwCodeGenRecipeEntry*>(CoTaskMemAlloc(sizeof(vxwCodeGenRecipeEntry)));
        std::memset(static_cast<void*>(record->inputs), 0, sizeof(vxwCodeGenRecipeEntry));
        record->inputs[0].label = SysAllocString(u"label");
        record->inputs[0].name = SysAllocString(u"name");
        record->inputCount = 1;
        record->text3 = SysAllocString(u"text");
        vxwFreeCodeGenerationInfo(record);
    }
    {
        // Ends just before the input count at offset 40, so the array pointers lie inside the
        // record but one of their counts does not.
        const uint32_t size = 40;
        auto* record = static_cast<vxwCodeGenerationRecipe*>(CoTaskMemAlloc(size));
        // The fill turns the pointers and counts inside the size into nonsense. Freeing must not
        // follow them just because they are within cbSize.
        std::memset(static_cast<void*>(record), 0xEE, size);
        record->cbSize = size;
        vxwFreeCodeGenerationInfo(record);
    }
    // Null is allowed and does nothing; the fixture's TearDown relies on it after a failed build.
    vxwFreeCodeGenerationInfo(nullptr);
}

// Without an out-pointer the generator gets the live recipe, the run options and the target's
// context, and its result is the build's; with one it is not called.
TEST_F(CodeGenRecipe, TheGeneratorGetsTheRecipeOnlyWithoutAnOutPointer)
{
    RecordingGenerator generator;
    BareObject options;
    CtqComPtr<Target> target = MakeTarget();
    target->codeGenerator = static_cast<IvxwCodeGenerator*>(&generator);
    target->runOptions = &options;
    target->recipeText1 = u"body";
    target->inputList.push_back(Link(u"in", 0, u"In"));

    // The generator's failure code must come back unchanged, not replaced by the build's own.
    EXPECT_EQ(target->BuildRecipe(), RecordingGenerator::kResult);
    EXPECT_EQ(generator.calls, 1);
    EXPECT_EQ(generator.text1, u"body");
    EXPECT_EQ(generator.inputCount, 1u);
    EXPECT_EQ(generator.runOptions, &options);
    CtqComPtr<IvxwGenerateCodeContext> context;
    // Asks the target for the context interface through its outer unknown, to compare it with the
    // pointer the generator was handed.
    ASSERT_EQ(target->GetUnknown()->QueryInterface(IID_IvxwGenerateCodeContext, reinterpret_cast<void**>(&context)),
              S_OK);
    EXPECT_EQ(generator.context, context.p);

    // The generator is still set here, but Build supplies an out-pointer, so the call count must
    // stay at 1.
    const vxwCodeGenerationRecipe* r = Build(target);
    EXPECT_EQ(generator.calls, 1);
    EXPECT_EQ(Text(r->text1), u"body");

    // A generator object that is no code generator: nothing to call, S_OK.
    BareObject notGenerator;
    target->codeGenerator = &notGenerator;
    // Build left an out-pointer behind. It has to be cleared, or the build would take the other
    // path and never look at the generator object.
    target->recipeOut = nullptr;
    EXPECT_EQ(target->BuildRecipe(), S_OK);
}

}  // namespace
