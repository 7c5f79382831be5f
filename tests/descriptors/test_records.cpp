// The cache records of the descriptors: every kind written and read back byte-exact, the icons or
// the key, option B behind its sub-stream and version, the module index, and what is not cached.
#include <tqstream/tqtypedstream.h>

#include "descriptortest.h"

namespace {

using namespace descriptortest;

class Records : public DescriptorTest {
protected:
    // a type description with every value set, for any kind.
    TypeDesc Rich(Kind kind)
    {
        TypeDesc s;
        s.tag = "rich";
        s.kind = kind;
        s.type = kTypeA;
        s.declaredID = kTypeB;
        s.version = vxwVersion{3, 1, 4};
        s.minCompatible = vxwVersion{2, 0, 0};
        s.minFullCompatible = vxwVersion{3, 0, 0};
        s.replacedType = kTypeC;
        s.downgradeType = kTypeB;
        s.optionA = true;
        s.optionB = true;
        s.smallIcon = 101;
        s.largeIcon = 102;
        s.name = u"Rich \u00e9";
        s.description = u"A rich type";
        s.menuFolder = u"Folder";
        s.menuFolders = {u"One", u"Two/Three"};
        s.untranslatedFolders = {u"Eins", u"Zwei/Drei"};
        s.inputType = kTypeC;
        s.acceptedTypes = {kTypeB, kTypeC};
        s.updatesOutputUse = true;
        s.style = kTypeB;
        s.blockFlag6 = false;
        s.blockType = kTypeC;
        s.toolFlagA = true;
        s.modes = 2;
        s.toolFlagE = false;
        s.hasExtension = true;
        s.text1 = u"t1";
        s.text2 = u"t2";
        s.text3 = u"t3";
        s.styleIDs = {kTypeB, kTypeC};
        s.styleFlagA = true;
        s.styleFlagB = true;
        s.styleFlagC = false;
        s.parentStyle = kTypeC;
        s.extraTexts[0] = u"e1";
        s.extraTexts[2] = u"e3";
        s.hidden = true;
        s.storeTaskType = kTypeB;
        s.styleValues[0] = 11;
        s.styleValues[1] = 12;
        s.styleValues[2] = 13;
        s.listed = true;
        s.extendedType = kTypeB;
        s.number = 2.5;
        return s;
    }

