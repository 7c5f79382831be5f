// The offline data section of the task's stream: the playback speed in "OfflineDataManagerState";
// in "vxwOfflineData" the number of groups and one type word per group (1 snapshot, 2 log), and
// each group's own chunk in "vxwOfflineGroup:" 0, 1, ... Unknown type words are skipped, so that
// later group kinds do not break this reader.
#include <Task/Data/OfflineDataManager.h>

#include <algorithm>
#include <cstring>

#include <tqundo/tqaction.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Core/Language.h>
#include <Task/Elements/ChunkNames.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

constexpr HRESULT kOfflineDataRefused = static_cast<HRESULT>(0x80040104);
constexpr UINT kMissingPackagesText = 131;
constexpr UINT kCoreDataText = 178;
// The error source of a task whose style refuses its offline data.
const GUID kOfflineDataRefusedError = {0xA679E785, 0xF482, 0x4EE5, {0xB6, 0xD3, 0x4C, 0xE6, 0x09, 0xED, 0x5B, 0x68}};

// The save flags that choose the groups written.
constexpr DWORD kSaveNoLogs = 0x200;
// Narrows only the logged groups that no block consumes: of those, just the current log is
// written. It is tested before kSaveNoLogs, so with 0x600 the current log is still written.
constexpr DWORD kSaveCurrentLogOnly = 0x400;
// On its own this leaves out the unconsumed snapshots and no logged group; the two log flags
// decide about those.
constexpr DWORD kSaveConsumedOnly = 0x800;
constexpr DWORD kSaveActiveAreaConsumers = 0x1000;

// These words are stored in the stream, so a changed value would make DoRead take existing groups
// for another kind or skip them.
constexpr uint32_t kSnapshotType = 1;
constexpr uint32_t kLoggedType = 2;

}  // namespace

// The speed is optional and the groups are not: without the state stream the save goes on, while
// WriteGroups fails if it gets no section. The groups are written from a referenced copy of the
// list, so the manager lock is not held while they write.
HRESULT CvxwOfflineDataManager::Write(CvxwOutStream& out)
{
    CtqComPtr<ItqStream> state;
    state.Attach(out.CreateSubStream(u"OfflineDataManagerState"));
    if (state) {
        CvxwOutStream chunk(state, out.GetContext(), out.GetFlags());
        double speed = 0.0;
        {
            CtqSingleLock lock(m_Lock);
            speed = m_PlaybackSpeed;
        }
        chunk.Write(&speed, sizeof speed);
    }
    return WriteGroups(out, CopyGroups());
}

