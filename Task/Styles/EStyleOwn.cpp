// The style element's own methods: what it answers itself from its type descriptor, its tree and
// its clipboard formats, without asking its plug-in.
#include <Task/Styles/EStyle.h>

#include <algorithm>
#include <map>

#include <oleauto.h>

#include <Task/Elements/InterfaceArray.h>
#include <Task/Model/Task.h>
#include <Utility/vxwDiagnostics.h>
#include <Task/Plugins/PluginManager.h>

namespace {

// The descriptor's style chain; null for an element that was never bound.
IvxwStyleInfo7* StyleInfo(const CtqComPtr<CvxwEStyleInfo>& info)
{
    return info ? static_cast<IvxwStyleInfo7*>(info.get()) : nullptr;
}

// A clipboard format's name as a new BSTR; index in the order of GetClipboardFormats.
HRESULT FormatName(const CvxwEStyle& style, size_t index, BSTR* name)
{
    if (!name)
        return E_POINTER;
    const std::vector<CvxwEStyle::ClipboardFormat> formats = style.GetClipboardFormats();
    if (index >= formats.size()) {
        *name = nullptr;
        return E_UNEXPECTED;
    }
    const tq::wstring& text = formats[index].name;
    *name = SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
}

// A text out of the descriptor, or a null text without one.
template <class Read>
HRESULT InfoText(const CtqComPtr<CvxwEStyleInfo>& info, BSTR* text, Read read)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    IvxwStyleInfo7* styleInfo = StyleInfo(info);
    return styleInfo ? read(styleInfo) : E_UNEXPECTED;
}

// The pre-order position of target below node, counting on from *position (node's own).
bool PreOrderPosition(CvxwEStyle* node, IvxwEStyle* target, ULONG* position)
{
    if (static_cast<IvxwEStyle*>(node) == target)
        return true;
    for (CvxwEStyle* sub : node->m_SubStyles) {
        ++*position;
        if (PreOrderPosition(sub, target, position))
            return true;
    }
    return false;
}

}  // namespace

STDMETHODIMP CvxwEStyle::GetStyleType(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = GetTypeGuid();
    return S_OK;
}

// ---- The info texts and icons ------------------------------------------------------------

STDMETHODIMP CvxwEStyle::GetDisplayName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    // A root made for one of its sub-style types may take that style's name, when the sub-style
    // says its texts are the application's.
    if (!m_Parent) {
        CvxwEStyle* answering = FindSubStyleForApplication();
        if (answering && answering != this && answering->QueryTitle() == S_OK)
            return answering->GetDisplayName(name);
    }
    return InfoText(m_TypeInfo, name, [name](IvxwStyleInfo7* info) { return info->GetName(name); });
}

STDMETHODIMP CvxwEStyle::GetText1(BSTR* text)
{
    if (!text)
        return E_POINTER;
    // As the name, at any depth: the answering style is always a direct sub-style.
    CvxwEStyle* answering = FindSubStyleForApplication();
    if (answering && answering != this && answering->QueryTitle() == S_OK)
        return answering->GetText1(text);
    return InfoText(m_TypeInfo, text, [text](IvxwStyleInfo7* info) { return info->GetText1(text); });
}

STDMETHODIMP CvxwEStyle::GetText2(BSTR* text)
{
    return InfoText(m_TypeInfo, text, [text](IvxwStyleInfo7* info) { return info->GetText2(text); });
}

STDMETHODIMP CvxwEStyle::GetText3(BSTR* text)
{
    return InfoText(m_TypeInfo, text, [text](IvxwStyleInfo7* info) { return info->GetText3(text); });
}

