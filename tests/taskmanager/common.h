// What the task manager tests share: the framework with the kit's style "Manager style" installed,
// the configuration store's stand-in found the way the framework finds it (its test controls
// loaded from the staged "vxs.dll"), and one-line helpers for stored objects, their blobs and the
// identity records of stored tasks and of tasks in no store.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <objbase.h>
#include <oleauto.h>
#include <tq/wstring.h>
#include <tqstream/tqstreamobj.h>

#include <Hosts/Include/StandInScripts.h>
#include <Hosts/Include/vxs.h>
#include <Task/Hosting/StandaloneApp.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/TaskManager.h>
#include <Utility/VexInstall.h>

#include "../support/support.h"
#include "kit/taskpage.h"

namespace taskmanager {

using Bytes = std::vector<BYTE>;

inline const GUID kPackage = tq::MakeGuid("7D2E3F40-5B6C-4D7E-8F90-A1B2C3D4E001");
inline const GUID kStyle = tq::MakeGuid("7D2E3F40-5B6C-4D7E-8F90-A1B2C3D4E002");
inline const GUID kClass = tq::MakeGuid("7D2E3F40-5B6C-4D7E-8F90-A1B2C3D4E003");

inline TQIM EmptyRecord()
{
    return TQIM{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, GUID_NULL, 0, nullptr, 0, 0};
}

class ManagerTest : public support::SupportTest {
protected:
    void SetUp() override
    {
        SupportTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Vxs = support::Staged("VexStore") + u"\\vxs.dll";
        support::SetMachineString(u"Vex Explorer", u"SelfRegisteredVxsPath", support::Staged("VexStore"));
        InstallScenario(u"KitAlpha.vxw", tqkit::StyleScenario(kPackage, u"Manager", kStyle, u"Manager style"));
        m_Local = MakeConfiguration(vxsSimLocal, nullptr);
    }
    void TearDown() override
    {
        CvxwTaskManager::GetManager().ClearRecentList();
        SupportTest::TearDown();
    }

    template <class Proc>
    Proc Control(const char* name)
    {
        return support::StandIn<Proc>(m_Vxs, name);
    }
    // A configuration of the kind (made when missing); its address.
    tq::wstring MakeConfiguration(DWORD kind, const char16_t* name)
    {
        WCHAR address[512] = {};
        EXPECT_EQ(Control<vxsSimMakeConfigurationProc>("vxsSimMakeConfiguration")(kind, name, address, 512), S_OK);
        return address;
    }
    // A stored object (outermost unless a container is given) with the blob, written and committed
    // by a client of its own; that client's identifier.
    GUID StoreObject(const tq::wstring& address, const GUID& id, const Bytes& blob, const GUID* container = nullptr)
    {
        EXPECT_EQ(Control<vxsSimMakeObjectProc>("vxsSimMakeObject")(address.c_str(), id, container, kClass, u"Stored"),
                  S_OK);
        return WriteStored(address, id, VXS_PROP_BLOB, blob.data(), static_cast<DWORD>(blob.size()));
    }
    // A property written and committed as another client; its identifier.
    GUID WriteStored(const tq::wstring& address, const GUID& id, DWORD property, const void* data, DWORD size)
    {
        GUID client = GUID_NULL;
        EXPECT_EQ(Control<vxsSimWriteProc>("vxsSimWrite")(address.c_str(), id, property, data, size, &client), S_OK);
        return client;
    }
    void StoreStyle(const tq::wstring& address, const GUID& id, const GUID& style)
    {
        WriteStored(address, id, VXS_PROP_STYLE, &style, sizeof style);
    }
    // What is stored of the property (empty when nothing).
    Bytes ReadStored(const tq::wstring& address, const GUID& id, DWORD property = VXS_PROP_BLOB)
    {
        auto read = Control<vxsSimReadProc>("vxsSimRead");
        DWORD length = 0;
        if (read(address.c_str(), id, property, nullptr, 0, &length) != S_OK)
            return Bytes();
        Bytes bytes(length);
        read(address.c_str(), id, property, bytes.data(), length, &length);
        bytes.resize(length);
        return bytes;
    }
    void Fail(vxsSimOperation operation, HRESULT code, DWORD times = 1)
    {
        Control<vxsSimFailProc>("vxsSimFail")(operation, code, times);
    }
    vxsSimCounts Counts()
    {
        vxsSimCounts counts = {};
        Control<vxsSimGetCountsProc>("vxsSimGetCounts")(&counts);
        return counts;
    }

    // The identity of a stored object of the configuration (the local one: null location).
    CvxwTQIMHolder Stored(const GUID& id, const tq::wstring& address = tq::wstring())
    {
        CvxwTQIMHolder holder;
        holder.record.ObjectID = id;
        holder.record.ItemType = kvxwStoredTaskKind;
        if (!address.empty() && address != m_Local)
            holder.record.Location = SysAllocString(address.c_str());
        return holder;
    }
    static CvxwTQIMHolder Unstored(const GUID& id)
    {
        CvxwTQIMHolder holder;
        holder.record.ObjectID = id;
        holder.record.ItemType = kvxwUnstoredTaskKind;
        return holder;
    }
    // A registered task in no store of the manager style, made the way the exports make one.
    static CtqComPtr<CvxwTask> NewTask(const GUID& style = kStyle)
    {
        CtqComPtr<CvxwTask> task = tqkit::NewStyledTask(style);
        EXPECT_TRUE(task);
        return task;
    }
    // The task as a blob: saved the way a commit saves it.
    static Bytes BlobOf(CvxwTask* task)
    {
        Bytes bytes;
        CtqComPtr<CtqMemoryStream> stream;
        stream.Attach(tqCreateMemoryStream(false));
        task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false);
        const HRESULT saved = task->Save(stream, tq::wstring(), 1, 0x2000);
        task->DoModifyExit(0, 0, false);
        EXPECT_EQ(saved, S_OK);
        ULONG length = 0;
        if (BYTE* buffer = stream->Detach(&length)) {
            bytes.assign(buffer, buffer + length);
            HeapFree(GetProcessHeap(), 0, buffer);
        }
        return bytes;
    }
    // The blob of a new task of the style whose name is given.
    Bytes NamedBlob(const tq::wstring& name)
    {
        CtqComPtr<CvxwTask> task = NewTask();
        if (!task)
            return Bytes();
        CvxwTaskManager::GetManager().SetTaskName(task, name);
        return BlobOf(task);
    }

    tq::wstring m_Vxs;
    tq::wstring m_Local;
};

}  // namespace taskmanager
