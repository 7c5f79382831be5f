// The collections of a code-generation target and what the elements call on it.
#include <Task/CodeGen/GenerateCodeTarget.h>

#include <tq/hresult.h>

#include <PluginInterface/GenerateCodeOptions.h>
#include <PluginInterface/vxwCodeGenerator.h>
#include <PluginInterface/vxwEBlockInterfaces.h>
#include <PluginInterface/vxwEDataInterfaces.h>
#include <PluginInterface/vxwStyleInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Data/EData.h>
#include <Task/Elements/EBase.h>
#include <Task/Elements/EBaseInterfaces.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/PluginModule.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwRecords.h>

namespace {

using vxwTaskDetail::BstrText;

// A session item's element interface; no declaration of it exists, it is only asked for.
constexpr GUID kSessionItemElementIid = {0xF9D242F4, 0xBF7F, 0x4B30, {0x9C, 0x53, 0xD0, 0x96, 0xDA, 0x34, 0x47, 0x29}};

CtqComPtr<IUnknown> Identity(IUnknown* object)
{
    CtqComPtr<IUnknown> identity;
    if (object)
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    return identity;
}

// The file of the plug-in module that registered the element's type; empty for an object that is
// no framework element or whose type came from no module.
tq::wstring ModulePathOf(IUnknown* element)
{
    if (!element)
        return {};
    IvxwEBase5* base = nullptr;
    if (FAILED(element->QueryInterface(tq::uuidof<IvxwEBase5>(), reinterpret_cast<void**>(&base))) || !base)
        return {};
    // Only the element base answers its framework-side chain.
    const CvxwEBase* element2 = static_cast<CvxwEBase*>(base);
    tq::wstring path;
    if (element2->m_Info && element2->m_Info->m_Module)
        path = element2->m_Info->m_Module->m_Path;
    base->Release();
    return path;
}

}  // namespace

CvxwGenerateCodeTarget::CvxwGenerateCodeTarget() = default;

CvxwGenerateCodeTarget::~CvxwGenerateCodeTarget()
{
    for (CodeGenItem& item : items)
        for (CodeGenValue& value : item.values)
            VariantClear(&value.value);
}

void CvxwGenerateCodeTarget::Init(const GUID& engine, IUnknown* generator, IUnknown* options,
                                  vxwCodeGenerationRecipe** recipe)
{
    engineGuid = engine;
    if (options) {
        callerOptions = options;
    } else {
        CTQComObject<CvxwGenericGenerateCodeOptions>* made = nullptr;
        const HRESULT hr = CTQComObject<CvxwGenericGenerateCodeOptions>::CreateInstance(&made);
        if (FAILED(hr) || !made)
            tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
        made->AddRef();
        callerOptions.Attach(static_cast<IvxwGenericGenerateCodeOptions5*>(made));
    }
    codeGenerator = generator;
    if (generator) {
        CtqComPtr<IvxwCodeGenerator> bind;
        if (SUCCEEDED(generator->QueryInterface(tq::uuidof<IvxwCodeGenerator>(), reinterpret_cast<void**>(&bind))) &&
            bind)
            bind->Bind(callerOptions.get(), &runOptions);
    }
    recipeOut = recipe;
}

void CvxwGenerateCodeTarget::Reset()
{
    dataEntries.clear();
    for (CodeGenItem& item : items)
        for (CodeGenValue& value : item.values)
            VariantClear(&value.value);
    items.clear();
    elementRanges.clear();
    inputList.clear();
    markedList.clear();
    m_StageDependentSubClusters.clear();
    currentElementPath.clear();
    recipeText1.clear();
    recipeText2.clear();
    recipeText3.clear();
    recipeText4.clear();
    currentElement = nullptr;
    currentPhase = 0;
    currentStageCluster = 0;
    widenToAllClusters = false;
    widenToOutsiders = false;
    currentClusterIndex = 0;
    blackBoxRequest = false;
    if (task)
        if (IvxwTask12* api = task->GetTaskInterface())
            api->ResetErrorState();
}

HRESULT CvxwGenerateCodeTarget::FillItemInfo(CvxwEData* data)
{
    if (!data)
        return E_POINTER;
    // A data element answers no code-path query and has no generation entry of its own for
    // this phase: entering it opens its range, its items come from whoever generates it.
    EnterElement(data->GetElementIdentity(), tq::wstring(), 23);
    CheckBlackBox();
    CheckErrorState();
    return S_OK;
}

HRESULT CvxwGenerateCodeTarget::FillDataItemInfo(CvxwEData* data, CvxwEBase*, bool)
{
    if (!data)
        return E_POINTER;
    // As above: the data offers no use calls that describe the step to a target.
    EnterElement(data->GetElementIdentity(), tq::wstring(), 0);
    CheckBlackBox();
    CheckErrorState();
    return S_OK;
}

