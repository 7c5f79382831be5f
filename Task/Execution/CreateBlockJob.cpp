/*
 * Builds one block of a given type and hands it back. The block object comes first because the
 * plug-in is created against it; Init then joins the two, and a container is bound before the
 * plug-in's block is forwarded. A failure on the way yields a null block, not an exception.
 */
#include <Task/Execution/CreateBlockJob.h>

#include <tq/hresult.h>

#include <Task/Elements/BlockContainer.h>
#include <Task/Elements/EBlock.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

// A null work area is accepted and gives the base job a null task.
CvxwTaskCreateBlockJob::CvxwTaskCreateBlockJob(CvxwEBlockInfo* blockType, CvxwWorkArea* workArea,
                                               const tq::wstring& creationArgument)
    : CvxwTaskJob(workArea ? workArea->m_Task : nullptr),
      m_BlockType(blockType),
      m_WorkArea(workArea),
      m_CreationArgument(creationArgument)
{
}

void CvxwTaskCreateBlockJob::PerformJob()
{
    try {
        if (!m_BlockType)
            tq::ThrowHr(E_INVALIDARG);
        const tq::wstring name = m_BlockType->m_Name;
        m_Block.Attach(tqCreateObject<CvxwEBlock>());
        IUnknown* plugin = nullptr;
        const HRESULT made =
            static_cast<IvxwBlockInfo*>(m_BlockType)->CreateNew(m_Block->GetUnknown(), &plugin, m_CreationArgument.c_str());
        // Success with a null plug-in becomes E_FAIL, so Init always gets a plug-in.
        if (FAILED(made) || !plugin)
            tq::ThrowHr(FAILED(made) ? made : E_FAIL);
        m_Block->Init(plugin, m_BlockType, m_Task, m_WorkArea, name);

        CtqComPtr<CTQComObject<CvxwBlockContainer>> container;
        container.Attach(tqCreateObject<CvxwBlockContainer>());
        container->Bind(m_Block.get(), m_Task);
        m_Block->SetContainer(static_cast<IvxwContainer*>(container.get()));
        const HRESULT initialised = m_Block->ForwardPluginBlock();
        // Stored before the throw, since the handler below drops the code.
        m_Result = static_cast<uint32_t>(initialised);
        tq::ThrowIfFailed(initialised);
    } catch (HRESULT) {
        VXW_FAILURE(u"Failure creating a block.");
        m_Block = nullptr;
    } catch (...) {
        VXW_FAILURE(u"Crash creating a block.");
        m_Block = nullptr;
    }
}

CtqComPtr<CTQComObject<CvxwEBlock>> vxwRunCreateBlockJob(CvxwEBlockInfo* type, CvxwWorkArea* workArea)
{
    CvxwTaskCreateBlockJob job(type, workArea);
    job.PerformJob();
    // Moves the job's reference out to the caller; null after a failure.
    return std::move(job.m_Block);
}
