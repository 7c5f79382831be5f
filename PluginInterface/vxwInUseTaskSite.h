// What a task's in-use package list needs of the task it belongs to: the active style's
// identity, the names of a task type and the task's error report. The task model implements it;
// the list keeps a plain pointer to it (no reference) for the one save or load it serves.
#pragma once

#include <windows.h>
#include <tq/wstring.h>

class IvxwInUseTaskSite {
public:
    // The name the task's active style reports; empty when the task has no active style.
    virtual tq::wstring GetActiveStyleName() = 0;
    // The package GUID (m_Package) of the active style's type descriptor; false when the task has
    // no active style or its type has no descriptor.
    virtual bool GetActiveStylePackage(GUID* package) = 0;
    // The task-type GUID the active style gives; false when there is no active style.
    virtual bool GetActiveStyleTaskType(GUID* taskType) = 0;
    // The item-type name and the assistant name that belong to a known task-type GUID (both
    // left as they are for an unknown one).
    virtual void GetTaskTypeNames(const GUID& taskType, tq::wstring& itemTypeName, tq::wstring& assistantName) = 0;
    // The task's error report: tells the active style first (which may replace message and
    // caption), then sets the task's error state; severity 1 error, 2 warning; with force an
    // existing error state does not suppress this one; an empty caption becomes the default one
    // of the severity.
    virtual void ReportError(const GUID& category, HRESULT code, uint32_t kind, tq::wstring& message,
                             uint32_t extra, tq::wstring& caption, uint32_t severity, bool force) = 0;

protected:
    ~IvxwInUseTaskSite() = default;
};
