// The fixture of the block-stream tests: the block-data tests' task, work area, kit blocks and data
// types, with the pieces of a block stream as bytes and a programmatic parameter made bindable.
#pragma once

#include <cstdio>

#include "../blockdata/common.h"
#include "../elementbase/common.h"

namespace blockstream {

using namespace blocks;
using blockdata::Reference;

// A header of any version (marker 0).
inline Bytes HeaderOf(uint32_t major, uint32_t minor, uint32_t build)
{
    return Bytes{0} + U32(major) + U32(minor) + U32(build);
}

inline CtqComPtr<ItqStream> WrittenBlock(CvxwEBlock* block, DWORD flags = 0)
{
    CtqComPtr<ItqStream> s = NewStream();
    CvxwOutStream out(s, nullptr, kvxwStreamWriting | flags);
    EXPECT_EQ(block->Write(out), S_OK);
    CtqStreamBase::RewindAll(s);
    return s;
}

inline HRESULT ReadInto(CvxwEBlock* block, ItqStream* s, DWORD flags = 0, IUnknown* context = nullptr)
{
    CtqStreamBase::RewindAll(s);
    CvxwInStream in(s, nullptr, kvxwStreamReading | flags);
    in.SetInsertionPoint(context);
    return block->Read(in);
}

class BlockStreamTest : public blockdata::BlockDataTest {
protected:
    void TearDown() override
    {
        parameters.clear();
        blockdata::BlockDataTest::TearDown();
    }
    // A parameter of the block, entered in its map of bindable parameters.
    CvxwEProgrammaticParameter* Bindable(CvxwEBlock* block, const char16_t* name)
    {
        CtqComPtr<elementbase::TestParameter> contained = elementbase::NewParameter(name);
        CtqComPtr<IvxwEProgrammaticParameter> parameter = elementbase::Declare(block, contained);
        EXPECT_TRUE(parameter);
        CtqComPtr<CvxwEProgrammaticParameter> framework = CvxwEProgrammaticParameter::FromUnknown(parameter);
        block->m_BindableParameters[name] = framework;
        parameters.push_back(parameter);
        return framework.get();
    }
    static CvxwEData* Bound(CvxwEProgrammaticParameter* parameter)
    {
        CtqComPtr<IvxwEData> data;
        parameter->GetBoundData(&data);
        return CvxwEData::FromUnknown(data).get();
    }
    std::vector<CtqComPtr<IvxwEProgrammaticParameter>> parameters;
};

}  // namespace blockstream
