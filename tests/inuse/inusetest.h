// What the in-use list tests share: a task that records its error reports, and the kit's
// packages and types of a "machine" on which a task is saved or opened.
#pragma once

#include <string>
#include <vector>

#include <objbase.h>

#include <PluginInterface/vxwInUseTaskSite.h>
#include <Task/Plugins/InUseInfoList.h>

#include "kit/fixture.h"

namespace inusetest {

using namespace tqkit;

struct Report {
    GUID category = GUID_NULL;
    HRESULT code = S_OK;
    uint32_t kind = 0;
    tq::wstring message;
    uint32_t extra = 99;
    tq::wstring caption;
    uint32_t severity = 0;
    bool force = false;
};

// A task as far as its in-use list asks one.
class TestTask : public IvxwInUseTaskSite {
public:
    tq::wstring GetActiveStyleName() override { return styleName; }
    bool GetActiveStylePackage(GUID* package) override
    {
        *package = stylePackage;
        return hasStyle;
    }
    bool GetActiveStyleTaskType(GUID* type) override
    {
        *type = taskType;
        return hasStyle;
    }
    void GetTaskTypeNames(const GUID& type, tq::wstring& itemTypeName, tq::wstring& assistantName) override
    {
        askedTaskType = type;
        itemTypeName = u"Spectrum Task";
        assistantName = u"Spectrum Assistant";
    }
    void ReportError(const GUID& category, HRESULT code, uint32_t kind, tq::wstring& message, uint32_t extra,
                     tq::wstring& caption, uint32_t severity, bool force) override
    {
        reports.push_back(Report{category, code, kind, message, extra, caption, severity, force});
    }

    bool hasStyle = true;
    tq::wstring styleName = u"Lab Bench";
    GUID stylePackage = GUID_NULL;
    GUID taskType = GUID_NULL;
    GUID askedTaskType = GUID_NULL;
    std::vector<Report> reports;
};

}  // namespace inusetest
