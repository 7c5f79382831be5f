#include <Task/Model/UpdateHint.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include <oleauto.h>
#include <tq/hresult.h>

namespace {

struct Receivers {
    std::mutex lock;
    std::vector<std::pair<vxwUpdateHintReceiver, void*>> list;
};

// Built on first use: the framework has no namespace-scope dynamic initialisers.
Receivers& TheReceivers()
{
    static Receivers receivers;
    return receivers;
}

}  // namespace

namespace {

BSTR CopyBstr(BSTR text)
{
    return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
}

void EmptyMsgInfo(vxwMsgInfo& record)
{
    record = vxwMsgInfo{};
    record.cbSize = sizeof(vxwMsgInfo);
    record.severity = 1;
}

}  // namespace

bool tqIsSameComObject(IUnknown* first, IUnknown* second)
{
    if (!first && !second)
        return true;
    if (!first || !second)
        return false;
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    const bool asked = SUCCEEDED(first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a))) &&
                       SUCCEEDED(second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)));
    const bool same = asked && a && a == b;
    if (a)
        a->Release();
    if (b)
        b->Release();
    return same;
}

void vxwClearMsgInfo(vxwMsgInfo* record)
{
    if (!record)
        return;
    SysFreeString(record->message);
    SysFreeString(record->caption);
    record->message = nullptr;
    record->caption = nullptr;
    record->kind = 0;
    record->context = 0;
    record->severity = 1;
}

CtqComPtr<CTQComObject<CvxwUpdateHint>> vxwCreateUpdateHint()
{
    CTQComObject<CvxwUpdateHint>* made = nullptr;
    const HRESULT hr = CTQComObject<CvxwUpdateHint>::CreateInstance(&made);
    if (FAILED(hr))
        tq::ThrowHr(hr);
    return CtqComPtr<CTQComObject<CvxwUpdateHint>>(made);
}

CvxwUpdateHint::CvxwUpdateHint()
{
    EmptyMsgInfo(m_ErrorMessage);
    EmptyMsgInfo(m_Message);
    m_AddedData.reserve(10);
    m_RemovedData.reserve(10);
}

CvxwUpdateHint::~CvxwUpdateHint()
{
    vxwClearMsgInfo(&m_ErrorMessage);
    vxwClearMsgInfo(&m_Message);
}

HRESULT CvxwUpdateHint::GetCustomNotice(GUID* id, BSTR* text, IUnknown** object1, IUnknown** object2) const
{
    if (id)
        *id = m_CustomNoticeId;
    if (text)
        *text = SysAllocStringLen(m_CustomNoticeText.data(), static_cast<UINT>(m_CustomNoticeText.size()));
    if (object1)
        m_CustomNoticeObject1.CopyTo(object1);
    if (object2)
        m_CustomNoticeObject2.CopyTo(object2);
    return IsEqualGUID(m_CustomNoticeId, GUID_NULL) ? S_FALSE : S_OK;
}

HRESULT CvxwUpdateHint::GetFirstChangedElement(IvxwBase** element)
{
    m_ChangedElementsAsked = true;
    if (element)
        *element = nullptr;
    if (m_ChangedElements.empty())
        return S_FALSE;
    if (element)
        m_ChangedElements.begin()->CopyTo(element);
    return S_OK;
}

HRESULT CvxwUpdateHint::GetFirstChangedDataElement(IvxwBase** element)
{
    m_ChangedDataElementsAsked = true;
    if (element)
        *element = nullptr;
    if (m_ChangedDataElements.empty())
        return S_FALSE;
    if (element)
        m_ChangedDataElements.begin()->CopyTo(element);
    return S_OK;
}

void CvxwUpdateHint::InsertElement(std::set<CtqComPtr<IvxwBase>, vxwComPtrLess>& set, IUnknown* element)
{
    if (!element)
        return;
    m_Changed = true;
    // An element that belongs to a work area is shown in every view of the task (the opposite of
    // data, which a work area owns).
    m_ForAllWorkAreas = vxwElementWorkArea(element) != nullptr;
    IvxwBase* base = nullptr;
    if (SUCCEEDED(element->QueryInterface(tq::uuidof<IvxwBase>(), reinterpret_cast<void**>(&base))) && base) {
        CtqComPtr<IvxwBase> held;
        held.Attach(base);
        set.insert(std::move(held));
    }
}

