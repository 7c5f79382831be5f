// A registered task's active page, saved into and loaded from memory streams, with the byte forms
// of the page's stream and the recording explorer site.
#pragma once

#include <string>
#include <vector>

#include <oleauto.h>
#include <tqstream/tqtypedstream.h>
#include <Hosts/Include/vxExplorerSite.h>
#include <Task/Core/Language.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Elements/EBlock.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/tqUtilities.h>

#include "kit/bytes.h"
#include "kit/fixture.h"
#include "kit/taskpage.h"

namespace wastream {

using tqkit::Bytes;
using tqkit::operator+;
using Stream = CtqComPtr<ItqStream>;
using Area = CtqComPtr<CTQComObject<CvxwWorkArea>>;

inline Bytes U8(uint8_t v)
{
    return Bytes{v};
}
// A narrow string as the stream stores it: u32 length, the bytes.
inline Bytes Narrow(const std::string& s)
{
    return tqkit::U32(static_cast<uint32_t>(s.size())) + tqkit::Text(s);
}
inline Bytes HeaderOf(uint32_t major, uint32_t minor, uint32_t build)
{
    return Bytes{0} + tqkit::U32(major) + tqkit::U32(minor) + tqkit::U32(build);
}

class PageTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        task = tqkit::NewRegisteredTask();
        ASSERT_TRUE(task);
        area = Manager()->GetActiveWorkArea();
        if (!area)
            area = Manager()->CreateWorkArea(u"Page", u"", false);
        ASSERT_TRUE(area);
    }
    void TearDown() override
    {
        CtqStreamBase::SetStreamVersion(7, 0, 30);
        if (task)
            task->SetServerSite(nullptr);
        site = nullptr;
        area = nullptr;
        task = nullptr;
        tqkit::PluginKitTest::TearDown();
    }
    CvxwWorkAreaManager* Manager() { return task->GetWorkAreaManager(); }
    void UseSite(const tqhost::HostOptions& options = {})
    {
        site = tqhost::CreateHostSite(options);
        task->SetServerSite(site.get());
    }
    // The page saved with the flags into a new stream, rewound.
    Stream Save(CvxwWorkArea* page, DWORD flags = 0)
    {
        Stream s = tqkit::NewStream();
        {
            CvxwOutStream out(s, nullptr, flags);
            EXPECT_EQ(page->Save(out), S_OK);
        }
        CtqStreamBase::RewindAll(s);
        return s;
    }
    HRESULT Load(CvxwWorkArea* page, ItqStream* s, DWORD flags = 0)
    {
        CtqStreamBase::RewindAll(s);
        CvxwInStream in(s, nullptr, flags);
        return page->Load(in);
    }
    Area NewPage(const tq::wstring& name = tq::wstring())
    {
        return Manager()->CreateWorkArea(name, u"", false);
    }

    CtqComPtr<CTQComObject<CvxwTask>> task;
    Area area;
    CtqComPtr<IUnknown> site;
};

}  // namespace wastream
