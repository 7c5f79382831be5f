// The style interfaces: the plug-in's style chain IvxwStyle to IvxwStyle11 (a plug-in's style
// object implements it; the style element answers it too, combining its plug-in's answers with
// its sub-styles') and the style element's own chain IvxwEStyle to IvxwEStyle7, which begins with
// the methods of IvxwStyle. Vtable slots are given beside the methods.
//
// Slots marked "reserved" have no agreed arguments: they are declared without any, and a later
// meaning comes as a new interface version, never by changing the slot. Both sides of these
// interfaces are the framework's and its plug-ins', and the element forwards exactly what is
// declared here.
//
// A question answers S_OK (0) to let a type, package or menu entry through; anything else keeps it
// out.
#pragma once

#include <PluginInterface/vxwPluginTypes.h>
#include <PluginInterface/vxwElementInterfaces.h>

struct IvxwContainer;
struct IvxwEBlock;
struct IvxwPackageInfo;
struct IvxwStyleView;
struct IvxPopupMenu;

#define VXW_STYLE_PLACEHOLDER(slot) STDMETHOD(Placeholder##slot)() PURE;
#define VXW_STYLE_RESERVED(slot) STDMETHOD(Reserved##slot)() PURE;

// Slots 3-6 are IvxwBase's (container, Serialize, PostLoadFromStorage, PostCommitToStorage).
TQ_INTERFACE(IvxwStyle, IvxwBase, "3E346090-D0BB-4E82-B831-F591887C3683")
{
    STDMETHOD(SetTask)(IvxwTask* task) PURE;  // 7: the task (or null) at initialisation
    // 8: the built-in page question of the create-new wizard: a 40-byte query record whose second
    // u32 the style sets non-zero to ask for the framework's own page.
    STDMETHOD(QueryBuiltInPage)(void* query) PURE;
    VXW_STYLE_RESERVED(9)
    VXW_STYLE_RESERVED(10)
    // 11, 12: the older package and type questions (slots 57 and 58 of IvxwStyle4 take their place
    // where the style has that interface).
    STDMETHOD(QueryPackageV1)(const GUID* package) PURE;
    STDMETHOD(QueryTypeV1)(const GUID* package, const GUID* type, void* reserved) PURE;
    // 13: the blocklet question of the insert-block menu (reserved: null).
    STDMETHOD(QueryBlocklet)(const GUID* package, const GUID* blocklet, void* reserved) PURE;
    // 14: whether the blocklet is offered in the blocklet menu of that block (reserved: null).
    STDMETHOD(QueryBlockletForBlock)(const GUID* package, const GUID* blocklet, IvxwEBlock* block,
                                     void* reserved) PURE;
    // 15: the tool question; *text may receive a replacement menu text (freed by the caller).
    STDMETHOD(QueryTool)(const GUID* package, const GUID* tool, BSTR* text) PURE;
    // 16: the code-generator question; *text may receive a text (freed by the caller).
    STDMETHOD(QueryCodeGenerator)(const GUID* package, const GUID* generator, BSTR* text) PURE;
    // 17: S_FALSE (1) when the style takes the command away from the task's menus and toolbars.
    STDMETHOD(QueryCommand)(const GUID* command) PURE;
    // 18: 0 when the item of the command gets the text, help text and icon returned.
    STDMETHOD(GetCommandUI)(const GUID* command, BSTR* text, BSTR* helpText, HICON* icon) PURE;
    VXW_STYLE_RESERVED(19)
    // 20: a new task is initialised, or a work area first becomes active.
    STDMETHOD(NewTask)() PURE;
    // 21: the apply semantics asked before a run (a failure counts as 1).
    STDMETHOD(QueryApplySemantics)(uint32_t* semantics) PURE;
    // 22: which block the changed part of the work area starts from: the style may lower
    // *firstIndex (a position in blocks, count entries in list order, no references) and change
    // *reasons.
    STDMETHOD(AdjustFirstRunBlock)(uint32_t* firstIndex, DWORD* reasons, IvxwEBlock* const* blocks,
                                   ULONG count) PURE;
    // 23, 24: the create-new wizard's page list is built / a call for its pages.
    STDMETHOD(CreateNewPagesBuilt)() PURE;
    STDMETHOD(CreateNewPagesCall)(void* argument) PURE;
    VXW_STYLE_RESERVED(25)
    // 26-28: the create-new wizard's page walk (page index, the 72-byte page record).
    STDMETHOD(GetNextCreateNewPage)(ULONG index, void* record, void* argument) PURE;
    STDMETHOD(CreateNewPageIsActive)(ULONG index) PURE;
    STDMETHOD(CreateNewPageIsDeactivating)(ULONG index, void* argument) PURE;
    STDMETHOD(CreateNewPagesDone)() PURE;  // 29: the wizard is finished with its pages
    // 30-32: texts answered for the application; 30 with two texts and three further values.
    STDMETHOD(GetApplicationTexts)(BSTR* text1, BSTR* text2, ULONG* value1, ULONG* value2, ULONG* value3) PURE;
    STDMETHOD(GetApplicationText1)(BSTR* text) PURE;
    STDMETHOD(GetApplicationText2)(BSTR* text) PURE;
    // 33: asked of a new style before the task makes it active; non-zero refuses, with *reason.
    STDMETHOD(QueryBecomeActive)(BSTR* reason) PURE;
    STDMETHOD(QueryValue)(ULONG value) PURE;  // 34: non-zero refuses
    // 35: the task's active style is about to be replaced by this one (an IvxwEStyle).
    STDMETHOD(StyleReplacing)(IUnknown* style) PURE;
    // 36: the code path of the style for a code-generation engine (reserved: 0): a path relative
    // to the folder of the style's module, or absolute; *path may stay null (no code of its own).
    STDMETHOD(GetCodePath)(const GUID* engine, ULONG reserved, BSTR* path) PURE;
    // 37: the style's part of a code-generation phase; the target is the run's
    // IvxwGenerateCodeTarget. A failure thrown by the caller ends the run with it.
    STDMETHOD(GenerateCode)(ULONG phase, const GUID* engine, IUnknown* target) PURE;
    VXW_STYLE_RESERVED(38)
    VXW_STYLE_RESERVED(39)
    VXW_STYLE_RESERVED(40)
};

