// The fixture of the consumer and binding tests: kit blocks in a work area (the loop tests'
// fixture, task lock held), programmatic parameters declared on them and bound to data, and the
// data's entries read under its lock.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <Task/Elements/EParamData.h>

#include "../blockloops/common.h"
#include "../elementbase/common.h"

namespace dataconsumers {

using namespace blockloops;

class ConsumersTest : public LoopTest {
protected:
    void TearDown() override
    {
        for (auto& [block, parameter] : declared) {
            block->m_BindableParameters.clear();
            parameter->SetBoundData(nullptr);
        }
        declared.clear();
        LoopTest::TearDown();
    }
    // A parameter of that name declared on the block and known to it as bindable.
    CtqComPtr<IvxwEProgrammaticParameter> Parameter(CvxwEBlock* block, const char16_t* name)
    {
        CtqComPtr<elementbase::TestParameter> contained = elementbase::NewParameter(name);
        CtqComPtr<IvxwEProgrammaticParameter> parameter = elementbase::Declare(block, contained);
        EXPECT_TRUE(parameter);
        if (!parameter)
            return parameter;
        block->m_BindableParameters[name] = CvxwEProgrammaticParameter::FromUnknown(parameter);
        declared.push_back({block, parameter});
        return parameter;
    }
    // The data's entries as "<owner block name>/<parameter name>", in order.
    static std::vector<std::string> Entries(CvxwEData* data)
    {
        std::vector<std::string> out;
        for (const CvxwBoundParameter& entry : data->BindingEntriesCopy()) {
            const CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(entry.owner);
            out.push_back(tq::ToUtf8(block ? block->GetNameText() : tq::wstring(u"?")) + "/" + tq::ToUtf8(entry.name));
        }
        return out;
    }
    size_t CountReports(const char16_t* text)
    {
        size_t n = 0;
        for (const tq::wstring& line : Reports())
            if (line.find(text) != tq::wstring::npos)
                ++n;
        return n;
    }
    static IvxwEData* AsEData(CvxwEData* data) { return static_cast<IvxwEData8*>(data); }

    std::vector<std::pair<CvxwEBlock*, CtqComPtr<IvxwEProgrammaticParameter>>> declared;
};

}  // namespace dataconsumers
