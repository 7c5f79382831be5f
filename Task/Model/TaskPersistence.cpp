// The task's stream: what the task writes inline and into its chunks, the hand-over to the
// components that store the rest, the post-load and post-commit passes, and what a failed load or
// save leaves behind.
#include <Task/Model/Task.h>
#include <Task/Model/TaskPersistence.h>

#include <Task/Model/ActionTransaction.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include <objidl.h>
#include <tq/hresult.h>
#include <tqstream/tqstreamif.h>
#include <tqstream/tqstreamobj.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Core/Language.h>
#include <Task/Data/ChangedDataList.h>
#include <Task/Data/DataList.h>
#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/InUseInfoList.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/TaskManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/VexInstall.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

// These codes all have the failure bit set, so FAILED holds for them and the load can return them
// as its result unchanged.
constexpr HRESULT kSaveLoadFailed = static_cast<HRESULT>(0x80040103);
constexpr HRESULT kStreamTooOld = static_cast<HRESULT>(0x80040106);
constexpr HRESULT kOtherStyle = static_cast<HRESULT>(0x80040107);
// This code and the next select a message of their own in ReportLoadCode; other codes get the
// general failure text.
constexpr HRESULT kMissing = static_cast<HRESULT>(0x80040104);
constexpr HRESULT kOutdated = static_cast<HRESULT>(0x80040105);

constexpr UINT kFailedText = 74;
constexpr UINT kNotATaskText = 77;
constexpr UINT kOtherStyleText = 78;
constexpr UINT kMissingStyleText = 131;
constexpr UINT kOutdatedStyleText = 132;
constexpr UINT kNoStyleText = 133;

// The chunk names are part of the stored format. Writer and reader open a chunk through the same
// constant, so a changed name makes the chunk of an already saved task count as absent.
const char16_t* const kTaskChunk = u"vxwTask:5.0.0";
const char16_t* const kCoreChunk = u"vxwCore:4.0.0";
const char16_t* const kViewChunk = u"vxwCore:6.0.0";
const char16_t* const kDependencies2Chunk = u"vxwDependencies2";
const char16_t* const kDependenciesChunk = u"vxwDependencies";
const char16_t* const kExternalInputsChunk = u"vxwExternalInputs";

// Raw values in the writer's byte order; a reader of the other order reverses a u32.
void WriteRawU32(CtqOutStream& out, uint32_t value)
{
    out.Write(&value, sizeof value);
}

void WriteRawU8(CtqOutStream& out, uint8_t value)
{
    out.Write(&value, sizeof value);
}

uint32_t ReadRawU32(CtqInStream& in)
{
    uint32_t value = 0;
    in.Read(&value, sizeof value);
    // Reverses the four bytes when the writer had the other byte order: 0x12345678 becomes 0x12 |
    // 0x3400 | 0x560000 | 0x78000000, which is 0x78563412.
    if (in.IsByteOrderForeign())
        value = (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
    return value;
}

uint8_t ReadRawU8(CtqInStream& in)
{
    uint8_t value = 0;
    in.Read(&value, sizeof value);
    return value;
}

// The user option of the task's option group, keyed by the style's effective application ID.
ULONG ReadTaskOption(CvxwTask& task, const char16_t* name, ULONG defaultValue)
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    if (!manager)
        return defaultValue;
    const CtqComPtr<CvxwEStyle> style = task.GetActiveStyle();
    const GUID application = style ? style->GetApplicationID() : GUID_NULL;
    ULONG value = defaultValue;
    BSTR option = SysAllocString(name);
    // On failure the default is put back, because the call may have written to the value before it
    // failed.
    if (FAILED(manager->GetPreferenceUInt(&application, &kvxwTaskOptionGroup, option, defaultValue, &value)))
        value = defaultValue;
    SysFreeString(option);
    return value;
}

// S_OK from the query means that an error state exists, not that all is well.
bool HoldsError(CvxwTask& task)
{
    return task.GetCurrentErrorState(nullptr, nullptr, nullptr, nullptr) == S_OK;
}

void SendProgress(CvxwTask& task, DWORD flags, uint32_t percent)
{
    // DoLoad passes the flags it was called with and not the stream's current ones, which it
    // changes while it reads.
    if (flags & kvxwTaskStreamQuiet)
        return;
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_Changed = true;
    hint->m_ForAllWorkAreas = true;
    hint->m_ProgressChanged = true;
    hint->m_BusyChanged = true;
    hint->m_Progress = percent;
    task.DispatchUpdateHint(hint);
}

// A load that ends with a result already reported (or that needs no further report).
struct LoadStop {
    // Becomes the load's result as it is. The separate type keeps it out of the HRESULT handler,
    // which would go through ReportLoadCode.
    HRESULT result;
};

tq::wstring StyleTypeName(CvxwEStyle* style)
{
    if (!style || !style->m_TypeInfo)
        return tq::wstring();
    BSTR name = nullptr;
    style->GetTypeName(&name);
    // A null name gives an empty text, and SysFreeString accepts null, so no further check is
    // needed.
    tq::wstring text = name ? tq::wstring(name, SysStringLen(name)) : tq::wstring();
    SysFreeString(name);
    return text;
}


