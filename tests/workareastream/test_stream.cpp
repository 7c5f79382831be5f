// The page's stream: every item at 7.0.30 byte for byte, the forms of older writers (5.5.18 with
// its values in the view part, 5.5.17, 5.0.10), the in-place form, the other byte order, a copy,
// the localised default names, and the kept window layout with the site's frame and UI manager.
#include <fstream>

#include <tq/paths.h>
#include <tqstream/tqstreamobj.h>
#include <Task/Elements/BlockList.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>
#include <Task/Styles/ETool.h>
#include <Task/Styles/ToolManager.h>

#include "common.h"
#include "kit/kitstyle.h"

namespace wastream {
namespace {

using tqkit::AllBytes;
using tqkit::Child;
using tqkit::ChildNames;
using tqkit::Guid;
using tqkit::U32;

constexpr GUID kID = tq::MakeGuid("11111111-2222-3333-4444-555555555555");
constexpr GUID kView = tq::MakeGuid("0A1B2C3D-4E5F-4061-8283-94A5B6C7D8E9");
constexpr GUID kTool = tq::MakeGuid("1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F0");

void Replace(ItqStream* s, const Bytes& bytes)
{
    s->SetSize(0);
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    ULONG written = 0;
    s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
}

void Delete(ItqStream* s, const char16_t* name)
{
    CtqComPtr<ItqStream2> tree;
    ASSERT_EQ(s->QueryInterface(tq::uuidof<ItqStream2>(), reinterpret_cast<void**>(&tree)), S_OK);
    ASSERT_EQ(tree->DeleteSubStream(name), S_OK);
}

class PageStream : public PageTest {
protected:
    // Every item of the page set to a value its default is not.
    CtqComPtr<IvxwSnapshotDataGroup> Fill(CvxwWorkArea* page)
    {
        page->m_ID = kID;
        page->m_Name = u"Seite";
        page->m_Description = u"Beschreibung";
        page->m_ProcessesLoggedData = true;
        page->m_PendingFirstActivation = true;
        page->m_ViewInfo = vxwWorkAreaViewInfo{kView, 3};
        page->SetViewUpdateMode(2);
        page->m_NameCustomised = true;
        page->m_NameResourceID = 7;
        page->m_DescriptionResourceID = 8;
        CtqComPtr<IvxwSnapshotDataGroup> values;
        CtqBstrHolder name(u"Last run");
        EXPECT_EQ(task->GetOfflineDataManager()->CreateSnapshotGroup(name.m_str, name.m_str, 0, &values), S_OK);
        page->m_LastRunValues = values;
        CtqComPtr<IvxwOfflineDataGroup> group;
        if (values)
            values->QueryInterface(tq::uuidof<IvxwOfflineDataGroup>(), reinterpret_cast<void**>(&group));
        page->m_ActiveLog = group;
        return values;
    }
    static GUID IdOf(IUnknown* group)
    {
        CtqComPtr<IvxwOfflineDataGroup> g;
        GUID id = GUID_NULL;
        if (group && SUCCEEDED(group->QueryInterface(tq::uuidof<IvxwOfflineDataGroup>(), reinterpret_cast<void**>(&g))))
            g->GetID(&id);
        return id;
    }
};

// At 7.0.30: the page's own values, then its parts, each with its header; the view values in
// their child; the block list's part is the list's own stream.
TEST_F(PageStream, WritesEveryItemAt7030)
{
    const auto values = Fill(area);
    ASSERT_TRUE(values);
    const GUID log = IdOf(values);
    const Stream s = Save(area);
    EXPECT_EQ(AllBytes(s), tqkit::Header() + Guid(kID) + Narrow("Seite") + Narrow("Beschreibung") + U8(1) + U8(1) +
                               Guid(log) + Guid(log));
    EXPECT_EQ(ChildNames(s), (std::vector<std::string>{"UnicodeStringStream", "vxwBlocks", "vxwExecutionConfig",
                                                       "vxwSessionManager", "vxwTools", "vxwWorkAreaUI"}));
    const Stream ui = Child(s, u"vxwWorkAreaUI");
    ASSERT_TRUE(ui);
    EXPECT_EQ(AllBytes(ui), tqkit::Header() + Guid(kView) + Guid(GUID_NULL) + U8(0));
    EXPECT_EQ(ChildNames(ui), (std::vector<std::string>{"vxwWorkAreaUI55", "vxwWorkAreaUI60"}));
    EXPECT_EQ(AllBytes(Child(ui, u"vxwWorkAreaUI55")), tqkit::Header() + U32(2) + U8(1) + U32(7) + U32(8));
    EXPECT_EQ(AllBytes(Child(ui, u"vxwWorkAreaUI60")), tqkit::Header() + U32(0xFFFFFFFF));
    const Stream blocks = tqkit::NewStream();
    {
        CvxwOutStream out(blocks, nullptr, 0);
        ASSERT_EQ(area->m_BlockList->DoWrite(out), S_OK);
    }
    EXPECT_EQ(AllBytes(Child(s, u"vxwBlocks")), AllBytes(blocks));

    // Read back into another page: the same values (the name was customised: not localised).
    const Area other = NewPage();
    ASSERT_EQ(Load(other, s), S_OK);
    EXPECT_TRUE(IsEqualGUID(other->m_ID, kID));
    EXPECT_EQ(other->GetName(), u"Seite");
    EXPECT_EQ(other->m_Description, u"Beschreibung");
    EXPECT_TRUE(other->m_ProcessesLoggedData);
    EXPECT_TRUE(other->m_PendingFirstActivation);
    EXPECT_TRUE(other->m_LoadedNotActivated);
    EXPECT_TRUE(IsEqualGUID(other->m_ActiveLogID, log));
    EXPECT_TRUE(IsEqualGUID(other->m_LastRunValuesID, log));
    EXPECT_TRUE(IsEqualGUID(other->m_ViewInfo.ViewID, kView));
    EXPECT_EQ(other->GetViewUpdateMode(), 2u);
    EXPECT_TRUE(other->m_NameCustomised);
    EXPECT_EQ(other->m_NameResourceID, 7u);
    EXPECT_EQ(other->m_DescriptionResourceID, 8u);
    // Binding finds both groups in the task's offline data.
    ASSERT_EQ(other->PostLoadFromStorage(0, s, 0), S_OK);
    EXPECT_TRUE(IsEqualGUID(IdOf(other->GetActiveLog()), log));
    EXPECT_TRUE(IsEqualGUID(IdOf(other->m_LastRunValues), log));
    // The create reason is not stored: it is derived again for a tool page only.
    EXPECT_TRUE(IsEqualGUID(other->m_SavedViewInfo.ViewID, kView));
    EXPECT_EQ(other->m_SavedViewInfo.CreateReason, 0u);
}

// A writer before 5.5.19 keeps the four values in the view part after its byte and leaves the
// child empty; a reader of that version finds them there.
TEST_F(PageStream, Writer5518KeepsTheValuesInTheViewPart)
{
    Fill(area);
    CtqStreamBase::SetStreamVersion(5, 5, 18);
    const Stream s = Save(area);
    const Stream ui = Child(s, u"vxwWorkAreaUI");
    ASSERT_TRUE(ui);
    EXPECT_EQ(AllBytes(ui), HeaderOf(5, 5, 18) + Guid(kView) + Guid(GUID_NULL) + U8(0) + U32(2) + U8(1) + U32(7) +
                                U32(8));
    const Stream ui55 = Child(ui, u"vxwWorkAreaUI55");
    ASSERT_TRUE(ui55);
    EXPECT_EQ(AllBytes(ui55), Bytes{});
    const Area other = NewPage();
    ASSERT_EQ(Load(other, s), S_OK);
    EXPECT_EQ(other->GetViewUpdateMode(), 2u);
    EXPECT_TRUE(other->m_NameCustomised);
    EXPECT_EQ(other->m_NameResourceID, 7u);
    EXPECT_EQ(other->m_DescriptionResourceID, 8u);
}

// Older readers' streams: 5.5.17 gives the update mode alone; 5.0.10 has no byte and no values,
// so the reading page keeps its own mode; both keep the name flag and the resource ids.
TEST_F(PageStream, OlderVersionsReadWhatTheyHold)
{
    struct Case {
        const char* name;
        uint32_t build;
        uint32_t minor;
        Bytes ui;
        bool values;  // the child exists
        uint32_t mode;
    };
    const Bytes head = Guid(kView) + Guid(GUID_NULL);
    for (const Case& c : {Case{"5.5.17", 17, 5, HeaderOf(5, 5, 17) + head + U8(1) + U32(0), true, 0},
                          Case{"5.0.10", 10, 0, HeaderOf(5, 0, 10) + head, false, 1}}) {
        SCOPED_TRACE(c.name);
        Fill(area);
        area->m_NameCustomised = false;
        CtqStreamBase::SetStreamVersion(5, c.minor, c.build);
        const Stream s = Save(area);
        CtqStreamBase::SetStreamVersion(7, 0, 30);
        const Stream ui = Child(s, u"vxwWorkAreaUI");
        ASSERT_TRUE(ui);
        Replace(ui, c.ui);
        if (!c.values)
            Delete(ui, u"vxwWorkAreaUI55");
        const Area other = NewPage();
        other->SetViewUpdateMode(1);
        other->m_NameCustomised = true;
        other->m_NameResourceID = 0;
        ASSERT_EQ(Load(other, s), S_OK);
        EXPECT_EQ(other->GetViewUpdateMode(), c.mode);
        EXPECT_TRUE(other->m_NameCustomised);
        EXPECT_EQ(other->m_NameResourceID, 0u);
        EXPECT_EQ(other->GetName(), u"Seite");
    }
}

// The in-place form holds blocks and session items in the page's own stream; it reads back.
TEST_F(PageStream, InlineFormHasNoPartsForBlocksAndSessionItems)
{
    Fill(area);
    const Stream s = Save(area, 0x08);
    const std::vector<std::string> names = ChildNames(s);
    EXPECT_EQ(std::count(names.begin(), names.end(), "vxwBlocks"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "vxwSessionManager"), 0);
    const Area other = NewPage();
    ASSERT_EQ(Load(other, s, 0x08), S_OK);
    EXPECT_EQ(other->GetName(), u"Seite");
    EXPECT_EQ(other->GetViewUpdateMode(), 2u);
    // Read without the flag the parts are missing: a failure, the view state is still read.
    const Area third = NewPage();
    EXPECT_EQ(Load(third, s, 0), E_FAIL);
    EXPECT_TRUE(IsEqualGUID(third->m_ViewInfo.ViewID, kView));
}

// A writer of the other byte order: its numbers and GUIDs are reversed on reading.
TEST_F(PageStream, OtherByteOrderIsReversed)
{
    Fill(area);
    const Stream s = Save(area);
    const auto big = [](uint32_t v) {
        return Bytes{static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                     static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    };
    const auto bigGuid = [&](const GUID& g) {
        return big(g.Data1) + Bytes{static_cast<unsigned char>(g.Data2 >> 8), static_cast<unsigned char>(g.Data2),
                                    static_cast<unsigned char>(g.Data3 >> 8), static_cast<unsigned char>(g.Data3)} +
               Bytes(g.Data4, g.Data4 + 8);
    };
    const Bytes header = Bytes{1} + big(7) + big(0) + big(30);
    const Stream ui = Child(s, u"vxwWorkAreaUI");
    Replace(ui, header + bigGuid(kView) + bigGuid(kTool) + U8(0));
    Replace(Child(ui, u"vxwWorkAreaUI55"), header + big(2) + U8(0) + big(0x01020304) + big(9));
    Replace(Child(ui, u"vxwWorkAreaUI60"), header + big(0xFFFFFFFF));
    const Area other = NewPage();
    ASSERT_EQ(Load(other, s), S_OK);
    EXPECT_TRUE(IsEqualGUID(other->m_ViewInfo.ViewID, kView));
    EXPECT_TRUE(IsEqualGUID(other->m_ViewToolID, kTool));
    EXPECT_EQ(other->GetViewUpdateMode(), 2u);
    EXPECT_EQ(other->m_NameResourceID, 0x01020304u);
    EXPECT_EQ(other->m_DescriptionResourceID, 9u);
}

// Read as a copy (either flag): a new identity; a page with a name keeps it, marked customised
// and without resource ids, so the default page's copy is not renamed; a page without a name
// takes the stored one.
TEST_F(PageStream, CopyReadKeepsTheOwnName)
{
    area->m_ID = kID;
    area->m_Name = u"Monitor / Record";
    const Stream s = Save(area);
    for (DWORD flag : {0x10u, 0x20u}) {
        SCOPED_TRACE(flag);
        const Area named = NewPage(u"Copy of the page");
        ASSERT_EQ(Load(named, s, flag), S_OK);
        EXPECT_FALSE(IsEqualGUID(named->m_ID, kID));
        EXPECT_EQ(named->GetName(), u"Copy of the page");
        EXPECT_TRUE(named->m_NameCustomised);
        EXPECT_EQ(named->m_NameResourceID, 0u);
        const Area unnamed = NewPage();
        ASSERT_EQ(Load(unnamed, s, flag), S_OK);
        EXPECT_FALSE(IsEqualGUID(unnamed->m_ID, kID));
        EXPECT_EQ(unnamed->m_NameResourceID, 147u);
    }
}

// The two default names without a resource id take the localised texts; a near name and a
// customised one keep their text.
TEST_F(PageStream, DefaultNamesAreLocalised)
{
    struct Case {
        const char16_t* name;
        bool customised;
        uint32_t nameID;
        uint32_t descriptionID;
    };
    for (const Case& c : {Case{u"Monitor / Record", false, 147, 496}, Case{u"Playback", false, 145, 497},
                          Case{u"Playback ", false, 0, 0}, Case{u"Playback", true, 0, 0}}) {
        SCOPED_TRACE(tq::ToUtf8(c.name));
        area->m_Name = c.name;
        area->m_NameCustomised = c.customised;
        area->m_NameResourceID = 0;
        area->m_DescriptionResourceID = 0;
        const Stream s = Save(area);
        const Area other = NewPage();
        ASSERT_EQ(Load(other, s), S_OK);
        EXPECT_EQ(other->m_NameResourceID, c.nameID);
        EXPECT_EQ(other->m_DescriptionResourceID, c.descriptionID);
        // The module's text; a module without the text leaves the name as it was.
        const tq::wstring text = c.nameID ? vxwLoadResourceString(c.nameID) : tq::wstring();
        EXPECT_EQ(other->GetName(), text.empty() ? tq::wstring(c.name) : text);
    }
}

// An active-block index outside the list gives no block; binding then picks the first (none on
// an empty page).
TEST_F(PageStream, StoredActiveBlockIndexOutsideTheListGivesNone)
{
    for (uint32_t index : {0u, 5u, 0xFFFFFFFEu}) {
        const Stream s = Save(area);
        Replace(Child(Child(s, u"vxwWorkAreaUI"), u"vxwWorkAreaUI60"), tqkit::Header() + U32(index));
        const Area other = NewPage();
        ASSERT_EQ(Load(other, s), S_OK);
        EXPECT_EQ(other->m_ActiveBlock, nullptr);
    }
}

// The tool page as the view: saving stores the active tool's identity; after loading the view is
// that tool's and its create reason is derived again from the tool manager.
class PageToolView : public PageStream {
protected:
    void SetUp() override
    {
        PageStream::SetUp();
        if (HasFatalFailure())
            return;
        tqkit::TypeDesc desc;
        desc.tag = "A";
        desc.kind = tqkit::Kind::Tool;
        desc.type = kToolType;
        desc.name = u"Alpha";
        tqkit::Scenario scenario;
        scenario.Type(desc);
        tqkit::SetScenario(u"KitAlpha.vxw", scenario);
        tqkit::PluginKitTest::InstallPlugin(u"KitAlpha.vxw");
        ASSERT_NE(CvxwPluginManager::GetManager(true), nullptr);
    }
    void TearDown() override
    {
        if (task) {
            task->GetToolManager().RemoveAllTools();
            for (size_t i = 0; i < Manager()->GetWorkAreaCount(); ++i)
                if (const Area page = Manager()->GetWorkArea(i); page && page->GetToolManager())
                    page->GetToolManager()->RemoveAllTools();
        }
        PageStream::TearDown();
    }
    static constexpr GUID kToolType = {0x70013601, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 1}};
};

TEST_F(PageToolView, ToolPageViewNamesTheActiveTool)
{
    const CtqComPtr<CvxwETool> tool = area->GetToolManager()->CreateTool(&kToolType, false, true, false, nullptr);
    ASSERT_TRUE(tool);
    const uint32_t reason = area->GetToolManager()->ActivateTool(tool.get());
    ASSERT_NE(reason, 0xFFFFFFFFu);
    GUID toolID = GUID_NULL;
    ASSERT_EQ(tool->GetInstanceGuid(&toolID), S_OK);
    constexpr GUID kToolPage = tq::MakeGuid("067DCDFF-0914-4C39-9D95-292C40C78BCA");
    area->m_ViewInfo = vxwWorkAreaViewInfo{kToolPage, reason};
    const Stream s = Save(area);
    const Stream ui = Child(s, u"vxwWorkAreaUI");
    ASSERT_TRUE(ui);
    EXPECT_EQ(AllBytes(ui), tqkit::Header() + Guid(kToolPage) + Guid(toolID) + U8(0));

    const Area other = NewPage();
    ASSERT_EQ(Load(other, s), S_OK);
    ASSERT_EQ(other->PostLoadFromStorage(0, s, 0), S_OK);
    EXPECT_TRUE(IsEqualGUID(other->m_ViewInfo.ViewID, toolID));
    EXPECT_TRUE(IsEqualGUID(other->m_SavedViewInfo.ViewID, toolID));
    // The tool read back, in the page's tools or the task's.
    CvxwToolManager* owner = other->GetToolManager();
    CvxwETool* found = nullptr;
    owner->FindTool(&toolID, &found);
    if (!found) {
        owner = &task->GetToolManager();
        owner->FindTool(&toolID, &found);
    }
    ASSERT_NE(found, nullptr);
    const CtqComPtr<CvxwETool> read(found);
    found->GetUnknown()->Release();
    EXPECT_NE(other->m_ViewInfo.CreateReason, 0xFFFFFFFFu);
    // The reason came from the tool's activation, which deriving it ended.
    EXPECT_FALSE(owner->IsToolActive(read.get()));
}

// The user's settings of the page: the update mode, and the primary page's stored layout, which
// the other pages do not read.
TEST_F(PageStream, ViewSettingsComeFromTheUserSettings)
{
    CvxwPluginManager* plugins = CvxwPluginManager::GetManager(true);
    ASSERT_NE(plugins, nullptr);
    GUID application = GUID_NULL;
    task->GetTaskTypeID(&application);
    constexpr GUID kCategory = tq::MakeGuid("47C113E0-7FF0-4EE6-8E9B-9F6FDA3C5D8A");
    const CtqBstrHolder updates(u"vxwViewUIUpdates");
    ASSERT_EQ(plugins->SetPreferenceUInt(&application, &kCategory, updates.m_str, 0), S_OK);
    const Stream stored = tqkit::NewStream();
    {
        CtqOutStream out(stored);
        const Stream frame = Child(stored, u"vxwUILayout", true);
        ULONG written = 0;
        frame->Write("stored", 6, &written);
    }
    const CtqBstrHolder layout(u"PrimaryWorkarea-UILayout");
    ASSERT_EQ(plugins->SetPreferenceObject(&application, &kCategory, layout.m_str, stored.get(), 0), S_OK);

    const Area second = NewPage(u"Second");
    second->SetUILayout(nullptr);
    second->InitViewSettings();
    EXPECT_EQ(second->GetViewUpdateMode(), 0u);
    EXPECT_FALSE(second->GetUILayout());
    area->SetViewUpdateMode(1);
    area->InitViewSettings();
    EXPECT_EQ(area->GetViewUpdateMode(), 0u);
    ASSERT_TRUE(area->GetUILayout());
    const Bytes frame = AllBytes(Child(area->GetUILayout(), u"vxwUILayout"));
    EXPECT_EQ(std::string(frame.begin(), frame.end()), "stored");
    plugins->ResetUserPreferences();
}

// ---- the kept window layout

class PageLayout : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        if (HasFatalFailure())
            return;
        tqhost::HostOptions options;
        options.layout = "frame now";
        options.panes = {"Blocks", "Data"};
        UseSite(options);
        tqhost::ClearSiteCalls();
    }
    // The page saved as a task save does (inside the task's persistence).
    Stream SaveInTask(CvxwWorkArea* page)
    {
        task->m_Persisting = true;
        Stream s = Save(page);
        task->m_Persisting = false;
        return s;
    }
    static std::string FramePart(ItqStream* layout)
    {
        CtqStreamBase::RewindAll(layout);
        CtqInStream in(layout);
        const Stream part = Child(layout, u"vxwUILayout");
        if (!part)
            return "<none>";
        const Bytes b = AllBytes(part);
        return std::string(b.begin(), b.end());
    }
};

