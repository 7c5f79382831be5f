// The fixture of the block-data tests: the block tests' task, work area and kit blocks, with the
// data types of the data-element tests' module installed beside them.
#pragma once

#include <Task/Data/DataObject.h>
#include <Task/Data/EData.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Plugins/EDataInfo.h>

#include "../blocks/common.h"
#include "../dataelement/datakit.h"

namespace blockdata {

using blocks::Bytes;
using blocks::Header;
using blocks::U32;
using blocks::Guid;
using blocks::operator+;
using blocks::Block;

// A data reference as written: header, block index, data index, context.
inline Bytes Reference(int32_t blockIndex, int32_t dataIndex, const GUID& context)
{
    return Header() + U32(static_cast<uint32_t>(blockIndex)) + U32(static_cast<uint32_t>(dataIndex)) + Guid(context);
}

class BlockDataTest : public blocks::BlockTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::InstallPlugin(u"DataKit.vxw");
        blocks::BlockTest::SetUp();
        ASSERT_TRUE(Manager()->GetInfoByType(datakit::kTypeA, false, false));
        ASSERT_TRUE(Enter());
    }
    void TearDown() override
    {
        if (task && task->IsLocked())
            Exit();
        blocks::BlockTest::TearDown();
    }

    // A new output of the block, made as a plug-in asks for one.
    CvxwEData* Output(CvxwEBlock* block, const tq::wstring& name, const GUID& type = datakit::kTypeA,
                      IUnknown* offered = nullptr)
    {
        return block->CreateData(offered, &type, name, u"key:" + name, nullptr);
    }
    static void Declare(CvxwEBlock* block, const std::vector<CvxwEData*>& inputs, const char16_t* tip = u"in")
    {
        block->BeginUpdateInUseData();
        for (CvxwEData* input : inputs)
            block->DataIsInput(input, GUID_NULL, false, 0, nullptr, false, tip, u"label", -1);
        block->EndUpdateInUseData(true);
    }
    static std::vector<CvxwEData*> Outputs(CvxwEBlock* block)
    {
        std::vector<CvxwEData*> out;
        for (const auto& output : block->m_Outputs)
            out.push_back(output.get());
        return out;
    }
    static IvxwData* AsData(CvxwEData* data) { return data ? static_cast<IvxwData*>(data) : nullptr; }
    static IvxwEData* AsEData(CvxwEData* data) { return static_cast<IvxwEData8*>(data); }

    // A reference to the data written by the block into a fresh stream.
    static CtqComPtr<ItqStream> Written(CvxwEBlock* block, CvxwEData* data, ULONG flags = 0)
    {
        CtqComPtr<ItqStream> s = blocks::NewStream();
        IvxwData* in = AsData(data);
        EXPECT_EQ(block->SerializeData(&in, s, kvxwStreamWriting | flags), S_OK);
        CtqStreamBase::RewindAll(s);
        return s;
    }
    // The data the block reads back from the stream at its position (its reference released).
    static CvxwEData* Read(CvxwEBlock* block, ItqStream* s, ULONG flags = 0)
    {
        IvxwData* out = nullptr;
        EXPECT_EQ(block->SerializeData(&out, s, kvxwStreamReading | flags), S_OK);
        if (!out)
            return nullptr;
        const CtqComPtr<CvxwEData> data = CvxwEData::FromUnknown(out);
        out->Release();
        return data.get();
    }
    size_t Count(const char16_t* text)
    {
        size_t n = 0;
        for (const tq::wstring& line : Reports())
            if (line.find(text) != tq::wstring::npos)
                ++n;
        return n;
    }
};

}  // namespace blockdata
