// The task interface's persistence, commit, revert and reset, the execution requests a host makes
// of the active engine, the engine's state and records as the interface reads them, and code
// generation. Waits for the engine are made outside the task lock; the host hears of changes
// after the lock is left.
#include <Task/Model/TaskInterface.h>

#include <cstddef>
#include <cstring>
#include <string>

#include <tqstream/tqtypedstream.h>
#include <Task/Core/Language.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Model/TaskInterfaceFrame.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Model/ViewToolbarSite.h>
#include <Task/Workspace/TaskManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

using vxwTaskDetail::BstrText;
using vxwTaskDetail::kLockNotObtained;
using namespace vxwTaskFrame;

namespace {

// Execute reasons handed to the engine with the lock's exit.
constexpr DWORD kReasonRunOnce = 2;
// The reason values share no bits, so they can be combined with a bitwise or, as ExecuteTask3 and
// ReserveForExecution do. This one is 8 + 4 and so contains the bit of kExitReasons.
constexpr DWORD kReasonFullRun = 12;
constexpr DWORD kReasonReserve = 0x2000;
constexpr DWORD kReasonRelease = 0x4000;
constexpr DWORD kReasonRunConfiguration = 0x40000;
// What a read and a reset tell the host.
constexpr DWORD kHostChangeAfterRead = 0xE10;
// In hexadecimal this is 0x610, the bits of kHostChangeAfterRead without 0x800.
constexpr DWORD kHostChangeAfterReset = 1552;
// This is 0x400, a bit that the values for a read and a reset carry as well.
constexpr DWORD kHostChangeRunConfiguration = 1024;
constexpr UINT kNewTaskNameText = 118;
// The run configuration's fields that are copied: all but the reserved last one.
constexpr size_t kRunConfigurationCopied = offsetof(vxwRunConfiguration, reserved);
// How long a commit waits for a stopped run before it looks again.
constexpr DWORD kCommitStopWait = 1000;

// The run in progress of the active engine, asked to end (stop flag and stop event) under the
// engine lock, then waited for up to the time; true when a run was in progress.
bool StopRun(CvxwTask* task, DWORD wait)
{
    // Without an engine there is no run, so the answer is false and nothing is waited for.
    IvxwBlockEngine* engine = task->GetActiveExecutionEngine();
    if (!engine)
        return false;
    {
        // The test and the stop flag share one hold of the engine lock, so the flag is set for the
        // run that was just seen.
        CtqSingleLock lock(engine->GetEngineLock());
        if (!engine->IsExecuting())
            return false;
        engine->SetStopFlag();
    }
    // The wait comes after the engine lock is released, so AskEngine and other users of that lock
    // are not held up for the rest of the run. A wait of 0 only asks for the stop. The result of
    // the wait is not passed on: true says that a run was found, not that it has ended.
    if (wait)
        engine->WaitForExecutionComplete(wait);
    return true;
}

bool RunInProgress(CvxwTask* task)
{
    // Commit asks this while it holds the task lock, and a task without an engine counts as idle.
    IvxwBlockEngine* engine = task->GetActiveExecutionEngine();
    return engine && engine->IsExecuting();
}

// A yes/no answer about the active engine: S_OK or S_FALSE; S_FALSE without an engine.
template <class Ask>
HRESULT AskEngine(CvxwTask* task, Ask&& ask)
{
    IvxwBlockEngine* engine = task->GetActiveExecutionEngine();
    if (!engine)
        return S_FALSE;
    // The lock is held for the whole of ask, so a question made of several engine calls is
    // answered from one state.
    CtqSingleLock lock(engine->GetEngineLock());
    return ask(*engine) ? S_OK : S_FALSE;
}

// The size field at the start of a caller's record.
uint32_t RecordSize(const void* record)
{
    // The copy makes no demand on the alignment of the caller's memory. It reads four bytes
    // whatever the record is, so a caller must supply at least those.
    uint32_t size = 0;
    std::memcpy(&size, record, sizeof size);
    return size;
}

// A read of the engine inside the engine-style task lock (LockTask), left without reasons and
// without telling the engine.
template <class Read>
HRESULT InEngineLock(CvxwTask* task, Read&& read)
{
    return Guarded([&]() -> HRESULT {
        // A missing engine is E_FAIL here, while AskEngine answers S_FALSE for it.
        IvxwBlockEngine* engine = task->GetActiveExecutionEngine();
        if (!engine)
            return E_FAIL;
        task->LockTask();
        // The inner Guarded catches what read throws, so DoModifyExit below runs on every path
        // once LockTask has returned. With no reasons and no notification, a mere read starts no
        // run.
        const HRESULT failure = Guarded([&] {
            read(*engine);
            return S_OK;
        });
        task->DoModifyExit(0, 0, false);
        return failure;
    });
}

}  // namespace