// The page the user sees writes the frame and the UI manager's panes; a page that is not active
// keeps the layout it captured; activated again after a load, the layout comes back to the host.
TEST_F(PageLayout, ActivePageWritesTheHostLayoutAndOthersKeepTheirs)
{
    const Stream active = SaveInTask(area);
    const Stream layout = Child(active, u"WindowLayout60");
    ASSERT_TRUE(layout);
    EXPECT_EQ(ChildNames(layout), (std::vector<std::string>{"vxwUILayout", "vxwUIManager"}));
    EXPECT_EQ(FramePart(layout), "frame now");
    EXPECT_EQ(tqhost::SiteCalls(), (std::vector<std::string>{"SaveUIState(flags=2,2 panes)", "SaveUILayout(9 bytes)"}));

    const Area second = NewPage(u"Second");
    tqhost::SetSiteLayout(site.get(), "second frame");
    second->CaptureUILayout();
    tqhost::SetSiteLayout(site.get(), "frame later");
    const Stream other = SaveInTask(second);
    ASSERT_TRUE(Child(other, u"WindowLayout60"));
    EXPECT_EQ(FramePart(Child(other, u"WindowLayout60")), "second frame");

    // The active page's layout applied again: frame and panes come back.
    const Area loaded = NewPage();
    ASSERT_EQ(Load(loaded, active), S_OK);
    ASSERT_EQ(Manager()->SetActiveWorkArea(loaded.get()), S_OK);
    tqhost::SetSitePanes(site.get(), {});
    tqhost::ClearSiteCalls();
    Manager()->ReadUILayout(task, true);
    EXPECT_EQ(tqhost::SiteLayout(site.get()), "frame now");
    EXPECT_EQ(tqhost::SitePanes(site.get()), (std::vector<std::string>{"Blocks", "Data"}));
    EXPECT_EQ(tqhost::SiteCalls(), (std::vector<std::string>{"LoadUIState(flags=1,2 panes)", "LoadUILayout(9 bytes)"}));
    // Without the layout part only the UI manager is told.
    tqhost::ClearSiteCalls();
    Manager()->ReadUILayout(task, false);
    EXPECT_EQ(tqhost::SiteCalls(), (std::vector<std::string>{"LoadUIState(flags=1,2 panes)"}));
}

