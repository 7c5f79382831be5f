// The fixture of the offline data manager tests: kit blocks with outputs of the data-element
// tests' module in a work area whose engine a test sets executing, the task's own manager, a host
// server site that answers the log-destroy confirmation as a test chooses, and the byte forms of
// the offline data section.
#pragma once

#include <mutex>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include <Hosts/Include/vxServerSite.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <tqstream/tqtypedstream.h>

#include "../blockloops/common.h"

namespace offline {

using blocks::Build;
using blocks::Bytes;
using blocks::Capture;
using blocks::F64;
using blocks::Header;
using blocks::Tree;
using blocks::U32;
using blocks::operator+;

const GUID kPlaybackModeNotice = {0xE7835E96, 0x6EB2, 0x4EF3, {0xAF, 0x5C, 0x58, 0x66, 0x72, 0x97, 0xDC, 0x33}};
const GUID kFirstLogNotice = {0xD0072F56, 0xF340, 0x4F0A, {0xB5, 0x0E, 0xE3, 0xC1, 0xC3, 0x29, 0xF4, 0x02}};
const GUID kSecondLogNotice = {0x4C5B8CC9, 0xD14D, 0x486E, {0x80, 0x41, 0x1D, 0x18, 0xA4, 0x71, 0x90, 0x7D}};

// The other byte order: a header whose marker says so, numbers most significant byte first.
inline Bytes U32Foreign(uint32_t v)
{
    Bytes out = U32(v);
    std::reverse(out.begin(), out.end());
    return out;
}
inline Bytes HeaderForeign()
{
    return Bytes{1} + U32Foreign(7) + U32Foreign(0) + U32Foreign(30);
}
inline Bytes F64Foreign(double v)
{
    Bytes out = F64(v);
    std::reverse(out.begin(), out.end());
    return out;
}

// An engine whose run a test switches on and off.
class RunningEngine : public tqkit::QuietEngine {
public:
    bool IsExecuting() override { return executing.load(); }
    std::atomic<bool> executing{false};
};

// The host's server site: every message box with its text, caption and style; the log-destroy
// confirmation answers as set and may hand back other flags.
class TestSite : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                 public IvxServerSite,
                 public IvxConfirmDestroyLog {
public:
    TQ_BEGIN_INTERFACE_MAP(TestSite)
        TQ_INTERFACE_ENTRY(IvxServerSite)
        TQ_INTERFACE_ENTRY(IvxConfirmDestroyLog)
    TQ_END_INTERFACE_MAP()

    struct Box {
        tq::wstring text;
        tq::wstring caption;
        UINT style;
    };
    STDMETHOD(SetModalState)(LONG) override { return S_OK; }
    STDMETHOD(ShowMessageBox)(LPCWSTR text, LPCWSTR caption, UINT style, int*) override
    {
        std::lock_guard<std::mutex> guard(lock);
        boxes.push_back({text ? text : u"", caption ? caption : u"", style});
        return S_OK;
    }
    STDMETHOD(Placeholder5)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder6)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder7)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder8)() override { return E_NOTIMPL; }
    STDMETHOD(ShowPopupMenu)(IvxPopupMenu*, LONG, LONG) override { return E_NOTIMPL; }
    STDMETHOD(GetHostWindow)(HWND* window) override
    {
        *window = nullptr;
        return S_OK;
    }
    STDMETHOD(ConfirmDestroyLog)(IUnknown*, ULONG* logFlag, ULONG*) override
    {
        ++confirmations;
        if (setLogFlag)
            *logFlag = 1;
        return answer;
    }
    std::vector<Box> Boxes()
    {
        std::lock_guard<std::mutex> guard(lock);
        return boxes;
    }

    HRESULT answer = S_OK;
    bool setLogFlag = false;
    int confirmations = 0;

private:
    std::mutex lock;
    std::vector<Box> boxes;
};

class OfflineTest : public blockloops::LoopTest {
protected:
    void SetUp() override
    {
        blockloops::LoopTest::SetUp();
        area->SetExecutionEngine(&running);
        producer = Add("producer");
        ASSERT_TRUE(producer);
        for (const char16_t* name : {u"a", u"b", u"c"})
            data.push_back(Output(producer, name));
        Exit();
        locked = false;
        manager = task->GetOfflineDataManager();
        ASSERT_TRUE(manager);
        listener.Clear();
    }
    void TearDown() override
    {
        if (task)
            task->SetServerSite(nullptr);
        area->SetRunCreatedLog(nullptr);
        area->SetExecutionEngine(nullptr);
        blockloops::LoopTest::TearDown();
    }

