// The block's map of data-bindable parameters: rebuilt from the declared parameters at the end of
// each declaration, fed with plug-in parameter objects through the container, and queried by name
// and by kind.
#include "common.h"

using namespace blockparameters;
using elementbase::NewParameter;
using elementbase::TakeArray;

namespace {

class BlockParameters : public ParameterTest {};

// The parameters are declared as Gain, Plain, Other, Amp, yet the map reads Amp, Gain. Its order
// comes from the names, and the two whose flags don't allow binding to data are left out.
TEST_F(BlockParameters, OnlyDataBindableParametersEnterTheMapInNameOrder)
{
    CvxwEBlock* block = Append();
    CtqComPtr<TestParameter> gain = NewParameter(u"Gain");
    CtqComPtr<TestParameter> plain = NewParameter(u"Plain", true, true, 0);
    CtqComPtr<TestParameter> other = NewParameter(u"Other", true, true, kvxwParameterBindableOther);
    CtqComPtr<TestParameter> amp = NewParameter(u"Amp");
    for (TestParameter* p : {gain.get(), plain.get(), other.get(), amp.get()})
        ASSERT_TRUE(elementbase::Declare(block, p));
    // The map is rebuilt here from the flags the parameters have at this moment, so the checks
    // must come after this call.
    ASSERT_EQ(block->EndProgrammaticParameterUpdate(), S_OK);
    EXPECT_EQ(MapNames(block), (std::vector<tq::wstring>{u"Amp", u"Gain"}));

    CtqComPtr<IvxwEProgrammaticParameter> found;
    EXPECT_EQ(block->GetProgrammaticParameterByName(u"Gain", &found), S_OK);
    ASSERT_TRUE(found);
    // The map holds the framework's own object, which wraps the plug-in's. The cast picks the
    // interface pointer that the wrapper stores, so that the two addresses can be compared.
    EXPECT_EQ(elementbase::Framework(found)->m_Contained, static_cast<IvxwProgrammaticParameter*>(gain.get()));
    EXPECT_EQ(block->FindProgrammaticParameter(u"Gain").get(), elementbase::Framework(found));
    // Emptied first, so that the check after the miss shows that the lookup handed nothing out.
    found = nullptr;
    EXPECT_EQ(block->GetProgrammaticParameterByName(u"Plain", &found), S_FALSE);
    EXPECT_FALSE(found);
    // A null name counts as a name that isn't found, not as an error.
    EXPECT_EQ(block->GetProgrammaticParameterByName(nullptr, &found), S_FALSE);
    EXPECT_FALSE(block->FindProgrammaticParameter(u"Other"));
}

// Bindability is read again at each declaration end. A bound parameter that drops out must also
// vanish from its data's list, and the block that owns the data is marked, not the block that owns
// the parameter.
TEST_F(BlockParameters, AParameterThatStopsBeingBindableLeavesAndItsDataOwnerIsMarked)
{
    CvxwEBlock* producer = Append();
    CvxwEBlock* block = Append();
    CvxwEData* data = Output(producer, u"Level");
    ASSERT_TRUE(data);
    CtqComPtr<TestParameter> gain = NewParameter(u"Gain");
    CtqComPtr<TestParameter> offset = NewParameter(u"Offset");
    CtqComPtr<IvxwEProgrammaticParameter> bound = elementbase::Declare(block, gain);
    ASSERT_TRUE(bound && elementbase::Declare(block, offset));
    ASSERT_EQ(block->EndProgrammaticParameterUpdate(), S_OK);
    ASSERT_EQ(bound->SetBoundData(AsEData(data)), S_OK);
    ASSERT_EQ(data->m_BoundProgrammaticParameters.size(), 1u);
    // Emptied after the binding, so that the single entry counted below can only come from the
    // update.
    task->m_InvalidDataUsers.clear();
    listener.Clear();

    // Still declared, no longer data-bindable.
    gain->m_Flags = 0;
    ASSERT_EQ(block->EndProgrammaticParameterUpdate(), S_OK);
    EXPECT_EQ(MapNames(block), (std::vector<tq::wstring>{u"Offset"}));
    EXPECT_TRUE(data->m_BoundProgrammaticParameters.empty());
    EXPECT_EQ(task->m_InvalidDataUsers.size(), 1u);
    // The set is keyed by element identity, so the lookup uses the producer's identity pointer and
    // not the block pointer.
    EXPECT_TRUE(task->m_InvalidDataUsers.count(CtqComPtr<IUnknown>(producer->GetElementIdentity())));

    // An unbound parameter leaving marks nobody.
    task->m_InvalidDataUsers.clear();
    offset->m_Flags = 0;
    ASSERT_EQ(block->EndProgrammaticParameterUpdate(), S_OK);
    EXPECT_TRUE(MapNames(block).empty());
    EXPECT_TRUE(task->m_InvalidDataUsers.empty());
    // The variable still refers to the parameter after it left the map, so its data is taken off
    // before the fixture tears down.
    bound->SetBoundData(nullptr);
}

// Within one call the first object of a name wins: the first one makes the entry Gain, and the
// second finds the name taken and is passed over. This differs from a later call, where a new
// object under a known name replaces the old one.
TEST_F(BlockParameters, OfTwoParametersOfOneNameTheFirstStaysAndKeepsItsObject)
{
    CvxwEBlock* block = Append();
    CtqComPtr<TestParameter> first = NewParameter(u"Gain");
    CtqComPtr<TestParameter> second = NewParameter(u"Gain");
    IvxwProgrammaticParameter* given[] = {first.get(), second.get()};
    block->UpdateBindableParameters(given, 2);
    ASSERT_EQ(MapNames(block), (std::vector<tq::wstring>{u"Gain"}));
    const CtqComPtr<CvxwEProgrammaticParameter> entry = block->FindProgrammaticParameter(u"Gain");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->m_Contained, static_cast<IvxwProgrammaticParameter*>(first.get()));

