// The logged group: data recorded during runs and played back, its log state and the log
// parameters saved beside the group record.
#include <Task/Data/OfflineDataGroup.h>

#include <tq/hresult.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Data/DataObject.h>
#include <Task/Data/EData.h>
#include <Task/Data/OfflinePlayback.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Utility/vxwHelpers.h>

namespace {

constexpr int32_t kLoggedIcon = 323;
// Streams that are no ordinary save (a clipboard copy, an undo record, a snapshot in place) do not
// count as storing the log.
constexpr DWORD kNotStoringFlags = 0x4 | 0x10 | 0x40;
constexpr LPCWSTR kLogParameters = u"vxwLogParameters";

}  // namespace

// Makes one item of the type the GUID names and hands back an IvxwData reference the caller must
// release. The out pointer is cleared before any check, so a failed call leaves null there.
STDMETHODIMP CvxwLoggedDataGroup::CreateData(const GUID* type, BSTR name, IvxwData* parent, IvxwData** data)
{
    if (data)
        *data = nullptr;
    if (!type)
        return E_POINTER;
    CvxwEDataInfo* info = vxwFindDataInfo(*type);
    if (!info)
        return E_FAIL;
    const CtqComPtr<CvxwEData> parentData = CvxwEData::FromUnknown(parent);
    // SysStringLen takes the length from the BSTR itself, so a name with an embedded null is kept
    // whole; a null name becomes the empty string.
    const tq::wstring text = name ? tq::wstring(name, SysStringLen(name)) : tq::wstring();
    CtqComPtr<CvxwEData> item;
    item.Attach(vxwCreateDataObject(info, m_SymbolTable, text, nullptr, parentData, m_Identity, true));
    if (!item)
        return E_FAIL;
    // Only an item without a parent is listed here; one with a parent was given it on creation.
    // The lock ends with this block, so the notices below go out without it.
    if (!parentData) {
        CtqSingleLock lock(m_Lock);
        m_DataList.push_back(item);
    }
    if (data)
        static_cast<IvxwEData8*>(item.get())->QueryInterface(tq::uuidof<IvxwData>(), reinterpret_cast<void**>(data));
    if (CvxwTask* task = GetTaskObject()) {
        // Without a task or a hint the item still exists and S_OK is returned; only the notice is
        // left out.
        const CtqComPtr<CvxwUpdateHint> hint = task->GetBatchedUpdateHint();
        if (hint) {
            item->NotifyDataAdded(hint, false);
            task->SendUpdateHint(hint);
        }
    }
    return S_OK;
}

// 0.0 stands for no value: an item without one lets the next item's value take its place.
double CvxwLoggedDataGroup::LoggedValueBound(bool greatest)
{
    // The lock covers the whole walk, so CreateData cannot add an item in the middle of it. An
    // empty list gives 0.0, which both getters pass on with S_OK.
    CtqSingleLock lock(m_Lock);
    double result = 0.0;
    for (const auto& data : m_DataList) {
        if (!data)
            continue;
        const double t = data->GetLoggedDataValue();
        if (result == 0.0 || (greatest ? t > result : result > t))
            result = t;
    }
    return result;
}

STDMETHODIMP CvxwLoggedDataGroup::GetMinDataValue(double* value)
{
    if (!value)
        return E_POINTER;
    *value = LoggedValueBound(false);
    return S_OK;
}

STDMETHODIMP CvxwLoggedDataGroup::GetMaxDataValue(double* value)
{
    if (!value)
        return E_POINTER;
    *value = LoggedValueBound(true);
    return S_OK;
}

STDMETHODIMP CvxwLoggedDataGroup::SetActive(LONG active)
{
    m_Active = active != 0;
    // Going active means new data to save, so the stored mark is dropped; going inactive leaves it
    // as it was.
    if (active)
        m_Stored = false;
    return S_OK;
}

