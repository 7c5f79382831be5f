// The descriptor interfaces of element types. A plug-in implements them on its registration
// objects (one object per type it registers); the framework's type descriptors implement the same
// interfaces and answer them from what they copied out of the registration object.
//
// Conventions of every method here:
// - Questions ("Query...") answer S_OK (0) for yes and S_FALSE (1) for no. The framework asks
//   them once, when the type registers, and keeps the answers (in its plug-in cache as well);
//   where the registration object does not offer the interface version that has a question, the
//   framework assumes the default given beside it. A question marked "kept" has no effect in the
//   framework itself: its descriptor answers it back as the plug-in did.
// - Out strings are new BSTRs that the caller frees; a null string counts as empty.
// - Out arrays come from the COM task allocator and are freed by the caller (a BSTR array
//   together with its strings); an empty array is null with a count of 0.
// - Out icons belong to the one who gives them: the receiver never destroys them.
//
// The slot of each method is given beside it (0 to 2 are IUnknown's). A version of an interface
// derives from the one before, so separately built plug-ins and the framework agree on every
// slot; methods that no version gives a meaning keep their place as placeholders.
#pragma once

#include <PluginInterface/vxwPluginTypes.h>

// ---- Packages -----------------------------------------------------------------------------

// A package: the unit in which types are delivered and versioned.
TQ_INTERFACE(IvxwPackageInfo, IUnknown, "EF4A1700-B6B0-4C6C-90A0-C5FDA2CBC290")
{
    STDMETHOD(GetPackageID)(GUID* id) PURE;                          // 3
    STDMETHOD(GetName)(BSTR* name) PURE;                             // 4
    STDMETHOD(GetDescription)(BSTR* description) PURE;               // 5
    STDMETHOD(GetURL)(BSTR* url) PURE;                               // 6
    STDMETHOD(GetCompanyName)(BSTR* company) PURE;                   // 7
    STDMETHOD(GetPackageVersion)(vxwVersion* version) PURE;          // 8
    STDMETHOD(GetMinFullCompatibleVersion)(vxwVersion* version) PURE;  // 9
    STDMETHOD(GetMinCompatibleVersion)(vxwVersion* version) PURE;    // 10
};

// The same eight methods; a type descriptor answers its package's values through it (its first
// method gives the type GUID).
TQ_INTERFACE(IvxwPackageInfo2, IvxwPackageInfo, "BDD07B57-EE49-4091-9E79-7534AA11DB48"){};

// ---- Every type --------------------------------------------------------------------------

// The first four methods of every type, also at the start of each kind's interface.
TQ_INTERFACE(IvxwBaseInfo, IUnknown, "EF7FDA10-1D45-11D3-AAA2-00A02443E6F8")
{
    STDMETHOD(GetType)(GUID* type) PURE;        // 3: the type GUID, the type's identity
    STDMETHOD(GetLargeIcon)(HICON* icon) PURE;  // 4: 32 x 32
    STDMETHOD(GetSmallIcon)(HICON* icon) PURE;  // 5: 16 x 16
    // 6: creates the plug-in's part of an element as an inner object aggregated in outer; the
    // context may be empty.
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR context) PURE;
};

// Versions and the type's identifiers. A version method that answers a failing code declares no
// version: the type then takes its package's.
TQ_INTERFACE(IvxwBaseInfo2, IUnknown, "D2D9A9F0-BD07-4D76-83CF-3C988783F7C0")
{
    STDMETHOD(GetDeclaredID)(GUID* id) PURE;                           // 3
    STDMETHOD(GetVersion)(vxwVersion* version) PURE;                   // 4
    STDMETHOD(GetMinFullCompatibleVersion)(vxwVersion* version) PURE;  // 5
    STDMETHOD(GetMinCompatibleVersion)(vxwVersion* version) PURE;      // 6
};

TQ_INTERFACE(IvxwBaseInfo3, IvxwBaseInfo2, "758EE068-AF9E-4FE4-93BA-15FB7D3B04A6")
{
    STDMETHOD(GetReplacedType)(GUID* type) PURE;   // 7: an older type this one replaces, or null
    STDMETHOD(GetDowngradeType)(GUID* type) PURE;  // 8: an older type that may stand in for it, or null
};

TQ_INTERFACE(IvxwBaseInfo4, IvxwBaseInfo3, "260BD4EF-124C-479A-8C2B-51521BB706B8")
{
    // 9: S_OK: the search for an element's missing inputs offers data groups and user groups
    // as well; S_FALSE (the default): it does not.
    STDMETHOD(QueryOptionA)() PURE;
};

