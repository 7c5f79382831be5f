// The update hint record: what a fresh record answers, the slot order of its one table and the nine
// versions that share it, the scope rules of its setters, the once-only view request, the 40-byte
// message record and the references it keeps on the elements it names.
#include <cstring>
#include <functional>
#include <string>

#include <objbase.h>

#include "common.h"

using namespace updatehints;

namespace {

// The vtable position of a virtual member function (its pointer holds 1 + the byte offset).
template <class Method>
size_t SlotOf(Method method)
{
    // The copy below reads exactly two pointer-sized words. A compiler that lays these pointers
    // out differently, for instance as one word, stops here instead of yielding meaningless
    // positions.
    static_assert(sizeof(Method) == 2 * sizeof(uintptr_t), "pointer to member function layout");
    uintptr_t raw[2];
    std::memcpy(raw, &method, sizeof raw);
    // With 8-byte pointers, the fourth entry of a table lies at byte 24, so its pointer holds 25
    // and (25 - 1) / 8 gives position 3. A non-virtual function has its plain address in the first
    // word, so the helper makes sense for virtual ones only.
    return (raw[0] - 1) / sizeof(void*);
}

// One call through the interface table, reduced to a single HRESULT so that a loop can judge all
// queries alike; the name only labels a failure.
struct Query {
    const char* name;
    std::function<HRESULT(IvxwUpdateHint9*)> call;
};

// Every query with real out arguments; what they hand out is released or freed.
std::vector<Query> AllQueries()
{
    // Many out arguments start at 7 so that a query which answers S_FALSE without clearing them
    // shows up: if GetProgress left p at 7, the lambda would turn S_FALSE into E_FAIL and the
    // comparison with S_FALSE would fail. Pointers start at null, so for them the same check
    // catches only a value written by mistake. Answers other than S_FALSE pass through unchanged.
    // Message records are zeroed and given their size before the call, because the queries fill a
    // record according to the size its caller states.
    return {
        {"GetExecuteRequest", [](IvxwUpdateHint9* h) { DWORD r = 7; IUnknown* s = nullptr; HRESULT hr = h->GetExecuteRequest(&r, &s); return hr == S_FALSE && (r || s) ? E_FAIL : hr; }},
        {"GetExecutionNotice", [](IvxwUpdateHint9* h) { DWORD a = 7, b = 7; IUnknown* s = nullptr; HRESULT hr = h->GetExecutionNotice(&a, &b, &s); return hr == S_FALSE && (a || b || s) ? E_FAIL : hr; }},
        {"GetExecutionState", [](IvxwUpdateHint9* h) { DWORD r = 7, n = 7; IUnknown* s = nullptr; IvxwEBlock** b = nullptr; HRESULT hr = h->GetExecutionState(&r, &s, &b, &n); return hr == S_FALSE && (r || s || b || n) ? E_FAIL : hr; }},
        {"GetCodeGenerationStart", [](IvxwUpdateHint9* h) { BSTR n = nullptr; HRESULT hr = h->GetCodeGenerationStart(&n); SysFreeString(n); return hr == S_FALSE && n ? E_FAIL : hr; }},
        {"IsCodeGenerationEnd", [](IvxwUpdateHint9* h) { return h->IsCodeGenerationEnd(); }},
        {"GetErrorState", [](IvxwUpdateHint9* h) { GUID g; DWORD c = 7; vxwMsgInfo m{}; m.cbSize = 40; HRESULT hr = h->GetErrorState(&g, &c, &m); return hr == S_FALSE && (c || m.message) ? E_FAIL : hr; }},
        {"GetAddedBlock", [](IvxwUpdateHint9* h) { IvxwEBlock* a = nullptr; IvxwEBlock* b = nullptr; HRESULT hr = h->GetAddedBlock(&a, &b); return hr == S_FALSE && (a || b) ? E_FAIL : hr; }},
        {"GetAddedBlocklet", [](IvxwUpdateHint9* h) { IvxwEBlocklet* a = nullptr; IvxwEBlock* b = nullptr; HRESULT hr = h->GetAddedBlocklet(&a, &b); return hr == S_FALSE && (a || b) ? E_FAIL : hr; }},
        {"GetRemovedBlock", [](IvxwUpdateHint9* h) { IvxwEBlock* a = nullptr; HRESULT hr = h->GetRemovedBlock(&a); return hr == S_FALSE && a ? E_FAIL : hr; }},
        {"GetRemovedBlocklet", [](IvxwUpdateHint9* h) { IvxwEBlocklet* a = nullptr; IvxwEBlock* b = nullptr; HRESULT hr = h->GetRemovedBlocklet(&a, &b); return hr == S_FALSE && (a || b) ? E_FAIL : hr; }},
        {"GetCurrentBlock", [](IvxwUpdateHint9* h) { IvxwEBlock* a = nullptr; return h->GetCurrentBlock(&a); }},
        {"GetCurrentBlocklet", [](IvxwUpdateHint9* h) { IvxwEBlocklet* a = nullptr; return h->GetCurrentBlocklet(&a); }},
        {"GetMovedBlock", [](IvxwUpdateHint9* h) { IvxwEBlock* a = nullptr; IvxwEBlock* b = nullptr; return h->GetMovedBlock(&a, &b); }},
        {"GetAddedData", [](IvxwUpdateHint9* h) { IvxwEData** d = nullptr; DWORD n = 7; HRESULT hr = h->GetAddedData(&d, &n); return hr == S_FALSE && (d || n) ? E_FAIL : hr; }},
        {"GetRemovedData", [](IvxwUpdateHint9* h) { IvxwEData** d = nullptr; DWORD n = 7; HRESULT hr = h->GetRemovedData(&d, &n); return hr == S_FALSE && (d || n) ? E_FAIL : hr; }},
        {"GetInUseDataChanges", [](IvxwUpdateHint9* h) { IvxwEData** d = nullptr; DWORD n = 7; HRESULT hr = h->GetInUseDataChanges(&d, &n); return hr == S_FALSE && (d || n) ? E_FAIL : hr; }},
        {"GetSelectedData", [](IvxwUpdateHint9* h) { IvxwEData* d = nullptr; return h->GetSelectedData(&d); }},
        {"GetHeldObject", [](IvxwUpdateHint9* h) { IUnknown* o = nullptr; return h->GetHeldObject(&o); }},
        {"GetHintId", [](IvxwUpdateHint9* h) { GUID g; return h->GetHintId(&g); }},
        {"GetStatusText", [](IvxwUpdateHint9* h) { BSTR t = nullptr; HRESULT hr = h->GetStatusText(&t); SysFreeString(t); return hr; }},
        {"IsTaskReplaced", [](IvxwUpdateHint9* h) { return h->IsTaskReplaced(); }},
        {"GetBlockValueChange", [](IvxwUpdateHint9* h) { IvxwEBlock* b = nullptr; return h->GetBlockValueChange(&b); }},
        {"GetFirstChangedElement", [](IvxwUpdateHint9* h) { IvxwBase* b = nullptr; return h->GetFirstChangedElement(&b); }},
        {"GetFirstChangedDataElement", [](IvxwUpdateHint9* h) { IvxwBase* b = nullptr; return h->GetFirstChangedDataElement(&b); }},
        {"TakeViewRequest", [](IvxwUpdateHint9* h) { IvxwEBlock* b = nullptr; GUID g; DWORD v = 7; HRESULT hr = h->TakeViewRequest(&b, &g, &v); return hr == S_FALSE && v ? E_FAIL : hr; }},
        {"GetReorderedBlock", [](IvxwUpdateHint9* h) { IvxwEBlock* b = nullptr; return h->GetReorderedBlock(&b); }},
        {"IsLoggedEventsChanged", [](IvxwUpdateHint9* h) { return h->IsLoggedEventsChanged(); }},
        {"GetUnsupportedPair", [](IvxwUpdateHint9* h) { IUnknown* a = nullptr; IUnknown* b = nullptr; return h->GetUnsupportedPair(&a, &b); }},
        {"GetProgress", [](IvxwUpdateHint9* h) { DWORD p = 7; HRESULT hr = h->GetProgress(&p); return hr == S_FALSE && p ? E_FAIL : hr; }},
        {"IsExecutingChanged", [](IvxwUpdateHint9* h) { return h->IsExecutingChanged(); }},
        {"GetErrorMessage", [](IvxwUpdateHint9* h) { IUnknown* s = nullptr; vxwMsgInfo m{}; m.cbSize = 40; ULONG_PTR d = 7; HRESULT hr = h->GetErrorMessage(&s, &m, &d); return hr == S_FALSE && (s || d || m.message) ? E_FAIL : hr; }},
        {"GetClearedMessageSource", [](IvxwUpdateHint9* h) { IUnknown* s = nullptr; return h->GetClearedMessageSource(&s); }},
        {"TakeViewRequestFor", [](IvxwUpdateHint9* h) { IvxwEBlock* b = nullptr; GUID g; DWORD v = 0; return h->TakeViewRequestFor(nullptr, &b, &g, &v); }},
        {"IsStopRequested", [](IvxwUpdateHint9* h) { return h->IsStopRequested(); }},
        {"IsUnsupported", [](IvxwUpdateHint9* h) { return h->IsUnsupported(); }},
        {"GetExecuting", [](IvxwUpdateHint9* h) { DWORD e = 7; HRESULT hr = h->GetExecuting(&e); return hr == S_FALSE && e ? E_FAIL : hr; }},
        {"GetCreatedTool", [](IvxwUpdateHint9* h) { IvxwETool* t = nullptr; return h->GetCreatedTool(&t); }},
        {"GetDestroyedTool", [](IvxwUpdateHint9* h) { IvxwETool* t = nullptr; return h->GetDestroyedTool(&t); }},
        {"IsAppPersonalityChanged", [](IvxwUpdateHint9* h) { return h->IsAppPersonalityChanged(); }},
        {"GetAddedDataGroup", [](IvxwUpdateHint9* h) { IvxwOfflineDataGroup* g = nullptr; return h->GetAddedDataGroup(&g); }},
        {"GetRemovedDataGroup", [](IvxwUpdateHint9* h) { IvxwOfflineDataGroup* g = nullptr; return h->GetRemovedDataGroup(&g); }},
        {"GetChangedDataGroup", [](IvxwUpdateHint9* h) { IvxwOfflineDataGroup* g = nullptr; return h->GetChangedDataGroup(&g); }},
        {"GetActiveLogChange", [](IvxwUpdateHint9* h) { IvxwOfflineDataGroup* a = nullptr; IvxwOfflineDataGroup* b = nullptr; return h->GetActiveLogChange(&a, &b); }},
        {"GetAddedWorkArea", [](IvxwUpdateHint9* h) { IUnknown* w = nullptr; return h->GetAddedWorkArea(&w); }},
        {"GetActiveWorkAreaChange", [](IvxwUpdateHint9* h) { IUnknown* a = nullptr; IUnknown* b = nullptr; return h->GetActiveWorkAreaChange(&a, &b); }},
        {"GetRemovedWorkArea", [](IvxwUpdateHint9* h) { IUnknown* w = nullptr; return h->GetRemovedWorkArea(&w); }},
        {"GetChangedWorkArea", [](IvxwUpdateHint9* h) { IUnknown* w = nullptr; return h->GetChangedWorkArea(&w); }},
        {"GetCustomNotice", [](IvxwUpdateHint9* h) { GUID g; BSTR t = nullptr; IUnknown* a = nullptr; IUnknown* b = nullptr; HRESULT hr = h->GetCustomNotice(&g, &t, &a, &b); SysFreeString(t); return hr; }},
        {"GetUnlockedBlock", [](IvxwUpdateHint9* h) { IvxwEBlock* b = nullptr; return h->GetUnlockedBlock(&b); }},
        {"GetWorkArea", [](IvxwUpdateHint9* h) { IUnknown* w = nullptr; return h->GetWorkArea(&w); }},
        {"IsTransactionStart", [](IvxwUpdateHint9* h) { return h->IsTransactionStart(); }},
        {"IsTransactionEnd", [](IvxwUpdateHint9* h) { return h->IsTransactionEnd(); }},
        {"GetTransaction", [](IvxwUpdateHint9* h) { ULONG_PTR t = 7; HRESULT hr = h->GetTransaction(&t); return hr == S_FALSE && t ? E_FAIL : hr; }},
        {"GetRunStartReasons", [](IvxwUpdateHint9* h) { DWORD r = 7; HRESULT hr = h->GetRunStartReasons(&r); return hr == S_FALSE && r ? E_FAIL : hr; }},
        {"GetRunEndReasons", [](IvxwUpdateHint9* h) { DWORD r = 7; HRESULT hr = h->GetRunEndReasons(&r); return hr == S_FALSE && r ? E_FAIL : hr; }},
        {"GetRegistryNotice", [](IvxwUpdateHint9* h) { BSTR n = nullptr; GUID g; HRESULT hr = h->GetRegistryNotice(&n, &g); SysFreeString(n); return hr; }},
        {"GetUpdatedLog", [](IvxwUpdateHint9* h) { IvxwOfflineDataGroup* g = nullptr; return h->GetUpdatedLog(&g); }},
        {"GetDocumentNameChange", [](IvxwUpdateHint9* h) { BSTR n = nullptr; HRESULT hr = h->GetDocumentNameChange(&n); SysFreeString(n); return hr; }},
        {"IsElementTypesChanged", [](IvxwUpdateHint9* h) { return h->IsElementTypesChanged(); }},
        {"IsPageSetupChanged", [](IvxwUpdateHint9* h) { return h->IsPageSetupChanged(); }},
        {"GetToolViewChange", [](IvxwUpdateHint9* h) { IUnknown* a = nullptr; IUnknown* b = nullptr; DWORD v[5] = {7, 7, 7, 7, 7}; HRESULT hr = h->GetToolViewChange(&a, &b, v); return hr == S_FALSE && v[4] ? E_FAIL : hr; }},
        {"IsBusyChanged", [](IvxwUpdateHint9* h) { return h->IsBusyChanged(); }},
        {"GetStateFlags", [](IvxwUpdateHint9* h) { DWORD f = 7; HRESULT hr = h->GetStateFlags(&f); return hr == S_FALSE && f ? E_FAIL : hr; }},
        {"GetChangedElements", [](IvxwUpdateHint9* h) { IvxwBase** e = nullptr; DWORD n = 7; HRESULT hr = h->GetChangedElements(&e, &n); return hr == S_FALSE && (e || n) ? E_FAIL : hr; }},
        {"GetChangedDataElements", [](IvxwUpdateHint9* h) { IvxwBase** e = nullptr; DWORD n = 7; HRESULT hr = h->GetChangedDataElements(&e, &n); return hr == S_FALSE && (e || n) ? E_FAIL : hr; }},
        {"GetOfflineValue", [](IvxwUpdateHint9* h) { double v = 7; HRESULT hr = h->GetOfflineValue(&v); return hr == S_FALSE && v != 0 ? E_FAIL : hr; }},
        {"GetRunConfiguration", [](IvxwUpdateHint9* h) { vxwRunConfiguration c; c.size = 7; HRESULT hr = h->GetRunConfiguration(&c); return hr == S_FALSE && c.size ? E_FAIL : hr; }},
        {"IsUserStepsChanged", [](IvxwUpdateHint9* h) { return h->IsUserStepsChanged(); }},
        {"IsUndone", [](IvxwUpdateHint9* h) { return h->IsUndone(); }},
        {"IsRedone", [](IvxwUpdateHint9* h) { return h->IsRedone(); }},
    };
}

// Converts to the last interface version, so calls go through the table that outside callers use.
// The same pointer is the reference address for the identity checks on QueryInterface.
IvxwUpdateHint9* Table(CvxwUpdateHint* hint)
{
    return static_cast<IvxwUpdateHint9*>(hint);
}

}  // namespace

