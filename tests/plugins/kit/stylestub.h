// Answers for every method of the plug-in style chain IvxwStyle .. IvxwStyle11 that a test style
// does not implement itself: E_NOTIMPL. TqStyleStub<Base> covers the methods of every version Base
// derives from (Base is IvxwStyle, IvxwStyleN or an interface built on one); a test style derives
// from it and overrides what it answers; TqEStyleStub adds the framework chain's own methods for
// a test style that stands for a style element. The methods of IUnknown stay the test style's.
#pragma once

#include <type_traits>

#include <PluginInterface/vxwStyleInterfaces.h>

namespace tqkit {

template <class Base, int Version> class TqStyleStubLevel;

template <class Base> class TqStyleStubLevel<Base, 0> : public Base {};

template <class Base> class TqStyleStubLevel<Base, 1> : public TqStyleStubLevel<Base, 0> {
public:
    STDMETHOD(SetContainer)(IvxwContainer*) override { return E_NOTIMPL; }  // 3
    STDMETHOD(Serialize)(ItqStream*, ULONG) override { return E_NOTIMPL; }  // 4
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return E_NOTIMPL; }  // 5
    STDMETHOD(PostCommitToStorage)(void*) override { return E_NOTIMPL; }  // 6
    STDMETHOD(SetTask)(IvxwTask*) override { return E_NOTIMPL; }  // 7
    STDMETHOD(QueryBuiltInPage)(void*) override { return E_NOTIMPL; }  // 8
    STDMETHOD(Reserved9)() override { return E_NOTIMPL; }  // 9
    STDMETHOD(Reserved10)() override { return E_NOTIMPL; }  // 10
    STDMETHOD(QueryPackageV1)(const GUID*) override { return E_NOTIMPL; }  // 11
    STDMETHOD(QueryTypeV1)(const GUID*, const GUID*, void*) override { return E_NOTIMPL; }  // 12
    STDMETHOD(QueryBlocklet)(const GUID*, const GUID*, void*) override { return E_NOTIMPL; }  // 13
    STDMETHOD(QueryBlockletForBlock)(const GUID*, const GUID*, IvxwEBlock*, void*) override { return E_NOTIMPL; }  // 14
    STDMETHOD(QueryTool)(const GUID*, const GUID*, BSTR*) override { return E_NOTIMPL; }  // 15
    STDMETHOD(QueryCodeGenerator)(const GUID*, const GUID*, BSTR*) override { return E_NOTIMPL; }  // 16
    STDMETHOD(QueryCommand)(const GUID*) override { return E_NOTIMPL; }  // 17
    STDMETHOD(GetCommandUI)(const GUID*, BSTR*, BSTR*, HICON*) override { return E_NOTIMPL; }  // 18
    STDMETHOD(Reserved19)() override { return E_NOTIMPL; }  // 19
    STDMETHOD(NewTask)() override { return E_NOTIMPL; }  // 20
    STDMETHOD(QueryApplySemantics)(uint32_t*) override { return E_NOTIMPL; }  // 21
    STDMETHOD(AdjustFirstRunBlock)(uint32_t*, DWORD*, IvxwEBlock* const*, ULONG) override { return E_NOTIMPL; }  // 22
    STDMETHOD(CreateNewPagesBuilt)() override { return E_NOTIMPL; }  // 23
    STDMETHOD(CreateNewPagesCall)(void*) override { return E_NOTIMPL; }  // 24
    STDMETHOD(Reserved25)() override { return E_NOTIMPL; }  // 25
    STDMETHOD(GetNextCreateNewPage)(ULONG, void*, void*) override { return E_NOTIMPL; }  // 26
    STDMETHOD(CreateNewPageIsActive)(ULONG) override { return E_NOTIMPL; }  // 27
    STDMETHOD(CreateNewPageIsDeactivating)(ULONG, void*) override { return E_NOTIMPL; }  // 28
    STDMETHOD(CreateNewPagesDone)() override { return E_NOTIMPL; }  // 29
    STDMETHOD(GetApplicationTexts)(BSTR*, BSTR*, ULONG*, ULONG*, ULONG*) override { return E_NOTIMPL; }  // 30
    STDMETHOD(GetApplicationText1)(BSTR*) override { return E_NOTIMPL; }  // 31
    STDMETHOD(GetApplicationText2)(BSTR*) override { return E_NOTIMPL; }  // 32
    STDMETHOD(QueryBecomeActive)(BSTR*) override { return E_NOTIMPL; }  // 33
    STDMETHOD(QueryValue)(ULONG) override { return E_NOTIMPL; }  // 34
    STDMETHOD(StyleReplacing)(IUnknown*) override { return E_NOTIMPL; }  // 35
    STDMETHOD(GetCodePath)(const GUID*, ULONG, BSTR*) override { return E_NOTIMPL; }  // 36
    STDMETHOD(GenerateCode)(ULONG, const GUID*, IUnknown*) override { return E_NOTIMPL; }  // 37
    STDMETHOD(Reserved38)() override { return E_NOTIMPL; }  // 38
    STDMETHOD(Reserved39)() override { return E_NOTIMPL; }  // 39
    STDMETHOD(Reserved40)() override { return E_NOTIMPL; }  // 40
};

