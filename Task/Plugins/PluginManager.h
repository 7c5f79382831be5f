// The plug-in manager: the one object in the process that knows every assistant plug-in module
// and every element type they provide. It owns the module records, the type descriptors with the
// GUID-to-ID index, the packages, the menu trees, the image lists with every type's icons, the
// user preferences and the user-defined steps. It is created on first use (GetManager) and lives
// until the framework's final clean-up (DestroyManager).
//
// It has two interface chains: the registration interface IvxwHelper7 that every plug-in module
// receives in its vxwRegister (the primary interface: its pointer is the manager's IUnknown), and
// the lookup interface IvxwPluginManager8 through which the framework and the host query it. Most
// framework code calls the member functions on the pointer GetManager returns; the tables are
// public for the parts of the registry (loading, cache, registration, descriptors, menus) that
// work on them under m_Lock.
//
// Locks, always taken in this order: the creation lock (vxwGetPluginManagerLock) that serialises
// creation and destruction; m_Lock, the re-entrant manager lock over every table; m_LoadLock,
// which serialises on-demand loading of a cached module and guards the icon cache. Nothing takes
// m_Lock while it holds m_LoadLock: an on-demand load takes m_Lock first, so that the module's
// registration calls, which take m_Lock again, only re-enter it.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <commctrl.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwPlugin.h>
#include <Task/Plugins/PackageInfo.h>
#include <Task/Core/StaticTables.h>

class CvxwEBaseInfo;
class CvxwESubclassInfo;
class CvxwECodeGenerator;
class CvxwEAppPersonality;
class CvxwEStyle;
class CvxwEStyleInfo;
class CvxwTask;
class CvxwUserDefinedBlockInfo;
class CvxwPluginModule;
struct vxwMenuTask;
struct IvxHostMenuItemSink;

// One user preference (a plain record owned by the preference table). Only the value of the
// entry's type is meaningful.
struct VXW_INTERNAL PreferenceEntry {
    uint32_t Type = 0;  // 0 number, 1 double, 2 text, 3 data object
    uint32_t Number = 0;
    double Double = 0.0;
    tq::wstring Text;
    CtqComPtr<IUnknown> Object;  // a stream
};

// A registered user option: its name, the option (counted) and its place in the order of
// registration (from 1; the map itself is in name order).
struct VXW_INTERNAL NamedInterfaceEntry {
    tq::wstring Name;
    CtqComPtr<IUnknown> Option;
    uint64_t Registered = 0;
};

// A small and a large icon.
struct VXW_INTERNAL vxwIconPair {
    HICON Small = nullptr;
    HICON Large = nullptr;
};

// The command handed out for a tool instance in the tool menu, with its menu entry (owned).
struct VXW_INTERNAL vxwToolInstanceCommand {
    uint32_t CommandID = 0;
    vxwMenuEntryRecord* Entry = nullptr;
};

// A new menu entry record, all zero; freed (both texts, then the record) by vxwFreeMenuEntry.
VXW_INTERNAL vxwMenuEntryRecord* vxwNewMenuEntry();
VXW_INTERNAL void vxwFreeMenuEntry(vxwMenuEntryRecord* entry);

