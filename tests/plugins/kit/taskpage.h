// A new task whose active work area runs on a test's engine: what fixtures that drive a task
// through its lock and its interface start from.
#pragma once

#include <gtest/gtest.h>

#include <objbase.h>

#include <Task/Execution/BlockEngine.h>
#include <Task/Hosting/StandaloneApp.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/TaskManager.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "tqkit.h"

namespace tqkit {

// A new task in no store, registered with the task manager as the framework makes every task
// (its commit, revert and names act on its registry entry).
inline CtqComPtr<CTQComObject<CvxwTask>> NewRegisteredTask()
{
    TQIM identity{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, kvxwUnstoredTaskKind, 0, nullptr, 0, 0};
    CoCreateGuid(&identity.ObjectID);
    const CtqComPtr<CvxwTask> task = CvxwTaskManager::GetManager().GetTask(&identity);
    // Every task object is made as the object template's.
    return CtqComPtr<CTQComObject<CvxwTask>>(static_cast<CTQComObject<CvxwTask>*>(task.get()));
}

// A scenario of one package with one style (its name also its first text); the caller adds its
// types.
inline Scenario StyleScenario(const GUID& package, const char16_t* packageName, const GUID& style,
                              const char16_t* styleName)
{
    PackageDesc packageDesc;
    packageDesc.id = package;
    packageDesc.name = packageName;
    TypeDesc styleType;
    styleType.tag = "style";
    styleType.kind = Kind::Style;
    styleType.type = style;
    styleType.name = styleName;
    styleType.text1 = styleName;
    Scenario scenario;
    scenario.Package(packageDesc).Type(styleType);
    return scenario;
}

// A new registered task in no store with the style made its active one, made as the exports make
// one; null when the style is not installed.
inline CtqComPtr<CvxwTask> NewStyledTask(const GUID& style)
{
    IvxwTask* made = nullptr;
    CvxwStandaloneApp::CreateNewTask(nullptr, style, nullptr, 1, &made, nullptr, nullptr);
    CtqComPtr<CvxwTask> task = CvxwTask::FromUnknown(made);
    if (made)
        made->Release();
    return task;
}

struct TaskPage {
    CtqComPtr<CTQComObject<CvxwTask>> task;
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    // The engine the area had before; given back by the fixture's TearDown.
    IvxwBlockEngine* previous = nullptr;
};

// The task (its first work area made active when it has none) with the engine on that area.
inline TaskPage NewTaskOnEngine(IvxwBlockEngine* engine)
{
    TaskPage page;
    page.task = NewRegisteredTask();
    CvxwWorkAreaManager* manager = page.task->GetWorkAreaManager();
    page.area = manager->GetActiveWorkArea();
    if (!page.area)
        page.area = manager->CreateWorkArea(u"Page", u"", false);
    EXPECT_TRUE(page.area);
    if (!page.area)
        return page;
    manager->SetActiveWorkArea(page.area.get());
    page.previous = page.area->GetBlockEngine();
    page.area->SetExecutionEngine(engine);
    return page;
}

}  // namespace tqkit