// Pins the binary layout: callers reach a query by its position, so moving, inserting or dropping
// one in the interface breaks them even though everything still compiles. The list below is the
// expected order, and a deliberate change of the table must be made in both places.
TEST(UpdateHintTable, EveryQuerySitsAtItsPositionInTableOrder)
{
// Label and position come from the same token, so a failure cannot be reported under the wrong
// name.
#define TQ_SLOT(name) {#name, SlotOf(&IvxwUpdateHint::name)}
    // The order of the entries is the expectation itself; sorting or regrouping them would make
    // the test fail.
    const std::vector<std::pair<std::string, size_t>> slots = {
        TQ_SLOT(GetExecuteRequest), TQ_SLOT(GetExecutionNotice), TQ_SLOT(GetExecutionState),
        TQ_SLOT(GetCodeGenerationStart), TQ_SLOT(IsCodeGenerationEnd), TQ_SLOT(GetErrorState),
        TQ_SLOT(GetAddedBlock), TQ_SLOT(GetAddedBlocklet), TQ_SLOT(GetRemovedBlock),
        TQ_SLOT(GetRemovedBlocklet), TQ_SLOT(GetCurrentBlock), TQ_SLOT(GetCurrentBlocklet),
        TQ_SLOT(GetMovedBlock), TQ_SLOT(GetAddedData), TQ_SLOT(GetRemovedData),
        TQ_SLOT(GetInUseDataChanges), TQ_SLOT(GetSelectedData), TQ_SLOT(GetHeldObject), TQ_SLOT(GetHintId),
        TQ_SLOT(GetStatusText), TQ_SLOT(IsTaskReplaced), TQ_SLOT(GetBlockValueChange),
        TQ_SLOT(GetFirstChangedElement), TQ_SLOT(GetFirstChangedDataElement), TQ_SLOT(TakeViewRequest),
        TQ_SLOT(GetReorderedBlock), TQ_SLOT(IsLoggedEventsChanged), TQ_SLOT(GetUnsupportedPair),
        TQ_SLOT(GetProgress), TQ_SLOT(IsExecutingChanged), TQ_SLOT(GetErrorMessage),
        TQ_SLOT(GetClearedMessageSource), TQ_SLOT(TakeViewRequestFor), TQ_SLOT(IsStopRequested),
        TQ_SLOT(IsUnsupported), TQ_SLOT(GetExecuting), TQ_SLOT(GetCreatedTool), TQ_SLOT(GetDestroyedTool),
        TQ_SLOT(IsAppPersonalityChanged), TQ_SLOT(GetAddedDataGroup), TQ_SLOT(GetRemovedDataGroup),
        TQ_SLOT(GetChangedDataGroup), TQ_SLOT(GetActiveLogChange), TQ_SLOT(GetAddedWorkArea),
        TQ_SLOT(GetActiveWorkAreaChange), TQ_SLOT(GetRemovedWorkArea), TQ_SLOT(GetChangedWorkArea),
        TQ_SLOT(GetCustomNotice), TQ_SLOT(GetUnlockedBlock), TQ_SLOT(GetWorkArea), TQ_SLOT(IsTransactionStart),
        TQ_SLOT(IsTransactionEnd), TQ_SLOT(GetTransaction), TQ_SLOT(GetRunStartReasons),
        TQ_SLOT(GetRunEndReasons), TQ_SLOT(GetRegistryNotice), TQ_SLOT(GetUpdatedLog),
        TQ_SLOT(GetDocumentNameChange), TQ_SLOT(IsElementTypesChanged), TQ_SLOT(IsPageSetupChanged),
        TQ_SLOT(GetToolViewChange), TQ_SLOT(IsBusyChanged), TQ_SLOT(GetStateFlags),
        TQ_SLOT(GetChangedElements), TQ_SLOT(GetChangedDataElements), TQ_SLOT(GetOfflineValue),
        TQ_SLOT(GetRunConfiguration), TQ_SLOT(IsUserStepsChanged), TQ_SLOT(IsUndone), TQ_SLOT(IsRedone),
    };
#undef TQ_SLOT
    // Checked before the loop, which compares only what is listed: an entry lost from the end of
    // the list would otherwise go unnoticed.
    ASSERT_EQ(slots.size(), 70u);
    // The first three positions belong to QueryInterface, AddRef and Release. Entry 0,
    // GetExecuteRequest, is therefore expected at 3 and entry 69, IsRedone, at 72. One extra
    // function in the middle of the interface shifts everything after it, so the first failure
    // printed points to the place.
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i].second, i + 3) << slots[i].first;
    // The registry notice sits at 58 and element types at 61: counted from 1 that is 59 and 62.
    EXPECT_EQ(SlotOf(&IvxwUpdateHint9::GetRegistryNotice), 58u);
    // These two positions are taken through the ninth version, while the list above used the
    // first. Equal numbers (entries 55 and 58, plus 3) show that the later version moves neither
    // of them.
    EXPECT_EQ(SlotOf(&IvxwUpdateHint9::IsElementTypesChanged), 61u);
}

