// The plug-in interfaces keep the slot numbers separately built plug-ins rely on: the slot of a
// virtual method is read from its member pointer (the Itanium ABI stores the vtable offset).
#include <cstring>

#include <gtest/gtest.h>

#include <PluginInterface/vxwPlugin.h>
#include <PluginInterface/vxwSessionItemInterfaces.h>

namespace {

// For a virtual method, the first word of the member pointer holds the byte offset of its vtable
// entry plus one, so the set low bit marks it as virtual. With 8-byte pointers, slot 3 is stored
// as 3 * 8 + 1 = 25, and (25 - 1) / 8 gives 3 again. No object is needed, so abstract interfaces
// can be measured directly.
template <class M>
int SlotOf(M method)
{
    // memcpy below takes sizeof words bytes from the pointer, so a member pointer of another size
    // would be read past its end or only in part. Such a platform stops at compile time.
    static_assert(sizeof(M) == 2 * sizeof(void*), "a member function pointer of two words");
    uintptr_t words[2];
    // A member pointer cannot be cast to an integer, so its bytes are copied out instead.
    std::memcpy(words, &method, sizeof words);
    // A non-virtual method has its code address here, which makes the returned number meaningless.
    // The expectation does not stop the function, so the slot comparison in SLOT still runs after
    // this failure.
    EXPECT_EQ(words[0] & 1u, 1u) << "not a virtual method";
    return static_cast<int>((words[0] - 1) / sizeof(void*));
}

// The macro adds the & itself, so it takes a qualified name such as IvxwHelper7::Release, and the
// name must not be overloaded or M cannot be deduced. EXPECT_EQ lets the remaining slots of a test
// be checked after one has moved, and #method names the culprit.
#define SLOT(method, slot) EXPECT_EQ(SlotOf(&method), slot) << #method

// IUnknown fills slots 0 to 2, so the interface's own methods start at 3. Only selected methods
// are listed: a virtual method inserted between two of them, say between 4 and 7, leaves
// RegisterBlock alone but shifts Placeholder7 and everything after it by one.
TEST(PluginInterfaces, TheRegistrationInterfaceKeepsItsSlots)
{
    SLOT(IvxwHelper7::AddRef, 1);
    SLOT(IvxwHelper7::Release, 2);
    SLOT(IvxwHelper7::RegisterPackageBasic, 3);
    SLOT(IvxwHelper7::RegisterBlock, 4);
    SLOT(IvxwHelper7::Placeholder7, 7);
    SLOT(IvxwHelper7::RegisterStyle, 11);
    SLOT(IvxwHelper7::GetServerSite, 14);
    SLOT(IvxwHelper7::RegisterPackageVersions, 17);
    SLOT(IvxwHelper7::RegisterDataBegin, 18);
    SLOT(IvxwHelper7::RegisterSessionItemEnd, 29);
    SLOT(IvxwHelper7::RegisterPackage, 30);
    SLOT(IvxwHelper7::CreateDataObject, 31);
    SLOT(IvxwHelper7::RegisterAppPersonalityBegin, 32);
    SLOT(IvxwHelper7::AddCacheDependencies2, 34);
    SLOT(IvxwHelper7::GetIconsForKey, 35);
    SLOT(IvxwHelper7::RegisterSubclassBegin, 36);
    SLOT(IvxwHelper7::GetImageIndexForKey, 38);
    SLOT(IvxwHelper7::GetImageIndexForProvider, 39);
}

// Slots count from 0, so seventy-four of them end at 73, where ExportMySteps is checked. Adding a
// method behind it moves none of these numbers; adding, removing or reordering one before it does.
TEST(PluginInterfaces, TheLookupInterfaceKeepsItsSeventyFourSlots)
{
    SLOT(IvxwPluginManager8::AddBlockMenu, 4);
    SLOT(IvxwPluginManager8::GetInfoByGuid, 11);
    SLOT(IvxwPluginManager8::CreateStyleObject, 14);
    SLOT(IvxwPluginManager8::GetStyleInfos, 21);
    SLOT(IvxwPluginManager8::GetSmallImageList, 22);
    SLOT(IvxwPluginManager8::GetImageListIndex, 24);
    SLOT(IvxwPluginManager8::GetDataInfos, 29);
    SLOT(IvxwPluginManager8::GetPreferenceUInt, 30);
    SLOT(IvxwPluginManager8::GetPackages, 37);
    SLOT(IvxwPluginManager8::GetCommonSubclasses, 40);
    SLOT(IvxwPluginManager8::SetPreferenceStringEx, 44);
    SLOT(IvxwPluginManager8::AddBlockMenu2, 46);
    SLOT(IvxwPluginManager8::GetToolInfos2, 53);
    SLOT(IvxwPluginManager8::GetStyleInfos2, 55);
    SLOT(IvxwPluginManager8::AddBlockMenuForInput2, 57);
    SLOT(IvxwPluginManager8::GetBlockInfos3, 60);
    SLOT(IvxwPluginManager8::GetCompositeImageIndex, 61);
    SLOT(IvxwPluginManager8::GetCompositeImageList, 62);
    SLOT(IvxwPluginManager8::GetPersonalitiesForStyle, 63);
    SLOT(IvxwPluginManager8::RegisterUserOptions, 64);
    SLOT(IvxwPluginManager8::GetSessionItemInfos, 66);
    SLOT(IvxwPluginManager8::ResetUserPreferences, 68);
    SLOT(IvxwPluginManager8::SetPreferenceObject, 69);
    SLOT(IvxwPluginManager8::ImportMySteps, 72);
    SLOT(IvxwPluginManager8::ExportMySteps, 73);
}

TEST(PluginInterfaces, TheDescriptorInterfacesKeepTheirSlots)
{
    SLOT(IvxwPackageInfo2::GetPackageID, 3);
    SLOT(IvxwPackageInfo2::GetMinCompatibleVersion, 10);
    SLOT(IvxwBaseInfo::GetType, 3);
    SLOT(IvxwBaseInfo::CreateNew, 6);
    // GetDeclaredID has the same slot 3 here that GetType has in IvxwBaseInfo, so the two
    // interfaces are numbered independently. Calling one through a pointer to the other would
    // reach a different method.
    SLOT(IvxwBaseInfo7::GetDeclaredID, 3);
    SLOT(IvxwBaseInfo7::GetMinCompatibleVersion, 6);
    SLOT(IvxwBaseInfo7::QueryOptionA, 9);
    SLOT(IvxwBaseInfo7::GetIconKey, 10);
    SLOT(IvxwBaseInfo7::PassThrough, 11);
    SLOT(IvxwBaseInfo7::QueryOptionB, 12);
    SLOT(IvxwBlockInfo6::QueryInPalette, 7);
    SLOT(IvxwBlockInfo6::GetName, 10);
    SLOT(IvxwBlockInfo6::GetAcceptedTypes, 13);
    SLOT(IvxwBlockInfo6::GetInputType, 16);
    SLOT(IvxwBlockInfo6::GetMenuFolders, 17);
    SLOT(IvxwBlockInfo6::GetUntranslatedMenuFolders, 19);
    SLOT(IvxwBlockInfo6::GetStyle, 20);
    SLOT(IvxwBlockInfo6::QueryBlockFlag6, 21);
    SLOT(IvxwBlockletInfo::GetBlockType, 7);
    SLOT(IvxwBlockletInfo::GetAcceptedTypes, 12);
    // Numbering starts again at 3, whereas IvxwBlockletInfo is checked up to slot 12, so this
    // interface has a table of its own and does not continue that one.
    SLOT(IvxwBlockletInfo2::GetInputType, 3);
    SLOT(IvxwToolInfo5::GetName, 7);
    SLOT(IvxwToolInfo5::GetModes, 12);
    SLOT(IvxwToolInfo5::GetToolKind, 15);
    SLOT(IvxwToolInfo5::QueryToolFlagE, 18);
    SLOT(IvxwStyleInfo7::GetName, 7);
    SLOT(IvxwStyleInfo7::LiveQuery, 13);
    SLOT(IvxwStyleInfo7::QueryStyleFlagC, 15);
    SLOT(IvxwStyleInfo7::CheckTaskText, 17);
    SLOT(IvxwStyleInfo7::GetStyleIDs, 19);
    SLOT(IvxwStyleInfo7::GetExtraTexts, 20);
    SLOT(IvxwStyleInfo7::GetStyleValue, 23);
    SLOT(IvxwStyleInfo7::GetStyleValues, 25);
    SLOT(IvxwStyleInfo7::QueryListed, 26);
    SLOT(IvxwSessionItemInfo::CreateCompare, 7);
    SLOT(IvxwSubclassInfo::GetExtendedType, 7);
    SLOT(IvxwSubclassInfo::GetNumber, 8);
    SLOT(IvxwDataInfo4::QueryDataFlag, 7);
    SLOT(IvxwDataInfo4::GetConvertFromTypes, 9);
    SLOT(IvxwDataInfo4::GetIcons, 10);
    SLOT(IvxwDataInfo4::GetDeclaredGuidB, 13);
    SLOT(IvxwDataInfo4::GetIconSource, 14);
}

TEST(PluginInterfaces, TheInterfacesOfStylesOptionsAndGeneratorsKeepTheSlotsTheRegistryCalls)
{
    SLOT(IvxwStyle11::QueryTool, 15);
    SLOT(IvxwStyle11::QueryPackage, 57);
    SLOT(IvxwStyle11::QueryType, 58);
    SLOT(IvxwStyle11::QueryMySteps, 105);
    SLOT(IvxwStyle11::SetContainer, 3);
    SLOT(IvxwStyle11::PostCommitToStorage, 6);
    SLOT(IvxwStyle11::SetTask, 7);
    SLOT(IvxwStyle11::NewTask, 20);
    SLOT(IvxwStyle11::GetApplicationTexts, 30);
    SLOT(IvxwStyle11::StyleReplacing, 35);
    SLOT(IvxwStyle11::Reserved40, 40);
    SLOT(IvxwStyle11::SuppressInitializeDialog, 41);
    SLOT(IvxwStyle11::GetVersionRecord, 42);
    SLOT(IvxwStyle11::UsesViewData, 56);
    SLOT(IvxwStyle11::ProcessCommandLine, 65);
    SLOT(IvxwStyle11::OmitsBlockData, 67);
    SLOT(IvxwStyle11::GetApplicationName, 79);
    SLOT(IvxwStyle11::GetPopupMenuContributor, 81);
    SLOT(IvxwStyle11::GetDefaultUILayoutFile, 82);
    SLOT(IvxwStyle11::TranslateErrorText, 96);
    SLOT(IvxwStyle11::TranslateToolStatusText2, 104);
    SLOT(IvxwStyle11::Query107, 107);
    // QueryTool has slot 15 in both style interfaces, but slot 57 is IsOwnType here and
    // QueryPackage in IvxwStyle11. The shared number at 15 therefore does not make the two tables
    // interchangeable.
    SLOT(IvxwEStyle7::QueryTool, 15);
    SLOT(IvxwEStyle7::IsOwnType, 57);
    SLOT(IvxwEStyle7::GetCommandFormatName, 66);
    SLOT(IvxwUserOption2::GetName, 3);
    SLOT(IvxwUserOption2::GetRange, 20);
    SLOT(IvxwCodeGenerator::GetName, 3);
    SLOT(IvxwCodeGenerator::GetLargeIcon, 6);
    SLOT(IvxwCodeGenerator::Bind, 7);
    SLOT(IvxwCodeGenerator::Generate, 8);
    // CloseRun takes slot 3, which is GetName in IvxwCodeGenerator, so a generator pointer has to
    // be queried for this interface and cannot simply be cast to it.
    SLOT(IvxwCodeGeneratorClose::CloseRun, 3);
    SLOT(IvxwGenerateCodeTarget::AddMarkedEntry, 11);
    SLOT(IvxwGenerateCodeTarget7::SetRecipeText4, 15);
    SLOT(IvxwGenerateCodeTarget7::AddElementItemLinkForPhase2, 20);
    SLOT(IvxwGenerateCodeTarget7::SetCurrentElement, 24);
    SLOT(IvxwGenerateCodeContext2::GetTask, 5);
    SLOT(IvxwGenerateCodeContext2::GetOutputPath, 7);
}

// Both compare interfaces have SetContainer in slot 3. The E interface is also checked at 7 to 9,
// the slots directly after the 6 of PostCommitToStorage in the plain one.
TEST(PluginInterfaces, TheSessionItemCompareInterfacesKeepTheirSlots)
{
    SLOT(IvxwSessionItemCompare::SetContainer, 3);
    SLOT(IvxwSessionItemCompare::PostCommitToStorage, 6);
    SLOT(IvxwESessionItemCompare::SetContainer, 3);
    SLOT(IvxwESessionItemCompare::GetTypeID, 7);
    SLOT(IvxwESessionItemCompare::GetTask, 8);
    SLOT(IvxwESessionItemCompare::GetPackageInfo, 9);
}

// The numbered versions extend one table: IvxwSessionItem ends at 18, version 2 adds 19, version 3
// adds 20 and 21, version 4 adds 22 to 24, version 5 adds 25 to 28 and version 6 adds 29. A method
// added to an older version would shift those of all newer ones.
TEST(PluginInterfaces, TheSessionItemInterfacesKeepTheirSlots)
{
    SLOT(IvxwSessionItem::SetContainer, 3);
    SLOT(IvxwSessionItem::PostCommitToStorage, 6);
    SLOT(IvxwSessionItem::InitSessionItem, 7);
    SLOT(IvxwSessionItem::Shutdown, 8);
    SLOT(IvxwSessionItem::MatchesContext, 9);
    SLOT(IvxwSessionItem::NotifyPreExecuteQuery, 10);
    SLOT(IvxwSessionItem::NotifyPreExecuteBlock, 11);
    SLOT(IvxwSessionItem::NotifyPreExecute, 12);
    SLOT(IvxwSessionItem::NotifyExecutePass, 13);
    SLOT(IvxwSessionItem::NotifyExecuteReserved, 14);
    SLOT(IvxwSessionItem::GetCodeGenerationText, 15);
    SLOT(IvxwSessionItem::BeginCodeGeneration, 16);
    SLOT(IvxwSessionItem::EndCodeGeneration, 17);
    SLOT(IvxwSessionItem::IsNonPersistent, 18);
    SLOT(IvxwSessionItem2::GenerateCode, 19);
    SLOT(IvxwSessionItem3::NotifyClustersRebuilt, 20);
    SLOT(IvxwSessionItem3::GenerateCodePhase, 21);
    SLOT(IvxwSessionItem4::CreateViews, 22);
    SLOT(IvxwSessionItem4::GetPopupMenuContributor, 23);
    SLOT(IvxwSessionItem4::NotifyAddRemove, 24);
    SLOT(IvxwSessionItem5::NotifyExecutionStarting, 25);
    SLOT(IvxwSessionItem5::Reserved26, 26);
    SLOT(IvxwSessionItem5::Reserved27, 27);
    SLOT(IvxwSessionItem5::NotifyExecutionStopped, 28);
    SLOT(IvxwSessionItem6::ReuseOnLoad, 29);
    // The method checked through IvxwSessionItem above is looked up again through the newest
    // version. The same 18 shows that the later versions append to the table and leave the
    // inherited slots where they were.
    SLOT(IvxwSessionItem6::IsNonPersistent, 18);

    // The E interface also has IsNonPersistent at 18 but then goes its own way: slot 19 is
    // GetTypeID here and GenerateCode in IvxwSessionItem2.
    SLOT(IvxwESessionItem::IsNonPersistent, 18);
    SLOT(IvxwESessionItem::GetTypeID, 19);
    SLOT(IvxwESessionItem::GetTask, 20);
    SLOT(IvxwESessionItem::GetPackageInfo, 21);
    SLOT(IvxwESessionItem::GetView, 22);
    SLOT(IvxwESessionItem2::GetWorkArea, 23);

    SLOT(IvxwSessionItemView::Reserved3, 3);
    SLOT(IvxwSessionItemView::Notify, 8);

    SLOT(IvxwSessionManager::GetTask, 3);
    SLOT(IvxwSessionManager::GetSessionItem, 4);
    SLOT(IvxwSessionManager::RemoveSessionItem, 5);
    SLOT(IvxwSessionManager::GetSessionItems, 6);
}

}  // namespace
