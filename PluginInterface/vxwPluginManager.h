// The lookup interface of the plug-in manager: type descriptors by GUID and by ID, arrays of the
// descriptors of one kind, the insert-block menus, style creation, subclass questions, the image
// lists, user preferences, My Steps and user options. The host gets it from vxwGetPluginManager;
// all eight versions are answered by the one pointer.
//
// A style argument is the style element's IvxwEStyle interface (or null); a menu argument is any
// interface of an object that offers the host's menu-item sink. Arrays come from the COM task
// allocator: the caller frees them with CoTaskMemFree and releases every interface in them; an
// empty result is a null array with a count of 0. Descriptors and icons handed out by the
// manager's member functions carry no reference; those in arrays carry one each. Every slot
// answers an HRESULT; the placeholders answer E_NOTIMPL.
#pragma once

#include <PluginInterface/vxwInfoInterfaces.h>

TQ_INTERFACE(IvxwPluginManager, IUnknown, "3E8DD591-0CDF-4986-B6E0-040D90FA1F0A")
{
    STDMETHOD(Placeholder3)() PURE;  // 3
    STDMETHOD(AddBlockMenu)(IvxwEStyle* style, IUnknown* menu, const GUID* parent, const GUID* command,
                            ULONG includeRoot) PURE;  // 4
    STDMETHOD(Placeholder5)() PURE;   // 5
    STDMETHOD(Placeholder6)() PURE;   // 6
    STDMETHOD(Placeholder7)() PURE;   // 7
    STDMETHOD(Placeholder8)() PURE;   // 8
    STDMETHOD(Placeholder9)() PURE;   // 9
    STDMETHOD(Placeholder10)() PURE;  // 10
    // 11: the descriptor of a registered type (a new reference); E_FAIL when there is none.
    STDMETHOD(GetInfoByGuid)(const GUID* type, IvxwBaseInfo** info) PURE;
    STDMETHOD(GetInfoID)(const GUID* type, ULONG* id) PURE;  // 12: 0xFFFFFFFF when not registered
    STDMETHOD(GetInfoGuid)(ULONG id, GUID* type) PURE;       // 13: the null GUID when none
    STDMETHOD(CreateStyleObject)(const GUID* style, IvxwEStyle** object) PURE;  // 14
    STDMETHOD(Placeholder15)() PURE;  // 15
    STDMETHOD(Placeholder16)() PURE;  // 16
    STDMETHOD(Placeholder17)() PURE;  // 17
    STDMETHOD(GetBlockInfos)(IvxwEStyle* style, IvxwBlockInfo*** infos, ULONG* count) PURE;  // 18
    STDMETHOD(GetToolInfos)(IvxwEStyle* style, IvxwToolInfo*** infos, ULONG* count) PURE;    // 19
    STDMETHOD(Placeholder20)() PURE;  // 20
    STDMETHOD(GetStyleInfos)(IvxwStyleInfo*** infos, ULONG* count) PURE;  // 21
};

TQ_INTERFACE(IvxwPluginManager2, IvxwPluginManager, "A0CC3F69-8A1F-46B5-8231-30A391479C12")
{
    // 22, 23: the handles of the small (16 x 16) and the large (32 x 32) image list. They belong
    // to the manager.
    STDMETHOD(GetSmallImageList)(ULONG* list) PURE;
    STDMETHOD(GetLargeImageList)(ULONG* list) PURE;
    // 24: the index of an icon pair in both image lists (one index for both); -1 and S_FALSE when
    // either icon is null. A small icon handle keeps its index for the life of the manager.
    STDMETHOD(GetImageListIndex)(HICON small, HICON large, int32_t* index) PURE;
    STDMETHOD(GetLeafSubclasses)(const GUID* type, GUID** types, ULONG* count) PURE;  // 25
    STDMETHOD(IsSubclassOf)(const GUID* type, const GUID* base) PURE;                 // 26
    STDMETHOD(Placeholder27)() PURE;                                                  // 27
    STDMETHOD(AddBlockMenuForInput)(IvxwEStyle* style, const GUID* inputType, IUnknown* menu, const GUID* parent,
                                    const GUID* command, ULONG includeRoot) PURE;  // 28
    STDMETHOD(GetDataInfos)(IvxwDataInfo*** infos, ULONG* count) PURE;             // 29
};

TQ_INTERFACE(IvxwPluginManager3, IvxwPluginManager2, "0E43CD94-D82E-41F1-8EBA-5781E5E07B98")
{
    // 30 to 35: user preferences of an application, by group and name. A get answers S_FALSE
    // with the default when there is no entry of its type.
    STDMETHOD(GetPreferenceUInt)(const GUID* application, const GUID* group, BSTR name, ULONG defaultValue,
                                 ULONG* value) PURE;
    STDMETHOD(GetPreferenceDouble)(const GUID* application, const GUID* group, BSTR name, double defaultValue,
                                   double* value) PURE;
    STDMETHOD(GetPreferenceString)(const GUID* application, const GUID* group, BSTR name, BSTR defaultValue,
                                   BSTR* value) PURE;
    STDMETHOD(SetPreferenceUInt)(const GUID* application, const GUID* group, BSTR name, ULONG value) PURE;
    STDMETHOD(SetPreferenceDouble)(const GUID* application, const GUID* group, BSTR name, double value) PURE;
    STDMETHOD(SetPreferenceString)(const GUID* application, const GUID* group, BSTR name, BSTR value) PURE;
    STDMETHOD(AddBlockMenuForData)(IvxwEStyle* style, const GUID* dataType, IUnknown* menu, const GUID* parent,
                                   const GUID* command, ULONG includeRoot) PURE;  // 36
    STDMETHOD(GetPackages)(IvxwPackageInfo*** packages, ULONG* count) PURE;       // 37: in GUID order
    STDMETHOD(Placeholder38)() PURE;                                              // 38
    STDMETHOD(Placeholder39)() PURE;                                              // 39
};

