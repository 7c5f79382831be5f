// The code-generation job: one run of a code-generation target over the task, on a pool thread
// under the identity of the thread that holds the task lock, then the generator's closing call.
// The engine runs it (GenerateCode) and waits for it.
#pragma once

#include <windows.h>
#include <tqcom/tqcom.h>

#include <PluginInterface/vxwCodeGenerationRecipe.h>
#include <Task/Execution/TaskJob.h>

class CvxwECodeGenerator;

class VXW_INTERNAL CvxwTaskGenerateCodeJob : public CvxwTaskJob {
public:
    CvxwTaskGenerateCodeJob(CvxwTask* task, const GUID& engine, CvxwECodeGenerator* generator, IUnknown* options,
                            vxwCodeGenerationRecipe** recipe)
        : CvxwTaskJob(task), m_Engine(engine), m_Generator(generator), m_Options(options), m_Recipe(recipe)
    {
    }

    // Anything thrown is reported as "Crash generating code."; the result keeps its value.
    void PerformJob() override;

    GUID m_Engine;
    // The registered generator's entry, or null (the recipe goes to the caller).
    CvxwECodeGenerator* m_Generator;
    // The caller's options; may be null (the generic options stand in).
    IUnknown* m_Options;
    vxwCodeGenerationRecipe** m_Recipe;
    // E_FAIL until the generation returns.
    HRESULT m_Result = E_FAIL;
};
