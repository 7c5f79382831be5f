// Helpers of the task-core tests: a task, a small element of the test's own (what the task calls
// on an element) and a listener that records the hints delivered.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include <oleauto.h>
#include <Task/Hosting/ThreadIdentity.h>
#include <Task/Model/Task.h>

#include "kit/element.h"
#include "kit/fixture.h"
#include "kit/hints.h"

namespace taskcore {

// A named element; it may belong to a work area (any object stands for one).
class TestElement : public tqkit::TaskElement {
public:
    TestElement() : tqkit::TaskElement(u"Step") {}
};

using RecordingListener = tqkit::RecordingListener;

class TaskCoreTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        task = tqCreateObject<CvxwTask>();
        task->Release();  // tqCreateObject's reference now belongs to the holder
        task->AddHintListener(&listener);
    }
    void TearDown() override
    {
        task = nullptr;
        // Hints of the task's end may name its blocks: they go before the plug-ins do.
        listener.Clear();
        tqkit::PluginKitTest::TearDown();
    }
    bool Enter(DWORD timeout = INFINITE, bool allowReentry = true)
    {
        return task->DoModifyEnter(false, false, timeout, false, true, allowReentry, 0, false);
    }
    void Exit() { task->DoModifyExit(0, 0, true); }
    static CtqComPtr<CTQComObject<CvxwUpdateHint>> Marked()
    {
        CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        hint->m_Changed = true;
        return hint;
    }
    // Hints other than the transaction marks.
    std::vector<CtqComPtr<CvxwUpdateHint>> ContentHints()
    {
        std::vector<CtqComPtr<CvxwUpdateHint>> out;
        for (auto& hint : listener.Hints())
            if (!(hint->m_TransactionStart || hint->m_TransactionEnd) || !hint->m_ChangedElements.empty() ||
                !hint->m_ChangedDataElements.empty() || !IsEqualGUID(hint->m_CustomNoticeId, GUID_NULL))
                out.push_back(hint);
        return out;
    }

    // Declared first, so that they outlive the task and the recorded hints that refer to them.
    TestElement element, block, other, data, inArea, loose, workArea;
    CtqComPtr<CTQComObject<CvxwTask>> task;
    RecordingListener listener;
};

}  // namespace taskcore
