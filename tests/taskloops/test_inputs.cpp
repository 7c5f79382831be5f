// The edit of the external inputs through the task interface (who may end it, the operations that
// run inside one), the data lookup of a block modification and of the block being inserted, and
// the input values applied to the external inputs of their name, over the data types of the
// data-element tests' module.
#include <algorithm>
#include <thread>

#include "../dataelement/common.h"

using namespace dataelement;

namespace {

constexpr HRESULT kLockNotObtained = static_cast<HRESULT>(0x80040101);

class InputTest : public DataElementTest {
protected:
    bool Enter() { return task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false); }
    void Exit() { task->DoModifyExit(0, 0, true); }
    IvxwTask12* Chain() { return task->GetTaskInterface(); }
    // A new external input through the task interface, with its display name when given.
    CtqComPtr<CvxwEData> Create(const char16_t* name, const char16_t* displayName = nullptr, IvxwEData* source = nullptr,
                                const GUID& type = datakit::kTypePlain)
    {
        BSTR text = SysAllocString(name);
        BSTR shown = displayName ? SysAllocString(displayName) : nullptr;
        IvxwEData* made = nullptr;
        EXPECT_EQ(Chain()->CreateExternalInput2(&type, text, shown, source, &made), S_OK);
        SysFreeString(text);
        SysFreeString(shown);
        CtqComPtr<IvxwEData> held;
        held.Attach(made);
        return CvxwEData::FromUnknown(held.get());
    }
    bool Listed(CvxwEData* data)
    {
        const auto inputs = task->GetExternalInputs();
        return std::any_of(inputs.begin(), inputs.end(), [&](const CtqComPtr<CvxwEData>& input) { return input.get() == data; });
    }
    void Store(const tq::wstring& name, LONG value)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = value;
        CtqSingleLock lock(task->m_ExternalInputLock);
        task->m_InputValues[name] = v;
    }
    // The value operations the module's data objects were asked, "Plain:SetValue(...)".
    std::vector<std::string> ValueCalls()
    {
        std::vector<std::string> out;
        for (const std::string& line : Operations())
            if (line.find("Value") != std::string::npos)
                out.push_back(line);
        return out;
    }
};

TEST_F(InputTest, OnlyTheThreadThatBeganTheEditEndsIt)
{
    EXPECT_EQ(Chain()->EndEditExternalInputs(), kLockNotObtained);
    ASSERT_EQ(Chain()->BeginEditExternalInputs(), S_OK);
    EXPECT_EQ(Chain()->BeginEditExternalInputs(), kLockNotObtained);
    HRESULT fromOther = S_OK;
    bool otherGotLock = true;
    std::thread other([&] {
        fromOther = Chain()->EndEditExternalInputs();
        otherGotLock = task->DoModifyEnter(false, false, 0, false, false, false, 0, false);
        if (otherGotLock)
            task->DoModifyExit(0, 0, false);
    });
    other.join();
    EXPECT_EQ(fromOther, kLockNotObtained);
    EXPECT_FALSE(otherGotLock);
    // The lock is still this thread's, counted once.
    EXPECT_TRUE(task->IsLocked());
    EXPECT_EQ(Chain()->EndEditExternalInputs(), S_OK);
    EXPECT_FALSE(task->IsLocked());
    EXPECT_EQ(Chain()->EndEditExternalInputs(), kLockNotObtained);
    EXPECT_FALSE(task->IsLocked());
}

TEST_F(InputTest, TheInputOperationsRunInTheirOwnEditOrInTheOpenOne)
{
    // Outside an edit each operation begins and ends one of its own.
    const CtqComPtr<CvxwEData> input = Create(u"In", u"Shown");
    ASSERT_TRUE(input);
    EXPECT_FALSE(task->IsLocked());
    EXPECT_TRUE(Listed(input.get()));
    EXPECT_EQ(input->GetDisplayName(), u"Shown");

    // Inside an open edit they work in it and leave it open.
    ASSERT_EQ(Chain()->BeginEditExternalInputs(), S_OK);
    IvxwEData* replacement = nullptr;
    BSTR unknown = SysAllocString(reinterpret_cast<const OLECHAR*>(u"Nobody"));
    EXPECT_EQ(Chain()->ReplaceExternalInputByName(unknown, &datakit::kTypePlain, &replacement), S_OK);
    SysFreeString(unknown);
    EXPECT_EQ(replacement, nullptr);
    BSTR own = SysAllocString(reinterpret_cast<const OLECHAR*>(u"In"));
    EXPECT_EQ(Chain()->ReplaceExternalInputByName(own, &datakit::kTypePlain, &replacement), S_OK);
    SysFreeString(own);
    CtqComPtr<IvxwEData> held;
    held.Attach(replacement);
    const CtqComPtr<CvxwEData> made = CvxwEData::FromUnknown(held.get());
    ASSERT_TRUE(made);
    EXPECT_FALSE(Listed(input.get()));
    EXPECT_TRUE(Listed(made.get()));
    EXPECT_EQ(made->GetDisplayName(), u"Shown");
    EXPECT_EQ(Chain()->DeleteExternalInput(held.get()), S_OK);
    EXPECT_FALSE(Listed(made.get()));
    EXPECT_TRUE(task->IsLocked());
    EXPECT_EQ(Chain()->EndEditExternalInputs(), S_OK);
    EXPECT_FALSE(task->IsLocked());
}

