// The fixture of the persistence tests: the block-data tests' task with the kit's style active, a
// small task (two kit blocks, an external input of the data kit, the view settings) and the ways
// to save it and to read a stream back.
#pragma once

#include <functional>
#include <map>

#include "../blockdata/common.h"
#include "kit/taskpage.h"

#include <Task/Core/Language.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/PluginManager.h>

namespace persistence {

using blocks::Bytes;
using blocks::Guid;
using blocks::Header;
using blocks::Narrow;
using blocks::Side;
using blocks::Tree;
using blocks::U32;
using blocks::Wide;
using blocks::operator+;

constexpr GUID kStyle = {0x57E1EDA7, 0x0031, 0x4A11, {0x80, 0, 0, 0, 0, 0, 0, 0x31}};
constexpr GUID kOtherStyle = {0x57E1EDA7, 0x0032, 0x4A11, {0x80, 0, 0, 0, 0, 0, 0, 0x32}};
// A block type whose style is kStyle: a style made for it starts a new task with such a block.
constexpr GUID kStyledBlock = {0x57E1EDA7, 0x0033, 0x4A11, {0x80, 0, 0, 0, 0, 0, 0, 0x33}};

// The parts a test steers: each answer can be replaced, every call is counted by name and pass.
class ScriptedParts : public CvxwTaskPersistenceParts {
public:
    std::map<std::string, std::function<HRESULT(ULONG)>> answers;
    std::vector<std::pair<std::string, ULONG>> calls;
    std::vector<bool> engineRuns;
    uint32_t placement = 1;

