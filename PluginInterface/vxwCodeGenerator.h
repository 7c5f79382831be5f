// A plug-in's code generator: the object a module hands to RegisterCodeGenerator. The registry
// asks it for what its menus show (name, description, icons); a code-generation run binds it to
// the caller's options, hands it the recipe to generate from, and closes with its run options.
#pragma once

#include <PluginInterface/vxwCodeGenerationRecipe.h>
#include <PluginInterface/vxwCodeGenerationTarget.h>
#include <PluginInterface/vxwPluginTypes.h>

TQ_INTERFACE(IvxwCodeGenerator, IUnknown, "0B7E5A52-3C1D-4E8F-9A60-5D2B71C8E403")
{
    STDMETHOD(GetName)(BSTR* name) PURE;                // 3
    STDMETHOD(GetDescription)(BSTR* description) PURE;  // 4
    // 5, 6: 16 x 16 and 32 x 32; they stay the generator's.
    STDMETHOD(GetSmallIcon)(HICON* icon) PURE;
    STDMETHOD(GetLargeIcon)(HICON* icon) PURE;
    // 7: the generator takes the caller's options (the generic options when the caller gave none)
    // and hands out its own for the run, with a reference.
    STDMETHOD(Bind)(IUnknown* options, IUnknown** runOptions) PURE;
    // 8: generates from the recipe (the generator does not free it); the context reaches the task.
    STDMETHOD(Generate)(vxwCodeGenerationRecipe* recipe, IUnknown* runOptions, IvxwGenerateCodeContext* context) PURE;
};

// Answered by a generator that wants to hear that the run is over, whatever its outcome.
TQ_INTERFACE(IvxwCodeGeneratorClose, IUnknown, "41050A0A-59BB-414F-B8E0-18FB71A0B48B")
{
    STDMETHOD(CloseRun)(IUnknown* runOptions) PURE;  // 3
};
