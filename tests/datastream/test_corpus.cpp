// The data-stream reader's fuzz corpus, replayed in every build, and cut and changed forms of a
// written data: no crash, no leak, no read outside the input.
#include <fstream>

#include "common.h"
#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
void RegisterFuzzDataTypes();

using namespace datastream;

namespace {

constexpr GUID kFuzzDataType = {0xF0222001, 0x5EED, 0x4D10, {0x9A, 0x22, 0, 0, 0, 0, 0, 1}};
constexpr GUID kFuzzOtherType = {0xF0222002, 0x5EED, 0x4D10, {0x9A, 0x22, 0, 0, 0, 0, 0, 2}};

}  // namespace

class DataStreamCorpusTest : public DataStreamTest {
protected:
    // A data of the fuzz target's type with fields, a converted data and a member (or, as a user
    // data group, the member's identity), written.
    tqkit::Bytes Stored(DWORD mode, bool userGroup)
    {
        RegisterFuzzDataTypes();
        CtqComPtr<CvxwEData> data = New(kFuzzDataType, u"Seed", producer);
        CtqComPtr<CvxwEData> converted = New(kFuzzOtherType, u"Seed", nullptr);
        CtqComPtr<CvxwEData> member = New(kFuzzDataType, u"Member", producer);
        if (!data || !converted || !member)
            return {};
        data->m_Key = u"key";
        data->m_Label = u"label";
        data->m_SubTypes = {kSubTypeOne};
        data->m_IsUserDataGroup = userGroup;
        converted->m_TypeAliasSource = data;
        data->m_ConvertToData[kFuzzOtherType] = converted;
        EXPECT_EQ(data->DoAddGroupedData(member, false, -1), S_OK);
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(root, nullptr, kvxwStreamWriting | mode);
            EXPECT_EQ(data->Write(out), S_OK);
        }
        data->Cleanup();
        member->Cleanup();
        return tqkit::PluginKitTest::Committed(root);
    }
};

TEST_F(DataStreamCorpusTest, EveryDataStreamCorpusInputIsHandled)
{
    tqkit::ReplayCorpus(TQ_DATASTREAM_CORPUS_DIR, 3,
                        [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
}

TEST_F(DataStreamCorpusTest, EveryCutAndChangeOfAWrittenDataIsHandled)
{
    const tqkit::Bytes good = Stored(0, false);
    ASSERT_FALSE(good.empty());
    // The good input reads whole, with its conversion, its member and both kept byte runs.
    {
        CtqComPtr<CvxwEData> read = New(kFuzzDataType, u"", producer);
        CtqComPtr<CtqMemoryStream> over;
        over.Attach(tqCreateMemoryStream(false));
        over->Attach(const_cast<uint8_t*>(good.data()), static_cast<ULONG>(good.size()), true);
        ASSERT_EQ(ReadInto(read, over), S_OK);
        EXPECT_EQ(read->m_ConvertToData.count(kFuzzOtherType), 1u);
        EXPECT_EQ(Members(read).size(), 1u);
        EXPECT_EQ(read->m_Key, u"key");
        read->Cleanup();
    }
    tqkit::ReplayCutsAndChanges(good, 7, 5, [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
}

// Writes the seeds (run by hand with --gtest_also_run_disabled_tests when the form changes).
TEST_F(DataStreamCorpusTest, DISABLED_WriteDataStreamCorpusSeeds)
{
    const std::string folder = TQ_DATASTREAM_CORPUS_DIR;
    std::ofstream(folder + "/empty.bin", std::ios::binary);
    tqkit::WriteCorpusSeeds(folder, "data", Stored(0, false));
    tqkit::WriteCorpusSeeds(folder, "inline", Stored(kvxwStreamInline, false));
    tqkit::WriteCorpusSeeds(folder, "usergroup", Stored(0, true));
}