tq::wstring CvxwGenerateCodeTarget::ResolveElementPath(IUnknown* element, const tq::wstring& codePath)
{
    if (codePath.empty())
        return {};
    const tq::wstring module = ModulePathOf(element);
    // Without a module there is no folder to take a relative path from: only normalised.
    if (module.empty())
        return vxwNormalizePath(codePath, tq::wstring());
    return vxwNormalizePathInFolderOf(module, codePath);
}

void CvxwGenerateCodeTarget::EnterElement(IUnknown* element, const tq::wstring& codePath, uint32_t phase)
{
    currentElementPath = ResolveElementPath(element, codePath);
    currentElement = Identity(element);
    currentPhase = phase;
    const uint32_t count = static_cast<uint32_t>(items.size());
    RangeOf(currentElement.get(), static_cast<int32_t>(phase)).first = count;
    RangeOf(currentElement.get(), static_cast<int32_t>(phase)).last = count;
}

void CvxwGenerateCodeTarget::CheckBlackBox()
{
    if (blackBoxRequest)
        tq::ThrowHr(E_FAIL);
}

void CvxwGenerateCodeTarget::CheckErrorState()
{
    if (!task)
        return;
    IvxwTask12* api = task->GetTaskInterface();
    if (!api)
        return;
    vxwMsgInfo info{};
    info.cbSize = sizeof(vxwMsgInfo);
    info.kind = 1;
    const HRESULT hr = api->GetCurrentErrorState(nullptr, nullptr, nullptr, &info);
    const bool failed = hr == S_OK && info.kind == 1;
    SysFreeString(info.message);
    SysFreeString(info.caption);
    if (failed)
        tq::ThrowHr(E_FAIL);
}

CvxwGenerateCodeTarget::ElementPhaseRange& CvxwGenerateCodeTarget::RangeOf(IUnknown* element, int32_t phase)
{
    return elementRanges[element][phase];
}

HRESULT CvxwGenerateCodeTarget::AddElementLink(IUnknown* element, BSTR name, LONG offset, BSTR text, uint32_t phase)
{
    if (elementRanges.find(element) == elementRanges.end())
        return E_FAIL;
    if (items.empty())
        return E_UNEXPECTED;
    const int32_t k = (offset != 0 ? offset : 1) - 1;
    const ElementPhaseRange& range = RangeOf(element, static_cast<int32_t>(phase));
    const uint32_t index = k >= 1 ? range.first + static_cast<uint32_t>(k) : range.last + static_cast<uint32_t>(k);
    items.back().links.push_back({BstrText(name), index, BstrText(text)});
    return S_OK;
}

CvxwGenerateCodeTarget::CodeGenDataEntry* CvxwGenerateCodeTarget::FindDataEntry(IUnknown* data)
{
    const CtqComPtr<IUnknown> identity = Identity(data);
    if (!identity)
        return nullptr;
    for (CodeGenDataEntry& entry : dataEntries)
        if (Identity(entry.data.get()) == identity)
            return &entry;
    return nullptr;
}