template <class Base> class TqStyleStubLevel<Base, 2> : public TqStyleStubLevel<Base, 1> {
public:
    STDMETHOD(SuppressInitializeDialog)() override { return E_NOTIMPL; }  // 41
};

template <class Base> class TqStyleStubLevel<Base, 3> : public TqStyleStubLevel<Base, 2> {
public:
    STDMETHOD(GetVersionRecord)(vxwVersion*) override { return E_NOTIMPL; }  // 42
    STDMETHOD(QuerySaveFlags)() override { return E_NOTIMPL; }  // 43
    STDMETHOD(QueryDataSymbols)() override { return E_NOTIMPL; }  // 44
    STDMETHOD(Reserved45)() override { return E_NOTIMPL; }  // 45
    STDMETHOD(Reserved46)() override { return E_NOTIMPL; }  // 46
    STDMETHOD(Reserved47)() override { return E_NOTIMPL; }  // 47
    STDMETHOD(Reserved48)() override { return E_NOTIMPL; }  // 48
    STDMETHOD(QueryFixedFrame)() override { return E_NOTIMPL; }  // 49
    STDMETHOD(Reserved50)() override { return E_NOTIMPL; }  // 50
    STDMETHOD(Reserved51)() override { return E_NOTIMPL; }  // 51
    STDMETHOD(Reserved52)() override { return E_NOTIMPL; }  // 52
};

template <class Base> class TqStyleStubLevel<Base, 4> : public TqStyleStubLevel<Base, 3> {
public:
    STDMETHOD(Reserved53)() override { return E_NOTIMPL; }  // 53
    STDMETHOD(Reserved54)() override { return E_NOTIMPL; }  // 54
    STDMETHOD(Reserved55)() override { return E_NOTIMPL; }  // 55
    STDMETHOD(UsesViewData)(ULONG) override { return E_NOTIMPL; }  // 56
    STDMETHOD(QueryPackage)(const GUID*, vxwVersion) override { return E_NOTIMPL; }  // 57
    STDMETHOD(QueryType)(const GUID*, vxwVersion, const GUID*, vxwVersion, void*) override { return E_NOTIMPL; }  // 58
    STDMETHOD(OrderBlocksForCodeGeneration)(IvxwEBlock**, ULONG) override { return E_NOTIMPL; }  // 59
    STDMETHOD(Reserved60)() override { return E_NOTIMPL; }  // 60
};

template <class Base> class TqStyleStubLevel<Base, 5> : public TqStyleStubLevel<Base, 4> {
public:
    STDMETHOD(Reserved61)() override { return E_NOTIMPL; }  // 61
    STDMETHOD(Reserved62)() override { return E_NOTIMPL; }  // 62
    STDMETHOD(Reserved63)() override { return E_NOTIMPL; }  // 63
    STDMETHOD(Reserved64)() override { return E_NOTIMPL; }  // 64
};

template <class Base> class TqStyleStubLevel<Base, 6> : public TqStyleStubLevel<Base, 5> {
public:
    STDMETHOD(ProcessCommandLine)(BSTR, BOOL) override { return E_NOTIMPL; }  // 65
    STDMETHOD(CreateView)(ULONG_PTR, ULONG, IUnknown*, IUnknown**) override { return E_NOTIMPL; }  // 66
};