TQ_INTERFACE(IvxwBaseInfo5, IvxwBaseInfo4, "699140D9-6BC4-4F3A-A0A9-05214EF51A07")
{
    // 10: where the type's icons come from instead of GetSmallIcon and GetLargeIcon: an icon
    // file's path, or a module's path, "::" and an icon resource number ("C:\x\a.vxw::101"; a
    // negative number maps the icon's 3-D colours). Null or empty: the icons are given directly.
    STDMETHOD(GetIconKey)(BSTR* key) PURE;
};

TQ_INTERFACE(IvxwBaseInfo6, IvxwBaseInfo5, "3EADCAEF-8885-4CC9-A4D0-78A30AFA2BE6")
{
    // 11: passed on to the registration object at call time; the framework gives it no meaning.
    STDMETHOD(PassThrough)(void* a, void* b, void* c) PURE;
};

TQ_INTERFACE(IvxwBaseInfo7, IvxwBaseInfo6, "4ACB4757-0934-43CF-BE1A-63C85906BD8C")
{
    // 12: S_OK: that search offers data groups only; S_FALSE (the default): any data.
    STDMETHOD(QueryOptionB)() PURE;
};

// ---- Blocks -------------------------------------------------------------------------------

// Menu paths are components separated by "/" or "\" (a doubled separator stands for the
// character itself); a component may end in an order weight "[w:0.75]"; the components
// "<Separator>" and "<PostSeparator>" ask for separator lines.
TQ_INTERFACE(IvxwBlockInfo, IvxwBaseInfo, "41DD26F3-46A6-11D3-8B7D-006008CA11BF")
{
    // 7: S_OK: offered in the insert-block menu; S_FALSE: registered, but not in the menu.
    STDMETHOD(QueryInPalette)() PURE;
    STDMETHOD(QueryBlockFlagB)() PURE;  // 8: not asked; the framework's descriptor answers S_FALSE
    // 9: not asked; the framework's descriptor answers S_OK: blocks of every type take data groups.
    STDMETHOD(QueryBlockFlagC)() PURE;
    STDMETHOD(GetName)(BSTR* name) PURE;                             // 10: may end in an order weight
    STDMETHOD(GetMenuFolder)(BSTR* folder) PURE;                     // 11: one folder
    STDMETHOD(GetDescription)(BSTR* description) PURE;               // 12: the help text
    STDMETHOD(GetAcceptedTypes)(GUID** types, ULONG* count) PURE;    // 13: data types the block accepts
    STDMETHOD(Placeholder14)() PURE;                                 // 14: no meaning (E_NOTIMPL)
    STDMETHOD(Placeholder15)() PURE;                                 // 15: no meaning (E_NOTIMPL)
};

TQ_INTERFACE(IvxwBlockInfo2, IvxwBlockInfo, "A9BB0730-785B-440B-8953-66E65E41DDF5")
{
    STDMETHOD(GetInputType)(GUID* type) PURE;  // 16: the data type the block takes as input
};

TQ_INTERFACE(IvxwBlockInfo3, IvxwBlockInfo2, "1917BE69-CF25-4F50-A613-001ACB3F3603")
{
    STDMETHOD(GetMenuFolders)(BSTR** folders, ULONG* count) PURE;  // 17: every folder, in place of GetMenuFolder
};

TQ_INTERFACE(IvxwBlockInfo4, IvxwBlockInfo3, "B643BF12-170F-4D4C-83A2-C57C5F1B43A2")
{
    // 18: S_OK: the block's in-use update also renews the in-use marks of its outputs' data;
    // S_FALSE (the default): it leaves them.
    STDMETHOD(QueryUpdatesOutputUse)() PURE;
    // 19: the folders of GetMenuFolders, entry for entry, before translation.
    STDMETHOD(GetUntranslatedMenuFolders)(BSTR** folders, ULONG* count) PURE;
};

TQ_INTERFACE(IvxwBlockInfo5, IvxwBlockInfo4, "CC12E948-EA4C-49DB-9F01-14EF72CAF65E")
{
    STDMETHOD(GetStyle)(GUID* style) PURE;  // 20: the style type that belongs to the block type
};

TQ_INTERFACE(IvxwBlockInfo6, IvxwBlockInfo5, "74778902-A1E2-4483-A674-4403604955AB")
{
    STDMETHOD(QueryBlockFlag6)() PURE;  // 21: kept; the default is S_OK
};

// ---- Blocklets ----------------------------------------------------------------------------

TQ_INTERFACE(IvxwBlockletInfo, IvxwBaseInfo, "4DEC0ACE-3FF2-4354-BC1A-570FE8815A0E")
{
    STDMETHOD(GetBlockType)(GUID* type) PURE;                       // 7: the block type it attaches to
    STDMETHOD(QueryInPalette)() PURE;                               // 8: as a block type's
    STDMETHOD(GetName)(BSTR* name) PURE;                            // 9
    STDMETHOD(GetMenuFolder)(BSTR* folder) PURE;                    // 10
    STDMETHOD(GetDescription)(BSTR* description) PURE;              // 11
    STDMETHOD(GetAcceptedTypes)(GUID** types, ULONG* count) PURE;   // 12
};

