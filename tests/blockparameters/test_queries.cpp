// What plug-ins, containers and views ask a block: its inputs by name and index, its outputs by
// key (into grouped data), its update rate, its message and the objects attached to it.
#include "common.h"

using namespace blockparameters;

namespace {

class BlockQueries : public ParameterTest {
protected:
    // Inputs declared with their labels, tips and data-group flags.
    struct Input {
        CvxwEData* data;
        const char16_t* label;
        const char16_t* tip;
        bool ignoresGroups;
        GUID enumType;
    };
    // Each call declares the complete list anew, and what an earlier call declared is replaced. An
    // entry with null data still takes up a slot and counts as an input.
    static void DeclareInputs(CvxwEBlock* block, const std::vector<Input>& inputs)
    {
        block->BeginUpdateInUseData();
        for (const Input& in : inputs)
            block->DataIsInput(in.data, in.enumType, in.ignoresGroups, 0, nullptr, false, in.tip, in.label, -1);
        block->EndUpdateInUseData(true);
    }
};

// Two made-up types that differ from each other and from the type of the kit's data.
constexpr GUID kEnumA = {0xE1, 0x1, 0x1, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr GUID kEnumB = {0xE2, 0x2, 0x2, {2, 2, 2, 2, 2, 2, 2, 2}};

TEST_F(BlockQueries, InputsAnswerByNameAndIndex)
{
    CvxwEBlock* producer = Append();
    CvxwEBlock* block = Append();
    CvxwEData* x = Output(producer, u"X");
    CvxwEData* y = Output(producer, u"Y");
    ASSERT_TRUE(x && y);
    // The slots are 0 Left, 1 Empty, 2 Right and 3 Left again, so index 4 is the first one out of
    // range in the checks below.
    DeclareInputs(block, {{x, u"Left", u"left tip", false, kEnumA},
                          {nullptr, u"Empty", u"", true, kEnumB},
                          {y, u"Right", u"right tip", true, kEnumB},
                          {x, u"Left", u"again", false, kEnumA}});

    IvxwEData* found = nullptr;
    ASSERT_EQ(block->FindInputDataByName(u"Right", &found), S_OK);
    EXPECT_EQ(Framework(found), y);
    // A successful lookup hands out a reference that the caller has to release.
    found->Release();
    // The first record of a name; a slot without data answers S_OK and null.
    ASSERT_EQ(block->FindInputDataByName(u"Left", &found), S_OK);
    EXPECT_EQ(Framework(found), x);
    found->Release();
    // A pointer that is neither null nor valid shows that the call itself writes the null. The
    // result code then separates the two cases: S_OK for a slot that exists but is empty, S_FALSE
    // for a name that no slot has.
    found = reinterpret_cast<IvxwEData*>(0x1);
    EXPECT_EQ(block->FindInputDataByName(u"Empty", &found), S_OK);
    EXPECT_EQ(found, nullptr);
    found = reinterpret_cast<IvxwEData*>(0x1);
    EXPECT_EQ(block->FindInputDataByName(u"Nowhere", &found), S_FALSE);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(block->FindInputDataByName(nullptr, &found), S_FALSE);

    // Data groups: the input's own flag comes first, then the block type's answer.
    EXPECT_EQ(block->DoesInputSupportDataGroups(0), S_OK);
    EXPECT_EQ(block->DoesInputSupportDataGroups(1), S_FALSE);
    EXPECT_EQ(block->DoesInputSupportDataGroups(2), S_FALSE);
    EXPECT_EQ(block->DoesInputSupportDataGroups(4), E_FAIL);

    GUID type = kEnumA;
    EXPECT_EQ(block->GetBlockInputEnumType(2, &type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type, kEnumB));
    // The variable still holds the type of slot 2 from the call before, so a null GUID here proves
    // that a failing call clears it.
    EXPECT_EQ(block->GetBlockInputEnumType(4, &type), E_FAIL);
    EXPECT_TRUE(IsEqualGUID(type, GUID_NULL));
    BSTR tip = nullptr;
    EXPECT_EQ(block->GetBlockInputTipDescription(0, &tip), S_OK);
    EXPECT_EQ(tq::wstring(tip, SysStringLen(tip)), u"left tip");
    SysFreeString(tip);
    tip = SysAllocString(u"stale");
    // The call overwrites the out pointer without freeing what it held, so a second pointer keeps
    // the old string for the release below.
    BSTR stale = tip;
    EXPECT_EQ(block->GetBlockInputTipDescription(4, &tip), E_FAIL);
    EXPECT_EQ(tip, nullptr);
    SysFreeString(stale);
}

// The search makes two passes: first the keys of all outputs, and only then the data inside
// groups, going down through groups within groups.
TEST_F(BlockQueries, OutputKeysAreSearchedBeforeGroupedDataAtAnyDepth)
{
    CvxwEBlock* block = Append();
    CvxwEData* plain = Output(block, u"Plain");
    CvxwEData* group = Output(block, u"Group");
    ASSERT_TRUE(plain && group);
    CtqComPtr<CvxwEData> member = Free(u"Member", u"member");
    CtqComPtr<CvxwEData> deep = Free(u"Deep", u"deep");
    // A grouped data with the key of a later output: the output wins.
    CtqComPtr<CvxwEData> shadow = Free(u"Shadow", u"key:Late");
    ASSERT_TRUE(member && deep && shadow);
    // Group holds Shadow and Member, and Member holds Deep, so Deep is found two levels down.
    Group(group, shadow);
    Group(group, member);
    Group(member, deep);
    // Added after Group on purpose. A single walk in output order would enter Group first and
    // return Shadow for this key; the outputs must all be tried before any group is opened.
    CvxwEData* late = Output(block, u"Late");
    ASSERT_TRUE(late);

    const auto find = [&](const char16_t* key) -> CvxwEData* {
        // The marker must be replaced on a miss as well, because the result code is checked
        // against whether the pointer is null.
        IvxwEData* out = reinterpret_cast<IvxwEData*>(0x1);
        const HRESULT hr = block->FindOutputDataByKey(key, &out);
        EXPECT_EQ(hr, out ? S_OK : S_FALSE) << tq::ToUtf8(key ? key : u"(null)");
        CvxwEData* data = out ? Framework(out) : nullptr;
        if (out)
            out->Release();
        return data;
    };
    EXPECT_EQ(find(u"key:Plain"), plain);
    EXPECT_EQ(find(u"key:Late"), late);
    EXPECT_EQ(find(u"member"), member.get());
    EXPECT_EQ(find(u"deep"), deep.get());
    EXPECT_EQ(find(u"absent"), nullptr);
    // A null key is an ordinary miss.
    EXPECT_EQ(find(nullptr), nullptr);
}

// Everything an enumerator hands out, in order.
std::vector<CvxwEData*> Drain(IvxwEnumData* enumerator)
{
    std::vector<CvxwEData*> out;
    for (;;) {
        IvxwEData* next = nullptr;
        ULONG fetched = 0;
        // The end is told by the result and the fetched count, not by a null element, so an empty
        // input slot wouldn't cut the list short.
        if (enumerator->Next(1, &next, &fetched) != S_OK || fetched != 1)
            break;
        // The pointer is kept only for comparing. The reference is released just below, and the
        // blocks still hold the data.
        out.push_back(next ? CvxwEData::FromUnknown(next).get() : nullptr);
        if (next)
            next->Release();
    }
    return out;
}

TEST_F(BlockQueries, EnumeratorsListTheOutputsAndRefuseAnInputOutOfRange)
{
    CvxwEBlock* producer = Append();
    CvxwEBlock* block = Append();
    CvxwEData* a = Output(block, u"A");
    CvxwEData* b = Output(block, u"B");
    CvxwEData* fed = Output(producer, u"Fed");
    ASSERT_TRUE(a && b && fed);
    DeclareInputs(block, {{fed, u"In", u"tip", false, GUID_NULL}});

    CtqComPtr<IvxwEnumData> outputs;
    ASSERT_EQ(block->EnumOutputData(nullptr, &outputs), S_OK);
    ASSERT_TRUE(outputs);
    // The outputs come in the order in which they were made.
    EXPECT_EQ(Drain(outputs), (std::vector<CvxwEData*>{a, b}));
    CtqComPtr<IvxwEnumData> inputs;
    ASSERT_EQ(block->EnumInputData(nullptr, &inputs), S_OK);
    ASSERT_TRUE(inputs);
    EXPECT_EQ(Drain(inputs), (std::vector<CvxwEData*>{fed}));

    IvxwEnumData* none = reinterpret_cast<IvxwEnumData*>(0x1);
    // The block has one input, so index 1 equals the count and is already out of range. The
    // failing call also clears the out pointer.
    EXPECT_EQ(block->GetInputDataEnumerator(1, nullptr, &none), E_FAIL);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(block->EnumOutputData(nullptr, nullptr), E_POINTER);
}

// The result code tells whether there is a limit: S_OK for a rate above zero, S_FALSE otherwise. A
// new block starts at zero, and the out pointer may be null.
TEST_F(BlockQueries, TheUpdateRateIsUnlimitedAtZeroAndBelow)
{
    CvxwEBlock* block = Append();
    double rate = -7.0;
    EXPECT_EQ(block->GetUpdateRate(&rate), S_FALSE);
    EXPECT_EQ(rate, 0.0);
    EXPECT_EQ(block->GetUpdateRate(nullptr), S_FALSE);
    const struct {
        double set;
        HRESULT answer;
    } cases[] = {{2.5, S_OK}, {0.0, S_FALSE}, {-1.0, S_FALSE}, {1e-9, S_OK}};
    // The rate comes back exactly as it was set, even when it means no limit: -1.0 is answered
    // with S_FALSE and still reads -1.0. The smallest case, 1e-9, is above zero and so counts as a
    // limit.
    for (const auto& test : cases) {
        EXPECT_EQ(block->SetUpdateRate(test.set), S_OK);
        EXPECT_EQ(block->GetUpdateRate(&rate), test.answer) << test.set;
        EXPECT_EQ(rate, test.set);
    }
}

TEST_F(BlockQueries, TheBlockMessageIsStoredAnnouncedAndCleared)
{
    CvxwEBlock* block = Append();
    vxwMsgInfo out{};
    out.cbSize = sizeof out;
    EXPECT_EQ(block->GetBlockMessage(&out, nullptr), S_FALSE);

    // A short record: no caption, kind 1, whatever lies beyond its size.
    struct {
        vxwMsgInfo record;
    } given{};
    // The size ends the record just before the caption. The caption and the severity of 2 are
    // filled in but lie beyond it, so the block must ignore them; the stored message has no
    // caption and a severity of 1.
    given.record.cbSize = offsetof(vxwMsgInfo, caption);
    given.record.kind = 17;
    given.record.message = SysAllocString(u"too hot");
    given.record.context = 5;
    given.record.caption = SysAllocString(u"never read");
    given.record.severity = 2;
    listener.Clear();
    block->SetBlockMessage(&given.record, TRUE);
    // The caller frees its strings right after the call. The message read back below is still
    // whole, so the block must have made its own copy.
    SysFreeString(given.record.message);
    SysFreeString(given.record.caption);

    BOOL flag = FALSE;
    out.caption = nullptr;
    ASSERT_EQ(block->GetBlockMessage(&out, &flag), S_OK);
    EXPECT_EQ(flag, TRUE);
    EXPECT_EQ(out.kind, 17u);
    EXPECT_EQ(tq::wstring(out.message), u"too hot");
    EXPECT_EQ(out.context, 5u);
    EXPECT_EQ(out.caption, nullptr);
    EXPECT_EQ(out.severity, 1u);
    // The message handed out is a copy that belongs to the caller.
    SysFreeString(out.message);
    // Null out pointers are skipped.
    EXPECT_EQ(block->GetBlockMessage(nullptr, nullptr), S_OK);

    // The hint carries the message, the flag and the block.
    const auto hints = listener.Hints();
    ASSERT_FALSE(hints.empty());
    const auto& hint = hints.back();
    EXPECT_EQ(hint->m_MessageSource.get(), block->GetElementIdentity());
    EXPECT_EQ(tq::wstring(hint->m_Message.message), u"too hot");
    EXPECT_EQ(hint->m_MessageData, 1u);

    listener.Clear();
    // Clearing is announced too. The hint still names the block but carries a null message, so a
    // listener knows whose message has gone.
    block->ClearBlockMessage();
    EXPECT_EQ(block->GetBlockMessage(&out, &flag), S_FALSE);
    const auto cleared = listener.Hints();
    ASSERT_FALSE(cleared.empty());
    EXPECT_EQ(cleared.back()->m_MessageSource.get(), block->GetElementIdentity());
    EXPECT_EQ(cleared.back()->m_Message.message, nullptr);
}

// A plain object to attach, answering two interfaces with one identity.
class Attached : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwPendingWaitRequest {
public:
    TQ_BEGIN_INTERFACE_MAP(Attached)
        TQ_INTERFACE_ENTRY(IvxwPendingWaitRequest)
    TQ_END_INTERFACE_MAP()
    STDMETHOD(Complete)(ULONG) override { return S_OK; }
};

// Attaching and detaching compare the object's IUnknown identity, not the pointer passed in. The
// same object given through another interface is therefore recognised, and a repeat is answered
// with S_FALSE and not as an error.
TEST_F(BlockQueries, AnObjectIsAttachedOnceByItsIdentity)
{
    CvxwEBlock* block = Append();
    CtqComPtr<CTQComObject<Attached>> object, other;
    object.Attach(tqCreateObject<Attached>());
    other.Attach(tqCreateObject<Attached>());
    IvxwPendingWaitRequest* asRequest = object.get();

    EXPECT_EQ(block->AttachObject(object->GetUnknown()), S_OK);
    EXPECT_EQ(block->AttachObject(object->GetUnknown()), S_FALSE);
    EXPECT_EQ(block->AttachObject(asRequest), S_FALSE);
    EXPECT_EQ(block->AttachObject(other->GetUnknown()), S_OK);
    EXPECT_EQ(block->AttachObject(nullptr), E_POINTER);

    IUnknown** array = nullptr;
    ULONG count = 0;
    ASSERT_EQ(block->GetAttachedObjects(&array, &count), S_OK);
    std::vector<CtqComPtr<IUnknown>> held = elementbase::TakeArray(array, count);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_TRUE(std::count(held.begin(), held.end(), CtqComPtr<IUnknown>(object->GetUnknown())) == 1);
    // The array's references are dropped here, or they would distort the reference count checked
    // at the end.
    held.clear();

    // Attached through its IUnknown and detached through the other interface, the object is still
    // found. The second attempt has nothing left to remove.
    EXPECT_EQ(block->DetachObject(asRequest), S_OK);
    EXPECT_EQ(block->DetachObject(object->GetUnknown()), S_FALSE);
    EXPECT_EQ(block->DetachObject(other->GetUnknown()), S_OK);
    // With nothing attached the call still succeeds, and it overwrites the marker with null.
    array = reinterpret_cast<IUnknown**>(0x1);
    ASSERT_EQ(block->GetAttachedObjects(&array, &count), S_OK);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0u);
    // The block's references are gone with the entries.
    EXPECT_EQ(object->GetUnknown()->AddRef(), 2u);
    object->GetUnknown()->Release();
}

}  // namespace

