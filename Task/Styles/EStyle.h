// The style element: what a task is edited and run under. It joins the framework's part of a
// style to the plug-in's style object, which it aggregates (the element is the plug-in object's
// outer object, and every interface the element does not answer itself is the plug-in object's).
// Styles form a tree: a style creates a sub-style for every registered style type that names it as
// its parent, recursively, when it is initialised.
//
// The plug-in manager makes style elements (CvxwPluginManager::CreateStyle): it creates the
// element, has the style descriptor make the plug-in object aggregated in it, calls Init and hands
// the plug-in the style's container. The element answers both style chains itself: the plug-in
// chain's methods combine the plug-in's answer with the sub-styles' by the rules of StyleRules.h
// (EStyleMethods.cpp), the framework chain's own methods come from the element's descriptor and
// tree (EStyleOwn.cpp).
#pragma once

#include <list>
#include <mutex>
#include <vector>

#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwPlugin.h>
#include <Task/Elements/EBase.h>
#include <Task/Plugins/EStyleInfo.h>
#include <vxProvider/vxItemUISimple.h>

class CvxwTask;
class CvxwEStyleView;
struct vxwMsgInfo;

class VXW_INTERNAL CvxwEStyle : public CvxwEBase,
                                public IvxwEStyle7,
                                public IvxwStyle11,
                                public IvxwBase4,
                                public CvxItemUISimple {
public:
    // Every IvxwEStyle version is the framework chain; every IvxwStyle version and IvxwBase the
    // plug-in chain (the same object; both begin with the same methods); IvxwBase2 to IvxwBase4
    // the element's own. The element base's interfaces come next, then the plug-in object's.
    TQ_BEGIN_INTERFACE_MAP(CvxwEStyle)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEStyle, IvxwEStyle7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEStyle2, IvxwEStyle7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEStyle3, IvxwEStyle7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEStyle4, IvxwEStyle7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEStyle5, IvxwEStyle7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEStyle6, IvxwEStyle7)
        TQ_INTERFACE_ENTRY(IvxwEStyle7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwStyle, IvxwStyle11)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwStyle2, IvxwStyle11)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwStyle3, IvxwStyle11)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwStyle4, IvxwStyle11)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwStyle5, IvxwStyle11)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwStyle6, IvxwStyle11)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwStyle7, IvxwStyle11)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwStyle8, IvxwStyle11)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwStyle9, IvxwStyle11)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwStyle10, IvxwStyle11)
        TQ_INTERFACE_ENTRY(IvxwStyle11)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase, IvxwStyle11)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase2, IvxwBase4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase3, IvxwBase4)
        TQ_INTERFACE_ENTRY(IvxwBase4)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBase)
        TQ_INTERFACE_ENTRY_CHAIN(CvxItemUISimple)
        TQ_INTERFACE_ENTRY_DELEGATE_BLIND(m_PluginObject)
    TQ_END_INTERFACE_MAP()

    // Every field empty, null, zero or false.
    CvxwEStyle();
    virtual ~CvxwEStyle();

    IUnknown* GetElementIdentity() noexcept override { return GetUnknown(); }

    // Binds the element: takes over the plug-in object (with the reference its creation gave),
    // records the descriptor, the task (may be null) and the application ID (the type GUID the
    // style was asked for), records the style as the last one run for its application in the
    // user's registry, takes the plug-in object's style interfaces, hands it the task, enters the
    // style in the valid-object registry and creates the sub-styles. A plug-in object that does
    // not offer IvxwBase and IvxwStyle cannot be wrapped: E_NOINTERFACE is thrown before anything
    // else is done (the object is still the element's, released with it).
    void Init(IUnknown* pluginObject, CvxwEStyleInfo* info, CvxwTask* task, const GUID& applicationID);
    // A sub-style for every registered style type whose parent is this style's type, each made
    // without climbing; a type whose creation fails is skipped. Called at the end of Init.
    void CreateSubStyles();

    // The direct sub-styles in their order, referenced.
    std::vector<CtqComPtr<CvxwEStyle>> GetSubStyleList() const;

    // The style's type (its descriptor's type GUID).
    const GUID& GetTypeGuid() const;
    // The style's four clipboard formats in their order (blocks, data, data arrays, commands):
    // each base name followed by the style's type GUID text, registered once, on first use, by
    // whichever thread comes first; every caller gets all four.
    struct ClipboardFormat {
        tq::wstring name;
        UINT format = 0;
    };
    std::vector<ClipboardFormat> GetClipboardFormats() const;
    // The effective application ID: a sub-style answers its parent's; a root its own when it is not
    // null, else its type.
    GUID GetApplicationID() const;
    // S_OK when the type is the style's own or one of its sub-styles' (asked in their order, at
    // any depth); S_FALSE otherwise; E_POINTER for null.
    HRESULT IsOrContainsStyle(const GUID* type);

    // The cleanup of the last release (vxwElementFinalRelease): shuts the style down once (its
    // sub-styles first, then the plug-in's shutdown) and releases the sub-styles.
    void OnLastRelease() noexcept override;
    // Run by the object template before the destructors: the sub-styles of a style destroyed
    // without its last release, then the element base's (the plug-in object).
    void FinalRelease();

    // ---- The element base's class-specific slots ----------------------------------------------
    // Styles keep their plug-in data in their own chunk, inline mode or not.
    STDMETHOD(GetPluginDataChunkName)(tq::wstring& name, bool inlineMode) override;
    // A style's work area is its task's active one (none without a task); it owns none.
    STDMETHOD(GetWorkArea)(CtqComPtr<IUnknown>& workArea) override;
    STDMETHOD(GetOwnWorkArea)(CtqComPtr<IUnknown>& workArea) override;
    STDMETHOD(GetTypeName)(BSTR* name) override;

    // ---- IvxwStyle .. IvxwStyle11 (EStyleMethods.cpp) -----------------------------------------
    // One implementation serves the plug-in chain and the first 38 methods of the framework chain.
    // Each passes the call to the plug-in's interface of its version and, where its rule says so,
    // to the sub-styles (each through its own method, so the rule recurses), combining the answers
    // by the rule named beside it in EStyleMethods.cpp; a version the plug-in lacks gives that
    // method's default without calling anything.
    // IvxwStyle (and IvxwBase)
    STDMETHOD(SetContainer)(IvxwContainer* container) override;
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override;
    STDMETHOD(PostLoadFromStorage)(ItqStream* stream) override;
    STDMETHOD(PostCommitToStorage)(void* storage) override;
    STDMETHOD(SetTask)(IvxwTask* task) override;
    STDMETHOD(QueryBuiltInPage)(void* query) override;
    STDMETHOD(Reserved9)() override;
    STDMETHOD(Reserved10)() override;
    STDMETHOD(QueryPackageV1)(const GUID* package) override;
    STDMETHOD(QueryTypeV1)(const GUID* package, const GUID* type, void* reserved) override;
    STDMETHOD(QueryBlocklet)(const GUID* package, const GUID* blocklet, void* reserved) override;
    STDMETHOD(QueryBlockletForBlock)(const GUID* package, const GUID* blocklet, IvxwEBlock* block,
                                     void* reserved) override;
    STDMETHOD(QueryTool)(const GUID* package, const GUID* tool, BSTR* text) override;
    STDMETHOD(QueryCodeGenerator)(const GUID* package, const GUID* generator, BSTR* text) override;
    STDMETHOD(QueryCommand)(const GUID* command) override;
    STDMETHOD(GetCommandUI)(const GUID* command, BSTR* text, BSTR* helpText, HICON* icon) override;
    STDMETHOD(Reserved19)() override;
    STDMETHOD(NewTask)() override;
    STDMETHOD(QueryApplySemantics)(uint32_t* semantics) override;
    STDMETHOD(AdjustFirstRunBlock)(uint32_t* firstIndex, DWORD* reasons, IvxwEBlock* const* blocks,
                                   ULONG count) override;
    STDMETHOD(CreateNewPagesBuilt)() override;
    STDMETHOD(CreateNewPagesCall)(void* argument) override;
    STDMETHOD(Reserved25)() override;
    STDMETHOD(GetNextCreateNewPage)(ULONG index, void* record, void* argument) override;
    STDMETHOD(CreateNewPageIsActive)(ULONG index) override;
    STDMETHOD(CreateNewPageIsDeactivating)(ULONG index, void* argument) override;
    STDMETHOD(CreateNewPagesDone)() override;
    STDMETHOD(GetApplicationTexts)(BSTR* text1, BSTR* text2, ULONG* value1, ULONG* value2, ULONG* value3) override;
    STDMETHOD(GetApplicationText1)(BSTR* text) override;
    STDMETHOD(GetApplicationText2)(BSTR* text) override;
    STDMETHOD(QueryBecomeActive)(BSTR* reason) override;
    STDMETHOD(QueryValue)(ULONG value) override;
    STDMETHOD(StyleReplacing)(IUnknown* style) override;
    STDMETHOD(GetCodePath)(const GUID* engine, ULONG reserved, BSTR* path) override;
    STDMETHOD(GenerateCode)(ULONG phase, const GUID* engine, IUnknown* target) override;
    STDMETHOD(Reserved38)() override;
    STDMETHOD(Reserved39)() override;
    STDMETHOD(Reserved40)() override;
    // IvxwStyle2
    STDMETHOD(SuppressInitializeDialog)() override;
    // IvxwStyle3
    STDMETHOD(GetVersionRecord)(vxwVersion* record) override;
    STDMETHOD(QuerySaveFlags)() override;
    STDMETHOD(QueryDataSymbols)() override;
    STDMETHOD(Reserved45)() override;
    STDMETHOD(Reserved46)() override;
    STDMETHOD(Reserved47)() override;
    STDMETHOD(Reserved48)() override;
    STDMETHOD(QueryFixedFrame)() override;
    STDMETHOD(Reserved50)() override;
    STDMETHOD(Reserved51)() override;
    STDMETHOD(Reserved52)() override;
    // IvxwStyle4
    STDMETHOD(Reserved53)() override;
    STDMETHOD(Reserved54)() override;
    STDMETHOD(Reserved55)() override;
    STDMETHOD(UsesViewData)(ULONG requestFlag) override;
    STDMETHOD(QueryPackage)(const GUID* package, vxwVersion packageVersion) override;
    STDMETHOD(QueryType)(const GUID* package, vxwVersion packageVersion, const GUID* type, vxwVersion typeVersion,
                         void* reserved) override;
    STDMETHOD(OrderBlocksForCodeGeneration)(IvxwEBlock** blocks, ULONG count) override;
    STDMETHOD(Reserved60)() override;
    // IvxwStyle5
    STDMETHOD(Reserved61)() override;
    STDMETHOD(Reserved62)() override;
    STDMETHOD(Reserved63)() override;
    STDMETHOD(Reserved64)() override;
    // IvxwStyle6
    STDMETHOD(ProcessCommandLine)(BSTR commandLine, BOOL firstTime) override;
    STDMETHOD(CreateView)(ULONG_PTR value, ULONG reserved, IUnknown* outer, IUnknown** view) override;
    // IvxwStyle7
    STDMETHOD(OmitsBlockData)() override;
    STDMETHOD(Shutdown)() override;
    STDMETHOD(GetValue)(GUID* value) override;
    STDMETHOD(UsesUniqueDataNames)() override;
    STDMETHOD(QueryOfflineDataSupport)() override;
    STDMETHOD(Reserved72)() override;
    STDMETHOD(CreatesMissingData)() override;
    STDMETHOD(GetCodeGenerationMode)(const GUID* engine, IUnknown* target, ULONG* mode) override;
    STDMETHOD(QueryTitle)() override;
    STDMETHOD(Reserved76)() override;
    STDMETHOD(GetApplicationText3)(BSTR* text) override;
    STDMETHOD(ProcessCommandLine2)(BSTR commandLine, BSTR text, BOOL firstTime) override;
    STDMETHOD(GetApplicationName)(BSTR* name) override;
    // IvxwStyle8
    STDMETHOD(GetExtension)(IUnknown** object) override;
    STDMETHOD(GetPopupMenuContributor)(IUnknown* item, IUnknown** contributor) override;
    // IvxwStyle9
    STDMETHOD(GetDefaultUILayoutFile)(BSTR* file) override;
    STDMETHOD(Reserved83)() override;
    STDMETHOD(BeginCodeGeneration)(IUnknown* context, IUnknown* runOptions) override;
    STDMETHOD(EndCodeGeneration)(IUnknown* context, IUnknown* runOptions) override;
    // IvxwStyle10
    STDMETHOD(Reserved86)() override;
    STDMETHOD(Reserved87)() override;
    STDMETHOD(Reserved88)() override;
    STDMETHOD(QueryUserOptions)() override;
    STDMETHOD(SetCodeGenerationOptions)(IUnknown* options) override;
    STDMETHOD(SuppressWorkAreaUIMenu)() override;
    STDMETHOD(Reserved92)() override;
    STDMETHOD(CustomizePopupMenu)(IUnknown* context, const GUID* contextGuid, IvxPopupMenu** menu, ULONG addFlags,
                                  IUnknown* sink) override;
    STDMETHOD(Reserved94)() override;
    STDMETHOD(Reserved95)() override;
    STDMETHOD(TranslateErrorText)(const GUID* source, HRESULT code, BSTR* message, BSTR* caption) override;
    STDMETHOD(Reserved97)() override;
    STDMETHOD(Reserved98)() override;
    STDMETHOD(Query99)(void* argument1, void* argument2, void* argument3, void* argument4, void* argument5) override;
    STDMETHOD(Reserved100)() override;
    STDMETHOD(Reserved101)() override;
    STDMETHOD(Reserved102)() override;
    STDMETHOD(TranslateToolStatusText)(IUnknown* tool, GUID type, BSTR text, ULONG number, BSTR* newText,
                                       ULONG* newNumber) override;
    STDMETHOD(TranslateToolStatusText2)(IUnknown* tool, GUID type, BSTR text, ULONG number, BSTR* newText,
                                        ULONG* newNumber) override;
    // IvxwStyle11
    STDMETHOD(QueryMySteps)() override;
    STDMETHOD(QueryFileDrop)(BSTR path) override;
    STDMETHOD(Query107)(void* argument) override;
    // ---- Names the rest of the framework uses for some of these methods
    // Work areas in use (slot 70; asked together with IvxwEStyle slot 55).
    HRESULT SupportsWorkAreas() { return UsesUniqueDataNames(); }
    // A new task is initialised / a work area first becomes active (slot 20).
    HRESULT InitializeTask(CvxwTask*) { return NewTask(); }
    HRESULT PrepareWorkArea() { return NewTask(); }
    // 1 when the style takes the command away (slot 17).
    HRESULT ExcludeCommand(const GUID* command) { return QueryCommand(command); }
    // The shutdown of the task's style (slot 68).
    void ShutdownStyle() { Shutdown(); }
    // The objects that add items to the item's pop-up menu: the style's own (IvxwStyle8 slot 81),
    // then each direct sub-style's own, each with a reference.
    void GetPopupMenuContributors(std::vector<CtqComPtr<IUnknown>>& out, IUnknown* item);
    // The tool question over the tree, a stop passed up as it is (QueryTool makes it 1).
    HRESULT QueryToolInTree(const GUID* package, const GUID* tool, BSTR* text);
    // ---- IvxwBase2 .. IvxwBase4 (slot 3 is PostLoadFromStorage2, with the persistence)
    STDMETHOD(PostCommitToStorage)(void* storage, ULONG value) override { return PostCommitToStorage2(storage, value); }
    STDMETHOD(GetListCopy)(IvxwEProgrammaticParameter*** parameters, ULONG* count) override;
    STDMETHOD(NotifyPluginBase3)() override;
    STDMETHOD(GetPluginXml)(BSTR* xml) override;
    STDMETHOD(PassToPluginXml)(ULONG_PTR value, ULONG second) override;

    // ---- IvxwEStyle (EStyleOwn.cpp) ----------------------------------------------------------
    // The element's own answers, from its descriptor, its tree and its clipboard formats. A null
    // out-parameter gives E_POINTER and nothing is written.
    STDMETHOD(GetStyleType)(GUID* type) override;
    // The first and second info texts: a root whose application is answered by another style
    // whose title question (IvxwStyle7 slot 75) answers 0 gives that style's text (the second
    // text without the root condition); otherwise the descriptor's name / its first text.
    STDMETHOD(GetDisplayName)(BSTR* name) override;
    STDMETHOD(GetLargeIcon)(HICON* icon) override;
    STDMETHOD(GetSmallIcon)(HICON* icon) override;
    STDMETHOD(GetText1)(BSTR* text) override;
    STDMETHOD(GetBlockFormatName)(BSTR* name) override;
    STDMETHOD(GetDataFormatName)(BSTR* name) override;
    STDMETHOD(GetDataArrayFormatName)(BSTR* name) override;
    STDMETHOD(GetStyleID)(GUID* id) override;
    STDMETHOD(GetText2)(BSTR* text) override;
    STDMETHOD(GetText3)(BSTR* text) override;
    STDMETHOD(QueryStyleFlagA)() override;
    STDMETHOD(LiveQuery)(void* argument) override;
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo** info) override;
    // The descriptor's flag B (its slot 14), which with UsesUniqueDataNames selects references to
    // data by identity, and which offers the task's standard commands when it is non-zero.
    STDMETHOD(UsesDataIdentity)() override;
    // The pair of answers with which the task's parts choose their element-storage layouts (data
    // referred to by identity, session items stored as elements): the descriptor's flag B nonzero
    // and the unique-names question answered 0.
    bool UsesElementStorage() { return UsesDataIdentity() != 0 && UsesUniqueDataNames() == S_OK; }
    STDMETHOD(QueryStyleFlagC)() override;
    // IsOrContainsStyle.
    STDMETHOD(IsOwnType)(const GUID* type) override { return IsOrContainsStyle(type); }
    STDMETHOD(FindStyleByType)(const GUID* type, IvxwEStyle** style) override;
    STDMETHOD(GetSubStyles)(IvxwEStyle*** styles, ULONG* count) override;
    STDMETHOD(GetRootStyle)(IvxwEStyle** root) override;
    STDMETHOD(GetStyleIndex)(IvxwEStyle* style, ULONG* index) override;
    STDMETHOD(GetApplicationID)(GUID* id) override;
    STDMETHOD(HasCreateNewPages)() override;
    STDMETHOD(GetView)(ULONG_PTR value, IvxwStyleView** view) override;
    STDMETHOD(GetApplicationIDAgain)(GUID* id) override { return GetApplicationID(id); }
    STDMETHOD(GetCommandFormatName)(BSTR* name) override;
    // The style found for a type in this style's tree (itself first, then depth first), or null;
    // no reference.
    CvxwEStyle* FindStyleOfType(const GUID& type);
    // The root of the style's tree.
    CvxwEStyle* RootStyle();

    // ---- What the task asks when it reports an error and registers its user options. Passing
    // these on to the plug-in comes with the style's own behaviour; until then each answers as a
    // style whose plug-in lacks the operation.
    // S_OK when the style has a welcome page.
    virtual HRESULT QueryWelcomePage(vxwMsgInfo* info);
    // S_OK when the user is asked before logs are deleted.
    virtual HRESULT QueryPromptBeforeDeletingLogs();
    // Non-zero for an application style.
    virtual uint32_t QueryApplicationStyle();
    // S_FALSE when this style (not its sub-styles) lacks the feature.
    virtual HRESULT QueryStyleFeature(const GUID& feature);
    // S_FALSE when the style declines launching with the last saved project.
    virtual HRESULT QueryLaunchWithLastSavedProject();

    // ---- Persistence, clipboard formats, XML, work area (EStylePersistence.cpp) --------------
    // The style's stream. A root writes an empty name, then the chunk "vxwStyleData": an empty
    // marker named by its type, the element base's data, and one chunk per sub-style named by that
    // sub-style's type. A sub-style writes the element base's data and its own sub-styles' chunks
    // into the chunk its parent gives it. A stream without "vxwStyleData" reads as nothing, a
    // sub-style whose chunk is missing keeps its state; a root registers its clipboard formats
    // after every read.
    STDMETHOD(Write)(CvxwOutStream& out) override;
    STDMETHOD(Read)(CvxwInStream& in) override;
    // Once per pass after the task was read: the plug-in's IvxwBase2 (asked at each call), else in
    // pass 0 its older post-load; then every sub-style, whose 0x40210 (another pass) wins. Also
    // the element's own IvxwBase2 slot 3.
    STDMETHOD(PostLoadFromStorage2)(ULONG pass, ItqStream* stream, ULONG flags) override;
    // After a commit: the plug-in's IvxwBase2 with both values, else its older post-commit with
    // the storage alone. The sub-styles are not asked.
    HRESULT PostCommitToStorage2(void* storage, ULONG flags);
    // The style's part of the task's XML export: its plug-in's XML text, then its sub-styles',
    // depth first.
    void WriteXml(tq::wstring& out);
    // The application ID becomes a type that this style or a descendant has: S_OK, also when it
    // already is; S_FALSE and unchanged for a type the tree lacks; E_POINTER for null. The
    // plug-in is not asked.
    HRESULT SetApplicationID(const GUID* applicationID);
    // The style that answers for the application: the first direct sub-style of the type of the
    // own application ID, else this style (never null; not counted).
    CvxwEStyle* FindSubStyleForApplication();

    // A create-new wizard page as the wizard and the plug-ins exchange it (72 bytes, fixed).
    struct CreateNewPage {
        uint32_t size = 72;
        uint32_t kind = 0;
        uint32_t pageIndex = 0xFFFFFFFF;
        uint32_t reserved12 = 0;
        uint32_t innerSize = 0;
        uint32_t value20 = 0;
        BSTR text = nullptr;
        uint32_t value32 = 0;
        uint32_t reserved36 = 0;
        GUID guid = GUID_NULL;
        uint32_t value56 = 1;
        uint32_t value60 = 1;
        // Counted when set.
        IUnknown* page = nullptr;
    };
    // An entry of the merged page list: the page and the style that supplies it (not counted;
    // null for the built-in page).
    struct CreateNewEntry {
        CreateNewPage record;
        CvxwEStyle* style = nullptr;
    };
    // The question whether the framework's own page comes first (40 bytes, to the plug-in): only
    // the answer is read back.
    struct BuiltInPageQuery {
        uint32_t size = 40;
        uint32_t answer = 0;
        void* reserved8 = nullptr;
        uint32_t reserved16 = 0;
        uint32_t reserved20 = 0;
        void* reserved24 = nullptr;
        uint32_t reserved32 = 1;
        uint32_t reserved36 = 0;
    };
    // A page record as destruction or a reset leaves it: nothing held, the initial values back;
    // the inner size is kept.
    static void ClearCreateNewPage(CreateNewPage& record);
    // The merged page list of a root style, built once: the style and its direct sub-styles by
    // their create-new order (the earlier of two with one order), the built-in page first when
    // the plug-in asks for it. A sub-style, or a tree without orders, keeps it empty.
    void BuildCreateNewList();

    // ---- The command line (EStyleCommands.cpp) ----------------------------------------------
    // The framework's own switches of a root style of a task: blocks inserted, the run started,
    // the parameters view docking preference; a later call (not the first) keeps the host modal
    // behind the busy dialog meanwhile. A sub-style, or a style without a task, applies none.
    void ProcessCommandLine(const tq::wstring& commandLine, bool firstTime);
    // One insert-block switch of the working copy: false when there is none left (or it has no
    // closing brace); otherwise the block inserted, the copy cut behind the switch, true.
    bool ParseInsertBlockSwitch(tq::wstring& commandLine, bool& insertFailed);
    // One block of the type inserted into the task through its interface after the current block
    // (and made current), then
    // given the name when there is one; the insert's result.
    HRESULT InsertNamedBlock(const GUID& type, const tq::wstring& name);
    // Both forms: the own switches, then the plug-in's newest command-line method, then every
    // sub-style's same form; 0.
    HRESULT ProcessCommandLineV6(BSTR commandLine, BOOL firstTime);
    HRESULT ProcessCommandLineV7(BSTR commandLine, BSTR text, BOOL firstTime);

    // ---- Views (EStyleOwn.cpp) --------------------------------------------------------------
    // Takes the view out of the style's list (under the view lock).
    void RemoveView(CvxwEStyleView* view);
    // The element base's data (when asked) and one chunk per sub-style named by its type, each
    // holding that sub-style's tree.
    HRESULT WriteTree(CvxwOutStream& out, bool baseData);
    HRESULT ReadTree(CvxwInStream& in, bool baseData);
    // ---- end of persistence

    // ---- Commands and items (EStyleCommands.cpp) -------------------------------------------
    // The style has no commands of its own: its tables are empty and chain to the plug-in object,
    // and what it is asked it also asks of every sub-style. The table forms of the queries, the
    // own execute and state handlers and the three builders (the plug-in's items at the top
    // level, the caller's default parent put back; always 1) are the plain plug-in glue.
    VX_PLUGIN_ITEM_GLUE
    // The base (tables, chain to the plug-in object, routers), then every sub-style, also when
    // the command was handled already: 0 when any of them gave 0, else 1.
    STDMETHOD(Execute)(vxwCommandKey key) override;
    STDMETHOD(UpdateState)(vxCommandState* state) override;
    // The base (the own handlers below), then the sub-styles up to the first that gives 0; else 1.
    STDMETHOD(RouteCommandRequest)(void* argument) override;
    STDMETHOD(RouteKeyState)(vxwCommandKey* key) override;
    // The plug-in object's IvxCommand2 with the argument unchanged: 0 when it gives 0, else 1
    // (also without the plug-in object or its IvxCommand2).
    HRESULT CommandRequestHandler(void* argument) override;
    HRESULT KeyStateHandler(vxwCommandKey* key) override;
    // The own builder with a counter of 0, then the same interface of every sub-style with the
    // same flags and sink; 0.
    STDMETHOD(MenuAddItems)(uint32_t flags, IUnknown* sink) override;
    STDMETHOD(PopupMenuAddItems)(uint32_t flags, IUnknown* sink) override;
    STDMETHOD(ToolbarAddItems)(uint32_t flags, IUnknown* sink) override;
    // ---- end of commands and items

    // ---- Fields (the plug-in object, its IvxwBase, the name and the task are the base's) ------
    // Guards the view list: views are released on other threads.
    Bramble::CtqCS m_ViewLock;
    // The style's live views, not counted (each view holds its style).
    std::list<CvxwEStyleView*> m_Views;
    // The clipboard formats of blocks, data, data arrays and commands, and their names: set
    // together once (GetClipboardFormats), 0 and empty until then, never changed after.
    mutable std::once_flag m_ClipboardFormatsOnce;
    mutable UINT m_ClipboardFormatIds[4] = {};
    mutable tq::wstring m_ClipboardFormatNames[4];
    // The merged create-new pages of the style and its sub-styles; empty until they are built.
    std::vector<CreateNewEntry> m_CreateNewList;
    // The style's descriptor, held while the element lives (the base's m_Info is not counted).
    CtqComPtr<CvxwEStyleInfo> m_TypeInfo;
    // One reference each, in creation order.
    std::vector<CvxwEStyle*> m_SubStyles;
    // Not counted; null for a root style.
    CvxwEStyle* m_Parent = nullptr;
    // The plug-in object's IvxwStyle (required) and IvxwStyle2 to IvxwStyle11 (null where it
    // offers none); no references.
    IvxwStyle* m_PluginStyle = nullptr;
    IvxwStyle2* m_PluginStyle2 = nullptr;
    IvxwStyle3* m_PluginStyle3 = nullptr;
    IvxwStyle4* m_PluginStyle4 = nullptr;
    IvxwStyle5* m_PluginStyle5 = nullptr;
    IvxwStyle6* m_PluginStyle6 = nullptr;
    IvxwStyle7* m_PluginStyle7 = nullptr;
    IvxwStyle8* m_PluginStyle8 = nullptr;
    IvxwStyle9* m_PluginStyle9 = nullptr;
    IvxwStyle10* m_PluginStyle10 = nullptr;
    IvxwStyle11* m_PluginStyle11 = nullptr;
    // The type GUID the style was made for; null when none.
    GUID m_ApplicationID = GUID_NULL;
    bool m_ShutDown = false;

