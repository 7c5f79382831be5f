// The parameters view of blocks of the one package whose views are first made under a window of
// the host frame, then moved to the real parent; a real block of the kit with its views.
#include <atlwin.h>
#include <tqsim/kernel.h>
#include <Task/Styles/EBlockViews.h>

#include "../blocks/common.h"
#include <Hosts/Include/vxExplorerSite.h>

namespace {

using namespace blocks;

constexpr GUID kReparentedPackage = {0x0E084A67, 0x9B2A, 0x4E39, {0xAA, 0x02, 0x57, 0x49, 0x23, 0x8D, 0xCA, 0x16}};

class ParentWindow : public ATL::CWindowImpl<ParentWindow> {
public:
    BEGIN_MSG_MAP(ParentWindow)
    END_MSG_MAP()
};

std::string ClassOf(HWND hwnd)
{
    char16_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    std::string text;
    for (const char16_t* c = name; *c; ++c)
        text += static_cast<char>(*c);
    return text;
}

TEST_F(BlockTest, TheParametersViewOfThePackageIsMadeUnderTheHostFrameAndMovedToItsParent)
{
    struct Case {
        const char* name;
        bool package;      // the block's package is the one
        bool site;         // the task has a server site
        bool siteWindow;   // the site gives a window
        bool temporary;    // the plug-in got a temporary child of the host window
    };
    const Case cases[] = {
        {"the package under the host frame", true, true, true, true},
        {"the package without a server site", true, false, false, false},
        {"the package with a site without window", true, true, false, false},
        {"another package", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block block = Make(kWithViews);
        ASSERT_TRUE(block);
        ASSERT_TRUE(block->m_Info);
        const GUID package = block->m_Info->m_Package;
        if (c.package)
            block->m_Info->m_Package = kReparentedPackage;
        CtqComPtr<IUnknown> site;
        if (c.site) {
            tqhost::HostOptions options;
            options.hasWindow = c.siteWindow;
            site = tqhost::CreateHostSite(options);
            task->SetServerSite(site);
        }
        ParentWindow parent;
        ASSERT_TRUE(parent.Create(nullptr, nullptr, nullptr, WS_POPUP));
        tqkit::ClearCalls();

        IUnknown* made = nullptr;
        ASSERT_EQ(block->CreateViews(&GUID_NULL, TRUE, &made), S_OK);
        CtqComPtr<IvxwEBlockViews> views;
        views.Attach(static_cast<IvxwEBlockViews*>(made));
        const size_t handles = tqsim::OpenHandleCount();
        HWND view = nullptr;
        EXPECT_EQ(views->CreateParametersView(parent.m_hWnd, &view), S_OK);
        // The plug-in's view ends under the real parent either way; beside it only the binding's
        // message window and view-thread handle are new: the temporary window is gone.
        ASSERT_TRUE(IsWindow(view));
        EXPECT_EQ(GetParent(view), parent.m_hWnd);
        EXPECT_EQ(tqsim::OpenHandleCount(), handles + 3);
        const std::string got = c.temporary ? "CreateParametersView(STATIC)" : "CreateParametersView(" + ClassOf(parent) + ")";
        EXPECT_EQ(tqkit::Count("view:element:V", got), 1u);

        DestroyWindow(view);
        views = nullptr;
        block->m_Info->m_Package = package;
        task->SetServerSite(nullptr);
        parent.DestroyWindow();
    }
}

}  // namespace