TQ_INTERFACE(IvxwStyle2, IvxwStyle, "B786A53B-AAD3-43B0-BF2A-75A51B3D76DF")
{
    // 41: non-zero when the application shows no initialise dialog for a style made without a task.
    STDMETHOD(SuppressInitializeDialog)() PURE;
};

TQ_INTERFACE(IvxwStyle3, IvxwStyle2, "32CAD395-78EE-4039-896E-E8645ED6A2A4")
{
    STDMETHOD(GetVersionRecord)(vxwVersion* record) PURE;  // 42: a 12-byte record
    // 43: not 0 makes the task's save clear bit 0x8 of the writer's flags word.
    STDMETHOD(QuerySaveFlags)() PURE;
    // 44: 0 when a data item registers itself in its symbol table.
    STDMETHOD(QueryDataSymbols)() PURE;
    VXW_STYLE_RESERVED(45)
    VXW_STYLE_RESERVED(46)
    VXW_STYLE_RESERVED(47)
    VXW_STYLE_RESERVED(48)
    // 49: 0 makes the editor frame of the task fixed in size.
    STDMETHOD(QueryFixedFrame)() PURE;
    VXW_STYLE_RESERVED(50)
    VXW_STYLE_RESERVED(51)
    VXW_STYLE_RESERVED(52)
};

TQ_INTERFACE(IvxwStyle4, IvxwStyle3, "409D55DD-3B32-448C-AA7B-A25E281C7D68")
{
    VXW_STYLE_RESERVED(53)
    VXW_STYLE_RESERVED(54)
    VXW_STYLE_RESERVED(55)
    // 56: asked by a data item with its request flag; non-zero means no view copy of the data.
    STDMETHOD(UsesViewData)(ULONG requestFlag) PURE;
    STDMETHOD(QueryPackage)(const GUID* package, vxwVersion packageVersion) PURE;  // 57: the package question
    STDMETHOD(QueryType)(const GUID* package, vxwVersion packageVersion, const GUID* type, vxwVersion typeVersion,
                          void* reserved) PURE;  // 58: the type question
    // 59: the blocks of one execution cluster in the order the code is generated in (an array of
    // element interfaces in task memory, count entries); the style may reorder them in place.
    STDMETHOD(OrderBlocksForCodeGeneration)(IvxwEBlock** blocks, ULONG count) PURE;
    VXW_STYLE_RESERVED(60)
};

