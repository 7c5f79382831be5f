// Programmatic parameters: the declaration protocol through the element, the framework
// parameter's slots and back pointers, the binding bookkeeping, and the list's stream form against
// hand-written bytes in both directions.
#include <algorithm>

#include "common.h"

using namespace elementbase;

namespace {

// The custom notice id that Notices() counts; the tests expect one such hint for each
// EndProgrammaticParameterUpdate.
constexpr GUID kNotice = {0xE329C6F4, 0x2755, 0x47E0, {0xB5, 0xC7, 0x74, 0xBF, 0x87, 0x86, 0x7C, 0x7B}};
constexpr GUID kDataA = {0xA0000001, 0x0A0A, 0x0B0B, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}};
constexpr GUID kDataB = {0xB0000002, 0x0C0C, 0x0D0D, {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27}};
// The id for hand-written entries that must reach a declared parameter. The next one goes to
// entries that must not match, so finding it in a parameter would mean the wrong entry was taken.
constexpr GUID kStoredId = {0x5107ED00, 0x1234, 0x5678, {0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x02, 0x03, 0x04}};
constexpr GUID kOtherStoredId = {0x5107ED01, 0x4321, 0x8765, {0xA9, 0xCB, 0xED, 0x0F, 0x10, 0x20, 0x30, 0x40}};

// Gives the 16 stored bytes of a GUID: Data1 through U32, Data2 and Data3 low byte first, then
// Data4 in order. A Data2 of 0x1234 becomes 34 12.
Bytes Guid(const GUID& g)
{
    Bytes out = U32(g.Data1) + Bytes{static_cast<unsigned char>(g.Data2), static_cast<unsigned char>(g.Data2 >> 8),
                                     static_cast<unsigned char>(g.Data3), static_cast<unsigned char>(g.Data3 >> 8)};
    return out + Bytes(g.Data4, g.Data4 + 8);
}

GUID IdOf(IvxwEProgrammaticParameter* p)
{
    GUID id = GUID_NULL;
    EXPECT_EQ(p->GetId(&id), S_OK);
    return id;
}

// Compares objects and not pointer values, so pointers to two different interfaces of one object
// count as the same.
bool Same(IUnknown* a, IUnknown* b)
{
    return tqIsSameComObject(a, b);
}

// What a parameter's GetOwner answers: the element's identity asked for the element chain.
CtqComPtr<IUnknown> OwnerAsBase3(CvxwEBase* element)
{
    CtqComPtr<IUnknown> chain;
    element->GetElementIdentity()->QueryInterface(IID_IvxwBase3, reinterpret_cast<void**>(&chain));
    return chain;
}

// The hand-written form of a stored list: the main stream's bytes and the side stream's wide
// strings, built entry by entry.
struct ListBytes {
    // Two byte runs that are filled in step: the nth string in side belongs to the nth entry in
    // main, with nothing but the order to connect them.
    Bytes main;
    Bytes side;
};

// One stored parameter with its two nested lists. The name is narrow text that Append widens byte
// by byte, so it has to be ASCII.
struct Entry {
    const char* name;
    GUID id;
    GUID data;
    std::vector<Entry> children;
    std::vector<Entry> members;
};

// Writes a list as its count and then each entry in full, depth first: name length, name, id, data
// id, children, group members. The smallest entry has an empty name and two empty lists and takes
// 4 + 16 + 16 + 4 + 4 = 44 bytes, a size the bounds test further down relies on.
void Append(ListBytes& out, const std::vector<Entry>& list)
{
    out.main = out.main + U32(static_cast<uint32_t>(list.size()));
    for (const Entry& e : list) {
        const size_t n = std::strlen(e.name);
        out.main = out.main + U32(static_cast<uint32_t>(n)) + Text(e.name) + Guid(e.id) + Guid(e.data);
        // The wide copy of the name is appended before the nested lists are visited, so the side
        // stream keeps the same depth-first order as the main one. An empty name still adds its
        // length of zero.
        out.side = out.side + U32(static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; ++i)
            out.side = out.side + Bytes{static_cast<unsigned char>(e.name[i]), 0};
        // Children come before group members, and each call writes a count even for an empty
        // vector, so an entry without descendants ends in two zero counts.
        Append(out, e.children);
        Append(out, e.members);
    }
}

// An element stream whose parameter chunk holds the list given in bytes (and its side stream
// when it has wide strings).
CtqComPtr<ItqStream> ElementStream(const Bytes& listMain, const Bytes& listSide)
{
    // Builds by hand what an element stores, in the order name, wide name, plug-in data, parameter
    // list, so that a read test does not depend on the writer being right.
    CtqComPtr<ItqStream> s = NewStream();
    WriteBytes(s, Header() + U32(4) + Text("Step"));
    WriteBytes(Child(s, u"UnicodeStringStream", true), Header() + U32(4) + Units(u"Step"));
    WriteBytes(Child(s, u"vxwPluginData", true), Bytes{1, 2, 3, 4});
    CtqComPtr<ItqStream> list = Child(s, u"vxwConfigParameters", true);
    WriteBytes(list, Header() + listMain);
    // An empty list has no strings and is written without this child stream, so the hand-written
    // form leaves it out as well.
    if (!listSide.empty())
        WriteBytes(Child(list, u"UnicodeStringStream", true), Header() + listSide);
    // Writing has moved the positions in the stream and its children, and the reader has to start
    // from the beginning of each.
    CtqStreamBase::RewindAll(s);
    return s;
}

// Makes a new CvxwInStream for each read, so a test can read several times into one element, each
// time from a stream of its own.
HRESULT ReadInto(CvxwEBase* element, ItqStream* s)
{
    CvxwInStream in(s, nullptr, 0x1);
    return element->Read(in);
}

// Adds shorthands over the list and tree calls. They turn the returned arrays into vectors of
// owning pointers, so a test can keep parameters beyond the element or the sweep that drops them.
class ElementBaseParameterTest : public ElementBaseTest {
protected:
    // The count runs over all hints the listener has gathered so far, so a second update round in
    // the same test is expected to give 2, not 1.
    size_t Notices()
    {
        size_t n = 0;
        for (const auto& hint : listener.Hints())
            n += IsEqualGUID(hint->m_CustomNoticeId, kNotice) ? 1 : 0;
        return n;
    }
    // Reads the top-level list alone; children and group members have to be asked of the parameter
    // they belong to.
    std::vector<CtqComPtr<IvxwEProgrammaticParameter>> Top(CvxwEBase* element)
    {
        IvxwEProgrammaticParameter** array = nullptr;
        ULONG count = 0;
        EXPECT_EQ(element->GetListCopy(&array, &count), S_OK);
        return TakeArray(array, count);
    }
    static std::vector<CtqComPtr<IvxwProgrammaticParameter>> Children(IUnknown* p)
    {
        IvxwProgrammaticParameter** array = nullptr;
        ULONG count = 0;
        EXPECT_EQ(Second(p)->GetChildren(&array, &count), S_OK);
        return TakeArray(array, count);
    }
    static std::vector<CtqComPtr<IvxwProgrammaticParameter>> Members(IUnknown* p)
    {
        IvxwProgrammaticParameter** array = nullptr;
        ULONG count = 0;
        EXPECT_EQ(Second(p)->GetGroupMembers(&array, &count), S_OK);
        return TakeArray(array, count);
    }
    // Looks a parameter up the way a plug-in declares it again. With the default keep this is not
    // a plain query: a hit is marked as declared and survives the next sweep. The result code is
    // dropped, as an empty pointer already tells of a miss.
    CtqComPtr<IvxwEProgrammaticParameter> Find(CvxwEBase* element, const char16_t* name,
                                               IvxwEProgrammaticParameter* parent = nullptr,
                                               IvxwEProgrammaticParameter* group = nullptr, BOOL keep = TRUE)
    {
        CtqComPtr<IvxwEProgrammaticParameter> hit;
        element->LookupProgrammaticParameter(name, parent, group, keep, &hit);
        return hit;
    }
};

}  // namespace

