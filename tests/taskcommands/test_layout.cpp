// The task's window-layout commands on a task of the kit style and the recording explorer site,
// whose window layout is a string of bytes: keeping the primary page's layout as the user's
// default and restoring it, resetting to the style's default layout file, the debug dump of the
// layout into its fixed file (inside the sandbox), and the kept layout replaced by the commands
// while other threads copy it, as a save does.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <oleauto.h>
#include <tq/paths.h>
#include <tqstream/tqstreamobj.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "common.h"
#include "kit/kitstyle.h"

namespace layoutcommands {
namespace {

// A kit style that does not offer the standard commands (its flag B answers 0).
constexpr GUID kUISettings = {0x47C113E0, 0x7FF0, 0x4EE6, {0x8E, 0x9B, 0x9F, 0x6F, 0xDA, 0x3C, 0x5D, 0x8A}};
// What the layout commands tell the host.
constexpr DWORD kLayoutChanged = 0x10;

using Stream = CtqComPtr<ItqStream>;

std::string ReadAll(ItqStream* stream)
{
    std::string bytes;
    char buffer[256];
    for (;;) {
        ULONG read = 0;
        const HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
        bytes.append(buffer, read);
        if (hr != S_OK || read < sizeof buffer)
            return bytes;
    }
}

// The frame's part of a layout stream (a header, then the sub-stream "vxwUILayout"); "<none>"
// without the sub-stream.
std::string FramePart(ItqStream* layout)
{
    CtqStreamBase::RewindAll(layout);
    CtqInStream in(layout);
    Stream part;
    part.Attach(in.OpenSubStream(u"vxwUILayout"));
    return part ? ReadAll(part) : "<none>";
}

// A layout file in the sandbox's Temp folder holding the frame's part; its name in Windows form.
tq::wstring WriteLayoutFile(const std::string& name, const std::string& frame)
{
    const tq::wstring path = tq::HostPathToWindows(tq::SandboxFolder("Temp") + "/" + name);
    Stream file;
    file.Attach(tqCreateFileStream(path, true, false, true, false));
    EXPECT_TRUE(file);
    if (!file)
        return path;
    CtqOutStream out(file);
    Stream part;
    part.Attach(out.CreateSubStream(u"vxwUILayout"));
    ULONG written = 0;
    EXPECT_EQ(part->Write(frame.data(), static_cast<ULONG>(frame.size()), &written), S_OK);
    // The sub-stream reaches the file when the file stream goes.
    return path;
}

bool Recorded(const std::string& prefix)
{
    for (const std::string& line : tqhost::SiteCalls())
        if (line.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

class LayoutTest : public taskcommands::CommandTest {
protected:
    tqkit::Scenario KitScenario() override
    {
        return WithNonStandardStyle(taskcommands::CommandTest::KitScenario());
    }
    void SetUp() override
    {
        taskcommands::CommandTest::SetUp();
        if (HasFatalFailure())
            return;
        UseKitStyle();
        Manager()->ResetUserPreferences();
        tqhost::HostOptions options;
        options.layout = "frame as saved";
        UseSite(options);
        tqhost::ClearSiteCalls();
    }
    void TearDown() override
    {
        if (task)
            task->m_InTextState = false;
        taskcommands::CommandTest::TearDown();
    }

    std::string Frame() { return tqhost::SiteLayout(site.get()); }
    void SetFrame(const std::string& layout) { tqhost::SetSiteLayout(site.get(), layout); }
    // The stored default layout of the task's type, null when none.
    Stream StoredDefault()
    {
        GUID type = GUID_NULL;
        task->GetTaskTypeID(&type);
        BSTR name = SysAllocString(u"PrimaryWorkarea-UILayout");
        ItqStream* stored = nullptr;
        Manager()->GetPreferenceObject(&type, &kUISettings, name, &stored);
        SysFreeString(name);
        Stream held;
        held.Attach(stored);
        return held;
    }
    void StyleDefaultLayout(const tq::wstring& file)
    {
        CtqComPtr<IvxwKitStyleControl> control;
        task->GetActiveStyle()->m_PluginObject->QueryInterface(IID_IvxwKitStyleControl,
                                                              reinterpret_cast<void**>(&control));
        ASSERT_TRUE(control);
        ASSERT_EQ(control->SetDefaultUILayoutFile(file.c_str()), S_OK);
    }
    bool Notified(DWORD flags)
    {
        for (DWORD told : tqhost::ChangeFlags())
            if ((told & flags) == flags)
                return true;
        return false;
    }
};

// Saved, changed, restored: the frame gets back the layout it had when it was saved, from the
// user's setting (the page's own kept layout was dropped by the restore).
TEST_F(LayoutTest, RestoreDefaultGivesTheFrameTheSavedLayout)
{
    ASSERT_EQ(Exec(CMDID_SaveLayoutAsDefault), S_OK);
    EXPECT_TRUE(Recorded("SaveUILayout("));
    ASSERT_TRUE(area->GetUILayout());
    EXPECT_EQ(FramePart(area->GetUILayout()), "frame as saved");
    const Stream stored = StoredDefault();
    ASSERT_TRUE(stored);
    EXPECT_EQ(FramePart(stored), "frame as saved");
    // The setting keeps a copy of its own: the page may replace or drop its layout.
    EXPECT_NE(stored.get(), area->GetUILayout().get());

    SetFrame("frame moved about");
    area->CaptureUILayout();
    tqhost::ClearSiteCalls();
    ASSERT_EQ(Exec(CMDID_RestoreDefaultLayout), S_OK);
    EXPECT_EQ(Frame(), "frame as saved");
    EXPECT_EQ(FramePart(area->GetUILayout()), "frame as saved");
    EXPECT_TRUE(Notified(kLayoutChanged));
}

// Not under a style that does not offer the standard commands, and not while the task is busy:
// nothing is captured and nothing stored.
TEST_F(LayoutTest, SaveAsDefaultDoesNothingUnlessStandardAndIdle)
{
    struct Case {
        const char* name;
        bool nonStandard;
        bool busy;
    };
    // The style change comes last: the task keeps it.
    for (const Case& c : {Case{"busy", false, true}, Case{"not standard", true, false}}) {
        SCOPED_TRACE(c.name);
        if (c.nonStandard) {
            ASSERT_NE(ActivateStyle(task, taskcommands::kNonStandardStyle), nullptr);
        }
        ASSERT_EQ(c.nonStandard, task->GetActiveStyle()->UsesDataIdentity() == 0);
        task->m_InTextState = c.busy;
        ASSERT_EQ(c.busy, (task->GetStateFlags() & 0x4) != 0);
        tqhost::ClearSiteCalls();
        ASSERT_EQ(Exec(CMDID_SaveLayoutAsDefault), S_OK);
        EXPECT_FALSE(Recorded("SaveUILayout("));
        const auto active = task->GetWorkAreaManager()->GetActiveWorkArea();
        ASSERT_TRUE(active);
        EXPECT_FALSE(active->GetUILayout());
        EXPECT_FALSE(StoredDefault());
        task->m_InTextState = false;
    }
}

// A page that is not the first one keeps its captured layout but does not store it as the
// default; restoring on it reads nothing, drops its layout and leaves the frame as it is.
TEST_F(LayoutTest, OnlyThePrimaryPageStoresAndReadsTheDefault)
{
    // The first page stores a default, then a second page becomes active.
    ASSERT_EQ(Exec(CMDID_SaveLayoutAsDefault), S_OK);
    ASSERT_TRUE(StoredDefault());
    Manager()->ResetUserPreferences();
    const auto second = task->GetWorkAreaManager()->CreateWorkArea(u"Second", u"", false, false, true);
    ASSERT_EQ(second->IsActive(), S_OK);
    ASSERT_EQ(second->IsPrimary(), S_FALSE);
    EXPECT_EQ(area->IsPrimary(), S_OK);
    EXPECT_EQ(area->IsActive(), S_FALSE);

    SetFrame("second page's frame");
    ASSERT_EQ(Exec(CMDID_SaveLayoutAsDefault), S_OK);
    ASSERT_TRUE(second->GetUILayout());
    EXPECT_EQ(FramePart(second->GetUILayout()), "second page's frame");
    EXPECT_FALSE(StoredDefault());

    tqhost::ClearSiteCalls();
    SetFrame("unchanged");
    ASSERT_EQ(Exec(CMDID_RestoreDefaultLayout), S_OK);
    EXPECT_FALSE(second->GetUILayout());
    EXPECT_FALSE(Recorded("LoadUILayout("));
    EXPECT_EQ(Frame(), "unchanged");
    EXPECT_TRUE(Notified(kLayoutChanged));
}

// Both reset commands drop the kept layout and apply the style's default layout file, which the
// page then keeps (remembering the file); without a default file the frame stays as it is.
TEST_F(LayoutTest, ResetAppliesTheStylesDefaultLayout)
{
    const tq::wstring file = WriteLayoutFile("default.layout", "style's default frame");
    for (const GUID& command : {CMDID_ResetLayout, CMDID_ResetLayoutAlt}) {
        StyleDefaultLayout(file);
        SetFrame("frame moved about");
        area->CaptureUILayout();
        tqhost::ClearSiteCalls();
        ASSERT_EQ(Exec(command), S_OK);
        EXPECT_EQ(Frame(), "style's default frame");
        ASSERT_TRUE(area->GetUILayout());
        EXPECT_EQ(FramePart(area->GetUILayout()), "style's default frame");
        EXPECT_EQ(area->GetUILayoutFile(), file);
        EXPECT_TRUE(Notified(kLayoutChanged));

        StyleDefaultLayout(u"");
        SetFrame("frame moved again");
        area->CaptureUILayout();
        ASSERT_EQ(Exec(command), S_OK);
        EXPECT_FALSE(area->GetUILayout());
        EXPECT_EQ(Frame(), "frame moved again");
    }
    // A default file that is not there changes nothing either.
    StyleDefaultLayout(u"C:\\no such folder\\none.layout");
    SetFrame("frame as it is");
    ASSERT_EQ(Exec(CMDID_ResetLayout), S_OK);
    EXPECT_FALSE(area->GetUILayout());
    EXPECT_EQ(Frame(), "frame as it is");
}

// The dump writes the frame's layout into "C:\tmp.txt", which lies in the sandbox's Temp folder;
// without the site's layout interface no file is made.
TEST_F(LayoutTest, DumpWritesTheLayoutIntoTheSandbox)
{
    const std::string host = tq::SandboxFolder("Temp") + "/tmp.txt";
    std::string mapped;
    ASSERT_EQ(tq::WindowsPathToHost(u"C:\\TMP.TXT", &mapped), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(mapped, host);
    std::remove(host.c_str());

    SetFrame("frame to dump");
    ASSERT_EQ(Exec(CMDID_DumpUILayout), S_OK);
    std::ifstream dumped(host, std::ios::binary);
    ASSERT_TRUE(dumped.good());
    const std::string bytes((std::istreambuf_iterator<char>(dumped)), std::istreambuf_iterator<char>());
    // The header (a marker byte and three version numbers), then the directory holding the frame.
    EXPECT_GT(bytes.size(), 13u + std::string("frame to dump").size());
    EXPECT_EQ(bytes[0], '\0');
    EXPECT_NE(bytes.find("vxwUILayout"), std::string::npos);
    EXPECT_NE(bytes.find("frame to dump"), std::string::npos);
    Stream file;
    file.Attach(tqCreateFileStream(u"C:\\tmp.txt", false, true, false, false));
    ASSERT_TRUE(file);
    EXPECT_EQ(FramePart(file), "frame to dump");
    // The dump keeps nothing.
    EXPECT_FALSE(area->GetUILayout());
    file = nullptr;

    std::remove(host.c_str());
    tqhost::HostOptions options;
    options.hasFrameSite = false;
    UseSite(options);
    ASSERT_EQ(Exec(CMDID_DumpUILayout), S_OK);
    EXPECT_FALSE(std::ifstream(host).good());
}

// The commands replace and drop the kept layout on this thread while two others copy it, as a
// save does: every copy is a whole layout, one that was kept at some time.
TEST_F(LayoutTest, KeptLayoutIsCopiedWhileTheCommandsReplaceIt)
{
    StyleDefaultLayout(WriteLayoutFile("threads.layout", "style's default frame"));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::promise<void>> started(2);
    std::vector<std::thread> readers;
    for (auto& begun : started) {
        readers.emplace_back([&, ready = &begun] {
            bool told = false;
            while (!stop.load()) {
                Stream copy = area->CopyUILayout();
                if (copy) {
                    const std::string frame = FramePart(copy);
                    if (frame != "style's default frame" && frame.compare(0, 6, "frame ") != 0)
                        ++wrong;
                }
                Stream target;
                target.Attach(tqCreateMemoryStream(false));
                if (area->CopyUILayoutTo(target) == S_OK) {
                    const std::string frame = FramePart(target);
                    if (frame != "style's default frame" && frame.compare(0, 6, "frame ") != 0)
                        ++wrong;
                }
                if (!told) {
                    ready->set_value();
                    told = true;
                }
            }
        });
    }
    bool allStarted = true;
    for (auto& begun : started)
        allStarted = allStarted && begun.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    for (int i = 0; allStarted && i < 100; ++i) {
        SetFrame("frame " + std::to_string(i));
        Exec(CMDID_SaveLayoutAsDefault);
        Exec(i % 2 ? CMDID_ResetLayout : CMDID_RestoreDefaultLayout);
    }
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_TRUE(allStarted);
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace layoutcommands
