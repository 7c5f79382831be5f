// Input values stored and read back through the task interface, the external-input operations on
// items that are no external inputs, the reorder of the external inputs, and the stored values a
// load applies to the inputs it reads.
#include "common.h"

namespace taskdata {
namespace {

using Lines = std::vector<std::string>;

// The variant owns a newly allocated BSTR, so whoever receives it has to release it with
// VariantClear.
VARIANT Value(const char16_t* text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

VARIANT Value(LONG number)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = number;
    return v;
}

// Uses the BSTR's stored length, not a terminator. A type it does not handle shows as its number,
// so an empty variant gives "vt 0", and a mismatch stays readable in the test output.
std::string TextOf(const VARIANT& v)
{
    if (v.vt == VT_I4)
        return std::to_string(v.lVal);
    if (v.vt == VT_BSTR && v.bstrVal)
        return tq::ToUtf8(tq::wstring(v.bstrVal, SysStringLen(v.bstrVal)));
    return "vt " + std::to_string(v.vt);
}

class InputTest : public TaskDataTest {
protected:
    Lines InputOrder()
    {
        Lines out;
        for (const tq::wstring& name : InputNames())
            out.push_back(tq::ToUtf8(name));
        return out;
    }
    // Null items are passed on as null entries, so a test can put gaps in the array. An empty list
    // becomes a call with count 0.
    HRESULT Reorder(std::vector<CvxwEData*> items)
    {
        std::vector<IvxwEData*> array;
        for (CvxwEData* item : items)
            array.push_back(item ? AsEData(item) : nullptr);
        return Chain()->ReorderExternalInputs(array.data(), static_cast<ULONG>(array.size()));
    }
};

TEST_F(InputTest, ASetValueIsTheTasksOwnCopyReplacedByTheNext)
{
    ASSERT_TRUE(Input(u"In"));
    clearLog();
    // The first number in the applied text is the variant type: 8 is VT_BSTR and 3 is VT_I4. The
    // log does not show the text of a string, so the first two rows look alike there and only the
    // value read back tells them apart.
    const struct {
        VARIANT value;
        const char* readBack;
        const char* applied;
    } rows[] = {
        {Value(u"first"), "first", "Plain:SetValue(8,0)"},
        {Value(u"second"), "second", "Plain:SetValue(8,0)"},
        {Value(42), "42", "Plain:SetValue(3,0,42)"},
    };
    Lines applied;
    for (const auto& row : rows) {
        // A plain struct copy that shares its BSTR with the row. Clearing it frees the row's
        // string too, so the row's value must not be used afterwards.
        VARIANT given = row.value;
        EXPECT_EQ(Chain()->SetInputValue(Text(u"In"), &given), S_OK) << row.readBack;
        // The caller's value goes; the stored one stays valid.
        VariantClear(&given);
        // The caller's variant holds a text of its own, which the copy replaces.
        VARIANT out = Value(u"stale");
        EXPECT_EQ(Chain()->GetInputValue(Text(u"In"), &out), S_OK);
        EXPECT_EQ(TextOf(out), row.readBack);
        VariantClear(&out);
        applied.push_back(row.applied);
        EXPECT_FALSE(task->IsLocked());
    }
    // Exactly one entry per SetInputValue: reading a value back asks the data object for no value
    // operation.
    EXPECT_EQ(ValueCalls(), applied);

    // A name without a value leaves the caller's variant as it was.
    VARIANT out = Value(7);
    EXPECT_EQ(Chain()->GetInputValue(Text(u"Nobody"), &out), E_FAIL);
    EXPECT_EQ(TextOf(out), "7");
}

TEST_F(InputTest, OperationsOnItemsThatAreNoExternalInputsChangeNothing)
{
    const CtqComPtr<CvxwEData> x = Input(u"x");
    ASSERT_TRUE(x);
    const GUID type = datakit::kTypePlain;
    // An unknown name is not an error for the replace by name, which answers S_OK and does
    // nothing, while an item that is no external input gives E_INVALIDARG.
    const struct {
        const char* what;
        std::function<HRESULT(IvxwEData**)> call;
        HRESULT result;
    } rows[] = {
        {"replace an unknown name",
         [&](IvxwEData** out) { return Chain()->ReplaceExternalInputByName(Text(u"nobody"), &type, out); }, S_OK},
        {"replace a block's output", [&](IvxwEData** out) { return Chain()->ReplaceExternalInput(AsEData(a), &type, out); },
         E_INVALIDARG},
        {"delete a block's output", [&](IvxwEData**) { return Chain()->DeleteExternalInput(AsEData(a)); }, E_INVALIDARG},
    };
    for (const auto& row : rows) {
        // The undo stack must not grow, so an operation that changed nothing leaves no step to
        // undo.
        const size_t entries = Entries();
        IvxwEData* out = reinterpret_cast<IvxwEData*>(1);
        EXPECT_EQ(row.call(&out), row.result) << row.what;
        // The output may be cleared or left as it was, but no item may be handed out.
        EXPECT_TRUE(out == nullptr || out == reinterpret_cast<IvxwEData*>(1)) << row.what;
        EXPECT_EQ(InputOrder(), Lines{"x"}) << row.what;
        EXPECT_EQ(Entries(), entries) << row.what;
        EXPECT_FALSE(task->IsExternalInputData(a->GetElementIdentity())) << row.what;
        EXPECT_FALSE(task->IsLocked()) << row.what;
    }
}

TEST_F(InputTest, ReorderPutsTheNamedInputsFirstEachOnceAndTheOthersInTheirOrder)
{
    const CtqComPtr<CvxwEData> x = Input(u"x"), y = Input(u"y"), z = Input(u"z");
    ASSERT_TRUE(x && y && z);
    // For y, y, x, y the first mention of each counts, giving y, x, and the unnamed z follows. In
    // the third row a and the null are skipped, so z leads and x and y keep their order.
    const struct {
        const char* what;
        std::vector<CvxwEData*> given;
        Lines order;
    } rows[] = {
        {"two named", {z.get(), x.get()}, {"z", "x", "y"}},
        {"one named twice", {y.get(), y.get(), x.get(), y.get()}, {"y", "x", "z"}},
        {"a block's output and a null among them", {a, nullptr, z.get()}, {"z", "x", "y"}},
        {"none named", {}, {"x", "y", "z"}},
    };
    for (const auto& row : rows) {
        // Each row changes the order for good, and unnamed inputs keep their current order, so
        // every row has to start again from x, y, z.
        ASSERT_EQ(Reorder({x.get(), y.get(), z.get()}), S_OK);
        EXPECT_EQ(Reorder(row.given), S_OK) << row.what;
        EXPECT_EQ(InputOrder(), row.order) << row.what;
    }
    EXPECT_FALSE(task->IsLocked());
}

TEST_F(InputTest, ALoadGivesTheReadInputsTheValuesStoredUnderTheirNames)
{
    ASSERT_TRUE(Input(u"In") && Input(u"Other"));
    VARIANT value = Value(42);
    ASSERT_EQ(Chain()->SetInputValue(Text(u"In"), &value), S_OK);
    ASSERT_TRUE(Enter());
    const CtqComPtr<CtqMemoryStream> saved = Saved();
    // Cleared after the value was set and the task saved, so the log holds only what the load asks
    // of the inputs it reads.
    clearLog();
    ASSERT_EQ(Load(saved), S_OK);
    Exit();
    EXPECT_EQ(InputOrder(), (Lines{"In", "Other"}));
    // The input with a stored value takes it, the other is reset.
    EXPECT_EQ(ValueCalls(), (Lines{"Plain:SetValue(3,0,42)", "Plain:ResetValue"}));
    // The stored value is still there after the load has applied it.
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(Chain()->GetInputValue(Text(u"In"), &out), S_OK);
    EXPECT_EQ(TextOf(out), "42");
}

}  // namespace
}  // namespace taskdata
