// The block parameter change action: the one call that changes a block's parameters (its views'
// apply or a block modifier) bracketed by a before and an after snapshot of the block, so that
// undo and redo restore the parameters and the very output data objects; then the engine is told
// and the users of the block's data are re-validated.
#include <algorithm>
#include <set>
#include <vector>

#include <tqstream/tqstreamobj.h>
#include <tqstream/tqtypedstream.h>
#include <Task/Core/HostHelpers.h>
#include <Task/Core/Language.h>
#include <Task/Data/EData.h>
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Styles/EBlockViews.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

using namespace vxwTaskDetail;

namespace {

constexpr UINT kParametersActionText = 122;
constexpr UINT kApplyCommandText = 543;
constexpr UINT kTextStateMessage = 603;
constexpr HRESULT kAppliedWithoutReExecute = 0x00040203;
constexpr HRESULT kNothingApplied = 0x00040204;
constexpr HRESULT kNotValidForRun = 0x00040205;
constexpr HRESULT kInTextState = static_cast<HRESULT>(0x80040117);
constexpr DWORD kTextStateFlag = 4;
constexpr DWORD kSnapshotFlags = 6;
constexpr DWORD kReplayFlags = 5;
// The change description the engine gets: a change the views describe, or the whole block.
constexpr DWORD kViewsChange = 1;
constexpr DWORD kWholeBlockChange = 0;

using ParametersAction = CtqGenericActionPtr<CvxwTask, ActionSetParametersInfo>;

// A snapshot of the block now: its current blocklet, its output structure and, unless the task
// is loading, its persistent form.
ActionSetParametersInfo* TakeSnapshot(CvxwEBlock* block, bool loading)
{
    auto* info = new ActionSetParametersInfo;
    info->block = block;
    info->blocklet = block->m_CurrentBlocklet;
    block->GetOutputDataUsers(*info->outputs);
    if (!loading && info->stream) {
        CvxwOutStream out(info->stream.get(), nullptr, kSnapshotFlags);
        const HRESULT hr = block->Write(out);
        if (FAILED(hr)) {
            delete info;
            tq::ThrowHr(hr);
        }
    }
    return info;
}

void PushDone(CtqActionStack* stack, CtqAction* action)
{
    action->SetDoneFlag(true);
    stack->AddAction(action);
}

}  // namespace

ActionSetParametersInfo::ActionSetParametersInfo() : outputs(new vxwOutputDataTree)
{
    stream.Attach(tqCreateMemoryStream(false));
    outputs->allData.reserve(10);
}

ActionSetParametersInfo::~ActionSetParametersInfo() = default;

