// The menu trees the manager builds from the descriptors: folders shared through the path map,
// siblings ordered by weight (equal weights in registration order), separators, translated
// folders, the tool menu in insertion order and one entry per code generator.
#include <atomic>

#include "menutest.h"

namespace {

using namespace menutest;

class MenuTrees : public MenuTest {};

TEST_F(MenuTrees, WeightsOrderSiblingsAndEqualWeightsKeepRegistrationOrder)
{
    AddBlock("A", 1, u"First", {u"Fold"});
    AddBlock("B", 2, u"Second", {u"Fold"});
    AddBlock("C", 3, u"Heavy[w:0.9]", {u"Fold"});
    AddBlock("D", 4, u"Light[w:0]", {u"Fold"});  // below the default weight
    AddBlock("E", 5, u"Third", {u"Fold"});
    AddBlock("F", 6, u"Top[w:0.7]", {u""});
    // An existing sub-menu takes the first non-zero weight a later path gives it, and keeps it.
    AddBlock("G", 7, u"Y", {u"Tools"});
    AddBlock("H", 8, u"X", {u"Tools[w:0.6]"});
    AddBlock("I", 9, u"Z", {u"Tools[w:0.8]"});
    Load();

    EXPECT_EQ(FolderChildren("Fold"), (Texts{"Heavy", "First", "Second", "Third", "Light"}));
    EXPECT_EQ(RootChildren(), (Texts{"Top", "Tools", "Fold"}));
    EXPECT_EQ(FolderChildren("Tools"), (Texts{"Y", "X", "Z"}));
    EXPECT_EQ(Find(Mgr()->m_BlockMenuEntries, Root(), "Tools", VXW_MENU_KIND_SUBMENU)->Weight,
              static_cast<int32_t>(0.1 * kMenuWeightScale));

    // The records: the root first, sub-menus numbered by the entry counter, command entries
    // carrying their descriptor's ID, icons and help text.
    const std::vector<vxwMenuEntryRecord*>& entries = Mgr()->m_BlockMenuEntries;
    EXPECT_TRUE(IsEqualGUID(entries.front()->Key.Guid, kBlockRoot));
    vxwMenuEntryRecord* fold = Find(entries, Root(), "Fold", VXW_MENU_KIND_SUBMENU);
    EXPECT_EQ(fold->FieldMask, 0x11EFu);
    EXPECT_TRUE(IsEqualGUID(fold->Key.Guid, kInsertBlock));
    EXPECT_GT(fold->Key.ID, 0x10000u);
    EXPECT_EQ(fold->SmallIcon, nullptr);
    EXPECT_EQ(fold->HelpText, nullptr);
    vxwMenuEntryRecord* heavy = Find(entries, fold->Key, "Heavy", VXW_MENU_KIND_COMMAND);
    ASSERT_NE(heavy, nullptr);
    EXPECT_EQ(heavy->FieldMask, 0x11FFu);
    EXPECT_TRUE(IsEqualGUID(heavy->Key.Guid, kInsertBlock));
    EXPECT_EQ(heavy->Key.ID, IDOf(Type(3)));
    EXPECT_EQ(heavy->Weight, static_cast<int32_t>(0.4 * kMenuWeightScale));
    EXPECT_EQ(heavy->Style, 2u);
    EXPECT_NE(heavy->SmallIcon, nullptr);
    EXPECT_NE(heavy->LargeIcon, nullptr);
    EXPECT_EQ(TakeBstr(SysAllocString(heavy->HelpText)), u"help C");
    EXPECT_TRUE(Problems().empty());
}

TEST_F(MenuTrees, FoldersAreSharedByKeyAndAPathEndingAtAFolderGetsItsOwnCommandEntry)
{
    AddBlock("X", 1, u"X", {u"A"});
    AddBlock("Y", 2, u"Y", {u"A"});
    AddBlock("A", 3, u"A", {u""});
    AddBlock("Z", 4, u"Z", {u"A"});
    AddBlock("W", 5, u"W", {u"B/A"});
    AddBlock("E", 6, u"", {u""});  // an empty path: no entry
    Load();

    const std::vector<vxwMenuEntryRecord*>& entries = Mgr()->m_BlockMenuEntries;
    EXPECT_EQ(RootChildren(), (Texts{"A", "A", "B"}));
    EXPECT_EQ(FolderChildren("A"), (Texts{"X", "Y", "Z"}));
    vxwMenuEntryRecord* command = Find(entries, Root(), "A", VXW_MENU_KIND_COMMAND);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->Key.ID, IDOf(Type(3)));
    // The same text below another parent is another sub-menu.
    vxwMenuEntryRecord* b = Find(entries, Root(), "B", VXW_MENU_KIND_SUBMENU);
    vxwMenuEntryRecord* innerA = Find(entries, b->Key, "A", VXW_MENU_KIND_SUBMENU);
    ASSERT_NE(innerA, nullptr);
    EXPECT_EQ(Children(entries, innerA->Key), (Texts{"W"}));
    for (const vxwMenuEntryRecord* entry : entries)
        EXPECT_FALSE(entry->Kind == VXW_MENU_KIND_COMMAND && entry->Key.ID == IDOf(Type(6)));