// ---- The declaration protocol ------------------------------------------------------------------

TEST_F(ElementBaseParameterTest, DeclarationKeepsWhatIsDeclaredAgainAndSweepsTheRest)
{
    // The tree for this test: gain has the children left and right, right has the child deep, and
    // gain has the group members member and stale. Next to gain stands gone.
    auto element = MakeElement(NewPlugin());
    auto gain = Declare(element, NewParameter(u"gain").get());
    auto gone = Declare(element, NewParameter(u"gone").get());
    auto left = Declare(element, NewParameter(u"left").get(), gain);
    auto right = Declare(element, NewParameter(u"right").get(), gain);
    auto deep = Declare(element, NewParameter(u"deep").get(), right);
    auto member = Declare(element, NewParameter(u"member").get(), nullptr, gain);
    auto stale = Declare(element, NewParameter(u"stale").get(), nullptr, gain);
    EXPECT_EQ(Top(element).size(), 2u);
    EXPECT_EQ(Children(gain).size(), 2u);
    EXPECT_EQ(Members(gain).size(), 2u);
    EXPECT_EQ(Second(gain)->HasChildren(), S_OK);
    EXPECT_EQ(Second(gain)->HasGroupMembers(), S_OK);
    EXPECT_EQ(Second(left)->HasChildren(), S_FALSE);
    EXPECT_EQ(Second(left)->HasGroupMembers(), S_FALSE);

    // A new round: every mark cleared, deep ones too.
    for (IvxwEProgrammaticParameter* p : {gain.get(), left.get(), deep.get(), member.get()})
        Framework(p)->SetKept(true);
    // The marks were set by hand at several depths just before, so the checks after this call can
    // tell that it clears them below the top level too.
    ASSERT_EQ(element->BeginProgrammaticParameterUpdate(), S_OK);
    for (IvxwEProgrammaticParameter* p : {gain.get(), gone.get(), left.get(), right.get(), deep.get(), member.get()})
        EXPECT_FALSE(Framework(p)->IsKept());

    // Each lookup marks the one entry it finds, so the deeper ones are looked up one by one,
    // through the parent or group they belong to.
    EXPECT_TRUE(Same(Find(element, u"gain"), gain));
    EXPECT_TRUE(Same(Find(element, u"right", gain), right));
    EXPECT_TRUE(Same(Find(element, u"deep", right), deep));
    EXPECT_TRUE(Same(Find(element, u"member", nullptr, gain), member));
    // "left" and "stale" and "gone" are not declared this round.
    ASSERT_EQ(element->EndProgrammaticParameterUpdate(), S_OK);

    const auto top = Top(element);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_TRUE(Same(top[0], gain));
    const auto children = Children(gain);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_TRUE(Same(children[0], right));
    // The child deep stays because it was marked itself and its parent right was too.
    EXPECT_EQ(Children(right).size(), 1u);
    const auto members = Members(gain);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_TRUE(Same(members[0], member));
    // The swept ones left with their back pointers cleared.
    for (IvxwEProgrammaticParameter* p : {gone.get(), left.get(), stale.get()}) {
        // The local pointers still hold the swept parameters, which is what allows asking them for
        // their ancestors after the list has let go of them.
        CtqComPtr<IvxwProgrammaticParameter> up;
        EXPECT_EQ(Second(p)->GetParent(0, &up), S_OK);
        EXPECT_FALSE(up);
        EXPECT_EQ(Second(p)->GetGroup(0, &up), S_OK);
        EXPECT_FALSE(up);
        CtqComPtr<IvxwEBlock> block;
        EXPECT_EQ(p->GetOwnerBlock(&block), S_OK);
        EXPECT_FALSE(block);
    }
    // One notice in the whole test: the seven declarations and the start of the round raise none,
    // and the end raises one however many entries it sweeps.
    EXPECT_EQ(Notices(), 1u);
}