TQ_INTERFACE(IvxwPluginManager4, IvxwPluginManager3, "54B3562F-81DA-48C6-A665-77555267F46C")
{
    STDMETHOD(GetCommonSubclasses)(const GUID* a, const GUID* b, GUID** types, ULONG* count) PURE;  // 40
    STDMETHOD(GetBlockInfos2)(IvxwEStyle* style, ULONG unused, IvxwBlockInfo*** infos, ULONG* count) PURE;  // 41
    // 42 to 44: set, or with onlyIfAbsent set only when there is no entry yet.
    STDMETHOD(SetPreferenceUIntEx)(const GUID* application, const GUID* group, BSTR name, ULONG value,
                                   int32_t onlyIfAbsent) PURE;
    STDMETHOD(SetPreferenceDoubleEx)(const GUID* application, const GUID* group, BSTR name, double value,
                                     int32_t onlyIfAbsent) PURE;
    STDMETHOD(SetPreferenceStringEx)(const GUID* application, const GUID* group, BSTR name, BSTR value,
                                     int32_t onlyIfAbsent) PURE;
    STDMETHOD(Placeholder45)() PURE;  // 45
};

TQ_INTERFACE(IvxwPluginManager5, IvxwPluginManager4, "61E2A272-9407-48D6-BF3B-0E281C6274C5")
{
    STDMETHOD(AddBlockMenu2)(IvxwEStyle* style, IUnknown* menu, const GUID* parent, const GUID* command,
                             ULONG includeRoot, ULONG unused) PURE;  // 46
    STDMETHOD(Placeholder47)() PURE;  // 47
    STDMETHOD(Placeholder48)() PURE;  // 48
    STDMETHOD(Placeholder49)() PURE;  // 49
    STDMETHOD(Placeholder50)() PURE;  // 50
    STDMETHOD(Placeholder51)() PURE;  // 51
    STDMETHOD(Placeholder52)() PURE;  // 52
    STDMETHOD(GetToolInfos2)(IvxwEStyle* style, ULONG unused, IvxwToolInfo*** infos, ULONG* count) PURE;  // 53
    STDMETHOD(Placeholder54)() PURE;  // 54
    STDMETHOD(GetStyleInfos2)(ULONG unused, IvxwStyleInfo*** infos, ULONG* count) PURE;  // 55
    STDMETHOD(Placeholder56)() PURE;  // 56
};

TQ_INTERFACE(IvxwPluginManager6, IvxwPluginManager5, "82F37251-175C-4220-8DAC-F5C3E6E703CB")
{
    STDMETHOD(AddBlockMenuForInput2)(IvxwEStyle* style, const GUID* inputType, IUnknown* menu, const GUID* parent,
                                     const GUID* command, ULONG includeRoot, ULONG unused) PURE;  // 57
    STDMETHOD(GetDataInfos2)(ULONG unused, IvxwDataInfo*** infos, ULONG* count) PURE;             // 58
    STDMETHOD(AddBlockMenuForData2)(IvxwEStyle* style, const GUID* dataType, IUnknown* menu, const GUID* parent,
                                    const GUID* command, ULONG includeRoot, ULONG unused) PURE;  // 59
    STDMETHOD(GetBlockInfos3)(IvxwEStyle* style, ULONG unused1, ULONG unused2, IvxwBlockInfo*** infos,
                              ULONG* count) PURE;  // 60
    // 61: the index, in the composite image list, of the icon composed of the pairs' images
    // (drawn one over the other in ascending image-list order); one index per set of images.
    STDMETHOD(GetCompositeImageIndex)(HICON* smallIcons, HICON* largeIcons, ULONG count, int32_t* index) PURE;
    STDMETHOD(GetCompositeImageList)(ULONG* list) PURE;  // 62: 16 x 16
    STDMETHOD(GetPersonalitiesForStyle)(IvxwEStyle7* style, IvxwAppPersonality*** personalities,
                                        ULONG* count) PURE;  // 63
};

TQ_INTERFACE(IvxwPluginManager7, IvxwPluginManager6, "31B416B1-5D0F-45FB-81A2-8ED644166F5C")
{
    STDMETHOD(RegisterUserOptions)(IvxwUserOption** options, ULONG count) PURE;   // 64
    STDMETHOD(GetUserOptions)(IvxwUserOption*** options, ULONG* count) PURE;      // 65
    STDMETHOD(GetSessionItemInfos)(IvxwSessionItemInfo*** infos, ULONG* count) PURE;  // 66
    STDMETHOD(Placeholder67)() PURE;                                              // 67
    STDMETHOD(ResetUserPreferences)() PURE;                                       // 68
};

TQ_INTERFACE(IvxwPluginManager8, IvxwPluginManager7, "165D8013-D688-4CD1-9283-33FC9533881B")
{
    STDMETHOD(SetPreferenceObject)(const GUID* application, const GUID* group, BSTR name, IUnknown* object,
                                   int32_t onlyIfAbsent) PURE;  // 69
    STDMETHOD(GetPreferenceObject)(const GUID* application, const GUID* group, BSTR name,
                                   ItqStream** stream) PURE;  // 70
    STDMETHOD(GetMyStepInfos)(IvxwEStyle* style, ULONG unused, IvxwUserDefinedInfo*** infos,
                              ULONG* count) PURE;  // 71
    STDMETHOD(ImportMySteps)(LPCWSTR path) PURE;   // 72
    STDMETHOD(ExportMySteps)(LPCWSTR path) PURE;   // 73
};