// Neither the page the user sees nor a kept layout: no "WindowLayout60", and reading such a page
// drops the layout it kept.
TEST_F(PageLayout, NoLayoutWrittenAndLoadClearsTheKeptOne)
{
    const Area second = NewPage(u"Second");
    const Stream s = SaveInTask(second);
    EXPECT_FALSE(Child(s, u"WindowLayout60"));
    area->CaptureUILayout();
    ASSERT_TRUE(area->GetUILayout());
    ASSERT_EQ(Load(area, s), S_OK);
    EXPECT_FALSE(area->GetUILayout());
}

// Without a kept layout a task read from a stream gets none: S_FALSE and the caller's pointer
// as it was; with one, a rewound copy of it.
TEST_F(PageLayout, RestoreHandsOutACopyOrNothing)
{
    task->m_Loaded = true;
    area->SetUILayout(nullptr);
    ItqStream* const untouched = reinterpret_cast<ItqStream*>(0x10);
    ItqStream* out = untouched;
    EXPECT_EQ(area->RestoreUILayout(&out, false), S_FALSE);
    EXPECT_EQ(out, untouched);
    area->CaptureUILayout();
    Stream copy;
    ASSERT_EQ(area->RestoreUILayout(&copy, false), S_OK);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), area->GetUILayout().get());
    EXPECT_EQ(FramePart(copy), "frame now");
}