template <class Base> class TqStyleStubLevel<Base, 7> : public TqStyleStubLevel<Base, 6> {
public:
    STDMETHOD(OmitsBlockData)() override { return E_NOTIMPL; }  // 67
    STDMETHOD(Shutdown)() override { return E_NOTIMPL; }  // 68
    STDMETHOD(GetValue)(GUID*) override { return E_NOTIMPL; }  // 69
    STDMETHOD(UsesUniqueDataNames)() override { return E_NOTIMPL; }  // 70
    STDMETHOD(QueryOfflineDataSupport)() override { return E_NOTIMPL; }  // 71
    STDMETHOD(Reserved72)() override { return E_NOTIMPL; }  // 72
    STDMETHOD(CreatesMissingData)() override { return E_NOTIMPL; }  // 73
    STDMETHOD(GetCodeGenerationMode)(const GUID*, IUnknown*, ULONG*) override { return E_NOTIMPL; }  // 74
    STDMETHOD(QueryTitle)() override { return E_NOTIMPL; }  // 75
    STDMETHOD(Reserved76)() override { return E_NOTIMPL; }  // 76
    STDMETHOD(GetApplicationText3)(BSTR*) override { return E_NOTIMPL; }  // 77
    STDMETHOD(ProcessCommandLine2)(BSTR, BSTR, BOOL) override { return E_NOTIMPL; }  // 78
    STDMETHOD(GetApplicationName)(BSTR*) override { return E_NOTIMPL; }  // 79
};

template <class Base> class TqStyleStubLevel<Base, 8> : public TqStyleStubLevel<Base, 7> {
public:
    STDMETHOD(GetExtension)(IUnknown**) override { return E_NOTIMPL; }  // 80
    STDMETHOD(GetPopupMenuContributor)(IUnknown*, IUnknown**) override { return E_NOTIMPL; }  // 81
};

template <class Base> class TqStyleStubLevel<Base, 9> : public TqStyleStubLevel<Base, 8> {
public:
    STDMETHOD(GetDefaultUILayoutFile)(BSTR*) override { return E_NOTIMPL; }  // 82
    STDMETHOD(Reserved83)() override { return E_NOTIMPL; }  // 83
    STDMETHOD(BeginCodeGeneration)(IUnknown*, IUnknown*) override { return E_NOTIMPL; }  // 84
    STDMETHOD(EndCodeGeneration)(IUnknown*, IUnknown*) override { return E_NOTIMPL; }  // 85
};

template <class Base> class TqStyleStubLevel<Base, 10> : public TqStyleStubLevel<Base, 9> {
public:
    STDMETHOD(Reserved86)() override { return E_NOTIMPL; }  // 86
    STDMETHOD(Reserved87)() override { return E_NOTIMPL; }  // 87
    STDMETHOD(Reserved88)() override { return E_NOTIMPL; }  // 88
    STDMETHOD(QueryUserOptions)() override { return E_NOTIMPL; }  // 89
    STDMETHOD(SetCodeGenerationOptions)(IUnknown*) override { return E_NOTIMPL; }  // 90
    STDMETHOD(SuppressWorkAreaUIMenu)() override { return E_NOTIMPL; }  // 91
    STDMETHOD(Reserved92)() override { return E_NOTIMPL; }  // 92
    STDMETHOD(CustomizePopupMenu)(IUnknown*, const GUID*, IvxPopupMenu**, ULONG, IUnknown*) override { return E_NOTIMPL; }  // 93
    STDMETHOD(Reserved94)() override { return E_NOTIMPL; }  // 94
    STDMETHOD(Reserved95)() override { return E_NOTIMPL; }  // 95
    STDMETHOD(TranslateErrorText)(const GUID*, HRESULT, BSTR*, BSTR*) override { return E_NOTIMPL; }  // 96
    STDMETHOD(Reserved97)() override { return E_NOTIMPL; }  // 97
    STDMETHOD(Reserved98)() override { return E_NOTIMPL; }  // 98
    STDMETHOD(Query99)(void*, void*, void*, void*, void*) override { return E_NOTIMPL; }  // 99
    STDMETHOD(Reserved100)() override { return E_NOTIMPL; }  // 100
    STDMETHOD(Reserved101)() override { return E_NOTIMPL; }  // 101
    STDMETHOD(Reserved102)() override { return E_NOTIMPL; }  // 102
    STDMETHOD(TranslateToolStatusText)(IUnknown*, GUID, BSTR, ULONG, BSTR*, ULONG*) override { return E_NOTIMPL; }  // 103
    STDMETHOD(TranslateToolStatusText2)(IUnknown*, GUID, BSTR, ULONG, BSTR*, ULONG*) override { return E_NOTIMPL; }  // 104
};