STDMETHODIMP CvxwGenerateCodeTarget::GetOptions(IUnknown** options)
{
    if (!options)
        return E_POINTER;
    *options = runOptions.get();
    if (*options)
        (*options)->AddRef();
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::AddItem(BSTR text)
{
    const uint32_t index = static_cast<uint32_t>(items.size());
    CodeGenItem item;
    item.ownerPath = currentElementPath;
    item.text = BstrText(text);
    items.push_back(std::move(item));
    RangeOf(currentElement.get(), static_cast<int32_t>(currentPhase)).last = index;
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::AddItemValue(BSTR name, VARIANT* value)
{
    // Values belong to an item: before the first one there is nothing to attach them to.
    if (items.empty())
        return E_UNEXPECTED;
    CodeGenValue entry{BstrText(name), {}};
    VariantInit(&entry.value);
    if (value) {
        const HRESULT hr = VariantCopy(&entry.value, value);
        if (FAILED(hr))
            return hr;
    }
    items.back().values.push_back(std::move(entry));
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::AddItemLink(BSTR name, LONG offset, BSTR text)
{
    return AddItemLinkForPhase(name, offset, 0, text);
}

STDMETHODIMP CvxwGenerateCodeTarget::AddElementItemLink(IUnknown* element, BSTR name, LONG offset, BSTR text)
{
    return AddElementItemLinkForPhase(element, name, offset, 0, text);
}

STDMETHODIMP CvxwGenerateCodeTarget::AddElementItemLink2(IUnknown* element, BSTR name, LONG offset, BSTR text)
{
    const CtqComPtr<IUnknown> identity = Identity(element);
    return AddElementItemLinkForPhase2(identity.get(), name, offset, 0, text);
}

STDMETHODIMP CvxwGenerateCodeTarget::AddDataReference(IUnknown* data, BSTR text)
{
    if (CodeGenDataEntry* entry = FindDataEntry(data)) {
        if (items.empty())
            return E_UNEXPECTED;
        items.back().links.push_back({entry->linkSourceName, entry->itemIndex, BstrText(text)});
        return S_OK;
    }
    CodeGenDataEntry entry;
    entry.name = BstrText(text);
    entry.linkSourceName = entry.name;
    entry.itemIndex = LastItemIndex();
    entry.data = data;
    dataEntries.push_back(std::move(entry));
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::AddInputEntry(BSTR name, BSTR text)
{
    inputList.push_back({BstrText(name), LastItemIndex(), BstrText(text)});
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::AddMarkedEntry(BSTR name, BSTR text)
{
    markedList.push_back({BstrText(name), LastItemIndex(), BstrText(text)});
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::SetRecipeText1(BSTR text)
{
    recipeText1 = BstrText(text);
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::SetRecipeText2(BSTR text)
{
    recipeText2 = BstrText(text);
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::SetRecipeText3(BSTR text)
{
    recipeText3 = BstrText(text);
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::SetRecipeText4(BSTR text)
{
    recipeText4 = BstrText(text);
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::AddNamedPair(BSTR first, BSTR second)
{
    textPairs.push_back({BstrText(first), BstrText(second)});
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::SetIncludeDataEntries(LONG include)
{
    includeDataEntries = include != 0;
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::AddItemLinkForPhase(BSTR name, LONG offset, ULONG phase, BSTR text)
{
    // A link belongs to the last item: before the first one there is none.
    if (items.empty())
        return E_UNEXPECTED;
    uint32_t index = 0;
    if (phase == 0 || phase == currentPhase) {
        index = static_cast<uint32_t>(items.size()) + static_cast<uint32_t>(offset) - 1;
    } else {
        const ElementPhaseRange& range = RangeOf(currentElement.get(), static_cast<int32_t>(phase));
        index = offset >= 1 ? range.first + static_cast<uint32_t>(offset) : range.last + static_cast<uint32_t>(offset);
    }
    items.back().links.push_back({BstrText(name), index, BstrText(text)});
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::AddElementItemLinkForPhase(IUnknown* element, BSTR name, LONG offset, ULONG phase,
                                                                BSTR text)
{
    const CtqComPtr<IUnknown> identity = Identity(element);
    return AddElementLink(identity.get(), name, offset, text, phase == 0 ? 6 : phase);
}

STDMETHODIMP CvxwGenerateCodeTarget::AddElementItemLinkForPhase2(IUnknown* element, BSTR name, LONG offset, ULONG phase,
                                                                 BSTR text)
{
    return AddElementLink(element, name, offset, text, phase == 0 ? 2 : phase);
}

STDMETHODIMP CvxwGenerateCodeTarget::GetClusterInfo(ULONG* cluster, ULONG* stageCluster)
{
    if (cluster)
        *cluster = currentClusterIndex;
    if (stageCluster)
        *stageCluster = currentStageCluster;
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::SetDataLinkSource(IUnknown* data, BSTR text)
{
    CodeGenDataEntry* entry = FindDataEntry(data);
    if (!entry) {
        VXW_FAILURE(u"can't reset it data link source because data has no source yet");
        return S_FALSE;
    }
    entry->linkSourceName = BstrText(text);
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::RequestBlackBoxGeneration()
{
    blackBoxRequest = true;
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::SetCurrentElement(IUnknown* element)
{
    if (!element)
        return S_FALSE;
    static const GUID* const kKinds[] = {&tq::uuidof<IvxwEBlock>(), &tq::uuidof<IvxwEStyle>(), &kSessionItemElementIid,
                                         &tq::uuidof<IvxwEData>()};
    for (const GUID* kind : kKinds) {
        IUnknown* answer = nullptr;
        if (FAILED(element->QueryInterface(*kind, reinterpret_cast<void**>(&answer))) || !answer)
            continue;
        answer->Release();
        // None of the element kinds answers a code-path query yet: their path is empty.
        currentElementPath = ResolveElementPath(element, tq::wstring());
        return S_OK;
    }
    return S_FALSE;
}

STDMETHODIMP CvxwGenerateCodeTarget::ReportMsgInfo(IUnknown* object, ULONG value, const vxwMsgInfo* info)
{
    if (!task)
        return E_UNEXPECTED;
    // The interface slot takes the same three words under other names: the record has the
    // layout of an execution status record.
    if (IvxwTask12* api = task->GetTaskInterface())
        api->ReportMsgInfo(reinterpret_cast<const GUID*>(object), static_cast<HRESULT>(value),
                           reinterpret_cast<vxwExecutionStatusInfo*>(const_cast<vxwMsgInfo*>(info)));
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::Reserved4()
{
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::GetTask(IvxwTask** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    if (!task)
        return E_UNEXPECTED;
    task->GetUnknown()->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(result));
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::SetOutputPath(BSTR path)
{
    outputPath = BstrText(path);
    return S_OK;
}

STDMETHODIMP CvxwGenerateCodeTarget::GetOutputPath(BSTR* path)
{
    if (!path)
        return E_POINTER;
    *path = SysAllocStringLen(outputPath.data(), static_cast<UINT>(outputPath.size()));
    return S_OK;
}
