#include <Task/Execution/CreateBlockJob.h>

#include <tq/hresult.h>

#include <Task/Elements/BlockContainer.h>
#include <Task/Elements/EBlock.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

CtqComPtr<CTQComObject<CvxwEBlock>> vxwRunCreateBlockJob(CvxwEBlockInfo* type, CvxwWorkArea* workArea)
{
    CtqComPtr<CTQComObject<CvxwEBlock>> block;
    try {
        if (!type)
            tq::ThrowHr(E_INVALIDARG);
        block.Attach(tqCreateObject<CvxwEBlock>());
        IUnknown* plugin = nullptr;
        const HRESULT made = static_cast<IvxwBlockInfo*>(type)->CreateNew(block->GetUnknown(), &plugin, u"");
        if (FAILED(made) || !plugin)
            tq::ThrowHr(FAILED(made) ? made : E_FAIL);
        CvxwTask* task = workArea ? workArea->m_Task : nullptr;
        block->Init(plugin, type, task, workArea, type->m_Name);

        CtqComPtr<CTQComObject<CvxwBlockContainer>> container;
        container.Attach(tqCreateObject<CvxwBlockContainer>());
        container->Bind(block.get(), task);
        block->SetContainer(static_cast<IvxwContainer*>(container.get()));
        tq::ThrowIfFailed(block->ForwardPluginBlock());
        return block;
    } catch (HRESULT) {
        VXW_FAILURE(u"Failure creating a block.");
    } catch (...) {
        VXW_FAILURE(u"Crash creating a block.");
    }
    return CtqComPtr<CTQComObject<CvxwEBlock>>();
}