class VXW_INTERNAL CvxwPluginManager : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                       public IvxwHelper7,
                                       public IvxwPluginManager8 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwPluginManager)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwHelper, IvxwHelper7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwHelper2, IvxwHelper7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwHelper3, IvxwHelper7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwHelper4, IvxwHelper7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwHelper5, IvxwHelper7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwHelper6, IvxwHelper7)
        TQ_INTERFACE_ENTRY(IvxwHelper7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwPluginManager, IvxwPluginManager8)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwPluginManager2, IvxwPluginManager8)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwPluginManager3, IvxwPluginManager8)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwPluginManager4, IvxwPluginManager8)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwPluginManager5, IvxwPluginManager8)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwPluginManager6, IvxwPluginManager8)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwPluginManager7, IvxwPluginManager8)
        TQ_INTERFACE_ENTRY(IvxwPluginManager8)
    TQ_END_INTERFACE_MAP()

    // Builds the image lists and enters the framework's default icon (index 0 in every list).
    CvxwPluginManager();
    virtual ~CvxwPluginManager();

    // ---- Life cycle -------------------------------------------------------------------------
    // The process's manager, without a new reference. When there is none: null with create
    // false; with create true it is built, initialised and published (with the plug-in cache,
    // then without it, then with no plug-ins at all, each failure reported), or null when every
    // attempt failed. On the thread that is building it, inside its initialisation, the manager
    // under construction is answered.
    static CvxwPluginManager* GetManager(bool create);
    // The manager under construction on the thread that builds it, else GetManager(true): what
    // code that may run inside the initialisation asks for (the cache reader, a plug-in asking
    // for the manager from its vxwRegister).
    static CvxwPluginManager* GetManagerOrConstructing();
    // Saves the user-defined steps and, when loading changed the tables, the plug-in cache, then
    // destroys the manager whatever its count. Nothing happens without a manager.
    static void DestroyManager();
    // The explorer's server site and the host's network user-interface manager (both counted,
    // null allowed). Replacing one by a different object is reported.
    static void StaticSetServerSite(IUnknown* site);
    static void StaticSetNetManager(IUnknown* mgr);
    // The held pointers with a reference (null when none).
    static IUnknown* StaticGetServerSite();
    static IUnknown* StaticGetNetManager();

    // The roots of the two menu trees, the built-in packages, then the plug-in cache (when asked)
    // and the plug-ins. Called by GetManager only.
    void Init(bool useCache);

    // ---- Start and end of the manager's stored state ------------------------------------------
    // The plug-in cache (Task/Plugins/PluginCache.cpp): read by Init when asked, written by DestroyManager
    // when a module was loaded or a record pruned.
    void LoadCache();
    void SaveCache();
    // The user-defined steps (Task/Plugins/MySteps.cpp): read once at the end of loading, written
    // by DestroyManager when this process changed them (a file that was not read whole is set
    // aside, not overwritten) and released; both under the cross-process cache lock.
    void LoadMySteps();
    void SaveMySteps();
    // Writes one application's preferences to the registry (Task/Plugins/UserPreferences.cpp).
    void SaveUserPreferences(const GUID& application);

    // ---- Menu trees (Task/Plugins/MenuTree.cpp) -------------------------------------------------------
    // A menu list's path map: key string ("text.{parent GUID}.parent ID") to the sub-menu and
    // command records of the list (not owned); a new record goes after the equal keys.
    using MenuPathMap = std::multimap<tq::wstring, vxwMenuEntryRecord*>;
    // Fills the insert-block tree, the tool tree and the code-generator entries from the
    // descriptors, under m_Lock; called once, at the end of loading.
    void BuildMenus();
    // Inserts the entries of one menu path (consumed) below the parent key: sub-menus for its
    // folders, reused where the list has them, and a command entry for the descriptor at its end;
    // "<Separator>" and "<PostSeparator>" components make separators. True when an entry was
    // created or reused at this level. No lock of its own.
    bool InsertMenuPath(std::vector<vxwMenuEntryRecord*>& entries, MenuPathMap& map, tq::wstring& path,
                        const tq::wstring& help, uint32_t descriptorID, const vxwCommandKey& parent,
                        const GUID& command, bool separatorBefore);
    // A new separator record below the parent key; the caller sets its weight.
    vxwMenuEntryRecord* CreateMenuSeparator(const vxwCommandKey& parent);
    // Turns a new entry into the command entry of the descriptor: its ID, its icons, the help text.
    void CompleteMenuEntry(vxwMenuEntryRecord* record, uint32_t descriptorID, const tq::wstring& help);
    // The component as the menus show it: its localised form when the language is one that menus
    // are translated into and the translation map holds one, else the component itself.
    tq::wstring TranslateMenuComponent(const tq::wstring& component);
    // Learns from pairs of folders, component by component, how an untranslated component is
    // shown in the user's language (the last pair wins). Only for a translated language and lists
    // of the same length.
    void AddMenuTranslations(const std::vector<tq::wstring>& paths, const std::vector<tq::wstring>& localised);
    // Regroups a list as runs of siblings (in the order their parent key first appears), each run
    // ordered by weight, larger first; equal weights keep their order.
    static void SortMenuEntries(std::vector<vxwMenuEntryRecord*>& entries);
    // The process-wide counter that numbers sub-menus and separators of every menu list (from
    // 65537 on); never reset. Its users run under m_Lock.
    static uint32_t NextMenuEntryID();

    // ---- Styles (Task/Plugins/StyleLookup.cpp) --------------------------------------------------------
    // The style descriptor of a style type, or of the style a block type names (no new
    // reference): the type's own, or with climb the root of its hierarchy (the highest registered
    // ancestor). Null, reported, when there is none or a parent is not a style.
    CvxwEStyleInfo* GetStyle(const GUID& type, bool climbToRoot);
    // A new style element of the type (or the root of its hierarchy with climb) with one reference
    // for the caller, bound to the task (may be null), its plug-in object and its container; null
    // when the style cannot be resolved or made.
    CvxwEStyle* CreateStyle(CvxwTask* task, const GUID& type, bool climbToRoot);

    // ---- Application personalities (Task/Plugins/EAppPersonality.cpp) --------------------------------
    // The registered personality whose plug-in object gives the ID (no new reference), or null.
    // Personalities without a plug-in object are never matched. Under m_Lock.
    CvxwEAppPersonality* FindAppPersonality(const GUID* id);
    // Releases the listed personalities and the pending one; the manager's destructor calls it
    // before the modules go.
    void ReleaseAppPersonalities();

    // ---- Loading (Task/Plugins/PluginLoading.cpp) -------------------------------------------------------
    // The whole start-up loading under m_Lock: scans the "Assistants" folder beside the
    // framework, drops the records and descriptors the scan did not confirm, fills the redirect
    // maps, numbers the descriptors, builds the menus, reads the user-defined steps and fills the
    // subclass index.
    void LoadPlugins();
    // Scans one folder (ending in a backslash) for "*.vxw": a record whose module is current is
    // confirmed without loading it, any other module is loaded (GetModuleInfo). The folder is the
    // current folder meanwhile, so that relative paths a plug-in uses resolve against it.
    void LoadLibraryInfo(const tq::wstring& folder);
    // Loads one module file and makes it register; also how a cached module is loaded on demand
    // (under m_LoadLock). A module without "vxwRegister" is freed again and gets no record; a
    // failure while it loads or registers is reported and leaves its record unconfirmed. A
    // record whose module is loaded already is not loaded again. The current module, package and
    // pending descriptor of a registration that runs meanwhile are kept and restored.
    void GetModuleInfo(const tq::wstring& path);
    // Numbers the descriptors by their position and rebuilds m_TypeIDMap (the first descriptor of
    // a type GUID keeps the entry; code generators 0x8000 + position). The caller holds m_Lock.
    void RebuildTypeIndex();
    // Removes everything a module record registered: its descriptors (finalised, so that none
    // who still holds one keeps a plug-in object, released, their module cleared), its pending
    // descriptor, its code-generator entries and its application personalities (their plug-in
    // objects dropped as well), then renumbers; the record itself stays. Run
    // before a record is destroyed. Under m_Lock.
    void RemoveModuleObjects(CvxwPluginModule* module);
    // Drops the packages that nothing left declares: not built in, not confirmed by a declaration
    // of a module loaded in this run, and the package of no remaining descriptor, code-generator
    // entry or application personality. Run by LoadPlugins when the cache is to be rewritten, so
    // that a package whose modules are all gone is not kept by the cache for good. Under m_Lock.
    void PruneUndeclaredPackages();
    // The four packages Init enters itself.
    static bool IsBuiltInPackage(const GUID& package);

    // ---- Plug-in cache (Task/Plugins/PluginCache.cpp) ---------------------------------------------------
    // LoadCache and SaveCache (above) take the cache lock and open the file; these two are the
    // file's content after its stream header: the framework folder, the format number, the module
    // records, the packages, the descriptors, the code-generator entries and the subclass
    // relations. Module indices are those of this manager's list. Writing skips user-defined
    // steps (they have a file of their own). Reading answers false, having filled nothing, when
    // the folder or the format number is not this framework's; every count is checked against
    // the bytes that remain, and a short, damaged or misplaced record throws, leaving what was
    // read before it in the tables.
    void WriteCacheContent(CvxwOutStream& out);
    bool ReadCacheContent(CvxwInStream& in);
    // The tables alone (items from the module records on), as the two above write and read them
    // after the folder and the format number.
    void WriteCacheTables(CvxwOutStream& out);
    void ReadCacheTables(CvxwInStream& in);

    // ---- Lookups (Task/Plugins/PluginLookup.cpp) ------------------------------------------------------
    // The descriptor with an ID (no new reference), or null, reported, for an ID beyond the list.
    // No lock: callers that walk the tables hold m_Lock.
    CvxwEBaseInfo* GetInfo(uint32_t id);
    // The descriptor of a type GUID (no new reference), or null: a registered type gives its own
    // descriptor (or null); otherwise followReplacement tries the type that replaces it and
    // followSubstitution the older type that may stand in for it, which sets *substituted. Each
    // map is followed on its own, to the first registered type; a circle of redirects gives null.
    CvxwEBaseInfo* GetInfoByType(const GUID& type, bool followReplacement, bool followSubstitution,
                                 bool* substituted = nullptr);
    // The ID of a type or code-generator GUID, 0xFFFFFFFF when it is not registered.
    uint32_t GetIDFromType(const GUID& type);
    // The GUID registered with an ID, the null GUID when none.
    GUID GetTypeGuidFromID(uint32_t id);
    // Hands out the next descriptor ID (one beyond the list size is reported, and handed out).
    uint32_t NextID();
    // The position of a module record in m_Modules; -1 for null; 0, reported, for one not there.
    int32_t GetModuleIndex(CvxwPluginModule* module);
    // The record at a position; null for 0xFFFFFFFF and (reported) for one beyond the list.
    CvxwPluginModule* GetModuleFromIndex(uint32_t index);
    // The record of a module file: the short forms of both paths compared without regard to case;
    // a path without a short form matches nothing.
    CvxwPluginModule* FindModuleByPath(const tq::wstring& path);
    // The GUID under which a package is presented to styles: its filter ID when that names a known
    // package, else the package GUID itself.
    GUID ResolvePackageGuid(const GUID& package);
    // The package descriptor (no new reference), or null.
    CvxwPackageInfo* GetPackageInfo(const GUID& package);

    // ---- Menus handed to the host (Task/Plugins/HostMenus.cpp) ---------------------------------------
    // The host receives a copy of each record, changed for the menu at hand; the stored records
    // are shared by every task and stay as the menu trees built them. A menu argument is any
    // interface of an object that offers the host's sink; without it nothing is added. A null
    // style filters nothing. The sink is called with m_Lock held.
    //
    // The insert-block menu of a task (null: none) below the parent key: the personality's own
    // menu when the task has one, the insert-block tree and the My Steps entries; command (may be
    // null) replaces the insert-block command GUID; inputType and dataType (may be null) keep
    // only the types that take data of that type.
    void AddBlockMenuItems(const vxwMenuTask* task, IvxwEStyle7* style, IUnknown* menu, const vxwCommandKey& parent,
                           const GUID* command, bool includeRoot, const GUID* inputType, const GUID* dataType);
    // One entry list: from its first entry, or its second without includeFirst. Without rootInMenu
    // (the insert-block root is not part of this menu) the entries below the root take the parent
    // key. Each entry is examined on its own: a refused or failing one is left out and the walk
    // goes on.
    void DoAddBlockMenuItems(const std::vector<vxwMenuEntryRecord*>& entries, IvxwEStyle7* style,
                             IvxHostMenuItemSink* sink, const vxwCommandKey& parent, bool setParent,
                             const GUID* command, bool includeFirst, const GUID* inputType, const GUID* dataType,
                             bool rootInMenu);
    // The data types whose data can be converted into the type, the type itself included.
    std::set<GUID> ConvertibleTypes(const GUID& type);
    // S_OK when data of the type can feed an input of inputType (a leaf subclass of it, through
    // conversions), else S_FALSE; answers are remembered for the life of the manager.
    HRESULT InputTypeAccepts(const GUID& dataType, const GUID& inputType);
    // S_OK when the block or blocklet descriptor accepts data of the type (null: any), else S_FALSE.
    HRESULT AcceptedTypesMatch(const GUID* dataType, CvxwEBaseInfo* info);
    // The tool menu of a task: the tool types its style and mode allow; with a parent key, a
    // type the task holds several tools of becomes a sub-menu with an entry per instance.
    void AddInfoMenuItems(const vxwMenuTask& task, IUnknown* menu, const vxwCommandKey& parent);
    // The tool instance whose tool-menu entry has the command ID; the null GUID when none.
    GUID GetGuidForCommandID(uint32_t id);
    // The blocklet menu of a block element (its descriptor gives its type).
    void EnumRelatedBlockInfos(IvxwEBlock* block, CvxwEBaseInfo* blockInfo, IvxwEStyle7* style, IUnknown* menu);
    // The code generators the style allows, below the parent key.
    void AddCodeGeneratorsToMenu(IvxwEStyle7* style, IUnknown* menu, const vxwCommandKey& parent);
    // Guards m_ToolInstanceCommands on its own, so that the command handler of a task can look an
    // instance up while another thread builds a menu.
    Bramble::CtqCS m_ToolInstanceLock;

    // ---- My Steps (Task/Plugins/MySteps.cpp) ---------------------------------------------------------
    // The user-defined steps live in m_MySteps (one reference each) and, while their base block
    // type is installed, in m_InfoList; the two files of the data folder hold them between
    // processes. The My Steps menu is m_MyStepsMenuEntries (root first: the "My Steps" sub-menu
    // below the insert-block root, its command entry, a separator, then one entry per shown
    // step), with m_MyStepsMenuPathMap; BuildMyStepsMenu fills both anew under m_Lock and the
    // insert-block menu handed to the host appends them.
    //
    // A new step made from a block: base type, the block written as a task persists it (kept
    // with a reference, may be null), out its interface with a reference. Every task is told.
    HRESULT AddMyStep(const GUID& baseType, ItqStream* data, IvxwUserDefinedInfo** step);
    // Removes a step (by object identity) from both lists and renumbers; S_FALSE when the
    // manager does not hold it. The files keep it until the next save.
    HRESULT DeleteMyStep(IvxwUserDefinedInfo* step);
    // Rebuilds the My Steps menu entries (see above).
    void BuildMyStepsMenu();
    // Appends the subclass descriptors registered for a type (no references) and sorts the whole
    // vector by descriptor address.
    void GetTypeRegistrations(const GUID& type, std::vector<CvxwESubclassInfo*>& registrations);
    // Tells every loaded task that the element types changed (palettes and menus are rebuilt).
    // Called without m_Lock held; thrown as its code when the notice cannot be made.
    void BroadcastMyStepsChanged();
    // Releases every step (both lists) and renumbers; the destructor and the save run it.
    void ReleaseMySteps();
    // A step of this manager changed (named, grouped, described, given data): the files are
    // written at the end. A step the manager does not hold is no change of its steps.
    void NoteMyStepChanged(CvxwUserDefinedBlockInfo* step);
    // The step list, the data and an export file written to a stream: the step list's records
    // ("MyStep:" i), an export's with each step's data as a child sub-stream; the data file's
    // sub-streams named by the steps' type GUIDs. Stream failures throw.
    void WriteMyStepList(CvxwOutStream& out, bool withData);
    void WriteMyStepData(CvxwOutStream& out);
    // Reads a step list or an export file: step records only (kind 12), each step not held yet
    // is taken over (into m_InfoList when its base type is installed), with its data when the
    // export child is there. The steps read before a failure stay; the index is rebuilt in any
    // case. Returns whether the whole file was read; announced receives the count the file
    // gives. Under m_Lock.
    bool ReadMyStepList(CvxwInStream& in, bool withData, uint32_t* announced = nullptr);

    // ---- Registration (Task/Plugins/PluginRegistration.cpp) ---------------------------------------------
    // The code-generator entry of a GUID, or null (also for a type GUID).
    CvxwECodeGenerator* GetCodeGenerator(const GUID& generator);
    // Adds the leaf types below a type to the set: the type itself when it has no subclasses
    // registered, else the leaves of each of its subclasses (a type met again on the way ends
    // that branch).
    void CollectSubclasses(const GUID& type, std::set<GUID>& leaves);

    // ---- Icons and image lists ----------------------------------------------------------------
    // The icon pair of a key from the icon cache, loading it on first use (a file path, or a
    // module path, "::" and a resource number); both null when the key gives none. Under
    // m_LoadLock.
    vxwIconPair LookupIcons(const tq::wstring& key);

    // ---- User preferences (Task/Plugins/UserPreferences.cpp) -------------------------------------------
    // Per application, group GUID and name; kept in memory from the first time an application's
    // preferences are asked for or set, and written back by the destructor (or a reset). Every
    // change is announced to the loaded tasks. The slots take m_Lock around the table; the
    // announcement is made without it.
    //
    // The groups of one application: group GUID, then name, to the entry.
    using PreferenceGroups = std::map<GUID, std::map<tq::wstring, std::unique_ptr<PreferenceEntry>>>;
    // Reads the application's preferences from its registry value, once. An empty or missing
    // value leaves the application out of the table (asked again next time); a damaged one leaves
    // it out silently.
    void LoadUserPreferences(const GUID& application);
    // SaveUserPreferences (declared with the later work above, so that its line stays put) writes
    // the application's preferences to its registry value; nothing when the application is not in
    // the table. A failure is dropped and leaves the stored value as it was.
    // The entry under the three keys after the application's preferences were read; with create
    // a missing one is made (type not yet set), else null.
    PreferenceEntry* FindPreference(const GUID& application, const GUID& group, const tq::wstring& name, bool create);
    // Announces a changed preference to every loaded task; the failure to make the notice.
    HRESULT NotifyPreferenceChanged(const tq::wstring& name, const GUID& group);
    // The registry value's subkey below "Software\Quorvane\" and its name.
    static tq::wstring UserPreferencesKey(const GUID& application);
    static const char16_t* const kUserPreferencesValue;
    // The value's content, read from and written to a stream at its position: the header, the
    // groups in GUID order, their entries in name order, data objects in sub-streams. The reader
    // checks every count against the bytes that remain, skips an entry of an unknown type and
    // throws (stream exceptions, HRESULTs) on a short or broken value, leaving groups partly
    // filled; the writer throws what the stream throws.
    static void ReadUserPreferences(ItqStream* stream, PreferenceGroups& groups);
    static void WriteUserPreferences(ItqStream* stream, const PreferenceGroups& groups);

    // ---- IvxwHelper7 (the registration interface) ---------------------------------------------
    STDMETHOD(RegisterPackageBasic)(const GUID* package, LPCWSTR name, LPCWSTR description, LPCWSTR url,
                                    LPCWSTR company, const vxwVersion* version) override;
    STDMETHOD(RegisterBlock)(IUnknown* object) override;
    STDMETHOD(RegisterBlocklet)(IUnknown* object) override;
    STDMETHOD(RegisterData)(IUnknown* object) override;
    STDMETHOD(Placeholder7)() override;
    STDMETHOD(RegisterTool)(IUnknown* object) override;
    STDMETHOD(RegisterSessionItem)(IUnknown* object) override;
    STDMETHOD(RegisterCodeGenerator)(const GUID* generator, IUnknown* codeGenerator) override;
    STDMETHOD(RegisterStyle)(IUnknown* object) override;
    STDMETHOD(CreateDataObjectWithoutTask)(const GUID* dataType, IUnknown** object) override;
    STDMETHOD(AddCacheDependencies)(LPCWSTR pattern) override;
    STDMETHOD(GetServerSite)(IUnknown** site) override;
    STDMETHOD(RegisterSubclassRelation)(const GUID* type, const GUID* subclasses, ULONG count) override;
    STDMETHOD(Placeholder16)() override;
    STDMETHOD(RegisterPackageVersions)(const GUID* package, LPCWSTR name, LPCWSTR description, LPCWSTR url,
                                       LPCWSTR company, const vxwVersion* version,
                                       const vxwVersion* minFullCompatible, const vxwVersion* minCompatible) override;
    STDMETHOD(RegisterDataBegin)(const GUID* type, const GUID* replacementID, vxwVersion version,
                                 IUnknown** outer) override;
    STDMETHOD(RegisterDataEnd)(IUnknown* object) override;
    STDMETHOD(RegisterStyleBegin)(const GUID* type, const GUID* replacementID, vxwVersion version,
                                  IUnknown** outer) override;
    STDMETHOD(RegisterStyleEnd)(IUnknown* object) override;
    STDMETHOD(RegisterBlockBegin)(const GUID* type, const GUID* replacementID, vxwVersion version,
                                  IUnknown** outer) override;
    STDMETHOD(RegisterBlockEnd)(IUnknown* object) override;
    STDMETHOD(RegisterBlockletBegin)(const GUID* type, const GUID* replacementID, vxwVersion version,
                                     IUnknown** outer) override;
    STDMETHOD(RegisterBlockletEnd)(IUnknown* object) override;
    STDMETHOD(RegisterToolBegin)(const GUID* type, const GUID* replacementID, vxwVersion version,
                                 IUnknown** outer) override;
    STDMETHOD(RegisterToolEnd)(IUnknown* object) override;
    STDMETHOD(RegisterSessionItemBegin)(const GUID* type, const GUID* replacementID, vxwVersion version,
                                        IUnknown** outer) override;
    STDMETHOD(RegisterSessionItemEnd)(IUnknown* object) override;
    STDMETHOD(RegisterPackage)(const GUID* package, const GUID* filterID, LPCWSTR name, LPCWSTR description,
                               LPCWSTR url, LPCWSTR company, const vxwVersion* version,
                               const vxwVersion* minFullCompatible, const vxwVersion* minCompatible) override;
    STDMETHOD(CreateDataObject)(IvxwTask* task, const GUID* dataType, IUnknown** object) override;
    STDMETHOD(RegisterAppPersonalityBegin)(const GUID* personality, const GUID* replacementID,
                                           const vxwVersion* version, IUnknown** outer) override;
    STDMETHOD(RegisterAppPersonality)(IUnknown* object) override;
    STDMETHOD(AddCacheDependencies2)(LPCWSTR pattern, ULONG depth) override;
    STDMETHOD(GetIconsForKey)(LPCWSTR key, HICON* small, HICON* large) override;
    STDMETHOD(RegisterSubclassBegin)(const GUID* type, const GUID* replacementID, vxwVersion version,
                                     IUnknown** outer) override;
    STDMETHOD(RegisterSubclassEnd)(IUnknown* object) override;
    STDMETHOD(GetImageIndexForKey)(LPCWSTR key, int32_t* index) override;
    STDMETHOD(GetImageIndexForProvider)(IvxwBaseInfo* provider, int32_t* index) override;

    // ---- IvxwPluginManager8 (the lookup interface) --------------------------------------------
    STDMETHOD(Placeholder3)() override;
    STDMETHOD(AddBlockMenu)(IvxwEStyle* style, IUnknown* menu, const GUID* parent, const GUID* command,
                            ULONG includeRoot) override;
    STDMETHOD(Placeholder5)() override;
    STDMETHOD(Placeholder6)() override;
    STDMETHOD(Placeholder8)() override;
    STDMETHOD(Placeholder9)() override;
    STDMETHOD(Placeholder10)() override;
    STDMETHOD(GetInfoByGuid)(const GUID* type, IvxwBaseInfo** info) override;
    STDMETHOD(GetInfoID)(const GUID* type, ULONG* id) override;
    STDMETHOD(GetInfoGuid)(ULONG id, GUID* type) override;
    STDMETHOD(CreateStyleObject)(const GUID* style, IvxwEStyle** object) override;
    STDMETHOD(Placeholder15)() override;
    STDMETHOD(Placeholder17)() override;
    STDMETHOD(GetBlockInfos)(IvxwEStyle* style, IvxwBlockInfo*** infos, ULONG* count) override;
    STDMETHOD(GetToolInfos)(IvxwEStyle* style, IvxwToolInfo*** infos, ULONG* count) override;
    STDMETHOD(Placeholder20)() override;
    STDMETHOD(GetStyleInfos)(IvxwStyleInfo*** infos, ULONG* count) override;
    STDMETHOD(GetSmallImageList)(ULONG* list) override;
    STDMETHOD(GetLargeImageList)(ULONG* list) override;
    STDMETHOD(GetImageListIndex)(HICON small, HICON large, int32_t* index) override;
    STDMETHOD(GetLeafSubclasses)(const GUID* type, GUID** types, ULONG* count) override;
    STDMETHOD(IsSubclassOf)(const GUID* type, const GUID* base) override;
    STDMETHOD(Placeholder27)() override;
    STDMETHOD(AddBlockMenuForInput)(IvxwEStyle* style, const GUID* inputType, IUnknown* menu, const GUID* parent,
                                    const GUID* command, ULONG includeRoot) override;
    STDMETHOD(GetDataInfos)(IvxwDataInfo*** infos, ULONG* count) override;
    STDMETHOD(GetPreferenceUInt)(const GUID* application, const GUID* group, BSTR name, ULONG defaultValue,
                                 ULONG* value) override;
    STDMETHOD(GetPreferenceDouble)(const GUID* application, const GUID* group, BSTR name, double defaultValue,
                                   double* value) override;
    STDMETHOD(GetPreferenceString)(const GUID* application, const GUID* group, BSTR name, BSTR defaultValue,
                                   BSTR* value) override;
    STDMETHOD(SetPreferenceUInt)(const GUID* application, const GUID* group, BSTR name, ULONG value) override;
    STDMETHOD(SetPreferenceDouble)(const GUID* application, const GUID* group, BSTR name, double value) override;
    STDMETHOD(SetPreferenceString)(const GUID* application, const GUID* group, BSTR name, BSTR value) override;
    STDMETHOD(AddBlockMenuForData)(IvxwEStyle* style, const GUID* dataType, IUnknown* menu, const GUID* parent,
                                   const GUID* command, ULONG includeRoot) override;
    STDMETHOD(GetPackages)(IvxwPackageInfo*** packages, ULONG* count) override;
    STDMETHOD(Placeholder38)() override;
    STDMETHOD(Placeholder39)() override;
    STDMETHOD(GetCommonSubclasses)(const GUID* a, const GUID* b, GUID** types, ULONG* count) override;
    STDMETHOD(GetBlockInfos2)(IvxwEStyle* style, ULONG unused, IvxwBlockInfo*** infos, ULONG* count) override;
    STDMETHOD(SetPreferenceUIntEx)(const GUID* application, const GUID* group, BSTR name, ULONG value,
                                   int32_t onlyIfAbsent) override;
    STDMETHOD(SetPreferenceDoubleEx)(const GUID* application, const GUID* group, BSTR name, double value,
                                     int32_t onlyIfAbsent) override;
    STDMETHOD(SetPreferenceStringEx)(const GUID* application, const GUID* group, BSTR name, BSTR value,
                                     int32_t onlyIfAbsent) override;
    STDMETHOD(Placeholder45)() override;
    STDMETHOD(AddBlockMenu2)(IvxwEStyle* style, IUnknown* menu, const GUID* parent, const GUID* command,
                             ULONG includeRoot, ULONG unused) override;
    STDMETHOD(Placeholder47)() override;
    STDMETHOD(Placeholder48)() override;
    STDMETHOD(Placeholder49)() override;
    STDMETHOD(Placeholder50)() override;
    STDMETHOD(Placeholder51)() override;
    STDMETHOD(Placeholder52)() override;
    STDMETHOD(GetToolInfos2)(IvxwEStyle* style, ULONG unused, IvxwToolInfo*** infos, ULONG* count) override;
    STDMETHOD(Placeholder54)() override;
    STDMETHOD(GetStyleInfos2)(ULONG unused, IvxwStyleInfo*** infos, ULONG* count) override;
    STDMETHOD(Placeholder56)() override;
    STDMETHOD(AddBlockMenuForInput2)(IvxwEStyle* style, const GUID* inputType, IUnknown* menu, const GUID* parent,
                                     const GUID* command, ULONG includeRoot, ULONG unused) override;
    STDMETHOD(GetDataInfos2)(ULONG unused, IvxwDataInfo*** infos, ULONG* count) override;
    STDMETHOD(AddBlockMenuForData2)(IvxwEStyle* style, const GUID* dataType, IUnknown* menu, const GUID* parent,
                                    const GUID* command, ULONG includeRoot, ULONG unused) override;
    STDMETHOD(GetBlockInfos3)(IvxwEStyle* style, ULONG unused1, ULONG unused2, IvxwBlockInfo*** infos,
                              ULONG* count) override;
    STDMETHOD(GetCompositeImageIndex)(HICON* smallIcons, HICON* largeIcons, ULONG count, int32_t* index) override;
    STDMETHOD(GetCompositeImageList)(ULONG* list) override;
    STDMETHOD(GetPersonalitiesForStyle)(IvxwEStyle7* style, IvxwAppPersonality*** personalities,
                                        ULONG* count) override;
    STDMETHOD(RegisterUserOptions)(IvxwUserOption** options, ULONG count) override;
    STDMETHOD(GetUserOptions)(IvxwUserOption*** options, ULONG* count) override;
    STDMETHOD(GetSessionItemInfos)(IvxwSessionItemInfo*** infos, ULONG* count) override;
    STDMETHOD(Placeholder67)() override;
    STDMETHOD(ResetUserPreferences)() override;
    STDMETHOD(SetPreferenceObject)(const GUID* application, const GUID* group, BSTR name, IUnknown* object,
                                   int32_t onlyIfAbsent) override;
    STDMETHOD(GetPreferenceObject)(const GUID* application, const GUID* group, BSTR name,
                                   ItqStream** stream) override;
    STDMETHOD(GetMyStepInfos)(IvxwEStyle* style, ULONG unused, IvxwUserDefinedInfo*** infos,
                              ULONG* count) override;
    STDMETHOD(ImportMySteps)(LPCWSTR path) override;
    STDMETHOD(ExportMySteps)(LPCWSTR path) override;

    // ---- Members, in this order ----------------------------------------------------------------
    Bramble::CtqCS m_LoadLock;
    Bramble::CtqCS m_Lock;
    // Type GUID to descriptor ID; code-generator GUID to 0x8000 + index.
    std::map<GUID, uint32_t> m_TypeIDMap;
    // Tool instance GUID to the command handed out for it in the tool menu.
    std::map<GUID, vxwToolInstanceCommand> m_ToolInstanceCommands;
    // Owned; the position is the module index written into the cache.
    std::vector<CvxwPluginModule*> m_Modules;
    // One reference each; the descriptor with ID n is at position n.
    std::vector<CvxwEBaseInfo*> m_InfoList;
    // Owned; the entry at position n has ID 0x8000 + n. Made by code-generator registration.
    std::vector<CvxwECodeGenerator*> m_CodeGenerators;
    // One reference each. Made by application personality registration.
    std::vector<CvxwEAppPersonality*> m_AppPersonalities;
    // Menu entry records (owned), root first, and the path maps to their sub-menus (not owned).
    std::vector<vxwMenuEntryRecord*> m_BlockMenuEntries;
    std::vector<vxwMenuEntryRecord*> m_CodeGeneratorMenuEntries;
    std::multimap<tq::wstring, vxwMenuEntryRecord*> m_BlockMenuPathMap;
    std::vector<vxwMenuEntryRecord*> m_ToolMenuEntries;
    std::multimap<tq::wstring, vxwMenuEntryRecord*> m_ToolMenuPathMap;
    CvxwPackageMap m_Packages;
    GUID m_CurrentPackage = GUID_NULL;
    CvxwPluginModule* m_CurrentModule = nullptr;
    bool m_Loading = false;
    bool m_ModulesLoaded = false;
    bool m_ListsPruned = false;
    uint32_t m_NextID = 0;
    uint32_t m_InstanceCommandCounter = 0;
    HIMAGELIST m_SmallImageList = nullptr;
    HIMAGELIST m_LargeImageList = nullptr;
    HIMAGELIST m_CompositeImageList = nullptr;
    // Small icon handle to its index in the small and large lists.
    std::map<HICON, int32_t> m_IconIndexMap;
    // Icon key (compared exactly) to its icons; kept with the modules below for the process.
    std::map<tq::wstring, vxwIconPair> m_IconCache;
    std::vector<HMODULE> m_IconModules;
    // Type GUID to the subclass GUIDs registered for it, in registration order.
    std::map<GUID, std::vector<GUID>> m_SubclassMap;
    // Application, group, name: the preference entries (owned).
    std::map<GUID, std::map<GUID, std::map<tq::wstring, std::unique_ptr<PreferenceEntry>>>> m_UserPreferences;
    // The descriptor handed out by the last Begin and not yet ended, with a reference (see
    // SetPendingInfo); cleared when a module's registration ends.
    CvxwEBaseInfo* m_PendingInfo = nullptr;
    // The personality of the last personality Begin, held with a reference until its End.
    CvxwEAppPersonality* m_PendingPersonality = nullptr;
    std::map<GUID, GUID> m_ReplacedTypeMap;
    std::map<GUID, GUID> m_SubstitutionMap;
    // A set of small-list indices to its composite icon's index in the composite list.
    std::map<std::set<int32_t>, int32_t> m_CompositeIconMap;
    // User options by name.
    std::map<tq::wstring, NamedInterfaceEntry> m_UserOptions;
    // Menu path component to its localised form.
    std::map<tq::wstring, tq::wstring> m_MenuTranslations;
    // For every subclass descriptor, the type it extends to the descriptor (no reference).
    std::multimap<GUID, CvxwESubclassInfo*> m_SubclassIndex;
    // The user-defined steps (made and released by My Steps).
    std::vector<CvxwUserDefinedBlockInfo*> m_MySteps;
    // Under m_Lock. Whether this process changed its steps (only then are the files written);
    // whether the step list in place could not be read whole (it is then set aside, never
    // overwritten); the data sub-stream names of the steps read from the list, the only ones a
    // data file that was read whole holds.
    bool m_MyStepsChanged = false;
    bool m_MyStepListDamaged = false;
    std::set<tq::wstring> m_MyStepDataNames;
    std::vector<vxwMenuEntryRecord*> m_MyStepsMenuEntries;
    std::multimap<tq::wstring, vxwMenuEntryRecord*> m_MyStepsMenuPathMap;
    // Remembered answers of the input-type question of the insert-block menu for data.
    std::map<GUID, std::map<GUID, bool>> m_TypePairAnswers;
    // The flags with which the default icon and module icons are loaded.
    UINT m_IconLoadFlags = 0;

    // ---- Statics ------------------------------------------------------------------------------
    // The process's manager; read without a lock by GetManager's fast path.
    static CvxwPluginManager* s_GlobalManager;
    // The manager while GetManager initialises it, and the thread that does.
    static CvxwPluginManager* s_ConstructingManager;
    static DWORD s_ConstructingThread;
    static IUnknown* s_ServerSite;
    static IUnknown* s_NetMgr;