    // Given again: the same entry, still around the first object.
    block->UpdateBindableParameters(given, 2);
    // The second pass meets both objects again. Had the later one been switched in, the entry
    // would be the same but would contain the second object, so the contained pointer is checked
    // as well.
    EXPECT_EQ(block->FindProgrammaticParameter(u"Gain").get(), entry.get());
    EXPECT_EQ(entry->m_Contained, static_cast<IvxwProgrammaticParameter*>(first.get()));
}

// A plug-in may hand over a new object for a parameter that it gave before. The entry has to
// survive the switch, because the binding to the data lives in the entry and not in the plug-in's
// object.
TEST_F(BlockParameters, APluginObjectOfAKnownNameIsSwitchedIntoItsEntryAndKeepsTheBinding)
{
    CvxwEBlock* producer = Append();
    CvxwEBlock* block = Append();
    CvxwEData* data = Output(producer, u"Level");
    ASSERT_TRUE(data);
    CtqComPtr<TestParameter> before = NewParameter(u"Gain");
    IvxwProgrammaticParameter* first[] = {before.get()};
    block->UpdateBindableParameters(first, 1);
    const CtqComPtr<CvxwEProgrammaticParameter> entry = block->FindProgrammaticParameter(u"Gain");
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->SetBoundData(AsEData(data)), S_OK);

    // The same object again keeps the entry as it is.
    block->UpdateBindableParameters(first, 1);
    EXPECT_EQ(block->FindProgrammaticParameter(u"Gain").get(), entry.get());
    EXPECT_TRUE(entry->HasBoundData());

    CtqComPtr<TestParameter> after = NewParameter(u"Gain");
    // Calls from before the switch are dropped, so that the last one recorded below was made by
    // the switch itself.
    after->ClearBoundCalls();
    IvxwProgrammaticParameter* second[] = {after.get()};
    block->UpdateBindableParameters(second, 1);
    EXPECT_EQ(block->FindProgrammaticParameter(u"Gain").get(), entry.get());
    EXPECT_EQ(entry->m_Contained, static_cast<IvxwProgrammaticParameter*>(after.get()));
    EXPECT_TRUE(entry->HasBoundData());
    // The new object learns the data, the old one forgets it.
    ASSERT_FALSE(after->BoundCalls().empty());
    // The last call on the new object carries the data and the last call on the old one carries
    // null. Without the second, the replaced object would go on believing that it is bound.
    EXPECT_NE(after->BoundCalls().back(), nullptr);
    ASSERT_FALSE(before->BoundCalls().empty());
    EXPECT_EQ(before->BoundCalls().back(), nullptr);
    entry->SetBoundData(nullptr);

    // Null entries and a null array are skipped.
    IvxwProgrammaticParameter* withNull[] = {nullptr, after.get()};
    // The null in front doesn't stop the walk: the object behind it is still taken and Gain stays
    // in the map.
    block->UpdateBindableParameters(withNull, 2);
    EXPECT_EQ(MapNames(block), (std::vector<tq::wstring>{u"Gain"}));
    // The count of 3 isn't used when the array is null. The call acts like an empty list and
    // removes the entries that were there, rather than leaving the map alone.
    block->UpdateBindableParameters(nullptr, 3);
    EXPECT_TRUE(MapNames(block).empty());
}

