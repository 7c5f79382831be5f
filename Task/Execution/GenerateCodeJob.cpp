/*
 * Runs one code generation: a target is created, initialised from the job's fields and run over
 * the task, and its HRESULT goes to m_Result; a target that cannot be created leaves the initial
 * E_FAIL.
 */
#include <Task/Execution/GenerateCodeJob.h>

#include <PluginInterface/vxwCodeGenerator.h>
#include <Task/CodeGen/GenerateCodeTarget.h>
#include <Task/Plugins/ECodeGenerator.h>
#include <Utility/vxwDiagnostics.h>

void CvxwTaskGenerateCodeJob::PerformJob()
{
    try {
        CTQComObject<CvxwGenerateCodeTarget>* made = nullptr;
        const HRESULT created = CTQComObject<CvxwGenerateCodeTarget>::CreateInstance(&made);
        if (FAILED(created) || !made)
            return;
        // Made with a count of 0: the job's reference keeps it for the job's whole life.
        const CtqComPtr<CTQComObject<CvxwGenerateCodeTarget>> target(made);
        IUnknown* const generator = m_Generator ? m_Generator->operator*() : nullptr;
        target->Init(m_Engine, generator, m_Options, m_Recipe);
        m_Result = target->GenerateCode(m_Task);
        CtqComPtr<IvxwCodeGeneratorClose> close;
        if (target->codeGenerator)
            target->codeGenerator->QueryInterface(tq::uuidof<IvxwCodeGeneratorClose>(), reinterpret_cast<void**>(&close));
        // Closing is optional for a generator, and it happens even when m_Result is a failure; a
        // throw from here leaves the result already stored.
        if (close)
            close->CloseRun(target->runOptions.get());
    } catch (...) {
        VXW_FAILURE(u"Crash generating code.");
    }
}