// Adds nothing to the kit's fixture; it gives the tests below a suite name of their own.
class UpdateHintRecord : public tqkit::PluginKitTest {};

// Runs all queries against an untouched record. Since each query folds leftover out values into
// its result, a plain comparison with S_FALSE covers both the answer and the cleared arguments.
TEST_F(UpdateHintRecord, AFreshHintAnswersSFalseToEveryQuery)
{
    auto hint = vxwCreateUpdateHint();
    EXPECT_FALSE(hint->m_Changed);
    // A new record already states the full size of 40 and severity 1. The size test further down
    // relies on this severity: it is what a caller reads when the sender's record was too short to
    // carry one.
    EXPECT_EQ(hint->m_Message.cbSize, 40u);
    EXPECT_EQ(hint->m_Message.severity, 1u);
    const auto queries = AllQueries();
    // Keeps the list of calls as long as the table, so a query added to the interface but not here
    // cannot be skipped silently.
    ASSERT_EQ(queries.size(), 70u);
    for (const Query& query : queries)
        EXPECT_EQ(query.call(Table(hint)), S_FALSE) << query.name;
    // Asked on the object itself, as this question is not among the 70 of the table.
    EXPECT_EQ(hint->IsCommandNotice(), S_FALSE);
    // Without a work area and not for all of them, the record reports what it lacks.
    EXPECT_TRUE(Reported(u"Hint does not have a work area."));

    // The loop above has already caused the work area report. Without clearing it, the check at
    // the end of this test would find the old report and fail.
    Monitor().Clear();
    auto forAll = vxwCreateUpdateHint();
    // The return value is S_FALSE with or without this flag; the report is the only difference, so
    // it has to be checked as well.
    forAll->m_ForAllWorkAreas = true;
    IUnknown* workArea = nullptr;
    EXPECT_EQ(Table(forAll)->GetWorkArea(&workArea), S_FALSE);
    EXPECT_FALSE(Reported(u"Hint does not have a work area."));
}

