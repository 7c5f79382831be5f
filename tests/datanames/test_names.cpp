// What a data answers about itself and its neighbours: its names, its related data (with lists
// that refer back to each other and entries that are no framework data), the upstream data of its
// block (kept twice when reached twice, ending on an input cycle), its log copy, its view copies
// and the owner of an owned one; what it offers its subclass objects before its plug-in object
// and what its interface map falls back to; and its offline data event, idle and during a run.
#include <oleauto.h>

#include <Task/Elements/DataContainer.h>

#include "common.h"

using namespace datanames;

namespace {

std::u16string Text(BSTR text)
{
    std::u16string out = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return out;
}

constexpr IID kNobodysIid = {0x5E1F0C0D, 0x1A2B, 0x4C3D, {0x9E, 0x8F, 0x70, 0x61, 0x52, 0x43, 0x34, 0x25}};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names and element-base answers

TEST_F(NamesTest, AlternativeNameStandsInForTheElementNameOnlyWhenSet)
{
    CtqComPtr<CvxwEData> data = Free(u"Voltage");
    ASSERT_TRUE(data);
    struct Case {
        const char16_t* set;  // null: a null BSTR
        const char16_t* shown;
    };
    const Case cases[] = {{u"Alt", u"Alt"}, {u"", u"Voltage"}, {u"Second", u"Second"}, {nullptr, u"Voltage"}};
    BSTR name = nullptr;
    ASSERT_EQ(data->GetAlternativeName(&name), S_OK);
    EXPECT_EQ(Text(name), u"Voltage");
    for (const Case& c : cases) {
        SCOPED_TRACE(tq::ToUtf8(c.shown));
        BSTR value = c.set ? SysAllocString(c.set) : nullptr;
        EXPECT_EQ(data->SetAlternativeName(value), S_OK);
        SysFreeString(value);
        name = nullptr;
        ASSERT_EQ(data->GetAlternativeName(&name), S_OK);
        EXPECT_EQ(Text(name), c.shown);
        EXPECT_EQ(data->GetDisplayName(), c.shown);
        // The element's own name stays.
        EXPECT_EQ(data->GetNameText(), u"Voltage");
    }
    EXPECT_EQ(data->GetAlternativeName(nullptr), E_POINTER);

    // The element-base answers of a data.
    BSTR type = nullptr;
    ASSERT_EQ(data->GetTypeName(&type), S_OK);
    EXPECT_EQ(Text(type), u"Data");
    IvxwEProgrammaticParameter** parameters = reinterpret_cast<IvxwEProgrammaticParameter**>(0x1);
    ULONG count = 7;
    EXPECT_EQ(data->GetListCopy(&parameters, &count), S_OK);
    EXPECT_EQ(parameters, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(NamesTest, PluginXmlWithoutTheXmlInterface)
{
    CtqComPtr<CvxwEData> data = Free(u"X");
    ASSERT_TRUE(data);
    BSTR xml = nullptr;
    EXPECT_EQ(data->GetPluginXml(&xml), S_FALSE);
    EXPECT_EQ(xml, nullptr);
    EXPECT_EQ(data->PassToPluginXml(42, 7), S_OK);
}

// ---------------------------------------------------------------------------------------------
// Related data

TEST_F(NamesTest, RelatedDataKeepsPlacesOfEntriesThatAreNoFrameworkData)
{
    CtqComPtr<CvxwEData> a = Free(u"A");
    CtqComPtr<CvxwEData> b = Free(u"B");
    ASSERT_TRUE(a && b);
    Foreign foreign;
    EXPECT_EQ(SetRelated(a, {AsEData(b), foreign.AsData(), nullptr}), S_OK);
    // The foreign object is asked what it is, never kept.
    EXPECT_EQ(foreign.refs.load(), 1u);
    EXPECT_EQ(Related(a), (std::vector<CvxwEData*>{b.get(), nullptr, nullptr}));
    EXPECT_EQ(foreign.refs.load(), 1u);
    EXPECT_EQ(a->IsRelatedData(0, AsEData(b)), S_OK);
    EXPECT_EQ(a->IsRelatedData(1, foreign.AsData()), S_FALSE);
    EXPECT_EQ(a->IsRelatedData(1, nullptr), S_FALSE);

    // A new list replaces the old one; an empty one hands out nothing.
    EXPECT_EQ(SetRelated(a, {}), S_OK);
    IvxwEData** array = reinterpret_cast<IvxwEData**>(0x1);
    ULONG count = 3;
    EXPECT_EQ(a->GetRelatedData(&array, &count), S_OK);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(a->SetRelatedData(nullptr, 2), E_POINTER);
    EXPECT_EQ(a->GetRelatedData(nullptr, &count), E_POINTER);
}

TEST_F(NamesTest, IsRelatedDataLooksFurtherOnlyWhenRecursiveAndEndsOnCycles)
{
    CtqComPtr<CvxwEData> a = Free(u"A");
    CtqComPtr<CvxwEData> b = Free(u"B");
    CtqComPtr<CvxwEData> c = Free(u"C");
    CtqComPtr<CvxwEData> d = Free(u"D");
    CtqComPtr<CvxwEData> stranger = Free(u"Stranger");
    ASSERT_TRUE(a && b && c && d && stranger);
    // a -> b -> c -> d, and d, b lead back to a.
    SetRelated(a, {nullptr, AsEData(b)});
    SetRelated(b, {AsEData(c), AsEData(a)});
    SetRelated(c, {AsEData(d)});
    SetRelated(d, {AsEData(a), AsEData(b)});
    struct Case {
        CvxwEData* asked;
        ULONG recursive;
        CvxwEData* wanted;
        HRESULT expected;
    };
    const Case cases[] = {
        {a, 0, b, S_OK},     {a, 0, c, S_FALSE},       {a, 1, c, S_OK},        {a, 1, d, S_OK},
        {a, 0, a, S_FALSE},  {a, 1, a, S_OK},          {c, 0, a, S_FALSE},     {c, 1, a, S_OK},
        {a, 1, stranger, S_FALSE}, {d, 1, stranger, S_FALSE}, {stranger, 1, a, S_FALSE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(tq::ToUtf8(k.asked->GetNameText() + u" " + k.wanted->GetNameText()) + " " +
                     std::to_string(k.recursive));
        EXPECT_EQ(k.asked->IsRelatedData(k.recursive, AsEData(k.wanted)), k.expected);
    }
    // The lists refer to each other: Cleanup lets them go, so that the data can end.
    for (CvxwEData* data : {a.get(), b.get(), c.get(), d.get()})
        data->Cleanup();
    EXPECT_TRUE(Related(a).empty());
    EXPECT_EQ(a->IsRelatedData(1, AsEData(b)), S_FALSE);
}

// ---------------------------------------------------------------------------------------------
// Upstream data

TEST_F(NamesTest, UpstreamDataListsWhatTwoInputsReachTwice)
{
    // Z makes z; A and B both read z; C reads what A and B make.
    CvxwEBlock* z = Add("Z");
    CvxwEBlock* left = Add("A");
    CvxwEBlock* right = Add("B");
    CvxwEBlock* sink = Add("C");
    ASSERT_TRUE(z && left && right && sink);
    CvxwEData* zOut = Output(z, u"z");
    CvxwEData* aOut = Output(left, u"a");
    CvxwEData* bOut = Output(right, u"b");
    CvxwEData* cOut = Output(sink, u"c");
    ASSERT_TRUE(zOut && aOut && bOut && cOut);
    Declare(left, {zOut});
    Declare(right, {zOut});
    Declare(sink, {aOut, bOut});
    IvxwEData** array = nullptr;
    ULONG count = 0;
    ASSERT_EQ(cOut->GetUpstreamData(0, &array, &count), S_OK);
    EXPECT_EQ(Take(array, count), (std::vector<CvxwEData*>{aOut, zOut, bOut, zOut}));
    ASSERT_EQ(aOut->GetUpstreamData(0, &array, &count), S_OK);
    EXPECT_EQ(Take(array, count), std::vector<CvxwEData*>{zOut});
    // The first block reads nothing; a data without a block has no upstream data.
    array = reinterpret_cast<IvxwEData**>(0x1);
    EXPECT_EQ(zOut->GetUpstreamData(0, &array, &count), S_FALSE);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0u);
    CtqComPtr<CvxwEData> loose = Free(u"Loose");
    array = reinterpret_cast<IvxwEData**>(0x1);
    count = 5;
    EXPECT_EQ(loose->GetUpstreamData(0, &array, &count), S_FALSE);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(loose->GetUpstreamData(0, nullptr, &count), E_POINTER);
}

TEST_F(NamesTest, UpstreamDataEndsOnAnInputCycle)
{
    // P reads what Q makes and Q reads what P makes; R reads q.
    CvxwEBlock* p = Add("P");
    CvxwEBlock* q = Add("Q");
    CvxwEBlock* r = Add("R");
    ASSERT_TRUE(p && q && r);
    CvxwEData* pOut = Output(p, u"p");
    CvxwEData* qOut = Output(q, u"q");
    CvxwEData* rOut = Output(r, u"r");
    ASSERT_TRUE(pOut && qOut && rOut);
    Declare(p, {qOut});
    Declare(q, {pOut});
    Declare(r, {qOut});
    IvxwEData** array = nullptr;
    ULONG count = 0;
    ASSERT_EQ(pOut->GetUpstreamData(0, &array, &count), S_OK);
    EXPECT_EQ(Take(array, count), (std::vector<CvxwEData*>{qOut, pOut}));
    ASSERT_EQ(rOut->GetUpstreamData(0, &array, &count), S_OK);
    EXPECT_EQ(Take(array, count), (std::vector<CvxwEData*>{qOut, pOut, qOut}));
}

// ---------------------------------------------------------------------------------------------
// Log copy, view copies and their owner

TEST_F(NamesTest, LogCopyAndViewCopiesSeenFromOutside)
{
    CtqComPtr<CvxwEData> data = Free(u"Data");
    CtqComPtr<CvxwEData> copy = Free(u"Copy");
    ASSERT_TRUE(data && copy);
    IvxwEData* out = AsEData(data);
    EXPECT_EQ(data->GetLogCopy(&out), S_FALSE);
    EXPECT_EQ(out, nullptr);
    data->m_LogCopy = copy;
    ASSERT_EQ(data->GetLogCopy(&out), S_OK);
    EXPECT_EQ(out, AsEData(copy));
    out->Release();
    data->m_LogCopy = nullptr;
    EXPECT_EQ(data->GetLogCopy(nullptr), E_POINTER);

    // Without view copies: null and an empty array.
    IvxwEData* view = AsEData(data);
    IvxwEData** copies = reinterpret_cast<IvxwEData**>(0x1);
    ULONG count = 4;
    EXPECT_EQ(data->GetViewDataCopies(&view, &copies, &count), S_OK);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(copies, nullptr);
    EXPECT_EQ(count, 0u);
    // The view copy, and the additional ones; either place may be left out.
    const CtqComPtr<CvxwEData> own = Free(u"View");
    ASSERT_TRUE(own);
    data->m_ViewData = own;
    data->m_AdditionalViewCopies.insert(copy);
    EXPECT_EQ(data->GetViewDataCopies(&view, nullptr, nullptr), S_OK);
    EXPECT_EQ(view, AsEData(own));
    view->Release();
    ASSERT_EQ(data->GetViewDataCopies(nullptr, &copies, &count), S_OK);
    EXPECT_EQ(Take(copies, count), std::vector<CvxwEData*>{copy.get()});
    EXPECT_EQ(data->GetViewDataCopies(nullptr, &copies, nullptr), E_POINTER);
    data->m_AdditionalViewCopies.clear();
    data->m_ViewData = nullptr;
}

TEST_F(NamesTest, OwnedViewCopyHoldsItsOwnerUntilRemovedOrCleanedUp)
{
    CtqComPtr<CvxwEData> data = Free(u"Data");
    ASSERT_TRUE(data);
    Foreign owner;
    EXPECT_EQ(data->CreateOwnedViewData(&owner, nullptr), E_POINTER);
    for (bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "removed" : "cleaned up");
        IvxwEData* copy = nullptr;
        ASSERT_EQ(data->CreateOwnedViewData(&owner, &copy), S_OK);
        ASSERT_TRUE(copy);
        const CtqComPtr<CvxwEData> made = CvxwEData::FromUnknown(copy);
        copy->Release();
        EXPECT_EQ(owner.refs.load(), 2u);
        IUnknown* asked = nullptr;
        ASSERT_EQ(made->GetViewDataOwner(&asked), S_OK);
        EXPECT_EQ(asked, &owner);
        asked->Release();
        if (removed)
            EXPECT_EQ(data->RemoveViewDataCopy(AsEData(made)), S_OK);
        else
            made->Cleanup();
        EXPECT_EQ(owner.refs.load(), 1u);
        ASSERT_EQ(made->GetViewDataOwner(&asked), S_OK);
        EXPECT_EQ(asked, nullptr);
        if (!removed)
            data->RemoveViewDataCopy(AsEData(made));
    }
    // A data that is no view copy has no owner.
    IUnknown* asked = &owner;
    EXPECT_EQ(data->GetViewDataOwner(&asked), S_OK);
    EXPECT_EQ(asked, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Offered to the subclasses first

TEST_F(NamesTest, ForwardCodeToSubclassesStopsAtTheFirstThatHandlesIt)
{
    CtqComPtr<CvxwEData> data = Free(u"Data");
    CtqComPtr<CvxwEData> plain = FreeOf(datakit::kTypePlain, u"Plain");
    ASSERT_TRUE(data && plain);
    ASSERT_EQ(data->m_Subclasses.size(), 2u);
    struct Case {
        const char* handledBy;  // null: every subclass passes it on
        std::vector<std::string> asked;
    };
    const std::string op = ":ForwardCodeToSubclasses";
    const Case cases[] = {
        {nullptr, {"sub1" + op, "sub2" + op, "A" + op}},
        {"sub1", {"sub1" + op}},
        {"sub2", {"sub1" + op, "sub2" + op}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handledBy ? c.handledBy : "none");
        ClearAnswers();
        if (c.handledBy)
            Answer(std::string(c.handledBy) + op, E_FAIL);
        Clear();
        EXPECT_EQ(data->ForwardCodeToSubclasses(0x77), S_OK);
        EXPECT_EQ(Asked(data), c.asked);
    }
    // A type without IvxwData4 and without subclasses: nobody is asked.
    Clear();
    EXPECT_EQ(plain->ForwardCodeToSubclasses(0x77), S_OK);
    EXPECT_TRUE(Asked(plain).empty());
}

TEST_F(NamesTest, ForwardCodeReachesGroupedDataButNotTheLinksOfAUserGroup)
{
    CtqComPtr<CvxwEData> group = Free(u"Group");
    CtqComPtr<CvxwEData> member = Free(u"Member");
    CtqComPtr<CvxwEData> user = Free(u"User");
    CtqComPtr<CvxwEData> linked = Free(u"Linked");
    ASSERT_TRUE(group && member && user && linked);
    ASSERT_EQ(member->DoSetDataGroup(group, false, -1), S_OK);
    ASSERT_EQ(user->SetIsUserDataGroup(TRUE), S_OK);
    ASSERT_EQ(user->DoAddGroupedData(linked, false, -1), S_OK);
    ASSERT_EQ(user->ContainsGroupedData(linked), true);
    const std::vector<std::string> own{"sub1:ForwardCodeToSubclasses", "sub2:ForwardCodeToSubclasses",
                                       "A:ForwardCodeToSubclasses"};
    Clear();
    EXPECT_EQ(group->ForwardCodeToSubclasses(5), S_OK);
    EXPECT_EQ(Asked(group), own);
    EXPECT_EQ(Asked(member), own);
    Clear();
    EXPECT_EQ(user->ForwardCodeToSubclasses(5), S_OK);
    EXPECT_EQ(Asked(user), own);
    EXPECT_TRUE(Asked(linked).empty());
    user->DoRemoveGroupedData(linked, false);
    member->DoSetDataGroup(nullptr, false, -1);
}

TEST_F(NamesTest, TrimDataAnswers)
{
    CtqComPtr<CvxwEData> data = Free(u"Data");
    CtqComPtr<CvxwEData> plain = FreeOf(datakit::kTypePlain, u"Plain");
    ASSERT_TRUE(data && plain);
    struct Case {
        const char* answering;  // the object made to answer 0x1234; null: each gives its default
        HRESULT expected;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {nullptr, S_OK, {"sub1:TrimData", "sub2:TrimData", "A:TrimData"}},
        {"A", 0x1234, {"sub1:TrimData", "sub2:TrimData", "A:TrimData"}},
        // A subclass that handles it makes the answer 1, whatever it said.
        {"sub1", S_FALSE, {"sub1:TrimData"}},
        {"sub2", S_FALSE, {"sub1:TrimData", "sub2:TrimData"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answering ? c.answering : "none");
        ClearAnswers();
        if (c.answering)
            Answer(std::string(c.answering) + ":TrimData", 0x1234);
        Clear();
        EXPECT_EQ(data->TrimData(), c.expected);
        EXPECT_EQ(Asked(data), c.asked);
    }
    ClearAnswers();
    // Without the plug-in object's IvxwData5: 1.
    EXPECT_EQ(plain->TrimData(), S_FALSE);
    IvxwData5* kept = data->m_PluginData5;
    data->m_PluginData5 = nullptr;
    EXPECT_EQ(data->TrimData(), S_FALSE);
    data->m_PluginData5 = kept;
    // A data that is deleted is trimmed.
    Clear();
    data->SetIsDeleted(true, true);
    const std::vector<std::string> asked = Asked(data);
    EXPECT_NE(std::find(asked.begin(), asked.end(), "A:TrimData"), asked.end());
}

// ---------------------------------------------------------------------------------------------
// Interface map fallback

TEST_F(NamesTest, InterfaceMapFallsBackToTheSubclassesAndElseAnswersNoInterface)
{
    CtqComPtr<CvxwEData> data = Free(u"Data");
    CtqComPtr<CvxwEData> plain = FreeOf(datakit::kTypePlain, u"Plain");
    ASSERT_TRUE(data && plain);
    for (CvxwEData* asked : {data.get(), plain.get()}) {
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(asked->QueryInterfaceFromSubclasses(kNobodysIid, &out), static_cast<HRESULT>(0x80004002));
        EXPECT_EQ(out, nullptr);
        out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(asked->GetUnknown()->QueryInterface(kNobodysIid, &out), static_cast<HRESULT>(0x80004002));
        EXPECT_EQ(out, nullptr);
    }
    // The first subclass that has it answers.
    void* out = nullptr;
    ASSERT_EQ(data->QueryInterfaceFromSubclasses(tq::uuidof<datakit::IDataKitTagged>(), &out), S_OK);
    CtqComPtr<datakit::IDataKitTagged> tagged;
    tagged.Attach(static_cast<datakit::IDataKitTagged*>(out));
    char tag[8] = {};
    tagged->GetTag(tag, sizeof tag);
    EXPECT_STREQ(tag, "sub1");
    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(plain->QueryInterfaceFromSubclasses(tq::uuidof<datakit::IDataKitTagged>(), &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(data->QueryInterfaceFromSubclasses(kNobodysIid, nullptr), E_POINTER);
}

// ---------------------------------------------------------------------------------------------
// Offline data event

TEST_F(NamesTest, OfflineDataEventIsAnnouncedWhileIdleAndLeftToThePostExecutionDuringARun)
{
    CtqComPtr<CvxwEData> data = Logged(u"Logged");
    CtqComPtr<CvxwEData> online = Free(u"Online");
    ASSERT_TRUE(data && online);
    // Asked through the data's container, as the plug-in data object asks.
    CtqComPtr<CTQComObject<CvxwDataContainer>> container;
    container.Attach(tqCreateObject<CvxwDataContainer>());
    container->Bind(data.get(), task.get());
    container->m_Data = data.get();
    CtqComPtr<CTQComObject<CvxwDataContainer>> onlineContainer;
    onlineContainer.Attach(tqCreateObject<CvxwDataContainer>());
    onlineContainer->Bind(online.get(), task.get());
    onlineContainer->m_Data = online.get();

    Exit();
    locked = false;
    // The event's own hint concerns every work area.
    const auto groupHints = [&](bool forAllWorkAreas) {
        size_t n = 0;
        for (const auto& hint : listener.Hints())
            if (hint->m_ChangedDataGroup && tqIsSameComObject(hint->m_ChangedDataGroup, data->GetOfflineDataGroup())) {
                EXPECT_TRUE(hint->m_Changed);
                EXPECT_EQ(hint->m_ForAllWorkAreas, forAllWorkAreas);
                ++n;
            }
        return n;
    };
    const auto dataHints = [&] {
        size_t n = 0;
        for (const auto& hint : listener.Hints())
            for (const auto& element : hint->m_ChangedDataElements)
                n += tqIsSameComObject(element, data->GetUnknown()) ? 1 : 0;
        return n;
    };

    // Idle: the group's hint, then the data's own.
    listener.Clear();
    EXPECT_EQ(container->PollOfflineDataEvent(), S_OK);
    EXPECT_EQ(groupHints(true), 1u);
    EXPECT_EQ(dataHints(), 1u);
    EXPECT_FALSE(data->m_OfflineDataChanged);

    // During a run: only the flag; the post-execution announces it.
    listener.Clear();
    engine.executing = true;
    EXPECT_EQ(container->PollOfflineDataEvent(), S_OK);
    EXPECT_TRUE(data->m_OfflineDataChanged);
    EXPECT_EQ(listener.Hints().size(), 0u);
    data->PreExecute(datarun::kRequested);
    data->PostExecute(datarun::kRequested);
    engine.executing = false;
    EXPECT_FALSE(data->m_OfflineDataChanged);
    EXPECT_EQ(groupHints(false), 1u);
    EXPECT_EQ(dataHints(), 1u);

    // A data of no offline group has nothing to announce.
    listener.Clear();
    EXPECT_EQ(onlineContainer->PollOfflineDataEvent(), S_OK);
    EXPECT_FALSE(online->m_OfflineDataChanged);
    EXPECT_EQ(listener.Hints().size(), 0u);
}
