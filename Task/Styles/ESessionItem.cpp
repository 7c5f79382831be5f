// The framework session item: binding, the forwarding by version, the element operations, the
// persistence of the instance identity, the XML form, the views list and the last release.
#include <Task/Styles/ESessionItem.h>

#include <new>

#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Model/Task.h>
#include <Task/Plugins/ESessionItemInfo.h>
#include <Task/Plugins/PackageInfo.h>
#include <Task/Styles/ESessionItemViews.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>

// Success does not mean that there is a package: a null info, an info without a package and a
// package that refuses the interface all give S_OK with *out null. Callers must test the pointer;
// only a null out is an error.
HRESULT vxwGetTypePackageInfo(CvxwEBaseInfo* info, IvxwPackageInfo** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!info)
        return S_OK;
    // The package map is the plug-in manager's, made when there is none yet.
    if (CvxwPackageInfo* package = info->GetPackage())
        static_cast<IvxwPackageInfo*>(package)->QueryInterface(tq::uuidof<IvxwPackageInfo>(), reinterpret_cast<void**>(out));
    return S_OK;
}

// Answered by the framework's session items only; in no plug-in header.
const IID CvxwESessionItem::kSelfIid = {0x7D3E5A90, 0x2C41, 0x4B8F, {0x9A, 0x17, 0x5E, 0x60, 0xC2, 0x3B, 0x81, 0xD4}};

// Hands out the class pointer itself, not an interface pointer, so the reference behind it has to
// be counted on the item's identity. FromUnknown is the counterpart that takes this reference
// over.
HRESULT CvxwESessionItem::AnswerSelf(void* self, REFIID, void** out, DWORD_PTR)
{
    auto* item = static_cast<CvxwESessionItem*>(self);
    item->GetUnknown()->AddRef();
    *out = item;
    return S_OK;
}

// The pointer handed out leads into a member of the item, which has no life of its own. The
// reference is therefore counted on the item, and the entry stays valid as long as that reference
// is held.
HRESULT CvxwESessionItem::AnswerCodeGeneration(void* self, REFIID, void** out, DWORD_PTR)
{
    auto* item = static_cast<CvxwESessionItem*>(self);
    item->GetUnknown()->AddRef();
    *out = static_cast<IvxwCodeGenerationItem*>(&item->m_CodeGenerationEntry);
    return S_OK;
}

HRESULT CvxwESessionItem::AnswerRunNotification(void* self, REFIID, void** out, DWORD_PTR)
{
    auto* item = static_cast<CvxwESessionItem*>(self);
    item->GetUnknown()->AddRef();
    *out = static_cast<IvxwRunNotificationItem*>(&item->m_RunNotificationEntry);
    return S_OK;
}

// Gets from any COM pointer back to the implementing class. The cast from void* is exact because
// AnswerSelf stored a CvxwESessionItem*, and Attach adopts the reference counted there, so no
// further AddRef may follow. A null object, or one that does not answer the private IID, gives an
// empty pointer.
CtqComPtr<CvxwESessionItem> CvxwESessionItem::FromUnknown(IUnknown* object) noexcept
{
    CtqComPtr<CvxwESessionItem> item;
    void* self = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(kSelfIid, &self)) && self)
        item.Attach(static_cast<CvxwESessionItem*>(self));
    return item;
}

// The query's result is dropped on purpose: an empty pointer is the answer for a version that the
// plug-in does not offer, and also for an item with no plug-in object. The returned pointer is
// counted, so the interface stays valid for the whole forwarded call.
template <class I>
CtqComPtr<I> CvxwESessionItem::PluginVersion() const
{
    CtqComPtr<I> out;
    if (m_PluginObject)
        m_PluginObject->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(&out));
    return out;
}

CvxwESessionItem::CvxwESessionItem() = default;

// The views hold the item, not the reverse: only the list's storage goes.
CvxwESessionItem::~CvxwESessionItem() = default;

