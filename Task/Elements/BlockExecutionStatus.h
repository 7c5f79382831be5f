// The block's execution status record: what a block reports about its execution (an ordinary
// status and an override status, each a vxwExecutionStatusInfo with its texts), the per-run flags
// that the execution stages, the readiness code and the engine use to decide whether the block
// still calls its plug-in, and the block's latest logged event that the task shows. Every block
// embeds one, constructed with the block as owner and destroyed with it.
//
// Plug-ins report statuses through their container on their own threads while the engine ends
// executions and views read the status: every field is read and changed under m_Lock, and texts
// and events leave the record only as copies (new BSTRs, new references). The logged event, the
// owner's hint, and the engine and task calls are made after the lock is released.
//
// A caller's record is read and written only within its cbSize: code from 8 bytes on, message
// from 16, value from 20, source and kind from 40 (fields beyond it count as 0 and none).
#pragma once

#include <cstdint>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>

#include <PluginInterface/vxwSupportInterfaces.h>
#include <Utility/vxwRecords.h>

class CvxwEBlock;

// What a logged event may answer to be stamped with the key of the status it reports: only the
// two slots used are fixed (the framework's own logged events do not implement it).
TQ_INTERFACE(IvxwLoggedEventStatusKey, IvxwLoggedEvent, "4721BC07-1F65-4A25-8FD4-411027B99262")
{
    STDMETHOD(SetStatusKeyNumber)(const ULONG* keyNumber) PURE;  // 14
    STDMETHOD(Placeholder15)() PURE;                             // 15
    STDMETHOD(SetStatusKeyGuid)(const GUID* key) PURE;           // 16
};

class VXW_INTERNAL CvxwBlockExecutionStatus {
public:
    // The statuses that the framework makes itself carry this code.
    static constexpr DWORD kFrameworkCode = 5;

    explicit CvxwBlockExecutionStatus(CvxwEBlock* owner);
    ~CvxwBlockExecutionStatus();
    CvxwBlockExecutionStatus(const CvxwBlockExecutionStatus&) = delete;
    CvxwBlockExecutionStatus& operator=(const CvxwBlockExecutionStatus&) = delete;

    // Sets the status with its key; a changed message text is logged (the logged event goes to
    // the owner's task); the owner is notified; an error (kind 1, or any record shorter than 40
    // bytes) applies the error-handling mode of a continuous run. A failing creation of the logged
    // event is thrown as its code. E_POINTER for no record, else S_OK.
    HRESULT SetError(REFGUID key, uint32_t keyNumber, const vxwExecutionStatusInfo* info);
    // Sets a status that survives one more end of execution, without a logged event or the
    // error-handling mode; the key becomes null. E_POINTER for no record, else S_OK.
    HRESULT Reset(const vxwExecutionStatusInfo* info);
    // A logged event for this block (the task's slot 185 with this block): when it differs from
    // the current one it becomes the current one and goes to the owner's task.
    void SetStatusCallback(IvxwLoggedEvent* event);
    // The override status while its code is not 0, else the ordinary status: S_OK (0) with
    // copies of the texts (a missing text leaves the caller's field as it was); S_FALSE (1) when
    // there is none (code 0, no texts, value 0, kind 0). A null record only asks which.
    HRESULT GetStatus(vxwExecutionStatusInfo* out);
    // The end of one execution of the block.
    void Finish(bool keep);
    // The block before a run (CvxwEBlock::ResetExecutionStatus).
    void ResetExecutionStatus();
    // A block just read or taken out of its task: a run counts as started with no error, and a
    // stored status is gone.
    void ResetAfterLoad();
    // E_POINTER for no record, else S_OK; the owner is notified.
    HRESULT SetOverrideStatus(const vxwExecutionStatusInfo* info);
    HRESULT ClearOverrideStatus();
    // The kind, message and source text of the latest logged event (each out value optional):
    // S_OK, or S_FALSE with every given value 0 when there is none.
    HRESULT GetLastLoggedEventInfo(ULONG* kind, BSTR* message, BSTR* source);

    // ---- the per-run flags, for the stages, the readiness code and
    // the engine; each under m_Lock.
    // A stage calls the plug-in, the engine rebuilds its clusters or the late-iteration status is
    // recorded: a status set meanwhile survives one more end of execution.
    void SetInStageCall(bool inStageCall);
    bool IsInStageCall();
    // The first stage of a run: once per run, clears the error flags of the previous run.
    void StartRun();
    // Execute begins: no event was posted for this execution yet.
    void BeginExecute();
    void SetCycleStarted();
    // A status was set this run and its kind is 1.
    bool HasErrorThisRun();
    // The record holds a status (override aside) whose kind is 1.
    bool HasErrorStatus();
    bool HasStatus();
    bool HasErrorBeforeExecute();
    bool HasEventPosted();
    // How the status was last cleared (the block's result state): 0, 1 or 2.
    uint32_t GetLastClearKind();

    // ---- Fields, in the order of the record; all of them under m_Lock.
    Bramble::CtqCS m_Lock;
    CvxwEBlock* m_Owner;
    bool m_HasStatus = false;
    GUID m_StatusKey = GUID_NULL;
    uint32_t m_StatusKeyNumber = 0;
    vxwExecutionStatusInfo m_Status;
    vxwExecutionStatusInfo m_OverrideStatus;
    CtqComPtr<IvxwLoggedEvent> m_Event;
    CtqComPtr<IvxwLoggedEvent> m_LockedEvent;
    bool m_EventPosted = false;
    bool m_ErrorThisRun = false;
    bool m_RunStarted = false;
    bool m_ErrorBeforeExecute = false;
    // 1: the status survives one more end of execution; 2: it survives no more.
    uint32_t m_KeepState = 0;
    bool m_InStageCall = false;
    bool m_ExecuteStarted = false;
    uint32_t m_LastClearKind = 0;
    bool m_CycleStarted = false;

private:
    // Clearing the status at the end of an execution or before a run (the lock is held): the old
    // texts move to `freed` for the caller to free after the lock; true when the owner is to be
    // notified.
    bool ClearStatusLocked(uint32_t clearKind, vxwExecutionStatusInfo& freed);
    // Copies the caller's info into a new info of the record's own (texts copied), within the
    // caller's cbSize; defaultSource: resource string 180 and kind 1 for a short record.
    static vxwExecutionStatusInfo CopyIn(const vxwExecutionStatusInfo* info, bool defaultSource);
    // The error-handling mode of a continuous run, after an error status.
    void ApplyErrorHandling();
    void ReportTaskError(uint32_t sourceText);
    void NotifyOwner();
};

// Frees both texts of an info and clears it: cbSize 40, code 0, value 0, kind 1.
VXW_INTERNAL void vxwClearExecutionStatusInfo(vxwExecutionStatusInfo& info);