// The versions are one table under nine ids. A caller that asks for an old version gets the same
// pointer as one that asks for the newest.
TEST_F(UpdateHintRecord, EachOfTheNineVersionsAnswersTheOneTable)
{
    auto hint = vxwCreateUpdateHint();
    // One flag is set and the others are left alone, so that the two calls in the loop must give
    // different answers. A version whose table was shifted could hardly satisfy both.
    hint->m_UserStepsChanged = true;
    const IID* iids[] = {&IID_IvxwUpdateHint,  &IID_IvxwUpdateHint2, &IID_IvxwUpdateHint3,
                         &IID_IvxwUpdateHint4, &IID_IvxwUpdateHint5, &IID_IvxwUpdateHint6,
                         &IID_IvxwUpdateHint7, &IID_IvxwUpdateHint8, &IID_IvxwUpdateHint9};
    std::vector<GUID> seen;
    for (const IID* iid : iids) {
        IvxwUpdateHint* version = nullptr;
        ASSERT_EQ(hint->QueryInterface(*iid, reinterpret_cast<void**>(&version)), S_OK);
        // Compared as raw addresses because the static types differ. An adjusted pointer would
        // mean that a version has a table of its own.
        EXPECT_EQ(static_cast<void*>(version), static_cast<void*>(Table(hint)));
        EXPECT_EQ(version->IsUserStepsChanged(), S_OK);
        EXPECT_EQ(version->IsUndone(), S_FALSE);
        // Gives back the reference QueryInterface added for this version.
        version->Release();
        // Each id is compared with those before it, 36 pairs for nine ids. With two equal ids the
        // address check would still pass, although one version could no longer be told from the
        // other.
        for (const GUID& other : seen)
            EXPECT_FALSE(IsEqualGUID(other, *iid));
        seen.push_back(*iid);
    }
    // The IUnknown pointer is the identity of a COM object, and it too has to be the address of
    // the one table.
    IUnknown* identity = nullptr;
    ASSERT_EQ(hint->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(static_cast<void*>(identity), static_cast<void*>(Table(hint)));
    identity->Release();
}

TEST_F(UpdateHintRecord, SetElementAndAddChangedDataFollowTheirScopeRules)
{
    // The element called area serves only as a non-null work area for the two elements assigned to
    // it; loose keeps none.
    Element area, inArea, loose, inArea2;
    inArea.m_WorkArea = area.Unknown();
    inArea2.m_WorkArea = area.Unknown();
    // A case fills a fresh hint and states the scope expected afterwards. That the hint counts as
    // changed is expected in every case, even for null data.
    struct Case {
        const char* name;
        std::function<void(CvxwUpdateHint*)> fill;
        bool forAll;
    };
    // The two kinds of setter follow opposite rules. SetElement widens the scope to all work areas
    // for an element that is in one; AddChangedData widens it for data that is in none. Passing
    // true as the second argument of AddChangedData leaves the scope as it was, and so does null
    // data.
    const Case cases[] = {
        {"element in a work area", [&](CvxwUpdateHint* h) { h->SetElement(inArea.Unknown()); }, true},
        {"element in none", [&](CvxwUpdateHint* h) { h->SetElement(loose.Unknown()); }, false},
        {"data in a work area", [&](CvxwUpdateHint* h) { h->AddChangedData(inArea.Unknown(), false); }, false},
        {"data in none", [&](CvxwUpdateHint* h) { h->AddChangedData(loose.Unknown(), false); }, true},
        {"data in none, scope kept", [&](CvxwUpdateHint* h) { h->AddChangedData(loose.Unknown(), true); }, false},
        {"removed data in none", [&](CvxwUpdateHint* h) { h->AddChangedData2(loose.Unknown(), false); }, true},
        {"null data", [&](CvxwUpdateHint* h) { h->AddChangedData(nullptr, false); }, false},
        // One element that needs every work area is enough, whichever comes last.
        {"work-area element, then a loose one",
         [&](CvxwUpdateHint* h) { h->SetElement(inArea.Unknown()); h->SetElement(loose.Unknown()); }, true},
        {"loose data element, then one in a work area",
         [&](CvxwUpdateHint* h) { h->SetDataElement(loose.Unknown()); h->SetDataElement(inArea2.Unknown()); }, true},
    };
    for (const Case& c : cases) {
        // A new hint for every case is necessary: once raised, the scope flag stays up, as the
        // last two cases show, so a shared hint would carry true from the first case into the
        // others.
        auto hint = vxwCreateUpdateHint();
        c.fill(hint);
        EXPECT_TRUE(hint->m_Changed) << c.name;
        EXPECT_EQ(hint->m_ForAllWorkAreas, c.forAll) << c.name;
    }

    auto hint = vxwCreateUpdateHint();
    hint->AddChangedData(loose.Unknown(), false);
    hint->AddChangedData(static_cast<IvxwBase*>(&loose), false);  // the same object through another interface
    // Duplicates are judged by object and not by the pointer passed in, so the second call adds no
    // entry.
    EXPECT_EQ(hint->m_AddedData.size(), 1u);
    DWORD count = 0;
    // With null for the array, S_OK still says that there is added data while the count comes back
    // as 0. A caller must not take a count of 0 for an empty list here.
    EXPECT_EQ(Table(hint)->GetAddedData(nullptr, &count), S_OK);  // listed, nothing copied
    EXPECT_EQ(count, 0u);
    // Naming the same element twice is harmless: the list fetched next holds it once.
    hint->SetElement(loose.Unknown());
    hint->SetElement(loose.Unknown());
    IvxwBase** elements = nullptr;
    ASSERT_EQ(Table(hint)->GetChangedElements(&elements, &count), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(elements[0], static_cast<IvxwBase*>(&loose));
    // The query hands out a reference on each element and an array from the COM allocator, both
    // owned by the caller. The elements go first, since their pointers are read from the array.
    elements[0]->Release();
    CoTaskMemFree(elements);
}

// The same scope rule on the path through the task: elements changed within one command are
// gathered into a hint, and its scope must not depend on which of them happens to be looked at
// last.
TEST_F(UpdateHintRecord, TheFlushGoesToEveryWorkAreaWhenAnyElementAsksForIt)
{
    // Declared ahead of the task's holder and therefore destroyed after it, so the task never
    // outlives its holder's scope with these stack objects already gone.
    Element area, inArea, loose;
    CtqComPtr<CTQComObject<CvxwTask>> task = tqCreateObject<CvxwTask>();
    task->Release();  // tqCreateObject's reference now belongs to the holder
    inArea.m_WorkArea = area.Unknown();
    tqkit::RecordingListener listener;
    task->AddHintListener(&listener);
    // Opens the command. The changes have to be made between this call and DoModifyExit, which
    // closes it and delivers the gathered hint to the listener.
    ASSERT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false));
    // The loose element's interface pointer is the larger: it comes last in the set's order.
    Element* first = &inArea;
    Element* last = &loose;
    // The order of the two stack addresses is up to the compiler. If inArea lies higher,
    // exchanging the work areas makes it the loose one, so in both cases the element at the higher
    // address is the one without a work area. The comparison uses IvxwBase pointers because an
    // object's other interfaces may lie at other addresses.
    if (static_cast<IvxwBase*>(first) > static_cast<IvxwBase*>(last))
        std::swap(first->m_WorkArea, last->m_WorkArea);
    task->AddChangedElement2(first->Unknown());
    task->AddChangedElement2(last->Unknown());
    task->DoModifyExit(0, 0, true);
    bool found = false;
    for (const auto& hint : listener.Hints())
        if (hint->m_ChangedElements.size() == 2) {
            // Other hints may arrive too; the one wanted is recognised by its two changed
            // elements. Without this flag the test would pass with nothing checked if no such hint
            // came.
            found = true;
            EXPECT_TRUE(hint->m_ForAllWorkAreas);
        }
    EXPECT_TRUE(found);
    // The task keeps working with a listener on this stack frame, and the listener is destroyed
    // before the task's holder, so it has to be signed off first.
    task->RemoveHintListener(&listener);
}