// Data fits when at least one slot is empty and that slot's declared type accepts it. Filled slots
// are not considered, whatever their type.
TEST_F(BlockQueries, AMissingInputIsReplacedOnlyByDataOfAFittingType)
{
    CvxwEBlock* producer = Append();
    CvxwEBlock* block = Append();
    CvxwEData* x = Output(producer, u"X");
    ASSERT_TRUE(x);
    // Every slot holds data: nothing is missing.
    DeclareInputs(block, {{x, u"In", u"", false, kEnumA}});
    EXPECT_FALSE(block->DoesDataSatisfyMissingInputs(x));

    // An empty slot of an unrelated type does not take it; one of the data's own registered type,
    // or one that takes any type, does.
    DeclareInputs(block, {{x, u"In", u"", false, kEnumA}, {nullptr, u"Empty", u"", false, kEnumB}});
    EXPECT_FALSE(block->DoesDataSatisfyMissingInputs(x));
    DeclareInputs(block, {{x, u"In", u"", false, kEnumA}, {nullptr, u"Empty", u"", false, datakit::kTypeA}});
    EXPECT_TRUE(block->DoesDataSatisfyMissingInputs(x));
    // A null GUID as the slot's type means that any data is accepted.
    DeclareInputs(block, {{nullptr, u"Any", u"", false, GUID_NULL}});
    EXPECT_TRUE(block->DoesDataSatisfyMissingInputs(x));
    EXPECT_FALSE(block->DoesDataSatisfyMissingInputs(nullptr));

    // The tip at the input count is out of range.
    BSTR tip = reinterpret_cast<BSTR>(0x1);
    // The last declaration left one input, so index 1 equals the count and is refused, and the
    // marker is replaced by null.
    EXPECT_EQ(block->GetBlockInputTipDescription(1, &tip), E_FAIL);
    EXPECT_EQ(tip, nullptr);
}