TQ_INTERFACE(IvxwStyle5, IvxwStyle4, "8CB931D2-1EEE-40F4-B686-F85E878EB6F0")
{
    VXW_STYLE_RESERVED(61)
    VXW_STYLE_RESERVED(62)
    VXW_STYLE_RESERVED(63)
    VXW_STYLE_RESERVED(64)
};

TQ_INTERFACE(IvxwStyle6, IvxwStyle5, "DB270DA0-B86E-4512-A843-B85A79F44DB5")
{
    // 65: the application's command line (the first time it is given, or a later one).
    STDMETHOD(ProcessCommandLine)(BSTR commandLine, BOOL firstTime) PURE;
    // 66: the plug-in's view object, aggregated in the outer view (reserved: 0).
    STDMETHOD(CreateView)(ULONG_PTR value, ULONG reserved, IUnknown* outer, IUnknown** view) PURE;
};

TQ_INTERFACE(IvxwStyle7, IvxwStyle6, "4C74AED0-DE4B-405A-B902-31731016A1E4")
{
    // 67: non-zero when blocks leave their input and output data out of saved streams.
    STDMETHOD(OmitsBlockData)() PURE;
    STDMETHOD(Shutdown)() PURE;  // 68: once, before the framework lets go of the object
    STDMETHOD(GetValue)(GUID* value) PURE;  // 69: a 16-byte value, zeroed by the caller
    // 70: S_OK when new and renamed data must get unique names, and work areas are in use.
    STDMETHOD(UsesUniqueDataNames)() PURE;
    // 71: 0 when tasks of the style may hold offline data.
    STDMETHOD(QueryOfflineDataSupport)() PURE;
    VXW_STYLE_RESERVED(72)
    // 73: 0 when an input without data is to get a new external input.
    STDMETHOD(CreatesMissingData)() PURE;
    // 74: the code-generation mode for an engine: 2 asks for black-box generation, where only the
    // styles generate; in black-box generation 0 means the style cannot generate at all.
    STDMETHOD(GetCodeGenerationMode)(const GUID* engine, IUnknown* target, ULONG* mode) PURE;
    // 75: 0 when the style's info texts title the editor window and are the style's own.
    STDMETHOD(QueryTitle)() PURE;
    VXW_STYLE_RESERVED(76)
    STDMETHOD(GetApplicationText3)(BSTR* text) PURE;  // 77: a text answered for the application
    // 78: the application's command line with a second text (passed on unread).
    STDMETHOD(ProcessCommandLine2)(BSTR commandLine, BSTR text, BOOL firstTime) PURE;
    // 79: the application's name; without one the style's first, then second info text.
    STDMETHOD(GetApplicationName)(BSTR* name) PURE;
};

TQ_INTERFACE(IvxwStyle8, IvxwStyle7, "7955B5BF-F5C7-4C7C-AC14-4C76E8850525")
{
    STDMETHOD(GetExtension)(IUnknown** object) PURE;  // 80: an object of the plug-in's, or null
    // 81: the object that adds items to the pop-up menu of the item, or null.
    STDMETHOD(GetPopupMenuContributor)(IUnknown* item, IUnknown** contributor) PURE;
};

TQ_INTERFACE(IvxwStyle9, IvxwStyle8, "09864134-8FEE-4066-9FFE-EF312E89055D")
{
    // 82: the default user-interface layout file of a work area without a kept layout.
    STDMETHOD(GetDefaultUILayoutFile)(BSTR* file) PURE;
    VXW_STYLE_RESERVED(83)
    // 84, 85: a code-generation run begins / ends (the run's IvxwGenerateCodeContext2 and the
    // generator's run options, which may be null).
    STDMETHOD(BeginCodeGeneration)(IUnknown* context, IUnknown* runOptions) PURE;
    STDMETHOD(EndCodeGeneration)(IUnknown* context, IUnknown* runOptions) PURE;
};

