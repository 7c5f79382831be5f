// The temporary copy of a data item: a new data item of the same type, made through a stream, that
// holds what the original wrote, and nothing for objects that are no framework data.
#include "../dataelement/common.h"

using namespace dataelement;

namespace {

class TempCopyTest : public DataElementTest {
protected:
    void SetUp() override
    {
        DataElementTest::SetUp();
        setSerializes = reinterpret_cast<datakit::SetSerializesSerialFn>(GetProcAddress(module, "dkSetSerializesSerial"));
        ASSERT_NE(setSerializes, nullptr);
        setSerializes(TRUE);
    }
    void TearDown() override
    {
        if (setSerializes)
            setSerializes(FALSE);
        DataElementTest::TearDown();
    }
    datakit::SetSerializesSerialFn setSerializes = nullptr;
};

}  // namespace

TEST_F(TempCopyTest, TheCopyIsANewTemporaryDataHoldingTheOriginalsContents)
{
    const CtqComPtr<CvxwEData> original = Make(datakit::kTypePlain, u"Voltage");
    ASSERT_TRUE(original);
    const std::string originalTag = TagOf(original->GetUnknown());
    const std::string serial = originalTag.substr(originalTag.find('#') + 1);
    clearLog();
    const CtqComPtr<IvxwEData> copy = task->GetTempCopyOfData(AsEData(original.get()));
    ASSERT_TRUE(copy);
    const CtqComPtr<CvxwEData> made = CvxwEData::FromUnknown(copy.get());
    ASSERT_TRUE(made);
    EXPECT_NE(made.get(), original.get());
    EXPECT_TRUE(IsEqualGUID(made->GetTypeGuid(), datakit::kTypePlain));
    EXPECT_EQ(NameOf(made.get()), u"Temporary Data");
    // The copy's own object read the original's contents.
    const std::string copyTag = TagOf(made->GetUnknown());
    EXPECT_NE(copyTag, originalTag);
    const std::vector<std::string> log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(), copyTag + ":Read(" + serial + ")"), log.end());
    EXPECT_EQ(NameOf(original.get()), u"Voltage");
}

TEST_F(TempCopyTest, ObjectsThatAreNoFrameworkDataGiveNoCopy)
{
    EXPECT_FALSE(task->GetTempCopyOfData(nullptr));
    // An object without the data interface.
    const CtqComPtr<CTQComObject<TestBlock>> block = NewBlock(table);
    EXPECT_FALSE(task->GetTempCopyOfData(block->GetElementIdentity()));
}
