// A plug-in's code generator: the object a module hands to RegisterCodeGenerator. The registry
// asks it for what its menus show (name, description, icons); the operations that generate code
// come with code generation.
#pragma once

#include <PluginInterface/vxwPluginTypes.h>

TQ_INTERFACE(IvxwCodeGenerator, IUnknown, "0B7E5A52-3C1D-4E8F-9A60-5D2B71C8E403")
{
    STDMETHOD(GetName)(BSTR* name) PURE;                // 3
    STDMETHOD(GetDescription)(BSTR* description) PURE;  // 4
    // 5, 6: 16 x 16 and 32 x 32; they stay the generator's.
    STDMETHOD(GetSmallIcon)(HICON* icon) PURE;
    STDMETHOD(GetLargeIcon)(HICON* icon) PURE;
};