template <class Base> class TqStyleStubLevel<Base, 11> : public TqStyleStubLevel<Base, 10> {
public:
    STDMETHOD(QueryMySteps)() override { return E_NOTIMPL; }  // 105
    STDMETHOD(QueryFileDrop)(BSTR) override { return E_NOTIMPL; }  // 106
    STDMETHOD(Query107)(void*) override { return E_NOTIMPL; }  // 107
};

// The highest style version Base derives from.
template <class Base>
constexpr int TqStyleVersion()
{
    if constexpr (std::is_base_of_v<IvxwStyle11, Base>)
        return 11;
    else if constexpr (std::is_base_of_v<IvxwStyle10, Base>)
        return 10;
    else if constexpr (std::is_base_of_v<IvxwStyle9, Base>)
        return 9;
    else if constexpr (std::is_base_of_v<IvxwStyle8, Base>)
        return 8;
    else if constexpr (std::is_base_of_v<IvxwStyle7, Base>)
        return 7;
    else if constexpr (std::is_base_of_v<IvxwStyle6, Base>)
        return 6;
    else if constexpr (std::is_base_of_v<IvxwStyle5, Base>)
        return 5;
    else if constexpr (std::is_base_of_v<IvxwStyle4, Base>)
        return 4;
    else if constexpr (std::is_base_of_v<IvxwStyle3, Base>)
        return 3;
    else if constexpr (std::is_base_of_v<IvxwStyle2, Base>)
        return 2;
    else if constexpr (std::is_base_of_v<IvxwStyle, Base>)
        return 1;
    else
        return 0;
}

template <class Base>
using TqStyleStub = TqStyleStubLevel<Base, TqStyleVersion<Base>()>;

// The framework chain's own methods (IvxwEStyle, slots 41 to 66), for a test style that stands
// for a style element.
template <class Base>
class TqEStyleStub : public TqStyleStub<Base> {
public:
    STDMETHOD(GetStyleType)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(GetDisplayName)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetLargeIcon)(HICON*) override { return E_NOTIMPL; }
    STDMETHOD(GetSmallIcon)(HICON*) override { return E_NOTIMPL; }
    STDMETHOD(GetText1)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetBlockFormatName)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetDataFormatName)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetDataArrayFormatName)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetStyleID)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(GetText2)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetText3)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(QueryStyleFlagA)() override { return E_NOTIMPL; }
    STDMETHOD(LiveQuery)(void*) override { return E_NOTIMPL; }
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo**) override { return E_NOTIMPL; }
    STDMETHOD(UsesDataIdentity)() override { return E_NOTIMPL; }
    STDMETHOD(QueryStyleFlagC)() override { return E_NOTIMPL; }
    STDMETHOD(IsOwnType)(const GUID*) override { return E_NOTIMPL; }
    STDMETHOD(FindStyleByType)(const GUID*, IvxwEStyle**) override { return E_NOTIMPL; }
    STDMETHOD(GetSubStyles)(IvxwEStyle***, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(GetRootStyle)(IvxwEStyle**) override { return E_NOTIMPL; }
    STDMETHOD(GetStyleIndex)(IvxwEStyle*, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(GetApplicationID)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(HasCreateNewPages)() override { return E_NOTIMPL; }
    STDMETHOD(GetView)(ULONG_PTR, IvxwStyleView**) override { return E_NOTIMPL; }
    STDMETHOD(GetApplicationIDAgain)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(GetCommandFormatName)(BSTR*) override { return E_NOTIMPL; }
};

}  // namespace tqkit
