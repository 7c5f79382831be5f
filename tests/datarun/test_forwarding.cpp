// The forwarding rule as one table over the operations of the plug-in chains: a subclass that
// answers ends the asking, subclasses that pass leave it to the plug-in object, and a plug-in
// object without the chain gives the operation's own answer, with or without a subclass that
// answers first. The storage passes of a plug-in object without IvxwBase2 fall back to the first
// chain.
#include <functional>

#include "common.h"

using namespace datarun;

namespace {

constexpr HRESULT kSubclassAnswer = 0x0777;
constexpr HRESULT kPluginAnswer = 0x00A0;
constexpr GUID kSomeType = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

struct Row {
    const char* operation;
    // The chain the plug-in object is made to lack (1: the first chain, which it always has).
    int chain;
    HRESULT missing;
    std::function<HRESULT(CvxwEData* data, IvxwData* other)> call;
};

void DropChain(CvxwEData* data, int chain)
{
    switch (chain) {
    case 2: data->m_PluginData2 = nullptr; break;
    case 3: data->m_PluginData3 = nullptr; break;
    case 4: data->m_PluginData4 = nullptr; break;
    case 5: data->m_PluginData5 = nullptr; break;
    case 6: data->m_PluginData6 = nullptr; break;
    default: break;
    }
}

std::vector<Row> Rows()
{
    static void* out = nullptr;
    static const GUID type = kSomeType;
    static const vxwDataRecord record{};
    return {
        {"op7", 1, 0, [](CvxwEData* d, IvxwData*) { return d->DataOperation7(7, &out); }},
        {"op8", 1, 0, [](CvxwEData* d, IvxwData*) { return d->DataOperation8(nullptr, nullptr); }},
        {"op9", 1, 0, [](CvxwEData* d, IvxwData*) { return d->DataOperation9(&type, 9); }},
        {"op10", 1, 0, [](CvxwEData* d, IvxwData*) { return d->DataOperation10(10, 1, 2, -3, -4); }},
        {"op11", 1, 0, [](CvxwEData* d, IvxwData*) { return d->DataOperation11(&type, &record); }},
        {"op13", 1, 0, [](CvxwEData* d, IvxwData*) { return d->DataOperation13(13); }},
        {"Serialize", 1, 0, [](CvxwEData* d, IvxwData*) { return d->Serialize(nullptr, 0); }},
        {"PostLoadFromStorage", 1, 0, [](CvxwEData* d, IvxwData*) { return d->PostLoadFromStorage(nullptr); }},
        {"PostCommitToStorage", 1, 0,
         [](CvxwEData* d, IvxwData*) { return d->PostCommitToStorage(static_cast<void*>(nullptr)); }},
        {"Data2Operation4", 2, S_FALSE, [](CvxwEData* d, IvxwData*) { return d->Data2Operation4(); }},
        {"Accumulate", 2, E_FAIL, [](CvxwEData* d, IvxwData* other) { return d->Accumulate(nullptr, other, 3); }},
        {"Data4Operation1", 4, E_FAIL, [](CvxwEData* d, IvxwData*) { return d->Data4Operation1(&type, 1, &out); }},
        {"Data4Operation5", 4, S_OK, [](CvxwEData* d, IvxwData*) { return d->Data4Operation5(nullptr); }},
        {"PreExecute", 4, S_OK, [](CvxwEData* d, IvxwData*) { return d->PreExecute(0x20000); }},
        {"PostExecute", 4, S_OK,
         [](CvxwEData* d, IvxwData*) {
             d->m_PostExecuted = false;
             return d->PostExecute(0x20000);
         }},
        {"Data6Operation2", 6, kvxwDataNotHandled, [](CvxwEData* d, IvxwData*) { return d->Data6Operation2(); }},
    };
}

}  // namespace