// Must succeed before the forwarding methods are of use. It reports a refusal by throwing, so the
// caller needs a handler and still has to release the item afterwards.
void CvxwESessionItem::Init(IUnknown* pluginObject, CvxwESessionItemInfo* info, CvxwWorkArea* workArea, CvxwTask* task)
{
    m_WorkArea = workArea;
    // A fresh identity for a new item. Read replaces it with the stored one when the stream has
    // the core chunk.
    CoCreateGuid(&m_ID);
    RegisterLiveObject();
    // The object is the element's from here on (given back in FinalRelease), also when refused;
    // one without IvxwBase is refused by the base.
    InitBase(pluginObject, info, task, tq::wstring());
    m_PlugInItem = vxwAggregatedInterface<IvxwSessionItem>(pluginObject);
    // IvxwSessionItem is the one version that is required here. Since the pointer is still null
    // when this throws, OnLastRelease does not call Shutdown on a plug-in object that was refused.
    if (!m_PlugInItem)
        tq::ThrowHr(E_NOINTERFACE);
    // Versions 4 to 6 are optional: a null pointer is normal, and each method that uses one has
    // its own answer for that case.
    m_PlugInItem4 = vxwAggregatedInterface<IvxwSessionItem4>(pluginObject);
    m_PlugInItem5 = vxwAggregatedInterface<IvxwSessionItem5>(pluginObject);
    m_PlugInItem6 = vxwAggregatedInterface<IvxwSessionItem6>(pluginObject);
}

void CvxwESessionItem::OnLastRelease() noexcept
{
    // Run once for the element's life with its count held at 1: a plug-in that keeps a reference
    // from its Shutdown keeps the element, and the next last release finds it shut down.
    if (!m_ShutDown.load(std::memory_order_acquire) && m_PlugInItem)
        Shutdown();
}

// The interface pointers are cleared before the base gives the plug-in object back, so a call
// arriving during the base's clean-up gets the fallback answer instead of reaching into an object
// that may be gone.
void CvxwESessionItem::FinalRelease()
{
    m_PlugInItem = nullptr;
    m_PlugInItem4 = nullptr;
    m_PlugInItem5 = nullptr;
    m_PlugInItem6 = nullptr;
    CvxwEBase::FinalRelease();
}

// ---------------------------------------------------------------------------------------------
// The element base's class-specific slots

STDMETHODIMP CvxwESessionItem::GetWorkArea(CtqComPtr<IUnknown>& workArea)
{
    // The item's own work area wins; without one the task's active work area stands in. With
    // neither the pointer comes back empty, still with S_OK.
    if (m_WorkArea)
        workArea = m_WorkArea->GetUnknown();
    else
        workArea = m_Task ? m_Task->GetActiveWorkArea() : CtqComPtr<IUnknown>();
    return S_OK;
}

// Unlike GetWorkArea this has no fallback to the active work area, so an empty pointer tells the
// caller that the item is not tied to one.
STDMETHODIMP CvxwESessionItem::GetOwnWorkArea(CtqComPtr<IUnknown>& workArea)
{
    workArea = m_WorkArea ? m_WorkArea->GetUnknown() : nullptr;
    return S_OK;
}