TEST_F(ElementBaseParameterTest, LookupWithKeepPassesOverEntriesAlreadyMatchedExceptAmongGroupMembers)
{
    auto element = MakeElement(NewPlugin());
    auto first = Declare(element, NewParameter(u"twin").get());
    auto second = Declare(element, NewParameter(u"twin").get());
    auto childA = Declare(element, NewParameter(u"kid").get(), first);
    auto childB = Declare(element, NewParameter(u"kid").get(), first);
    auto memberA = Declare(element, NewParameter(u"m").get(), nullptr, first);
    auto memberB = Declare(element, NewParameter(u"m").get(), nullptr, first);
    // Clears the marks, so the lookups below start from lists in which no entry counts as matched
    // yet.
    ASSERT_EQ(element->BeginProgrammaticParameterUpdate(), S_OK);

    // One list to search, with the answers expected from the first and the second lookup that
    // keeps.
    struct Case {
        const char* what;
        IvxwEProgrammaticParameter* parent;
        IvxwEProgrammaticParameter* group;
        const char16_t* name;
        IvxwEProgrammaticParameter* firstHit;
        IvxwEProgrammaticParameter* secondHit;
    };
    // Each list holds two entries of one name. The last row expects memberA twice, because among
    // group members a marked entry is not passed over.
    const Case cases[] = {
        {"top list", nullptr, nullptr, u"twin", first, second},
        {"children", first, nullptr, u"kid", childA, childB},
        {"group members", nullptr, first, u"m", memberA, memberA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without keep the first of the name, again and again, and nothing marked.
        EXPECT_TRUE(Same(Find(element, c.name, c.parent, c.group, FALSE), c.firstHit));
        // A lookup without keep leaves no trace. Had it marked the first entry, the next lookup
        // with keep would already move on to the second.
        EXPECT_FALSE(Framework(c.firstHit)->IsKept());
        EXPECT_TRUE(Same(Find(element, c.name, c.parent, c.group), c.firstHit));
        EXPECT_TRUE(Framework(c.firstHit)->IsKept());
        // The first twin is marked by now, so the same call gives the second one for the top list
        // and the children, and memberA again for the group.
        EXPECT_TRUE(Same(Find(element, c.name, c.parent, c.group), c.secondHit));
    }
    // Both names matched: a third lookup among children and the top list misses.
    EXPECT_FALSE(Find(element, u"twin"));
    EXPECT_FALSE(Find(element, u"kid", first));
    // Two lookups with keep both ended at memberA, so the second member of the same name was not
    // reached and stays unmarked.
    EXPECT_FALSE(Framework(memberB)->IsKept());
}

TEST_F(ElementBaseParameterTest, LookupMissAnswersFalseAndLeavesTheOutputAlone)
{
    auto element = MakeElement(NewPlugin());
    auto p = Declare(element, NewParameter(u"p").get());
    auto plain = NewParameter(u"p");
    // A lookup that must miss. The name p does exist at the top level, so in the rows that use it
    // the miss comes from the parent or group given.
    struct Case {
        const char* what;
        const char16_t* name;
        IvxwEProgrammaticParameter* parent;
        IvxwEProgrammaticParameter* group;
    };
    // A plug-in's own object passed as parent or group is not one of ours.
    auto* foreign = reinterpret_cast<IvxwEProgrammaticParameter*>(static_cast<IvxwProgrammaticParameter*>(plain.get()));
    const Case cases[] = {
        {"unknown name", u"q", nullptr, nullptr},
        {"no such child", u"p", p, nullptr},
        {"no such member", u"p", nullptr, p},
        {"foreign parent", u"p", foreign, nullptr},
        {"foreign group", u"p", nullptr, foreign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The value is compared and not followed. It proves that a miss leaves the caller's
        // pointer alone, unlike a refused creation, which sets it to null.
        auto* marker = reinterpret_cast<IvxwEProgrammaticParameter*>(0x1234);
        IvxwEProgrammaticParameter* out = marker;
        EXPECT_EQ(element->LookupProgrammaticParameter(c.name, c.parent, c.group, TRUE, &out), S_FALSE);
        EXPECT_EQ(out, marker);
    }
    // A name given as null is the empty name.
    auto unnamed = Declare(element, NewParameter(nullptr).get());
    // Starts a round so that the unnamed parameter is unmarked and the lookup with keep in the
    // next line can take it.
    ASSERT_EQ(element->BeginProgrammaticParameterUpdate(), S_OK);
    EXPECT_TRUE(Same(Find(element, nullptr), unnamed));
    // Asks without keep, since the line before has marked the parameter and a second lookup with
    // keep would pass over it.
    EXPECT_TRUE(Same(Find(element, u"", nullptr, nullptr, FALSE), unnamed));
}

TEST_F(ElementBaseParameterTest, CreateRefusesAParentOrGroupThatIsNotAFrameworkParameter)
{
    auto element = MakeElement(NewPlugin());
    auto plain = NewParameter(u"x");
    // The cast only gives a plug-in's own object the pointer type the call takes; the object does
    // not implement that interface.
    auto* foreign = reinterpret_cast<IvxwEProgrammaticParameter*>(static_cast<IvxwProgrammaticParameter*>(plain.get()));
    for (bool asGroup : {false, true}) {
        SCOPED_TRACE(asGroup);
        auto* marker = reinterpret_cast<IvxwEProgrammaticParameter*>(0x1234);
        IvxwEProgrammaticParameter* out = marker;
        // The refusal comes with a null output and, as the check after the loop shows, without a
        // new entry in the list. One pass gives the foreign object as parent, the other as group.
        EXPECT_EQ(element->CreateProgrammaticParameter(NewParameter(u"c")->GetUnknown(), asGroup ? nullptr : foreign,
                                                       asGroup ? foreign : nullptr, &out),
                  E_INVALIDARG);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_TRUE(Top(element).empty());
}

TEST_F(ElementBaseParameterTest, AnEmptyListAnswersNothingAndTheEndStillAnnouncesIt)
{
    auto element = MakeElement(NewPlugin());
    auto* marker = reinterpret_cast<IvxwEProgrammaticParameter**>(0x1234);
    IvxwEProgrammaticParameter** array = marker;
    // Starts away from zero, so the check below proves that the call writes the count for an empty
    // list.
    ULONG count = 99;
    EXPECT_EQ(element->GetListCopy(&array, &count), S_OK);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(element->GetListCopy(nullptr, &count), E_POINTER);

    ASSERT_EQ(element->BeginProgrammaticParameterUpdate(), S_OK);
    ASSERT_EQ(element->EndProgrammaticParameterUpdate(), S_OK);
    EXPECT_EQ(Notices(), 1u);
    // Also when the round swept everything there was.
    Declare(element, NewParameter(u"p").get());
    // This round declares nothing again, so its end sweeps p and the list is empty when the notice
    // goes out.
    ASSERT_EQ(element->BeginProgrammaticParameterUpdate(), S_OK);
    ASSERT_EQ(element->EndProgrammaticParameterUpdate(), S_OK);
    EXPECT_EQ(Notices(), 2u);
    EXPECT_TRUE(Top(element).empty());
}

// ---- The parameter's slots ----------------------------------------------------------------------

TEST_F(ElementBaseParameterTest, SlotsReachTheContainedInterfaces)
{
    auto element = MakeElement(NewPlugin());
    auto object = NewParameter(u"speed");
    // Differs from the 3 set below, so a value that did not reach the object would show.
    object->m_Value = 41;
    auto p = Declare(element, object.get());
    auto second = Second(p);
    ASSERT_TRUE(second);

    BSTR text = nullptr;
    EXPECT_EQ(p->GetName(&text), S_OK);
    EXPECT_EQ(tqkit::TakeBstr(text), u"speed");
    EXPECT_EQ(p->GetDescription(&text), S_OK);
    EXPECT_EQ(tqkit::TakeBstr(text), u"described");
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = 3;
    EXPECT_EQ(p->SetValue(&v), S_OK);
    EXPECT_EQ(object->m_Value, 3);
    // Wipes the 3 that was just passed in; otherwise the next call could do nothing and still
    // appear to give the right value.
    v.lVal = 0;
    EXPECT_EQ(p->GetValue(&v), S_OK);
    EXPECT_EQ(v.lVal, 3);
    GUID type = GUID_NULL;
    EXPECT_EQ(p->GetDataType(&type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type, TestParameter::kType));

    EXPECT_EQ(second->GetUnits(&text), S_OK);
    EXPECT_EQ(tqkit::TakeBstr(text), u"mm");
    EXPECT_EQ(second->GetDefaultValue(&v), S_OK);
    EXPECT_EQ(v.lVal, 7);
    ULONG flags = 0;
    EXPECT_EQ(second->GetFlags(&flags), S_OK);
    EXPECT_EQ(flags, kvxwParameterDataBindable);
    VARIANT lo, hi;
    EXPECT_EQ(second->GetRange(&lo, &hi), S_OK);
    EXPECT_EQ(lo.lVal, -3);
    EXPECT_EQ(hi.lVal, 9);
    v.lVal = 10;
    // The value 10 lies above the upper limit of 9, and the object's own result code has to come
    // back unchanged.
    EXPECT_EQ(second->CheckValue(&v), TestParameter::kOutOfRange);

    CvxwEProgrammaticParameter* framework = Framework(p);
    ULONG loops = 0;
    EXPECT_EQ(framework->GetLoopValueCount(&loops), S_OK);
    EXPECT_EQ(loops, 5u);
    EXPECT_EQ(framework->SetLoopValue(4, 2.5), S_OK);
    EXPECT_EQ(object->m_LoopIteration, 4u);
    EXPECT_EQ(object->m_LoopValue, 2.5);
    CtqComPtr<IUnknown> source;
    // The two looping source calls are checked by their result code, which the object defines, so
    // a wrapper that answered by itself would be noticed.
    EXPECT_EQ(framework->GetLoopingSource(&source), TestParameter::kLoopingAnswer);
    EXPECT_EQ(framework->SetLoopingSource(nullptr), TestParameter::kLoopingAnswer);

    CtqComPtr<IvxwProgrammaticParameter> contained;
    // Gives the plug-in's own pointer and not a further wrapper, hence the comparison of plain
    // pointers.
    EXPECT_EQ(p->GetContained(&contained), S_OK);
    EXPECT_EQ(contained.get(), static_cast<IvxwProgrammaticParameter*>(object.get()));
    // The object's flags hold the data bindable bit checked above, so the answer is 0. It is 1
    // when no bindable bit is set or the flags cannot be asked.
    EXPECT_EQ(p->IsNotBindable(), 0);
    EXPECT_EQ(Framework(p)->ReservedDestructor(), E_NOTIMPL);
}

TEST_F(ElementBaseParameterTest, MissingContainedInterfacesAnswerWithoutReachingTheObject)
{
    auto element = MakeElement(NewPlugin());
    // The two false arguments leave the object without the second interface and without the later
    // ones, so its slots for them have nothing to forward to.
    auto p = Declare(element, NewParameter(u"bare", false, false).get());
    auto second = Second(p);
    ASSERT_TRUE(second);  // the framework's own, whatever the object has
    BSTR text = nullptr;
    VARIANT v, w;
    v.vt = VT_I4;
    v.lVal = 0;
    ULONG flags = 123;
    // A missing second interface is a failure, E_NOINTERFACE. The missing looping calls further
    // down answer S_FALSE instead, which callers that test for failure do not see as one.
    EXPECT_EQ(second->GetUnits(&text), E_NOINTERFACE);
    EXPECT_EQ(second->GetDefaultValue(&v), E_NOINTERFACE);
    EXPECT_EQ(second->GetFlags(&flags), E_NOINTERFACE);
    EXPECT_EQ(second->GetRange(&v, &w), E_NOINTERFACE);
    EXPECT_EQ(second->CheckValue(&v), E_NOINTERFACE);
    EXPECT_EQ(p->IsNotBindable(), 1);

    CvxwEProgrammaticParameter* framework = Framework(p);
    // An odd start value shows that the S_FALSE answer leaves the count as the caller had it.
    ULONG loops = 77;
    CtqComPtr<IUnknown> source;
    EXPECT_EQ(framework->GetLoopValueCount(&loops), S_FALSE);
    EXPECT_EQ(loops, 77u);
    EXPECT_EQ(framework->SetLoopValue(1, 1.0), S_FALSE);
    EXPECT_EQ(framework->GetLoopingSource(&source), S_FALSE);
    EXPECT_EQ(framework->SetLoopingSource(nullptr), S_FALSE);

    // The framework's own slots of the second chain still answer.
    EXPECT_EQ(second->HasChildren(), S_FALSE);
    // Ownership is the framework's own knowledge, so it is answered even though the object lacks
    // the second interface through which this slot is reached.
    CtqComPtr<IUnknown> owner;
    EXPECT_EQ(second->GetOwner(&owner), S_OK);
    EXPECT_EQ(owner.get(), OwnerAsBase3(element).get());
}

TEST_F(ElementBaseParameterTest, OtherQueriesReachTheContainedObject)
{
    auto element = MakeElement(NewPlugin());
    const GUID extra = {0x0E0E0E0E, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    auto object = NewParameter(u"q");
    // Makes the plug-in's object answer one more interface id, unknown to the framework, so a hit
    // for it can come from the object alone.
    object->m_ExtraIid = extra;
    auto p = Declare(element, object.get());

    // The third interface is the plug-in object's, not the framework's.
    CtqComPtr<IvxwProgrammaticParameter3> third;
    ASSERT_EQ(p->QueryInterface(tq::uuidof<IvxwProgrammaticParameter3>(), reinterpret_cast<void**>(&third)), S_OK);
    // Compares plain pointers: the caller gets the plug-in's interface itself, with no wrapper
    // between.
    EXPECT_EQ(third.get(), static_cast<IvxwProgrammaticParameter3*>(object.get()));
    CtqComPtr<IUnknown> other;
    ASSERT_EQ(p->QueryInterface(extra, reinterpret_cast<void**>(&other)), S_OK);
    EXPECT_EQ(other.get(), static_cast<IUnknown*>(static_cast<IvxwProgrammaticParameter*>(object.get())));
    // What the object lacks, the framework parameter lacks too.
    const GUID unknown = {0x0F0F0F0F, 1, 2, {3, 4, 5, 6, 7, 8, 9, 11}};
    // Starts as a bogus value, to show that a failed query sets the output to null.
    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(p->QueryInterface(unknown, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    auto bare = Declare(element, NewParameter(u"bare", false, false).get());
    EXPECT_EQ(bare->QueryInterface(tq::uuidof<IvxwProgrammaticParameter3>(), &none), E_NOINTERFACE);
    // The framework's own interfaces are answered by the framework.
    CtqComPtr<IvxwProgrammaticParameter> first;
    ASSERT_EQ(p->QueryInterface(tq::uuidof<IvxwProgrammaticParameter>(), reinterpret_cast<void**>(&first)), S_OK);
    EXPECT_TRUE(Same(first, p));
    // The first interface comes from the framework, so the wrapper and the object it contains
    // remain two separate COM identities.
    EXPECT_FALSE(Same(first, static_cast<IvxwProgrammaticParameter*>(object.get())));
}

TEST_F(ElementBaseParameterTest, BindingChangedAndBindable)
{
    auto element = MakeElement(NewPlugin());
    // One combination of interface and flags. What differs between the rows is the answer of an
    // unbound parameter with a recorded change.
    struct Case {
        const char* what;
        bool second;
        ULONG flags;
        LONG notBindable;
        HRESULT unboundAfterChange;  // QueryBindingChanged after SetBindingChanged(1), unbound
    };
    // The first three rows carry at least one bindable flag. The last two are not bindable, one
    // for its flags and one because there is no second interface to ask.
    const Case cases[] = {
        {"data bindable", true, kvxwParameterDataBindable, 0, 1},
        {"bindable other", true, kvxwParameterBindableOther, 0, 1},
        {"both", true, kvxwParameterDataBindable | kvxwParameterBindableOther, 0, 1},
        {"other flags only", true, 0x1 | 0x4, 1, 0},
        {"no second interface", false, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = Declare(element, NewParameter(u"b", c.second, false, c.flags).get());
        EXPECT_EQ(p->IsNotBindable(), c.notBindable);
        // With no change recorded the answer is 1, bindable or not.
        EXPECT_EQ(p->QueryBindingChanged(), 1);
        EXPECT_EQ(p->SetBindingChanged(1), S_OK);
        // A recorded change gives 0, except for a parameter that could be bound and is not, which
        // still answers 1.
        EXPECT_EQ(p->QueryBindingChanged(), c.unboundAfterChange);
        // Bound, a recorded change shows whatever the flags.
        auto data = NewData(kDataA);
        EXPECT_EQ(p->SetBoundData(data->AsData()), S_OK);
        EXPECT_EQ(p->QueryBindingChanged(), 0);
        EXPECT_EQ(p->SetBindingChanged(0), S_OK);
        EXPECT_EQ(p->QueryBindingChanged(), 1);
        // The 5 has the same effect as the 1 above, so the value works as a flag and is not handed
        // back.
        EXPECT_EQ(p->SetBindingChanged(5), S_OK);
        EXPECT_EQ(p->QueryBindingChanged(), 0);
        // Ends the binding before data goes out of scope at the end of this pass; the element
        // lives on to the next.
        EXPECT_EQ(p->SetBoundData(nullptr), S_OK);
    }
}

TEST_F(ElementBaseParameterTest, ParentAndGroupWithRootGiveTheTopAncestor)
{
    auto element = MakeElement(NewPlugin());
    auto top = Declare(element, NewParameter(u"top").get());
    auto middle = Declare(element, NewParameter(u"middle").get(), top);
    auto low = Declare(element, NewParameter(u"low").get(), middle);
    auto leaf = Declare(element, NewParameter(u"leaf").get(), low);
    auto g1 = Declare(element, NewParameter(u"g1").get(), nullptr, top);
    auto g2 = Declare(element, NewParameter(u"g2").get(), nullptr, g1);
    auto g3 = Declare(element, NewParameter(u"g3").get(), nullptr, g2);

    // A walk from one parameter along one chain. A root of 0 asks for the next ancestor and 1 for
    // the topmost; a null want means that there is none.
    struct Case {
        const char* what;
        IvxwEProgrammaticParameter* of;
        bool group;
        int root;
        IvxwEProgrammaticParameter* want;
    };
    // From leaf the parents are low, middle and top, so root gives top. A parameter at the top
    // level answers null and not itself, even when asked for the root.
    const Case cases[] = {
        {"parent of a deep one", leaf, false, 0, low},
        {"root parent of a deep one", leaf, false, 1, top},
        {"root parent one below the top", middle, false, 1, top},
        {"parent of a top-level one", top, false, 0, nullptr},
        {"root parent of a top-level one", top, false, 1, nullptr},
        {"group of a deep member", g3, true, 0, g2},
        {"root group of a deep member", g3, true, 1, top},
        {"root group of a top-level one", top, true, 1, nullptr},
        // The two chains are apart: a member has no parent and a child no group.
        {"root parent of a member", g3, false, 1, nullptr},
        {"root group of a child", leaf, true, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* marker = reinterpret_cast<IvxwProgrammaticParameter*>(0x1234);
        IvxwProgrammaticParameter* out = marker;
        auto second = Second(c.of);
        EXPECT_EQ(c.group ? second->GetGroup(c.root, &out) : second->GetParent(c.root, &out), S_OK);
        EXPECT_TRUE(c.want ? Same(out, c.want) : out == nullptr);
        // An output that was not written still holds the marker, which is no object and must not
        // be released.
        if (out && out != marker)
            out->Release();
    }
}

TEST_F(ElementBaseParameterTest, OwnerAnswersTheElementAndFailsWithoutOne)
{
    auto element = MakeElement(NewPlugin());
    auto p = Declare(element, NewParameter(u"p").get());
    CtqComPtr<IUnknown> owner;
    EXPECT_EQ(Second(p)->GetOwner(&owner), S_OK);
    EXPECT_EQ(owner.get(), OwnerAsBase3(element).get());
    EXPECT_TRUE(Problems().empty());

    // A parameter made outside an element has none.
    CtqComPtr<CTQComObject<CvxwEProgrammaticParameter>> loose = tqCreateObject<CvxwEProgrammaticParameter>();
    // The smart pointer has taken its own reference by now, so this gives back the one from
    // creation and leaves loose as the sole owner.
    loose->Release();
    loose->Init(nullptr, NewParameter(u"loose")->GetUnknown());
    IUnknown* marker = reinterpret_cast<IUnknown*>(0x1234);
    IUnknown* out = marker;
    // Without an element GetOwner fails, sets the output to null and reports one problem, whereas
    // GetOwnerBlock just below answers S_OK with null.
    EXPECT_EQ(loose->GetOwner(&out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Problems().size(), 1u);
    CtqComPtr<IvxwEBlock> block;
    EXPECT_EQ(loose->GetOwnerBlock(&block), S_OK);
    EXPECT_FALSE(block);
    EXPECT_EQ(loose->GetOwner(nullptr), E_POINTER);
}

TEST_F(ElementBaseParameterTest, ChangeContainedMovesEveryInterfaceAndTheBinding)
{
    auto element = MakeElement(NewPlugin());
    auto before = NewParameter(u"before");
    // The loop counts 1 here and 2 on the second object tell which of them a forwarded call has
    // reached.
    before->m_LoopCount = 1;
    auto p = Declare(element, before.get());
    auto data = NewData(kDataA);
    ASSERT_EQ(p->SetBoundData(data->AsData()), S_OK);
    // Forgets the calls made by the binding itself, so what is counted later comes from the
    // switch.
    before->ClearBoundCalls();
    data->ClearRecords();

    auto after = NewParameter(u"after", true, true, kvxwParameterBindableOther);
    after->m_LoopCount = 2;
    CvxwEProgrammaticParameter* framework = Framework(p);
    ASSERT_EQ(framework->ChangeContained(after->GetUnknown()), S_OK);

    // The old object is told null and the new one the bound data, once each, so the binding moves
    // along with the contained object.
    EXPECT_EQ(before->BoundCalls(), std::vector<IvxwEData*>{nullptr});
    EXPECT_EQ(after->BoundCalls(), std::vector<IvxwEData*>{data->AsData()});
    // The data's bookkeeping stays: the framework parameter is still the bound one.
    EXPECT_EQ(data->Adds(), 0u);
    EXPECT_EQ(data->Removes(), 0u);
    EXPECT_EQ(framework->GetNameText(), u"after");
    ULONG flags = 0;
    EXPECT_EQ(framework->GetFlags(&flags), S_OK);
    EXPECT_EQ(flags, kvxwParameterBindableOther);
    ULONG loops = 0;
    EXPECT_EQ(framework->GetLoopValueCount(&loops), S_OK);
    EXPECT_EQ(loops, 2u);

    // To an object without the later interfaces: their slots stop reaching the old one.
    auto bare = NewParameter(u"bare", false, false);
    // The two missing interfaces must be dropped as well: a pointer kept from the object before
    // would still answer 2 loops here.
    ASSERT_EQ(framework->ChangeContained(bare->GetUnknown()), S_OK);
    EXPECT_EQ(framework->GetLoopValueCount(&loops), S_FALSE);
    EXPECT_EQ(framework->GetFlags(&flags), E_NOINTERFACE);
    EXPECT_EQ(bare->BoundCalls(), std::vector<IvxwEData*>{data->AsData()});
    // The objects switched from are given back.
    EXPECT_EQ(before->m_Refs.load(), 1u);
    // Just the test's own reference is left, so the framework parameter has let go of every
    // interface it held on the object.
    EXPECT_EQ(after->m_Refs.load(), 1u);
    EXPECT_EQ(p->SetBoundData(nullptr), S_OK);
}

TEST_F(ElementBaseParameterTest, WrappingAFrameworkParameterIsReportedAndGoesOn)
{
    auto element = MakeElement(NewPlugin());
    // A declared parameter is itself a framework parameter, so declaring it again as the contained
    // object puts one wrapper around another.
    auto inner = Declare(element, NewParameter(u"inner").get());
    ASSERT_TRUE(Problems().empty());
    auto outer = Declare(element, inner.get());
    ASSERT_TRUE(outer);
    EXPECT_EQ(Problems().size(), 1u);
    EXPECT_TRUE(Reported(u"Attempting to wrap EParam around EParam."));
    // It goes on as a wrapper of the other.
    EXPECT_EQ(Framework(outer)->GetNameText(), u"inner");
    // Both stand in the top-level list: the report does not keep the second one from being added.
    EXPECT_EQ(Top(element).size(), 2u);

    // Switching to a framework parameter reports the same.
    auto plain = Declare(element, NewParameter(u"plain").get());
    // The result is S_OK in spite of the report, so a caller learns of the nesting from the
    // problem list alone.
    EXPECT_EQ(Framework(plain)->ChangeContained(inner.get()), S_OK);
    EXPECT_EQ(Problems().size(), 2u);
}

// ---- Back pointers -----------------------------------------------------------------------------

TEST_F(ElementBaseParameterTest, AParameterKeptPastItsParentOrElementAnswersWithoutThem)
{
    // The last: the children are declared again but their parent is not (a plug-in that keeps
    // its pointer to the parent); the element ends after the sweep.
    enum class Ends { ParentSwept, ParentSweptButHeld, ElementDestroyed, KeptUnderSweptParent };
    // Runs the same tree through four ways of losing its parent or its element, and expects the
    // same answers from the survivors each time.
    for (Ends ends : {Ends::ParentSwept, Ends::ParentSweptButHeld, Ends::ElementDestroyed, Ends::KeptUnderSweptParent}) {
        SCOPED_TRACE(static_cast<int>(ends));
        auto element = MakeElement(NewPlugin());
        CtqComPtr<IvxwProgrammaticParameter> child, member, grandchild;
        // Filled in for two of the endings. In the others the local parent pointer goes with the
        // block, and the test holds no reference to the parent.
        CtqComPtr<IvxwEProgrammaticParameter> heldParent;
        {
            auto parent = Declare(element, NewParameter(u"parent").get());
            Declare(element, NewParameter(u"child").get(), parent);
            Declare(element, NewParameter(u"member").get(), nullptr, parent);
            child = Children(parent)[0];
            member = Members(parent)[0];
            // Children gives the first interface, while Declare takes the framework's one as
            // parent, hence the query in between.
            CtqComPtr<IvxwEProgrammaticParameter> asE;
            child->QueryInterface(tq::uuidof<IvxwEProgrammaticParameter>(), reinterpret_cast<void**>(&asE));
            Declare(element, NewParameter(u"grandchild").get(), asE);
            grandchild = Children(child)[0];
            if (ends == Ends::ParentSweptButHeld || ends == Ends::KeptUnderSweptParent)
                heldParent = parent;
        }
        if (ends == Ends::ElementDestroyed) {
            element = nullptr;
        } else {
            ASSERT_EQ(element->BeginProgrammaticParameterUpdate(), S_OK);
            if (ends == Ends::KeptUnderSweptParent) {
                // Marks the children without marking their parent. The held pointer makes that
                // possible, as the parent itself is not looked up in this round.
                EXPECT_TRUE(Find(element, u"child", heldParent));
                EXPECT_TRUE(Find(element, u"member", nullptr, heldParent));
                CtqComPtr<IvxwEProgrammaticParameter> asE;
                child->QueryInterface(tq::uuidof<IvxwEProgrammaticParameter>(), reinterpret_cast<void**>(&asE));
                EXPECT_TRUE(Find(element, u"grandchild", asE));
            }
            ASSERT_EQ(element->EndProgrammaticParameterUpdate(), S_OK);
            // Marked children do not save an unmarked parent: the whole branch goes, and nothing
            // is moved up to the top level.
            EXPECT_TRUE(Top(element).empty());
            // Past the sweep the element ends as well: nothing may still reach it.
            element = nullptr;
        }
        for (IvxwProgrammaticParameter* p : {child.get(), member.get(), grandchild.get()}) {
            auto second = Second(p);
            IvxwProgrammaticParameter* up = reinterpret_cast<IvxwProgrammaticParameter*>(0x1);
            for (int root : {0, 1}) {
                EXPECT_EQ(second->GetParent(root, &up), S_OK);
                // This holds for grandchild too, although its parent child is still held here, so
                // the back pointers are cleared on every level and not just below the swept
                // parent.
                EXPECT_EQ(up, nullptr);
                up = reinterpret_cast<IvxwProgrammaticParameter*>(0x1);
                EXPECT_EQ(second->GetGroup(root, &up), S_OK);
                EXPECT_EQ(up, nullptr);
            }
            CtqComPtr<IvxwEProgrammaticParameter> asE;
            p->QueryInterface(tq::uuidof<IvxwEProgrammaticParameter>(), reinterpret_cast<void**>(&asE));
            CtqComPtr<IvxwEBlock> block;
            EXPECT_EQ(asE->GetOwnerBlock(&block), S_OK);
            EXPECT_FALSE(block);
            CtqComPtr<IUnknown> owner;
            // Fails in the same way as for a parameter that was made outside an element.
            EXPECT_EQ(second->GetOwner(&owner), E_FAIL);
            EXPECT_FALSE(owner);
        }
    }
}

// ---- Binding -----------------------------------------------------------------------------------

TEST_F(ElementBaseParameterTest, SetBoundDataMovesTheBindingBetweenData)
{
    auto element = MakeElement(NewPlugin());
    auto object = NewParameter(u"p");
    auto p = Declare(element, object.get());
    auto a = NewData(kDataA);
    auto b = NewData(kDataB);
    EXPECT_EQ(p->QueryBindingChanged(), 1);

    ASSERT_EQ(p->SetBoundData(a->AsData()), S_OK);
    EXPECT_EQ(a->Bound(), std::vector<IvxwEProgrammaticParameter*>{p.get()});
    // Binding records a change by itself, as SetBindingChanged is not called in this test; before
    // it the answer was 1.
    EXPECT_EQ(p->QueryBindingChanged(), 0);
    CtqComPtr<IUnknown> got;
    EXPECT_EQ(p->GetBoundData(reinterpret_cast<IvxwEData**>(&got)), S_OK);
    EXPECT_TRUE(Same(got, a.get()));

    ASSERT_EQ(p->SetBoundData(b->AsData()), S_OK);
    EXPECT_TRUE(a->Bound().empty());
    EXPECT_EQ(a->Removes(), 1u);
    EXPECT_EQ(b->Bound(), std::vector<IvxwEProgrammaticParameter*>{p.get()});
    // The object hears of each new data once, with no null between a and b when the binding moves
    // straight over.
    EXPECT_EQ(object->BoundCalls(), (std::vector<IvxwEData*>{a->AsData(), b->AsData()}));

    ASSERT_EQ(p->SetBoundData(nullptr), S_OK);
    EXPECT_TRUE(b->Bound().empty());
    // Gives back the reference to a, which would otherwise spoil the count below, and empties the
    // pointer so that the next call can be seen to leave it null.
    got = nullptr;
    EXPECT_EQ(p->GetBoundData(reinterpret_cast<IvxwEData**>(&got)), S_FALSE);
    EXPECT_FALSE(got);
    // The data's references were given back.
    EXPECT_EQ(a->m_Refs.load(), 1u);
    EXPECT_EQ(b->m_Refs.load(), 1u);
}

TEST_F(ElementBaseParameterTest, AParameterEndingWhileBoundIsForgottenByItsData)
{
    // Declared outside the block, so that it outlives the element and can be asked what it still
    // records.
    auto data = NewData(kDataA);
    {
        auto element = MakeElement(NewPlugin());
        auto p = Declare(element, NewParameter(u"p").get());
        auto child = Declare(element, NewParameter(u"c").get(), p);
        ASSERT_EQ(p->SetBoundData(data->AsData()), S_OK);
        // A second binding one level down: the end of the element has to release bindings among
        // the children as well.
        ASSERT_EQ(child->SetBoundData(data->AsData()), S_OK);
        EXPECT_EQ(data->Bound().size(), 2u);
    }
    EXPECT_TRUE(data->Bound().empty());
    EXPECT_EQ(data->m_Refs.load(), 1u);

    // Also when swept while bound and held by nobody.
    auto element = MakeElement(NewPlugin());
    auto p = Declare(element, NewParameter(u"p").get());
    ASSERT_EQ(p->SetBoundData(data->AsData()), S_OK);
    // Gives up the test's reference, so the sweep drops the last one and the parameter ends while
    // it is still bound.
    p = nullptr;
    ASSERT_EQ(element->BeginProgrammaticParameterUpdate(), S_OK);
    ASSERT_EQ(element->EndProgrammaticParameterUpdate(), S_OK);
    EXPECT_TRUE(data->Bound().empty());
    EXPECT_EQ(data->m_Refs.load(), 1u);
}

// ---- The stream form ---------------------------------------------------------------------------

TEST_F(ElementBaseParameterTest, WriteLaysOutTheListByteForByte)
{
    auto element = MakeElement(NewPlugin());
    auto data = NewData(kDataA);
    auto alpha = Declare(element, NewParameter(u"alpha").get());
    auto a1 = Declare(element, NewParameter(u"a1").get(), alpha);
    auto a11 = Declare(element, NewParameter(u"a11").get(), a1);
    auto m1 = Declare(element, NewParameter(u"m1").get(), nullptr, alpha);
    auto beta = Declare(element, NewParameter(u"beta").get());
    auto unnamed = Declare(element, NewParameter(nullptr).get());
    ASSERT_EQ(beta->SetBoundData(data->AsData()), S_OK);

    ListBytes want;
    // Six entries in depth-first order: alpha, a1, a11, m1, beta and the unnamed one. They come to
    // 284 bytes in the main stream, the leading count included, and 56 in the side stream: six
    // lengths of 4 and 16 characters of 2.
    Append(want, {
        {"alpha", IdOf(alpha), GUID_NULL,
         {{"a1", IdOf(a1), GUID_NULL, {{"a11", IdOf(a11), GUID_NULL, {}, {}}}, {}}},
         {{"m1", IdOf(m1), GUID_NULL, {}, {}}}},
        {"beta", IdOf(beta), kDataA, {}, {}},
        {"", IdOf(unnamed), GUID_NULL, {}, {}},
    });

    CtqComPtr<ItqStream> s = NewStream();
    {
        CvxwOutStream out(s, nullptr, 0x2);
        ASSERT_EQ(element->Write(out), S_OK);
    }
    CtqComPtr<ItqStream> list = Child(s, u"vxwConfigParameters");
    ASSERT_TRUE(list);
    EXPECT_EQ(AllBytes(list), Header() + want.main);
    // The strings of all levels share this one child stream; nested lists do not get streams of
    // their own.
    EXPECT_EQ(ChildNames(list), std::vector<std::string>{"UnicodeStringStream"});
    CtqComPtr<ItqStream> side = Child(list, u"UnicodeStringStream");
    ASSERT_TRUE(side);
    EXPECT_EQ(AllBytes(side), Header() + want.side);
    EXPECT_EQ(beta->SetBoundData(nullptr), S_OK);
}

TEST_F(ElementBaseParameterTest, AnEmptyListIsItsHeaderAndACountOfZero)
{
    auto element = MakeElement(NewPlugin());
    CtqComPtr<ItqStream> s = NewStream();
    {
        CvxwOutStream out(s, nullptr, 0x2);
        ASSERT_EQ(element->Write(out), S_OK);
    }
    CtqComPtr<ItqStream> list = Child(s, u"vxwConfigParameters");
    ASSERT_TRUE(list);
    // The count of zero is written all the same, but no side stream is made, as there is no string
    // to put in it.
    EXPECT_EQ(AllBytes(list), Header() + U32(0));
    EXPECT_TRUE(ChildNames(list).empty());
}

TEST_F(ElementBaseParameterTest, ReadMatchesByNameAndPassesOverWhatIsNotDeclared)
{
    auto element = MakeElement(NewPlugin());
    auto keep = Declare(element, NewParameter(u"keep").get());
    auto child = Declare(element, NewParameter(u"child").get(), keep);
    auto member = Declare(element, NewParameter(u"member").get(), nullptr, keep);
    auto later = Declare(element, NewParameter(u"later").get());
    // The undeclared ghost entry has a nested later with a different id. Matching it by mistake
    // would change this one.
    const GUID laterBefore = IdOf(later);
    const GUID childId = {0xC1, 1, 1, {1, 1, 1, 1, 1, 1, 1, 1}};
    const GUID memberId = {0xD1, 2, 2, {2, 2, 2, 2, 2, 2, 2, 2}};

    // The stored list differs from the declared one on purpose: it has ghost entries on two levels
    // and lacks the top-level later.
    ListBytes stored;
    Append(stored, {
        // Not declared, with a subtree whose names are declared elsewhere: none of it matches.
        {"ghost", kOtherStoredId, GUID_NULL,
         {{"child", kOtherStoredId, GUID_NULL, {{"keep", kOtherStoredId, GUID_NULL, {}, {}}}, {}}},
         {{"later", kOtherStoredId, GUID_NULL, {}, {}}}},
        {"keep", kStoredId, GUID_NULL,
         {{"ghost child", kOtherStoredId, GUID_NULL, {}, {}}, {"child", childId, GUID_NULL, {}, {}}},
         {{"member", memberId, GUID_NULL, {}, {}}}},
    });
    ASSERT_EQ(ReadInto(element, ElementStream(stored.main, stored.side)), S_OK);
    EXPECT_TRUE(IsEqualGUID(IdOf(keep), kStoredId));
    EXPECT_TRUE(IsEqualGUID(IdOf(child), childId));
    EXPECT_TRUE(IsEqualGUID(IdOf(member), memberId));
    // Not stored: its id stays, and it is left unmarked for the next sweep.
    EXPECT_TRUE(IsEqualGUID(IdOf(later), laterBefore));
    EXPECT_FALSE(Framework(later)->IsKept());
    // A match while reading marks the parameter just as a lookup with keep does.
    EXPECT_TRUE(Framework(keep)->IsKept());
    EXPECT_TRUE(Framework(child)->IsKept());
    // Nothing was added or taken away by reading.
    EXPECT_EQ(Top(element).size(), 2u);
    EXPECT_EQ(Children(keep).size(), 1u);
    EXPECT_EQ(Members(keep).size(), 1u);
    // Entries without a declared counterpart are an ordinary case and are not reported as
    // problems.
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ElementBaseParameterTest, ReadBindsThroughTheTasksExternalInputsWithoutTellingTheObject)
{
    auto element = MakeElement(NewPlugin());
    auto object = NewParameter(u"p");
    auto p = Declare(element, object.get());
    auto old = NewData(kDataA);
    ASSERT_EQ(p->SetBoundData(old->AsData()), S_OK);
    // Clears the record that the binding above has set, so a change recorded by the reader would
    // show later on.
    ASSERT_EQ(p->SetBindingChanged(0), S_OK);
    object->ClearBoundCalls();
    old->ClearRecords();

    // A data id the task does not know: unbound, the old data told, the object not.
    ListBytes unknown;
    // The task has no external input for kDataB yet. These same bytes are read again after it has
    // been added and then lead to a binding.
    Append(unknown, {{"p", kStoredId, kDataB, {}, {}}});
    ASSERT_EQ(ReadInto(element, ElementStream(unknown.main, unknown.side)), S_OK);
    EXPECT_EQ(p->GetBoundData(nullptr), E_POINTER);
    CtqComPtr<IUnknown> bound;
    EXPECT_EQ(p->GetBoundData(reinterpret_cast<IvxwEData**>(&bound)), S_FALSE);
    EXPECT_TRUE(old->Bound().empty());
    // The old data is told once, although the stored id could not be resolved: a failed lookup
    // ends the binding and does not keep the former one.
    EXPECT_EQ(old->Removes(), 1u);
    EXPECT_EQ(old->m_Refs.load(), 1u);
    EXPECT_TRUE(object->BoundCalls().empty());
    EXPECT_EQ(p->SetBindingChanged(0), S_OK);

    // One the task knows: bound, the data told.
    auto known = NewData(kDataB);
    // The parameter's data is found by its id among the task's inputs. The input is taken out
    // again at the end of the test.
    task->AddExternalInput(kDataB, known.get());
    ASSERT_EQ(ReadInto(element, ElementStream(unknown.main, unknown.side)), S_OK);
    EXPECT_EQ(p->GetBoundData(reinterpret_cast<IvxwEData**>(&bound)), S_OK);
    EXPECT_TRUE(Same(bound, known.get()));
    // Drops the reference that the query handed out, so the pointer is empty again.
    bound = nullptr;
    EXPECT_EQ(known->Bound(), std::vector<IvxwEProgrammaticParameter*>{p.get()});
    EXPECT_EQ(known->Adds(), 1u);
    EXPECT_TRUE(object->BoundCalls().empty());
    // The plug-in's change record is not the reader's to set.
    EXPECT_EQ(p->QueryBindingChanged(), 1);

    // Read again: the same data, no second entry.
    ASSERT_EQ(ReadInto(element, ElementStream(unknown.main, unknown.side)), S_OK);
    // Still one add and no remove: reading the id of the data that is already bound leaves the
    // data's records as they are.
    EXPECT_EQ(known->Adds(), 1u);
    EXPECT_EQ(known->Removes(), 0u);

    // And what this element writes reads back into another one the same.
    CtqComPtr<ItqStream> s = NewStream();
    {
        CvxwOutStream out(s, nullptr, 0x2);
        ASSERT_EQ(element->Write(out), S_OK);
    }
    // The streams stand where the writer left them and have to be rewound before they are read.
    CtqStreamBase::RewindAll(s);
    auto again = MakeElement(NewPlugin());
    auto q = Declare(again, NewParameter(u"p").get());
    ASSERT_EQ(ReadInto(again, s), S_OK);
    EXPECT_TRUE(IsEqualGUID(IdOf(q), kStoredId));
    // The second element finds the same data through the task, so its records now list p and q.
    EXPECT_EQ(known->Bound().size(), 2u);

    task->RemoveExternalInput(kDataB);
    EXPECT_EQ(p->SetBoundData(nullptr), S_OK);
    EXPECT_EQ(q->SetBoundData(nullptr), S_OK);
}

TEST_F(ElementBaseParameterTest, ReadBoundsCountsAndNesting)
{
    // n nested lists: n-1 entries named "n", each the only child of the one before, and the
    // innermost list empty.
    const auto nested = [](int lists) {
        // Starts with the innermost, empty list and wraps one entry around it in each turn, so the
        // bytes grow from the inside out.
        Bytes main = U32(0);
        Bytes side;
        for (int i = 1; i < lists; ++i) {
            // The list built so far becomes the children of a new single entry, and the zero
            // behind it stands for no group members. A call with 2 gives one entry: 4 + 4 + 1 + 32
            // + 4 + 4 = 49 bytes.
            main = U32(1) + U32(1) + Text("n") + Guid(kStoredId) + Guid(GUID_NULL) + main + U32(0);
            side = side + U32(1) + Units(u"n");
        }
        return ListBytes{main, side};
    };
    struct Case {
        const char* what;
        ListBytes list;
        HRESULT result;
    };
    const ListBytes deepest = nested(kvxwMaxParameterNesting);
    // One list more than the limit, and that innermost list is empty, so the level counts even
    // where it holds no entry.
    const ListBytes tooDeep = nested(kvxwMaxParameterNesting + 1);
    // A count that is negative as a signed number reads as an empty list, and the bytes after it
    // are ignored. A positive one must fit at 44 bytes an entry: two need 88 but have 44. The last
    // row has 48 bytes and passes that test, yet after 4 + 10 + 32 only 2 are left for two nested
    // counts.
    const Case cases[] = {
        {"negative count", {U32(0x80000000u) + Bytes(200, 0xEE), {}}, S_OK},
        {"count of minus one", {U32(0xFFFFFFFFu), {}}, S_OK},
        {"64 levels", deepest, S_OK},
        {"65 levels", tooDeep, E_FAIL},
        {"huge count, few bytes", {U32(0x7FFFFFFF) + Bytes(100, 0), {}}, E_FAIL},
        // Exactly as many bytes as one entry needs at least, but two announced.
        {"two entries in one's room", {U32(2) + U32(0) + Bytes(40, 0), {}}, E_FAIL},
        {"a nested count too large", {U32(1) + U32(1) + Text("x") + Bytes(32, 0) + U32(1000) + U32(0), U32(1) + Units(u"x")},
         E_FAIL},
        // Room for one entry by the count's measure, but its nested lists are cut.
        {"cut in an entry", {U32(1) + U32(10) + Text("xxxxxxxxxx") + Bytes(34, 0), U32(10) + Units(u"xxxxxxxxxx")},
         E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto element = MakeElement(NewPlugin());
        // Declared at the top level alone, so the stored entries further in are passed over. The
        // nesting limit therefore applies to parts that match nothing as well.
        auto n = Declare(element, NewParameter(u"n").get());
        EXPECT_EQ(ReadInto(element, ElementStream(c.list.main, c.list.side)), c.result);
        // Among these rows just the one with 64 levels succeeds and has names, so it is the one
        // that proves the outermost entry was matched.
        if (c.result == S_OK && !c.list.side.empty()) {
            EXPECT_TRUE(IsEqualGUID(IdOf(n), kStoredId));
        }
    }
}