HRESULT CvxwOfflineDataManager::WriteGroups(CvxwOutStream& out,
                                            const std::vector<CtqComPtr<CvxwOfflineDataGroup>>& groups)
{
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    if (m_Task && m_Task->GetWorkAreaManager())
        area = m_Task->GetWorkAreaManager()->GetActiveWorkArea();
    // The log that kSaveCurrentLogOnly refers to: the one the run created, else the active log of
    // the active work area. It stays null when there is no active work area or neither log exists.
    CtqComPtr<IUnknown> current;
    if (area) {
        current = area->GetRunCreatedLog();
        if (!current)
            if (const CtqComPtr<IvxwOfflineDataGroup> active = area->GetActiveLog())
                current = static_cast<IUnknown*>(active.get());
    }

    const DWORD flags = out.GetFlags();
    // Returning here leaves the section out altogether, rather than writing one with a count of 0.
    // Read takes a missing section as success.
    if ((flags & kSaveNoLogs) && (flags & kSaveConsumedOnly))
        return S_OK;
    if ((flags & kSaveCurrentLogOnly) && (flags & kSaveConsumedOnly) && !current)
        return S_OK;
    CvxwWorkArea* filter = (flags & kSaveActiveAreaConsumers) ? area.get() : nullptr;

    std::vector<CvxwOfflineDataGroup*> selected;
    for (const auto& group : groups) {
        if (!group)
            continue;
        bool write = false;
        // Consumption comes first and outranks the flags tested below it. With 0xC00 and a current
        // log, a consumed snapshot and the current log are written, while an unconsumed snapshot
        // and any other unconsumed log are left out.
        if (group->IsConsumed(filter) == S_OK)
            write = true;
        else if (!group->IsLogged())
            write = !(flags & kSaveConsumedOnly);
        else if (flags & kSaveCurrentLogOnly)
            write = tqIsSameComObject(current, static_cast<IvxwOfflineDataGroup*>(group.get()));
        else
            write = !(flags & kSaveNoLogs);
        if (write)
            selected.push_back(group.get());
    }

    CtqComPtr<ItqStream> section;
    section.Attach(out.CreateSubStream(u"vxwOfflineData"));
    // A writer that cannot hold the section fails the save rather than dropping the groups.
    if (!section)
        return E_FAIL;
    CvxwOutStream writer(section, out.GetContext(), flags);
    // The count precedes the entries, which is why the selection is complete before anything is
    // written. Chunks are numbered by place in the selection, not in the group list: if the second
    // of three groups is left out, the others become chunks 0 and 1.
    writer << static_cast<uint32_t>(selected.size());
    for (size_t i = 0; i < selected.size(); ++i) {
        writer << (selected[i]->IsLogged() ? kLoggedType : kSnapshotType);
        CvxwOutChunk chunk(writer, vxwChunks::Numbered(u"vxwOfflineGroup:", i).c_str(), flags);
        // A group that does not write whole fails the save through its result, as a missing
        // section does.
        const HRESULT hr = selected[i]->Write(chunk.Out());
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Runs on an empty group list. A stream without the state chunk leaves the playback speed as it
// was, and one without the section is a task without offline data. Failures leave either as a
// result or as a thrown HRESULT, so a caller has to handle both.
HRESULT CvxwOfflineDataManager::Read(CvxwInStream& in)
{
    {
        CtqSingleLock lock(m_Lock);
        VXW_ASSERT_EXPR(u"m_OfflineGroups.size() ==0", m_OfflineGroups.empty(),
                        u"Can't have offline groups before reading.");
    }
    {
        CvxwInChunk state(in, u"OfflineDataManagerState");
        if (state) {
            unsigned char bytes[8];
            state.In().Read(bytes, sizeof bytes);
            // The double is read as raw bytes, so its order is put right by hand. 1.0 stored as 3F
            // F0 followed by six zero bytes has to become six zero bytes followed by F0 3F on a
            // little-endian reader.
            if (state.In().IsByteOrderForeign())
                std::reverse(bytes, bytes + sizeof bytes);
            double speed = 0.0;
            std::memcpy(&speed, bytes, sizeof speed);
            CtqSingleLock lock(m_Lock);
            m_PlaybackSpeed = speed;
        }
    }
    CvxwInChunk section(in, u"vxwOfflineData");
    if (!section)
        return S_OK;
    const CtqComPtr<CvxwEStyle> style = m_Task ? m_Task->GetActiveStyle() : CtqComPtr<CvxwEStyle>();
    // Asked only once the section is known to exist, so a task without offline data loads under a
    // style that refuses them.
    if (style && style->QueryOfflineDataSupport() != S_OK) {
        const tq::wstring item = u"\n\n" + tq::wstring(u"1") + u") " + tqLoadString(g_ResourceModule, kCoreDataText) +
                                 u"\n";
        tq::wstring message = tqFormatResourceString(g_ResourceModule, kMissingPackagesText, item.c_str());
        tq::wstring caption;
        m_Task->ReportError(&kOfflineDataRefusedError, kOfflineDataRefused, 5, message, 0, caption, 1, true);
        throw kOfflineDataRefused;
    }
    return DoRead(section.In(), false, true, true, false, nullptr);
}

// Shared by the task load and by reads that can be undone. Without undo each group joins the list
// as soon as it has been read, so the groups read before a throw stay there.
HRESULT CvxwOfflineDataManager::DoRead(CvxwInStream& in, bool withUndo, bool readSnapshots, bool readLogs,
                                       bool notify, uint32_t* count)
{
    // A read with undo runs in a transaction, closed on every way out of it.
    CvxwActionTransaction transaction(withUndo ? m_Task : nullptr, tq::wstring());
    uint32_t stored = 0;
    in >> stored;
    // The caller gets the stored number, not the number of groups made: with three entries of
    // which one is a log and readLogs false, it is 3 although two groups are read.
    if (count)
        *count = stored;
    // The count comes from a file: no more entries than the type words that remain.
    const int32_t entries = vxwChunks::BoundedCount(static_cast<int32_t>(stored), in, sizeof(uint32_t));
    for (int32_t i = 0; i < entries; ++i) {
        // The type word is read even for an entry that is then skipped, because the words follow
        // each other in the section and the next pass must start at its own. The chunks are opened
        // by number, so an unread one disturbs nothing.
        uint32_t type = 0;
        in >> type;
        CvxwInChunk chunk(in, vxwChunks::Numbered(u"vxwOfflineGroup:", static_cast<size_t>(i)).c_str());
        if (!chunk) {
            VXW_ASSERT_EXPR(u"offlineGroupStream", false, u"Could not open offline group stream.");
            continue;
        }
        CtqComPtr<CvxwOfflineDataGroup> group;
        if (type == kSnapshotType) {
            if (!readSnapshots)
                continue;
            CTQComObject<CvxwSnapshotDataGroup>* object = nullptr;
            const HRESULT hr = CTQComObject<CvxwSnapshotDataGroup>::CreateInstance(&object);
            if (FAILED(hr) || !object)
                throw FAILED(hr) ? hr : E_OUTOFMEMORY;
            group = object;
        } else if (type == kLoggedType) {
            if (!readLogs)
                continue;
            CTQComObject<CvxwLoggedDataGroup>* object = nullptr;
            const HRESULT hr = CTQComObject<CvxwLoggedDataGroup>::CreateInstance(&object);
            if (FAILED(hr) || !object)
                throw FAILED(hr) ? hr : E_OUTOFMEMORY;
            group = object;
        } else {
            VXW_FAILURE(u"Unknown offline group type");
            continue;
        }
        // The group knows its manager before it reads itself, and starts with an empty name and
        // description.
        group->Init(this, tq::wstring(), tq::wstring());
        try {
            const HRESULT hr = group->Read(chunk.In());
            if (FAILED(hr))
                throw hr;
        } catch (...) {
            // The group is not in the list yet, so nothing else would clean it up. The handler
            // catches the HRESULT thrown just above as well as anything the group's reader throws.
            group->Cleanup();
            throw;
        }

        if (withUndo && m_Task) {
            auto* info = new ActionCreateDestroyOfflineGroupInfo;
            info->group = group;
            // Tells the action that the group is not in the list at this moment; this branch does
            // not push it itself.
            info->absent = true;
            auto* action =
                new CtqGenericActionSingleDataPtr<CvxwOfflineDataManager, ActionCreateDestroyOfflineGroupInfo>(
                    tq::wstring(), info, this, &CvxwOfflineDataManager::ActionCreateDestroyOfflineGroup);
            m_Task->GetCurrentActionStack()->AddAction(action);
        } else {
            // Locked for the insertion alone: the group has finished reading itself by now, as the
            // manager's lock order demands.
            CtqSingleLock lock(m_Lock);
            m_OfflineGroups.push_back(group);
        }

        if (notify && m_Task) {
            CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
            hint->m_Changed = true;
            hint->m_ForAllWorkAreas = true;
            hint->m_AddedDataGroup = static_cast<IvxwOfflineDataGroup*>(group.get());
            if (group->IsLogged())
                hint->m_UpdatedLog = static_cast<IvxwLoggedDataGroup*>(static_cast<CvxwLoggedDataGroup*>(group.get()));
            // The group completes its loading before the hint goes out, so listeners do not meet
            // it half loaded. Read passes notify as false, so none of this happens here during a
            // task load.
            group->PostLoad(1, in.GetStream(), 1);
            group->CompleteDataIteration(1);
            m_Task->SendUpdateHint(hint.get());
        }
    }
    return S_OK;
}