void CvxwUpdateHint::SetElement(IUnknown* element)
{
    InsertElement(m_ChangedElements, element);
}

void CvxwUpdateHint::SetDataElement(IUnknown* element)
{
    InsertElement(m_ChangedDataElements, element);
}

void CvxwUpdateHint::AddData(std::vector<CtqComPtr<IUnknown>>& list, IUnknown* data, bool keepScope)
{
    m_Changed = true;
    m_ForAllWorkAreas = keepScope ? false : (data != nullptr && vxwElementWorkArea(data) == nullptr);
    if (!data)
        return;
    for (const auto& entry : list)
        if (tqIsSameComObject(entry, data))
            return;
    list.emplace_back(data);
}

void CvxwUpdateHint::AddChangedData(IUnknown* data, bool keepScope)
{
    AddData(m_AddedData, data, keepScope);
}

void CvxwUpdateHint::AddChangedData2(IUnknown* data, bool keepScope)
{
    AddData(m_RemovedData, data, keepScope);
}

void CvxwUpdateHint::SetErrorMessage(const vxwMsgInfo* message, uintptr_t data, IUnknown* source)
{
    m_Changed = true;
    m_ForAllWorkAreas = false;
    m_MessageSource = source;
    vxwClearMsgInfo(&m_Message);
    if (message) {
        m_Message.kind = message->kind;
        m_Message.message = CopyBstr(message->message);
        m_Message.context = message->context;
        if (message->cbSize >= sizeof(vxwMsgInfo)) {
            m_Message.caption = CopyBstr(message->caption);
            m_Message.severity = message->severity;
        }
    }
    m_MessageData = data;
}

void CvxwUpdateHint::SetProgress(uint32_t percent)
{
    m_Changed = true;
    m_ProgressChanged = true;
    m_BusyChanged = true;
    m_Progress = percent;
}

void CvxwUpdateHint::SetStatusText(const tq::wstring& text)
{
    m_Changed = true;
    m_StatusTextChanged = true;
    m_StatusText = text;
}

void CvxwUpdateHint::SetCustomNotice(const GUID& id, const tq::wstring& text, IUnknown* object1, IUnknown* object2)
{
    m_Changed = true;
    m_CustomNoticeId = id;
    m_CustomNoticeText = text;
    m_CustomNoticeObject1 = object1;
    m_CustomNoticeObject2 = object2;
}

void CvxwUpdateHint::SetChangedDataGroup(IUnknown* group)
{
    m_Changed = true;
    m_ChangedDataGroup = group;
}

HRESULT CvxwUpdateHint::GetRegistryNotice(BSTR* name, GUID* id) const
{
    if (name) {
        *name = SysAllocStringLen(m_RegistryNoticeName.data(), static_cast<UINT>(m_RegistryNoticeName.size()));
        if (!*name)
            return E_OUTOFMEMORY;
    }
    if (id)
        *id = m_RegistryNoticeId;
    return IsEqualGUID(m_RegistryNoticeId, GUID_NULL) ? S_FALSE : S_OK;
}

void vxwBroadcastUpdateHint(CvxwUpdateHint* hint)
{
    if (!hint || !hint->m_Changed)
        return;
    std::vector<std::pair<vxwUpdateHintReceiver, void*>> receivers;
    {
        Receivers& all = TheReceivers();
        std::lock_guard<std::mutex> guard(all.lock);
        receivers = all.list;
    }
    // The record stays alive for the whole delivery, whatever a receiver does with it.
    CtqComPtr<IUnknown> keep(static_cast<IUnknown*>(hint));
    for (const auto& receiver : receivers)
        receiver.first(hint, receiver.second);
}

void vxwAddUpdateHintReceiver(vxwUpdateHintReceiver receiver, void* context)
{
    if (!receiver)
        return;
    Receivers& all = TheReceivers();
    std::lock_guard<std::mutex> guard(all.lock);
    all.list.emplace_back(receiver, context);
}

void vxwRemoveUpdateHintReceiver(vxwUpdateHintReceiver receiver, void* context)
{
    Receivers& all = TheReceivers();
    std::lock_guard<std::mutex> guard(all.lock);
    const auto at = std::find(all.list.begin(), all.list.end(), std::make_pair(receiver, context));
    if (at != all.list.end())
        all.list.erase(at);
}
