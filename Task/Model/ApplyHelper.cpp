// The apply helper: views' pending edits become one undoable change of their element. Every pair
// it opens (the task lock, the action transaction, the apply nesting count) is closed on every way
// out, also when a view or an element throws.
#include <Task/Model/ApplyHelper.h>

#include <initializer_list>
#include <memory>

#include <tqstream/tqstreamobj.h>
#include <tqstream/tqtypedstream.h>
#include <tqundo/tqaction.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Core/HostHelpers.h>
#include <Task/Core/Language.h>
#include <Task/Elements/EBaseInterfaces.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Styles/ApplyFeature.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

constexpr UINT kSetViewActionText = 122;
constexpr UINT kApplyCommandText = 543;
constexpr UINT kTextStateMessage = 603;
constexpr HRESULT kNothingApplied = 0x00040204;
constexpr DWORD kTextStateFlag = 4;
constexpr DWORD kSnapshotFlags = 6;
constexpr DWORD kReplayFlags = 5;
constexpr DWORD kApplyTimeout = 250;
constexpr DWORD kApplyExitReasons = 4;

using SetViewAction = CtqGenericActionPtr<CvxwApplyHelper, ActionSetViewInfo>;

bool Answers(IUnknown* object, REFIID iid)
{
    if (!object)
        return false;
    IUnknown* answered = nullptr;
    if (FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&answered))) || !answered)
        return false;
    answered->Release();
    return true;
}

bool IsToolOrSessionItem(IUnknown* element)
{
    return Answers(element, kvxwToolElementIid) || Answers(element, kvxwSessionItemElementIid);
}

template <class I>
CtqComPtr<I> Query(IUnknown* object)
{
    CtqComPtr<I> result;
    if (object)
        object->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(&result));
    return result;
}

// The task lock of an apply: no validation, no error reset, waiting for the engine, re-entry
// allowed.
bool EnterApplyLock(CvxwTask* task)
{
    return task->DoModifyEnter(false, false, kApplyTimeout, false, true, true, 0, false);
}

void RefreshViews(IUnknown* element)
{
    if (const CtqComPtr<IvxwElementViewRefresh> refresh = Query<IvxwElementViewRefresh>(element))
        refresh->RefreshElementViews();
}

tq::wstring ElementName(IUnknown* element)
{
    const CtqComPtr<IvxwTaskElement> named = Query<IvxwTaskElement>(element);
    if (!named)
        return tq::wstring();
    BSTR name = nullptr;
    named->GetElementName(&name);
    const tq::wstring text = vxwTaskDetail::BstrText(name);
    SysFreeString(name);
    return text;
}

// A record holding the element's persistent form now.
ActionSetViewInfo* TakeSnapshot(IUnknown* element)
{
    std::unique_ptr<ActionSetViewInfo> info(new ActionSetViewInfo(element));
    const CtqComPtr<IvxwEBase5> base = Query<IvxwEBase5>(element);
    if (!base || !info->stream)
        tq::ThrowHr(E_NOINTERFACE);
    CtqStreamBase::RewindAll(info->stream.get());
    CvxwOutStream out(info->stream.get(), nullptr, kSnapshotFlags);
    const HRESULT hr = base->Write(out);
    if (FAILED(hr))
        tq::ThrowHr(hr);
    return info.release();
}

void PushDone(CtqActionStack* stack, CtqAction* action)
{
    action->SetDoneFlag(true);
    stack->AddAction(action);
}

}  // namespace

CvxwApplyFeature* CvxwApplyFeature::FromViews(IUnknown* views) noexcept
{
    if (!views)
        return nullptr;
    for (const GUID* iid : {&kvxwBlockViewsIid, &kvxwToolViewsIid, &kvxwSessionItemViewsIid}) {
        IUnknown* answered = nullptr;
        if (FAILED(views->QueryInterface(*iid, reinterpret_cast<void**>(&answered))) || !answered)
            continue;
        void* feature = nullptr;
        const HRESULT hr = answered->QueryInterface(kvxwApplyFeatureIid, &feature);
        answered->Release();
        return SUCCEEDED(hr) ? static_cast<CvxwApplyFeature*>(feature) : nullptr;
    }
    return nullptr;
}

