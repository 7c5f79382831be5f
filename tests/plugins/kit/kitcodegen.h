// What a test may have one of the kit's block or style objects do in a code-generation run. The
// object answers it through its own (inner) unknown, the element's plug-in object. Every call
// of the run is recorded under the object's label (blocks) or tag (styles): "GenerateCode(<phase>)",
// and for styles also "BeginCodeGeneration", "EndCodeGeneration", "GetCodeGenerationMode" and
// "OrderBlocks(<count>)".
#pragma once

#include <windows.h>
#include <tq/interface.h>

TQ_INTERFACE(IvxwKitCodeGenControl, IUnknown, "663AFA22-79CF-429A-8FBC-3C7395175915")
{
    // The code path handed out for every engine; null: none (S_FALSE and a null path).
    STDMETHOD(SetCodePath)(const char16_t* path) PURE;
    // What the object does at every visit of a phase, after recording it: "item" adds the item
    // "<label>@<phase>" to the target; "blackbox" asks the target for black-box generation;
    // "throw" throws the value as a long; "crash" throws an exception that is no number; "fail"
    // answers the value; "" does nothing. One action per phase; a later call replaces it. Another
    // action is refused (E_INVALIDARG).
    STDMETHOD(SetPhaseAction)(ULONG phase, const char* action, HRESULT value) PURE;
    // Styles only (E_NOTIMPL for blocks): the code-generation mode answered (0 until set), and
    // what the block-order operation does with the array: "" leaves it, "reverse" reverses it,
    // "repeat" makes the last entry the first entry's block again, "foreign" makes the last entry
    // an object that is no block of the cluster (the style's own IvxwEBlock-less unknown). Each entry
    // keeps one reference: an overwritten entry's is given back, the new entry takes one. Another
    // order is refused (E_INVALIDARG).
    STDMETHOD(SetCodeGenerationMode)(ULONG mode) PURE;
    STDMETHOD(SetBlockOrder)(const char* order) PURE;
};