TQ_INTERFACE(IvxwStyle10, IvxwStyle9, "649A655B-CCC1-4EB6-B782-50C35AD8BA21")
{
    VXW_STYLE_RESERVED(86)
    VXW_STYLE_RESERVED(87)
    VXW_STYLE_RESERVED(88)
    STDMETHOD(QueryUserOptions)() PURE;  // 89: asked when the task registers its user options
    // 90: the code-generation options object, which the style may change before code is generated.
    STDMETHOD(SetCodeGenerationOptions)(IUnknown* options) PURE;
    // 91: non-zero hides the work-area sub-menu of the task's menu.
    STDMETHOD(SuppressWorkAreaUIMenu)() PURE;
    VXW_STYLE_RESERVED(92)
    // 93: pop-up menu customisation; a 0 with another menu left in *menu makes the caller use it.
    STDMETHOD(CustomizePopupMenu)(IUnknown* context, const GUID* contextGuid, IvxPopupMenu** menu, ULONG addFlags,
                                  IUnknown* sink) PURE;
    VXW_STYLE_RESERVED(94)
    VXW_STYLE_RESERVED(95)
    // 96: the texts of an error the task reports (in and out); 0 makes the returned texts reported.
    STDMETHOD(TranslateErrorText)(const GUID* source, HRESULT code, BSTR* message, BSTR* caption) PURE;
    VXW_STYLE_RESERVED(97)
    VXW_STYLE_RESERVED(98)
    // 99: five arguments whose meaning is the plug-ins'.
    STDMETHOD(Query99)(void* argument1, void* argument2, void* argument3, void* argument4, void* argument5) PURE;
    VXW_STYLE_RESERVED(100)
    VXW_STYLE_RESERVED(101)
    VXW_STYLE_RESERVED(102)
    // 103, 104: a tool's first / second status text and number; 0 makes the returned pair replace them.
    STDMETHOD(TranslateToolStatusText)(IUnknown* tool, GUID type, BSTR text, ULONG number, BSTR* newText,
                                       ULONG* newNumber) PURE;
    STDMETHOD(TranslateToolStatusText2)(IUnknown* tool, GUID type, BSTR text, ULONG number, BSTR* newText,
                                        ULONG* newNumber) PURE;
};

TQ_INTERFACE(IvxwStyle11, IvxwStyle10, "22DF7B9E-0895-4D3B-A19A-55B470AE96DC")
{
    STDMETHOD(QueryMySteps)() PURE;  // 105: whether the style shows the user-defined steps
    // 106: asked for each file dropped onto an editor window; not 0 hands the file to the task.
    STDMETHOD(QueryFileDrop)(BSTR path) PURE;
    STDMETHOD(Query107)(void* argument) PURE;  // 107: one argument whose meaning is the plug-ins'
};

// The style element's own methods (slots 41-66), answered by the element itself from its type
// descriptor, its tree and its clipboard formats. A null out-parameter gives E_POINTER and nothing
// is written. The later versions add no methods: every IvxwEStyle version is this one table.
TQ_INTERFACE(IvxwEStyle, IvxwStyle, "D57A4B02-12B0-4CB1-9113-6D8A781F7739")
{
    STDMETHOD(GetStyleType)(GUID* type) PURE;  // 41: the style's type
    // 42: the application's display name: the descriptor's name, or that of the style answering
    // for the application when this is a root and that style's title question answers 0.
    STDMETHOD(GetDisplayName)(BSTR* name) PURE;
    STDMETHOD(GetLargeIcon)(HICON* icon) PURE;  // 43: the descriptor's first icon (not a copy)
    STDMETHOD(GetSmallIcon)(HICON* icon) PURE;  // 44: its second icon (not a copy)
    // 45: the descriptor's second text, or that of the style answering for the application when
    // that style's title question answers 0.
    STDMETHOD(GetText1)(BSTR* text) PURE;
    // 46-48: the names of the block, data and data-array clipboard formats, registered first
    // when needed.
    STDMETHOD(GetBlockFormatName)(BSTR* name) PURE;
    STDMETHOD(GetDataFormatName)(BSTR* name) PURE;
    STDMETHOD(GetDataArrayFormatName)(BSTR* name) PURE;
    STDMETHOD(GetStyleID)(GUID* id) PURE;  // 49: the descriptor's first identifier, or null
    STDMETHOD(GetText2)(BSTR* text) PURE;  // 50: the descriptor's third text
    STDMETHOD(GetText3)(BSTR* text) PURE;  // 51: the descriptor's fourth text
    // 52, 53: the descriptor's kept flag A and its live question, passed on.
    STDMETHOD(QueryStyleFlagA)() PURE;
    STDMETHOD(LiveQuery)(void* argument) PURE;
    // 54: the package of the style's type (IvxwPackageInfo, counted), null when it is unknown.
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo** info) PURE;
    // 55: the descriptor's flag B: non-zero offers the task's standard commands and, with
    // IvxwStyle7 slot 70 answering 0, selects the several-work-area forms and references to data
    // by identity.
    STDMETHOD(UsesDataIdentity)() PURE;
    STDMETHOD(QueryStyleFlagC)() PURE;  // 56: the descriptor's flag C, passed on
    // 57: 0 for its own type or a descendant's (depth first), else 1.
    STDMETHOD(IsOwnType)(const GUID* type) PURE;
    // 58: this style when the type is its own, else the first descendant of the type (depth
    // first, sub-styles in order), counted; 0, or 1 with a null *style when there is none.
    STDMETHOD(FindStyleByType)(const GUID* type, IvxwEStyle** style) PURE;
    // 59: the direct sub-styles in their order, a task-allocator array of counted pointers (null
    // and 0 for none).
    STDMETHOD(GetSubStyles)(IvxwEStyle*** styles, ULONG* count) PURE;
    STDMETHOD(GetRootStyle)(IvxwEStyle** root) PURE;  // 60: the root of the tree, counted
    // 61: the style's position in a pre-order walk of this style's tree (root 0); 0 when it is in
    // the tree, 1 when not.
    STDMETHOD(GetStyleIndex)(IvxwEStyle* style, ULONG* index) PURE;
    STDMETHOD(GetApplicationID)(GUID* id) PURE;  // 62: the effective application ID
    // 63: 1 when the style has no create-new pages, 0x40212 for the create-new case, else 0.
    STDMETHOD(HasCreateNewPages)() PURE;
    // 64: a view of the style; the value is passed on to the plug-in's view creation.
    STDMETHOD(GetView)(ULONG_PTR value, IvxwStyleView** view) PURE;
    STDMETHOD(GetApplicationIDAgain)(GUID* id) PURE;  // 65: the same as 62
    STDMETHOD(GetCommandFormatName)(BSTR* name) PURE;  // 66: the command clipboard format's name
};