// ---- loading and saving

STDMETHODIMP CvxwTaskInterface::Read(ItqStream* stream, BSTR documentName)
{
    if (!stream)
        return E_POINTER;
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        // A run would read the task while it is replaced: it ends first and starts again after.
        const bool restart = StopRun(task, INFINITE);
        // Two results are kept apart: this one is the load's own, while locked tells of a missing
        // lock or a thrown failure. The body returns S_OK even when the load fails, so the steps
        // after the lock still take place.
        HRESULT result = E_FAIL;
        const HRESULT locked = InLockFrame(task, LockFrame(INFINITE, "RWNK", kExitReasons, 0), [&](LockFrame&) {
            // The new name is set before loading, so it is in place while DoLoad runs, and the old
            // one is kept to be put back if DoLoad reports a failure.
            const tq::wstring previousName = task->m_DocumentName;
            task->m_DocumentName = BstrText(documentName);
            CtqComPtr<ItqStream2> chunks;
            stream->QueryInterface(tq::uuidof<ItqStream2>(), reinterpret_cast<void**>(&chunks));
            // Loading starts at the beginning of the stream wherever the caller left it: through
            // Rewind when the stream offers ItqStream2, otherwise by a seek to 0.
            if (chunks)
                chunks->Rewind();
            else
                stream->Seek(0, TQSTREAM_SEEK_SET, nullptr);
            {
                // The inner scope ends the reader's life as soon as the load is done, before the
                // name is settled.
                CvxwInStream in(stream, nullptr, 0x1);
                result = task->DoLoad(in, task->m_DocumentName.empty());
            }
            if (FAILED(result))
                task->m_DocumentName = previousName;
            // After a failed load the old name is back, so the two are equal and no hint is sent.
            // Loading under an unchanged name sends none either.
            if (task->m_DocumentName != previousName) {
                const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
                hint->m_Changed = true;
                hint->m_ForAllWorkAreas = true;
                hint->m_DocumentNameChanged = true;
                hint->m_DocumentName = task->m_DocumentName;
                task->SendUpdateHint(hint);
            }
            return S_OK;
        });
        if (locked == kLockNotObtained)
            return locked;

        // The host learns of the new contents and of the view the loaded task asks it to show,
        // failed load or not.
        GUID view = GUID_NULL;
        uint32_t viewValue = 0;
        CvxwWorkArea* area = task->GetActiveWorkAreaObject();
        if (area) {
            // The pending view is copied under the work area's lock, so the host and the toolbar
            // site are called without it. Without a work area, GUID_NULL and 0 are passed on.
            CtqSingleLock lock(area->m_Lock);
            view = area->m_PendingViewId;
            viewValue = area->m_PendingViewValue;
        }
        task->NotifyHostChanged(kHostChangeAfterRead, &view, viewValue);
        CtqComPtr<IUnknown> toolbar;
        // The toolbar site is optional: a host that offers none simply skips this step.
        if (SUCCEEDED(task->QueryServerSite(&toolbar)) && toolbar) {
            const vxwViewToolbarRecord record{view, viewValue};
            static_cast<IvxwViewToolbarSite*>(toolbar.get())->SetViewToolbar(task->m_ViewToolbarSetting, &record);
        }
        // The request is cleared only after host and toolbar have been given it, so a later read
        // does not show the same view again.
        if (area) {
            CtqSingleLock lock(area->m_Lock);
            area->m_PendingViewId = GUID_NULL;
            area->m_PendingViewValue = 0;
        }
        if (restart)
            RunContinuously();
        // A failure from the lock frame outranks the load's result. If the load itself fails,
        // locked is S_OK and the caller receives the load's code.
        return FAILED(locked) ? locked : result;
    });
}