// Without a kept layout the style's default layout file is kept (and remembered) when the task
// was not read from a stream, or when forced; a task read from a stream gets none otherwise.
TEST_F(PageLayout, RestoreSeedsFromTheStylesDefault)
{
    constexpr GUID kStyle = {0x70013701, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 1}};
    tqkit::TypeDesc style;
    style.tag = "STY";
    style.kind = tqkit::Kind::Style;
    style.type = kStyle;
    style.name = u"Layout Style";
    tqkit::Scenario scenario;
    scenario.Type(style);
    InstallScenario(u"KitBeta.vxw", scenario);
    ASSERT_NE(ActivateStyle(task, kStyle), nullptr);
    area = Manager()->GetActiveWorkArea();
    ASSERT_TRUE(area);
    const tq::wstring file = tq::HostPathToWindows(tq::SandboxFolder("Temp") + "/style.layout");
    {
        Stream out;
        out.Attach(tqCreateFileStream(file, true, false, true, false));
        ASSERT_TRUE(out);
        CtqOutStream header(out);
        const Stream frame = Child(out, u"vxwUILayout", true);
        ULONG written = 0;
        frame->Write("style frame", 11, &written);
    }
    CtqComPtr<IvxwKitStyleControl> control;
    task->GetActiveStyle()->m_PluginObject->QueryInterface(IID_IvxwKitStyleControl, reinterpret_cast<void**>(&control));
    ASSERT_TRUE(control);
    ASSERT_EQ(control->SetDefaultUILayoutFile(file.c_str()), S_OK);

    struct Case {
        const char* name;
        bool loaded;
        bool force;
        HRESULT result;
    };
    for (const Case& c : {Case{"new task", false, false, S_OK}, Case{"read task", true, false, S_FALSE},
                          Case{"read task, forced", true, true, S_OK}}) {
        SCOPED_TRACE(c.name);
        task->m_Loaded = c.loaded;
        area->SetUILayout(nullptr);
        Stream copy;
        ASSERT_EQ(area->RestoreUILayout(&copy, c.force), c.result);
        EXPECT_EQ(static_cast<bool>(copy), c.result == S_OK);
        if (copy) {
            EXPECT_EQ(FramePart(copy), "style frame");
            EXPECT_EQ(area->GetUILayoutFile(), file);
        }
    }
}

