// The slot positions of the data interfaces against the slot tables of the data element: a data
// that implements both chains, each method recording and answering its own slot number (plus
// kSecondChain on the IvxwData2 chain), is called through its vtables by slot number.
#include <type_traits>

#include <gtest/gtest.h>

#include <PluginInterface/vxwDataInterfaces.h>
#include <PluginInterface/vxwEDataInterfaces.h>
#include <PluginInterface/vxwProgrammaticParameter.h>

namespace {

// Keeps the answers of the two chains apart, whose slot numbers overlap.
constexpr int kSecondChain = 1000;

static_assert(std::is_base_of_v<IvxwBase, IvxwData>);
static_assert(std::is_base_of_v<IvxwData, IvxwEData>);
static_assert(std::is_base_of_v<IvxwEData, IvxwEData8>);
static_assert(std::is_base_of_v<IvxwData2, IvxwData6>);
static_assert(!std::is_base_of_v<IvxwData, IvxwData2>);

class MockData : public IvxwEData8, public IvxwData6 {
public:
    int last = 0;

    STDMETHOD(QueryInterface)(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 1; }
    STDMETHOD_(ULONG, Release)() override { return 1; }

    // IvxwBase
    STDMETHOD(SetContainer)(IvxwContainer*) override { return Hit(3); }
    STDMETHOD(Serialize)(ItqStream*, ULONG) override { return Hit(4); }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return Hit(5); }
    STDMETHOD(PostCommitToStorage)(void*) override { return Hit(6); }
    // IvxwData
    STDMETHOD(InitNew)() override { return Hit(7); }
    STDMETHOD(Cleanup)() override { return Hit(8); }
    STDMETHOD(DataOperation7)(ULONGLONG, void**) override { return Hit(9); }
    STDMETHOD(DataOperation8)(void*, void*) override { return Hit(10); }
    STDMETHOD(DataOperation9)(const GUID*, ULONGLONG) override { return Hit(11); }
    STDMETHOD(DataOperation10)(ULONGLONG, ULONG, ULONG, LONG, LONG) override { return Hit(12); }
    STDMETHOD(DataOperation11)(const GUID*, const vxwDataRecord*) override { return Hit(13); }
    STDMETHOD(DataOperation12)() override { return Hit(14); }
    STDMETHOD(DataOperation13)(ULONG) override { return Hit(15); }
    STDMETHOD(DataOperation14)() override { return Hit(16); }
    // IvxwEData
    STDMETHOD(GetTypeID)(GUID*) override { return Hit(17); }
    STDMETHOD(GetName)(BSTR*) override { return Hit(18); }
    STDMETHOD(SetName)(BSTR) override { return Hit(19); }
    STDMETHOD(GetDataId)(GUID*) override { return Hit(20); }
    STDMETHOD(GetPackageID)(GUID*) override { return Hit(21); }
    STDMETHOD(GetOwnerInterface)(IvxwEBlock**) override { return Hit(22); }
    STDMETHOD(IsValidInputAnyVisibility)(IvxwEBlock*) override { return Hit(23); }
    STDMETHOD(GetLargeIcon)(HICON*) override { return Hit(24); }
    STDMETHOD(GetSmallIcon)(HICON*) override { return Hit(25); }
    STDMETHOD(IsEnabled)() override { return Hit(26); }
    STDMETHOD(SetEnabled)(BOOL) override { return Hit(27); }
    STDMETHOD(IsVisible)() override { return Hit(28); }
    STDMETHOD(SetVisible)(BOOL) override { return Hit(29); }
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo**) override { return Hit(30); }
    STDMETHOD(GetChangeCount)(ULONG*) override { return Hit(31); }
    STDMETHOD(IsOfType)(const GUID*) override { return Hit(32); }
    STDMETHOD(SetAccumulateDataUndoable)(IvxwEData*, IvxwEData*) override { return Hit(33); }
    STDMETHOD(GetAccumulateData)(IvxwEData**, IvxwEData**) override { return Hit(34); }
    STDMETHOD(GetCreatorInterface)(IvxwEBlock**) override { return Hit(35); }
    STDMETHOD(GetConsumerBlocks)(IvxwEBlock***, ULONG*) override { return Hit(36); }
    STDMETHOD(GetAccumulateDomainUserArray)(IvxwEData***, ULONG*) override { return Hit(37); }
    STDMETHOD(GetAccumulateRangeUserArray)(IvxwEData***, ULONG*) override { return Hit(38); }
    // IvxwEData2
    STDMETHOD(AddSubType)(const GUID*) override { return Hit(39); }
    STDMETHOD(RemoveSubType)(const GUID*) override { return Hit(40); }
    STDMETHOD(HasSubType)(const GUID*) override { return Hit(41); }
    STDMETHOD(HasAnySubType)(const GUID*, ULONG, ULONG*) override { return Hit(42); }
    STDMETHOD(GetSubTypes)(GUID**, ULONG*) override { return Hit(43); }
    STDMETHOD(GetLabel)(BSTR*) override { return Hit(44); }
    STDMETHOD(SetLabel)(LPCWSTR) override { return Hit(45); }
    STDMETHOD(IsExternalInput)() override { return Hit(46); }
    STDMETHOD(GetReplacementData)(IvxwEData**) override { return Hit(47); }
    STDMETHOD(IsDerivedFrom)(IvxwEData*) override { return Hit(48); }
    STDMETHOD(GetTypeAliasRoot)(IvxwEData**) override { return Hit(49); }
    STDMETHOD(GetTypeAliasedDataOfType)(const GUID*, ULONG, IvxwEData**) override { return Hit(50); }
    STDMETHOD(GetBoundProgrammaticParameters)(IvxwEProgrammaticParameter***, ULONG*) override { return Hit(51); }
    // IvxwEData3
    STDMETHOD(IsViewData)() override { return Hit(52); }
    STDMETHOD(GetViewDataOrSelf)(IvxwEData**) override { return Hit(53); }
    STDMETHOD(GetViewDataSourceOrSelf)(IvxwEData**) override { return Hit(54); }
    STDMETHOD(CreateViewDataCopy)(IvxwEData**) override { return Hit(55); }
    STDMETHOD(RemoveViewDataCopy)(IvxwEData*) override { return Hit(56); }
    STDMETHOD(CustomViewDataConfigurationChanged)(ULONG) override { return Hit(57); }
    STDMETHOD(IsValidInput)(IvxwEBlock*, ULONG) override { return Hit(58); }
    STDMETHOD(SetDeleteWhenUnused)() override { return Hit(59); }
    STDMETHOD(GetOfflineSource)(IUnknown**, GUID*) override { return Hit(60); }
    // IvxwEData4
    STDMETHOD(GetTaskInterface)(IvxwTask**) override { return Hit(61); }
    STDMETHOD(GetTopParentName)(BSTR*) override { return Hit(62); }
    STDMETHOD(GetNamePath)(BSTR**, ULONG*) override { return Hit(63); }
    STDMETHOD(Reserved64)() override { return Hit(64); }
    STDMETHOD(AddValuePair)(ULONGLONG, ULONGLONG) override { return Hit(65); }
    STDMETHOD(RemoveValuePair)(ULONGLONG, ULONGLONG) override { return Hit(66); }
    STDMETHOD(GetValuePairs)(ULONGLONG**, ULONGLONG**, ULONG*) override { return Hit(67); }
    // IvxwEData5
    STDMETHOD(IsGroupData)(LONG) override { return Hit(68); }
    STDMETHOD(GetDataGroup)(LONG, IvxwEData**) override { return Hit(69); }
    STDMETHOD(GetContainingGroups)(IvxwEData***, ULONG*) override { return Hit(70); }
    STDMETHOD(GetGroupedData)(ULONG, ULONG, ULONG, IvxwEData***, ULONG*) override { return Hit(71); }
    STDMETHOD(GetGroupedDataCount)(LONG, ULONG, ULONG*) override { return Hit(72); }
    STDMETHOD(SetDataGroup)(IvxwEData*) override { return Hit(73); }
    STDMETHOD(AddGroupedData)(IvxwEData*) override { return Hit(74); }
    STDMETHOD(RemoveGroupedData)(IvxwEData*) override { return Hit(75); }
    STDMETHOD(CreateSubGroup)(IvxwEData**) override { return Hit(76); }
    STDMETHOD(DeleteSubGroup)(IvxwEData*) override { return Hit(77); }
    STDMETHOD(SetIsUserDataGroup)(ULONG) override { return Hit(78); }
    // IvxwEData6
    STDMETHOD(SetRelatedData)(IvxwEData**, ULONG) override { return Hit(79); }
    STDMETHOD(GetRelatedData)(IvxwEData***, ULONG*) override { return Hit(80); }
    STDMETHOD(IsRelatedData)(ULONG, IvxwEData*) override { return Hit(81); }
    STDMETHOD_(bool, IsNotDeleted)() override { return Hit(82) != 0; }
    STDMETHOD(SetAlternativeName)(BSTR) override { return Hit(83); }
    STDMETHOD(GetAlternativeName)(BSTR*) override { return Hit(84); }
    STDMETHOD(Reserved85)() override { return Hit(85); }
    // IvxwEData7
    STDMETHOD(GetPendingViewDataPairs)(vxwViewDataPair**, ULONG*) override { return Hit(86); }
    STDMETHOD(GetViewDataCopies)(IvxwEData**, IvxwEData***, ULONG*) override { return Hit(87); }
    STDMETHOD(GetUpstreamData)(ULONG, IvxwEData***, ULONG*) override { return Hit(88); }
    STDMETHOD(GetLogCopy)(IvxwEData**) override { return Hit(89); }
    STDMETHOD_(bool, IsNameDefault)() override { return Hit(90) != 0; }
    STDMETHOD(MultiCustomViewDataConfigurationChanged)(IvxwEData**, ULONG, ULONG) override { return Hit(91); }
    // IvxwEData8
    STDMETHOD(GetGroupedDataEx)(ULONG, ULONG, ULONG, ULONG, IvxwEData***, ULONG*) override { return Hit(92); }
    STDMETHOD(CreateOwnedViewData)(IUnknown*, IvxwEData**) override { return Hit(93); }
    STDMETHOD(GetViewDataOwner)(IUnknown**) override { return Hit(94); }
    STDMETHOD(GetGroupedDataEnumerator)(ULONG, ULONG, ULONG, ULONG, ULONG, IvxwEnumData**) override { return Hit(95); }
    STDMETHOD(SetReplacement)(IvxwEData*, ULONG) override { return Hit(96); }
    // ---- second chain
    // IvxwData2
    STDMETHOD(Data2Operation1)() override { return Hit(kSecondChain + 3); }
    STDMETHOD(Reset)() override { return Hit(kSecondChain + 4); }
    STDMETHOD(Accumulate)(IvxwData*, IvxwData*, ULONG) override { return Hit(kSecondChain + 5); }
    STDMETHOD(Data2Operation4)() override { return Hit(kSecondChain + 6); }
    // IvxwData3
    STDMETHOD(CopyFrom)(IvxwData*) override { return Hit(kSecondChain + 7); }
    STDMETHOD(CopyAsViewDataFrom)(IvxwEData*) override { return Hit(kSecondChain + 8); }
    STDMETHOD(ConvertTo)(IvxwData*) override { return Hit(kSecondChain + 9); }
    STDMETHOD(ConvertFrom)(IvxwData*) override { return Hit(kSecondChain + 10); }
    STDMETHOD(Data3Operation5)(ULONGLONG, ULONGLONG, ULONGLONG) override { return Hit(kSecondChain + 11); }
    STDMETHOD(Data3Operation6)(ULONGLONG, ULONGLONG, ULONGLONG) override { return Hit(kSecondChain + 12); }
    STDMETHOD(Data3Operation7)(ULONGLONG, ULONGLONG, ULONGLONG) override { return Hit(kSecondChain + 13); }
    // IvxwData4
    STDMETHOD(Data4Operation1)(const GUID*, ULONGLONG, void**) override { return Hit(kSecondChain + 14); }
    STDMETHOD(PreExecute)(ULONG) override { return Hit(kSecondChain + 15); }
    STDMETHOD(PostExecute)(ULONG) override { return Hit(kSecondChain + 16); }
    STDMETHOD(AdvanceData)(ULONG, ULONG, double, ULONG, double*, double*, LONG*) override { return Hit(kSecondChain + 17); }
    STDMETHOD(Data4Operation5)(void*) override { return Hit(kSecondChain + 18); }
    STDMETHOD(ForwardCodeToSubclasses)(ULONG) override { return Hit(kSecondChain + 19); }
    STDMETHOD(Data4Operation7)(ULONG, ULONGLONG, ULONGLONG) override { return Hit(kSecondChain + 20); }
    STDMETHOD(ClusterExecutionComplete)(BOOL, ULONG) override { return Hit(kSecondChain + 21); }
    STDMETHOD(MatchGroupStructure)(IvxwEData8*) override { return Hit(kSecondChain + 22); }
    // IvxwData5
    STDMETHOD(TrimData)() override { return Hit(kSecondChain + 23); }
    // IvxwData6
    STDMETHOD(AdvanceData2)(ULONG, ULONG, double, ULONG, double*, double*, double*, LONG*) override { return Hit(kSecondChain + 24); }
    STDMETHOD(Data6Operation2)() override { return Hit(kSecondChain + 25); }

