#include <Task/Elements/BlockExecutionStatus.h>

#include <cstddef>
#include <utility>

#include <oleauto.h>

#include <PluginInterface/LoggedEvent.h>
#include <Task/Core/Language.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/WorkArea.h>

namespace {

constexpr UINT kDefaultSourceText = 180;
constexpr UINT kStopSourceText = 519;
constexpr UINT kAbortSourceText = 520;
constexpr UINT kTaskErrorTexts[] = {522, 767, 768, 523, 524};
constexpr GUID kTaskErrorSource = {0xA679E785, 0xF482, 0x4EE5, {0xB6, 0xD3, 0x4C, 0xE6, 0x09, 0xED, 0x5B, 0x68}};
constexpr HRESULT kStoppedOnError = static_cast<HRESULT>(0x80040118);

// Which fields of a caller's record its cbSize covers.
constexpr DWORD kHasCode = offsetof(vxwExecutionStatusInfo, code) + sizeof(DWORD);
constexpr DWORD kHasMessage = offsetof(vxwExecutionStatusInfo, message) + sizeof(BSTR);
constexpr DWORD kHasValue = offsetof(vxwExecutionStatusInfo, value) + sizeof(DWORD);

BSTR CopyBstr(BSTR text)
{
    return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
}

BSTR CopyText(const tq::wstring& text)
{
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

tq::wstring Text(BSTR text)
{
    return text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
}

vxwExecutionStatusInfo ClearedInfo()
{
    return vxwExecutionStatusInfo{kvxwFullRecordSize, 0, nullptr, 0, nullptr, 1};
}

vxwExecutionStatusInfo DeepCopy(const vxwExecutionStatusInfo& info)
{
    vxwExecutionStatusInfo copy = info;
    copy.message = CopyBstr(info.message);
    copy.source = CopyBstr(info.source);
    return copy;
}

// What GetStatus hands out, taken under the lock and written after it.
struct Reported {
    DWORD code = 0;
    BSTR message = nullptr;
    DWORD value = 0;
    BSTR source = nullptr;
    DWORD kind = 0;
};

}  // namespace

void vxwClearExecutionStatusInfo(vxwExecutionStatusInfo& info)
{
    SysFreeString(info.message);
    SysFreeString(info.source);
    info = ClearedInfo();
}

CvxwBlockExecutionStatus::CvxwBlockExecutionStatus(CvxwEBlock* owner)
    : m_Owner(owner), m_Status(ClearedInfo()), m_OverrideStatus(ClearedInfo())
{
}

CvxwBlockExecutionStatus::~CvxwBlockExecutionStatus()
{
    m_Event = nullptr;
    m_LockedEvent = nullptr;
    vxwClearExecutionStatusInfo(m_Status);
    vxwClearExecutionStatusInfo(m_OverrideStatus);
}

vxwExecutionStatusInfo CvxwBlockExecutionStatus::CopyIn(const vxwExecutionStatusInfo* info, bool defaultSource)
{
    vxwExecutionStatusInfo copy = ClearedInfo();
    const DWORD size = info->cbSize;
    if (size >= kHasCode)
        copy.code = info->code;
    if (size >= kHasMessage)
        copy.message = CopyBstr(info->message);
    if (size >= kHasValue)
        copy.value = info->value;
    if (size >= kvxwFullRecordSize) {
        copy.source = CopyBstr(info->source);
        copy.kind = info->kind;
    } else if (defaultSource) {
        copy.source = CopyText(vxwLoadResourceString(kDefaultSourceText));
        copy.kind = 1;
    }
    return copy;
}

void CvxwBlockExecutionStatus::NotifyOwner()
{
    if (m_Owner)
        m_Owner->SendDataChangedHint();
}

HRESULT CvxwBlockExecutionStatus::SetError(REFGUID key, uint32_t keyNumber, const vxwExecutionStatusInfo* info)
{
    if (!info)
        return E_POINTER;
    vxwExecutionStatusInfo incoming = CopyIn(info, true);
    const bool isError = incoming.kind == 1;
    bool logged = false;
    vxwExecutionStatusInfo forEvent = ClearedInfo();
    {
        CtqSingleLock lock(m_Lock);
        m_HasStatus = true;
        m_LastClearKind = 0;
        m_ErrorThisRun = true;
        m_KeepState = m_InStageCall ? 1 : 0;
        if (!m_ExecuteStarted && isError)
            m_ErrorBeforeExecute = true;
        std::swap(m_Status, incoming);
        m_StatusKey = key;
        m_StatusKeyNumber = keyNumber;
        logged = Text(m_Status.message) != Text(incoming.message);
        if (logged)
            forEvent = DeepCopy(m_Status);
    }
    // The old texts.
    vxwClearExecutionStatusInfo(incoming);

    if (logged) {
        CTQComObject<CvxwLoggedEvent>* event = nullptr;
        const HRESULT hr = CTQComObject<CvxwLoggedEvent>::CreateInstance(&event);
        if (FAILED(hr) || !event) {
            vxwClearExecutionStatusInfo(forEvent);
            throw static_cast<long>(FAILED(hr) ? hr : E_OUTOFMEMORY);
        }
        CtqComPtr<CTQComObject<CvxwLoggedEvent>> held(event);
        held->InitFromErrorInfo(&forEvent);
        vxwClearExecutionStatusInfo(forEvent);
        held->SetSource(m_Owner ? m_Owner->GetElementIdentity() : nullptr);
        if (m_Owner && m_Owner->m_Task)
            m_Owner->m_Task->PushLoggedEvent(nullptr, held->GetUnknown());
    }
    NotifyOwner();
    if (isError)
        ApplyErrorHandling();
    return S_OK;
}

void CvxwBlockExecutionStatus::ApplyErrorHandling()
{
    CvxwWorkArea* area = m_Owner ? m_Owner->m_WorkArea : nullptr;
    IvxwBlockEngine* engine = area ? area->GetBlockEngine() : nullptr;
    if (!engine || !engine->IsContinuousRun())
        return;
    int32_t mode = 0;
    {
        CtqSingleLock lock(engine->GetEngineLock());
        mode = static_cast<int32_t>(engine->GetErrorHandlingMode());
        if (mode == 1 || mode == 2) {
            if (!engine->IsStopRequested() && !engine->IsStopping())
                engine->SetErrorSeen();
        } else if (mode == 4) {
            engine->RequestStop();
        }
    }
    if (mode == 3) {
        engine->StopExecution(0, 0, 3);
        ReportTaskError(kStopSourceText);
    } else if (mode == 4) {
        ReportTaskError(kAbortSourceText);
    }
}

void CvxwBlockExecutionStatus::ReportTaskError(uint32_t sourceText)
{
    CvxwTask* task = m_Owner ? m_Owner->m_Task : nullptr;
    if (!task)
        return;
    tq::wstring message;
    for (UINT id : kTaskErrorTexts)
        message += vxwLoadResourceString(id);
    vxwExecutionStatusInfo info = ClearedInfo();
    info.code = kFrameworkCode;
    info.message = CopyText(message);
    info.source = CopyText(vxwLoadResourceString(sourceText));
    info.kind = 1;
    task->ReportMsgInfo(&kTaskErrorSource, kStoppedOnError, &info);
    vxwClearExecutionStatusInfo(info);
}

HRESULT CvxwBlockExecutionStatus::Reset(const vxwExecutionStatusInfo* info)
{
    if (!info)
        return E_POINTER;
    vxwExecutionStatusInfo incoming = CopyIn(info, true);
    {
        CtqSingleLock lock(m_Lock);
        m_HasStatus = true;
        m_LastClearKind = 0;
        m_ErrorThisRun = true;
        m_KeepState = 1;
        std::swap(m_Status, incoming);
        m_StatusKey = GUID_NULL;
        m_StatusKeyNumber = 0;
    }
    vxwClearExecutionStatusInfo(incoming);
    NotifyOwner();
    return S_OK;
}

void CvxwBlockExecutionStatus::SetStatusCallback(IvxwLoggedEvent* event)
{
    CtqComPtr<IvxwLoggedEvent> current;
    {
        CtqSingleLock lock(m_Lock);
        m_EventPosted = true;
        current = m_Event;
    }
    GUID key = GUID_NULL;
    ULONG keyNumber = 0;
    // The events are compared without the lock (their texts are asked); another caller that
    // changed the event meanwhile makes this one compare again.
    for (;;) {
        if (!LoggedEventsDiffer(current, event))
            return;
        CtqComPtr<IvxwLoggedEvent> released;
        CtqComPtr<IvxwLoggedEvent> releasedLocked;
        {
            CtqSingleLock lock(m_Lock);
            if (m_Event.get() != current.get()) {
                current = m_Event;
                continue;
            }
            released = std::move(m_Event);
            m_Event = event;
            if (m_LockedEvent.get() != event) {
                releasedLocked = std::move(m_LockedEvent);
                m_LockedEvent = event;
            }
            key = m_StatusKey;
            keyNumber = m_StatusKeyNumber;
        }
        break;
    }
    if (event && m_Owner && m_Owner->m_Task)
        m_Owner->m_Task->PushLoggedEvent(nullptr, event);
    if (event) {
        CtqComPtr<IvxwLoggedEventStatusKey> stamp;
        if (SUCCEEDED(event->QueryInterface(tq::uuidof<IvxwLoggedEventStatusKey>(), reinterpret_cast<void**>(&stamp))) &&
            stamp) {
            stamp->SetStatusKeyGuid(&key);
            stamp->SetStatusKeyNumber(&keyNumber);
        }
    }
    NotifyOwner();
}

HRESULT CvxwBlockExecutionStatus::GetStatus(vxwExecutionStatusInfo* out)
{
    Reported reported;
    HRESULT result = S_OK;
    {
        CtqSingleLock lock(m_Lock);
        const vxwExecutionStatusInfo* from = nullptr;
        if (m_OverrideStatus.code != 0)
            from = &m_OverrideStatus;
        else if (m_HasStatus)
            from = &m_Status;
        else
            result = S_FALSE;
        if (from && out) {
            reported.code = from->code;
            reported.message = CopyBstr(from->message);
            reported.value = from->value;
            reported.source = CopyBstr(from->source);
            reported.kind = from->kind;
        }
    }
    if (!out)
        return result;
    const DWORD size = out->cbSize;
    if (result == S_FALSE) {
        if (size >= kHasCode)
            out->code = 0;
        if (size >= kHasMessage)
            out->message = nullptr;
        if (size >= kHasValue)
            out->value = 0;
        if (size >= kvxwFullRecordSize) {
            out->source = nullptr;
            out->kind = 0;
        }
        return S_FALSE;
    }
    if (size >= kHasCode)
        out->code = reported.code;
    if (size >= kHasMessage && reported.message)
        out->message = reported.message;
    else
        SysFreeString(reported.message);
    if (size >= kHasValue)
        out->value = reported.value;
    if (size >= kvxwFullRecordSize) {
        if (reported.source)
            out->source = reported.source;
        else
            SysFreeString(reported.source);
        out->kind = reported.kind;
    } else {
        SysFreeString(reported.source);
    }
    return S_OK;
}

bool CvxwBlockExecutionStatus::ClearStatusLocked(uint32_t clearKind, vxwExecutionStatusInfo& freed)
{
    if (!m_RunStarted) {
        m_RunStarted = true;
        m_ErrorThisRun = false;
        m_ErrorBeforeExecute = false;
    }
    m_KeepState = 0;
    if (!m_HasStatus)
        return false;
    m_HasStatus = false;
    std::swap(freed, m_Status);
    m_Status = ClearedInfo();
    m_LastClearKind = clearKind;
    m_StatusKey = GUID_NULL;
    m_StatusKeyNumber = 0;
    return true;
}

void CvxwBlockExecutionStatus::Finish(bool keep)
{
    // Written by the readiness code on the engine's thread, which calls Finish.
    const bool justSimulated = m_Owner && m_Owner->m_JustSimulated;
    bool notify = false;
    vxwExecutionStatusInfo freed = ClearedInfo();
    CtqComPtr<IvxwLoggedEvent> released;
    CtqComPtr<IvxwLoggedEvent> releasedLocked;
    {
        CtqSingleLock lock(m_Lock);
        m_ExecuteStarted = false;
        bool cleared = false;
        if (!keep) {
            if (!m_EventPosted && m_Event) {
                released = std::move(m_Event);
                releasedLocked = std::move(m_LockedEvent);
                notify = true;
            }
            // A simulated execution keeps the previous status.
            if (!justSimulated && !m_ErrorThisRun) {
                notify = ClearStatusLocked(m_CycleStarted ? 2 : 1, freed) || notify;
                cleared = true;
            }
        }
        if (!cleared) {
            if (m_KeepState == 2)
                notify = ClearStatusLocked(m_CycleStarted ? 2 : 1, freed) || notify;
            else if (m_KeepState == 1)
                m_KeepState = 2;
        }
        m_RunStarted = false;
        m_CycleStarted = false;
    }
    vxwClearExecutionStatusInfo(freed);
    released = nullptr;
    releasedLocked = nullptr;
    if (notify)
        NotifyOwner();
}

void CvxwBlockExecutionStatus::ResetExecutionStatus()
{
    bool notify = false;
    vxwExecutionStatusInfo freed = ClearedInfo();
    {
        CtqSingleLock lock(m_Lock);
        notify = ClearStatusLocked(2, freed);
    }
    vxwClearExecutionStatusInfo(freed);
    if (notify)
        NotifyOwner();
}

void CvxwBlockExecutionStatus::ResetAfterLoad()
{
    bool notify = false;
    vxwExecutionStatusInfo freed = ClearedInfo();
    {
        CtqSingleLock lock(m_Lock);
        notify = ClearStatusLocked(0, freed);
    }
    vxwClearExecutionStatusInfo(freed);
    if (notify)
        NotifyOwner();
}

HRESULT CvxwBlockExecutionStatus::SetOverrideStatus(const vxwExecutionStatusInfo* info)
{
    if (!info)
        return E_POINTER;
    vxwExecutionStatusInfo incoming = CopyIn(info, false);
    {
        CtqSingleLock lock(m_Lock);
        std::swap(m_OverrideStatus, incoming);
    }
    vxwClearExecutionStatusInfo(incoming);
    NotifyOwner();
    return S_OK;
}

HRESULT CvxwBlockExecutionStatus::ClearOverrideStatus()
{
    vxwExecutionStatusInfo freed = ClearedInfo();
    {
        CtqSingleLock lock(m_Lock);
        std::swap(m_OverrideStatus, freed);
    }
    vxwClearExecutionStatusInfo(freed);
    return S_OK;
}

HRESULT CvxwBlockExecutionStatus::GetLastLoggedEventInfo(ULONG* kind, BSTR* message, BSTR* source)
{
    CtqComPtr<IvxwLoggedEvent> event;
    {
        CtqSingleLock lock(m_Lock);
        event = m_LockedEvent;
    }
    if (!event) {
        if (kind)
            *kind = 0;
        if (message)
            *message = nullptr;
        if (source)
            *source = nullptr;
        return S_FALSE;
    }
    if (kind) {
        *kind = 0;
        event->GetKind(kind);
    }
    if (message) {
        *message = nullptr;
        event->GetMessage(message);
    }
    if (source) {
        *source = nullptr;
        event->GetSourceText(source);
    }
    return S_OK;
}

// ---- the per-run flags

void CvxwBlockExecutionStatus::SetInStageCall(bool inStageCall)
{
    CtqSingleLock lock(m_Lock);
    m_InStageCall = inStageCall;
}

bool CvxwBlockExecutionStatus::IsInStageCall()
{
    CtqSingleLock lock(m_Lock);
    return m_InStageCall;
}

void CvxwBlockExecutionStatus::StartRun()
{
    CtqSingleLock lock(m_Lock);
    if (m_RunStarted)
        return;
    m_RunStarted = true;
    m_ErrorThisRun = false;
    m_ErrorBeforeExecute = false;
}

void CvxwBlockExecutionStatus::BeginExecute()
{
    CtqSingleLock lock(m_Lock);
    m_ExecuteStarted = true;
    m_EventPosted = false;
}

void CvxwBlockExecutionStatus::SetCycleStarted()
{
    CtqSingleLock lock(m_Lock);
    m_CycleStarted = true;
}

bool CvxwBlockExecutionStatus::HasErrorThisRun()
{
    CtqSingleLock lock(m_Lock);
    return m_ErrorThisRun && m_Status.kind == 1;
}

bool CvxwBlockExecutionStatus::HasErrorStatus()
{
    CtqSingleLock lock(m_Lock);
    return m_HasStatus && m_Status.kind == 1;
}

bool CvxwBlockExecutionStatus::HasStatus()
{
    CtqSingleLock lock(m_Lock);
    return m_HasStatus;
}

bool CvxwBlockExecutionStatus::HasErrorBeforeExecute()
{
    CtqSingleLock lock(m_Lock);
    return m_ErrorBeforeExecute;
}

bool CvxwBlockExecutionStatus::HasEventPosted()
{
    CtqSingleLock lock(m_Lock);
    return m_EventPosted;
}

uint32_t CvxwBlockExecutionStatus::GetLastClearKind()
{
    CtqSingleLock lock(m_Lock);
    return m_LastClearKind;
}
