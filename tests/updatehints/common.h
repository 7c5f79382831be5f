// Helpers of the update-hint tests: a counted element that may belong to a work area, a listener
// that throws, and a task with a recording listener on its work-area manager's hub.
#pragma once

#include <atomic>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include <oleauto.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "kit/element.h"
#include "kit/fixture.h"
#include "kit/hints.h"
#include "kit/taskpage.h"

namespace updatehints {

using Element = tqkit::TaskElement;

// A listener that throws what a failing plug-in might, every time it is told.
class ThrowingListener : public tqkit::RecordingListener {
public:
    STDMETHOD(OnUpdateHint)(IvxwUpdateHint* hint) override
    {
        tqkit::RecordingListener::OnUpdateHint(hint);
        throw std::runtime_error("listener failed");
    }
};

inline CtqComPtr<CTQComObject<CvxwUpdateHint>> Marked()
{
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_Changed = true;
    return hint;
}

class HintTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        task = tqkit::NewRegisteredTask();
        task->AddHintListener(&listener);
    }
    void TearDown() override
    {
        if (task)
            task->RemoveHintListener(&listener);
        task = nullptr;
        // Hints of the task's end may name its blocks: they go before the plug-ins do.
        listener.Clear();
        tqkit::PluginKitTest::TearDown();
    }
    bool Enter() { return task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false); }
    void Exit() { task->DoModifyExit(0, 0, true); }
    // The recorded hints that are not only transaction marks.
    std::vector<CtqComPtr<CvxwUpdateHint>> Content()
    {
        std::vector<CtqComPtr<CvxwUpdateHint>> out;
        for (auto& hint : listener.Hints())
            if (!hint->m_TransactionStart && !hint->m_TransactionEnd)
                out.push_back(hint);
        return out;
    }

    // Declared first, so that they outlive the task and the hints that refer to them.
    Element element, other, loose;
    CtqComPtr<CTQComObject<CvxwTask>> task;
    tqkit::RecordingListener listener;
};

}  // namespace updatehints