// A style's view as the plug-in implements it (its view object, aggregated in the framework's
// view, which forwards each operation unchanged). What the operations mean is the plug-in's and
// the host's; each takes one opaque argument.
TQ_INTERFACE(IvxwStyleView, IUnknown, "E10F7536-3C36-4F94-B160-36399E182D1B")
{
    STDMETHOD(ViewOperation3)(void* argument) PURE;  // 3
    STDMETHOD(ViewOperation4)(void* argument) PURE;  // 4
    STDMETHOD(ViewOperation5)(void* argument) PURE;  // 5
    STDMETHOD(ViewOperation6)(void* argument) PURE;  // 6
    STDMETHOD(ViewOperation7)(void* argument) PURE;  // 7
};

// The framework's side of a style view, through which the plug-in's view reaches its style and
// task and keeps a record of five values (zero in a new view).
TQ_INTERFACE(IvxwEStyleView, IUnknown, "A3BAEE7C-F93E-43A9-8450-BAC0E6FEE262")
{
    STDMETHOD(GetStyle)(IvxwEStyle** style) PURE;      // 3: counted; null without a style
    STDMETHOD(GetTask)(IUnknown** task) PURE;          // 4: the task interface, counted; null without a task
    STDMETHOD(SetViewRecord)(const ULONG* record) PURE;  // 5: five values
    STDMETHOD(GetViewRecord)(ULONG* record) PURE;      // 6: five values
};

TQ_INTERFACE(IvxwEStyle2, IvxwEStyle, "C9A23C85-A26E-47DA-8696-39FFCF893C96"){};
TQ_INTERFACE(IvxwEStyle3, IvxwEStyle2, "9C65BDDD-FFCB-427C-BB2D-2C4975ACB032"){};
TQ_INTERFACE(IvxwEStyle4, IvxwEStyle3, "3460A021-E23A-42C5-B39A-523EF5753A9C"){};
TQ_INTERFACE(IvxwEStyle5, IvxwEStyle4, "1602A6DC-FB4C-4F94-9CD3-56DE4171450E"){};
TQ_INTERFACE(IvxwEStyle6, IvxwEStyle5, "8779FD63-47D3-4545-994C-4FE067DF5B03"){};
TQ_INTERFACE(IvxwEStyle7, IvxwEStyle6, "EB66F5BB-AD35-4D85-97E7-B9DB7A83C894"){};

#undef VXW_STYLE_PLACEHOLDER
#undef VXW_STYLE_RESERVED
