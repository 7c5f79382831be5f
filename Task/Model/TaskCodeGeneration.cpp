// The task's side of code generation: the generator looked up, the host window and the views
// told, the generation run by the active work area's engine, and the preparation of a pass.
#include <Task/Model/Task.h>

#include <Hosts/Include/vxServerSite.h>
#include <PluginInterface/vxwCodeGenerator.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/ECodeGenerator.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// What a generation leaves as it found it, whichever way it ends: the host window enabled again
// when it was disabled for it, and the modified flag set again when it was set before.
class GenerationRestore {
public:
    GenerationRestore(CvxwTask& task, bool wasModified) : m_Task(task), m_WasModified(wasModified) {}
    ~GenerationRestore()
    {
        if (m_Window)
            EnableWindow(m_Window, TRUE);
        // Nothing may leave a destructor; the flag is set before the host is told.
        if (m_WasModified) {
            try {
                m_Task.SetModified();
            } catch (...) {
            }
        }
    }
    GenerationRestore(const GenerationRestore&) = delete;
    GenerationRestore& operator=(const GenerationRestore&) = delete;

    // The host window, when the task has a server site that gives one, disabled until the end.
    void DisableHostWindow()
    {
        CtqComPtr<IvxServerSite> site;
        if (FAILED(m_Task.QueryServerSite(tq::uuidof<IvxServerSite>(), reinterpret_cast<void**>(&site))) || !site)
            return;
        HWND window = nullptr;
        if (FAILED(site->GetHostWindow(&window)) || !window)
            return;
        EnableWindow(window, FALSE);
        m_Window = window;
    }

private:
    CvxwTask& m_Task;
    bool m_WasModified;
    HWND m_Window = nullptr;
};

// The generator's name as its plug-in gives it; empty when it gives none.
tq::wstring GeneratorName(CvxwECodeGenerator& generator)
{
    CtqComPtr<IvxwCodeGenerator> described;
    if (IUnknown* object = generator.operator->())
        object->QueryInterface(&described);
    BSTR name = nullptr;
    if (!described || FAILED(described->GetName(&name))) {
        SysFreeString(name);
        return tq::wstring();
    }
    tq::wstring text = name ? tq::wstring(name, SysStringLen(name)) : tq::wstring();
    SysFreeString(name);
    return text;
}

}  // namespace

HRESULT CvxwTask::DoGenerateCode(const GUID& generatorId, IUnknown* options, vxwCodeGenerationRecipe** recipe)
{
    const bool wasModified = IsModified();
    CvxwECodeGenerator* generator = nullptr;
    if (!IsEqualGUID(generatorId, GUID_NULL)) {
        if (CvxwPluginManager* manager = CvxwPluginManager::GetManager(true)) {
            CtqSingleLock lock(manager->m_Lock);
            generator = manager->GetCodeGenerator(generatorId);
        }
    }
    if (!recipe && !generator) {
        VXW_ASSERT_EXPR(u"recipe || codeGenerator", false, u"Failure in code generation.  Invalid parameters.");
        return E_FAIL;
    }
    // The active style may change the options before anything is generated.
    if (const CtqComPtr<CvxwEStyle> style = GetActiveStyle())
        style->SetCodeGenerationOptions(options);

    GenerationRestore restore(*this, wasModified);
    restore.DisableHostWindow();

    const CtqComPtr<CTQComObject<CvxwUpdateHint>> started = vxwCreateUpdateHint();
    started->m_Changed = true;
    started->m_CodeGenerationStarted = true;
    started->m_BusyChanged = true;
    started->m_GeneratorName = generator ? GeneratorName(*generator) : tq::wstring(u"Code Recipe");
    DispatchUpdateHint(started);

    IvxwBlockEngine* engine = GetActiveExecutionEngine();
    const HRESULT result =
        engine ? engine->GenerateCode(generatorId, generator, options, recipe)
               : E_FAIL;

    const CtqComPtr<CTQComObject<CvxwUpdateHint>> ended = vxwCreateUpdateHint();
    ended->m_Changed = true;
    ended->m_CodeGenerationEnded = true;
    ended->m_BusyChanged = true;
    DispatchUpdateHint(ended);
    return result;
}

void CvxwTask::BeginCodeGeneration()
{
    VXW_ASSERT_EXPR(u"IsLocked()", IsLocked(), u"Task not locked.");
    m_GeneratingCode.store(true, std::memory_order_release);
    std::vector<CtqComPtr<CvxwEBlock>> blocks;
    if (m_WorkAreaManager) {
        CtqSingleLock lock(m_WorkAreaManager->m_Lock);
        const CtqComPtr<CTQComObject<CvxwWorkArea>> area = m_WorkAreaManager->GetActiveWorkArea();
        if (area && area->m_BlockList)
            blocks = area->m_BlockList->Snapshot();
    }
    for (const auto& block : blocks)
        if (block)
            block->SaveExecutionStageDependencies();
}