ActionSetViewInfo::ActionSetViewInfo(IUnknown* object) : element(object)
{
    stream.Attach(tqCreateMemoryStream(false));
}

ActionSetViewInfo::~ActionSetViewInfo() = default;

CvxwApplyFeature* CvxwApplyHelper::GetApplyFeature(IUnknown* views) noexcept
{
    return CvxwApplyFeature::FromViews(views);
}

HRESULT CvxwApplyHelper::EnableApply(IUnknown* element, IUnknown* views, bool enable, bool force)
{
    VXW_TRACE_LEVEL(2, u"Enter Enable Apply");
    CtqComPtr<IUnknown> heldViews(views);
    CvxwApplyFeature* feature = GetApplyFeature(views);
    if (!feature) {
        CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(element);
        if (!block && !element && m_Task->GetWorkAreaManager())
            block = m_Task->GetWorkAreaManager()->GetActiveBlock();
        if (block) {
            heldViews = block->GetViews();
            feature = GetApplyFeature(heldViews.get());
        }
    }
    if (!feature)
        return S_OK;
    if (!(m_Task->GetStateFlags() & kTextStateFlag) && !m_Task->IsModified())
        m_Task->SetModified();
    // During a hand-over the views stay dirty whatever they report; inside an apply only a forced
    // call changes the mark.
    if (m_Task->m_ApplyTest)
        feature->m_ApplyEnabled = 1;
    else if (m_Task->m_ViewUndoCounter.load() != 0)
        return S_OK;  // the views' own undo, or a redo, reports what it restored
    else if (m_Task->m_ApplyNestingCount == 0 || force)
        feature->m_ApplyEnabled = enable ? 1 : 0;
    return S_OK;
}

HRESULT CvxwApplyHelper::ApplyChanges(IUnknown* element, IUnknown* views, bool applyNow, bool markBlock)
{
    VXW_TRACE_LEVEL(2, u"Enter Apply Changes");
    const CtqComPtr<IUnknown> heldViews(views);
    CvxwApplyFeature* feature = GetApplyFeature(views);
    if (feature && !feature->m_ApplyEnabled) {
        VXW_TRACE_LEVEL(2, u"Apply Changes: View not dirty");
        return S_OK;
    }
    CvxwTaskLockScope lock(m_Task, [&] { return EnterApplyLock(m_Task); });
    if (!lock.Held()) {
        VXW_TRACE_LEVEL(1, u"Apply Changes cannot lock task");
        return vxwTaskDetail::kLockNotObtained;
    }
    if (feature && !feature->m_ApplyEnabled)
        return S_OK;
    lock.SetExitReasons(kApplyExitReasons);
    m_Task->ResetErrorState();

    bool applied = false;
    if (IsToolOrSessionItem(element)) {
        applied = ApplyElementChanges(element, feature, applyNow, nullptr);
    } else {
        const CtqComPtr<IvxwEBlockViews> blockViews = Query<IvxwEBlockViews>(views);
        applied = m_Task->DoValidateForApply(applyNow, element, blockViews.get(), nullptr) == S_OK;
        // Unused until the execution state of a block has a reader; the apply itself is done.
        (void)markBlock;
    }
    if (applied) {
        VXW_TRACE_LEVEL(2, u"Apply Changes complete successfully");
        return S_OK;
    }
    VXW_TRACE_LEVEL(2, u"Apply Changes did nothing");
    return S_FALSE;
}

HRESULT CvxwApplyHelper::DoSetView(IUnknown* element, IUnknown* views)
{
    const CtqComPtr<IUnknown> heldViews(views);
    if (IsToolOrSessionItem(element))
        return ApplyElementChanges(element, GetApplyFeature(views), true, nullptr) ? S_OK : S_FALSE;
    const CtqComPtr<IvxwEBlockViews> blockViews = Query<IvxwEBlockViews>(views);
    return m_Task->DoValidateForApply(true, element, blockViews.get(), nullptr);
}

