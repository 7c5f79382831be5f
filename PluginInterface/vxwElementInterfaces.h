// The interfaces between a framework element and the plug-in object it wraps, as far as styles
// need them: the container a plug-in object reaches the framework through, the base interface of
// every plug-in object, the style interfaces a plug-in's style object implements (IvxwStyle to
// IvxwStyle11, one chain) and the framework's style interface (IvxwEStyle to IvxwEStyle7, one
// chain that begins with the methods of IvxwStyle).
//
// Slot numbers are what separately built plug-ins rely on, so every method keeps its place;
// methods whose meaning belongs to the style's own behaviour keep their slot under a numbered
// name (StyleNN: method NN of IvxwStyle counted from IvxwBase's first; StyleV_N: method N of
// IvxwStyleV) until that behaviour is given to them.
#pragma once

#include <PluginInterface/vxwInfoInterfaces.h>

struct IvxwData;
struct IvxwEBlock;
struct vxwMsgInfo;

// ---- The container ------------------------------------------------------------------------

// What a plug-in object is handed to reach the framework (slots 3 to 18). The versions
// IvxwContainer2 to IvxwContainer9 are separate interfaces beside it.
TQ_INTERFACE(IvxwContainer, IUnknown, "204900F5-CC29-11D2-805C-006008CA11BF")
{
    STDMETHOD(IncrementChangeCount)() PURE;                                                   // 3
    STDMETHOD(SetName)(BSTR name) PURE;                                                       // 4
    STDMETHOD(GetName)(BSTR* name) PURE;                                                      // 5
    STDMETHOD(SetIcons)(HICON small, HICON large) PURE;                                       // 6
    STDMETHOD(GetData)(IvxwData** data, const GUID* type, void* unused, ULONG recordAlways) PURE;  // 7
    STDMETHOD(GetDataName)(IvxwData* data, BSTR* name) PURE;                                  // 8
    STDMETHOD(GetDataOfType)(const GUID* type, IvxwData*** data, ULONG* count) PURE;         // 9
    STDMETHOD(CreateSessionItemCompare)(const GUID* type, IUnknown** compare) PURE;           // 10
    STDMETHOD(GetSessionItem)(IUnknown* requester, const GUID* type, IUnknown** item) PURE;   // 11
    STDMETHOD(GetTask)(IvxwTask** task) PURE;                                                 // 12
    STDMETHOD(NotifyTaskChanged)(ULONG flags) PURE;                                           // 13
    STDMETHOD(ReportMessage)(const GUID* source, ULONG code, const vxwMsgInfo* message) PURE;  // 14
    STDMETHOD(Reserved15)() PURE;                                                             // 15
    STDMETHOD(Reserved16)() PURE;                                                             // 16
    STDMETHOD(GetTaskContextValue)(ULONG* value) PURE;                                        // 17
    STDMETHOD(SerializeData)(IvxwData** data, ItqStream* stream, ULONG flags) PURE;           // 18
};

// ---- Every plug-in object -----------------------------------------------------------------

TQ_INTERFACE(IvxwBase, IUnknown, "204900F2-CC29-11D2-805C-006008CA11BF")
{
    // 3: the container of the element that wraps the object, right after it was created.
    STDMETHOD(SetContainer)(IvxwContainer* container) PURE;
    // 4: loads or saves the object's own data; the flags word tells the direction (0x1 reading,
    // 0x2 writing). A negative result is a failure.
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) PURE;
    STDMETHOD(PostLoadFromStorage)(ItqStream* stream) PURE;  // 5
    STDMETHOD(PostCommitToStorage)(void* storage) PURE;      // 6
};

// ---- The plug-in's style object -----------------------------------------------------------

// Methods 1 to 38 counted from IvxwBase's first (slots 3 to 40). A style answers 0 to a question
// to let the menu entry or type through; any other answer keeps it out.
TQ_INTERFACE(IvxwStyle, IvxwBase, "3E346090-D0BB-4E82-B831-F591887C3683")
{
    STDMETHOD(SetTask)(IvxwTask* task) PURE;  // 7 (method 5): the task, or null, at initialisation
    STDMETHOD(Style06)() PURE;
    STDMETHOD(Style07)() PURE;
    STDMETHOD(Style08)() PURE;
    STDMETHOD(Style09)() PURE;
    STDMETHOD(Style10)() PURE;
    // 13 to 17 (methods 11 to 15): the questions of the insert-block, blocklet, tool and
    // code-generator menus, and the commands the style takes away.
    STDMETHOD(QueryBlocklet)(const GUID* package, const GUID* blocklet, void* reserved) PURE;
    STDMETHOD(QueryBlockletForBlock)(const GUID* package, const GUID* blocklet, IvxwEBlock* block,
                                     void* reserved) PURE;
    // The style may give a replacement menu text, which the caller frees.
    STDMETHOD(QueryTool)(const GUID* package, const GUID* tool, BSTR* text) PURE;
    STDMETHOD(QueryCodeGenerator)(const GUID* package, const GUID* generator, BSTR* text) PURE;
    STDMETHOD(ExcludeCommand)(const GUID* command) PURE;
    STDMETHOD(Style16)() PURE;
    STDMETHOD(Style17)() PURE;
    STDMETHOD(Style18)() PURE;
    STDMETHOD(Style19)() PURE;
    STDMETHOD(Style20)() PURE;
    STDMETHOD(Style21)() PURE;
    STDMETHOD(Style22)() PURE;
    STDMETHOD(Style23)() PURE;
    STDMETHOD(Style24)() PURE;
    STDMETHOD(Style25)() PURE;
    STDMETHOD(Style26)() PURE;
    STDMETHOD(Style27)() PURE;
    STDMETHOD(Style28)() PURE;
    STDMETHOD(Style29)() PURE;
    STDMETHOD(Style30)() PURE;
    STDMETHOD(Style31)() PURE;
    STDMETHOD(Style32)() PURE;
    STDMETHOD(Style33)() PURE;
    STDMETHOD(Style34)() PURE;
    STDMETHOD(Style35)() PURE;
    STDMETHOD(Style36)() PURE;
    STDMETHOD(Style37)() PURE;
    STDMETHOD(Style38)() PURE;  // 40
};