    // Key strings: text, parent GUID in registry form, parent ID in decimal. Both the root's
    // sub-menu A and its command entry A are entered under one key.
    const auto& map = Mgr()->m_BlockMenuPathMap;
    EXPECT_EQ(map.count(u"A.{8CD4D50D-A63D-4C8B-8F93-5E5C4044B735}.0"), 2u);
    const tq::wstring innerKey =
        u"W.{59167DDD-EF8C-4F14-BE66-2AFEFD25FE19}." + tq::FromUtf8(std::to_string(innerA->Key.ID));
    ASSERT_EQ(map.count(innerKey), 1u);
    EXPECT_EQ(Text(map.find(innerKey)->second), "W");
}

TEST_F(MenuTrees, SeparatorsLandBeforeTheirEntryAfterTheRootOrBesideTheEntryTheyEnd)
{
    AddBlock("a", 1, u"", {u"<Separator>"});        // one separator under the root, nothing else
    AddBlock("L", 2, u"L", {u"Sep"});
    AddBlock("M", 3, u"M", {u"Sep/<Separator>"});   // a separator before M
    AddBlock("K", 4, u"", {u"Sep/K[w:2]/<Separator>"});  // K, then a separator beside it
    AddBlock("N", 5, u"N", {u"<Separator>/Sep"});   // before the existing sub-menu Sep
    AddBlock("P", 6, u"P", {u"<PostSeparator>"});   // right after the root, as the root's sibling
    Load();

    const std::vector<vxwMenuEntryRecord*>& entries = Mgr()->m_BlockMenuEntries;
    // The lone separator took the weight of the last entry then, the root's (-400): it sorts last.
    EXPECT_EQ(RootChildren(), (Texts{"-", "Sep", "P", "-"}));
    EXPECT_EQ(FolderChildren("Sep"), (Texts{"K", "-", "L", "-", "M", "N"}));

    vxwMenuEntryRecord* sep = Find(entries, Root(), "Sep", VXW_MENU_KIND_SUBMENU);
    vxwMenuEntryRecord* k = Find(entries, sep->Key, "K", VXW_MENU_KIND_COMMAND);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->Key.ID, IDOf(Type(4)));
    // The separator that ends K's path is K's sibling with K's weight, and nothing hangs below K.
    const auto at = std::find(entries.begin(), entries.end(), k);
    ASSERT_NE(at + 1, entries.end());
    EXPECT_EQ((*(at + 1))->Kind, VXW_MENU_KIND_SEPARATOR);
    EXPECT_TRUE((*(at + 1))->Parent == sep->Key);
    EXPECT_EQ((*(at + 1))->Weight, k->Weight);
    EXPECT_EQ(k->Weight, static_cast<int32_t>(1.5 * kMenuWeightScale));
    EXPECT_TRUE(Children(entries, k->Key).empty());
    // "<PostSeparator>" at the top: after the root, with the root's parent key.
    EXPECT_EQ(entries[1]->Kind, VXW_MENU_KIND_SEPARATOR);
    EXPECT_TRUE(entries[1]->Parent == entries[0]->Parent);
    // Separators are numbered by the entry counter and carry an empty text.
    EXPECT_GT(entries[1]->Key.ID, 0x10000u);
    ASSERT_NE(entries[1]->Text, nullptr);
    EXPECT_EQ(SysStringLen(entries[1]->Text), 0u);
    // No command entry for the path made only of a separator.
    for (const vxwMenuEntryRecord* entry : entries)
        EXPECT_FALSE(entry->Kind == VXW_MENU_KIND_COMMAND && entry->Key.ID == IDOf(Type(1)));
}

