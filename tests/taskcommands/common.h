// Helpers of the task command tests: a task of kit blocks with a kit style (its block clipboard
// format and its display name), the recording explorer site, the stand-in clipboard emptied, and
// the host's two command calls as the explorer makes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <oleauto.h>
#include <tqsim/clipboard.h>
#include <Hosts/Include/vxExplorerSite.h>
#include <Task/Commands/TaskCommandIds.h>
#include <Task/Styles/EStyle.h>

#include "../engine/common.h"

namespace taskcommands {

using blocks::kFull;
using blocks::kSecond;

// The kit style every command test's task gets.
constexpr GUID kCommandStyle = {0x46C0DA01, 0x7E21, 0x4A46, {0x8B, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

// A second kit style whose descriptor flag makes it not standard: the task's standard commands
// are not offered with it.
constexpr GUID kNonStandardStyle = {0x46C0DA01, 0x7E21, 0x4A46, {0x8B, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};

class CommandTest : public enginetest::EngineTest {
protected:
    // The scenario with the non-standard style registered beside the kit's types.
    static tqkit::Scenario WithNonStandardStyle(tqkit::Scenario scenario)
    {
        tqkit::TypeDesc style;
        style.tag = "NSTD";
        style.kind = tqkit::Kind::Style;
        style.type = kNonStandardStyle;
        style.name = u"Non-standard Style";
        style.styleFlagB = true;
        scenario.Type(style);
        return scenario;
    }
    void SetUp() override
    {
        enginetest::EngineTest::SetUp();
        if (HasFatalFailure())
            return;
        tqsim::ResetClipboard();
        tqhost::ClearSiteCalls();
    }
    void TearDown() override
    {
        if (task)
            task->SetServerSite(nullptr);
        site = nullptr;
        tqsim::ResetClipboard();
        enginetest::EngineTest::TearDown();
    }
    // The kit style (registered in KitBeta.vxw, once per test: each test starts with a fresh kit)
    // made the task's active style.
    void UseKitStyle()
    {
        if (!kitStyleInstalled) {
            tqkit::TypeDesc style;
            style.tag = "CMD";
            style.kind = tqkit::Kind::Style;
            style.type = kCommandStyle;
            style.name = u"Command Style";
            tqkit::Scenario scenario;
            scenario.Type(style);
            InstallScenario(u"KitBeta.vxw", scenario);
            kitStyleInstalled = true;
        }
        ASSERT_NE(ActivateStyle(task, kCommandStyle), nullptr);
    }
    // A recording explorer site (its window belongs to this thread) handed to the task.
    void UseSite(const tqhost::HostOptions& options = {})
    {
        if (task)
            task->SetServerSite(nullptr);
        site = tqhost::CreateHostSite(options);
        task->SetServerSite(site.get());
    }
    // The block clipboard format of the task's active style.
    UINT BlockFormat() { return task->GetActiveStyle()->GetClipboardFormats()[0].format; }

    // The host's execute call.
    HRESULT Exec(const GUID& command, uint32_t id = 0) { return task->Execute(vxwCommandKey{command, id}); }
    // The host's state call on a record that starts with the flags; the record's flags after it,
    // and the call's answer through result.
    uint32_t State(const GUID& command, uint32_t id = 0, uint32_t initial = 0, HRESULT* result = nullptr)
    {
        vxCommandState record{};
        record.Key = vxwCommandKey{command, id};
        record.StateFlags = initial;
        const HRESULT hr = task->UpdateState(&record);
        if (result)
            *result = hr;
        SysFreeString(record.Text);
        return record.StateFlags;
    }
    // The text a state call leaves in a record that starts with the given text (empty: none).
    std::u16string StateText(const GUID& command, const std::u16string& initial = u"")
    {
        vxCommandState record{};
        record.Key = vxwCommandKey{command, 0};
        record.Text = initial.empty() ? nullptr : SysAllocStringLen(initial.data(), static_cast<UINT>(initial.size()));
        task->UpdateState(&record);
        std::u16string text = record.Text ? std::u16string(record.Text, SysStringLen(record.Text)) : std::u16string();
        SysFreeString(record.Text);
        return text;
    }

    CtqComPtr<IUnknown> site;
    bool kitStyleInstalled = false;
};

}  // namespace taskcommands