// A separate interface beside IvxwBlockletInfo, not a version of it.
TQ_INTERFACE(IvxwBlockletInfo2, IUnknown, "BC3E5CD4-8FF4-4952-B41C-CD85B912D7EE")
{
    STDMETHOD(GetInputType)(GUID* type) PURE;  // 3
};

// ---- Data types ---------------------------------------------------------------------------

// A data type's registration object. The framework asks it, when it registers, for the types its
// data converts into and can be made from, its icons (or where they come from) and three values
// it keeps for the plug-in; the framework's descriptor answers IvxwDataInfo2 with E_NOTIMPL (its
// lists serve the conversion search).
TQ_INTERFACE(IvxwDataInfo, IvxwBaseInfo, "4A8C80C0-46A6-11D3-8B7D-006008CA11BF")
{
    STDMETHOD(QueryDataFlag)() PURE;  // 7: the framework's descriptor answers S_FALSE
};

TQ_INTERFACE(IvxwDataInfo2, IvxwDataInfo, "C4DBD5E3-8A87-433D-9493-F3B31844476D")
{
    STDMETHOD(GetConvertToTypes)(GUID** types, ULONG* count) PURE;    // 8: the types its data converts into
    STDMETHOD(GetConvertFromTypes)(GUID** types, ULONG* count) PURE;  // 9: the types made from its data
};

TQ_INTERFACE(IvxwDataInfo3, IvxwDataInfo2, "1A91C730-2F9E-4F61-A192-EC0491120A27")
{
    // 10: the small and the large icon; either pointer may be null.
    STDMETHOD(GetIcons)(HICON* small, HICON* large) PURE;
    STDMETHOD(QueryDeclaredFlag)() PURE;           // 11: kept; the default is S_FALSE
    STDMETHOD(GetDeclaredGuidA)(GUID* guid) PURE;  // 12
    STDMETHOD(GetDeclaredGuidB)(GUID* guid) PURE;  // 13
};

TQ_INTERFACE(IvxwDataInfo4, IvxwDataInfo3, "67DE3C14-AD37-49E9-878E-02BCB2FB6260")
{
    // 14: where the data type's own icons come from (an icon key, see IvxwBaseInfo5::GetIconKey);
    // empty: GetIcons gives them.
    STDMETHOD(GetIconSource)(BSTR* source) PURE;
};

// ---- Tools --------------------------------------------------------------------------------

TQ_INTERFACE(IvxwToolInfo, IvxwBaseInfo, "FD6844F0-1D45-11D3-AAA2-00A02443E6F8")
{
    STDMETHOD(GetName)(BSTR* name) PURE;                // 7
    STDMETHOD(GetMenuFolder)(BSTR* folder) PURE;        // 8
    STDMETHOD(GetDescription)(BSTR* description) PURE;  // 9
};

TQ_INTERFACE(IvxwToolInfo2, IvxwToolInfo, "5B035BB9-AF5B-43AF-93A2-B184A0EEFA26")
{
    STDMETHOD(QueryToolFlagA)() PURE;         // 10: kept; the default is S_FALSE
    // 11: S_OK: the tool's kind (IvxwToolInfo4) gets bit 0 and loses bit 1; S_FALSE (the
    // default): the kind stays as given.
    STDMETHOD(QueryToolFlagB)() PURE;
    STDMETHOD(GetModes)(ULONG* modes) PURE;   // 12: mask of the task modes (1, 2) the tool is offered in
    STDMETHOD(QueryToolFlagC)() PURE;         // 13: kept; the default is S_FALSE
};

TQ_INTERFACE(IvxwToolInfo3, IvxwToolInfo2, "4B009F67-D266-4658-B88C-0D30DC02D524")
{
    STDMETHOD(QueryToolFlagD)() PURE;  // 14: kept; the default is S_FALSE
};

TQ_INTERFACE(IvxwToolInfo4, IvxwToolInfo3, "50736A55-A940-45C8-BEAF-A05821196E0A")
{
    STDMETHOD(GetToolKind)(ULONG* kind, GUID* kindID) PURE;  // 15
    STDMETHOD(GetToolValue)(ULONG* value) PURE;              // 16
};

TQ_INTERFACE(IvxwToolInfo5, IvxwToolInfo4, "F3C6BE7C-C99A-4E5E-8224-B8BF68512307")
{
    // 17: S_OK (the default): offered in the tool menu; S_FALSE: not.
    STDMETHOD(QueryInToolMenu)() PURE;
    // 18: kept in the cache; the framework's descriptor answers S_OK whatever the plug-in said.
    STDMETHOD(QueryToolFlagE)() PURE;
};

