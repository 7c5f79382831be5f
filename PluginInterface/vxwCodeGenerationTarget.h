// What the task's elements describe their code through while code is generated: the target of
// one code-generation run collects items (text owned by an element), values and links on items,
// references to data, named input entries and marked entries, the recipe's texts and text pairs.
// Each version extends the one before it; the target answers every version. The context is what
// the code generator and the style reach the task through.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <tq/interface.h>

struct vxwMsgInfo;
struct IvxwTask;

TQ_INTERFACE(IvxwGenerateCodeTarget, IUnknown, "6F1C2A90-4B7D-4E35-9A8E-0C53D17B2E61")
{
    // The options the code generator returned when it was bound, with a reference (null: none).
    STDMETHOD(GetOptions)(IUnknown** options) PURE;                                  // 3
    // An item of the element being generated, after every item so far.
    STDMETHOD(AddItem)(BSTR text) PURE;                                              // 4
    // A value and a link of the last item (a link's offset counts back from the last item).
    STDMETHOD(AddItemValue)(BSTR name, VARIANT* value) PURE;                         // 5
    STDMETHOD(AddItemLink)(BSTR name, LONG offset, BSTR text) PURE;                  // 6
    // A link of the last item to an item of another element.
    STDMETHOD(AddElementItemLink)(IUnknown* element, BSTR name, LONG offset, BSTR text) PURE;   // 7
    STDMETHOD(AddElementItemLink2)(IUnknown* element, BSTR name, LONG offset, BSTR text) PURE;  // 8
    // A data the code refers to: its first reference makes an entry, later ones link to it.
    STDMETHOD(AddDataReference)(IUnknown* data, BSTR text) PURE;                     // 9
    STDMETHOD(AddInputEntry)(BSTR name, BSTR text) PURE;                             // 10
    STDMETHOD(AddMarkedEntry)(BSTR name, BSTR text) PURE;                            // 11
};

TQ_INTERFACE(IvxwGenerateCodeTarget2, IvxwGenerateCodeTarget, "6F1C2A91-4B7D-4E35-9A8E-0C53D17B2E61")
{
    STDMETHOD(SetRecipeText1)(BSTR text) PURE;  // 12
    STDMETHOD(SetRecipeText2)(BSTR text) PURE;  // 13
    STDMETHOD(SetRecipeText3)(BSTR text) PURE;  // 14
    STDMETHOD(SetRecipeText4)(BSTR text) PURE;  // 15
};

TQ_INTERFACE(IvxwGenerateCodeTarget3, IvxwGenerateCodeTarget2, "6F1C2A92-4B7D-4E35-9A8E-0C53D17B2E61")
{
    STDMETHOD(AddNamedPair)(BSTR first, BSTR second) PURE;  // 16
    // Whether the data entries join the recipe's input and marked lists (nonzero: they do).
    STDMETHOD(SetIncludeDataEntries)(LONG include) PURE;    // 17
};

TQ_INTERFACE(IvxwGenerateCodeTarget4, IvxwGenerateCodeTarget3, "6F1C2A93-4B7D-4E35-9A8E-0C53D17B2E61")
{
    // Links to the items of a phase: 0 the current phase.
    STDMETHOD(AddItemLinkForPhase)(BSTR name, LONG offset, ULONG phase, BSTR text) PURE;                     // 18
    STDMETHOD(AddElementItemLinkForPhase)(IUnknown* element, BSTR name, LONG offset, ULONG phase, BSTR text) PURE;   // 19
    STDMETHOD(AddElementItemLinkForPhase2)(IUnknown* element, BSTR name, LONG offset, ULONG phase, BSTR text) PURE;  // 20
};

TQ_INTERFACE(IvxwGenerateCodeTarget5, IvxwGenerateCodeTarget4, "6F1C2A94-4B7D-4E35-9A8E-0C53D17B2E61")
{
    // The execution cluster being generated and its stage-dependency cluster (0xFFFFFFFF: none).
    STDMETHOD(GetClusterInfo)(ULONG* cluster, ULONG* stageCluster) PURE;  // 21
};

TQ_INTERFACE(IvxwGenerateCodeTarget6, IvxwGenerateCodeTarget5, "6F1C2A95-4B7D-4E35-9A8E-0C53D17B2E61")
{
    STDMETHOD(SetDataLinkSource)(IUnknown* data, BSTR text) PURE;  // 22
    // The run falls back to generating the task as a black box.
    STDMETHOD(RequestBlackBoxGeneration)() PURE;                    // 23
};

TQ_INTERFACE(IvxwGenerateCodeTarget7, IvxwGenerateCodeTarget6, "6F1C2A96-4B7D-4E35-9A8E-0C53D17B2E61")
{
    // Items added from now on belong to the element's code path; S_FALSE for an object that is no
    // element the target knows.
    STDMETHOD(SetCurrentElement)(IUnknown* element) PURE;  // 24
};

TQ_INTERFACE(IvxwGenerateCodeContext, IUnknown, "3A84D0C7-5E19-4B62-8F3D-A71E9C0B6D25")
{
    // Reports the message through the task, as the task interface's ReportMsgInfo does.
    STDMETHOD(ReportMsgInfo)(IUnknown* object, ULONG value, const vxwMsgInfo* info) PURE;  // 3
    STDMETHOD(Reserved4)() PURE;                                                          // 4
    // The task being generated, with a reference; null (E_UNEXPECTED) after the run.
    STDMETHOD(GetTask)(IvxwTask** task) PURE;                                             // 5
};

TQ_INTERFACE(IvxwGenerateCodeContext2, IvxwGenerateCodeContext, "3A84D0C8-5E19-4B62-8F3D-A71E9C0B6D25")
{
    STDMETHOD(SetOutputPath)(BSTR path) PURE;   // 6
    STDMETHOD(GetOutputPath)(BSTR* path) PURE;  // 7
};
