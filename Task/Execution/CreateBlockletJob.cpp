/*
 * Builds one blocklet in a fixed order: the type is checked, the outer object made, the type's
 * plug-in object created inside it, and then the container, the owner block and the in-use data
 * follow. PerformJob leaves its outcome in the job's fields, and the free function runs the same
 * job on the calling thread. A failing step throws an HRESULT, whose handler clears m_Blocklet, so
 * a caller finds either an attached blocklet or null.
 */
#include <Task/Execution/CreateBlockletJob.h>

#include <oleauto.h>
#include <tq/hresult.h>

#include <Task/Core/Timer.h>
#include <Task/Elements/BlockletContainer.h>
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EBlockletInfo.h>
#include <Utility/vxwDiagnostics.h>

CvxwTaskCreateBlockletJob::CvxwTaskCreateBlockletJob(CvxwEBaseInfo* blockletType, CvxwEBlock* ownerBlock,
                                                     const tq::wstring& creationArgument)
    : CvxwTaskJob(ownerBlock ? ownerBlock->m_Task : nullptr),
      m_BlockletType(blockletType),
      m_OwnerBlock(ownerBlock),
      m_CreationArgument(creationArgument)
{
}

void CvxwTaskCreateBlockletJob::PerformJob()
{
    try {
        // The cast gives null for a null type as well as for a type of another kind, so one test
        // covers both.
        auto* info = dynamic_cast<CvxwEBlockletInfo*>(m_BlockletType);
        if (!info || !m_OwnerBlock)
            tq::ThrowHr(E_INVALIDARG);
        const tq::wstring name = info->m_Name;
        // Dropped from the manager at the end: one timer per blocklet ever made would grow it for
        // the whole session.
        const CvxwScopedTimer timer(u"Creating Block - " + name, 0);
        m_Blocklet.Attach(tqCreateObject<CvxwEBlocklet>());
        IUnknown* plugin = nullptr;
        const HRESULT made = static_cast<IvxwBlockletInfo*>(info)->CreateNew(m_Blocklet->GetUnknown(), &plugin,
                                                                             m_CreationArgument.c_str());
        // A type that reports success but hands back no object counts as E_FAIL.
        if (FAILED(made) || !plugin)
            tq::ThrowHr(FAILED(made) ? made : E_FAIL);
        m_Blocklet->Init(plugin, info, m_Task, name);

        CtqComPtr<CTQComObject<CvxwBlockletContainer>> container;
        container.Attach(tqCreateObject<CvxwBlockletContainer>());
        container->Bind(m_Blocklet.get(), m_Task);
        container->SetOwningBlock(m_OwnerBlock);
        CtqComPtr<IvxwContainer> creation;
        tq::ThrowIfFailed(container->GetUnknown()->QueryInterface(IID_IvxwContainer, reinterpret_cast<void**>(&creation)));
        tq::ThrowIfFailed(m_Blocklet->SetContainer(creation.get()));
        CtqComPtr<IvxwEBlock> owner;
        m_OwnerBlock->GetElementIdentity()->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(&owner));
        const HRESULT attached = m_Blocklet->SetBlock(owner.get());
        // Stored before the throw, so that the failing code outlives the dropped blocklet and
        // CreateBlocklet can return it.
        m_Result = static_cast<uint32_t>(attached);
        tq::ThrowIfFailed(attached);
        // Not while the task is being saved or loaded.
        if (!m_Task || m_Task->IsStreaming() != S_OK)
            m_Blocklet->UpdateInUseData();
    } catch (HRESULT) {
        m_Blocklet = nullptr;
    } catch (...) {
        VXW_FAILURE(u"Crash creating a block.");
        m_Blocklet = nullptr;
    }
}

CtqComPtr<CTQComObject<CvxwEBlocklet>> vxwRunCreateBlockletJob(CvxwEBlock* block, CvxwEBaseInfo* type)
{
    CvxwTaskCreateBlockletJob job(type, block);
    job.PerformJob();
    return std::move(job.m_Blocklet);
}