// A tool's registration object that offers this interface is kept out of the tool menu; the
// framework only asks whether it is there.
TQ_DEFINE_GUID(IID_IvxwToolExtension, "581EBFE4-00D9-420A-BAF6-2F6B297D1772");

// ---- Styles -------------------------------------------------------------------------------

TQ_INTERFACE(IvxwStyleInfo, IvxwBaseInfo, "8B370F22-E422-4931-B847-8629B7DC1B0C")
{
    STDMETHOD(GetName)(BSTR* name) PURE;       // 7
    STDMETHOD(GetText1)(BSTR* text) PURE;      // 8
    STDMETHOD(GetStyleID)(GUID* id) PURE;      // 9: one identifier (when IvxwStyleInfo2 is not offered)
    STDMETHOD(GetText2)(BSTR* text) PURE;      // 10
    STDMETHOD(GetText3)(BSTR* text) PURE;      // 11
    STDMETHOD(QueryStyleFlagA)() PURE;         // 12: kept
    STDMETHOD(LiveQuery)(void* argument) PURE; // 13: asked of the registration object at call time
    // 14: S_FALSE: in a task of the style whose data names are unique, the plug-ins' snapshot
    // streams refer to data by the live data itself; S_OK: they do not.
    STDMETHOD(QueryStyleFlagB)() PURE;
    STDMETHOD(QueryStyleFlagC)() PURE;         // 15: kept
};

TQ_INTERFACE(IvxwStyleInfo2, IvxwStyleInfo, "262F08C9-A303-4B3B-8D7C-C65802A2A7F1")
{
    STDMETHOD(QueryStyleFlagD)() PURE;                        // 16: kept; the default is S_OK
    // 17: asked at call time whether a task's text suits the style; a failing code refuses it.
    STDMETHOD(CheckTaskText)(LPCWSTR text) PURE;
    STDMETHOD(GetParentStyle)(GUID* parent) PURE;             // 18: null for a root style
    STDMETHOD(GetStyleIDs)(GUID** ids, ULONG* count) PURE;    // 19
};

TQ_INTERFACE(IvxwStyleInfo3, IvxwStyleInfo2, "60EDA754-9A8B-479E-B930-CE0773A5BAF5")
{
    // 20: S_OK when the three texts are given. The descriptor fills only the pointers that are
    // not null.
    STDMETHOD(GetExtraTexts)(BSTR* text1, BSTR* text2, BSTR* text3) PURE;
};

TQ_INTERFACE(IvxwStyleInfo4, IvxwStyleInfo3, "B467F2AE-5F41-4382-AFFE-68D068580230")
{
    STDMETHOD(QueryHidden)() PURE;  // 21: kept; the default is S_FALSE
};

TQ_INTERFACE(IvxwStyleInfo5, IvxwStyleInfo4, "9D44A6AD-C52A-4D52-AEF7-B203DD3B0288")
{
    // 22: the class under which the configuration store keeps tasks of the style.
    STDMETHOD(GetStoreTaskType)(GUID* type) PURE;
};

TQ_INTERFACE(IvxwStyleInfo6, IvxwStyleInfo5, "EE92EC40-398D-4DD5-971B-B1A51A8A8997")
{
    STDMETHOD(GetStyleValue)(ULONG* value) PURE;  // 23: S_OK when the value is not 0
};

TQ_INTERFACE(IvxwStyleInfo7, IvxwStyleInfo6, "CF82EF61-40D2-47A6-AEAD-B1D1F26F186C")
{
    STDMETHOD(Placeholder24)() PURE;                                     // 24: no meaning
    STDMETHOD(GetStyleValues)(ULONG* value1, ULONG* value2, ULONG* value3) PURE;  // 25
    STDMETHOD(QueryListed)() PURE;                                       // 26: kept; the default is S_FALSE
};

// ---- Session items ------------------------------------------------------------------------

TQ_INTERFACE(IvxwSessionItemInfo, IvxwBaseInfo, "41A1E8DF-A441-442F-80D8-2A082BD15386")
{
    // 7: creates the plug-in's part of a session item as an inner object aggregated in outer.
    STDMETHOD(CreateCompare)(IUnknown* outer, IUnknown** object) PURE;
};

// ---- Subclasses ---------------------------------------------------------------------------

// A subclass registration: an object created inside every data object of the type it extends.
TQ_INTERFACE(IvxwSubclassInfo, IvxwBaseInfo, "CFAA03EC-574C-4F27-85E6-E224AACE6B51")
{
    STDMETHOD(GetExtendedType)(GUID* type) PURE;  // 7
    STDMETHOD(GetNumber)(double* number) PURE;    // 8
};
