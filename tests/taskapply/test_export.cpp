// The project's XML export through the task interface: the frame, the active style's part and the
// work areas, in order and to the character, with the task's name escaped.
#include "../blockloops/common.h"

#include <tqsim/sysinfo.h>
#include <PluginInterface/vxwBaseInterfaces.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Styles/EStyle.h>
#include <Utility/tqUtilities.h>

using namespace blockloops;

namespace {

const GUID kExportStyle = {0x6D0F2A41, 0x93B7, 0x4C58, {0xA1, 0x2E, 0x7B, 0x40, 0xC9, 0x15, 0xE8, 0x63}};

// The name the task manager knows the task by.
class NamedParts : public CvxwTaskPersistenceParts {
public:
    tq::wstring GetTaskName(CvxwTask&) override { return u"Plan <1> & more"; }
};

// Stands in front of the style's plug-in object with its own XML text and counts the export's
// notification; every other query goes to the plug-in object.
class StyleXml : public IvxwBase4 {
public:
    explicit StyleXml(IUnknown* plugin) : m_Plugin(plugin) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (IsEqualGUID(iid, tq::uuidof<IvxwBase4>()) || IsEqualGUID(iid, tq::uuidof<IvxwBase3>()) ||
            IsEqualGUID(iid, tq::uuidof<IvxwBase2>())) {
            *out = static_cast<IvxwBase4*>(this);
            AddRef();
            return S_OK;
        }
        return m_Plugin->QueryInterface(iid, out);
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    STDMETHOD(PostLoadFromStorage2)(ULONG, ItqStream*, ULONG) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*, ULONG) override { return S_OK; }
    STDMETHOD(GetListCopy)(IvxwEProgrammaticParameter***, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(NotifyPluginBase3)() override
    {
        ++m_Notifications;
        return S_OK;
    }
    STDMETHOD(GetPluginXml)(BSTR* xml) override
    {
        *xml = SysAllocString(u"<StyleSettings Mode=\"1\"/>\n");
        return S_OK;
    }
    STDMETHOD(PassToPluginXml)(ULONG_PTR, ULONG) override { return S_OK; }

    IUnknown* m_Plugin;
    ULONG m_Refs = 1;
    int m_Notifications = 0;
};

class ExportTest : public LoopTest {
protected:
    void SetUp() override
    {
        LoopTest::SetUp();
        tqkit::TypeDesc style;
        style.tag = "XS";
        style.kind = tqkit::Kind::Style;
        style.type = kExportStyle;
        style.name = u"Export Style";
        tqkit::Scenario scenario;
        scenario.Type(style);
        InstallScenario(u"KitBeta.vxw", scenario);
        CvxwEStyle* made = ActivateStyle(task, kExportStyle);
        ASSERT_NE(made, nullptr);
        styleObject = made;
        wrapper.reset(new StyleXml(made->m_PluginObject));
        made->m_PluginObject = wrapper.get();
        task->SetPersistenceParts(&parts);
        SYSTEMTIME time{};
        time.wYear = 2025;
        time.wMonth = 3;
        time.wDay = 7;
        time.wHour = 14;
        time.wMinute = 5;
        time.wSecond = 9;
        time.wMilliseconds = 42;
        ASSERT_TRUE(tqsim::SetLocalTime(&time));
        // The date and time in the form of US English.
        savedLocale = GetThreadLocale();
        SetThreadLocale(0x0409);
    }
    void TearDown() override
    {
        tqsim::SetLocalTime(nullptr);
        SetThreadLocale(savedLocale);
        if (task)
            task->SetPersistenceParts(nullptr);
        if (styleObject && wrapper)
            styleObject->m_PluginObject = wrapper->m_Plugin;
        LoopTest::TearDown();
    }

    NamedParts parts;
    LCID savedLocale = 0;
    CvxwEStyle* styleObject = nullptr;
    std::unique_ptr<StyleXml> wrapper;
};

}  // namespace

TEST_F(ExportTest, AnEmptyTaskWritesTheFrameTheStylesPartAndItsWorkAreaInOrder)
{
    BSTR xml = nullptr;
    ASSERT_EQ(task->GetTaskInterface()->ExportXml(&xml), E_NOTIMPL);  // its answer even on success
    ASSERT_NE(xml, nullptr);
    const tq::wstring text(xml, SysStringLen(xml));
    SysFreeString(xml);
    const tq::wstring expected = u"<ProjectParameters>\n"
                                 u"<ProjectName>Plan &lt;1&gt; &amp; more</ProjectName>\n"
                                 u"<ExportTime>3&#8260;7&#8260;2025 14:05:09.042</ExportTime>\n"  // "/" escaped
                                 u"<StyleSettings Mode=\"1\"/>\n"
                                 u"<WorkAreas>\n"
                                 u"<ActiveWorkArea>Page</ActiveWorkArea>\n"
                                 u"<WorkArea>\n"
                                 u"<ID>" +
                                 tqStringFromGuid(area->GetID()) +
                                 u"</ID>\n"
                                 u"<Name>Page</Name>\n"
                                 u"<Description>Monitors and records live data</Description>\n"
                                 u"<ProcessesLoggedData>False</ProcessesLoggedData>\n"
                                 u"<Steps>\n"
                                 u"</Steps>\n"
                                 u"</WorkArea>\n"
                                 u"</WorkAreas>\n"
                                 u"</ProjectParameters>\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(wrapper->m_Notifications, 1);
}

TEST_F(ExportTest, TheExportRefusesANullOutPointer)
{
    EXPECT_EQ(task->GetTaskInterface()->ExportXml(nullptr), E_POINTER);
}