TEST_F(InputTest, ASourceGivesItsValueAndIsNoExternalInput)
{
    const CtqComPtr<CvxwEData> source = Create(u"Source", nullptr, nullptr, datakit::kTypeA);
    ASSERT_TRUE(source);
    clearLog();
    const CtqComPtr<CvxwEData> copy =
        Create(u"Copy", nullptr, static_cast<IvxwEData*>(source.get()), datakit::kTypeA);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(Listed(copy.get()));
    const auto operations = Operations();
    EXPECT_NE(std::find(operations.begin(), operations.end(), "A:CopyFrom"), operations.end());
}

TEST_F(InputTest, StoredValuesReachTheInputsOfTheirDisplayName)
{
    Store(u"Shown", 42);
    clearLog();
    // A new input takes the value stored under its display name.
    const CtqComPtr<CvxwEData> shown = Create(u"In", u"Shown");
    const CtqComPtr<CvxwEData> plain = Create(u"Shown");
    ASSERT_TRUE(shown && plain);
    EXPECT_EQ(ValueCalls(), std::vector<std::string>(3, "Plain:SetValue(3,0,42)"));

    struct Case {
        const char16_t* name;
        bool reset;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {u"Shown", false, {"Plain:SetValue(3,0,42)", "Plain:SetValue(3,0,42)"}},
        {u"In", false, {}},  // the name of an input with a display name does not match
        {u"Missing", true, {}},
    };
    for (const Case& c : cases) {
        clearLog();
        task->ApplyInputValue(c.name, c.reset);
        EXPECT_EQ(ValueCalls(), c.calls) << tq::ToUtf8(c.name);
        EXPECT_FALSE(task->IsLocked());
    }
    // Deleting an input drops the value stored under its name: the other input is reset.
    ASSERT_TRUE(Enter());
    EXPECT_EQ(task->DoDeleteExternalInputData(plain.get()), S_OK);
    Exit();
    clearLog();
    task->ApplyInputValue(u"Shown", true);
    EXPECT_EQ(ValueCalls(), (std::vector<std::string>{"Plain:ResetValue"}));
}

TEST_F(InputTest, TheLookupAnswersTheModifiedBlocksCountThenTheInsertedBlocksListThenTheMap)
{
    const auto block = NewBlock(table);
    IUnknown* identity = block->GetElementIdentity();
    const CtqComPtr<CvxwEData> given = Make(datakit::kTypePlain, u"Given");
    const CtqComPtr<CvxwEData> listed = Make(datakit::kTypePlain, u"Listed");
    const CtqComPtr<CvxwEData> key = Make(datakit::kTypePlain, u"Key");
    const CtqComPtr<CvxwEData> mapped = Make(datakit::kTypePlain, u"Mapped");
    ASSERT_TRUE(given && listed && key && mapped);
    task->AddDataCache(key->GetElementIdentity(), mapped->GetElementIdentity());

    // The block has asked for no data yet: count 0.
    task->SetDataLookupCache(identity, 0, given->GetElementIdentity());
    EXPECT_TRUE(tqIsSameComObject(task->LookupDataCache(identity, key->GetElementIdentity()).get(), given->GetElementIdentity()));
    task->SetDataLookupCache(identity, 1, given->GetElementIdentity());
    EXPECT_TRUE(tqIsSameComObject(task->LookupDataCache(identity, key->GetElementIdentity()).get(), mapped->GetElementIdentity()));
    task->SetDataLookupCache(nullptr, 0, nullptr);

    task->m_BlockBeingInserted = AsBlock(block.get());
    task->m_InsertionDataList.push_back(listed);
    EXPECT_TRUE(tqIsSameComObject(task->LookupDataCache(identity, key->GetElementIdentity()).get(), listed->GetElementIdentity()));
    task->m_InsertionDataList.clear();
    EXPECT_TRUE(tqIsSameComObject(task->LookupDataCache(identity, key->GetElementIdentity()).get(), mapped->GetElementIdentity()));
    task->m_BlockBeingInserted = nullptr;
    EXPECT_FALSE(task->LookupDataCache(identity, given->GetElementIdentity()));
    EXPECT_FALSE(task->LookupDataCache(nullptr, nullptr));
    task->m_ReplacementDataMap.clear();
}

}  // namespace