HRESULT CvxwTask::DoValidateForApply(bool applyNow, IUnknown* element, IUnknown* views, IUnknown* modifier,
                                     bool ignoreTextState)
{
    CtqComPtr<CvxwEBlock> block;
    if (element)
        block = CvxwEBlock::FromUnknown(element);
    else if (m_WorkAreaManager)
        block = m_WorkAreaManager->GetActiveBlock();
    if (!block || block->IsDeleted() == S_OK)
        return S_OK;

    CtqComPtr<IUnknown> viewsHeld(views);
    if (!viewsHeld && !modifier)
        viewsHeld = block->GetViews();
    // The framework's views object answers its own interface before it delegates to the plug-in.
    CtqComPtr<IvxwEBlockViews4> ownViews;
    if (viewsHeld)
        viewsHeld->QueryInterface(tq::uuidof<IvxwEBlockViews4>(), reinterpret_cast<void**>(&ownViews));
    CvxwEBlockViews* blockViews = ownViews ? static_cast<CvxwEBlockViews*>(ownViews.get()) : nullptr;
    CvxwApplyFeature* feature = blockViews ? static_cast<CvxwApplyFeature*>(blockViews) : nullptr;

    CtqComPtr<IvxwBlockModifier> change;
    if (modifier)
        modifier->QueryInterface(tq::uuidof<IvxwBlockModifier>(), reinterpret_cast<void**>(&change));
    if (modifier && !change)
        return S_OK;

    if (!change) {
        if (applyNow) {
            m_ApplyTest = 1;
            bool handedOver = false;
            try {
                handedOver = block->ViewsApplyFeatureTest(blockViews);
            } catch (...) {
                m_ApplyTest = 0;
                throw;
            }
            m_ApplyTest = 0;
            if (!handedOver)
                return S_FALSE;
        }
        if (!feature || !feature->m_ApplyEnabled)
            return S_OK;
        feature->m_ApplyEnabled = 0;
    }

    const bool loading = m_Loading.load();
    if ((GetStateFlags() & kTextStateFlag) && !loading && !ignoreTextState) {
        CtqComPtr<IUnknown> site;
        if (SUCCEEDED(QueryServerSite(IID_IUnknown, reinterpret_cast<void**>(&site))) && site)
            vxwDisplayMessage(GetTaskInterface(), kTextStateMessage, 64);
        const CtqComPtr<CvxwUpdateHint> hint = vxwCreateUpdateHint().get();
        hint->SetExecutionState(4, nullptr, block->GetElementIdentity());
        DispatchUpdateHint(hint.get());
        return kInTextState;
    }

    HRESULT result = S_OK;
    {
        CvxwActionTransaction transaction(
            this, tqFormatResourceString(g_ResourceModule, kApplyCommandText, block->GetNameText().c_str()));
        // Released on every way out: a block left locked would keep the engine waiting for good.
        CvxwTransactionBlockLock mark(this, block.get());
        block->ResetExecutionStatus();
        if (!loading)
            ResetErrorState();

        CtqActionStack* stack = GetCurrentActionStack();
        ActionSetParametersInfo* before = TakeSnapshot(block.get(), loading);
        const std::vector<CtqComPtr<CvxwEData>> oldOutputs = before->outputs->allData;
        ParametersAction* beforeAction = new ParametersAction(tqLoadString(g_ResourceModule, kParametersActionText),
                                                              nullptr, before, this, &CvxwTask::ActionSetParameters);
        PushDone(stack, beforeAction);

        {
            CvxwApplyNesting nesting(this);
            if (change) {
                CtqComPtr<IvxwEBlock> blockElement;
                block->GetElementIdentity()->QueryInterface(tq::uuidof<IvxwEBlock>(), reinterpret_cast<void**>(&blockElement));
                result = change->ModifyBlock(blockElement ? static_cast<IUnknown*>(blockElement.get())
                                                          : block->GetElementIdentity());
            } else {
                result = block->ViewsApplyFeatureCall(blockViews);
            }
        }
        // A block that its change left unfit to run (its plug-in or a blocklet says so through
        // the in-use update, the block's run validation) is reported to the engine as a change
        // of the whole block, not as the change its views describe.
        if (block->UpdateInUseData() == kNotValidForRun)
            viewsHeld = nullptr;

        if (result == kNothingApplied) {
            stack->MoveActionsFrom(beforeAction, nullptr);
        } else {
            ActionSetParametersInfo* after = TakeSnapshot(block.get(), loading);
            const bool reExecute = result != kAppliedWithoutReExecute;
            before->reExecute = reExecute;
            after->reExecute = reExecute;
            PushDone(stack, new ParametersAction(tqLoadString(g_ResourceModule, kParametersActionText), after,
                                                 nullptr, this, &CvxwTask::ActionSetParameters));
        }

        // The data to re-validate: outputs the change took away, the data the block holds now
        // (what its plug-in made through its container), and the owners of the data that
        // accumulate over those.
        std::vector<CtqComPtr<CvxwEData>> revalidate;
        std::set<CtqComPtr<IUnknown>, vxwComPtrLess> users;
        vxwOutputDataTree now;
        block->GetOutputDataUsers(now);
        for (const CtqComPtr<CvxwEData>& data : oldOutputs)
            if (std::find(now.allData.begin(), now.allData.end(), data) == now.allData.end())
                revalidate.push_back(data);
        for (const CtqComPtr<CvxwEData>& data : now.allData) {
            if (!data || std::find(revalidate.begin(), revalidate.end(), data) != revalidate.end())
                continue;
            revalidate.push_back(data);
            std::vector<CvxwEData*> accumulating;
            for (CvxwEData* user : data->GetAccumulateRangeUsers())
                accumulating.push_back(user);
            for (CvxwEData* user : data->GetAccumulateDomainUsers())
                accumulating.push_back(user);
            for (CvxwEData* user : accumulating) {
                CvxwEBlock* owner = CvxwEData::GetTopLevelOwner(user);
                if (!owner)
                    owner = user->GetOwner();
                if (owner)
                    users.insert(CtqComPtr<IUnknown>(owner->GetElementIdentity()));
            }
        }
        if (!revalidate.empty() || !users.empty()) {
            for (const CtqComPtr<CvxwEData>& data : revalidate)
                AddInvalidDataConsumers(data.get());
            UpdateInvalidDataUsers(users, false);
        }

        NeedToExecute(block->GetElementIdentity(), viewsHeld ? kViewsChange : kWholeBlockChange,
                      result == kAppliedWithoutReExecute ? 1 : 0);
        transaction.Close();
    }

    const CtqComPtr<CvxwUpdateHint> hint = vxwCreateUpdateHint().get();
    hint->m_Changed = true;
    hint->m_BlockUnlocked = true;
    hint->m_UnlockedBlock = block->GetElementIdentity();
    SendUpdateHint(hint.get());
    return S_OK;
}

void CvxwTask::ActionSetParameters(ActionSetParametersInfo& info)
{
    SetModified();
    CvxwEBlock* block = info.block.get();
    if (!block)
        return;
    CvxwTransactionBlockLock mark(this, block);
    InternalMakeCurrentBlock(block);
    if (info.stream) {
        // A snapshot taken while loading holds nothing to read.
        ULONGLONG size = 0;
        info.stream->Seek(0, STREAM_SEEK_END, &size);
        CtqStreamBase::RewindAll(info.stream.get());
        vxwOutputDataTree outputs = *info.outputs;
        block->TransferOutputData(outputs);
        if (size > 0) {
            CvxwInStream in(info.stream.get(), nullptr, kReplayFlags);
            block->Read(in);
        }
    }
    NeedToExecute(block->GetElementIdentity(), kWholeBlockChange, info.reExecute ? 0 : 1);
}