TEST_F(BlockParameters, TheKindsSelectUnboundChangedAndBoundParameters)
{
    CvxwEBlock* producer = Append();
    CvxwEBlock* block = Append();
    CvxwEData* data = Output(producer, u"Level");
    ASSERT_TRUE(data);
    CtqComPtr<TestParameter> a = NewParameter(u"A"), b = NewParameter(u"B"), c = NewParameter(u"C");
    // Given as C, A, B, while the expected lists are in name order.
    IvxwProgrammaticParameter* given[] = {c.get(), a.get(), b.get()};
    block->UpdateBindableParameters(given, 3);
    // B bound, C bound with its binding marked changed, A unbound.
    for (const char16_t* name : {u"B", u"C"})
        ASSERT_EQ(block->FindProgrammaticParameter(name)->SetBoundData(AsEData(data)), S_OK);
    // Both marks are set by hand, so the cases don't depend on what binding the data did to them.
    block->FindProgrammaticParameter(u"B")->SetBindingChanged(0);
    block->FindProgrammaticParameter(u"C")->SetBindingChanged(1);

    const auto names = [&](ULONG kind) {
        IvxwEProgrammaticParameter** array = nullptr;
        // The start value of 99 shows that the call writes the count even when nothing matches. In
        // that case the array must come back null.
        ULONG count = 99;
        EXPECT_EQ(block->GetProgrammaticParameters(kind, &array, &count), S_OK);
        if (count == 0) {
            EXPECT_EQ(array, nullptr);
        }
        std::vector<tq::wstring> out;
        for (const auto& p : TakeArray(array, count))
            out.push_back(elementbase::Framework(p)->GetNameText());
        return out;
    };
    // With A unbound, B bound and C bound and changed, kind 1 picks A, kind 2 picks C and kind 4
    // picks B and C. The kinds are not flags to be combined: 1 and 2 together would give A and C,
    // but kind 3 also returns B.
    const struct {
        ULONG kind;
        std::vector<tq::wstring> names;
    } cases[] = {
        {0, {}},
        {1, {u"A"}},
        {2, {u"C"}},
        {3, {u"A", u"B", u"C"}},
        {4, {u"B", u"C"}},
        {5, {u"A", u"B", u"C"}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(names(test.kind), test.names) << "kind " << test.kind;
    for (const char16_t* name : {u"B", u"C"})
        block->FindProgrammaticParameter(name)->SetBoundData(nullptr);
}

// Gain is reachable twice, through the block's map and through the element's own list, and Plain
// only through the list. Joining the two sources without a check would give Gain, Gain, Plain.
TEST_F(BlockParameters, TheChangedKindAddsTheElementsChangedParametersOnce)
{
    CvxwEBlock* producer = Append();
    CvxwEBlock* block = Append();
    CvxwEData* data = Output(producer, u"Level");
    ASSERT_TRUE(data);
    // One declared bindable parameter (in the map and the element's list), one declared that
    // cannot be bound to data (only in the list).
    CtqComPtr<TestParameter> gain = NewParameter(u"Gain");
    CtqComPtr<TestParameter> plain = NewParameter(u"Plain", true, true, 0);
    CtqComPtr<IvxwEProgrammaticParameter> g = elementbase::Declare(block, gain);
    CtqComPtr<IvxwEProgrammaticParameter> p = elementbase::Declare(block, plain);
    ASSERT_EQ(block->EndProgrammaticParameterUpdate(), S_OK);
    ASSERT_EQ(g->SetBoundData(AsEData(data)), S_OK);
    g->SetBindingChanged(1);
    // Plain was never bound. The changed mark alone is enough for it to be reported.
    p->SetBindingChanged(1);

    IvxwEProgrammaticParameter** array = nullptr;
    ULONG count = 0;
    ASSERT_EQ(block->GetProgrammaticParameters(2, &array, &count), S_OK);
    std::vector<tq::wstring> names;
    for (const auto& entry : TakeArray(array, count))
        names.push_back(elementbase::Framework(entry)->GetNameText());
    EXPECT_EQ(names, (std::vector<tq::wstring>{u"Gain", u"Plain"}));
    // The array pointer is required, even though a valid count pointer is given.
    EXPECT_EQ(block->GetProgrammaticParameters(2, nullptr, &count), E_POINTER);
    g->SetBoundData(nullptr);
}

}  // namespace
