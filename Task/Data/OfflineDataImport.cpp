// Imports of offline groups into the task: from a stream, from a file and from a drop of groups
// dragged out of another task.
#include <Task/Data/OfflineDataManager.h>

#include <cstdint>
#include <cstring>

#include <objidl.h>
#include <oleauto.h>
#include <tqstream/tqstream.h>
#include <tqtransfer/tqtransfer.h>

#include <Hosts/Include/vxServerSite.h>
#include <Task/Core/Language.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Model/DragSources.h>
#include <Task/Model/Task.h>
#include <Task/Styles/EStyle.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

// ImportFromStream and FinishDragDropDrop return this when there is no task or DoModifyEnter
// refuses; at that point nothing has been read or changed.
constexpr HRESULT kLockTimeout = 0x80040101;
constexpr HRESULT kCannotOpenFile = 0x80040115;
// The message texts of an import that found no groups.
constexpr UINT kNoGroupsFound = 449;
constexpr UINT kNoSnapshotsFound = 450;
constexpr UINT kNoLogsFound = 451;
// The information icon of a message box.
constexpr UINT kIconInformation = 64;
// The chunk reader's and the unfiltered writer's flags words.
constexpr DWORD kReadFlags = 1;
constexpr DWORD kWriteUnfiltered = 2;

// Leaves the task lock with the given arguments on every way out.
class TaskLockExit {
public:
    // Build it only after DoModifyEnter has succeeded, and with a task that is not null: the
    // destructor calls DoModifyExit without checking either.
    TaskLockExit(CvxwTask* task, DWORD reasons, DWORD hostFlags) : m_Task(task), m_Reasons(reasons), m_HostFlags(hostFlags)
    {
    }
    ~TaskLockExit() { m_Task->DoModifyExit(m_Reasons, m_HostFlags, true); }
    // A copy would leave the lock a second time for a single enter.
    TaskLockExit(const TaskLockExit&) = delete;
    TaskLockExit& operator=(const TaskLockExit&) = delete;

private:
    CvxwTask* m_Task;
    DWORD m_Reasons;
    DWORD m_HostFlags;
};

// A storage medium released with the scope.
class ScopedMedium {
public:
    // A zeroed medium has the type TYMED_NULL, for which ReleaseStgMedium frees nothing, so the
    // destructor also works when GetData failed and filled in nothing.
    ScopedMedium() { std::memset(&m_Medium, 0, sizeof m_Medium); }
    ~ScopedMedium() { ReleaseStgMedium(&m_Medium); }
    ScopedMedium(const ScopedMedium&) = delete;
    ScopedMedium& operator=(const ScopedMedium&) = delete;
    STGMEDIUM* get() { return &m_Medium; }

private:
    STGMEDIUM m_Medium;
};

}  // namespace

