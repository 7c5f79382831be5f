// The task's error state and the reports that fill it: the last error reported against the task,
// its default captions, the hint that announces a change and the stop of a run on an error of
// severity 1; and the task's reporting operations, which let the active style rewrite the texts
// first.
#include <Task/Model/Task.h>

#include <cstddef>

#include <objbase.h>
#include <oleauto.h>

#include <Task/Core/Language.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Styles/EStyle.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/tqUtilities.h>

using vxwTaskDetail::BstrText;

namespace {

// The default captions by phase (loading, saving, otherwise) and severity (1, 2).
constexpr UINT kDefaultCaptions[3][2] = {{169, 170}, {171, 172}, {176, 179}};

BSTR CopyBstr(BSTR text)
{
    return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
}

BSTR TextToBstr(const tq::wstring& text)
{
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// A hint announcing the error state as it stands in the record (copies of its texts).
CtqComPtr<CTQComObject<CvxwUpdateHint>> ErrorStateHint(const GUID& errorId, uint32_t code, const vxwMsgInfo& message)
{
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_Changed = true;
    hint->m_ErrorStateChanged = true;
    hint->m_ErrorId = errorId;
    hint->m_ErrorCode = code;
    hint->m_ErrorMessage.kind = message.kind;
    hint->m_ErrorMessage.message = CopyBstr(message.message);
    hint->m_ErrorMessage.context = message.context;
    hint->m_ErrorMessage.caption = CopyBstr(message.caption);
    hint->m_ErrorMessage.severity = message.severity;
    return hint;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The error state.

CvxwTaskError::CvxwTaskError(CvxwTask* task) : m_Task(task)
{
    m_Message = vxwMsgInfo{};
    m_Message.cbSize = sizeof(vxwMsgInfo);
    m_Message.severity = 1;
}

CvxwTaskError::~CvxwTaskError()
{
    vxwClearMsgInfo(&m_Message);
}

void CvxwTaskError::SetErrorState(const GUID* errorId, uint32_t code, uint32_t kind, const tq::wstring& message,
                                  uint64_t /*detail*/, const tq::wstring& caption, uint32_t severity, bool force)
{
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint;
    bool unknownSeverity = false;
    {
        CtqSingleLock lock(m_Lock);
        // A stored error stays until it is reset or overwritten by force.
        if (!force && m_Phase != 0)
            return;
        // The same text again changes nothing (an error with an empty text is still stored when
        // there is none).
        const bool sameText = m_Phase != 0 && message == BstrText(m_Message.message);
        if (!sameText) {
            const bool streaming = m_Task->IsStreaming() == S_OK;
            const bool loading = m_Task->IsLoading() == S_OK;
            const uint32_t phase = !streaming ? 3 : loading ? 1 : 2;
            tq::wstring shownCaption = caption;
            if (shownCaption.empty()) {
                if (severity == 1 || severity == 2)
                    shownCaption = vxwLoadResourceString(kDefaultCaptions[phase - 1][severity - 1]);
                else
                    unknownSeverity = true;
            }
            m_Phase = phase;
            m_ErrorId = errorId ? *errorId : GUID_NULL;
            m_Code = code;
            vxwClearMsgInfo(&m_Message);
            tqFillErrorRecord(&m_Message, message.c_str(), kind, shownCaption.c_str(), severity);
            // While loading the views are not told: the load's end shows the state.
            if (!loading)
                hint = ErrorStateHint(m_ErrorId, m_Code, m_Message);
        }
    }
    // Outside the state's lock: the failure reporter and the views may ask for the state.
    if (unknownSeverity)
        VXW_FAILURE(u"Unknown execution severity");
    if (hint)
        m_Task->DispatchUpdateHint(hint);

    // An error of severity 1 ends the run in progress.
    if (severity != 1)
        return;
    IvxwBlockEngine* engine = m_Task->GetActiveExecutionEngine();
    if (!engine)
        return;
    CtqSingleLock engineLock(engine->GetEngineLock());
    if (engine->IsExecuting() && !engine->IsStopRequested() && !engine->IsStopping())
        engine->RequestStop();
}

HRESULT CvxwTaskError::ResetErrorState(uint32_t phase, const GUID* errorId, uint32_t code)
{
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint;
    {
        CtqSingleLock lock(m_Lock);
        if (m_Phase == 0 || (phase != 0 && phase != m_Phase) ||
            (errorId && !IsEqualGUID(*errorId, GUID_NULL) && !IsEqualGUID(*errorId, m_ErrorId)) ||
            (code != 0 && code != m_Code))
            return S_OK;
        m_Phase = 0;
        m_ErrorId = GUID_NULL;
        m_Code = 0;
        vxwClearMsgInfo(&m_Message);
        hint = ErrorStateHint(m_ErrorId, m_Code, m_Message);
    }
    m_Task->DispatchUpdateHint(hint);
    return S_OK;
}

HRESULT CvxwTaskError::CopyErrorState(ULONG* phase, GUID* errorId, HRESULT* code, vxwMsgInfo* message)
{
    CtqSingleLock lock(m_Lock);
    if (phase)
        *phase = m_Phase;
    if (errorId)
        *errorId = m_ErrorId;
    if (code)
        *code = static_cast<HRESULT>(m_Code);
    if (message) {
        // Only the fields the caller's record has room for.
        const DWORD size = message->cbSize;
        if (size >= offsetof(vxwMsgInfo, kind) + sizeof(DWORD))
            message->kind = m_Message.kind;
        if (size >= offsetof(vxwMsgInfo, message) + sizeof(BSTR))
            message->message = CopyBstr(m_Message.message);
        if (size >= offsetof(vxwMsgInfo, context) + sizeof(DWORD))
            message->context = m_Message.context;
        if (size >= kvxwFullRecordSize) {
            message->caption = CopyBstr(m_Message.caption);
            message->severity = m_Message.severity;
        }
    }
    return m_Phase != 0 ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// The task's reports.

HRESULT CvxwTask::ClearErrorState(uint32_t phase, const GUID* errorId, uint32_t code)
{
    return m_ErrorState ? m_ErrorState->ResetErrorState(phase, errorId, code) : S_OK;
}

HRESULT CvxwTask::GetCurrentErrorState(ULONG* phase, GUID* errorId, HRESULT* code, vxwMsgInfo* message)
{
    if (!m_ErrorState)
        return S_FALSE;
    return m_ErrorState->CopyErrorState(phase, errorId, code, message);
}

void CvxwTask::ReportError(const GUID& category, HRESULT code, uint32_t kind, tq::wstring& message, uint32_t extra,
                           tq::wstring& caption, uint32_t severity, bool force)
{
    ReportError(&category, code, kind, message, extra, caption, severity, force);
}

void CvxwTask::ReportError(const GUID* source, HRESULT code, uint32_t kind, tq::wstring& message, uint64_t detail,
                           tq::wstring& caption, uint32_t captionKind, bool force)
{
    // The active style may put the texts in its own words first.
    if (const CtqComPtr<CvxwEStyle> style = GetActiveStyle()) {
        BSTR styleMessage = TextToBstr(message);
        BSTR styleCaption = TextToBstr(caption);
        if (style->TranslateErrorText(source, code, &styleMessage, &styleCaption) == S_OK) {
            message = BstrText(styleMessage);
            caption = BstrText(styleCaption);
        }
        SysFreeString(styleMessage);
        SysFreeString(styleCaption);
    }
    if (m_ErrorState)
        m_ErrorState->SetErrorState(source, static_cast<uint32_t>(code), kind, message, detail, caption, captionKind,
                                    force);
}

void CvxwTask::ReportErrorWithResource(const GUID* source, HRESULT code, uint32_t /*kind*/, UINT messageId,
                                       uint64_t detail, tq::wstring& caption, uint32_t captionKind, bool force)
{
    tq::wstring message = vxwLoadResourceString(messageId);
    ReportError(source, code, 5, message, detail, caption, captionKind, force);
}

HRESULT CvxwTask::ReportMsgInfo(const GUID* source, HRESULT code, vxwMsgInfo* record)
{
    if (!record)
        return E_POINTER;
    // Fields past the record's cbSize are neither read nor written.
    const DWORD size = record->cbSize;
    const bool hasKind = size >= offsetof(vxwMsgInfo, kind) + sizeof(DWORD);
    const bool hasMessage = size >= offsetof(vxwMsgInfo, message) + sizeof(BSTR);
    const bool hasContext = size >= offsetof(vxwMsgInfo, context) + sizeof(DWORD);
    const bool full = size >= kvxwFullRecordSize;
    tq::wstring message = hasMessage ? BstrText(record->message) : tq::wstring();
    tq::wstring caption = full ? BstrText(record->caption) : tq::wstring();
    const uint32_t severity = full ? record->severity : 1;
    ReportError(source, code, hasKind ? record->kind : 0, message, hasContext ? record->context : 0, caption, severity,
                true);
    // The caller sees the texts that were set.
    if (hasMessage) {
        SysFreeString(record->message);
        record->message = TextToBstr(message);
    }
    if (full) {
        SysFreeString(record->caption);
        record->caption = TextToBstr(caption);
    }
    return S_OK;
}

HRESULT CvxwTask::ReportMsgInfo(const GUID* errorId, HRESULT code, vxwExecutionStatusInfo* info)
{
    if (!info)
        return E_POINTER;
    // One layout: code is the message kind, value the detail, source the caption, kind the
    // severity.
    static_assert(sizeof(vxwExecutionStatusInfo) == sizeof(vxwMsgInfo), "one layout");
    vxwMsgInfo* record = reinterpret_cast<vxwMsgInfo*>(info);
    ReportMsgInfo(errorId, code, record);
    return S_OK;
}
