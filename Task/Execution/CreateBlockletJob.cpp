#include <Task/Execution/CreateBlockletJob.h>

#include <tq/hresult.h>

#include <Task/Elements/BlockletContainer.h>
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EBlockletInfo.h>
#include <Utility/vxwDiagnostics.h>

CtqComPtr<CTQComObject<CvxwEBlocklet>> vxwRunCreateBlockletJob(CvxwEBlock* block, CvxwEBaseInfo* type)
{
    CtqComPtr<CTQComObject<CvxwEBlocklet>> blocklet;
    try {
        auto* info = dynamic_cast<CvxwEBlockletInfo*>(type);
        if (!info || !block)
            tq::ThrowHr(E_INVALIDARG);
        blocklet.Attach(tqCreateObject<CvxwEBlocklet>());
        IUnknown* plugin = nullptr;
        const HRESULT made = static_cast<IvxwBlockletInfo*>(info)->CreateNew(blocklet->GetUnknown(), &plugin, u"");
        if (FAILED(made) || !plugin)
            tq::ThrowHr(FAILED(made) ? made : E_FAIL);
        CvxwTask* task = block->m_Task;
        blocklet->Init(plugin, info, task, info->m_Name);

        CtqComPtr<CTQComObject<CvxwBlockletContainer>> container;
        container.Attach(tqCreateObject<CvxwBlockletContainer>());
        container->Bind(blocklet.get(), task);
        container->SetOwningBlock(block);
        tq::ThrowIfFailed(blocklet->SetContainer(static_cast<IvxwContainer*>(static_cast<IvxwBlockletContainer*>(container.get()))));
        CtqComPtr<IvxwEBlock> owner;
        block->GetElementIdentity()->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(&owner));
        tq::ThrowIfFailed(blocklet->SetBlock(owner.get()));
        if (!task || task->IsNotPersisting())
            blocklet->UpdateInUseData();
        return blocklet;
    } catch (HRESULT) {
        VXW_FAILURE(u"Failure creating a block.");
    } catch (...) {
        VXW_FAILURE(u"Crash creating a block.");
    }
    // The failed blocklet's last release runs its cleanup only when it became one.
    return CtqComPtr<CTQComObject<CvxwEBlocklet>>();
}