// Reads the offline data chunk through DoRead under the task lock, then, with the lock left, tells
// the user if nothing was found. The name argument is ignored. A stream without the chunk is not
// an error: count stays 0 and the result S_OK.
STDMETHODIMP CvxwOfflineDataManager::ImportFromStream(ItqStream* stream, BSTR, ULONG snapshots, ULONG logs,
                                                      ULONG showMessage)
{
    if (!stream)
        return E_POINTER;
    if (!m_Task || !m_Task->DoModifyEnter(true, true, 250, false, true, true, 0, true))
        return kLockTimeout;
    CheckMemory(nullptr);
    HRESULT result = S_OK;
    uint32_t count = 0;
    {
        // Declared before the transaction and so destroyed after it: the transaction ends while
        // the task is still locked.
        TaskLockExit exit(m_Task, 0, 0);
        // Opened before the groups are read and closed on every way out: the groups read before a
        // failure stay as one undoable step.
        CvxwActionTransaction transaction(m_Task, tq::wstring());
        try {
            {
                CvxwInStream in(stream, nullptr, kReadFlags);
                CvxwInChunk chunk(in, u"vxwOfflineData");
                if (chunk) {
                    // Only a failure replaces the result. Whether anything was imported is told by
                    // count, not by the code returned.
                    const HRESULT read = DoRead(chunk.In(), true, snapshots != 0, logs != 0, true, &count);
                    if (FAILED(read))
                        result = read;
                }
            }
            transaction.Close();
        } catch (...) {
            result = E_FAIL;
        }
    }

    // The lock scope has ended, so the task is not kept locked while the message box waits. A
    // failed import shows no message; its caller gets the error code instead.
    if (SUCCEEDED(result) && count == 0 && showMessage) {
        CtqComPtr<IvxServerSite> site;
        if (SUCCEEDED(m_Task->QueryServerSite(IID_IvxServerSite, reinterpret_cast<void**>(&site))) && site) {
            tq::wstring caption;
            if (const CtqComPtr<CvxwEStyle> style = m_Task->GetActiveStyle())
                caption = style->GetNameText();
            // Snapshots alone give 450, logs alone 451 and both 449. Asking for neither also gives
            // 451, because snapshots is tested first.
            const UINT id = !snapshots ? kNoLogsFound : (logs ? kNoGroupsFound : kNoSnapshotsFound);
            const tq::wstring text = vxwLoadResourceString(id);
            int button = 0;
            site->ShowMessageBox(text.c_str(), caption.c_str(), kIconInformation, &button);
        }
    }
    CheckMemory(nullptr);
    return result;
}

STDMETHODIMP CvxwOfflineDataManager::ImportFromFile(BSTR path, ULONG snapshots, ULONG logs, ULONG showMessage)
{
    if (!path)
        return E_POINTER;
    // The length is taken from the BSTR, so the path is not cut at an embedded null character.
    tq::wstring folder(path, SysStringLen(path));
    CtqComPtr<CtqFileStream> stream;
    try {
        stream.Attach(tqCreateFileStream(folder, false, true, false, false));
    } catch (...) {
        // The file is there but its directory cannot be read.
        return E_FAIL;
    }
    // No stream gives this code of its own, while an exception from opening the file gives E_FAIL.
    if (!stream)
        return kCannotOpenFile;
    const tq::wstring name = tqSplitPath(folder, false);
    BSTR nameText = SysAllocStringLen(name.c_str(), static_cast<UINT>(name.size()));
    // The name needs no null check after its allocation: ImportFromStream does not read it, and
    // SysFreeString accepts null.
    const HRESULT result = ImportFromStream(stream.get(), nameText, snapshots, logs, showMessage);
    SysFreeString(nameText);
    return result;
}

