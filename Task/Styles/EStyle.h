// The style element: what a task is edited and run under. It joins the framework's part of a
// style to the plug-in's style object, which it aggregates (the element is the plug-in object's
// outer object, and every interface the element does not answer itself is the plug-in object's).
// Styles form a tree: a style creates a sub-style for every registered style type that names it as
// its parent, recursively, when it is initialised.
//
// The plug-in manager makes style elements (CvxwPluginManager::CreateStyle): it creates the
// element, has the style descriptor make the plug-in object aggregated in it, calls Init and hands
// the plug-in the style's container. What is here: the binding (Init), the sub-style tree, the
// application ID, the type questions, the container hand-over and the final release (the element
// base's, with the style's shutdown as its cleanup). The style's
// other interface methods (menus, commands, views, pages, persistence) come with the style's own
// behaviour; until then they answer E_NOTIMPL.
#pragma once

#include <vector>

#include <tqcom/tqcom.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwPlugin.h>
#include <Task/Elements/EBase.h>
#include <Task/Plugins/EStyleInfo.h>
#include <vxProvider/vxItemUISimple.h>

class CvxwTask;
struct vxwMsgInfo;

// The IvxwEStyle7 methods that come with the style's own behaviour.
#define VXW_STYLE_NOT_YET(slot) \
    STDMETHOD(Placeholder##slot)() override { return E_NOTIMPL; }

class VXW_INTERNAL CvxwEStyle : public CvxwEBase, public IvxwEStyle7, public CvxItemUISimple {
public:
    // IvxwStyle and IvxwBase are answered by the framework chain, whose first methods are theirs;
    // the element base's interfaces come next, then the plug-in object's.
    TQ_BEGIN_INTERFACE_MAP(CvxwEStyle)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEStyle, IvxwEStyle7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEStyle2, IvxwEStyle7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEStyle3, IvxwEStyle7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEStyle4, IvxwEStyle7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEStyle5, IvxwEStyle7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEStyle6, IvxwEStyle7)
        TQ_INTERFACE_ENTRY(IvxwEStyle7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwStyle, IvxwEStyle7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase, IvxwEStyle7)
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

    // S_OK (0) when new and renamed data must get unique names: the plug-in's style and its
    // sub-styles are asked (IvxwStyle7 slot 70), S_FALSE unless one answers S_OK; S_FALSE without a
    // plug-in style.
    HRESULT UsesUniqueDataNames();
    // Non-zero when blocks leave their inputs and outputs out of saved streams: the plug-in
    // style's answer (IvxwStyle7 slot 67); 0 without it.
    HRESULT OmitsBlockData();
    // 0 when tasks of the style may hold offline data, non-zero when they refuse it. The plug-in
    // style interfaces carry no question for it, so every style allows them.
    HRESULT QueryOfflineDataSupport() const { return S_OK; }
    // The engine asks before a run which block the changed part of the work area starts from:
    // the style may lower *firstIndex (a position in the blocks array, count entries in list
    // order, no references) and change *reasons. The plug-in style's slot for it (IvxwStyle
    // slot 22) is still a placeholder, so every style leaves both alone and answers S_FALSE.
    HRESULT AdjustFirstRunBlock(uint32_t* firstIndex, DWORD* reasons, IvxwEBlock* const* blocks, ULONG count)
    {
        (void)firstIndex;
        (void)reasons;
        (void)blocks;
        (void)count;
        return S_FALSE;
    }
    // The apply semantics the engine asks for before it runs a change (IvxwStyle slot 19): S_OK
    // with *semantics set. That slot of the plug-in style is still a placeholder, so every style
    // answers E_NOTIMPL and leaves *semantics alone (the engine keeps its default).
    HRESULT QueryApplySemantics(uint32_t* semantics)
    {
        (void)semantics;
        return E_NOTIMPL;
    }
    // Style slot 73: 0 when an input without data gets a new external input; the plug-in style and
    // its sub-styles are asked, 1 unless one says 0.
    HRESULT CreatesMissingData();
    // Style slot 55: the style type descriptor's flag (its slot 14), which with UsesUniqueDataNames
    // selects references to data by identity.
    HRESULT UsesDataIdentity();
    // ---- Code generation (what a code-generation run asks of its styles) ---------------------
    // The mode for an engine (*mode: 2 black-box generation; in black-box generation 0 means
    // none). Asked of the sub-styles of the application's type when the application is another
    // style's; else of the plug-in, and of a root's plug-in once more while the answer is 0.
    // S_OK; 0 without the plug-in's operation.
    HRESULT GetCodeGenerationMode(const GUID* engine, IUnknown* target, ULONG* mode);
    // A run begins / ends: the plug-in's answer, 0 without its operation.
    HRESULT BeginCodeGeneration(IUnknown* context, IUnknown* runOptions);
    HRESULT EndCodeGeneration(IUnknown* context, IUnknown* runOptions);
    // The blocks of one cluster in generation order: the plug-in, then every sub-style, may
    // reorder the array in place; the answers are not used (S_OK).
    HRESULT OrderBlocksForCodeGeneration(IvxwEBlock** blocks, ULONG count);
    // The direct sub-styles in their order, referenced.
    std::vector<CtqComPtr<CvxwEStyle>> GetSubStyleList() const;

    // The style's type (its descriptor's type GUID).
    const GUID& GetTypeGuid() const;
    // The style's four clipboard formats in their order (blocks, data, data arrays, commands):
    // each base name followed by the style's type GUID text, registered on first use.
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
    // The task's initialisation of a new, empty task: the sub-styles in their order, then the
    // plug-in (whose part comes with the style's own behaviour). The first failure, else S_OK.
    HRESULT InitializeTask(CvxwTask* task);
    // The shutdown of the task's style: once per style, the sub-styles first, then the plug-in.
    void ShutdownStyle() { Shutdown(); }
    // Run by the object template before the destructors: the sub-styles of a style destroyed
    // without its last release, then the element base's (the plug-in object).
    void FinalRelease();

    // ---- The element base's class-specific slots ----------------------------------------------
    // Styles keep their plug-in data in their own chunk, inline mode or not.
    STDMETHOD(GetPluginDataChunkName)(tq::wstring& name, bool inlineMode) override;
    // A style belongs to no work area; the task's active work area comes with the work-area
    // manager, until then there is none.
    STDMETHOD(GetWorkArea)(CtqComPtr<IUnknown>& workArea) override;
    STDMETHOD(GetOwnWorkArea)(CtqComPtr<IUnknown>& workArea) override;
    STDMETHOD(GetTypeName)(BSTR* name) override;

    // ---- IvxwStyle: passed on to the plug-in's style object ----------------------------------
    STDMETHOD(SetContainer)(IvxwContainer* container) override;
    VXW_STYLE_NOT_YET(4)
    VXW_STYLE_NOT_YET(5)
    VXW_STYLE_NOT_YET(6)
    STDMETHOD(SetTask)(IvxwTask* task) override;
    VXW_STYLE_NOT_YET(8)
    VXW_STYLE_NOT_YET(9)
    VXW_STYLE_NOT_YET(10)
    VXW_STYLE_NOT_YET(11)
    VXW_STYLE_NOT_YET(12)
    // The menu questions: the plug-in's style object first, then the sub-styles in their order,
    // the answers combined as each question says.
    STDMETHOD(QueryBlocklet)(const GUID* package, const GUID* blocklet, void* reserved) override;
    STDMETHOD(QueryBlockletForBlock)(const GUID* package, const GUID* blocklet, IvxwEBlock* block,
                                     void* reserved) override;
    STDMETHOD(QueryTool)(const GUID* package, const GUID* tool, BSTR* text) override;
    STDMETHOD(QueryCodeGenerator)(const GUID* package, const GUID* generator, BSTR* text) override;
    STDMETHOD(QueryCommand)(const GUID* command) override;
    VXW_STYLE_NOT_YET(18)
    VXW_STYLE_NOT_YET(19)
    VXW_STYLE_NOT_YET(20)
    VXW_STYLE_NOT_YET(21)
    VXW_STYLE_NOT_YET(22)
    VXW_STYLE_NOT_YET(23)
    VXW_STYLE_NOT_YET(24)
    VXW_STYLE_NOT_YET(25)
    VXW_STYLE_NOT_YET(26)
    VXW_STYLE_NOT_YET(27)
    VXW_STYLE_NOT_YET(28)
    VXW_STYLE_NOT_YET(29)
    VXW_STYLE_NOT_YET(30)
    VXW_STYLE_NOT_YET(31)
    VXW_STYLE_NOT_YET(32)
    VXW_STYLE_NOT_YET(33)
    VXW_STYLE_NOT_YET(34)
    VXW_STYLE_NOT_YET(35)
    // Slots 36, 37: the code path and the style's part of a code-generation phase, passed to the
    // plug-in's style (its sub-styles are visited by the code generation itself).
    STDMETHOD(GetCodePath)(const GUID* engine, ULONG reserved, BSTR* path) override;
    STDMETHOD(GenerateCode)(ULONG phase, const GUID* engine, IUnknown* target) override;
    VXW_STYLE_NOT_YET(38)
    VXW_STYLE_NOT_YET(39)
    VXW_STYLE_NOT_YET(40)

    // ---- IvxwEStyle ------------------------------------------------------------------------
    VXW_STYLE_NOT_YET(41)
    VXW_STYLE_NOT_YET(42)
    VXW_STYLE_NOT_YET(43)
    VXW_STYLE_NOT_YET(44)
    VXW_STYLE_NOT_YET(45)
    VXW_STYLE_NOT_YET(46)
    VXW_STYLE_NOT_YET(47)
    VXW_STYLE_NOT_YET(48)
    VXW_STYLE_NOT_YET(49)
    VXW_STYLE_NOT_YET(50)
    VXW_STYLE_NOT_YET(51)
    VXW_STYLE_NOT_YET(52)
    VXW_STYLE_NOT_YET(53)
    VXW_STYLE_NOT_YET(54)
    VXW_STYLE_NOT_YET(55)
    // Slot 56: S_OK (0) when the style wants view copies of data; forwarded to the plug-in's
    // style (IvxwStyle4), S_FALSE when the plug-in lacks that interface.
    STDMETHOD(UsesViewData)() override;
    // Slot 57: IsOrContainsStyle.
    STDMETHOD(IsOwnType)(const GUID* type) override { return IsOrContainsStyle(type); }

    // ---- What the task asks when it reports an error and registers its user options. Passing
    // these on to the plug-in comes with the style's own behaviour; until then each answers as a
    // style whose plug-in lacks the operation.
    // The error-text translation: 0 when the plug-in supplied texts (*message and *caption, in and
    // out, possibly replaced), 1 when it has no such operation.
    virtual HRESULT TranslateErrorText(const GUID* source, HRESULT code, BSTR* message, BSTR* caption);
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
    VXW_STYLE_NOT_YET(58)
    VXW_STYLE_NOT_YET(59)
    VXW_STYLE_NOT_YET(60)
    VXW_STYLE_NOT_YET(61)
    VXW_STYLE_NOT_YET(62)
    VXW_STYLE_NOT_YET(63)
    VXW_STYLE_NOT_YET(64)
    VXW_STYLE_NOT_YET(65)
    VXW_STYLE_NOT_YET(66)

    // ---- Persistence, clipboard formats, XML, work area (EStylePersistence.cpp) --------------
    // ---- end of persistence

    // ---- Commands and items (EStyleCommands.cpp) -------------------------------------------
    VX_PLUGIN_ITEM_GLUE
    // ---- end of commands and items

    // ---- Fields (the plug-in object, its IvxwBase, the name and the task are the base's) ------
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
    // Once per style: the sub-styles' shutdown, then the plug-in's.
    void Shutdown();
    // Gives up the sub-styles (each loses its parent first).
    void ReleaseSubStyles();
};

#undef VXW_STYLE_NOT_YET
