// The fixture of the task-status tests: the editing tests' list A, B, C (C current) reached through
// the task's interface chain, the explorer site as the task's server site, and the counts of the
// hints and host notices the operations raise.
#pragma once

#include <string>
#include <vector>

#include <oleauto.h>

#include <Task/Core/Language.h>
#include <Task/Model/UpdateHint.h>

#include "../taskediting/slots.h"
#include <Hosts/Include/vxExplorerSite.h>

namespace taskstatus {

using taskediting::Api;

// A BSTR for the length of a call.
class Bstr {
public:
    explicit Bstr(const char16_t* text) : m_Text(text ? SysAllocString(text) : nullptr) {}
    ~Bstr() { SysFreeString(m_Text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return m_Text; }

private:
    BSTR m_Text;
};

// The text of a BSTR handed out, freed.
inline tq::wstring Take(BSTR text)
{
    const tq::wstring taken = text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
    SysFreeString(text);
    return taken;
}

class StatusTest : public taskediting::SlotTest {
protected:
    void SetUp() override
    {
        taskediting::SlotTest::SetUp();
        task->m_Modified.store(false);
    }
    void TearDown() override
    {
        if (task)
            api().SetServerSite(nullptr);
        site = nullptr;
        taskediting::SlotTest::TearDown();
    }
    // The explorer site becomes the task's server site; the records so far are dropped.
    void Host(const tqhost::HostOptions& options = {})
    {
        site = tqhost::CreateHostSite(options);
        ASSERT_EQ(api().SetServerSite(site.get()), S_OK);
        tqkit::ClearCalls();
    }
    // Host notices carrying the flag.
    static size_t Notices(DWORD flag)
    {
        size_t n = 0;
        for (DWORD flags : tqhost::ChangeFlags())
            if (flags & flag)
                ++n;
        return n;
    }
    // The host's records that start with the text.
    static std::vector<std::string> SiteCallsStarting(const std::string& start)
    {
        std::vector<std::string> out;
        for (const auto& call : tqhost::SiteCalls())
            if (call.compare(0, start.size(), start) == 0)
                out.push_back(call);
        return out;
    }
    ULONG StateFlags()
    {
        ULONG flags = 0;
        EXPECT_EQ(api().GetStateFlags(&flags), S_OK);
        return flags;
    }

    CtqComPtr<IUnknown> site;
};

}  // namespace taskstatus
