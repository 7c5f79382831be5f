// The style interfaces, as far as the plug-in registry asks a style anything: the plug-in's
// style chain IvxwStyle to IvxwStyle11 (a plug-in's style object implements it; the style element
// answers it too) and the style element's own chain IvxwEStyle to IvxwEStyle7, which begins with
// the methods of IvxwStyle. Slots are given beside the methods; the methods the registry does not
// call keep their places as placeholders until the style element gives them their meaning.
//
// A question answers S_OK (0) to let a type, package or menu entry through; anything else keeps it
// out.
#pragma once

#include <PluginInterface/vxwPluginTypes.h>

struct IvxwContainer;
struct IvxwEBlock;

#define VXW_STYLE_PLACEHOLDER(slot) STDMETHOD(Placeholder##slot)() PURE;

TQ_INTERFACE(IvxwStyle, IUnknown, "3E346090-D0BB-4E82-B831-F591887C3683")
{
    // 3: the style element's container (IvxwBase's first method, PluginInterface/vxwElementInterfaces.h).
    STDMETHOD(SetContainer)(IvxwContainer* container) PURE;
    VXW_STYLE_PLACEHOLDER(4)
    VXW_STYLE_PLACEHOLDER(5)
    VXW_STYLE_PLACEHOLDER(6)
    STDMETHOD(SetTask)(IvxwTask* task) PURE;  // 7: the task (or null) at initialisation
    VXW_STYLE_PLACEHOLDER(8)
    VXW_STYLE_PLACEHOLDER(9)
    VXW_STYLE_PLACEHOLDER(10)
    VXW_STYLE_PLACEHOLDER(11)
    VXW_STYLE_PLACEHOLDER(12)
    // 13: the blocklet question of the insert-block menu (reserved: null).
    STDMETHOD(QueryBlocklet)(const GUID* package, const GUID* blocklet, void* reserved) PURE;
    // 14: whether the blocklet is offered in the blocklet menu of that block (reserved: null).
    STDMETHOD(QueryBlockletForBlock)(const GUID* package, const GUID* blocklet, IvxwEBlock* block,
                                     void* reserved) PURE;
    // 15: the tool question; *text may receive a replacement menu text (freed by the caller).
    STDMETHOD(QueryTool)(const GUID* package, const GUID* tool, BSTR* text) PURE;
    // 16: the code-generator question; *text may receive a text (freed by the caller).
    STDMETHOD(QueryCodeGenerator)(const GUID* package, const GUID* generator, BSTR* text) PURE;
    // 17: S_FALSE (1) when the style takes the command away from the insert-block menu.
    STDMETHOD(QueryCommand)(const GUID* command) PURE;
    VXW_STYLE_PLACEHOLDER(18)
    VXW_STYLE_PLACEHOLDER(19)
    VXW_STYLE_PLACEHOLDER(20)
    VXW_STYLE_PLACEHOLDER(21)
    VXW_STYLE_PLACEHOLDER(22)
    VXW_STYLE_PLACEHOLDER(23)
    VXW_STYLE_PLACEHOLDER(24)
    VXW_STYLE_PLACEHOLDER(25)
    VXW_STYLE_PLACEHOLDER(26)
    VXW_STYLE_PLACEHOLDER(27)
    VXW_STYLE_PLACEHOLDER(28)
    VXW_STYLE_PLACEHOLDER(29)
    VXW_STYLE_PLACEHOLDER(30)
    VXW_STYLE_PLACEHOLDER(31)
    VXW_STYLE_PLACEHOLDER(32)
    VXW_STYLE_PLACEHOLDER(33)
    VXW_STYLE_PLACEHOLDER(34)
    VXW_STYLE_PLACEHOLDER(35)
    // 36: the code path of the style for a code-generation engine (reserved: 0): a path relative
    // to the folder of the style's module, or absolute; *path may stay null (no code of its own).
    STDMETHOD(GetCodePath)(const GUID* engine, ULONG reserved, BSTR* path) PURE;
    // 37: the style's part of a code-generation phase; the target is the run's
    // IvxwGenerateCodeTarget. A failure thrown by the caller ends the run with it.
    STDMETHOD(GenerateCode)(ULONG phase, const GUID* engine, IUnknown* target) PURE;
    VXW_STYLE_PLACEHOLDER(38)
    VXW_STYLE_PLACEHOLDER(39)
    VXW_STYLE_PLACEHOLDER(40)
};

TQ_INTERFACE(IvxwStyle2, IvxwStyle, "B786A53B-AAD3-43B0-BF2A-75A51B3D76DF")
{
    VXW_STYLE_PLACEHOLDER(41)
};