// The load's report of a thrown code: nothing when the task already holds an error (the part that
// failed reported it).
void ReportLoadCode(CvxwTask& task, HRESULT code)
{
    if (HoldsError(task))
        return;
    const CtqComPtr<CvxwEStyle> style = task.GetActiveStyle();
    tq::wstring message;
    // For a missing style the message names the style's type; for an outdated one it adds the name
    // of the active style.
    if (code == kMissing)
        message = tqFormatResourceString(g_ResourceModule.load(), kMissingStyleText, StyleTypeName(style.get()).c_str());
    else if (code == kOutdated)
        message = tqFormatResourceString(g_ResourceModule.load(), kOutdatedStyleText,
                                         StyleTypeName(style.get()).c_str(), task.GetActiveStyleName().c_str());
    else
        message = vxwLoadResourceString(kFailedText);
    tq::wstring caption;
    task.ReportError(&kvxwTaskErrorSource, code, 5, message, 0, caption, 1, true);
}

// Steps 3 to 17 of the save: the task's sections into the writer.
void WriteSections(CvxwTask& task, CvxwOutStream& out)
{
    CvxwTaskPersistenceParts& parts = task.GetPersistenceParts();
    const CtqComPtr<CvxwEStyle> style = task.GetActiveStyle();
    // Every save gives the task a new GUID, which is then written into the stream below.
    CoCreateGuid(&task.m_TaskGuid);
    const ULONG persistData = ReadTaskOption(task, u"vxwPersistDataWithProject", 0);
    if (persistData != 0)
        out.SetFlags(out.GetFlags() | kvxwTaskStreamPersistData);
    {
        // The inner block ends the chunk object before anything more is written to the task's own
        // stream. The value goes into the chunk as well as into the flags, because DoLoad sets its
        // own flag from what it reads here.
        CvxwOutChunk chunk(out, kTaskChunk);
        WriteRawU32(chunk.Out(), persistData);
    }
    // These GUIDs stand in the stream without any marker, so DoLoad has to read them in the same
    // order and under the same version test: format, style type, then the task's GUID.
    if (out.IsVersionAtLeast(1, 0, 1)) {
        tqWriteGuid(out, kvxwTaskFormatGuid);
        tqWriteGuid(out, style ? style->GetTypeGuid() : GUID_NULL);
    }
    tqWriteGuid(out, task.m_TaskGuid);
    // Placement 0 gives byte 1: the flag is set, the list goes into vxwDependencies2 and once more
    // inline behind the style. Any other placement gives byte 0: the flag is cleared and the list
    // goes into vxwDependencies only.
    const uint8_t dependenciesInline = parts.DependencyPlacement(task, style.get()) == 0 ? 1 : 0;
    if (dependenciesInline)
        out.SetFlags(out.GetFlags() | kvxwTaskStreamDependencies2);
    else
        out.SetFlags(out.GetFlags() & ~kvxwTaskStreamDependencies2);
    {
        CvxwOutChunk chunk(out, kCoreChunk);
        WriteRawU8(chunk.Out(), dependenciesInline);
        // DoLoad tests the same chunk version before it reads the name.
        if (chunk.Out().IsVersionAtLeast(4, 0, 7))
            chunk.Out() << parts.GetTaskName(task);
    }
    // The chunk copy comes ahead of the style, and DoLoad validates it before it activates or
    // reads one.
    HRESULT hr = task.WriteDependencyInfo(out, false);
    if (FAILED(hr))
        tq::ThrowHr(hr);
    if (out.IsVersionAtLeast(2, 0, 0) && style) {
        hr = parts.WriteStyle(task, style.get(), out);
        if (FAILED(hr))
            tq::ThrowHr(hr);
    }
    // The second copy follows the style directly in the stream. DoLoad reads it at the same place
    // when the byte in the core chunk is 1.
    if (dependenciesInline) {
        hr = task.WriteDependencyInfo(out, true);
        if (FAILED(hr))
            tq::ThrowHr(hr);
    }
    hr = task.WriteExternalInputs(out);
    if (FAILED(hr))
        tq::ThrowHr(hr);
    if (parts.OfflineDataQuery(task, style.get()) == S_OK && task.GetOfflineDataManager()) {
        hr = task.GetOfflineDataManager()->Write(out);
        if (FAILED(hr))
            tq::ThrowHr(hr);
    }
    // Both queries have to agree. The default parts answer 1 and S_FALSE, so tools are written
    // only where other parts are installed.
    if (parts.ToolsQuery(task, style.get()) != 0 && parts.ToolPersistenceQuery(task, style.get()) == S_OK)
        parts.WriteTools(task, out);
    hr = parts.WriteWorkAreas(task, out);
    if (FAILED(hr))
        tq::ThrowHr(hr);
    {
        CvxwOutChunk chunk(out, kViewChunk);
        WriteRawU32(chunk.Out(), task.m_ViewToolbarSetting);
        // The lock covers flag and text together, so the stream never gets the state of one moment
        // with the text of another.
        CtqSingleLock lock(task.m_StateTextLock);
        WriteRawU8(chunk.Out(), task.m_InTextState.load(std::memory_order_acquire) ? 1 : 0);
        chunk.Out() << task.m_StateText;
    }
}

// Step 18: the post-commit passes on the stream that holds the task.
void PostCommit(CvxwTask& task, const CvxwOutStream& out, ItqStream* stream)
{
    if (!out.IsVersionAtLeast(2, 0, 0))
        return;
    CvxwTaskPersistenceParts& parts = task.GetPersistenceParts();
    // Work areas go before the style. A failure of either is thrown and makes the whole save fail;
    // in Save this happens before the target is committed.
    HRESULT hr = parts.WorkAreasPostCommit(task, stream, out.GetFlags());
    if (FAILED(hr))
        tq::ThrowHr(hr);
    const CtqComPtr<CvxwEStyle> style = task.GetActiveStyle();
    hr = parts.StylePostCommit(task, style.get(), stream, out.GetFlags());
    if (FAILED(hr))
        tq::ThrowHr(hr);
}