private:
    // User preferences (Task/Plugins/UserPreferences.cpp): a new empty entry under the three keys, made
    // without reading the registry again; and the set slots' common path (value holds the new
    // type and the field of that type).
    PreferenceEntry* EnterPreference(const GUID& application, const GUID& group, const tq::wstring& name);
    HRESULT SetPreference(const GUID* application, const GUID* group, BSTR name, int32_t onlyIfAbsent,
                          PreferenceEntry& value);

    static CvxwPluginManager* ConstructingOnThisThread();
    static bool CreateAttempt(int attempt);
    void AddBuiltInPackage(const GUID& package, UINT company, UINT description, UINT name);

    // Registration: a type in one call (flag 0) or the End of a Begin (flag 1, the object
    // aggregated in the descriptor), and the Begin that hands out a descriptor.
    template <class T>
    HRESULT CommonRegisterFunc2(IUnknown* object, uint32_t aggregated);
    template <class T>
    HRESULT CommonRegisterFunc2Begin(const GUID* type, const GUID* replacementID, const vxwVersion& version,
                                     IUnknown** outer);
    // Before a registration with no package declared: the trace, then the default package.
    void ApplyDefaultPackage(const char16_t* trace);
    // m_PendingInfo with its reference: set (releasing the one before), and taken (the caller
    // gets the reference).
    void SetPendingInfo(CvxwEBaseInfo* info);
    CvxwEBaseInfo* TakePendingInfo();
    // Registration (Task/Plugins/PluginRegistration.cpp): the descriptor registered under a type GUID
    // (null also for a code-generator GUID), and the entry of a new descriptor at the end of
    // m_InfoList with its GUID in m_TypeIDMap, both or neither (the list takes over the caller's
    // reference only when the entry is made).
    CvxwEBaseInfo* RegisteredInfo(const GUID& type);
    void AppendInfo(CvxwEBaseInfo* info, const GUID& type);

    void CollectSubclasses(const GUID& type, std::set<GUID>& leaves, std::set<GUID>& visiting);
    // Array slots: the descriptors of class T (in ID order) that pass the filter, each as
    // interface I with a reference.
    template <class T, class I, class F>
    HRESULT InfoArray(I*** infos, ULONG* count, F&& keep);
    // Whether a style accepts a descriptor: its package question, then its type question.
    bool StyleAccepts(IvxwEStyle* style, CvxwEBaseInfo* info);
};