// Taking a request is a read that empties the record: the first taker gets S_OK, later ones
// S_FALSE. This is why several listeners can look at one hint without acting on the request twice.
TEST_F(UpdateHintRecord, AViewRequestIsHandedOutOnce)
{
    Element block, views, stranger;
    auto hint = vxwCreateUpdateHint();
    const GUID view = {0x1d6e2a11, 0x4b6c, 0x4f1e, {0x9a, 0x12, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}};
    // The request is written straight into the fields, with no key, so TakeViewRequest may hand it
    // to whoever asks.
    hint->m_ViewRequestBlock = block.Unknown();
    hint->m_ViewRequestId = view;
    hint->m_ViewRequestValue = 3;
    GUID id = GUID_NULL;
    DWORD value = 0;
    // The test element is no block: the request is handed out, its block as null.
    IvxwEBlock* handed = nullptr;
    EXPECT_EQ(Table(hint)->TakeViewRequest(&handed, &id, &value), S_OK);
    EXPECT_TRUE(IsEqualGUID(id, view));
    EXPECT_EQ(value, 3u);
    // The value still holds 3 from the first call, so the 0 checked next proves that a refused
    // call clears it.
    EXPECT_EQ(Table(hint)->TakeViewRequest(&handed, &id, &value), S_FALSE);
    EXPECT_EQ(value, 0u);
    // The one reference left is the test's own. Had the record kept the block after handing the
    // request out, the count would be 2.
    EXPECT_EQ(block.m_Refs.load(), 1u);  // the record let go of the block

    // Only the requesting container takes a request meant for it.
    auto keyed = vxwCreateUpdateHint();
    // The key names the container the request is meant for.
    keyed->m_ViewRequestKey = views.Unknown();
    keyed->m_ViewRequestBlock = block.Unknown();
    // A refusal must not use the request up; the next line depends on it still being there.
    EXPECT_EQ(Table(keyed)->TakeViewRequestFor(stranger.Unknown(), &handed, &id, &value), S_FALSE);
    // The key was stored through one interface and is offered here through another, so the match
    // has to be made on the object rather than on the pointer value.
    EXPECT_EQ(Table(keyed)->TakeViewRequestFor(static_cast<IvxwBase*>(&views), &handed, &id, &value), S_OK);
    EXPECT_EQ(Table(keyed)->TakeViewRequestFor(views.Unknown(), &handed, &id, &value), S_FALSE);
    // Taking the request drops the key as well, so the record no longer holds on to the container.
    EXPECT_EQ(keyed->m_ViewRequestKey, nullptr);
}

