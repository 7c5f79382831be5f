// The fixture of the style page, view and command-line tests: the area's module of scripted
// styles, Root -> {X, Y, Z}, and the styles' descriptors, whose create-new values a case sets.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Task/Plugins/EStyleInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>

#include "kit/fixture.h"
#include "stylepageskit.h"

namespace stylepages {

using namespace stylepageskit;

inline const char* const kTags[] = {"Root", "X", "Y", "Z"};
inline const GUID* const kTypes[] = {&kRoot, &kX, &kY, &kZ};

// A descriptor's create-new values: order (0: no pages), application-only flag, create-new setting.
struct Values {
    uint32_t order = 0;
    uint32_t applicationOnly = 1;
    uint32_t setting = 0;
};

class PagesTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        PluginKitTest::SetUp();
        const tq::wstring path = InstallPlugin(u"StylePagesKit.vxw");
        InstallOthers();
        ASSERT_NE(CvxwPluginManager::GetManager(true), nullptr);
        module = LoadPlugin(path);
        ASSERT_NE(module, nullptr);
        script = reinterpret_cast<ScriptFn>(GetProcAddress(module, "spScript"));
        viewCount = reinterpret_cast<ViewCountFn>(GetProcAddress(module, "spViewCount"));
        ASSERT_NE(script, nullptr);
        ASSERT_NE(viewCount, nullptr);
    }
    void TearDown() override
    {
        if (script)
            for (const char* tag : kTags)
                script(tag, nullptr);
        PluginKitTest::TearDown();
        if (module)
            FreeLibrary(module);
    }
    // Further modules the manager reads with the area's one.
    virtual void InstallOthers() {}

    static CvxwEStyleInfo* Info(const GUID& type)
    {
        return dynamic_cast<CvxwEStyleInfo*>(CvxwPluginManager::GetManager(false)->GetInfoByType(type, false, false));
    }
    // Every descriptor back to its registered values, then the given ones.
    static void SetValues(const std::map<std::string, Values>& values)
    {
        for (size_t i = 0; i < 4; ++i) {
            const auto found = values.find(kTags[i]);
            const Values v = found == values.end() ? Values{} : found->second;
            CvxwEStyleInfo* info = Info(*kTypes[i]);
            ASSERT_NE(info, nullptr);
            info->m_StyleValue = v.order;
            info->m_StyleValue2 = v.applicationOnly;
            info->m_StyleValue3 = v.setting;
        }
    }
    void SetScripts(const std::map<std::string, Script>& scripts)
    {
        for (const char* tag : kTags) {
            const auto found = scripts.find(tag);
            script(tag, found == scripts.end() ? nullptr : &found->second);
        }
    }
    // A style tree made for the application type (its root, climbing from a sub-style's type).
    static CtqComPtr<CvxwEStyle> Make(const GUID& application, CvxwTask* task = nullptr)
    {
        CtqComPtr<CvxwEStyle> style;
        style.Attach(CvxwPluginManager::GetManager(false)->CreateStyle(task, application, true));
        tqkit::ClearCalls();
        return style;
    }
    static CvxwEStyle* Sub(CvxwEStyle* root, const GUID& type)
    {
        for (CvxwEStyle* sub : root->m_SubStyles)
            if (IsEqualGUID(sub->GetTypeGuid(), type))
                return sub;
        return nullptr;
    }
    // The module's calls, as "<tag> <call>", in order.
    static std::vector<std::string> Called()
    {
        std::vector<std::string> out;
        for (const tqkit::Call& call : tqkit::Calls())
            if (call.module == "StylePagesKit.vxw")
                out.push_back(call.object + " " + call.what);
        return out;
    }

    HMODULE module = nullptr;
    ScriptFn script = nullptr;
    ViewCountFn viewCount = nullptr;
};

}  // namespace stylepages