STDMETHODIMP CvxwTaskInterface::Write(ItqStream* stream, BSTR name)
{
    return Write2(stream, name, 0);
}

STDMETHODIMP CvxwTaskInterface::Write2(ItqStream* stream, BSTR name, DWORD flags)
{
    if (!stream)
        return E_POINTER;
    CvxwTask* task = Task();
    // The options have no W, so entering the lock does not ask to wait for the engine. Save's
    // result is the operation's result.
    return InLockFrame(task, LockFrame(INFINITE, "VRNK", kExitReasons, 0),
                       [&](LockFrame&) { return task->Save(stream, BstrText(name), 0, flags); });
}

STDMETHODIMP CvxwTaskInterface::ExportXml(BSTR* xml)
{
    if (!xml)
        return E_POINTER;
    *xml = nullptr;
    CvxwTask* task = Task();
    return InLockFrame(task, LockFrame(250, "RNK", 1, 0), [&](LockFrame&) -> HRESULT {
        tq::wstring text;
        task->WriteProjectXml(text);
        // The export's string, which the caller frees; the answer is E_NOTIMPL even then, as
        // hosts written against this operation expect.
        *xml = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        // Because success is also reported as a failure code, a caller must look at the string and
        // not at SUCCEEDED: non-null means the export worked, and E_OUTOFMEMORY means that the
        // string could not be allocated.
        return *xml ? E_NOTIMPL : E_OUTOFMEMORY;
    });
}

// ---- commit, revert, reset