// Both sides state a size, and a field travels only if both records are long enough for it. A
// record of 24 bytes ends before caption and severity.
TEST_F(UpdateHintRecord, MessageRecordsCarryCaptionAndSeverityOnlyFromFortyBytesOn)
{
    Element source;
    struct Case {
        DWORD storedSize;  // the record handed to SetErrorMessage
        DWORD askedSize;   // the record handed to the queries
        bool caption;
        DWORD severity;
    };
    // From 40 to 40 both fields arrive, with severity 2. From 24 to 40 the sender had neither, so
    // the caller reads no caption and the default severity 1. With a 24-byte caller the fields
    // past its end are not written and keep the 0 they were initialised with, whatever was stored.
    const Case cases[] = {{40, 40, true, 2}, {24, 40, false, 1}, {40, 24, false, 0}, {24, 24, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.storedSize << " -> " << c.askedSize);
        vxwMsgInfo in{};
        // The caption and severity are filled in below even when the stated size is 24, to show
        // that the setter goes by the size and not by what happens to lie behind it.
        in.cbSize = c.storedSize;
        in.kind = 5;
        in.message = SysAllocString(u"Out of range");
        in.context = 9;
        in.caption = SysAllocString(u"Scale");
        in.severity = 2;
        auto hint = vxwCreateUpdateHint();
        hint->SetErrorMessage(&in, 77, source.Unknown());
        // Freed before the queries run, so the texts read back can only come from the record's own
        // copies.
        SysFreeString(in.message);
        SysFreeString(in.caption);

        // Zeroing matters for the 24-byte cases: only then does a severity of 0 afterwards mean
        // that the query left the field alone.
        vxwMsgInfo out{};
        out.cbSize = c.askedSize;
        IUnknown* from = nullptr;
        ULONG_PTR data = 0;
        ASSERT_EQ(Table(hint)->GetErrorMessage(&from, &out, &data), S_OK);
        EXPECT_EQ(from, source.Unknown());
        // The source comes with a reference for the caller.
        from->Release();
        EXPECT_EQ(data, 77u);
        EXPECT_EQ(out.kind, 5u);
        EXPECT_EQ(out.context, 9u);
        EXPECT_EQ(tq::wstring(out.message), u"Out of range");
        EXPECT_EQ(out.caption != nullptr, c.caption);
        EXPECT_EQ(out.severity, c.severity);
        SysFreeString(out.message);
        SysFreeString(out.caption);

        // The error state's record follows the caller's size the same way.
        hint->m_ErrorStateChanged = true;
        // Caption and severity are set directly on the record, so here the outcome hangs on the
        // caller's size alone: from 40 bytes on it gets both, below that null and 0.
        hint->m_ErrorMessage.caption = SysAllocString(u"Task");
        hint->m_ErrorMessage.severity = 2;
        vxwMsgInfo state{};
        state.cbSize = c.askedSize;
        GUID errorId;
        DWORD code = 0;
        ASSERT_EQ(Table(hint)->GetErrorState(&errorId, &code, &state), S_OK);
        EXPECT_EQ(state.caption != nullptr, c.askedSize >= 40);
        EXPECT_EQ(state.severity, c.askedSize >= 40 ? 2u : 0u);
        SysFreeString(state.message);
        SysFreeString(state.caption);
    }
}