    // Writes a descriptor of the type description, reads it back into a new one and writes that again.
    template <class T>
    void RoundTrip(const TypeDesc& desc, uint32_t kind)
    {
        auto info = Describe<T>(m_Alpha, desc);
        const Bytes first = WriteRecord(*info);
        uint32_t recorded = 99;
        auto read = ReadRecord<T>(first, 0, &recorded);
        EXPECT_EQ(recorded, kind);
        EXPECT_EQ(read->GetKind(), kind);
        EXPECT_EQ(read->m_BaseInfo, nullptr);  // the record carries no plug-in pointers
        EXPECT_EQ(read->m_Type, kTypeA);
        EXPECT_EQ(read->m_Version, (vxwVersion{3, 1, 4}));
        EXPECT_TRUE(read->m_OptionA);
        EXPECT_TRUE(read->m_OptionB);
        EXPECT_TRUE(read->m_SmallIcon.IsIconOwned());
        EXPECT_EQ(WriteRecord(*read), first);
    }
};

TEST_F(Records, EveryKindWritesARecordThatReadsBackByteExact)
{
    {
        SCOPED_TRACE("block");
        RoundTrip<CvxwEBlockInfo>(Rich(Kind::Block), 0);
    }
    {
        SCOPED_TRACE("blocklet");
        RoundTrip<CvxwEBlockletInfo>(Rich(Kind::Blocklet), 1);
    }
    {
        SCOPED_TRACE("tool");
        RoundTrip<CvxwEToolInfo>(Rich(Kind::Tool), 3);
    }
    {
        SCOPED_TRACE("session item");
        RoundTrip<CvxwESessionItemInfo>(Rich(Kind::SessionItem), 4);
    }
    {
        SCOPED_TRACE("style");
        RoundTrip<CvxwEStyleInfo>(Rich(Kind::Style), 5);
    }
    {
        SCOPED_TRACE("subclass");
        RoundTrip<CvxwESubclassInfo>(Rich(Kind::Subclass), 11);
    }
}

TEST_F(Records, EachKindReadsBackWhatItCachesAndAnswersItsInitialValuesForTheRest)
{
    auto block = ReadRecord<CvxwEBlockInfo>(WriteRecord(*Describe<CvxwEBlockInfo>(m_Alpha, Rich(Kind::Block))));
    EXPECT_EQ(U8(block->m_Name), "Rich \u00e9");
    EXPECT_EQ(block->m_MenuPaths.size(), 2u);
    EXPECT_EQ(U8(block->m_MenuFolders[1]), "Two/Three");
    EXPECT_EQ(U8(block->m_UntranslatedMenuFolders[0]), "Eins");
    EXPECT_EQ(block->m_AcceptedTypes, (std::set<GUID>{kTypeB, kTypeC}));
    EXPECT_FALSE(block->m_BlockFlag6);

    auto blocklet =
        ReadRecord<CvxwEBlockletInfo>(WriteRecord(*Describe<CvxwEBlockletInfo>(m_Alpha, Rich(Kind::Blocklet))));
    EXPECT_EQ(U8(blocklet->m_MenuPath), "Folder/Rich \u00e9");
    EXPECT_EQ(blocklet->m_BlockType, kTypeC);
    EXPECT_TRUE(blocklet->m_AcceptedTypes.empty());  // not cached
    // Unbound, the accepted types cannot be asked.
    GUID* types = reinterpret_cast<GUID*>(this);
    ULONG count = 9;
    EXPECT_EQ(As<IvxwBlockletInfo>(blocklet.p)->GetAcceptedTypes(&types, &count), E_FAIL);
    EXPECT_EQ(types, nullptr);
    EXPECT_EQ(count, 0u);

    TypeDesc toolDesc = Rich(Kind::Tool);
    toolDesc.toolKind = 4;
    toolDesc.toolValue = 3;
    toolDesc.toolFlagD = true;
    auto tool = ReadRecord<CvxwEToolInfo>(WriteRecord(*Describe<CvxwEToolInfo>(m_Alpha, toolDesc)));
    EXPECT_TRUE(tool->m_ToolFlagA);
    EXPECT_EQ(tool->m_Modes, 2u);
    EXPECT_TRUE(tool->m_HasExtension);
    ULONG kind = 0, value = 0;
    GUID id = GUID_NULL;
    As<IvxwToolInfo4>(tool.p)->GetToolKind(&kind, &id);
    As<IvxwToolInfo4>(tool.p)->GetToolValue(&value);
    EXPECT_EQ(kind, 2u);
    EXPECT_EQ(value, 65535u);
    EXPECT_EQ(As<IvxwToolInfo3>(tool.p)->QueryToolFlagD(), S_FALSE);

    auto style = ReadRecord<CvxwEStyleInfo>(WriteRecord(*Describe<CvxwEStyleInfo>(m_Alpha, Rich(Kind::Style))));
    EXPECT_EQ(As<IvxwStyleInfo>(style.p)->QueryStyleFlagC(), S_FALSE);
    EXPECT_EQ(As<IvxwStyleInfo2>(style.p)->QueryStyleFlagD(), S_OK);
    EXPECT_EQ(style->m_StyleIDs, (std::vector<GUID>{kTypeB, kTypeC}));
    EXPECT_EQ(U8(style->m_ExtraText3), "e3");
    EXPECT_EQ(style->m_StyleValue3, 13u);

    auto subclass =
        ReadRecord<CvxwESubclassInfo>(WriteRecord(*Describe<CvxwESubclassInfo>(m_Alpha, Rich(Kind::Subclass))));
    EXPECT_EQ(subclass->m_ExtendedType, kTypeB);
    EXPECT_EQ(subclass->m_Number, 2.5);
}

TEST_F(Records, TheTailsOfTheSessionItemAndSubclassRecordsAreAsGiven)
{
    // A session item's record is the base part alone; a subclass appends its GUID and the IEEE
    // double. Read with the base class's reader, both records leave exactly their tails.
    for (Kind kind : {Kind::SessionItem, Kind::Subclass}) {
        TypeDesc desc = Rich(kind);
        desc.iconKey = u"C:\\nowhere.ico";  // no icon records, to keep the tail in the main stream
        const Bytes bytes = kind == Kind::SessionItem
                                ? WriteRecord(*Describe<CvxwESessionItemInfo>(m_Alpha, desc))
                                : WriteRecord(*Describe<CvxwESubclassInfo>(m_Alpha, desc));
        CtqComPtr<CtqMemoryStream> root = Loaded(bytes);
        CvxwInStream in(root, nullptr, 0);
        uint32_t recorded = 0;
        in >> recorded;
        CTQComObject<CvxwESessionItemInfo>* made = nullptr;
        CTQComObject<CvxwESessionItemInfo>::CreateInstance(&made);
        CtqComPtr<CTQComObject<CvxwESessionItemInfo>> base(made);
        base->OnConstructed();
        base->Read(in);
        if (kind == Kind::SessionItem) {
            EXPECT_EQ(in.Remaining(), 0u);
        } else {
            ASSERT_EQ(in.Remaining(), 24u);
            GUID extended = GUID_NULL;
            in >> extended;
            EXPECT_EQ(extended, kTypeB);
            uint8_t raw[8];
            in.Read(raw, 8);
            const double two = 2.5;
            EXPECT_EQ(std::memcmp(raw, &two, 8), 0);
        }
    }
}

TEST_F(Records, ARecordWithAnIconKeyCarriesNoIconsAndLoadsThemOnFirstUse)
{
    TypeDesc desc = Rich(Kind::Block);
    const Bytes withIcons = WriteRecord(*Describe<CvxwEBlockInfo>(m_Alpha, desc));
    desc.iconKey = m_AlphaPath + u"::103";
    const Bytes withKey = WriteRecord(*Describe<CvxwEBlockInfo>(m_Alpha, desc));
    EXPECT_LT(withKey.size() + 1000, withIcons.size());  // two icon records are not there
    auto read = ReadRecord<CvxwEBlockInfo>(withKey);
    EXPECT_EQ(read->m_SmallIcon.GetIcon(), nullptr);
    HICON icon = nullptr;
    Base(read.p)->GetLargeIcon(&icon);
    HICON small = nullptr, large = nullptr;
    m_Manager->GetIconsForKey(desc.iconKey.c_str(), &small, &large);
    EXPECT_NE(icon, nullptr);
    EXPECT_EQ(icon, large);
    EXPECT_EQ(WriteRecord(*read), withKey);
}

TEST_F(Records, OptionBIsReadOnlyFromItsSubStreamOfVersion7030)
{
    TypeDesc desc = Rich(Kind::Block);
    auto info = Describe<CvxwEBlockInfo>(m_Alpha, desc);
    ASSERT_TRUE(info->m_OptionB);

    CtqStreamBase::SetStreamVersion(7, 0, 29);
    const Bytes older = WriteRecord(*info);
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    EXPECT_FALSE(ReadRecord<CvxwEBlockInfo>(older)->m_OptionB);
    EXPECT_TRUE(ReadRecord<CvxwEBlockInfo>(WriteRecord(*info))->m_OptionB);

    // Without the sub-stream: the record of a stream that cannot hold one has none.
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, 0);
        info->Write(out);
    }
    CtqComPtr<ItqStream2> root2;
    root->QueryInterface(&root2);
    ASSERT_EQ(root2->DeleteSubStream(u"vxwEBaseInfo70"), S_OK);
    EXPECT_FALSE(ReadRecord<CvxwEBlockInfo>(Committed(root))->m_OptionB);
}

