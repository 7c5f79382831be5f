// The fixture of the view-data tests: the data-element tests' task, table and data types, with the
// kit's style module loaded beside them and a style of it made active in the task (whose answer to
// the view-data question a test sets), a hook into the data objects' calls, and helpers for the
// links the data groups and custom view configurations will make (set by hand here).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <Task/Styles/EStyle.h>

#include "../dataelement/common.h"
#include "kit/kitstyle.h"

namespace viewdata {

using namespace dataelement;
using namespace datakit;

constexpr GUID kStyle = {0x57E1EDA7, 0x0001, 0x4A11, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};

// The task's view-data lock held for writing by this thread while it lives.
class ViewDataWriteLock {
public:
    explicit ViewDataWriteLock(CvxwTask* task) : m_Task(task) { EXPECT_EQ(m_Task->LockViewData(INFINITE, TRUE), S_OK); }
    ~ViewDataWriteLock() { m_Task->UnlockViewData(); }
    ViewDataWriteLock(const ViewDataWriteLock&) = delete;
    ViewDataWriteLock& operator=(const ViewDataWriteLock&) = delete;

private:
    CvxwTask* m_Task;
};

class ViewDataTest : public DataElementTest {
protected:
    void SetUp() override
    {
        DataElementTest::SetUp();
        if (HasFatalFailure())
            return;
        CvxwEStyle* made = manager->CreateStyle(task, kStyle, false);
        ASSERT_NE(made, nullptr);
        task->SetActiveStyle(made);
        made->m_PluginObject->QueryInterface(IID_IvxwKitStyleControl, reinterpret_cast<void**>(&styleControl));
        static_cast<IvxwEStyle7*>(made)->Release();
        ASSERT_TRUE(styleControl);
        WantViewCopies(true);
        setHook = reinterpret_cast<SetHookFn>(GetProcAddress(module, "dkSetHook"));
        ASSERT_TRUE(setHook);
        setHook(&ViewDataTest::OnPluginCall, this);
    }
    // The style module is loaded beside the data types.
    void InstallMorePlugins() override
    {
        tqkit::TypeDesc style;
        style.tag = "S";
        style.kind = tqkit::Kind::Style;
        style.type = kStyle;
        style.name = u"Views";
        tqkit::Scenario scenario;
        scenario.Type(style);
        tqkit::SetScenario(u"KitAlpha.vxw", scenario);
        InstallPlugin(u"KitAlpha.vxw");
    }
    void TearDown() override
    {
        if (setHook)
            setHook(nullptr, nullptr);
        // The hand-made group links may hold the data in a cycle, and point back without a
        // reference.
        for (const auto& data : linked) {
            data->m_DataGroup = nullptr;
            data->m_GroupedData.clear();
        }
        linked.clear();
        styleControl = nullptr;
        DataElementTest::TearDown();
    }

    void WantViewCopies(bool wanted) { styleControl->SetAnswer("UsesViewData", wanted ? S_OK : S_FALSE); }

    // The member joins the group, as the data groups will record it.
    void Group(CvxwEData* group, CvxwEData* member)
    {
        member->m_DataGroup = group;
        group->m_GroupedData.emplace_back(member);
        linked.emplace_back(group);
        linked.emplace_back(member);
    }
    // A further copy of the data, as a custom view configuration makes one.
    CtqComPtr<CvxwEData> AddCopy(CvxwEData* source)
    {
        CtqComPtr<CvxwEData> copy = Make(source->GetTypeGuid(), u"", nullptr, task->m_SymbolTable);
        copy->m_ViewDataSource = source;
        source->m_AdditionalViewCopies.insert(copy);
        return copy;
    }
    // A change of the data's value (the group root's count is the one compared).
    static void Change(CvxwEData* data) { data->IncrementChangeCount(); }
    static bool Current(CvxwEData* copy)
    {
        return copy->m_ChangeCount.load() == copy->m_ViewDataSource->GetRootChangeCount();
    }
    // The log's operations of the object of one data (its plug-in object), in order.
    std::vector<std::string> CallsOf(CvxwEData* data)
    {
        const std::string tag = TagOf(data->GetUnknown());
        std::vector<std::string> out;
        for (const std::string& line : Log())
            if (line.compare(0, tag.size() + 1, tag + ":") == 0)
                out.push_back(line.substr(tag.size() + 1));
        return out;
    }
    size_t Calls(CvxwEData* data, const std::string& operation)
    {
        const std::vector<std::string> calls = CallsOf(data);
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), operation));
    }

    // The hook's answers by "<tag>:<operation>" (a data object's tag, "sub1", ...), and what a
    // test does while such a call runs.
    std::map<std::string, HRESULT> answers;
    std::function<void(const std::string& call, CvxwEData* data)> during;

    CtqComPtr<IvxwKitStyleControl> styleControl;
    SetHookFn setHook = nullptr;
    std::vector<CtqComPtr<CvxwEData>> linked;

private:
    static void OnPluginCall(void* context, const char* tag, const char* operation, IUnknown* outer, HRESULT* answer)
    {
        auto* self = static_cast<ViewDataTest*>(context);
        const std::string call = std::string(tag) + ":" + operation;
        const auto found = self->answers.find(call);
        if (found != self->answers.end())
            *answer = found->second;
        if (self->during)
            self->during(call, CvxwEData::FromUnknown(outer).get());
    }
};

}  // namespace viewdata