// The whole save around the sections (DoSave's steps 1, 2 and 19 to 21). With a target, the
// sections go into the writer's memory stream and replace the target's content only once all of
// them were written; the post-commit passes then run on the target.
HRESULT SaveTask(CvxwTask& task, CvxwOutStream& out, ItqStream2* target)
{
    // Host notifications are collected until EndHostBatch. Nothing between the two may leave the
    // function, which is why the try block turns every exception into a flag.
    task.BeginHostBatch();
    task.m_Persisting = true;
    // The exchange reads and clears the mark in one step, and the host is told only if the task
    // was in fact modified.
    if (task.m_Modified.exchange(false))
        task.NotifyHostChanged(vxwTaskDetail::kHostChangeModified);
    // A task nobody holds yet is kept alive by the save; the reference is given back without a
    // destruction.
    const bool held = task.RefCount() == 0;
    if (held)
        task.InternalAddRef();
    bool failed = false;
    try {
        WriteSections(task, out);
        ItqStream* committed = out.GetStream();
        if (target) {
            // Reached only after all sections were written, so a failure in WriteSections leaves
            // the target's content as it was.
            HRESULT hr = target->Clear();
            if (SUCCEEDED(hr))
                hr = CtqStreamBase::CopyTo(out.GetStream(), target);
            if (FAILED(hr))
                tq::ThrowHr(hr);
            // The post-commit passes get the stream that really holds the task: the target if
            // there is one, otherwise the writer's own.
            committed = target;
        }
        PostCommit(task, out, committed);
    } catch (...) {
        failed = true;
        tq::wstring caption;
        task.ReportErrorWithResource(&kvxwTaskErrorSource, kSaveLoadFailed, 5, kFailedText, 0, caption, 1, false);
    }
    task.m_Persisting = false;
    if (held)
        task.InternalRelease();
    task.EndHostBatch();
    // A component can report an error without throwing; such a save fails too.
    if (!failed && !HoldsError(task))
        return S_OK;
    // Restores the mark cleared at the start, so a task whose save failed still counts as changed.
    task.SetModified();
    return E_FAIL;
}