TEST_F(RunTest, ForwardingRuleOverEveryForwardedOperation)
{
    CtqComPtr<CvxwEData> other = Free(u"Other");
    ASSERT_TRUE(other);
    CtqComPtr<IvxwData> otherData;
    other->GetUnknown()->QueryInterface(tq::uuidof<IvxwData>(), reinterpret_cast<void**>(&otherData));
    enum Case { kSubclassAnswers, kPluginAnswers, kPluginLacksChain, kSubclassAnswersWithoutChain };
    int made = 0;
    for (const Row& row : Rows()) {
        for (Case which : {kSubclassAnswers, kPluginAnswers, kPluginLacksChain, kSubclassAnswersWithoutChain}) {
            if (row.chain == 1 && (which == kPluginLacksChain || which == kSubclassAnswersWithoutChain))
                continue;
            SCOPED_TRACE(std::string(row.operation) + " case " + std::to_string(which));
            const std::string name = "Data" + std::to_string(made++);
            CtqComPtr<CvxwEData> data = Free(tq::wstring(name.begin(), name.end()));
            ASSERT_TRUE(data);
            ASSERT_EQ(data->m_Subclasses.size(), 2u);
            ClearAnswers();
            Answer(std::string("A:") + row.operation, kPluginAnswer);
            if (which == kSubclassAnswers || which == kSubclassAnswersWithoutChain)
                Answer(std::string("sub2:") + row.operation, kSubclassAnswer);
            if (which == kPluginLacksChain || which == kSubclassAnswersWithoutChain)
                DropChain(data, row.chain);
            Clear();
            const HRESULT hr = row.call(data, otherData);
            const std::string sub1 = std::string("sub1:") + row.operation;
            const std::string sub2 = std::string("sub2:") + row.operation;
            const std::string plugin = std::string("A:") + row.operation;
            switch (which) {
            case kSubclassAnswers:
            case kSubclassAnswersWithoutChain:
                EXPECT_EQ(hr, kSubclassAnswer);
                EXPECT_EQ(Asked(data), (std::vector<std::string>{sub1, sub2}));
                break;
            case kPluginAnswers:
                EXPECT_EQ(hr, kPluginAnswer);
                EXPECT_EQ(Asked(data), (std::vector<std::string>{sub1, sub2, plugin}));
                break;
            case kPluginLacksChain:
                EXPECT_EQ(hr, row.missing);
                EXPECT_EQ(Asked(data), (std::vector<std::string>{sub1, sub2}));
                break;
            }
        }
    }
    ClearAnswers();
}

TEST_F(RunTest, FirstOperationOfTheFourthChainWithoutItFallsBackOrRefuses)
{
    CtqComPtr<CvxwEData> data = Free(u"Data");
    ASSERT_TRUE(data);
    void* out = reinterpret_cast<void*>(0x1);
    Clear();
    EXPECT_EQ(data->Data4Operation1(&kSomeType, 1, nullptr), E_POINTER);
    EXPECT_TRUE(Asked(data).empty());
    data->m_PluginData4 = nullptr;
    Answer("A:op7", kPluginAnswer);
    Clear();
    EXPECT_EQ(data->Data4Operation1(&GUID_NULL, 1, &out), kPluginAnswer);
    EXPECT_EQ(Asked(data), (std::vector<std::string>{"sub1:Data4Operation1", "sub2:Data4Operation1", "sub1:op7",
                                                      "sub2:op7", "A:op7"}));
    Clear();
    EXPECT_EQ(data->Data4Operation1(&kSomeType, 1, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    ClearAnswers();
}

TEST_F(RunTest, InitNewAnswersWithTheLastOperationOfTheSixthChain)
{
    CtqComPtr<CvxwEData> data = Free(u"Data");
    ASSERT_TRUE(data);
    Answer("sub1:InitNew", kSubclassAnswer);
    Answer("A:Data6Operation2", kPluginAnswer);
    Clear();
    EXPECT_EQ(data->InitNew(), kPluginAnswer);
    EXPECT_EQ(Asked(data), (std::vector<std::string>{"sub1:InitNew", "sub1:Data6Operation2", "sub2:Data6Operation2",
                                                      "A:Data6Operation2"}));
    ClearAnswers();
}

TEST_F(RunTest, StoragePassesWithoutBaseTwoUseTheFirstChain)
{
    CtqComPtr<CvxwEData> data = Free(u"Data");
    ASSERT_TRUE(data);
    Answer("A:PostLoadFromStorage", kPluginAnswer);
    Answer("A:PostCommitToStorage", kPluginAnswer);
    Clear();
    // Pass 0 asks the plug-in's post-load directly, other passes nobody; the subclasses have no
    // IvxwBase2 to be asked.
    EXPECT_EQ(data->PostLoadFromStorage2(0, nullptr, 0), kPluginAnswer);
    EXPECT_EQ(data->PostLoadFromStorage2(1, nullptr, 0), S_OK);
    EXPECT_EQ(data->PostCommitToStorage(nullptr, 5), kPluginAnswer);
    EXPECT_EQ(Asked(data), (std::vector<std::string>{"A:PostLoadFromStorage", "A:PostCommitToStorage"}));
    ClearAnswers();
}
