// The base of the containers: the object a framework element hands its plug-in object so that the
// plug-in can reach the framework. It knows the task and the element it belongs to, as plain
// pointers that its creator sets right after creating it; it holds no reference to either.
#pragma once

#include <tqcom/tqcom.h>

class CvxwTask;

class VXW_INTERNAL CvxwBaseContainer : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS> {
public:
    CvxwBaseContainer() = default;
    virtual ~CvxwBaseContainer() = default;
    CvxwBaseContainer(const CvxwBaseContainer&) = delete;
    CvxwBaseContainer& operator=(const CvxwBaseContainer&) = delete;

    // Null until set; the task may stay null (an element made without a task).
    CvxwTask* m_Task = nullptr;
    // The owning element's identity.
    IUnknown* m_Element = nullptr;
};