private:
    HRESULT Hit(int slot)
    {
        last = slot;
        return slot;
    }
};

// Calls slot `slot` of the interface's vtable with no arguments: every method here ignores its
// arguments, and on the platform's calling convention the missing ones are only unread registers.
template <class I>
HRESULT CallSlot(I* itf, int slot)
{
    using Fn = HRESULT (*)(void*);
    Fn* vtable = *reinterpret_cast<Fn**>(itf);
    return vtable[slot](itf);
}

struct Slot {
    int slot;
    const char* operation;
    bool answersSlot;  // false where the method answers a bool, which cannot carry the number
};

TEST(DataInterfaceLayout, MainChainMatchesTheSlotTable)
{
    MockData data;
    // IvxwBase 3..6, IvxwData 7..16, IvxwEData..IvxwEData8 17..96.
    const Slot slots[] = {
        {3, "SetContainer", true},
        {7, "InitNew", true},
        {8, "Cleanup", true},
        {16, "DataOperation14", true},
        {17, "GetTypeID", true},
        {30, "GetPackageInfo", true},
        {44, "GetLabel", true},
        {50, "GetTypeAliasedDataOfType", true},
        {61, "GetTaskInterface", true},
        {82, "IsNotDeleted", false},
        {90, "IsNameDefault", false},
        {96, "SetReplacement", true},
    };
    for (const Slot& s : slots) {
        data.last = 0;
        const HRESULT answer = CallSlot(static_cast<IvxwEData8*>(&data), s.slot);
        EXPECT_EQ(data.last, s.slot) << s.operation;
        if (s.answersSlot) {
            EXPECT_EQ(answer, s.slot) << s.operation;
        }
    }
    // Every version shares the vtable's head.
    EXPECT_EQ(CallSlot(static_cast<IvxwEData*>(&data), 38), 38);
    EXPECT_EQ(CallSlot(static_cast<IvxwData*>(&data), 13), 13);
}