TQ_INTERFACE(IvxwStyle2, IvxwStyle, "B786A53B-AAD3-43B0-BF2A-75A51B3D76DF")
{
    STDMETHOD(Style2_1)() PURE;  // 41
};

TQ_INTERFACE(IvxwStyle3, IvxwStyle2, "32CAD395-78EE-4039-896E-E8645ED6A2A4")
{
    STDMETHOD(Style3_1)() PURE;  // 42
    STDMETHOD(Style3_2)() PURE;
    STDMETHOD(Style3_3)() PURE;
    STDMETHOD(Style3_4)() PURE;
    STDMETHOD(Style3_5)() PURE;
    STDMETHOD(Style3_6)() PURE;
    STDMETHOD(Style3_7)() PURE;
    STDMETHOD(Style3_8)() PURE;
    STDMETHOD(Style3_9)() PURE;
    STDMETHOD(Style3_10)() PURE;
    STDMETHOD(Style3_11)() PURE;  // 52
};

TQ_INTERFACE(IvxwStyle4, IvxwStyle3, "409D55DD-3B32-448C-AA7B-A25E281C7D68")
{
    STDMETHOD(Style4_1)() PURE;  // 53
    STDMETHOD(Style4_2)() PURE;
    STDMETHOD(Style4_3)() PURE;
    STDMETHOD(Style4_4)() PURE;
    // 57: whether the style accepts types of the package (0: yes).
    STDMETHOD(AcceptPackage)(const GUID* package, const vxwVersion* version) PURE;
    // 58: whether the style accepts the type (0: yes).
    STDMETHOD(AcceptType)(const GUID* package, const vxwVersion* packageVersion, const GUID* type,
                          const vxwVersion* typeVersion, void* reserved) PURE;
    STDMETHOD(Style4_7)() PURE;
    STDMETHOD(Style4_8)() PURE;  // 60
};

TQ_INTERFACE(IvxwStyle5, IvxwStyle4, "8CB931D2-1EEE-40F4-B686-F85E878EB6F0")
{
    STDMETHOD(Style5_1)() PURE;  // 61
    STDMETHOD(Style5_2)() PURE;
    STDMETHOD(Style5_3)() PURE;
    STDMETHOD(Style5_4)() PURE;  // 64
};

TQ_INTERFACE(IvxwStyle6, IvxwStyle5, "DB270DA0-B86E-4512-A843-B85A79F44DB5")
{
    STDMETHOD(Style6_1)() PURE;  // 65
    STDMETHOD(Style6_2)() PURE;  // 66
};

TQ_INTERFACE(IvxwStyle7, IvxwStyle6, "4C74AED0-DE4B-405A-B902-31731016A1E4")
{
    STDMETHOD(Style7_1)() PURE;  // 67
    // 68: the style is going away; called once, before the framework lets go of the object.
    STDMETHOD(Shutdown)() PURE;
    STDMETHOD(Style7_3)() PURE;
    STDMETHOD(Style7_4)() PURE;
    STDMETHOD(Style7_5)() PURE;
    STDMETHOD(Style7_6)() PURE;
    STDMETHOD(Style7_7)() PURE;
    STDMETHOD(Style7_8)() PURE;
    STDMETHOD(Style7_9)() PURE;
    STDMETHOD(Style7_10)() PURE;
    STDMETHOD(Style7_11)() PURE;
    STDMETHOD(Style7_12)() PURE;
    STDMETHOD(Style7_13)() PURE;  // 79
};

TQ_INTERFACE(IvxwStyle8, IvxwStyle7, "7955B5BF-F5C7-4C7C-AC14-4C76E8850525")
{
    STDMETHOD(Style8_1)() PURE;  // 80
    STDMETHOD(Style8_2)() PURE;  // 81
};