// Counts references before and after the record's life. Holding the elements is what lets a
// listener look at a hint later, when the task may already have let go of a removed block.
TEST_F(UpdateHintRecord, TheBlocksARecordNamesStayAliveWhileItDoes)
{
    Element added, removed, moved, current, trigger, unlocked;
    {
        // The inner scope ends the record's life, so the last loop can see what it gave back.
        auto hint = vxwCreateUpdateHint();
        hint->m_AddedBlock = added.Unknown();
        // Whether a block was removed is kept in a flag apart from the pointer, so the query can
        // answer S_OK even if the stored object cannot be handed out as a block.
        hint->m_BlockRemoved = true;
        hint->m_RemovedBlock = removed.Unknown();
        hint->m_MovedBlock = moved.Unknown();
        // The pointer is stored but its flag is left unset on purpose; the reference is held all
        // the same, while the query below answers S_FALSE.
        hint->m_CurrentBlock = current.Unknown();
        hint->m_BlockUnlocked = true;
        hint->m_UnlockedBlock = unlocked.Unknown();
        hint->SetExecutionState(3, nullptr, trigger.Unknown());
        // Two references each: the element's own and the record's. The trigger gets its second
        // through SetExecutionState instead of a field assignment.
        for (Element* e : {&added, &removed, &moved, &current, &trigger, &unlocked})
            EXPECT_EQ(e->m_Refs.load(), 2u);
        // The queries still answer by the kinds, whatever interface the stored object has.
        IvxwEBlock* block = nullptr;
        // The test elements are no blocks, so the queries hand out null and there is nothing to
        // release here.
        EXPECT_EQ(Table(hint)->GetRemovedBlock(&block), S_OK);
        EXPECT_EQ(Table(hint)->GetUnlockedBlock(&block), S_OK);
        EXPECT_EQ(Table(hint)->GetCurrentBlock(&block), S_FALSE);  // the flag is not set
        DWORD reasons = 0;
        // Out arguments the caller does not want may be null; the reasons, 3, still arrive.
        EXPECT_EQ(Table(hint)->GetExecutionState(&reasons, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(reasons, 3u);
    }
    // Back to 1 for all six: the record released what it held, and none of the queries above left
    // a reference behind.
    for (Element* e : {&added, &removed, &moved, &current, &trigger, &unlocked})
        EXPECT_EQ(e->m_Refs.load(), 1u);
}