TEST(DataInterfaceLayout, SecondChainMatchesTheSlotTable)
{
    MockData data;
    // IvxwData2 3..6, IvxwData3 7..13, IvxwData4 14..22, IvxwData5 23, IvxwData6 24..25.
    const Slot slots[] = {
        {3, "Data2Operation1", true},
        {4, "Reset", true},
        {7, "CopyFrom", true},
        {13, "Data3Operation7", true},
        {14, "Data4Operation1", true},
        {17, "AdvanceData", true},
        {22, "MatchGroupStructure", true},
        {23, "TrimData", true},
        {24, "AdvanceData2", true},
        {25, "Data6Operation2", true},
    };
    for (const Slot& s : slots)
        EXPECT_EQ(CallSlot(static_cast<IvxwData6*>(&data), s.slot), kSecondChain + s.slot) << s.operation;
    EXPECT_EQ(CallSlot(static_cast<IvxwData2*>(&data), 6), kSecondChain + 6);
}

TEST(DataInterfaceLayout, IdentitiesMatchTheTable)
{
    const struct {
        const IID& iid;
        GUID expected;
    } identities[] = {
        {tq::uuidof<IvxwData>(), tq::MakeGuid("204900F4-CC29-11D2-805C-006008CA11BF")},
        {tq::uuidof<IvxwData2>(), tq::MakeGuid("D3E714E6-443D-4D41-AD5F-9C7A6F872C60")},
        {tq::uuidof<IvxwData6>(), tq::MakeGuid("B0728AB5-4197-4243-A874-FFC277E4A580")},
        {tq::uuidof<IvxwEData>(), tq::MakeGuid("99F1D1D4-13A5-4217-92E7-BB76589E02A2")},
        {tq::uuidof<IvxwEData4>(), tq::MakeGuid("058FB57E-7ADA-4499-9B22-41D5B421B13C")},
        {tq::uuidof<IvxwEData8>(), tq::MakeGuid("65B73229-1640-4568-9EE1-5155C705E943")},
    };
    for (const auto& id : identities)
        EXPECT_TRUE(id.iid == id.expected) << std::hex << id.expected.Data1;
}

TEST(DataInterfaceLayout, DataUnknownIsTheMainChain)
{
    MockData data;
    IvxwEData* edata = &data;
    EXPECT_EQ(static_cast<void*>(vxwDataUnknown(edata)), static_cast<void*>(static_cast<IvxwEData8*>(&data)));
}

}  // namespace