TQ_INTERFACE(IvxwStyle3, IvxwStyle2, "32CAD395-78EE-4039-896E-E8645ED6A2A4")
{
    VXW_STYLE_PLACEHOLDER(42)
    VXW_STYLE_PLACEHOLDER(43)
    VXW_STYLE_PLACEHOLDER(44)
    VXW_STYLE_PLACEHOLDER(45)
    VXW_STYLE_PLACEHOLDER(46)
    VXW_STYLE_PLACEHOLDER(47)
    VXW_STYLE_PLACEHOLDER(48)
    VXW_STYLE_PLACEHOLDER(49)
    VXW_STYLE_PLACEHOLDER(50)
    VXW_STYLE_PLACEHOLDER(51)
    VXW_STYLE_PLACEHOLDER(52)
};

TQ_INTERFACE(IvxwStyle4, IvxwStyle3, "409D55DD-3B32-448C-AA7B-A25E281C7D68")
{
    VXW_STYLE_PLACEHOLDER(53)
    VXW_STYLE_PLACEHOLDER(54)
    VXW_STYLE_PLACEHOLDER(55)
    // 56: S_OK when the style wants views to read view copies of data.
    STDMETHOD(UsesViewData)() PURE;
    STDMETHOD(QueryPackage)(const GUID* package, vxwVersion packageVersion) PURE;  // 57: the package question
    STDMETHOD(QueryType)(const GUID* package, vxwVersion packageVersion, const GUID* type, vxwVersion typeVersion,
                          void* reserved) PURE;  // 58: the type question
    // 59: the blocks of one execution cluster in the order the code is generated in (an array of
    // element interfaces in task memory, count entries); the style may reorder them in place.
    STDMETHOD(OrderBlocksForCodeGeneration)(IvxwEBlock** blocks, ULONG count) PURE;
    VXW_STYLE_PLACEHOLDER(60)
};

TQ_INTERFACE(IvxwStyle5, IvxwStyle4, "8CB931D2-1EEE-40F4-B686-F85E878EB6F0")
{
    VXW_STYLE_PLACEHOLDER(61)
    VXW_STYLE_PLACEHOLDER(62)
    VXW_STYLE_PLACEHOLDER(63)
    VXW_STYLE_PLACEHOLDER(64)
};

TQ_INTERFACE(IvxwStyle6, IvxwStyle5, "DB270DA0-B86E-4512-A843-B85A79F44DB5")
{
    VXW_STYLE_PLACEHOLDER(65)
    VXW_STYLE_PLACEHOLDER(66)
};

TQ_INTERFACE(IvxwStyle7, IvxwStyle6, "4C74AED0-DE4B-405A-B902-31731016A1E4")
{
    // 67: non-zero when blocks leave their input and output data out of saved streams.
    STDMETHOD(OmitsBlockData)() PURE;
    STDMETHOD(Shutdown)() PURE;  // 68: once, before the framework lets go of the object
    VXW_STYLE_PLACEHOLDER(69)
    // 70: S_OK when new and renamed data must get unique names.
    STDMETHOD(UsesUniqueDataNames)() PURE;
    VXW_STYLE_PLACEHOLDER(71)
    VXW_STYLE_PLACEHOLDER(72)
    // 73: 0 when an input without data is to get a new external input.
    STDMETHOD(CreatesMissingData)() PURE;
    // 74: the code-generation mode for an engine: 2 asks for black-box generation, where only the
    // styles generate; in black-box generation 0 means the style cannot generate at all.
    STDMETHOD(GetCodeGenerationMode)(const GUID* engine, IUnknown* target, ULONG* mode) PURE;
    VXW_STYLE_PLACEHOLDER(75)
    VXW_STYLE_PLACEHOLDER(76)
    VXW_STYLE_PLACEHOLDER(77)
    VXW_STYLE_PLACEHOLDER(78)
    VXW_STYLE_PLACEHOLDER(79)
};

TQ_INTERFACE(IvxwStyle8, IvxwStyle7, "7955B5BF-F5C7-4C7C-AC14-4C76E8850525")
{
    VXW_STYLE_PLACEHOLDER(80)
    VXW_STYLE_PLACEHOLDER(81)
};

TQ_INTERFACE(IvxwStyle9, IvxwStyle8, "09864134-8FEE-4066-9FFE-EF312E89055D")
{
    VXW_STYLE_PLACEHOLDER(82)
    VXW_STYLE_PLACEHOLDER(83)
    // 84, 85: a code-generation run begins / ends (the run's IvxwGenerateCodeContext2 and the
    // generator's run options, which may be null).
    STDMETHOD(BeginCodeGeneration)(IUnknown* context, IUnknown* runOptions) PURE;
    STDMETHOD(EndCodeGeneration)(IUnknown* context, IUnknown* runOptions) PURE;
};

