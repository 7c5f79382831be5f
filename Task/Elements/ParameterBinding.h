// The data side of a parameter's binding, as the programmatic parameter calls it: the data
// element implements it and keeps its binding entries (the owner element and the parameter's
// name). Neither side calls the other while holding its own lock: the parameter calls the data
// after releasing the parameter's lock, and the data calls its parameters after releasing the
// data lock.
#pragma once

#include <tqcom/tqcom.h>
#include <tq/interface.h>

struct IvxwEProgrammaticParameter;

TQ_INTERFACE(IvxwParameterBinding, IUnknown, "3C1E7A58-92D4-4B6F-8E05-A7D2C94B1E63")
{
    // The id a stored binding names: the top-level data's id.
    STDMETHOD(GetBindingDataId)(GUID* id) PURE;
    // The data records the parameter as bound to it (once per owner and name).
    STDMETHOD(AddBindingParameter)(IvxwEProgrammaticParameter* parameter) PURE;
    // The data forgets the parameter.
    STDMETHOD(RemoveBindingParameter)(IvxwEProgrammaticParameter* parameter) PURE;
};
