// The recipe of a code-generation run, the engine filter of its texts, and freeing a recipe.
#include <Task/CodeGen/GenerateCodeTarget.h>

HRESULT CvxwGenerateCodeTarget::BuildRecipe()
{
    return E_NOTIMPL;
}

void CvxwGenerateCodeTarget::FilterRecipeForEngine(tq::wstring&) const {}

void vxwFreeCodeGenerationInfo(vxwCodeGenerationRecipe*) {}