// Copies groups from another task by writing them to a memory stream and reading them back here as
// one transaction. The dropped storage carries no groups, only the address of the drag object that
// lists them, so a drop works only within one process. S_FALSE means that no usable source was
// found.
HRESULT CvxwOfflineDataManager::FinishDragDropDrop(IDataObject* data, ULONG, ULONG* dropped)
{
    if (!m_Task || !m_Task->DoModifyEnter(false, false, 250, false, true, true, 0, true))
        return kLockTimeout;
    // Stands outside the try block, so the handlers below still run with the task locked.
    TaskLockExit exit(m_Task, 0, 0x400);
    try {
        const CtqComPtr<CvxwEStyle> style = m_Task->GetActiveStyle();
        if (!style)
            throw E_FAIL;
        const std::vector<CvxwEStyle::ClipboardFormat> formats = style->GetClipboardFormats();
        // The drop uses the third clipboard format of the active style; a shorter list is refused
        // before index 2 is read.
        if (formats.size() < 3 || !data)
            throw E_INVALIDARG;
        FORMATETC format = {static_cast<CLIPFORMAT>(formats[2].format), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
        ScopedMedium medium;
        const HRESULT got = data->GetData(&format, medium.get());
        if (FAILED(got))
            throw got;
        // Whatever the data object handed over that is not a storage is refused like a drop that
        // names no source.
        if (medium.get()->tymed != TYMED_ISTORAGE || !medium.get()->pstg) {
            if (dropped)
                *dropped = 0;
            return S_FALSE;
        }
        // The medium releases its own reference at the end of the scope, so one more is added for
        // the storage wrapper.
        medium.get()->pstg->AddRef();
        CtqHGlobalStorage storage(medium.get()->pstg);
        IStream* contents = storage.GetContentsStream();
        uint64_t address = 0;
        ULONG read = 0;
        // A missing stream, a failed read or fewer than 8 bytes all become address 0, which is not
        // looked up and ends as a drop without a source.
        if (!contents || FAILED(contents->Read(&address, sizeof address, &read)) || read != sizeof address)
            address = 0;
        // The address is used only when it is one of this process's live drag objects; it is
        // never dereferenced before.
        const CtqComPtr<IvxwDragSource> source =
            address ? vxwFindDragSource(reinterpret_cast<const void*>(static_cast<uintptr_t>(address)))
                    : CtqComPtr<IvxwDragSource>();
        if (!source || source->GetElementCount() == 0) {
            if (dropped)
                *dropped = 0;
            return S_FALSE;
        }
        IUnknown** elements = nullptr;
        ULONG count = 0;
        // With count 0 the loop is skipped, and CoTaskMemFree accepts the null array.
        if (FAILED(source->GetElements(&elements, &count)))
            count = 0;
        std::vector<CtqComPtr<CvxwOfflineDataGroup>> groups;
        CvxwOfflineDataManager* sourceManager = source->GetSourceOfflineDataManager();
        for (ULONG i = 0; i < count; ++i) {
            CtqComPtr<IUnknown> element;
            // Takes over the reference held by the array, so each element is released at the end
            // of its turn, also when it is skipped.
            element.Attach(elements[i]);
            CtqComPtr<CvxwOfflineDataGroup> group = CvxwOfflineDataGroup::FromUnknown(element.get());
            // Skips elements that are not offline groups, and groups that already belong to this
            // task, so dropping a group on its own task does not duplicate it.
            if (!group || group->GetTaskObject() == m_Task)
                continue;
            // When the drag object names no manager, that of the first accepted group is used to
            // write them all.
            if (!sourceManager)
                sourceManager = group->GetManager();
            groups.push_back(group);
        }
        CoTaskMemFree(elements);
        if (groups.empty() || !sourceManager)
            return S_OK;

        CtqComPtr<CtqMemoryStream> copy;
        copy.Attach(tqCreateMemoryStream(false));
        if (!copy)
            throw E_OUTOFMEMORY;
        {
            // The writer's scope ends before the stream is rewound, so it is finished with the
            // stream when reading starts from the beginning.
            CvxwOutStream out(copy.get(), nullptr, kWriteUnfiltered);
            const HRESULT written = sourceManager->WriteGroups(out, groups);
            if (FAILED(written))
                throw written;
        }
        CtqStreamBase::RewindAll(copy.get());
        {
            CvxwActionTransaction transaction(m_Task, tq::wstring());
            {
                CvxwInStream in(copy.get(), nullptr, kReadFlags);
                CvxwInChunk chunk(in, u"vxwOfflineData");
                if (chunk) {
                    // Snapshots and logs are both accepted, whatever was dragged. No count is
                    // asked for, since an empty selection has already returned above.
                    const HRESULT hr = DoRead(chunk.In(), true, true, true, true, nullptr);
                    if (FAILED(hr))
                        throw hr;
                }
            }
            transaction.Close();
        }
        if (dropped)
            *dropped = 1;
        return S_OK;
    } catch (HRESULT hr) {
        return hr;
    } catch (...) {
        VXW_FAILURE(u"Crash while finishing drag drop");
        return E_FAIL;
    }
}
