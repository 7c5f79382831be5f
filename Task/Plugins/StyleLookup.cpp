// Style lookup and creation: the style descriptor of a style type (or of the style a block type
// names), climbing its parents to the root of the hierarchy when asked, and new style elements
// made around the plug-in's style object.
#include <Task/Plugins/PluginManager.h>

#include <set>

#include <objbase.h>
#include <tq/hresult.h>

#include <Task/Plugins/Container.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/EStyleInfo.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// The style a registered block type names, looked up without redirects: true when the type is a
// block type (style then receives its style, null when it names none).
bool BlockStyle(CvxwPluginManager& manager, const GUID& type, GUID* style)
{
    CtqSingleLock lock(manager.m_Lock);
    const auto it = manager.m_TypeIDMap.find(type);
    if (it == manager.m_TypeIDMap.end())
        return false;
    auto* block = dynamic_cast<CvxwEBlockInfo*>(manager.GetInfo(it->second));
    if (!block)
        return false;
    *style = block->m_Style;
    return true;
}

void ReportNoStyle(const GUID& type)
{
    VXW_ASSERT_EXPR_FMT(u"styleInfo", false, u"Failed to get Style: %s", tq::GuidToString(type).c_str());
}

}  // namespace

CvxwEStyleInfo* CvxwPluginManager::GetStyle(const GUID& type, bool climbToRoot)
{
    GUID current = type;
    GUID blockStyle = GUID_NULL;
    if (BlockStyle(*this, type, &blockStyle)) {
        // A block type without a style has none, and that is no failure.
        if (IsEqualGUID(blockStyle, GUID_NULL))
            return nullptr;
        current = blockStyle;
    }

    CvxwEStyleInfo* result = nullptr;
    // Parents that lead back to a style already passed end the walk without a style.
    std::set<GUID> passed;
    for (;;) {
        if (!passed.insert(current).second) {
            result = nullptr;
            break;
        }
        // Each step under the lock of its own; a descriptor once found is read without it.
        CvxwEBaseInfo* info = GetInfoByType(current, true, true);
        if (!info)
            break;
        auto* style = dynamic_cast<CvxwEStyleInfo*>(info);
        if (!style) {
            VXW_ASSERT_EXPR_FMT(u"styleInfo", false, u"Style GUID: %s is not a style GUID.",
                                tq::GuidToString(current).c_str());
            result = nullptr;
            break;
        }
        result = style;
        if (!climbToRoot)
            break;
        current = style->m_ParentStyle;
        if (IsEqualGUID(current, GUID_NULL))
            break;
    }
    if (!result)
        ReportNoStyle(type);
    return result;
}

CvxwEStyle* CvxwPluginManager::CreateStyle(CvxwTask* task, const GUID& type, bool climbToRoot)
{
    // A style made for a block type learns which block type it is for.
    tq::wstring context;
    GUID current = type;
    GUID blockStyle = GUID_NULL;
    if (BlockStyle(*this, type, &blockStyle)) {
        if (IsEqualGUID(blockStyle, GUID_NULL))
            return nullptr;
        current = blockStyle;
        context = tq::GuidToString(type);
    }

    // The style itself, or with climb the root: every ancestor must be registered.
    CvxwEStyleInfo* style = nullptr;
    std::set<GUID> passed;
    for (;;) {
        if (!passed.insert(current).second) {
            ReportNoStyle(type);
            return nullptr;
        }
        style = GetStyle(current, false);
        if (!style)
            return nullptr;
        if (!climbToRoot)
            break;
        current = style->m_ParentStyle;
        if (IsEqualGUID(current, GUID_NULL))
            break;
    }

    // Made without m_Lock: the plug-in's code runs in CreateNew and Init.
    CTQComObject<CvxwEStyle>* element = nullptr;
    try {
        HRESULT hr = CTQComObject<CvxwEStyle>::CreateInstance(&element);
        if (FAILED(hr))
            tq::ThrowHr(hr);
        element->AddRef();

        IUnknown* inner = nullptr;
        hr = static_cast<CvxwEBaseInfo*>(style)->CvxwEBaseInfo::CreateNew(element->GetUnknown(), &inner, context.c_str());
        if (FAILED(hr)) {
            if (inner)
                inner->Release();
            tq::ThrowHr(hr);
        }
        if (!inner)
            tq::ThrowHr(E_NOINTERFACE);
        // The element owns the plug-in object from here on, also when Init refuses it.
        element->Init(inner, style, task, type);

        CTQComObject<CvxwStyleContainer>* container = nullptr;
        hr = CTQComObject<CvxwStyleContainer>::CreateInstance(&container);
        if (FAILED(hr))
            tq::ThrowHr(hr);
        container->AddRef();
        container->Bind(element, task);
        element->SetContainer(static_cast<IvxwContainer*>(container));
        container->Release();
        return element;
    } catch (HRESULT) {
    } catch (...) {
        VXW_ASSERT_EXPR(u"false", false, u"Crash creating a style");
    }
    // Released, not deleted: the plug-in object or its sub-styles may hold a reference by now,
    // and the release leaves the valid-object registry as every style does.
    if (element)
        static_cast<IvxwEStyle7*>(element)->Release();
    return nullptr;
}

STDMETHODIMP CvxwPluginManager::CreateStyleObject(const GUID* style, IvxwEStyle** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!style)
        return E_POINTER;
    // A style of its own for the host: the root of the type's hierarchy, for the application the
    // type names.
    CvxwEStyle* element = CreateStyle(nullptr, *style, true);
    if (!element)
        return E_FAIL;
    IvxwEStyle7* created = element;
    created->QueryInterface(IID_IvxwEStyle, reinterpret_cast<void**>(object));
    created->Release();
    return S_OK;
}