TQ_INTERFACE(IvxwStyle9, IvxwStyle8, "09864134-8FEE-4066-9FFE-EF312E89055D")
{
    STDMETHOD(Style9_1)() PURE;  // 82
    STDMETHOD(Style9_2)() PURE;
    STDMETHOD(Style9_3)() PURE;
    STDMETHOD(Style9_4)() PURE;  // 85
};

TQ_INTERFACE(IvxwStyle10, IvxwStyle9, "649A655B-CCC1-4EB6-B782-50C35AD8BA21")
{
    STDMETHOD(Style10_1)() PURE;  // 86
    STDMETHOD(Style10_2)() PURE;
    STDMETHOD(Style10_3)() PURE;
    STDMETHOD(Style10_4)() PURE;
    STDMETHOD(Style10_5)() PURE;
    STDMETHOD(Style10_6)() PURE;
    STDMETHOD(Style10_7)() PURE;
    STDMETHOD(Style10_8)() PURE;
    STDMETHOD(Style10_9)() PURE;
    STDMETHOD(Style10_10)() PURE;
    STDMETHOD(Style10_11)() PURE;
    STDMETHOD(Style10_12)() PURE;
    STDMETHOD(Style10_13)() PURE;
    STDMETHOD(Style10_14)() PURE;
    STDMETHOD(Style10_15)() PURE;
    STDMETHOD(Style10_16)() PURE;
    STDMETHOD(Style10_17)() PURE;
    STDMETHOD(Style10_18)() PURE;
    STDMETHOD(Style10_19)() PURE;  // 104
};

TQ_INTERFACE(IvxwStyle11, IvxwStyle10, "22DF7B9E-0895-4D3B-A19A-55B470AE96DC")
{
    // 105: 0 when the insert-block menu shows the user-defined steps.
    STDMETHOD(QueryMySteps)() PURE;
    STDMETHOD(Style11_2)() PURE;
    STDMETHOD(Style11_3)() PURE;  // 107
};

// ---- The framework's style ----------------------------------------------------------------

// The style element: the methods of IvxwStyle (slots 3 to 40), then 26 of its own (slots 41 to
// 66). IvxwEStyle is the interface through which a style is handed to other objects; the later
// versions add no slot of their own.
TQ_INTERFACE(IvxwEStyle, IvxwStyle, "D57A4B02-12B0-4CB1-9113-6D8A781F7739")
{
    STDMETHOD(GetType)(GUID* type) PURE;  // 41
    STDMETHOD(EStyle02)() PURE;
    STDMETHOD(EStyle03)() PURE;
    STDMETHOD(EStyle04)() PURE;
    STDMETHOD(EStyle05)() PURE;
    STDMETHOD(EStyle06)() PURE;
    STDMETHOD(EStyle07)() PURE;
    STDMETHOD(EStyle08)() PURE;
    STDMETHOD(EStyle09)() PURE;
    STDMETHOD(EStyle10)() PURE;
    STDMETHOD(EStyle11)() PURE;
    STDMETHOD(EStyle12)() PURE;
    STDMETHOD(EStyle13)() PURE;
    STDMETHOD(EStyle14)() PURE;
    STDMETHOD(EStyle15)() PURE;
    STDMETHOD(EStyle16)() PURE;
    // 57: 0 when the type is the style's own or that of one of its sub-styles (at any depth);
    // 1 otherwise.
    STDMETHOD(IsOrContainsStyle)(const GUID* type) PURE;
    STDMETHOD(EStyle18)() PURE;
    STDMETHOD(EStyle19)() PURE;
    STDMETHOD(EStyle20)() PURE;
    STDMETHOD(EStyle21)() PURE;
    STDMETHOD(EStyle22)() PURE;
    STDMETHOD(EStyle23)() PURE;
    STDMETHOD(EStyle24)() PURE;
    STDMETHOD(EStyle25)() PURE;
    STDMETHOD(EStyle26)() PURE;  // 66
};

TQ_INTERFACE(IvxwEStyle2, IvxwEStyle, "C9A23C85-A26E-47DA-8696-39FFCF893C96"){};
TQ_INTERFACE(IvxwEStyle3, IvxwEStyle2, "9C65BDDD-FFCB-427C-BB2D-2C4975ACB032"){};
TQ_INTERFACE(IvxwEStyle4, IvxwEStyle3, "3460A021-E23A-42C5-B39A-523EF5753A9C"){};
TQ_INTERFACE(IvxwEStyle5, IvxwEStyle4, "1602A6DC-FB4C-4F94-9CD3-56DE4171450E"){};
TQ_INTERFACE(IvxwEStyle6, IvxwEStyle5, "8779FD63-47D3-4545-994C-4FE067DF5B03"){};
TQ_INTERFACE(IvxwEStyle7, IvxwEStyle6, "EB66F5BB-AD35-4D85-97E7-B9DB7A83C894"){};