STDMETHODIMP CvxwLoggedDataGroup::IsActive()
{
    // The log parameter flag overrides both states: while it is set the group reports not active
    // and stored, whatever m_Active and m_Stored hold.
    return m_Active && !m_LogParameterFlag ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwLoggedDataGroup::IsStored()
{
    return m_LogParameterFlag || m_Stored ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwLoggedDataGroup::SetLogParameterFlag(LONG flag)
{
    m_LogParameterFlag = flag != 0;
    return S_OK;
}

STDMETHODIMP CvxwLoggedDataGroup::SetLogParameterValue(double value)
{
    m_LogParameterValue = value;
    return S_OK;
}

STDMETHODIMP CvxwLoggedDataGroup::GetLogParameterValue(double* value)
{
    if (!value)
        return E_POINTER;
    *value = m_LogParameterValue;
    return S_OK;
}

STDMETHODIMP CvxwLoggedDataGroup::FindDataBySourceId(const GUID* id, IUnknown** data)
{
    if (!data)
        return E_POINTER;
    *data = nullptr;
    if (!id)
        return E_POINTER;
    CtqComPtr<CvxwEData> found(CvxwOfflineDataGroup::FindDataBySourceId(*id));
    // S_FALSE passes a SUCCEEDED test, so callers have to check the pointer as well.
    if (!found)
        return S_FALSE;
    *data = found->GetUnknown();
    (*data)->AddRef();
    return S_OK;
}

HRESULT CvxwLoggedDataGroup::Write(CvxwOutStream& out)
{
    // A log whose data did not all write is not stored: the save fails rather than keep a log
    // that cannot be read back.
    const HRESULT written = CvxwOfflineDataGroup::Write(out);
    if (FAILED(written))
        return written;
    CvxwTask* task = GetTaskObject();
    // Flags of 0x10 meet the mask and leave the mark alone; so does a write made while the task
    // generates code.
    if (!(task && task->IsGeneratingCode()) && !(out.GetFlags() & kNotStoringFlags))
        m_Stored = true;
    CtqComPtr<ItqStream> sub;
    // The parameters are optional: if the sub-stream cannot be made the save still succeeds, and
    // Read accepts a record without one.
    sub.Attach(out.CreateSubStream(kLogParameters));
    if (!sub)
        return S_OK;
    CtqOutStream parameters(sub);
    // The order and widths, a double and then one byte, must match Read.
    parameters << m_LogParameterValue.load();
    parameters << static_cast<uint8_t>(m_LogParameterFlag ? 1 : 0);
    return S_OK;
}

HRESULT CvxwLoggedDataGroup::Read(CvxwInStream& in)
{
    const HRESULT hr = CvxwOfflineDataGroup::Read(in);
    if (FAILED(hr))
        return hr;
    if (!(in.GetFlags() & kNotStoringFlags))
        m_Stored = true;
    CtqComPtr<ItqStream> sub;
    sub.Attach(in.OpenSubStream(kLogParameters));
    // With no sub-stream, the value and flag the group already has stay in force.
    if (!sub)
        return hr;
    CtqInStream parameters(sub);
    double value = 0.0;
    uint8_t flag = 0;
    parameters >> value;
    parameters >> flag;
    m_LogParameterValue = value;
    m_LogParameterFlag = flag != 0;
    return hr;
}

bool CvxwLoggedDataGroup::AdvancePlayback(IvxwBlockEngine* engine, uint32_t mode)
{
    // The walk runs on a copy: items may be made in the log meanwhile (CreateData).
    const vxwDataList list = CopyDataList();
    // An engine without this interface gives null, and then no item is held back for timing.
    auto* timing = dynamic_cast<IvxwOfflinePlaybackEngine*>(engine);
    if (timing)
        timing->SetPlaybackPassTime(vxwGetTimeSeconds());
    bool advanced = false;
    for (const auto& data : list) {
        if (!vxwIsUnconsumedOfflineData(data))
            continue;
        uint32_t wait = 0;
        // An item whose position the user set skips the readiness test. Another that is not ready
        // gets a timer for the remaining wait and is not advanced in this pass.
        if (timing && !data->DidUserSetPlaybackPosition() &&
            !timing->IsOfflineDataReadyForNextIteration(data->GetUnknown(), &wait)) {
            engine->AddExecutionTimer(data->GetUnknown(), vxwOfflinePlaybackDelay(wait));
            continue;
        }
        // The loop does not stop at the first success, so one call advances each ready item.
        if (data->AdvancePlayback(mode))
            advanced = true;
    }
    return advanced;
}

HRESULT CvxwLoggedDataGroup::DoGetIcons(HICON* small, HICON* large)
{
    return LoadGroupIcons(kLoggedIcon, small, large);
}