    HRESULT Answer(const std::string& name, ULONG pass, HRESULT fallback)
    {
        calls.emplace_back(name, pass);
        const auto it = answers.find(name);
        return it == answers.end() ? fallback : it->second(pass);
    }
    uint32_t DependencyPlacement(CvxwTask&, CvxwEStyle*) override { return placement; }
    // The kit's style objects keep no data of their own: the style's contents are a marker.
    HRESULT WriteStyle(CvxwTask&, CvxwEStyle*, CvxwOutStream& out) override
    {
        out << kStyleMarker;
        return S_OK;
    }
    HRESULT ReadStyle(CvxwTask&, CvxwEStyle*, CvxwInStream& in) override
    {
        uint32_t marker = 0;
        in >> marker;
        return marker == kStyleMarker ? S_OK : E_FAIL;
    }
    static constexpr uint32_t kStyleMarker = 0x5717E000;
    HRESULT StylePostLoad(CvxwTask& task, CvxwEStyle* style, ULONG pass, ItqStream* s, ULONG flags) override
    {
        return Answer("style", pass, CvxwTaskPersistenceParts::StylePostLoad(task, style, pass, s, flags));
    }
    HRESULT ToolsPostLoad(CvxwTask& task, ULONG pass, ItqStream* s, ULONG flags) override
    {
        return Answer("tools", pass, CvxwTaskPersistenceParts::ToolsPostLoad(task, pass, s, flags));
    }
    HRESULT WorkAreasPostLoad(CvxwTask& task, ULONG pass, ItqStream* s, ULONG flags) override
    {
        return Answer("workareas", pass, CvxwTaskPersistenceParts::WorkAreasPostLoad(task, pass, s, flags));
    }
    HRESULT WorkAreasPostCommit(CvxwTask& task, ItqStream* s, ULONG flags) override
    {
        return Answer("postcommit", 0, CvxwTaskPersistenceParts::WorkAreasPostCommit(task, s, flags));
    }
    tq::wstring StyleReadiness(CvxwTask&, CvxwEStyle*) override { return refusal; }
    HRESULT StyleTakeOver(CvxwTask&, CvxwEStyle*, CvxwEStyle*) override { return Answer("takeover", 0, S_OK); }
    void EngineLoadComplete(CvxwTask&, bool runOnLoad) override { engineRuns.push_back(runOnLoad); }
    tq::wstring refusal;
};

class PersistenceTest : public blockdata::BlockDataTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        tqkit::PluginKitTest::InstallPlugin(u"DataKit.vxw");
        CtqStreamBase::SetStreamVersion(7, 0, 30);
        tqkit::Scenario scenario = blocks::KitBlockTypes();
        for (const auto& [tag, type, name] : {std::make_tuple("Y", kStyle, u"Persisted"),
                                              std::make_tuple("Z", kOtherStyle, u"Another")}) {
            tqkit::TypeDesc style;
            style.tag = tag;
            style.kind = tqkit::Kind::Style;
            style.type = type;
            style.name = name;
            scenario.Type(style);
        }
        tqkit::TypeDesc styled = blocks::BlockType("P", kStyledBlock);
        styled.style = kStyle;
        scenario.Type(styled);
        tqkit::SetScenario(u"KitAlpha.vxw", scenario);
        tqkit::PluginKitTest::InstallPlugin(u"KitAlpha.vxw");
        ASSERT_NE(Manager(), nullptr);
        ASSERT_TRUE(Manager()->GetInfoByType(datakit::kTypeA, false, false));
        task = tqkit::NewRegisteredTask();
        task->AddHintListener(&listener);
        task->SetPersistenceParts(&parts);
        CvxwEStyle* made = Manager()->CreateStyle(task.get(), kStyle, false);
        ASSERT_NE(made, nullptr);
        made->SetNameRaw(u"Persisted");
        task->SetActiveStyle(made);
        static_cast<IvxwEStyle7*>(made)->Release();
        ResetArea();
        ASSERT_TRUE(Enter());
        tqkit::ClearCalls();
    }
    void TearDown() override
    {
        if (task) {
            if (task->IsLocked())
                Exit();
            task->SetActiveStyle(nullptr);
            task->SetPersistenceParts(nullptr);
        }
        blockdata::BlockDataTest::TearDown();
    }
    // The first work area and its list, again after a load replaced them.
    void ResetArea()
    {
        area = task->GetWorkAreaManager()->GetWorkArea(0);
        ASSERT_TRUE(area);
        list = area->m_BlockList;
    }
    // The small task: two blocks, one external input, the view settings of a paused text state.
    void Fill()
    {
        for (const auto& [type, name] : {std::make_pair(blocks::kFull, u"First"), std::make_pair(blocks::kSecond, u"Second")}) {
            CvxwEBlock* block = Append(type);
            BSTR text = SysAllocString(name);
            block->SetName(text);
            SysFreeString(text);
        }
        ASSERT_TRUE(task->DoCreateExternalInputData(datakit::kTypePlain, u"Signal"));
        task->m_ViewToolbarSetting = 0;
        task->m_InTextState = true;
        task->m_StateText = u"Paused";
    }
    // A saved task: the target stream as the save committed it.
    CtqComPtr<CtqMemoryStream> SavedTarget(HRESULT* result = nullptr, DWORD flags = 0, const tq::wstring& name = u"Doc")
    {
        CtqComPtr<CtqMemoryStream> target;
        target.Attach(tqCreateMemoryStream(false));
        const HRESULT hr = task->Save(target, name, 0, flags);
        if (result)
            *result = hr;
        else
            EXPECT_EQ(hr, S_OK);
        return target;
    }
    // The same read back as a reader finds it: its sub-streams loaded from their directory.
    CtqComPtr<CtqMemoryStream> Saved(HRESULT* result = nullptr, DWORD flags = 0, const tq::wstring& name = u"Doc")
    {
        return Loaded(Committed(SavedTarget(result, flags, name)));
    }
    HRESULT Load(ItqStream* s, DWORD flags = 0x1)
    {
        CtqStreamBase::RewindAll(s);
        HRESULT hr = E_FAIL;
        {
            CvxwInStream in(s, nullptr, flags);
            hr = task->DoLoad(in, false);
        }
        ResetArea();
        return hr;
    }
    std::vector<tq::wstring> InputNames()
    {
        std::vector<tq::wstring> out;
        for (const auto& input : task->GetExternalInputs())
            out.push_back(input->GetNameText());
        return out;
    }
    std::vector<GUID> BlockTypes()
    {
        std::vector<GUID> out;
        for (const auto& block : list->m_Blocks)
            out.push_back(block->m_Info ? block->m_Info->m_Type : GUID_NULL);
        return out;
    }
    // The error state's code; 0 when none is held.
    HRESULT ErrorCode()
    {
        HRESULT code = 0;
        return task->GetCurrentErrorState(nullptr, nullptr, &code, nullptr) == S_OK ? code : 0;
    }
    tq::wstring ErrorText()
    {
        vxwMsgInfo info{};
        info.cbSize = sizeof info;
        if (task->GetCurrentErrorState(nullptr, nullptr, nullptr, &info) != S_OK)
            return tq::wstring();
        tq::wstring text = info.message ? tq::wstring(info.message, SysStringLen(info.message)) : tq::wstring();
        SysFreeString(info.message);
        SysFreeString(info.caption);
        return text;
    }
    GUID ActiveStyleType()
    {
        const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle();
        return style ? style->GetTypeGuid() : GUID_NULL;
    }

    ScriptedParts parts;
};

}  // namespace persistence