TEST_F(Records, TheModuleIndexNamesTheRecordsModuleOnTheManager)
{
    auto* first = new CvxwPluginModule(u"C:\\a.vxw");
    auto* second = new CvxwPluginModule(u"C:\\b.vxw");
    // The manager loaded the installed module: its record makes way for the test's own.
    for (CvxwPluginModule* loaded : m_Manager->m_Modules)
        delete loaded;
    m_Manager->m_Modules = {first, second};
    TypeDesc desc = Rich(Kind::Tool);
    desc.iconKey = u"C:\\nowhere.ico";
    auto info = Describe<CvxwEToolInfo>(m_Alpha, desc);
    info->m_Module = second;
    const Bytes bytes = WriteRecord(*info);
    auto read = ReadRecord<CvxwEToolInfo>(bytes);
    EXPECT_EQ(read->m_Module, second);

    // No module: 0xFFFFFFFF, read back as none.
    info->m_Module = nullptr;
    EXPECT_EQ(ReadRecord<CvxwEToolInfo>(WriteRecord(*info))->m_Module, nullptr);
    EXPECT_EQ(m_Manager->GetModuleIndex(nullptr), -1);
    EXPECT_EQ(m_Manager->GetModuleFromIndex(0xFFFFFFFFu), nullptr);
    EXPECT_TRUE(Problems().empty());

    // A module the manager does not know is written as none (never as another module's index),
    // and reported; an index beyond the list reads as none, reported.
    CvxwPluginModule stranger(u"C:\\c.vxw");
    info->m_Module = &stranger;
    EXPECT_EQ(ReadRecord<CvxwEToolInfo>(WriteRecord(*info))->m_Module, nullptr);
    EXPECT_TRUE(Reported(u"Failure - Moudule not found in module list."));
    EXPECT_EQ(m_Manager->GetModuleFromIndex(2), nullptr);
    EXPECT_TRUE(Reported(u"Assertion Failed - index < m_Modules.size() - Invalid module index."));
}

TEST_F(Records, ACutRecordThrowsTheEndOfTheStream)
{
    auto info = Describe<CvxwEStyleInfo>(m_Alpha, Rich(Kind::Style));
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, 0);
        // The style's record up to its texts, and a count of identifiers that is not there.
        CvxwEBaseInfo& base = *info;
        base.CvxwEBaseInfo::Write(out);
        out << tq::wstring(u"n") << tq::wstring(u"1") << tq::wstring(u"2") << tq::wstring(u"3") << uint32_t(1000);
    }
    const Bytes bytes = Committed(root);
    EXPECT_THROW(ReadRecord<CvxwEStyleInfo>(bytes), CtqEndOfStreamException);
}

}  // namespace
