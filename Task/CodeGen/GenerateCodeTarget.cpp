// The collections of a code-generation target and what the elements call on it.
#include <Task/CodeGen/GenerateCodeTarget.h>

CvxwGenerateCodeTarget::CvxwGenerateCodeTarget() = default;

CvxwGenerateCodeTarget::~CvxwGenerateCodeTarget()
{
    for (CodeGenItem& item : items)
        for (CodeGenValue& value : item.values)
            VariantClear(&value.value);
}

void CvxwGenerateCodeTarget::Init(const GUID&, IUnknown*, IUnknown*, vxwCodeGenerationRecipe**) {}
void CvxwGenerateCodeTarget::Reset() {}
HRESULT CvxwGenerateCodeTarget::FillItemInfo(CvxwEData*) { return E_NOTIMPL; }
HRESULT CvxwGenerateCodeTarget::FillDataItemInfo(CvxwEData*, CvxwEBase*, bool) { return E_NOTIMPL; }
void CvxwGenerateCodeTarget::EnterElement(IUnknown*, const tq::wstring&, uint32_t) {}
void CvxwGenerateCodeTarget::CheckBlackBox() {}
void CvxwGenerateCodeTarget::CheckErrorState() {}
CvxwGenerateCodeTarget::ElementPhaseRange& CvxwGenerateCodeTarget::RangeOf(IUnknown* element, int32_t phase)
{
    return elementRanges[element][phase];
}
HRESULT CvxwGenerateCodeTarget::AddElementLink(IUnknown*, BSTR, LONG, BSTR, uint32_t) { return E_NOTIMPL; }
CvxwGenerateCodeTarget::CodeGenDataEntry* CvxwGenerateCodeTarget::FindDataEntry(IUnknown*) { return nullptr; }
STDMETHODIMP CvxwGenerateCodeTarget::GetOptions(IUnknown**) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::AddItem(BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::AddItemValue(BSTR, VARIANT*) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::AddItemLink(BSTR, LONG, BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::AddElementItemLink(IUnknown*, BSTR, LONG, BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::AddElementItemLink2(IUnknown*, BSTR, LONG, BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::AddDataReference(IUnknown*, BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::AddInputEntry(BSTR, BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::AddMarkedEntry(BSTR, BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::SetRecipeText1(BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::SetRecipeText2(BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::SetRecipeText3(BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::SetRecipeText4(BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::AddNamedPair(BSTR, BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::SetIncludeDataEntries(LONG) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::AddItemLinkForPhase(BSTR, LONG, ULONG, BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::AddElementItemLinkForPhase(IUnknown*, BSTR, LONG, ULONG, BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::AddElementItemLinkForPhase2(IUnknown*, BSTR, LONG, ULONG, BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::GetClusterInfo(ULONG*, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::SetDataLinkSource(IUnknown*, BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::RequestBlackBoxGeneration() { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::SetCurrentElement(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::ReportMsgInfo(IUnknown*, ULONG, const vxwMsgInfo*) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::Reserved4() { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::GetTask(IvxwTask**) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::SetOutputPath(BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwGenerateCodeTarget::GetOutputPath(BSTR*) { return E_NOTIMPL; }