// Reads in the order in which Write stores: the base's data, then the core chunk. Exceptions end
// here as E_FAIL, so none crosses the COM boundary.
STDMETHODIMP CvxwESessionItem::Read(CvxwInStream& in)
{
    try {
        if (FAILED(CvxwEBase::Read(in)))
            return E_FAIL;
        {
            // A stream without this chunk is no error: the item then keeps the identity it already
            // has. The inner block ends the chunk's scope before any view is notified.
            CvxwInChunk core(in, kvxwSessionItemCoreChunk);
            if (core)
                tqReadGuid(core.In(), m_ID);
        }
        // Views are told only when a snapshot is restored; an ordinary load skips this.
        if (in.GetFlags() & kvxwStreamSnapshot) {
            // The views hear of the restore without the lock: a view may call back into the item.
            std::vector<CtqComPtr<IvxwSessionItemView>> views;
            {
                CtqSingleLock lock(m_ViewsLock);
                // The loop below runs over this copy, so a view that calls RemoveView from its
                // Notify changes m_Views without disturbing the iteration.
                views.assign(m_Views.begin(), m_Views.end());
            }
            for (const auto& view : views)
                if (view)
                    view->Notify(4);
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

STDMETHODIMP CvxwESessionItem::Write(CvxwOutStream& out)
{
    try {
        if (FAILED(CvxwEBase::Write(out)))
            return E_FAIL;
        CvxwOutChunk core(out, kvxwSessionItemCoreChunk);
        tqWriteGuid(core.Out(), m_ID);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

STDMETHODIMP CvxwESessionItem::GetPluginDataChunkName(tq::wstring& name, bool inlineMode)
{
    // Outside inline mode the plug-in's data have a chunk of their own.
    name = inlineMode ? tq::wstring() : tq::wstring(kvxwPluginDataChunk);
    return S_OK;
}

STDMETHODIMP CvxwESessionItem::GetTypeName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = SysAllocString(u"SessionItem");
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IvxwBase and IvxwSessionItem: the same on both chains, passed on unchanged

STDMETHODIMP CvxwESessionItem::SetContainer(IvxwContainer* container)
{
    // The answer for the required interface, used by all forwards of this section: the plug-in's
    // result goes back unchanged, and E_UNEXPECTED means that there is no plug-in interface, as
    // after a refused Init or once FinalRelease has begun.
    return m_PlugInItem ? m_PlugInItem->SetContainer(container) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItem::Serialize(ItqStream* stream, ULONG flags)
{
    return m_PlugInItem ? m_PlugInItem->Serialize(stream, flags) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItem::PostLoadFromStorage(ItqStream* stream)
{
    return m_PlugInItem ? m_PlugInItem->PostLoadFromStorage(stream) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItem::PostCommitToStorage(void* storage)
{
    return m_PlugInItem ? m_PlugInItem->PostCommitToStorage(storage) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItem::InitSessionItem(IUnknown* context)
{
    return m_PlugInItem ? m_PlugInItem->InitSessionItem(context) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItem::Shutdown()
{
    // Set before the plug-in is called, so that a last release caused by its Shutdown does not
    // start a second one. The flag is tested in OnLastRelease only: a repeated direct call of this
    // method does reach the plug-in again.
    m_ShutDown.store(1, std::memory_order_release);
    return m_PlugInItem ? m_PlugInItem->Shutdown() : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItem::MatchesContext(IUnknown* context)
{
    return m_PlugInItem ? m_PlugInItem->MatchesContext(context) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItem::NotifyPreExecuteQuery(ULONG reasons)
{
    return m_PlugInItem ? m_PlugInItem->NotifyPreExecuteQuery(reasons) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItem::NotifyPreExecuteBlock(ULONG reasons, IUnknown* block)
{
    return m_PlugInItem ? m_PlugInItem->NotifyPreExecuteBlock(reasons, block) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItem::NotifyPreExecute(ULONG reasons)
{
    return m_PlugInItem ? m_PlugInItem->NotifyPreExecute(reasons) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItem::NotifyExecutePass(ULONG reasons)
{
    return m_PlugInItem ? m_PlugInItem->NotifyExecutePass(reasons) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItem::NotifyExecuteReserved(ULONG value)
{
    return m_PlugInItem ? m_PlugInItem->NotifyExecuteReserved(value) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItem::GetCodeGenerationText(const GUID* engine, ULONG reserved, BSTR* text)
{
    return m_PlugInItem ? m_PlugInItem->GetCodeGenerationText(engine, reserved, text) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItem::BeginCodeGeneration(const GUID* engine, IUnknown* target)
{
    return m_PlugInItem ? m_PlugInItem->BeginCodeGeneration(engine, target) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItem::EndCodeGeneration(const GUID* engine, IUnknown* target)
{
    return m_PlugInItem ? m_PlugInItem->EndCodeGeneration(engine, target) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItem::IsNonPersistent()
{
    return m_PlugInItem ? m_PlugInItem->IsNonPersistent() : E_UNEXPECTED;
}

// ---------------------------------------------------------------------------------------------
// IvxwESessionItem, IvxwESessionItem2

STDMETHODIMP CvxwESessionItem::GetTypeID(GUID* type)
{
    // Without type information the caller gets GUID_NULL together with E_UNEXPECTED, so the output
    // is defined even for a caller like WriteXml that ignores the result.
    if (!type)
        return E_POINTER;
    if (!m_Info) {
        *type = GUID_NULL;
        return E_UNEXPECTED;
    }
    return static_cast<IvxwBaseInfo*>(m_Info)->GetType(type);
}

STDMETHODIMP CvxwESessionItem::GetTask(IvxwTask** task)
{
    return GetTaskInterface(task);
}

STDMETHODIMP CvxwESessionItem::GetPackageInfo(IvxwPackageInfo** info)
{
    return vxwGetTypePackageInfo(m_Info, info);
}

// Builds a view in a fixed order: the views object and its container, the plug-in's inner object,
// the binding, and last the entry in the views list. A view that fails on the way is never listed,
// and *view stays null.
STDMETHODIMP CvxwESessionItem::GetView(ULONG_PTR request, IvxwESessionItemView** view)
{
    if (!view)
        return E_POINTER;
    *view = nullptr;
    try {
        // Attach adopts the reference from creation, so each early return and each exception
        // releases both objects without further code.
        CtqComPtr<CTQComObject<CvxwESessionItemViews>> views;
        views.Attach(tqCreateObject<CvxwESessionItemViews>());
        CtqComPtr<CTQComObject<CvxwSessionItemViewsContainer>> container;
        container.Attach(tqCreateObject<CvxwSessionItemViewsContainer>());
        // The container has to be ready before CreateViews, because the plug-in receives it there
        // and may use it during the call.
        container->Init(m_Task, this, views);

        // The plug-in's view is made aggregated in the views object.
        IUnknown* inner = nullptr;
        // Goes through the item's own method, which also covers plug-ins without version 4: they
        // give S_FALSE and a null inner. That passes the FAILED test, is caught by the test for
        // inner, and leaves this method as E_FAIL.
        const HRESULT hr = CreateViews(request, container->GetUnknown(), views->GetUnknown(), &inner);
        if (FAILED(hr) || !inner) {
            // The condition is false only when the call reported success without delivering an
            // object; a plain failure code does not trigger the report.
            VXW_ASSERT_EXPR(u"inner", FAILED(hr) || inner, u"Failed to create the views for the session item.");
            // A container the plug-in kept from the failed call reaches nothing.
            container->Detach();
            // A plug-in may fail and still have set the pointer; that reference has to be given
            // back here.
            if (inner)
                inner->Release();
            return FAILED(hr) ? hr : E_FAIL;
        }
        // Bound before it is listed, so that a Notify from Read cannot meet a view that has no
        // inner object yet.
        views->Bind(inner, container, this, m_Task);
        AddView(static_cast<IvxwSessionItemView*>(views.get()));
        *view = static_cast<IvxwESessionItemView*>(views.get());
        (*view)->AddRef();
        // Returns the plug-in's own success code, so a caller should test with SUCCEEDED: S_FALSE
        // with an inner object still delivers a view.
        return hr;
    } catch (HRESULT hr) {
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP CvxwESessionItem::GetWorkArea(IvxwWorkArea** area)
{
    if (!area)
        return E_POINTER;
    *area = nullptr;
    // Only the item's own work area is reported. An item without one gives S_OK and null, so the
    // pointer must be tested.
    if (m_WorkArea)
        m_WorkArea->GetUnknown()->QueryInterface(tq::uuidof<IvxwWorkArea>(), reinterpret_cast<void**>(area));
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IvxwSessionItem2 to IvxwSessionItem6: versions 2 and 3 are asked for at each call, 4 to 6 were
// taken at Init.

STDMETHODIMP CvxwESessionItem::GenerateCode(IvxwEBlock** blocks, ULONG count)
{
    // A plug-in without this version has nothing to contribute, which counts as success, in
    // contrast to the E_UNEXPECTED of the required interface.
    const CtqComPtr<IvxwSessionItem2> own = PluginVersion<IvxwSessionItem2>();
    return own ? own->GenerateCode(blocks, count) : S_OK;
}

STDMETHODIMP CvxwESessionItem::NotifyClustersRebuilt()
{
    const CtqComPtr<IvxwSessionItem3> own = PluginVersion<IvxwSessionItem3>();
    return own ? own->NotifyClustersRebuilt() : S_OK;
}

STDMETHODIMP CvxwESessionItem::GenerateCodePhase(ULONG phase, const GUID* engine, IUnknown* target)
{
    const CtqComPtr<IvxwSessionItem3> own = PluginVersion<IvxwSessionItem3>();
    return own ? own->GenerateCodePhase(phase, engine, target) : S_OK;
}

STDMETHODIMP CvxwESessionItem::CreateViews(ULONG_PTR request, IUnknown* container, IUnknown* outer, IUnknown** inner)
{
    if (m_PlugInItem4)
        return m_PlugInItem4->CreateViews(request, container, outer, inner);
    // S_FALSE is a success code, so the output is cleared to let the caller see that no view was
    // made.
    if (inner)
        *inner = nullptr;
    return S_FALSE;
}

STDMETHODIMP CvxwESessionItem::GetPopupMenuContributor(IUnknown* subject, IUnknown** contributor)
{
    if (m_PlugInItem4)
        return m_PlugInItem4->GetPopupMenuContributor(subject, contributor);
    if (contributor)
        *contributor = nullptr;
    return S_FALSE;
}

STDMETHODIMP CvxwESessionItem::NotifyAddRemove(ULONG what)
{
    // Here the plug-in's result does reach the caller, unlike in the version 5 notifications
    // below.
    return m_PlugInItem4 ? m_PlugInItem4->NotifyAddRemove(what) : S_OK;
}

STDMETHODIMP CvxwESessionItem::NotifyExecutionStarting(ULONG reasons)
{
    // The version 5 calls are pure notifications: the plug-in's result is dropped, and its failure
    // is not visible to the caller.
    if (m_PlugInItem5)
        m_PlugInItem5->NotifyExecutionStarting(reasons);
    return S_OK;
}

STDMETHODIMP CvxwESessionItem::Reserved26()
{
    if (m_PlugInItem5)
        m_PlugInItem5->Reserved26();
    return S_OK;
}

STDMETHODIMP CvxwESessionItem::Reserved27()
{
    if (m_PlugInItem5)
        m_PlugInItem5->Reserved27();
    return S_OK;
}

STDMETHODIMP CvxwESessionItem::NotifyExecutionStopped(ULONG reasons)
{
    if (m_PlugInItem5)
        m_PlugInItem5->NotifyExecutionStopped(reasons);
    return S_OK;
}

STDMETHODIMP CvxwESessionItem::ReuseOnLoad()
{
    return m_PlugInItem6 ? m_PlugInItem6->ReuseOnLoad() : S_OK;
}

// ---------------------------------------------------------------------------------------------
// IvxwBase2 to IvxwBase4: asked for at each call, since what an aggregated object offers is its
// own affair.

STDMETHODIMP CvxwESessionItem::PostLoadFromStorage2(ULONG pass, ItqStream* stream, ULONG flags)
{
    // A plug-in with IvxwBase2 sees every pass with its flags. For the others pass 0 becomes the
    // older call, without the flags, and pass 1 or later returns S_OK without reaching the
    // plug-in.
    if (const CtqComPtr<IvxwBase2> own = PluginVersion<IvxwBase2>())
        return own->PostLoadFromStorage2(pass, stream, flags);
    // A plug-in without the pass-aware version only knows the first pass.
    return pass == 0 ? PostLoadFromStorage(stream) : S_OK;
}

STDMETHODIMP CvxwESessionItem::PostCommitToStorage(void* storage, ULONG value)
{
    if (const CtqComPtr<IvxwBase2> own = PluginVersion<IvxwBase2>())
        return own->PostCommitToStorage(storage, value);
    // The older version has no place for the value, so it is dropped and the one-argument overload
    // forwards the rest.
    return PostCommitToStorage(storage);
}

STDMETHODIMP CvxwESessionItem::GetListCopy(IvxwEProgrammaticParameter*** parameters, ULONG* count)
{
    // The qualification is needed: an unqualified call would resolve to this same method and
    // recurse without end.
    return CvxwEBase::GetListCopy(parameters, count);
}

STDMETHODIMP CvxwESessionItem::NotifyPluginBase3()
{
    if (const CtqComPtr<IvxwBase3> own = PluginVersion<IvxwBase3>())
        own->NotifyPluginBase3();
    return S_OK;
}

STDMETHODIMP CvxwESessionItem::GetPluginXml(BSTR* xml)
{
    return GetPluginObjectXml(xml);
}

STDMETHODIMP CvxwESessionItem::PassToPluginXml(ULONG_PTR value, ULONG second)
{
    PassToPluginObjectXml(value, second);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The XML form and the views list

void CvxwESessionItem::WriteXml(tq::wstring& out)
{
    // Preset because the result of GetTypeID is not checked; an item without type information is
    // written with the null GUID.
    GUID type = GUID_NULL;
    GetTypeID(&type);
    out += u"<SessionItem>\n";
    out += u"<Type>" + tqStringFromGuid(type) + u"</Type>\n";
    out += u"<ID>" + tqStringFromGuid(m_ID) + u"</ID>\n";
    // The plug-in's part is optional: a failure, a null or an empty string leaves just the type
    // and the identity in the element.
    BSTR xml = nullptr;
    if (SUCCEEDED(GetPluginXml(&xml)) && xml && SysStringLen(xml) > 0)
        out += tq::wstring(xml, SysStringLen(xml));
    // Runs on every path, since SysFreeString accepts null.
    SysFreeString(xml);
    out += u"</SessionItem>\n";
}

// Duplicates are not looked for: a view added twice is listed twice, and RemoveView takes out one
// entry per call.
void CvxwESessionItem::AddView(IvxwSessionItemView* view)
{
    if (!view)
        return;
    CtqSingleLock lock(m_ViewsLock);
    m_Views.push_back(view);
}

// Compares addresses, so it needs the same IvxwSessionItemView pointer that was given to AddView.
// A view that is not listed is ignored.
void CvxwESessionItem::RemoveView(IvxwSessionItemView* view)
{
    CtqSingleLock lock(m_ViewsLock);
    for (auto it = m_Views.begin(); it != m_Views.end(); ++it) {
        if (*it == view) {
            m_Views.erase(it);
            // Leaves at once because the erase has invalidated the iterator.
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The engine's entries, answered from the element's own operations

STDMETHODIMP CvxwESessionItem::CodeGenerationEntry::GetCodePath(const GUID* engine, ULONG reserved, BSTR* path)
{
    // The entries call the item's methods, not the plug-in, so the fallbacks for absent versions
    // hold for the engine as well.
    return m_Owner->GetCodeGenerationText(engine, reserved, path);
}

STDMETHODIMP CvxwESessionItem::CodeGenerationEntry::BeginCodeGeneration(const GUID* engine, IUnknown* target)
{
    return m_Owner->BeginCodeGeneration(engine, target);
}

STDMETHODIMP CvxwESessionItem::CodeGenerationEntry::EndCodeGeneration(const GUID* engine, IUnknown* target)
{
    return m_Owner->EndCodeGeneration(engine, target);
}

STDMETHODIMP CvxwESessionItem::CodeGenerationEntry::GenerateCode(ULONG phase, const GUID* engine, IUnknown* target)
{
    // The names cross over here: the engine's GenerateCode is the item's GenerateCodePhase from
    // version 3, while the item's GenerateCode from version 2 serves OrderBlocksForCodeGeneration
    // below.
    return m_Owner->GenerateCodePhase(phase, engine, target);
}

STDMETHODIMP CvxwESessionItem::CodeGenerationEntry::OrderBlocksForCodeGeneration(IvxwEBlock** blocks, ULONG count)
{
    return m_Owner->GenerateCode(blocks, count);
}

STDMETHODIMP CvxwESessionItem::RunNotificationEntry::NotifyPreExecuteQuery(ULONG reasons)
{
    return m_Owner->NotifyPreExecuteQuery(reasons);
}

STDMETHODIMP CvxwESessionItem::RunNotificationEntry::NotifyBlockPreExecuteQuery(ULONG reasons, IUnknown* block)
{
    return m_Owner->NotifyPreExecuteBlock(reasons, block);
}

STDMETHODIMP CvxwESessionItem::RunNotificationEntry::NotifyPreExecute(ULONG reasons)
{
    return m_Owner->NotifyPreExecute(reasons);
}

STDMETHODIMP CvxwESessionItem::RunNotificationEntry::NotifyExecutePass(ULONG reasons)
{
    return m_Owner->NotifyExecutePass(reasons);
}

STDMETHODIMP CvxwESessionItem::RunNotificationEntry::NotifyExecutionStarting(ULONG reasons)
{
    // The starting and stopped notifications answer S_OK whatever the plug-in returns, whereas the
    // pre-execute and pass notifications above return its result.
    return m_Owner->NotifyExecutionStarting(reasons);
}

STDMETHODIMP CvxwESessionItem::RunNotificationEntry::NotifyExecutionStopped(ULONG reasons)
{
    return m_Owner->NotifyExecutionStopped(reasons);
}

STDMETHODIMP CvxwESessionItem::RunNotificationEntry::NotifyLoopComplete(ULONG)
{
    // Session items hear of runs, not of the iterations of a cluster.
    return S_OK;
}
