// Helpers of the removal tests: the first work area's session manager of a real task with two
// full kit item types (P before Q in key order), the task's undo stack, and what each kit item was
// told of its removal and restoring.
#pragma once

#include <string>
#include <vector>

#include "../sessionitem/common.h"

#include <Task/Core/Language.h>
#include <Task/Styles/SessionManager.h>

namespace sessionmanagerremoval {

using sessionitem::As;
using ItemPtr = CtqComPtr<CvxwESessionItem>;

constexpr GUID kP = {0x5E551A01, 0x7A11, 0x4C0E, {0x80, 0x05, 0, 0, 0, 0, 0, 1}};
constexpr GUID kQ = {0x5E551A02, 0x7A11, 0x4C0E, {0x80, 0x05, 0, 0, 0, 0, 0, 2}};
constexpr const char* kTagP = "element:P";
constexpr const char* kTagQ = "element:Q";

constexpr HRESULT kLockNotObtained = static_cast<HRESULT>(0x80040101);

class RemovalTest : public sessionitem::SessionItemTest {
protected:
    tqkit::Scenario Types() override
    {
        tqkit::Scenario scenario = sessionitem::KitItemTypes();
        scenario.Type(sessionitem::ItemType("P", kP)).Type(sessionitem::ItemType("Q", kQ));
        return scenario;
    }
    void SetUp() override
    {
        sessionitem::SessionItemTest::SetUp();
        ASSERT_TRUE(area);
        manager = area->GetSessionManagerObject();
        ASSERT_TRUE(manager);
        ASSERT_NE(task->GetUndoStack(), nullptr);
    }
    void TearDown() override
    {
        manager = nullptr;
        sessionitem::SessionItemTest::TearDown();
    }

    // A new item of the type in the manager (listed after those of its type).
    static ItemPtr Make(CvxwSessionManager* in, const GUID& type)
    {
        return in->GetSessionItem(nullptr, true, &type, true, false);
    }
    ItemPtr Make(const GUID& type) { return Make(manager.get(), type); }

    static IvxwSessionManager* Api(CvxwSessionManager* in) { return static_cast<IvxwSessionManager*>(in); }
    IvxwSessionManager* Api() { return Api(manager.get()); }
    // The item as a plug-in holds it.
    static IUnknown* Plugin(CvxwESessionItem* item)
    {
        return static_cast<IvxwSessionItem*>(static_cast<IvxwESessionItem2*>(item));
    }

    static std::vector<CvxwESessionItem*> Listed(CvxwSessionManager* in)
    {
        std::vector<CvxwESessionItem*> out;
        for (const ItemPtr& item : in->GetItems())
            out.push_back(item.get());
        return out;
    }
    std::vector<CvxwESessionItem*> Listed() { return Listed(manager.get()); }

    CvxwActionStack& Undo() { return *task->GetUndoStack(); }

    // The NotifyAddRemove arguments the item of the tag was told, in order.
    static std::vector<std::string> AddRemove(const char* tag)
    {
        std::vector<std::string> out;
        for (const std::string& call : tqkit::CallsOf(tag))
            if (call.rfind("NotifyAddRemove(", 0) == 0)
                out.push_back(call.substr(16, call.size() - 17));
        return out;
    }

    CtqComPtr<CTQComObject<CvxwSessionManager>> manager;
};

}  // namespace sessionmanagerremoval
