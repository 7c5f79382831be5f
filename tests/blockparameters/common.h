// The fixture of the block-parameter tests: the block-data tests' task, work area, kit blocks and
// data types, the element-base tests' plug-in parameter objects, free data and hand-made groups.
#pragma once

#include <vector>

#include <PluginInterface/vxwEnumData.h>
#include <Task/Data/DataObject.h>
#include <Task/Plugins/EDataInfo.h>

#include "../elementbase/common.h"
#include "../blockdata/common.h"

namespace blockparameters {

using elementbase::TestParameter;

class ParameterTest : public blockdata::BlockDataTest {
protected:
    void TearDown() override
    {
        // The hand-made group links point back without a reference.
        for (const auto& data : linked) {
            data->m_DataGroup = nullptr;
            data->m_GroupedData.clear();
        }
        linked.clear();
        blockdata::BlockDataTest::TearDown();
    }

    // A data of the kit's type owned by no block.
    CtqComPtr<CvxwEData> Free(const tq::wstring& name, const tq::wstring& key = u"")
    {
        CvxwEDataInfo* info = nullptr;
        {
            CtqSingleLock lock(Manager()->m_Lock);
            info = dynamic_cast<CvxwEDataInfo*>(Manager()->GetInfoByType(datakit::kTypeA, false, false));
        }
        CtqComPtr<CvxwEData> data;
        if (info)
            data.Attach(vxwCreateDataObject(info, area->m_SymbolTable, name, nullptr, nullptr, nullptr, true));
        if (data)
            data->SetKey(key);
        return data;
    }
    // The member joins the group, as the data groups will record it.
    void Group(CvxwEData* group, CvxwEData* member)
    {
        member->m_DataGroup = group;
        group->m_GroupedData.emplace_back(member);
        linked.emplace_back(group);
        linked.emplace_back(member);
    }
    // The names in the block's bindable map, in its order.
    static std::vector<tq::wstring> MapNames(CvxwEBlock* block)
    {
        std::vector<tq::wstring> names;
        CtqSingleLock lock(block->m_BlockLock);
        for (const auto& entry : block->m_BindableParameters)
            names.push_back(entry.first);
        return names;
    }
    static CvxwEData* Framework(IUnknown* data) { return CvxwEData::FromUnknown(data).get(); }

    std::vector<CtqComPtr<CvxwEData>> linked;
};

}  // namespace blockparameters