HRESULT CvxwApplyHelper::PerformActionOnBase(IUnknown* element, IUnknown* action, bool callerHoldsLock)
{
    bool done = true;
    {
        CvxwTaskLockScope lock(m_Task, [&] { return !callerHoldsLock && EnterApplyLock(m_Task); });
        if (!callerHoldsLock && !lock.Held())
            return vxwTaskDetail::kLockNotObtained;
        lock.SetExitReasons(kApplyExitReasons);
        if (IsToolOrSessionItem(element))
            done = ApplyElementChanges(element, nullptr, false, action);
    }
    if (done) {
        VXW_TRACE_LEVEL(2, u"PerformActionOnBase complete successfully");
        return S_OK;
    }
    VXW_TRACE_LEVEL(2, u"PerformActionOnBase did nothing");
    return S_FALSE;
}

bool CvxwApplyHelper::ApplyElementChanges(IUnknown* element, CvxwApplyFeature* feature, bool applyNow,
                                          IUnknown* action)
{
    if (!element)
        return false;
    const CtqComPtr<IUnknown> held(element);
    if (applyNow && feature)
        feature->ApplyFeatureCall1();
    if (feature) {
        if (!feature->m_ApplyEnabled)
            return true;
        feature->m_ApplyEnabled = 0;
    }
    if ((m_Task->GetStateFlags() & kTextStateFlag) && !Answers(element, kvxwAppliesInTextStateIid)) {
        // The pending edits are dropped: the views show the element as it is.
        CtqComPtr<IUnknown> site;
        if (SUCCEEDED(m_Task->QueryServerSite(IID_IUnknown, reinterpret_cast<void**>(&site))) && site)
            vxwDisplayMessage(m_Task->GetTaskInterface(), kTextStateMessage, 64);
        RefreshViews(element);
        return true;
    }

    CvxwActionTransaction transaction(
        m_Task, tqFormatResourceString(g_ResourceModule, kApplyCommandText, ElementName(element).c_str()));
    CtqActionStack* stack = m_Task->GetCurrentActionStack();
    const tq::wstring description = tqLoadString(g_ResourceModule, kSetViewActionText);
    std::unique_ptr<ActionSetViewInfo> snapshot(TakeSnapshot(element));
    auto* before = new SetViewAction(description, nullptr, snapshot.get(), this, &CvxwApplyHelper::ActionSetView);
    snapshot.release();
    PushDone(stack, before);

    bool changed = true;
    if (feature) {
        HRESULT result = S_OK;
        {
            CvxwApplyNesting nesting(m_Task);
            result = feature->ApplyFeatureCall0();
        }
        if (result == kNothingApplied) {
            stack->MoveActionsFrom(before, nullptr);
            changed = false;
        }
    } else if (action) {
        const CtqComPtr<IvxwBaseAction> perform = Query<IvxwBaseAction>(action);
        const CtqComPtr<IvxwBase> base = Query<IvxwBase>(element);
        if (perform)
            perform->PerformAction(base.get());
    }
    if (changed) {
        snapshot.reset(TakeSnapshot(element));
        PushDone(stack, new SetViewAction(description, snapshot.get(), nullptr, this, &CvxwApplyHelper::ActionSetView));
        snapshot.release();
    }
    if (action)
        RefreshViews(element);
    transaction.Close();
    return true;
}

void CvxwApplyHelper::ActionSetView(ActionSetViewInfo& info)
{
    if (!info.element)
        return;
    m_Task->SetModified();
    const CtqComPtr<IvxwEBase5> base = Query<IvxwEBase5>(info.element.get());
    if (!base || !info.stream)
        return;
    CtqStreamBase::RewindAll(info.stream.get());
    CvxwInStream in(info.stream.get(), nullptr, kReplayFlags);
    base->Read(in);
}
