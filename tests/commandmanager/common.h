// A real task and its command manager as a plug-in gets it (the task's operation 153).
#pragma once

#include <gtest/gtest.h>

#include <PluginInterface/vxwCommandManager.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Commands/CommandManager.h>
#include <Task/Model/Task.h>

#include "kit/fixture.h"

namespace commandmanager {

constexpr HRESULT kPointer = static_cast<HRESULT>(0x80004003u);

inline vxwCommandKey Key(const GUID& guid, uint32_t id)
{
    return vxwCommandKey{guid, id};
}

// The task's IvxwTask, referenced.
inline CtqComPtr<IvxwTask> TaskOf(CTQComObject<CvxwTask>* task)
{
    CtqComPtr<IvxwTask> chain;
    EXPECT_EQ(task->GetUnknown()->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(&chain)), S_OK);
    return chain;
}

// The manager handed out by operation 153, referenced.
inline CtqComPtr<IvxwCommandManager> ManagerOf(CTQComObject<CvxwTask>* task)
{
    CtqComPtr<IUnknown> handed;
    EXPECT_EQ(TaskOf(task)->GetCommandManager(&handed), S_OK);
    CtqComPtr<IvxwCommandManager> manager;
    if (handed) {
        EXPECT_EQ(handed->QueryInterface(tq::uuidof<IvxwCommandManager>(), reinterpret_cast<void**>(&manager)), S_OK);
    }
    return manager;
}

// What the manager's GetTask answers (S_OK expected), referenced.
inline CtqComPtr<IvxwTask> GetTaskOf(IvxwCommandManager* manager)
{
    IvxwTask* raw = reinterpret_cast<IvxwTask*>(1);
    EXPECT_EQ(manager->GetTask(&raw), S_OK);
    CtqComPtr<IvxwTask> out;
    out.Attach(raw);
    return out;
}

class CommandManagerTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        task = tqCreateObject<CvxwTask>();
        task->Release();  // tqCreateObject's reference now belongs to the holder
        manager = ManagerOf(task.get());
        ASSERT_TRUE(manager);
    }
    void TearDown() override
    {
        manager = nullptr;
        task = nullptr;
        tqkit::PluginKitTest::TearDown();
    }
    CvxwCommandManager& Own() { return *task->GetCommandManager(); }

    CtqComPtr<CTQComObject<CvxwTask>> task;
    CtqComPtr<IvxwCommandManager> manager;
};

}  // namespace commandmanager
