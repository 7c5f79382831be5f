// The fixture of the data-group tests: the data-element tests' task, tracking table and data types,
// with helpers that read a group's members and count the data-changed hints naming a data.
#pragma once

#include <vector>

#include <Task/Core/Language.h>
#include <Task/Data/EnumData.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwHelpers.h>
#include <tqundo/tqaction.h>

#include "../dataelement/common.h"
#include "kit/undo.h"

namespace datagroups {

using namespace dataelement;
using Data = CtqComPtr<CvxwEData>;

class GroupsTest : public DataElementTest {
protected:
    // A data of the plain type (no conversions, no subclasses): the running index counts only
    // grouped data then.
    Data Plain(const tq::wstring& name, CvxwEBlock* owner = nullptr) { return Make(datakit::kTypePlain, name, owner); }
    Data UserGroup(const tq::wstring& name, CvxwEBlock* owner = nullptr)
    {
        Data group = Plain(name, owner);
        group->SetIsUserDataGroup(TRUE);
        return group;
    }
    static std::vector<CvxwEData*> Members(CvxwEData* group)
    {
        CtqSingleLock lock(group->m_DataLock);
        std::vector<CvxwEData*> out;
        for (const auto& member : group->m_GroupedData)
            out.push_back(member.get());
        return out;
    }
    static std::vector<CvxwEData*> Containing(CvxwEData* data)
    {
        CtqSingleLock lock(data->m_DataLock);
        return data->m_ContainingGroups;
    }
    // The delivered hints that name the data among their changed data elements.
    size_t DataHints(CvxwEData* data)
    {
        size_t n = 0;
        for (const auto& hint : listener.Hints())
            for (const auto& entry : hint->m_ChangedDataElements)
                if (CvxwEData::FromUnknown(entry.get()).get() == data)
                    ++n;
        return n;
    }
    void Undo() { ASSERT_TRUE(tqkit::UndoInLock(*task)); }
    void Redo() { ASSERT_TRUE(tqkit::UndoInLock(*task, true)); }
    bool InvalidUserRecorded(IUnknown* element)
    {
        for (const auto& entry : task->m_InvalidDataUsers)
            if (entry.get() == element)
                return true;
        return false;
    }
};

}  // namespace datagroups