STDMETHODIMP CvxwEStyle::GetLargeIcon(HICON* icon)
{
    if (!icon)
        return E_POINTER;
    *icon = nullptr;
    IvxwStyleInfo7* info = StyleInfo(m_TypeInfo);
    return info ? info->GetLargeIcon(icon) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEStyle::GetSmallIcon(HICON* icon)
{
    if (!icon)
        return E_POINTER;
    *icon = nullptr;
    IvxwStyleInfo7* info = StyleInfo(m_TypeInfo);
    return info ? info->GetSmallIcon(icon) : E_UNEXPECTED;
}

// ---- The clipboard format names ----------------------------------------------------------

STDMETHODIMP CvxwEStyle::GetBlockFormatName(BSTR* name)
{
    return FormatName(*this, 0, name);
}

STDMETHODIMP CvxwEStyle::GetDataFormatName(BSTR* name)
{
    return FormatName(*this, 1, name);
}

STDMETHODIMP CvxwEStyle::GetDataArrayFormatName(BSTR* name)
{
    return FormatName(*this, 2, name);
}

STDMETHODIMP CvxwEStyle::GetCommandFormatName(BSTR* name)
{
    return FormatName(*this, 3, name);
}

// ---- The descriptor's identifier, flags and package --------------------------------------

STDMETHODIMP CvxwEStyle::GetStyleID(GUID* id)
{
    if (!id)
        return E_POINTER;
    *id = GUID_NULL;
    IvxwStyleInfo7* info = StyleInfo(m_TypeInfo);
    return info ? info->GetStyleID(id) : S_OK;
}

STDMETHODIMP CvxwEStyle::QueryStyleFlagA()
{
    IvxwStyleInfo7* info = StyleInfo(m_TypeInfo);
    return info ? info->QueryStyleFlagA() : S_FALSE;
}

STDMETHODIMP CvxwEStyle::LiveQuery(void* argument)
{
    IvxwStyleInfo7* info = StyleInfo(m_TypeInfo);
    return info ? info->LiveQuery(argument) : S_FALSE;
}

STDMETHODIMP CvxwEStyle::QueryStyleFlagC()
{
    IvxwStyleInfo7* info = StyleInfo(m_TypeInfo);
    return info ? info->QueryStyleFlagC() : S_FALSE;
}

STDMETHODIMP CvxwEStyle::GetPackageInfo(IvxwPackageInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    if (CvxwPackageInfo* package = m_TypeInfo ? m_TypeInfo->GetPackage() : nullptr)
        static_cast<IvxwPackageInfo*>(package)->QueryInterface(tq::uuidof<IvxwPackageInfo>(),
                                                               reinterpret_cast<void**>(info));
    return S_OK;
}

// ---- The tree ----------------------------------------------------------------------------

CvxwEStyle* CvxwEStyle::FindStyleOfType(const GUID& type)
{
    if (IsEqualGUID(type, GetTypeGuid()))
        return this;
    for (CvxwEStyle* sub : m_SubStyles)
        if (CvxwEStyle* found = sub->FindStyleOfType(type))
            return found;
    return nullptr;
}

CvxwEStyle* CvxwEStyle::RootStyle()
{
    CvxwEStyle* root = this;
    while (root->m_Parent)
        root = root->m_Parent;
    return root;
}

STDMETHODIMP CvxwEStyle::FindStyleByType(const GUID* type, IvxwEStyle** style)
{
    if (!type || !style)
        return E_POINTER;
    CvxwEStyle* found = FindStyleOfType(*type);
    *style = found;
    if (!found)
        return S_FALSE;
    static_cast<IvxwEStyle7*>(found)->AddRef();
    return S_OK;
}

STDMETHODIMP CvxwEStyle::GetSubStyles(IvxwEStyle*** styles, ULONG* count)
{
    return vxwCopyToInterfaceArray(m_SubStyles, styles, count);
}

STDMETHODIMP CvxwEStyle::GetRootStyle(IvxwEStyle** root)
{
    if (!root)
        return E_POINTER;
    CvxwEStyle* top = RootStyle();
    static_cast<IvxwEStyle7*>(top)->AddRef();
    *root = top;
    return S_OK;
}

STDMETHODIMP CvxwEStyle::GetStyleIndex(IvxwEStyle* style, ULONG* index)
{
    if (!index)
        return E_POINTER;
    ULONG position = 0;
    if (!style || !PreOrderPosition(RootStyle(), style, &position))
        return S_FALSE;
    *index = position;
    return S_OK;
}

STDMETHODIMP CvxwEStyle::GetApplicationID(GUID* id)
{
    if (!id)
        return E_POINTER;
    *id = GetApplicationID();
    return S_OK;
}

// ---- Create-new pages and views ----------------------------------------------------------

namespace {

// The create-new result of a style whose application wants its own handling of a new task.
constexpr HRESULT kCreateNewCase = 0x00040212;

}  // namespace

void CvxwEStyle::ClearCreateNewPage(CreateNewPage& record)
{
    record.kind = 0;
    record.pageIndex = 0xFFFFFFFF;
    record.value20 = 0;
    SysFreeString(record.text);
    record.text = nullptr;
    record.value32 = 0;
    record.guid = GUID_NULL;
    record.value56 = 1;
    record.value60 = 1;
    if (IUnknown* page = record.page) {
        record.page = nullptr;
        page->Release();
    }
}

void CvxwEStyle::BuildCreateNewList()
{
    // Only a root owns the list, and it is made once.
    if (m_Parent || !m_CreateNewList.empty())
        return;
    const GUID application = GetApplicationID();
    std::map<uint32_t, CvxwEStyle*> byOrder;
    const auto consider = [&](CvxwEStyle* candidate) {
        CvxwEStyleInfo* info = candidate->m_TypeInfo.get();
        if (!info)
            return;
        // A style kept for its own application gives pages only in a task of that application.
        if (!IsEqualGUID(application, GUID_NULL) && !IsEqualGUID(application, candidate->GetTypeGuid()) &&
            info->m_StyleValue2 != 0)
            return;
        if (info->m_StyleValue != 0)
            byOrder.emplace(info->m_StyleValue, candidate);  // the earlier candidate keeps its order
    };
    consider(this);
    for (CvxwEStyle* sub : m_SubStyles)
        consider(sub);
    if (byOrder.empty())
        return;

    std::vector<CreateNewEntry> list;
    list.reserve(byOrder.size() + 1);
    BuiltInPageQuery query;
    if (m_PluginStyle && m_PluginStyle->QueryBuiltInPage(&query) == S_OK && query.answer != 0) {
        CreateNewEntry builtIn;
        builtIn.record.kind = 11;
        builtIn.record.pageIndex = 1;
        builtIn.record.innerSize = 40;
        builtIn.record.value60 = 0;
        list.push_back(builtIn);
    }
    for (const auto& contributor : byOrder) {
        CreateNewEntry entry;
        entry.record.innerSize = 24;
        entry.style = contributor.second;
        list.push_back(entry);
    }
    m_CreateNewList.swap(list);
}

STDMETHODIMP CvxwEStyle::HasCreateNewPages()
{
    BuildCreateNewList();
    if (m_CreateNewList.empty())
        return S_FALSE;
    CvxwEStyle* answering = FindSubStyleForApplication();
    if (answering && answering->m_TypeInfo && answering->m_TypeInfo->m_StyleValue3 != 0)
        return kCreateNewCase;
    return S_OK;
}

STDMETHODIMP CvxwEStyle::GetView(ULONG_PTR value, IvxwStyleView** view)
{
    if (!view)
        return E_POINTER;
    CTQComObject<CvxwEStyleView>* made = nullptr;
    HRESULT hr = CTQComObject<CvxwEStyleView>::CreateInstance(&made);
    if (FAILED(hr))
        return hr;
    // The creation reference; whatever fails below releases it, which destroys the view.
    CtqComPtr<CTQComObject<CvxwEStyleView>> held(made);
    IUnknown* outer = made->GetUnknown();

    IUnknown* inner = nullptr;
    const HRESULT created = CreateView(value, 0, outer, &inner);
    if (FAILED(created)) {
        if (inner)
            inner->Release();
        return created;
    }
    if (!inner) {
        // A view without the plug-in's part cannot forward anything.
        VXW_ASSERT(inner, u"The style's plug-in made no view object");
        return E_FAIL;
    }
    static_cast<IvxwEStyle7*>(this)->AddRef();
    made->m_Style = this;
    made->m_PluginView = inner;
    made->m_Task = m_Task;
    IvxwStyleView* forwarded = nullptr;
    if (SUCCEEDED(inner->QueryInterface(tq::uuidof<IvxwStyleView>(), reinterpret_cast<void**>(&forwarded))) && forwarded) {
        // Not kept: the plug-in's view lives inside this one.
        made->m_PluginViewInterface = forwarded;
        forwarded->Release();
    }
    IvxwStyleView* answer = nullptr;
    hr = made->QueryInterface(tq::uuidof<IvxwStyleView>(), reinterpret_cast<void**>(&answer));
    if (FAILED(hr) || !answer)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    {
        CtqSingleLock lock(m_ViewLock);
        m_Views.push_back(made);
    }
    // The caller's reference is the only one.
    held = nullptr;
    *view = answer;
    return created;
}

void CvxwEStyle::RemoveView(CvxwEStyleView* view)
{
    CtqSingleLock lock(m_ViewLock);
    for (auto it = m_Views.begin(); it != m_Views.end(); ++it)
        if (*it == view) {
            m_Views.erase(it);
            return;
        }
}

// ---- The style's view --------------------------------------------------------------------

ULONG CvxwEStyleView::InternalRelease() noexcept
{
    VXW_ASSERT(static_cast<LONG>(RefCount()) >= 1, u"A style view released more often than referenced");
    const ULONG count = CTQComObjectRootEx<CTQComMultiThreadModelNoCS>::InternalRelease();
    if (count == 0 && m_Style)
        m_Style->RemoveView(this);
    return count;
}

void CvxwEStyleView::FinalRelease()
{
    m_PluginViewInterface = nullptr;
    if (IUnknown* view = m_PluginView) {
        m_PluginView = nullptr;
        view->Release();
    }
    if (CvxwEStyle* style = m_Style) {
        m_Style = nullptr;
        static_cast<IvxwEStyle7*>(style)->Release();
    }
}

#define VXW_FORWARD_VIEW(name)                                                                        \
    STDMETHODIMP CvxwEStyleView::name(void* argument)                                                 \
    {                                                                                                 \
        return m_PluginViewInterface ? m_PluginViewInterface->name(argument) : E_UNEXPECTED;         \
    }
VXW_FORWARD_VIEW(ViewOperation3)
VXW_FORWARD_VIEW(ViewOperation4)
VXW_FORWARD_VIEW(ViewOperation5)
VXW_FORWARD_VIEW(ViewOperation6)
VXW_FORWARD_VIEW(ViewOperation7)
#undef VXW_FORWARD_VIEW

STDMETHODIMP CvxwEStyleView::GetStyle(IvxwEStyle** style)
{
    if (!style)
        return E_POINTER;
    *style = m_Style;
    if (m_Style)
        static_cast<IvxwEStyle7*>(m_Style)->AddRef();
    return S_OK;
}

STDMETHODIMP CvxwEStyleView::GetTask(IUnknown** task)
{
    if (!task)
        return E_POINTER;
    IvxwTask12* chain = m_Task ? m_Task->GetTaskInterface() : nullptr;
    *task = chain;
    if (chain)
        chain->AddRef();
    return S_OK;
}

STDMETHODIMP CvxwEStyleView::SetViewRecord(const ULONG* record)
{
    if (!record)
        return E_POINTER;
    std::copy(record, record + 5, m_ViewRecord);
    return S_OK;
}

STDMETHODIMP CvxwEStyleView::GetViewRecord(ULONG* record)
{
    if (!record)
        return E_POINTER;
    std::copy(m_ViewRecord, m_ViewRecord + 5, record);
    return S_OK;
}
