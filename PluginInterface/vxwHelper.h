// The registration interface: what a plug-in module receives in its vxwRegister call. It is the
// plug-in manager's primary interface; all seven versions are answered by the one pointer, so a
// plug-in may ask for whichever it was built against.
//
// A module declares its package first (RegisterPackageBasic, RegisterPackageVersions or
// RegisterPackage; registrations before any declaration go to the default package
// {51A665D4-75CD-4443-955B-F093E243AF02}), then registers its types, each either in one call with
// a registration object of its own (Register...) or in a Begin/End pair: Begin hands out the
// framework's descriptor as `outer`, the plug-in builds its registration object aggregated in it
// and passes that to the matching End. Between a Begin and its End no other Register or End call
// may come.
//
// Objects are passed as IUnknown pointers; GUIDs and versions by pointer unless said otherwise;
// strings are wide C strings (null counts as empty). Every slot answers an HRESULT.
#pragma once

#include <PluginInterface/vxwInfoInterfaces.h>

TQ_INTERFACE(IvxwHelper, IUnknown, "E6A8F1C3-436E-11D3-8B7D-006008CA11BF")
{
    // 3: both compatibility versions become (major, minor, 0) of the version.
    STDMETHOD(RegisterPackageBasic)(const GUID* package, LPCWSTR name, LPCWSTR description, LPCWSTR url,
                                    LPCWSTR company, const vxwVersion* version) PURE;
    STDMETHOD(RegisterBlock)(IUnknown* object) PURE;        // 4
    STDMETHOD(RegisterBlocklet)(IUnknown* object) PURE;     // 5
    STDMETHOD(RegisterData)(IUnknown* object) PURE;         // 6
    STDMETHOD(Placeholder7)() PURE;                         // 7: E_NOTIMPL
    STDMETHOD(RegisterTool)(IUnknown* object) PURE;         // 8
    STDMETHOD(RegisterSessionItem)(IUnknown* object) PURE;  // 9
    STDMETHOD(RegisterCodeGenerator)(const GUID* generator, IUnknown* codeGenerator) PURE;  // 10
    STDMETHOD(RegisterStyle)(IUnknown* object) PURE;        // 11
    // 12: a temporary data object of the data type, without a task.
    STDMETHOD(CreateDataObjectWithoutTask)(const GUID* dataType, IUnknown** object) PURE;
    // 13: a file or wildcard pattern whose change makes the module's cache entry stale.
    STDMETHOD(AddCacheDependencies)(LPCWSTR pattern) PURE;
    // 14: the explorer's server site with a reference, or null and S_FALSE.
    STDMETHOD(GetServerSite)(IUnknown** site) PURE;
    // 15: the types below a type.
    STDMETHOD(RegisterSubclassRelation)(const GUID* type, const GUID* subclasses, ULONG count) PURE;
    STDMETHOD(Placeholder16)() PURE;  // 16
};

TQ_INTERFACE(IvxwHelper2, IvxwHelper, "293917DE-B82D-46F1-BE85-EB6037A5428A")
{
    // 17: RegisterPackage with the package GUID as filter ID.
    STDMETHOD(RegisterPackageVersions)(const GUID* package, LPCWSTR name, LPCWSTR description, LPCWSTR url,
                                       LPCWSTR company, const vxwVersion* version,
                                       const vxwVersion* minFullCompatible, const vxwVersion* minCompatible) PURE;
    // 18 to 29: the Begin/End pairs. Begin takes the type GUID, a replacement ID that tells apart
    // several implementations of one type (the newest version wins the type) and the version.
    STDMETHOD(RegisterDataBegin)(const GUID* type, const GUID* replacementID, vxwVersion version,
                                 IUnknown** outer) PURE;                                           // 18
    STDMETHOD(RegisterDataEnd)(IUnknown* object) PURE;                                             // 19
    STDMETHOD(RegisterStyleBegin)(const GUID* type, const GUID* replacementID, vxwVersion version,
                                  IUnknown** outer) PURE;                                          // 20
    STDMETHOD(RegisterStyleEnd)(IUnknown* object) PURE;                                            // 21
    STDMETHOD(RegisterBlockBegin)(const GUID* type, const GUID* replacementID, vxwVersion version,
                                  IUnknown** outer) PURE;                                          // 22
    STDMETHOD(RegisterBlockEnd)(IUnknown* object) PURE;                                            // 23
    STDMETHOD(RegisterBlockletBegin)(const GUID* type, const GUID* replacementID, vxwVersion version,
                                     IUnknown** outer) PURE;                                       // 24
    STDMETHOD(RegisterBlockletEnd)(IUnknown* object) PURE;                                         // 25
    STDMETHOD(RegisterToolBegin)(const GUID* type, const GUID* replacementID, vxwVersion version,
                                 IUnknown** outer) PURE;                                           // 26
    STDMETHOD(RegisterToolEnd)(IUnknown* object) PURE;                                             // 27
    STDMETHOD(RegisterSessionItemBegin)(const GUID* type, const GUID* replacementID, vxwVersion version,
                                        IUnknown** outer) PURE;                                    // 28
    STDMETHOD(RegisterSessionItemEnd)(IUnknown* object) PURE;                                      // 29
};