private:
    // Gives up the sub-styles (each loses its parent first).
    void ReleaseSubStyles();
};


// A view of a style: the framework's view object, outer object of the plug-in's view. It forwards
// IvxwStyleView to the plug-in's view and answers IvxwEStyleView itself. It holds its style, and
// is in the style's view list from its creation (CvxwEStyle::GetView) until its last reference
// goes, on whatever thread that is.
class VXW_INTERNAL CvxwEStyleView : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                    public IvxwStyleView,
                                    public IvxwEStyleView {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEStyleView)
        TQ_INTERFACE_ENTRY2(IUnknown, IvxwStyleView)
        TQ_INTERFACE_ENTRY(IvxwStyleView)
        TQ_INTERFACE_ENTRY(IvxwEStyleView)
        TQ_INTERFACE_ENTRY_DELEGATE_BLIND(m_PluginView)
    TQ_END_INTERFACE_MAP()

    CvxwEStyleView() = default;
    virtual ~CvxwEStyleView() = default;

    // The count's step of the object's release: a view that loses its last reference leaves its
    // style's list before it is destroyed.
    ULONG InternalRelease() noexcept;
    // Run by the object template before destruction: the plug-in's view first, then the style.
    void FinalRelease();

    // IvxwStyleView: the plug-in view's answer (E_UNEXPECTED without one).
    STDMETHOD(ViewOperation3)(void* argument) override;
    STDMETHOD(ViewOperation4)(void* argument) override;
    STDMETHOD(ViewOperation5)(void* argument) override;
    STDMETHOD(ViewOperation6)(void* argument) override;
    STDMETHOD(ViewOperation7)(void* argument) override;
    // IvxwEStyleView. A null out-parameter or record gives E_POINTER and nothing is written.
    STDMETHOD(GetStyle)(IvxwEStyle** style) override;
    STDMETHOD(GetTask)(IUnknown** task) override;
    STDMETHOD(SetViewRecord)(const ULONG* record) override;
    STDMETHOD(GetViewRecord)(ULONG* record) override;

    // Counted: the plug-in's view object (its own unknown).
    IUnknown* m_PluginView = nullptr;
    // Not counted: the plug-in view's IvxwStyleView.
    IvxwStyleView* m_PluginViewInterface = nullptr;
    // Not counted: the style's task when the view was made.
    CvxwTask* m_Task = nullptr;
    ULONG m_ViewRecord[5] = {};
    // Counted.
    CvxwEStyle* m_Style = nullptr;
};