// A layout file applied at once changes the host's frame and panes; a missing file and one past
// the bound give 0x80004005 and change nothing.
TEST_F(PageLayout, LoadUILayoutFromAFile)
{
    const tq::wstring path = tq::HostPathToWindows(tq::SandboxFolder("Temp") + "/page.layout");
    {
        Stream file;
        file.Attach(tqCreateFileStream(path, true, false, true, false));
        ASSERT_TRUE(file);
        CvxwOutStream out(file, nullptr, 0x2);
        task->m_Persisting = true;
        tqhost::SetSitePanes(site.get(), {"Only"});
        tqhost::SetSiteLayout(site.get(), "frame from file");
        area->WriteUILayout(out);
        task->m_Persisting = false;
    }
    tqhost::SetSitePanes(site.get(), {"Blocks", "Data"});
    tqhost::SetSiteLayout(site.get(), "frame now");
    ASSERT_EQ(area->LoadUILayout(path.c_str()), S_OK);
    EXPECT_EQ(tqhost::SitePanes(site.get()), (std::vector<std::string>{"Only"}));
    EXPECT_EQ(tqhost::SiteLayout(site.get()), "frame from file");

    const std::string big = tq::SandboxFolder("Temp") + "/big.layout";
    {
        std::ofstream out(big, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(CvxwWorkArea::kMaxUILayoutFileBytes));
        out.put('x');
    }
    const CtqComPtr<ItqStream> before = area->GetUILayout();
    tqhost::SetSiteLayout(site.get(), "unchanged");
    for (const tq::wstring& file : {tq::HostPathToWindows(big), tq::wstring(u"C:\\no such folder\\none.layout")}) {
        EXPECT_EQ(area->LoadUILayout(file.c_str()), E_FAIL);
        EXPECT_EQ(area->GetUILayout().get(), before.get());
        EXPECT_EQ(tqhost::SiteLayout(site.get()), "unchanged");
    }
}

}  // namespace
}  // namespace wastream