// Translated folders: one block gives the untranslated and the localised form of its folders, one
// of another plug-in gives only the untranslated form.
struct Language {
    const char* name;
    LCID lcid;
    uint16_t primary;
    uint32_t mask;
    bool translated;
};

class MenuTranslation : public MenuTest, public ::testing::WithParamInterface<Language> {};

TEST_P(MenuTranslation, FoldersMergeUnderTheLocalisedNameOnlyInATranslatedLanguage)
{
    const Language& language = GetParam();
    vxwLanguageLCID.store(language.lcid);
    vxwLanguagePrimary.store(language.primary);
    vxwSupportedLanguages.store(language.mask);

    TypeDesc a = Block("A", 1, u"Fit", {u"Analyse/Kurven"});
    a.untranslatedFolders = {u"Analysis/Curves"};
    Register(a);
    AddBlock("B", 2, u"Scale", {u"Analysis"});
    Load();

    if (language.translated) {
        EXPECT_EQ(RootChildren(), (Texts{"Analyse"}));
        EXPECT_EQ(FolderChildren("Analyse"), (Texts{"Kurven", "Scale"}));
    } else {
        EXPECT_EQ(RootChildren(), (Texts{"Analyse", "Analysis"}));
        EXPECT_TRUE(Mgr()->m_MenuTranslations.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuTranslation,
                         ::testing::Values(Language{"German", 0x0407, 7, 31, true},
                                           Language{"GermanNotSupported", 0x0407, 7, 31 & ~0x02u, false},
                                           Language{"French", 0x040C, 12, 0x01, true},
                                           Language{"ChineseSimplified", 0x0804, 4, 0x10, true},
                                           Language{"ChineseTaiwan", 0x0404, 4, 31, false},
                                           Language{"English", 0x0409, 9, 31, false}),
                         [](const ::testing::TestParamInfo<Language>& info) { return info.param.name; });

TEST_F(MenuTrees, TheLastLocalisedFormOfAComponentWins)
{
    vxwLanguageLCID.store(0x0407);
    vxwLanguagePrimary.store(7);
    vxwSupportedLanguages.store(31);
    TypeDesc a = Block("A", 1, u"Fit", {u"Analyse"});
    a.untranslatedFolders = {u"Analysis"};
    Register(a);
    TypeDesc c = Block("C", 3, u"Sum", {u"Auswertung"});
    c.untranslatedFolders = {u"Analysis"};
    Register(c);
    // Lists of different lengths teach nothing.
    TypeDesc d = Block("D", 4, u"Mean", {u"Statistik", u"Mehr"});
    d.untranslatedFolders = {u"Statistics"};
    Register(d);
    AddBlock("B", 2, u"Scale", {u"Analysis"});
    Load();

    EXPECT_EQ(Mgr()->m_MenuTranslations.at(u"Analysis"), u"Auswertung");
    EXPECT_EQ(Mgr()->m_MenuTranslations.count(u"Statistics"), 0u);
    EXPECT_EQ(FolderChildren("Auswertung"), (Texts{"Sum", "Scale"}));
}

TEST_F(MenuTrees, ToolsKeepInsertionOrderBlockletsJoinTheBlocksAndCodeGeneratorsGetOneEntryEach)
{
    auto tool = [&](const char* tag, int n, const tq::wstring& name) {
        TypeDesc desc;
        desc.tag = tag;
        desc.kind = Kind::Tool;
        desc.type = Type(n);
        desc.name = name;
        desc.menuFolder = u"Tools";
        return desc;
    };
    Register(tool("T1", 1, u"Beta"));
    Register(tool("T2", 2, u"Alpha[w:9]"));
    TypeDesc extension = tool("T3", 3, u"Gamma");
    extension.hasExtension = true;
    Register(extension);
    TypeDesc hidden = tool("T4", 4, u"Delta");
    hidden.inToolMenu = false;
    Register(hidden);

    TypeDesc blocklet;
    blocklet.tag = "L";
    blocklet.kind = Kind::Blocklet;
    blocklet.type = Type(5);
    blocklet.name = u"Let";
    blocklet.menuFolder = u"Fold";
    Register(blocklet);
    TypeDesc offPalette = Block("O", 6, u"Off", {u"Fold"});
    offPalette.inPalette = false;
    Register(offPalette);
    AddBlock("B", 7, u"On", {u"Fold"});

    TestGenerator first(u"First generator");
    TestGenerator second(u"Second generator");
    Custom([&](IvxwHelper7* helper) {
        const GUID one = Type(0x100);
        const GUID two = Type(0x101);
        helper->RegisterCodeGenerator(&one, &first);
        helper->RegisterCodeGenerator(&two, &second);
    });
    Load();

    const std::vector<vxwMenuEntryRecord*>& tools = Mgr()->m_ToolMenuEntries;
    const vxwCommandKey toolRoot = tools.front()->Key;
    EXPECT_EQ(Children(tools, toolRoot), (Texts{"Tools"}));
    vxwMenuEntryRecord* folder = Find(tools, toolRoot, "Tools", VXW_MENU_KIND_SUBMENU);
    EXPECT_TRUE(IsEqualGUID(folder->Key.Guid, kToolCommand));
    EXPECT_EQ(Children(tools, folder->Key), (Texts{"Beta", "Alpha"}));
    EXPECT_EQ(Find(tools, folder->Key, "Alpha", VXW_MENU_KIND_COMMAND)->Key.ID, IDOf(Type(2)));

    EXPECT_EQ(FolderChildren("Fold"), (Texts{"Let", "On"}));

    const std::vector<vxwMenuEntryRecord*>& generators = Mgr()->m_CodeGeneratorMenuEntries;
    ASSERT_EQ(generators.size(), 2u);
    for (size_t i = 0; i < generators.size(); ++i) {
        const vxwMenuEntryRecord* entry = generators[i];
        EXPECT_EQ(entry->FieldMask, 0x11FFu);
        EXPECT_TRUE(IsEqualGUID(entry->Key.Guid, kCodeGeneratorCommand));
        EXPECT_EQ(entry->Key.ID, 0x8000u + i);
        EXPECT_EQ(entry->Kind, VXW_MENU_KIND_COMMAND);
        EXPECT_EQ(entry->Style, 2u);
        // Without a parent until the menu is handed out.
        EXPECT_TRUE((entry->Parent == vxwCommandKey{GUID_NULL, 0}));
        EXPECT_EQ(TakeBstr(SysAllocString(entry->HelpText)), u"generates");
    }
    EXPECT_EQ(Text(generators[0]), "First generator");
    EXPECT_EQ(Text(generators[1]), "Second generator");
    // The manager lets go of the generators with its code-generator list.
    CvxwPluginManager::DestroyManager();
    m_Manager = nullptr;
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(second.refs, 1u);
}

}  // namespace