TQ_INTERFACE(IvxwHelper3, IvxwHelper2, "33FFE3EE-AA65-4B74-A7AD-4796D41483C7")
{
    // 30: declares a package (a null GUID goes back to the default package for what follows).
    // The filter ID is the identity under which styles see the package; null: the package GUID.
    STDMETHOD(RegisterPackage)(const GUID* package, const GUID* filterID, LPCWSTR name, LPCWSTR description,
                               LPCWSTR url, LPCWSTR company, const vxwVersion* version,
                               const vxwVersion* minFullCompatible, const vxwVersion* minCompatible) PURE;
    // 31: a temporary data object of the data type, held by the task (may be null).
    STDMETHOD(CreateDataObject)(IvxwTask* task, const GUID* dataType, IUnknown** object) PURE;
};

TQ_INTERFACE(IvxwHelper4, IvxwHelper3, "4947970A-B343-4FA7-A1FF-618F8335CF91")
{
    // 32, 33: an application personality in a Begin/End pair.
    STDMETHOD(RegisterAppPersonalityBegin)(const GUID* personality, const GUID* replacementID,
                                           const vxwVersion* version, IUnknown** outer) PURE;
    STDMETHOD(RegisterAppPersonality)(IUnknown* object) PURE;
};

TQ_INTERFACE(IvxwHelper5, IvxwHelper4, "B663E50A-5505-4135-ADA8-FF553491F6EC")
{
    // 34: as AddCacheDependencies, also searching depth levels of sub-folders.
    STDMETHOD(AddCacheDependencies2)(LPCWSTR pattern, ULONG depth) PURE;
    // 35: the icons of an icon key (see IvxwBaseInfo5::GetIconKey); they belong to the manager.
    STDMETHOD(GetIconsForKey)(LPCWSTR key, HICON* small, HICON* large) PURE;
};

TQ_INTERFACE(IvxwHelper6, IvxwHelper5, "20EF11E2-7179-4F4A-AEB9-714A07788DBD")
{
    // 36, 37: a subclass registration, only in a Begin/End pair.
    STDMETHOD(RegisterSubclassBegin)(const GUID* type, const GUID* replacementID, vxwVersion version,
                                     IUnknown** outer) PURE;
    STDMETHOD(RegisterSubclassEnd)(IUnknown* object) PURE;
};

TQ_INTERFACE(IvxwHelper7, IvxwHelper6, "7A6F0CBB-F251-4F63-8892-6CBD6FF42A16")
{
    // 38: the index of a key's icons in the manager's image lists; -1 and S_FALSE when the key
    // gives no icons.
    STDMETHOD(GetImageIndexForKey)(LPCWSTR key, int32_t* index) PURE;
    // 39: the same for the icons an object gives at its slots 4 (large) and 5 (small), as a
    // type's IvxwBaseInfo does; the object is called as it is given.
    STDMETHOD(GetImageIndexForProvider)(IvxwBaseInfo* provider, int32_t* index) PURE;
};