TQ_INTERFACE(IvxwStyle10, IvxwStyle9, "649A655B-CCC1-4EB6-B782-50C35AD8BA21")
{
    VXW_STYLE_PLACEHOLDER(86)
    VXW_STYLE_PLACEHOLDER(87)
    VXW_STYLE_PLACEHOLDER(88)
    VXW_STYLE_PLACEHOLDER(89)
    VXW_STYLE_PLACEHOLDER(90)
    VXW_STYLE_PLACEHOLDER(91)
    VXW_STYLE_PLACEHOLDER(92)
    VXW_STYLE_PLACEHOLDER(93)
    VXW_STYLE_PLACEHOLDER(94)
    VXW_STYLE_PLACEHOLDER(95)
    VXW_STYLE_PLACEHOLDER(96)
    VXW_STYLE_PLACEHOLDER(97)
    VXW_STYLE_PLACEHOLDER(98)
    VXW_STYLE_PLACEHOLDER(99)
    VXW_STYLE_PLACEHOLDER(100)
    VXW_STYLE_PLACEHOLDER(101)
    VXW_STYLE_PLACEHOLDER(102)
    VXW_STYLE_PLACEHOLDER(103)
    VXW_STYLE_PLACEHOLDER(104)
};

TQ_INTERFACE(IvxwStyle11, IvxwStyle10, "22DF7B9E-0895-4D3B-A19A-55B470AE96DC")
{
    STDMETHOD(QueryMySteps)() PURE;  // 105: whether the style shows the user-defined steps
    VXW_STYLE_PLACEHOLDER(106)
    VXW_STYLE_PLACEHOLDER(107)
};

TQ_INTERFACE(IvxwEStyle, IvxwStyle, "D57A4B02-12B0-4CB1-9113-6D8A781F7739")
{
    VXW_STYLE_PLACEHOLDER(41)
    VXW_STYLE_PLACEHOLDER(42)
    VXW_STYLE_PLACEHOLDER(43)
    VXW_STYLE_PLACEHOLDER(44)
    VXW_STYLE_PLACEHOLDER(45)
    VXW_STYLE_PLACEHOLDER(46)
    VXW_STYLE_PLACEHOLDER(47)
    VXW_STYLE_PLACEHOLDER(48)
    VXW_STYLE_PLACEHOLDER(49)
    VXW_STYLE_PLACEHOLDER(50)
    VXW_STYLE_PLACEHOLDER(51)
    VXW_STYLE_PLACEHOLDER(52)
    VXW_STYLE_PLACEHOLDER(53)
    VXW_STYLE_PLACEHOLDER(54)
    VXW_STYLE_PLACEHOLDER(55)
    // 56: the plug-in style's answer (IvxwStyle4 slot 56); S_FALSE when it lacks that interface.
    STDMETHOD(UsesViewData)() PURE;
    STDMETHOD(IsOwnType)(const GUID* type) PURE;  // 57: S_OK for its own type or a sub-style's
    VXW_STYLE_PLACEHOLDER(58)
    VXW_STYLE_PLACEHOLDER(59)
    VXW_STYLE_PLACEHOLDER(60)
    VXW_STYLE_PLACEHOLDER(61)
    VXW_STYLE_PLACEHOLDER(62)
    VXW_STYLE_PLACEHOLDER(63)
    VXW_STYLE_PLACEHOLDER(64)
    VXW_STYLE_PLACEHOLDER(65)
    VXW_STYLE_PLACEHOLDER(66)
};

TQ_INTERFACE(IvxwEStyle2, IvxwEStyle, "C9A23C85-A26E-47DA-8696-39FFCF893C96"){};
TQ_INTERFACE(IvxwEStyle3, IvxwEStyle2, "9C65BDDD-FFCB-427C-BB2D-2C4975ACB032"){};
TQ_INTERFACE(IvxwEStyle4, IvxwEStyle3, "3460A021-E23A-42C5-B39A-523EF5753A9C"){};
TQ_INTERFACE(IvxwEStyle5, IvxwEStyle4, "1602A6DC-FB4C-4F94-9CD3-56DE4171450E"){};
TQ_INTERFACE(IvxwEStyle6, IvxwEStyle5, "8779FD63-47D3-4545-994C-4FE067DF5B03"){};
TQ_INTERFACE(IvxwEStyle7, IvxwEStyle6, "EB66F5BB-AD35-4D85-97E7-B9DB7A83C894"){};

#undef VXW_STYLE_PLACEHOLDER
