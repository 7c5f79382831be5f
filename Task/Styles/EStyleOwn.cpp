// The style element's own methods: what it answers itself from its type descriptor, its tree and
// its clipboard formats, without asking its plug-in.
#include <Task/Styles/EStyle.h>

#include <oleauto.h>

#include <Task/Elements/InterfaceArray.h>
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

STDMETHODIMP CvxwEStyle::HasCreateNewPages()
{
    // The merged page list is built with the create-new wizard's pages; until then it stays
    // empty and the style has none. The create-new case (0x40212) comes with that list.
    return m_CreateNewList.empty() ? S_FALSE : S_OK;
}

STDMETHODIMP CvxwEStyle::GetView(ULONG_PTR value, IvxwStyleView** view)
{
    (void)value;
    if (!view)
        return E_POINTER;
    *view = nullptr;
    // The style's views come with the views of the session items: the list and its lock are
    // here, the framework view object that the plug-in's view is aggregated in is not yet.
    return E_NOTIMPL;
}
