// The fixture of the batch, run-hook and import tests: the offline data manager tests' task with
// kit blocks and data, its work area run by the kit's quiet engine (whose batch fields a test
// scripts), the offline tests' host server site, a drag object a test registers,
// and the kit style whose clipboard formats a drop is read with.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <objidl.h>
#include <Task/Core/HostHelpers.h>
#include <Task/Core/Language.h>
#include <Task/Model/DragSources.h>
#include <Task/Styles/EStyle.h>
#include <tqtransfer/tqtransfer.h>

#include "../offlinemanager/common.h"
#include "kit/kitstyle.h"

namespace offlinebatch {

const GUID kBatchStyle = {0x6A1F3C55, 0x0B2E, 0x4D71, {0x9C, 0x48, 0x3E, 0x27, 0xA1, 0x5D, 0x90, 0x6B}};

// A drag object: the elements it was given and the manager of their task.
class TestDragSource : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwDragSource {
public:
    TQ_BEGIN_INTERFACE_MAP(TestDragSource)
        TQ_INTERFACE_ENTRY(IvxwDragSource)
    TQ_END_INTERFACE_MAP()

    STDMETHOD_(ULONG, GetElementCount)() override { return static_cast<ULONG>(elements.size()); }
    STDMETHOD(GetElements)(IUnknown*** out, ULONG* count) override
    {
        CopyToCoTaskMemArray(elements, out, count);
        return S_OK;
    }
    STDMETHOD_(CvxwOfflineDataManager*, GetSourceOfflineDataManager)() override { return manager; }

    std::vector<CtqComPtr<IUnknown>> elements;
    CvxwOfflineDataManager* manager = nullptr;
};

// Drop data: the storage medium of one clipboard format, whose "Contents" holds the given bytes
// (the address of a drag object, or anything a test wants to try).
class TestDataObject : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IDataObject {
public:
    TQ_BEGIN_INTERFACE_MAP(TestDataObject)
        TQ_INTERFACE_ENTRY(IDataObject)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(GetData)(FORMATETC* format, STGMEDIUM* medium) override
    {
        ++asked;
        if (!format || !medium)
            return E_POINTER;
        if (format->cfFormat != offered || format->dwAspect != DVASPECT_CONTENT || format->lindex != -1 ||
            !(format->tymed & TYMED_ISTORAGE))
            return DV_E_FORMATETC;
        CtqHGlobalStorage storage;
        IStream* contents = storage.GetContentsStream();
        ULONG written = 0;
        if (!contents || (!bytes.empty() && FAILED(contents->Write(bytes.data(), static_cast<ULONG>(bytes.size()),
                                                                   &written))))
            return E_FAIL;
        storage.Commit();
        medium->tymed = TYMED_ISTORAGE;
        medium->pstg = storage.GetStorage();
        medium->pstg->AddRef();
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHOD(GetDataHere)(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHOD(QueryGetData)(FORMATETC*) override { return E_NOTIMPL; }
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHOD(SetData)(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHOD(EnumFormatEtc)(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHOD(DAdvise)(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHOD(DUnadvise)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA**) override { return E_NOTIMPL; }

    // The eight bytes of an address.
    void Address(const void* address)
    {
        const uint64_t value = reinterpret_cast<uintptr_t>(address);
        bytes.assign(reinterpret_cast<const uint8_t*>(&value), reinterpret_cast<const uint8_t*>(&value) + 8);
    }

    UINT offered = 0;
    std::vector<uint8_t> bytes;
    int asked = 0;
};

class BatchTest : public offline::OfflineTest {
protected:
    void SetUp() override
    {
        offline::OfflineTest::SetUp();
        if (HasFatalFailure())
            return;
        site.Attach(tqCreateObject<offline::TestSite>());
        task->SetServerSite(site->GetUnknown());
    }
    void TearDown() override
    {
        site = nullptr;
        offline::OfflineTest::TearDown();
    }

    // The batch descriptor: the groups to play, the data of the result snapshots, the four
    // options and the name.
    void Describe(const std::vector<IUnknown*>& groups, const std::vector<IUnknown*>& items, uint32_t o1, uint32_t o2,
                  uint32_t o3, uint32_t o4, const tq::wstring& name = u"Batch")
    {
        ItemSetDescriptor descriptor;
        const uint32_t words[4] = {o1, o2, o3, o4};
        std::memcpy(&descriptor.id, words, sizeof words);
        descriptor.name = SysAllocString(name.c_str());
        CopyToCoTaskMemArray(std::vector<CtqComPtr<IUnknown>>(groups.begin(), groups.end()), &descriptor.groups,
                             reinterpret_cast<ULONG*>(&descriptor.numGroups));
        CopyToCoTaskMemArray(std::vector<CtqComPtr<IUnknown>>(items.begin(), items.end()), &descriptor.data,
                             reinterpret_cast<ULONG*>(&descriptor.numData));
        ASSERT_EQ(manager->SetBatchDescriptor(&descriptor), S_OK);
    }
    // One run as the engine makes it: its preparation and its end, inside the task lock.
    void Run()
    {
        ASSERT_TRUE(Enter());
        manager->PreExecuteTask();
        manager->DisplayBatchResult();
        Exit();
    }
    void Prepare()
    {
        ASSERT_TRUE(Enter());
        manager->PreExecuteTask();
        Exit();
    }
    void Finish()
    {
        ASSERT_TRUE(Enter());
        manager->DisplayBatchResult();
        Exit();
    }
    IUnknown* ActiveLog()
    {
        const CtqComPtr<IvxwOfflineDataGroup> log = area->GetActiveLog();
        return log ? static_cast<IUnknown*>(log.get()) : nullptr;
    }
    bool BatchActive()
    {
        CtqSingleLock lock(manager->m_Lock);
        return manager->m_BatchPlaybackActive;
    }
    size_t Queued()
    {
        CtqSingleLock lock(manager->m_Lock);
        return manager->m_BatchQueue.size();
    }
    static IUnknown* Unknown(CvxwOfflineDataGroup* group) { return static_cast<IvxwOfflineDataGroup*>(group); }
    static IUnknown* Unknown(CvxwEData* item) { return item->GetUnknown(); }

    // The kit style made active for the task, loaded from the kit's second module.
    void UseStyle()
    {
        tqkit::TypeDesc style;
        style.tag = "BS";
        style.kind = tqkit::Kind::Style;
        style.type = kBatchStyle;
        style.name = u"Batch Style";
        tqkit::Scenario scenario;
        scenario.Type(style);
        InstallScenario(u"KitBeta.vxw", scenario);
        ASSERT_NE(ActivateStyle(task, kBatchStyle), nullptr);
    }

    CtqComPtr<CTQComObject<offline::TestSite>> site;
};

}  // namespace offlinebatch