// Empties the task's external inputs: a load starts from none.
void ClearExternalInputs(CvxwTask& task)
{
    // Both lists are swapped out under the lock and released when the function ends. Cleanup and
    // the release of the references thus run without the lock.
    std::vector<CtqComPtr<CvxwEData>> inputs;
    std::vector<std::pair<GUID, CtqComPtr<IUnknown>>> outside;
    {
        CtqSingleLock lock(task.m_ExternalInputLock);
        inputs.swap(task.m_ExternalInputs);
        outside.swap(task.m_OutsideInputs);
    }
    CvxwSymbolTable* table = task.GetSymbolTable2();
    for (const CtqComPtr<CvxwEData>& input : inputs)
        if (input) {
            // Each data leaves the symbol table before its cleanup, so the table does not offer a
            // data that has already been emptied.
            if (table)
                table->RemoveData(input.get());
            input->Cleanup();
        }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The components' sections until they carry them.

CvxwTaskPersistenceParts::~CvxwTaskPersistenceParts() = default;

// One instance serves every task that has no parts of its own. The methods get the task as an
// argument and keep nothing about it, and an override that stores state must not be shared in this
// way.
CvxwTaskPersistenceParts& CvxwTaskPersistenceParts::Default()
{
    static CvxwTaskPersistenceParts parts;
    return parts;
}

// Zero asks WriteSections for an inline dependency list, any other answer for the chunk alone.
uint32_t CvxwTaskPersistenceParts::DependencyPlacement(CvxwTask&, CvxwEStyle* style)
{
    if (!style || !style->m_PluginObject)
        return 0;
    tq::wstring itemType;
    tq::wstring assistant;
    // Only success matters here; the two names are not used. A type without registered names gets
    // its dependencies in the chunk alone.
    if (!vxwGetTaskTypeNames(style->GetTypeGuid(), itemType, assistant))
        return 1;
    // The plug-in's answer comes with the style's own persistence.
    return 0;
}

// A non-zero answer makes WriteExternalInputs leave out the whole chunk; the default keeps it.
HRESULT CvxwTaskPersistenceParts::ExternalInputsExclusion(CvxwTask&, CvxwEStyle*)
{
    return 0;
}

// Callers compare with S_OK and not with SUCCEEDED. S_FALSE therefore means no: no offline data is
// written, and CollectInUseInfo lists neither the framework package nor the groups.
HRESULT CvxwTaskPersistenceParts::OfflineDataQuery(CvxwTask&, CvxwEStyle*)
{
    return S_FALSE;
}

uint32_t CvxwTaskPersistenceParts::ToolsQuery(CvxwTask&, CvxwEStyle*)
{
    return 1;
}

// S_FALSE keeps the tools out of both save and load, although ToolsQuery answers 1.
HRESULT CvxwTaskPersistenceParts::ToolPersistenceQuery(CvxwTask&, CvxwEStyle*)
{
    return S_FALSE;
}

// Without a style nothing is written and the section counts as done; ReadStyle treats a missing
// style the same way.
HRESULT CvxwTaskPersistenceParts::WriteStyle(CvxwTask&, CvxwEStyle* style, CvxwOutStream& out)
{
    return style ? style->Write(out) : S_OK;
}

HRESULT CvxwTaskPersistenceParts::ReadStyle(CvxwTask&, CvxwEStyle* style, CvxwInStream& in)
{
    return style ? style->Read(in) : S_OK;
}

// The style's answer is returned unchanged, because VXW_S_ANOTHER_PASS in it makes DoLoad run
// another pass.
HRESULT CvxwTaskPersistenceParts::StylePostLoad(CvxwTask&, CvxwEStyle* style, ULONG pass, ItqStream* stream,
                                                ULONG flags)
{
    return style ? style->PostLoadFromStorage2(pass, stream, flags) : S_OK;
}

HRESULT CvxwTaskPersistenceParts::StylePostCommit(CvxwTask&, CvxwEStyle* style, ItqStream* stream, ULONG flags)
{
    return style ? style->PostCommitToStorage2(stream, flags) : S_OK;
}

tq::wstring CvxwTaskPersistenceParts::StyleReadiness(CvxwTask&, CvxwEStyle*)
{
    return tq::wstring();
}

HRESULT CvxwTaskPersistenceParts::StyleTakeOver(CvxwTask&, CvxwEStyle*, CvxwEStyle*)
{
    return S_OK;
}

HRESULT CvxwTaskPersistenceParts::WriteTools(CvxwTask& task, CvxwOutStream& out)
{
    return task.GetToolManager().Write(out);
}

HRESULT CvxwTaskPersistenceParts::ReadTools(CvxwTask& task, CvxwInStream& in)
{
    return task.GetToolManager().Read(in);
}

HRESULT CvxwTaskPersistenceParts::ToolsPostLoad(CvxwTask& task, ULONG pass, ItqStream* stream, ULONG flags)
{
    return task.GetToolManager().PostLoadFromStorage(pass, stream, flags);
}

// A task without a work area manager succeeds and adds nothing to the stream. The other work area
// methods handle a missing manager alike.
HRESULT CvxwTaskPersistenceParts::WriteWorkAreas(CvxwTask& task, CvxwOutStream& out)
{
    CvxwWorkAreaManager* manager = task.GetWorkAreaManager();
    return manager ? manager->Write(out) : S_OK;
}

HRESULT CvxwTaskPersistenceParts::ReadWorkAreas(CvxwTask& task, CvxwInStream& in)
{
    // What the manager throws is the load's failure, caught and reported there.
    CvxwWorkAreaManager* manager = task.GetWorkAreaManager();
    return manager ? manager->Read(in) : S_OK;
}

HRESULT CvxwTaskPersistenceParts::WorkAreasPostLoad(CvxwTask& task, ULONG pass, ItqStream* stream, ULONG flags)
{
    CvxwWorkAreaManager* manager = task.GetWorkAreaManager();
    return manager ? manager->PostLoadFromStorage(pass, stream, flags) : S_OK;
}

HRESULT CvxwTaskPersistenceParts::WorkAreasPostCommit(CvxwTask& task, ItqStream* stream, ULONG flags)
{
    CvxwWorkAreaManager* manager = task.GetWorkAreaManager();
    return manager ? manager->PostCommitToStorage(stream, flags) : S_OK;
}

// Besides the work areas this adds the shared tools and the active style, so CollectInUseInfo
// needs no separate call for them.
void CvxwTaskPersistenceParts::WorkAreasInUse(CvxwTask& task, CvxwInUseInfoList& list)
{
    if (CvxwWorkAreaManager* manager = task.GetWorkAreaManager())
        manager->GetInUseInfo(list);
    // The shared tools are saved with the task as well.
    task.GetToolManager().GetInUseInfo(list);
    if (const CtqComPtr<CvxwEStyle> style = task.GetActiveStyle())
        list.AddInUseInfo(style->m_Info);
}

tq::wstring CvxwTaskPersistenceParts::GetTaskName(CvxwTask& task)
{
    return CvxwTaskManager::GetManager().GetTaskName(&task);
}

void CvxwTaskPersistenceParts::SetTaskName(CvxwTask& task, const tq::wstring& name)
{
    CvxwTaskManager::GetManager().SetTaskName(&task, name);
}

GUID CvxwTaskPersistenceParts::GetStoreKind(CvxwTask& task)
{
    TQIM identity{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, GUID_NULL, 0, nullptr, 0, 0};
    task.GetTQIM(identity);
    // The kind is copied out before the record is cleared, which ends the life of whatever GetTQIM
    // put into it. It stays GUID_NULL if GetTQIM fills in nothing.
    const GUID kind = identity.ItemType;
    vxwClearTQIM(&identity);
    return kind;
}

// DoLoad calls this after a successful load only, while the task still counts as loading; the flag
// tells whether the project is to run.
void CvxwTaskPersistenceParts::EngineLoadComplete(CvxwTask&, bool) {}

// ---------------------------------------------------------------------------------------------
// The task's own part.

void CvxwTask::BeginHostBatch()
{
    CtqSingleLock lock(m_HostLock);
    // The depth is a count, so batches can nest: a save inside an open batch raises it from 1 to 2
    // and ends without telling the host.
    ++m_HostBatchDepth;
}

void CvxwTask::EndHostBatch()
{
    DWORD flags = 0;
    {
        CtqSingleLock lock(m_HostLock);
        // An end without a begin returns before the decrement, so the count cannot go below zero.
        // With depth 2 the first end leaves 1 and returns; the second reaches 0 and goes on to the
        // notification.
        if (m_HostBatchDepth == 0 || --m_HostBatchDepth != 0)
            return;
        // The flags are taken and cleared under the lock but sent after it, so the host is not
        // called with the lock held.
        flags = m_HostBatchFlags;
        m_HostBatchFlags = 0;
    }
    // The host hears once of everything the batch collected.
    if (flags)
        NotifyHostChanged(flags);
}

CvxwTaskPersistenceParts& CvxwTask::GetPersistenceParts()
{
    return m_PersistenceParts ? *m_PersistenceParts : CvxwTaskPersistenceParts::Default();
}

// Writes the task into a memory stream, moves the result into the target through SaveTask, and
// commits the target only if all of that succeeded. Every failure comes back as a code; no
// exception from the save leaves the method.
HRESULT CvxwTask::Save(ItqStream* stream, const tq::wstring& name, uint8_t saveFlag, uint32_t flags)
{
    // Resets the flag on every way out, also after an exception. It is set up before the flag is
    // raised.
    struct SaveFlagScope {
        std::atomic<bool>& flag;
        ~SaveFlagScope() { flag = false; }
    } scope{m_SavingWithFlag};
    m_SavingWithFlag = saveFlag != 0;
    try {
        if (!stream)
            tq::ThrowHr(E_POINTER);
        CtqComPtr<ItqStream2> target;
        // Replacing the content needs the extended interface for Clear and for the commit calls
        // below; a stream without it is refused before anything is written.
        HRESULT hr = stream->QueryInterface(tq::uuidof<ItqStream2>(), reinterpret_cast<void**>(&target));
        if (FAILED(hr) || !target)
            tq::ThrowHr(FAILED(hr) ? hr : E_NOINTERFACE);
        // The target keeps what it holds until the whole task was written beside it.
        CtqComPtr<CtqMemoryStream> staging;
        staging.Attach(tqCreateMemoryStream(false));
        if (!staging)
            tq::ThrowHr(E_OUTOFMEMORY);
        {
            CvxwOutStream out(staging, nullptr, flags | kvxwTaskStreamSaved);
            // SaveTask has already reported its error. The code is thrown below only to skip the
            // commit.
            hr = SaveTask(*this, out, target);
        }
        if (FAILED(hr))
            tq::ThrowHr(hr);
        target->CommitDirectory();
        target->Commit();
    } catch (HRESULT code) {
        return code;
    } catch (...) {
        return E_FAIL;
    }
    // The name changes only after a successful save, and neither for a quiet one nor for one that
    // asks to keep it. A name equal to the present one sends no hint.
    if (!(flags & (kvxwTaskStreamQuiet | kvxwTaskStreamKeepName)) && name != m_DocumentName) {
        m_DocumentName = name;
        const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        hint->m_Changed = true;
        hint->m_ForAllWorkAreas = true;
        hint->m_DocumentNameChanged = true;
        hint->m_DocumentName = name;
        SendUpdateHint(hint);
    }
    return S_OK;
}

HRESULT CvxwTask::DoSave(CvxwOutStream& out)
{
    // With no target the sections go straight into the caller's stream, and the post-commit passes
    // run on that same stream. It is not committed here.
    return SaveTask(*this, out, nullptr);
}

// Writes one and the same list, either directly into the stream or into a chunk. WriteSections may
// ask for both in a single save.
HRESULT CvxwTask::WriteDependencyInfo(CvxwOutStream& out, bool inlineList)
{
    try {
        CvxwInUseInfoList list(this);
        CollectInUseInfo(list);
        if (inlineList) {
            list.Write(out);
        } else {
            const DWORD flags = out.GetFlags();
            // The flag selects the chunk's name and is removed from the flags handed to the chunk.
            // ReadAndValidateDependencyInfo does the same, and the two must stay alike or the
            // chunk is not found.
            CvxwOutChunk chunk(out, (flags & kvxwTaskStreamDependencies2) ? kDependencies2Chunk : kDependenciesChunk,
                               flags & ~kvxwTaskStreamDependencies2);
            list.Write(chunk.Out());
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CvxwTask::ReadAndValidateDependencyInfo(CvxwInStream& in, bool inlineList, bool validate)
{
    try {
        CvxwInUseInfoList list(this);
        if (inlineList) {
            list.Read(in);
        } else {
            const DWORD flags = in.GetFlags();
            CvxwInChunk chunk(in, (flags & kvxwTaskStreamDependencies2) ? kDependencies2Chunk : kDependenciesChunk,
                              flags & ~kvxwTaskStreamDependencies2);
            // A missing chunk is no failure: S_FALSE passes a FAILED test, and DoLoad compares
            // with it to learn that the inline list has to be validated instead.
            if (!chunk)
                return S_FALSE;
            list.Read(chunk.In());
        }
        // Without validation the call just moves the reader past the list, which an inline copy
        // needs even when the chunk has already been checked.
        return validate ? list.ValidateComponents(this) : S_OK;
    } catch (HRESULT code) {
        VXW_TRACE(u"failure reading dependency info: %X", static_cast<uint32_t>(code));
        return code;
    } catch (...) {
        return E_FAIL;
    }
}

// Gathers what the saved task depends on: its recorded packages, the work areas with tools and
// style, and the offline data groups if the parts persist them.
void CvxwTask::CollectInUseInfo(CvxwInUseInfoList& list)
{
    for (const GUID& package : m_InUsePackages)
        list.AddInUsePackage(package);
    CvxwTaskPersistenceParts& parts = GetPersistenceParts();
    parts.WorkAreasInUse(*this, list);
    const CtqComPtr<CvxwEStyle> style = GetActiveStyle();
    if (parts.OfflineDataQuery(*this, style.get()) == S_OK) {
        list.AddInUsePackage(kvxwFrameworkPackage);
        // The groups are visited through a copy of the manager's list, so a change to the manager
        // meanwhile does not disturb the loop.
        if (m_OfflineDataManager)
            for (const CtqComPtr<CvxwOfflineDataGroup>& group : m_OfflineDataManager->CopyGroups())
                if (group)
                    group->AddInUseInfos(&list);
    }
}

HRESULT CvxwTask::WriteExternalInputs(CvxwOutStream& out)
{
    try {
        const CtqComPtr<CvxwEStyle> style = GetActiveStyle();
        // When excluded, no chunk is written at all. ReadExternalInputs then returns S_FALSE,
        // which the load accepts.
        if (GetPersistenceParts().ExternalInputsExclusion(*this, style.get()) != 0)
            return S_OK;
        CvxwOutChunk chunk(out, kExternalInputsChunk);
        return WriteDataList(GetExternalInputs(), chunk.Out(), true);
    } catch (HRESULT code) {
        return code;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CvxwTask::ReadExternalInputs(CvxwInStream& in)
{
    try {
        CvxwInChunk chunk(in, kExternalInputsChunk);
        if (!chunk)
            return S_FALSE;
        vxwDataList list;
        const HRESULT hr = ReadDataList(list, chunk.In(), this, m_SymbolTable2, nullptr, nullptr, nullptr);
        // What was read stays the task's also when a later entry failed: the load's failure
        // empties the task as a whole.
        for (const CtqComPtr<CvxwEData>& data : list)
            if (data)
                AddExternalInput(data->m_Id, data->GetElementIdentity());
        // A value stored under an input's name outlives the load; an input without one is reset.
        // Each name once: the value reaches every input of that name.
        std::set<tq::wstring> applied;
        // Runs only after all inputs are listed, because ApplyInputValue finds its targets by name
        // in the task's list. For inputs named A, A and B it is called twice, and the first call
        // serves both A.
        for (const CtqComPtr<CvxwEData>& data : list)
            if (data && applied.insert(data->GetDisplayName()).second)
                ApplyInputValue(data->GetDisplayName(), true);
        // A failure in the list is returned only now, after the entries that were read have been
        // listed; any success code becomes S_OK.
        return FAILED(hr) ? hr : S_OK;
    } catch (HRESULT code) {
        return code;
    } catch (...) {
        return E_FAIL;
    }
}

void CvxwTask::InvalidateBlocksAfterLoad()
{
    // Closing it re-evaluates the marked blocks.
    CvxwActionTransaction transaction(this, tq::wstring());
    {
        // Every block asks to be re-validated after a load until block types can opt out.
        std::vector<CtqComPtr<CvxwEBlock>> blocks;
        // The blocks are copied under the manager's and the list's lock, taken in that order, and
        // are marked after both are released. The references keep them alive in between.
        if (m_WorkAreaManager) {
            CtqSingleLock managerLock(m_WorkAreaManager->m_Lock);
            if (CvxwBlockList* list = GetCurrentBlockList()) {
                CtqSingleLock listLock(*list);
                for (const CtqComPtr<CvxwEBlock>& block : list->AccessList(false))
                    if (block)
                        blocks.push_back(block);
            }
        }
        for (const CtqComPtr<CvxwEBlock>& block : blocks)
            AddInvalidDataUser(block->GetElementIdentity());
    }
    transaction.Close();
}

// Empties the task, reads the sections in the order they depend on each other, runs the post-load
// passes and closes the transaction. On failure the task is emptied again. Either way, views are
// told that the task was replaced.
HRESULT CvxwTask::DoLoad(CvxwInStream& in, bool adoptName)
{
    CvxwTaskPersistenceParts& parts = GetPersistenceParts();
    // Kept for progress reports, because the stream's own flags are changed further down.
    const DWORD callerFlags = in.GetFlags();
    SendProgress(*this, callerFlags, 0);
    m_Persisting = true;
    m_Loading = true;
    Cleanup(false, false);
    ClearExternalInputs(*this);
    Init(false);
    SendProgress(*this, callerFlags, 5);
    // Spans the whole load and is closed outside the try block below, so its closing work also
    // runs, and has its own error handling, after a failed read.
    CvxwActionTransaction transaction(this, tq::wstring());

    HRESULT result = S_OK;
    try {
        if (!in.IsVersionAtLeast(1, 0, 0)) {
            tq::wstring message = vxwLoadResourceString(kNotATaskText);
            tq::wstring caption;
            ReportError(&kvxwTaskErrorSource, kStreamTooOld, 5, message, 0, caption, 1, true);
            SendProgress(*this, callerFlags, 100);
            throw LoadStop{E_FAIL};
        }
        GUID styleType = GUID_NULL;
        // A 1.0.0 stream has neither GUID. The style type then stays GUID_NULL, and the check
        // against the active style is skipped.
        if (in.IsVersionAtLeast(1, 0, 1)) {
            GUID format = GUID_NULL;
            tqReadGuid(in, format);
            if (!IsEqualGUID(format, kvxwTaskFormatGuid)) {
                // Reported with a failure code: an error state whose code is success would read as
                // no error at all.
                tq::wstring message = vxwLoadResourceString(kNotATaskText);
                tq::wstring caption;
                ReportError(&GUID_NULL, kSaveLoadFailed, 5, message, 0, caption, 1, true);
                SendProgress(*this, callerFlags, 100);
                throw LoadStop{E_FAIL};
            }
            tqReadGuid(in, styleType);
        }
        m_RunProjectOnLoad = ReadTaskOption(*this, u"vxwRunProjectOnLoad", 1) != 0;
        {
            CvxwInChunk chunk(in, kTaskChunk);
            // A missing chunk counts as zero. A non-zero value turns off running on load, whatever
            // the user option says.
            if (chunk && ReadRawU32(chunk.In()) != 0) {
                in.SetFlags(in.GetFlags() | kvxwTaskStreamPersistData);
                m_RunProjectOnLoad = false;
            }
        }
        tqReadGuid(in, m_TaskGuid);
        // Stays 1 when the core chunk is missing or cannot be read, so such a stream is taken to
        // hold an inline list.
        uint8_t dependenciesInline = 1;
        try {
            CvxwInChunk chunk(in, kCoreChunk);
            if (chunk) {
                dependenciesInline = ReadRawU8(chunk.In());
                if (chunk.In().IsVersionAtLeast(4, 0, 7)) {
                    tq::wstring storedName;
                    chunk.In() >> storedName;
                    // The stored name is taken over only if the caller wants it and the task
                    // belongs to no store yet; otherwise the task keeps the name it has.
                    if (adoptName && IsEqualGUID(parts.GetStoreKind(*this), kvxwUnstoredTaskKind))
                        parts.SetTaskName(*this, storedName);
                }
            }
        } catch (...) {
            dependenciesInline = 1;
        }
        // Has to come before the dependency list is read, since this flag decides under which
        // chunk name it is looked for.
        if (dependenciesInline == 1)
            in.SetFlags(in.GetFlags() | kvxwTaskStreamDependencies2);
        else
            in.SetFlags(in.GetFlags() & ~kvxwTaskStreamDependencies2);
        HRESULT hr = ReadAndValidateDependencyInfo(in, false, true);
        if (FAILED(hr))
            tq::ThrowHr(hr);
        const bool dependencyChunk = hr != S_FALSE;

        CtqComPtr<CvxwEStyle> style = GetActiveStyle();
        // Three cases. An active style that is or contains the stored type stays and is read
        // further down. Another active style ends the load with an error. With no active style the
        // stored type is activated first.
        if (!IsEqualGUID(styleType, GUID_NULL) && (!style || style->IsOrContainsStyle(&styleType) != S_OK)) {
            const GUID activeType = style ? style->GetTypeGuid() : GUID_NULL;
            if (!IsEqualGUID(activeType, GUID_NULL)) {
                tq::wstring message =
                    tqFormatResourceString(g_ResourceModule.load(), kOtherStyleText, GetActiveStyleName().c_str());
                tq::wstring caption;
                ReportError(&kvxwTaskErrorSource, kOtherStyle, 5, message, 0, caption, 1, true);
                SendProgress(*this, callerFlags, 100);
                throw LoadStop{E_FAIL};
            }
            hr = DoSetActiveStyle(styleType, false);
            if (FAILED(hr)) {
                SendProgress(*this, callerFlags, 100);
                // Activation may already have reported its own error. Then its code ends the load
                // without a second message.
                if (HoldsError(*this))
                    throw LoadStop{hr};
                tq::wstring itemType;
                tq::wstring assistant;
                tq::wstring message =
                    vxwGetTaskTypeNames(styleType, itemType, assistant)
                        ? tqFormatResourceString(g_ResourceModule.load(), kMissingStyleText, assistant.c_str())
                        : vxwLoadResourceString(kNoStyleText);
                tq::wstring caption;
                ReportError(&kvxwTaskErrorSource, kMissing, 5, message, 0, caption, 1, true);
                throw LoadStop{kMissing};
            }
            style = GetActiveStyle();
            hr = parts.ReadStyle(*this, style.get(), in);
            if (FAILED(hr))
                tq::ThrowHr(hr);
        } else if (in.IsVersionAtLeast(2, 0, 0) && style) {
            // Reached when the active style fits or the stream names no type. The version test
            // matches WriteSections, which writes a style section from 2.0.0 on.
            hr = parts.ReadStyle(*this, style.get(), in);
            if (FAILED(hr))
                tq::ThrowHr(hr);
        }
        // The inline copy lies in the middle of the stream and is read in any case, to reach what
        // follows it. It is validated, and its failure counts, only when there was no chunk to
        // check earlier.
        if (dependenciesInline == 1) {
            hr = ReadAndValidateDependencyInfo(in, true, !dependencyChunk);
            if (!dependencyChunk && FAILED(hr))
                tq::ThrowHr(hr);
        }
        SendProgress(*this, callerFlags, 10);

        hr = ReadExternalInputs(in);
        if (FAILED(hr))
            tq::ThrowHr(hr);
        if (m_OfflineDataManager) {
            hr = m_OfflineDataManager->Read(in);
            if (FAILED(hr))
                tq::ThrowHr(hr);
        }
        hr = parts.ReadWorkAreas(*this, in);
        if (FAILED(hr))
            tq::ThrowHr(hr);
        if (parts.ToolsQuery(*this, style.get()) != 0 && parts.ToolPersistenceQuery(*this, style.get()) == S_OK)
            parts.ReadTools(*this, in);
        SendProgress(*this, callerFlags, 95);

        // The first block becomes the current one, except in a standalone application whose task
        // has active tools; there the choice is left alone.
        if (!(BelongsToStandaloneApp() && m_ToolManager.HasActiveTools()))
            if (CvxwBlockList* list = GetCurrentBlockList())
                if (list->GetCount() > 0)
                    InternalMakeCurrentBlock(list->GetBlockFromIndex(0));

        {
            CvxwInChunk chunk(in, kViewChunk);
            // Without this chunk the toolbar setting and the text state stay as they were after
            // the initialisation above.
            if (chunk) {
                m_ViewToolbarSetting = ReadRawU32(chunk.In());
                // A task saved in its text state opens in it.
                CtqSingleLock lock(m_StateTextLock);
                if (in.IsVersionAtLeast(6, 0, 1))
                    m_InTextState.store(ReadRawU8(chunk.In()) != 0, std::memory_order_release);
                if (in.IsVersionAtLeast(6, 0, 3))
                    chunk.In() >> m_StateText;
            }
        }

        if (in.IsVersionAtLeast(2, 0, 0)) {
            ItqStream* stream = in.GetStream();
            const ULONG flags = in.GetFlags();
            // Everyone takes part in every pass until nobody asks for another. If only the work
            // areas ask in pass 0, then offline data, tools and style are called in pass 1 as
            // well, so a participant must cope with passes it did not ask for.
            for (ULONG pass = 0;; ++pass) {
                // A participant that keeps asking for another pass would hold the load for ever.
                if (pass >= kvxwMaxPostLoadPasses) {
                    VXW_FAILURE(u"The post-load passes did not settle.");
                    tq::ThrowHr(kSaveLoadFailed);
                }
                for (const CtqComPtr<CvxwEData>& input : GetExternalInputs())
                    if (input)
                        input->PostLoadFromStorage2(pass, stream, flags);
                bool again = false;
                // Throws on failure and otherwise remembers a wish for another pass; a later
                // answer cannot take it back.
                const auto run = [&](HRESULT answer) {
                    if (FAILED(answer))
                        tq::ThrowHr(answer);
                    again = again || answer == VXW_S_ANOTHER_PASS;
                };
                run(m_OfflineDataManager ? m_OfflineDataManager->LoadComplete(pass, stream, flags) : S_OK);
                run(parts.WorkAreasPostLoad(*this, pass, stream, flags));
                run(parts.ToolsPostLoad(*this, pass, stream, flags));
                run(parts.StylePostLoad(*this, GetActiveStyle().get(), pass, stream, flags));
                if (!again)
                    break;
            }
            // The blocks are marked only once all passes have settled, so they are re-evaluated
            // against fully loaded data.
            InvalidateBlocksAfterLoad();
        }
    } catch (const LoadStop& stop) {
        result = stop.result;
    } catch (HRESULT code) {
        ReportLoadCode(*this, code);
        // A success code that was thrown becomes E_FAIL, since the clean-up below depends on the
        // result being a failure.
        result = FAILED(code) ? code : E_FAIL;
    } catch (...) {
        tq::wstring caption;
        ReportErrorWithResource(&kvxwTaskErrorSource, kSaveLoadFailed, 5, kFailedText, 0, caption, 1, false);
        result = E_FAIL;
    }

    // The GUID read from the stream is replaced at once, so the loaded task does not carry the one
    // it was saved with.
    CoCreateGuid(&m_TaskGuid);
    if (m_ChangedDataList)
        m_ChangedDataList->Empty();
    try {
        transaction.Close();
    } catch (...) {
        // What the re-evaluation of the loaded blocks throws fails the load as a whole.
        tq::wstring caption;
        ReportErrorWithResource(&kvxwTaskErrorSource, kSaveLoadFailed, 5, kFailedText, 0, caption, 1, false);
        // An earlier failure keeps its code, as it is the cause nearer to the start.
        if (SUCCEEDED(result))
            result = E_FAIL;
    }
    // Emptied a second time because closing the transaction re-evaluates blocks, which can list
    // data as changed again.
    if (m_ChangedDataList)
        m_ChangedDataList->Empty();
    // Reading the sections can mark the task as modified. The mark is dropped, so a task just
    // loaded does not ask to be saved.
    if (m_Modified.exchange(false))
        NotifyHostChanged(vxwTaskDetail::kHostChangeModified);
    m_ClearUndoHistory = true;

    if (SUCCEEDED(result)) {
        // Comes before the loading flags are cleared, so the parts still see a task that is
        // loading.
        parts.EngineLoadComplete(*this, m_RunProjectOnLoad);
        m_Persisting = false;
        m_Loading = false;
        m_Loaded = true;
        result = S_OK;
    } else {
        m_Persisting = false;
        m_Loading = false;
        // Whatever was read goes: the task is the empty task of its active style.
        m_InvalidDataUsers.clear();
        // Repeats the emptying done at the start, now on whatever part of the stream had been
        // read. The loading flags are already off here.
        Cleanup(false, false);
        ClearExternalInputs(*this);
        Init(true);
    }
    // Sent after a failure as well, because the previous content is gone in both cases and the
    // views must let go of it.
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_ForAllWorkAreas = true;
    hint->m_Changed = true;
    hint->m_TaskReplaced = true;
    DispatchUpdateHint(hint);
    SendProgress(*this, callerFlags, 100);
    return result;
}

// Loads the task from a block of bytes through its stream interface, turning every exception into
// a code.
HRESULT CvxwTask::ReloadFromBlob(ILockBytes* lockBytes)
{
    try {
        if (!lockBytes)
            tq::ThrowHr(E_POINTER);
        CtqComPtr<CtqLockBytesStream> stream;
        stream.Attach(tqCreateLockBytesStream(lockBytes, true));
        if (!stream)
            tq::ThrowHr(E_FAIL);
        // The stream is rewound and its directory loaded before the read.
        HRESULT hr = stream->Seek(0, TQSTREAM_SEEK_SET, nullptr);
        if (FAILED(hr))
            tq::ThrowHr(hr);
        stream->LoadDirectory(0);
        hr = m_TaskInterface.Read(stream, nullptr);
        if (FAILED(hr))
            tq::ThrowHr(hr);
        return S_OK;
    } catch (HRESULT code) {
        return code;
    } catch (...) {
        return E_FAIL;
    }
}