    static IvxwEData* AsEData(CvxwEData* item) { return static_cast<IvxwEData8*>(item); }
    static IvxwOfflineDataGroup* AsGroup(CvxwOfflineDataGroup* group) { return group; }

    // A snapshot or log of the given data (none: an empty group), through the manager's slots.
    CtqComPtr<CvxwOfflineDataGroup> Snapshot(const tq::wstring& name, std::vector<CvxwEData*> items = {})
    {
        std::vector<IvxwEData*> array;
        for (CvxwEData* item : items)
            array.push_back(AsEData(item));
        if (array.empty())
            array.push_back(nullptr);  // a count of 0 would take every data of the task
        CtqComPtr<IvxwSnapshotDataGroup> made;
        BSTR text = SysAllocString(name.c_str());
        EXPECT_EQ(manager->CreateSnapshotGroupFromData(text, nullptr, array.data(), static_cast<ULONG>(array.size()), 0,
                                                       &made),
                  S_OK);
        SysFreeString(text);
        return CvxwOfflineDataGroup::FromUnknown(made);
    }
    CtqComPtr<CvxwOfflineDataGroup> Log(const tq::wstring& name, std::vector<CvxwEData*> items = {},
                                        ULONG makeActive = 0)
    {
        std::vector<IvxwEData*> array;
        for (CvxwEData* item : items)
            array.push_back(AsEData(item));
        CtqComPtr<IvxwLoggedDataGroup> made;
        BSTR text = SysAllocString(name.c_str());
        EXPECT_EQ(manager->CreateLoggedGroupFromData(text, nullptr, array.empty() ? nullptr : array.data(),
                                                     static_cast<ULONG>(array.size()), makeActive, &made),
                  S_OK);
        SysFreeString(text);
        return CvxwOfflineDataGroup::FromUnknown(made);
    }
    std::vector<CvxwOfflineDataGroup*> Groups()
    {
        std::vector<CvxwOfflineDataGroup*> out;
        for (const auto& group : manager->CopyGroups())
            out.push_back(group.get());
        return out;
    }
    std::vector<tq::wstring> GroupNames()
    {
        std::vector<tq::wstring> out;
        for (const auto& group : manager->CopyGroups())
            out.push_back(group->GetName());
        return out;
    }
    // The custom notices among the delivered hints, in order.
    std::vector<GUID> Notices()
    {
        std::vector<GUID> out;
        for (const auto& hint : listener.Hints())
            if (hint->m_CustomNoticeId != GUID_NULL)
                out.push_back(hint->m_CustomNoticeId);
        return out;
    }
    // The group written alone through a chunk writer with the flags: what its numbered entry holds.
    static Tree GroupChunk(CvxwOfflineDataGroup* group, DWORD flags = 0)
    {
        CtqComPtr<ItqStream> s = blocks::NewStream();
        {
            CvxwOutStream out(s, nullptr, flags);
            EXPECT_EQ(group->Write(out), S_OK);
        }
        CtqStreamBase::RewindAll(s);
        return Capture(s);
    }
    // The section written by the manager into a fresh stream (the writer's header first).
    Tree Written(DWORD flags, HRESULT expected = S_OK, bool groupsOnly = false)
    {
        CtqComPtr<ItqStream> s = blocks::NewStream();
        {
            CvxwOutStream out(s, nullptr, flags);
            EXPECT_EQ(groupsOnly ? manager->WriteGroups(out, manager->CopyGroups()) : manager->Write(out), expected);
        }
        CtqStreamBase::RewindAll(s);
        return Capture(s);
    }
    // Reads the section from the tree into the manager; the result, or the code of what was thrown.
    HRESULT ReadTree(const Tree& tree)
    {
        CtqComPtr<ItqStream> s = Build(tree);
        try {
            CvxwInStream in(s, nullptr, 0);
            return manager->Read(in);
        } catch (const CtqEndOfStreamException&) {
            return static_cast<HRESULT>(0x80030026);
        } catch (const CtqStreamException&) {
            return E_FAIL;
        } catch (HRESULT hr) {
            return hr;
        }
    }
    // The reporter's lines that contain the text.
    size_t Count(const char16_t* text)
    {
        size_t n = 0;
        for (const tq::wstring& line : Reports())
            if (line.find(text) != tq::wstring::npos)
                ++n;
        return n;
    }
    // Empties the manager (its groups end) so that a stream can be read into it again.
    void Empty() { manager->Cleanup(); }

    RunningEngine running;
    CvxwEBlock* producer = nullptr;
    std::vector<CvxwEData*> data;
    CvxwOfflineDataManager* manager = nullptr;
};

}  // namespace offline