STDMETHODIMP CvxwTaskInterface::Commit(LONG force, LONG validate)
{
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        VXW_TRACE(u"Entering Commit");
        // Pending changes are applied first, while no run has been stopped and no lock taken by
        // this method, so a refused change ends the commit without disturbing the engine.
        const HRESULT applied = ApplyChanges2(nullptr, nullptr, validate);
        if (FAILED(applied)) {
            VXW_TRACE(u"Commit call to ApplyChanges failed");
            return applied;
        }
        // The run is stopped without the lock, and the lock taken only between runs.
        for (;;) {
            // The bounded wait may expire with the run still going, or another run may start
            // before the lock is entered. The state is therefore tested again under the lock, and
            // the loop repeats until the lock is held with no run in progress.
            StopRun(task, kCommitStopWait);
            if (!task->DoModifyEnter(true, true, INFINITE, validate != 0, true, false, 0, true)) {
                VXW_TRACE(u"Commit Changes failed to lock task");
                return kLockNotObtained;
            }
            // The break leaves the loop with the task lock held; the DoModifyExit after the commit
            // is its counterpart.
            if (!RunInProgress(task))
                break;
            // The lock is given back without reasons and without notifying the engine, so this
            // attempt does not itself start a run.
            task->DoModifyExit(0, 0, false);
        }
        bool committed = false;
        // Guarded keeps an exception from skipping the exit below, which would leave the task
        // locked. committed then stays false.
        const HRESULT failure = Guarded([&] {
            const CvxwTQIMHolder identity(task);
            committed = CvxwTaskManager::GetManager().CommitTask(identity.Get(), force != 0);
            return S_OK;
        });
        task->DoModifyExit(kExitReasons, 0, true);
        // A thrown failure and a refused commit look the same to the caller: both become E_FAIL.
        if (FAILED(failure) || !committed) {
            VXW_TRACE(u"Commit Failed");
            return E_FAIL;
        }
        VXW_TRACE(u"Commit Succeeded");
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::Revert()
{
    return ReloadFromStore(INFINITE);
}

HRESULT CvxwTaskInterface::ReloadFromStore(DWORD lockTimeout)
{
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        // The timeout parameter limits only the entry into the lock, while the wait for a running
        // execution is unlimited. The answer is not kept, so unlike Read this method does not call
        // RunContinuously afterwards.
        StopRun(task, INFINITE);
        const HRESULT result = InLockFrame(task, LockFrame(lockTimeout, "RWK", kExitReasons, 0), [&](LockFrame&) {
            const CvxwTQIMHolder identity(task);
            CvxwTaskManager::GetManager().RevertTask(identity.Get());
            return S_OK;
        });
        return result == kLockNotObtained ? result : S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::ResetTaskOld()
{
    return ResetTask();
}

STDMETHODIMP CvxwTaskInterface::ResetTask()
{
    CvxwTask* task = Task();
    return InLockFrame(task, LockFrame(INFINITE, "RWK", kExitReasons, kHostChangeAfterReset), [&](LockFrame&) {
        // The old contents are torn down before Init sets up the new ones, and the hint goes out
        // only after both, so a receiver that looks at the task finds it initialized.
        task->Cleanup(false, false);
        task->Init(true);
        const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        hint->m_Changed = true;
        hint->m_ForAllWorkAreas = true;
        hint->m_TaskReplaced = true;
        task->DispatchUpdateHint(hint);
        // The name is the resource text, a space and the next number: if the text were "Task" and
        // the number 3, the result would be "Task 3". It is set while the lock is still held, so
        // the host is told of the reset only once the task has its new name.
        tq::wstring name = vxwLoadResourceString(kNewTaskNameText);
        name += u' ';
        name += tq::FromUtf8(std::to_string(vxwNextNewTaskNumber()));
        CvxwTaskManager::GetManager().SetTaskName(task, name);
        return S_OK;
    });
}

// ---- code generation

STDMETHODIMP CvxwTaskInterface::GenerateCode(const GUID* generator, IUnknown* options)
{
    CvxwTask* task = Task();
    return InLockFrame(task, LockFrame(250, "VRWNK", kExitReasons, 0), [&](LockFrame&) {
        // A null generator is passed on as GUID_NULL, and no recipe is asked for.
        return task->DoGenerateCode(generator ? *generator : GUID_NULL, options, nullptr);
    });
}

STDMETHODIMP CvxwTaskInterface::GenerateCode2(const GUID* generator, IUnknown* options, vxwCodeGenerationRecipe** recipe)
{
    // The recipe pointer is optional. It is cleared before the lock is tried, so it is null even
    // when the lock is not obtained.
    if (recipe)
        *recipe = nullptr;
    CvxwTask* task = Task();
    return InLockFrame(task, LockFrame(250, "VRWNK", kExitReasons, 0), [&](LockFrame&) {
        return task->DoGenerateCode(generator ? *generator : GUID_NULL, options, recipe);
    });
}

STDMETHODIMP CvxwTaskInterface::GetCodeGenerationRecipe(const GUID* generator, vxwCodeGenerationRecipe** recipe)
{
    // This is the full code generation run without options, so it needs the task lock and fails
    // under the same conditions as GenerateCode2.
    return GenerateCode2(generator, nullptr, recipe);
}

// ---- execution requests

STDMETHODIMP CvxwTaskInterface::ExecuteTask(LONG wait)
{
    return ExecuteTask2(1, wait);
}

STDMETHODIMP CvxwTaskInterface::ExecuteTask2(LONG runOnce, LONG wait)
{
    // The argument order changes here: this method takes runOnce first, ExecuteTask3 takes wait
    // first. Both are LONG, so the compiler would not notice a mix-up.
    return ExecuteTask3(wait, runOnce, 0, 0);
}

STDMETHODIMP CvxwTaskInterface::ExecuteTask3(LONG wait, LONG runOnce, LONG useRunConfiguration, DWORD extraReasons)
{
    // The run configuration takes precedence over runOnce. With extraReasons 0 the value is
    // 0x40002 for a run configuration, 2 for a single run and 12 otherwise; extraReasons only adds
    // bits.
    CvxwTask* task = Task();
    // Leaving the lock hands the reasons to the active engine, which starts the run.
    const DWORD reasons = extraReasons | (useRunConfiguration ? kReasonRunConfiguration | kReasonRunOnce
                                          : runOnce           ? kReasonRunOnce
                                                              : kReasonFullRun);
    // The body is empty because entering validates the task and leaving it does the work. If the
    // lock is not obtained, no reasons are handed over and no wait follows.
    const HRESULT result = InLockFrame(task, LockFrame(250, "VRWNK", reasons, 0), [](LockFrame&) { return S_OK; });
    if (FAILED(result))
        return result;
    // The wait begins after the task lock is released and has no time limit. Its result is not
    // reported.
    if (wait)
        WaitForExecutionComplete(INFINITE);
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::RunContinuously()
{
    CvxwTask* task = Task();
    // The engine is marked inside the lock, before the exit hands over the reason, so the run is
    // already marked as continuous when it starts.
    return InLockFrame(task, LockFrame(250, "VRWNK", kReasonRunOnce, 0), [&](LockFrame&) {
        if (IvxwBlockEngine* engine = task->GetActiveExecutionEngine())
            engine->MarkForContinuousExecution();
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::CancelTaskExecution(LONG wait)
{
    return Guarded([&]() -> HRESULT {
        // A wait of 0 makes StopRun only set the stop flag; the unlimited wait below is made only
        // on request. The answer is S_OK whether or not a run was in progress.
        StopRun(Task(), 0);
        if (wait)
            WaitForExecutionComplete(INFINITE);
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::StopExecution(LONG wait)
{
    return Guarded([&]() -> HRESULT {
        // Unlike CancelTaskExecution, this calls the engine's own stop without first testing
        // whether a run is in progress.
        if (IvxwBlockEngine* engine = Task()->GetActiveExecutionEngine())
            engine->StopExecution(0, 0, 1);  // at once, as a stop of kind 1
        if (wait)
            WaitForExecutionComplete(INFINITE);
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::WaitForExecutionComplete(DWORD timeout)
{
    return Guarded([&]() -> HRESULT {
        IvxwBlockEngine* engine = Task()->GetActiveExecutionEngine();
        // S_OK means that nothing is left to wait for, which includes a task without an engine.
        // S_FALSE means that the time ran out first.
        return !engine || engine->WaitForExecutionComplete(timeout) ? S_OK : S_FALSE;
    });
}

STDMETHODIMP CvxwTaskInterface::ReserveForExecution(DWORD reasons)
{
    // In the option string V1 sets both validate and validateArgument. The reservation travels
    // with the exit reasons, so the body is empty: reasons 2 leave the lock as 0x2002.
    return InLockFrame(Task(), LockFrame(INFINITE, "V1RWN", reasons | kReasonReserve, 0),
                       [](LockFrame&) { return S_OK; });
}

STDMETHODIMP CvxwTaskInterface::ReleaseReservation()
{
    // This is the counterpart of ReserveForExecution: the same entry into the lock, with the
    // release reason on the way out.
    return InLockFrame(Task(), LockFrame(INFINITE, "V1RWN", kReasonRelease, 0), [](LockFrame&) { return S_OK; });
}

STDMETHODIMP CvxwTaskInterface::UpdateBlocksInClusters(ULONG mode, ULONG count, IvxwEBlock** blocks, ULONG_PTR value,
                                                       LONG restart)
{
    if (count && !blocks)
        return E_POINTER;
    // Every block is one of the framework's; a foreign object refuses the whole call.
    std::vector<CtqComPtr<CvxwEBlock>> held;
    // These are bare pointers; held keeps the blocks behind them alive until the engine has been
    // given the array.
    std::vector<IUnknown*> identities;
    for (ULONG i = 0; i < count; ++i) {
        CtqComPtr<CvxwEBlock> block;
        // The null test is separate because CallerBlock accepts a null block. All blocks are
        // checked before the lock is taken, so a refused call has queued nothing.
        if (!blocks[i] || !CallerBlock(blocks[i], block))
            return E_INVALIDARG;
        // The identity is read before the next line moves the reference away and leaves block
        // empty.
        identities.push_back(block->GetElementIdentity());
        held.push_back(std::move(block));
    }
    CvxwTask* task = Task();
    // The reconfigurations are queued inside the lock, so with restart set they are already
    // pending when the exit hands over kReasonFullRun. Without restart the exit carries no
    // reasons.
    return InLockFrame(task, LockFrame(250, "VRWN", restart ? kReasonFullRun : 0, 0), [&](LockFrame&) {
        // The engine takes a 32-bit value, so only the low 32 bits of value reach it. Without an
        // engine nothing is queued and the answer is still S_OK.
        if (IvxwBlockEngine* engine = task->GetActiveExecutionEngine())
            engine->AddPendingReconfigures(mode, static_cast<uint32_t>(value), identities.data(),
                                           static_cast<uint32_t>(identities.size()), false);
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::UpdateBlocksInClusters2(ULONG count, IvxwEBlock** blocks, ULONG_PTR value)
{
    return UpdateBlocksInClusters(2, count, blocks, value, 0);
}

// ---- the engine's state, records and settings

STDMETHODIMP CvxwTaskInterface::IsExecuting()
{
    // A reserved task counts as executing here even while nothing runs. IsCurrentlyExecuting
    // counts it only when includeReserved is set.
    return AskEngine(Task(), [](IvxwBlockEngine& e) { return e.IsTaskReserved() || e.IsExecuting(); });
}

STDMETHODIMP CvxwTaskInterface::IsCurrentlyExecuting(LONG includeReserved)
{
    return AskEngine(Task(),
                     [&](IvxwBlockEngine& e) { return e.IsExecuting() || (includeReserved && e.IsTaskReserved()); });
}

STDMETHODIMP CvxwTaskInterface::IsContinuous()
{
    return AskEngine(Task(), [](IvxwBlockEngine& e) { return e.IsContinuousRun(); });
}

STDMETHODIMP CvxwTaskInterface::IsStopRequested()
{
    return AskEngine(Task(), [](IvxwBlockEngine& e) { return e.IsStopRequested(); });
}

STDMETHODIMP CvxwTaskInterface::IsStopping()
{
    return AskEngine(Task(), [](IvxwBlockEngine& e) { return e.IsStopping(); });
}

STDMETHODIMP CvxwTaskInterface::IsReserved()
{
    return AskEngine(Task(), [](IvxwBlockEngine& e) { return e.IsTaskReserved(); });
}

STDMETHODIMP CvxwTaskInterface::RequestExtraPass()
{
    // The test and the request share one hold of the engine lock, so a stop cannot be requested
    // under that lock between them. A run that is stopping gets no further pass.
    AskEngine(Task(), [](IvxwBlockEngine& e) {
        if (e.IsStopRequested() || e.IsStopping())
            return false;
        e.SetPassPending();
        return true;
    });
    // The answer is dropped: the caller gets S_OK whether the pass was requested or not.
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::GetRunStatistics(void* statistics)
{
    if (!statistics)
        return E_POINTER;
    // The caller's record says what it is: a size field of 0 is taken for the whole record.
    const uint32_t size = RecordSize(statistics);
    // Any size other than 0 or the exact one is refused, since the copy below writes the whole
    // record.
    if (size != 0 && size != sizeof(vxwRunStatistics))
        return E_INVALIDARG;
    IvxwBlockEngine* engine = Task()->GetActiveExecutionEngine();
    if (!engine)
        return E_FAIL;
    return Guarded([&]() -> HRESULT {
        vxwRunStatistics copy;
        {
            // The engine lock is held only for the copy; the caller's memory is written after it
            // is released.
            CtqSingleLock lock(engine->GetEngineLock());
            copy = engine->GetRunStatistics();
        }
        // The size is filled in before the copy goes out, so a caller that passed 0 gets the real
        // size back.
        copy.size = sizeof copy;
        std::memcpy(statistics, &copy, sizeof copy);
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::GetExecuteTime(double* seconds)
{
    if (!seconds)
        return E_POINTER;
    *seconds = 0;
    IvxwBlockEngine* engine = Task()->GetActiveExecutionEngine();
    // Without an engine the time stays 0 and the answer is S_OK, unlike GetRunStatistics, which
    // fails.
    if (engine) {
        CtqSingleLock lock(engine->GetEngineLock());
        *seconds = engine->GetExecuteTime();
    }
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::SetPlaybackPosition(double position, LONG userSet)
{
    return Guarded([&]() -> HRESULT {
        // The position goes to the engine alone and is not kept in the task, so without an engine
        // the call has no effect.
        if (IvxwBlockEngine* engine = Task()->GetActiveExecutionEngine())
            engine->SetNextPlaybackPosition(position, userSet != 0);
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::SetExecutionOption(LONG engineOnly, ULONG option)
{
    CvxwTask* task = Task();
    // The task's own value is updated first and does not depend on an engine being there. With
    // engineOnly set and no engine, the call changes nothing and still returns S_OK.
    if (!engineOnly)
        task->m_ExecutionOption.store(option);
    return Guarded([&]() -> HRESULT {
        if (IvxwBlockEngine* engine = task->GetActiveExecutionEngine())
            engine->SetExecutionOption(option);
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::SetApplySemantics(LONG engineOnly, ULONG semantics)
{
    CvxwTask* task = Task();
    // This follows the same scheme as SetExecutionOption: stored in the task unless engineOnly is
    // set, then passed to the engine if there is one.
    if (!engineOnly)
        task->m_ApplySemantics.store(semantics);
    return Guarded([&]() -> HRESULT {
        if (IvxwBlockEngine* engine = task->GetActiveExecutionEngine())
            engine->SetApplySemantics(semantics);
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::GetMinNextIterationTime(double* time)
{
    if (!time)
        return E_POINTER;
    *time = 0;
    // The time stays 0 if InEngineLock fails, for example with E_FAIL when there is no engine.
    return InEngineLock(Task(), [&](IvxwBlockEngine& engine) { *time = engine.GetMinNextIterationTime(); });
}

STDMETHODIMP CvxwTaskInterface::GetMaxPrevIterationTime(double* time)
{
    if (!time)
        return E_POINTER;
    *time = 0;
    return InEngineLock(Task(), [&](IvxwBlockEngine& engine) { *time = engine.GetMaxPrevIterationTime(); });
}

STDMETHODIMP CvxwTaskInterface::SetRunConfiguration(const void* configuration)
{
    if (!configuration)
        return E_POINTER;
    // The size must match exactly; a size of 0 is not taken for the whole record, as it is in
    // GetRunStatistics.
    if (RecordSize(configuration) != sizeof(vxwRunConfiguration))
        return E_INVALIDARG;
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        IvxwBlockEngine* engine = task->GetActiveExecutionEngine();
        if (!engine)
            return E_FAIL;
        // The record starts zeroed and the copy stops before reserved, so the engine sees 0 there
        // whatever the caller's record holds.
        vxwRunConfiguration record{};
        std::memcpy(&record, configuration, kRunConfigurationCopied);
        engine->SetRunConfiguration(record);
        // The host is told only after the engine has the new configuration, so a host that reads
        // it back at once gets the new values.
        task->NotifyHostChanged(kHostChangeRunConfiguration);
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::GetRunConfiguration(void* configuration)
{
    if (!configuration)
        return E_POINTER;
    // The caller must fill in the size field before the call, although the record is otherwise
    // output.
    if (RecordSize(configuration) != sizeof(vxwRunConfiguration))
        return E_INVALIDARG;
    return InEngineLock(Task(), [&](IvxwBlockEngine& engine) {
        vxwRunConfiguration record = engine.GetRunConfiguration();
        record.size = sizeof record;
        // The copy stops before reserved, so that field of the caller's record keeps what it held.
        std::memcpy(configuration, &record, kRunConfigurationCopied);
    });
}
