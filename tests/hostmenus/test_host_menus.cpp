// The menus the manager hands the host, as a recording sink receives them: the insert-block menu
// (root, parent key, command GUID, style and data-type filters, personality, the lookup slots),
// the blocklet menu of a block, the tool menu with its instance entries and modes, and the
// code-generator menu. The stored entries are shared by every task and must come out unchanged.
#include <Task/Plugins/EAppPersonality.h>
#include <Task/Plugins/UserDefinedBlockInfo.h>

#include "hostmenutest.h"

namespace {

using namespace hostmenutest;

constexpr GUID kParent = tq::MakeGuid("C0000000-0000-4000-8000-0000000000AA");
constexpr GUID kCaller = tq::MakeGuid("C0000000-0000-4000-8000-0000000000BB");
constexpr GUID kPersonality = tq::MakeGuid("F0000000-0000-4000-8000-000000000001");

class Personality : public IvxwAppPersonality {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IvxwAppPersonality))
            return E_NOINTERFACE;
        *out = static_cast<IvxwAppPersonality*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetID)(GUID* id) override
    {
        *id = kPersonality;
        return S_OK;
    }
    STDMETHOD(GetVersion)(vxwVersion* version) override
    {
        *version = {1, 0, 0};
        return S_OK;
    }
    STDMETHOD(GetStyleType)(GUID* style) override
    {
        *style = GUID_NULL;
        return S_OK;
    }
    STDMETHOD(Personality6)() override { return S_OK; }
    STDMETHOD(GetIconKey)(BSTR* key) override
    {
        *key = nullptr;
        return S_OK;
    }
    STDMETHOD(GetBlockMenuText)(BSTR* text) override
    {
        *text = SysAllocString(u"All blocks");
        return S_OK;
    }
    STDMETHOD(GetPaletteEntries)(vxwPaletteEntry** entries, ULONG* count) override
    {
        *entries = static_cast<vxwPaletteEntry*>(CoTaskMemAlloc(sizeof(vxwPaletteEntry)));
        (*entries)[0] = vxwPaletteEntry{};
        (*entries)[0].MenuPath = SysAllocString(u"Fav");
        (*entries)[0].Type = Type(1);
        *count = 1;
        return S_OK;
    }
    ULONG refs = 1;
};

// The plug-in objects outlive the manager, which the fixture's TearDown destroys.
class HostMenus : public MenuTest {
protected:
    // The My Steps entries follow every insert-block menu whose style shows them: the sub-menu,
    // its command and a separator, then the steps.
    static Texts WithMySteps(Texts texts, Texts steps = {})
    {
        for (const char* text : {"My Steps", "Manage My Steps...", "-"})
            texts.push_back(text);
        texts.insert(texts.end(), steps.begin(), steps.end());
        return texts;
    }
    Personality object;
    TestGenerator first{u"First", u""}, second{u"Second", u""}, third{u"Third", u""};

    TypeDesc Blocklet(const char* tag, int n, const tq::wstring& name, const tq::wstring& folder, int blockType)
    {
        TypeDesc desc;
        desc.tag = tag;
        desc.kind = Kind::Blocklet;
        desc.type = Type(n);
        desc.name = name;
        desc.menuFolder = folder;
        desc.blockType = Type(blockType);
        return desc;
    }
    TypeDesc Tool(const char* tag, int n, const tq::wstring& name, uint32_t modes)
    {
        TypeDesc desc;
        desc.tag = tag;
        desc.kind = Kind::Tool;
        desc.type = Type(n);
        desc.name = name;
        desc.description = u"help " + tq::FromUtf8(tag);
        desc.menuFolder = u"Tools";
        desc.modes = modes;
        return desc;
    }
    TypeDesc Data(const char* tag, int n)
    {
        TypeDesc desc;
        desc.tag = tag;
        desc.kind = Kind::DataType;
        desc.type = Type(n);
        desc.name = tq::FromUtf8(tag);
        return desc;
    }

    vxwCommandKey FolderKey(const std::string& text)
    {
        vxwMenuEntryRecord* folder = Find(Mgr()->m_BlockMenuEntries, Root(), text, VXW_MENU_KIND_SUBMENU);
        return folder ? folder->Key : vxwCommandKey{GUID_NULL, 0};
    }

    void InsertMenu(RecordingSink& sink, IvxwEStyle7* style, const GUID* parent, const GUID* command, bool root,
                    const GUID* input = nullptr, const GUID* data = nullptr, const vxwMenuTask* task = nullptr)
    {
        const vxwCommandKey key{parent ? *parent : GUID_NULL, 0};
        Mgr()->AddBlockMenuItems(task, style, sink.Menu(), key, command, root, input, data);
    }
};

// ---- The insert-block menu ----------------------------------------------------------------

TEST_F(HostMenus, TheRootComesFirstOnlyWhenAskedAndTheTopLevelTakesTheCallersParent)
{
    AddBlock("A", 1, u"Fit", {u"Analysis"});
    AddBlock("B", 2, u"Volt", {u"Acquire"});
    Register(Blocklet("L", 3, u"Let", u"Analysis", 1));
    Load();
    const std::vector<StoredEntry> stored = Snapshot(Mgr()->m_BlockMenuEntries);

    RecordingSink withRoot;
    InsertMenu(withRoot, nullptr, &kParent, nullptr, true);
    ASSERT_EQ(withRoot->Items().size(), Mgr()->m_BlockMenuEntries.size() + 3);
    EXPECT_TRUE(withRoot->Items()[0].record.Key == Root());
    // With the root, the entries keep their own parents; the sink's parent is the caller's
    // while they are added and restored afterwards.
    EXPECT_TRUE(withRoot->Find("Analysis")->record.Parent == Root());
    EXPECT_TRUE((withRoot->Items()[1].current == vxwCommandKey{kParent, 0}));
    ASSERT_EQ(withRoot->Parents().size(), 4u);  // for the tree, then for the My Steps entries
    EXPECT_TRUE((withRoot->Parents().back() == vxwCommandKey{GUID_NULL, 0}));

    RecordingSink below;
    InsertMenu(below, nullptr, &kParent, nullptr, false);
    EXPECT_EQ(below->Texts(), WithMySteps({"Analysis", "Acquire", "Fit", "Let", "Volt"}));
    const auto analysis = below->Find("Analysis");
    EXPECT_TRUE((analysis->record.Parent == vxwCommandKey{kParent, 0}));
    EXPECT_EQ(analysis->record.FieldMask & VXW_MENU_FIELD_PARENT, VXW_MENU_FIELD_PARENT);
    EXPECT_TRUE(below->Find("Fit")->record.Parent == analysis->record.Key);
    EXPECT_TRUE(IsEqualGUID(below->Find("Fit")->record.Key.Guid, kInsertBlock));
    EXPECT_EQ(below->Find("Fit")->record.Key.ID, IDOf(Type(1)));
    EXPECT_EQ(below->Find("Fit")->help, "help A");

    // Without a parent GUID the top level says it has no parent, and the sink is not told.
    RecordingSink top;
    InsertMenu(top, nullptr, nullptr, nullptr, false);
    EXPECT_TRUE(top->Parents().empty());
    EXPECT_EQ(top->Find("Acquire")->record.FieldMask & VXW_MENU_FIELD_PARENT, 0u);
    EXPECT_EQ(top->Find("Volt")->record.FieldMask & VXW_MENU_FIELD_PARENT, VXW_MENU_FIELD_PARENT);

    EXPECT_TRUE(Unchanged(stored));
    EXPECT_TRUE(Problems().empty());
}

TEST_F(HostMenus, ACallersCommandGuidReplacesTheInsertBlockGuidInTheCopiesOnly)
{
    AddBlock("A", 1, u"Fit", {u"Analysis"});
    Register(Blocklet("L", 3, u"Let", u"Analysis", 1));
    Load();
    const std::vector<StoredEntry> stored = Snapshot(Mgr()->m_BlockMenuEntries);

    RecordingSink sink;
    InsertMenu(sink, nullptr, &kParent, &kCaller, true);
    EXPECT_TRUE(IsEqualGUID(sink->Items()[0].record.Key.Guid, Root().Guid));  // the root keeps its own
    for (const char* text : {"Analysis", "Fit", "Let"})
        EXPECT_TRUE(IsEqualGUID(sink->Find(text)->record.Key.Guid, kCaller)) << text;
    EXPECT_TRUE(IsEqualGUID(sink->Find("Fit")->record.Parent.Guid, kCaller));
    EXPECT_TRUE(IsEqualGUID(sink->Find("Analysis")->record.Parent.Guid, Root().Guid));
    EXPECT_TRUE(Unchanged(stored));

    // A style that takes the caller's command away gets no menu at all.
    TestStyle style;
    style.refusedCommands = {kCaller};
    RecordingSink refused;
    InsertMenu(refused, &style, &kParent, &kCaller, true);
    EXPECT_TRUE(refused->Items().empty());
    EXPECT_TRUE(refused->Parents().empty());
}

TEST_F(HostMenus, AStylesAnswersFilterBlocksAndBlockletsAndAFailingEntryIsOnlyLeftOut)
{
    AddBlock("A", 1, u"Fit", {u"Analysis"});
    AddBlock("B", 2, u"Volt", {u"Acquire"});
    AddBlock("C", 4, u"Mean", {u"Analysis"});
    Register(Blocklet("L", 3, u"Let", u"Analysis", 1));
    Register(Blocklet("M", 5, u"Met", u"Analysis", 2));
    Register(Blocklet("N", 6, u"Orphan", u"Analysis", 99));  // its block type is not registered
    Load();

    TestStyle style;
    style.refusedTypes = {Type(2)};      // Volt, and with it the blocklet of Volt
    style.refusedBlocklets = {Type(3)};  // the blocklet question
    RecordingSink sink;
    InsertMenu(sink, &style, &kParent, nullptr, false);
    // Folders are not asked about; a refused entry leaves its folder as it is.
    EXPECT_EQ(sink->Texts(), WithMySteps({"Analysis", "Acquire", "Fit", "Mean"}));

    // The package question refuses every type of the package.
    TestStyle noPackage;
    noPackage.refusedPackages = {Mgr()->ResolvePackageGuid(Info(Type(1))->m_Package)};
    RecordingSink none;
    InsertMenu(none, &noPackage, &kParent, nullptr, false);
    EXPECT_EQ(none->Texts(), WithMySteps({"Analysis", "Acquire"}));

    // An entry whose command ID names no descriptor is reported and left out; the walk goes on
    // and the sink's parent is restored.
    vxwMenuEntryRecord* fit = Find(Mgr()->m_BlockMenuEntries, FolderKey("Analysis"), "Fit", VXW_MENU_KIND_COMMAND);
    const uint32_t id = fit->Key.ID;
    fit->Key.ID = 5000;
    RecordingSink broken;
    InsertMenu(broken, nullptr, &kParent, nullptr, false);
    fit->Key.ID = id;
    EXPECT_EQ(broken->Texts(), WithMySteps({"Analysis", "Acquire", "Mean", "Let", "Met", "Volt"}));
    EXPECT_TRUE(Reported(u"Invalid item in block menu list."));
    EXPECT_TRUE((broken->Current() == vxwCommandKey{GUID_NULL, 0}));

    // Through the lookup slot, which takes the style element's interface.
    RecordingSink slot;
    EXPECT_EQ(Mgr()->AddBlockMenu2(&style, slot.Menu(), &kParent, nullptr, 0, 0), S_OK);
    EXPECT_EQ(slot->Texts(), WithMySteps({"Analysis", "Acquire", "Fit", "Mean"}));
    // A null style filters nothing; a menu without the sink gets nothing and the slot succeeds.
    RecordingSink all;
    EXPECT_EQ(Mgr()->AddBlockMenu(nullptr, all.Menu(), nullptr, &GUID_NULL, 0), S_OK);
    EXPECT_EQ(all->Texts(), WithMySteps({"Analysis", "Acquire", "Fit", "Mean", "Let", "Met", "Volt"}));
    RecordingSink deaf(false, true);
    EXPECT_EQ(Mgr()->AddBlockMenu2(nullptr, deaf.Menu(), nullptr, nullptr, 1, 0), S_OK);
    EXPECT_TRUE(deaf->Items().empty());
}

TEST_F(HostMenus, InputAndDataTypesFilterThroughConversionsAndSubclasses)
{
    // D2 converts itself into D1, D3 is made from D4; S is a subclass of D1.
    Register(Data("D1", 10));
    Register(Data("D2", 11));
    Register(Data("D3", 12));
    Register(Data("D4", 13));
    Register(Data("S", 14));
    m_Scenario.SubclassRelation(Type(10), {Type(14)});
    TypeDesc takesD1 = Block("A", 1, u"TakesD1", {u"F"});
    takesD1.inputType = Type(10);
    takesD1.acceptedTypes = {Type(10)};
    TypeDesc takesD3 = Block("B", 2, u"TakesD3", {u"F"});
    takesD3.inputType = Type(12);
    takesD3.acceptedTypes = {Type(13)};
    TypeDesc noInput = Block("C", 3, u"NoInput", {u"F"});
    Register(takesD1);
    Register(takesD3);
    Register(noInput);
    TypeDesc blocklet = Blocklet("L", 4, u"Let", u"F", 1);
    blocklet.inputType = Type(14);
    blocklet.acceptedTypes = {Type(14)};
    Register(blocklet);
    Load();
    Info<CvxwEDataInfo>(Type(11))->m_ConvertToTypes.insert(Type(10));
    Info<CvxwEDataInfo>(Type(13))->m_ConvertFromTypes.insert(Type(12));

    EXPECT_EQ(Mgr()->ConvertibleTypes(Type(10)), (std::set<GUID>{Type(10), Type(11)}));
    EXPECT_EQ(Mgr()->ConvertibleTypes(Type(12)), (std::set<GUID>{Type(12), Type(13)}));

    struct Case {
        const char* what;
        GUID input;
        Texts input_menu;  // AddBlockMenuForInput2
        Texts data_menu;   // AddBlockMenuForData2
    };
    const Case cases[] = {
        // The input D1's only leaf is S: data of D1 itself does not feed it, S does; for the
        // accepted types, S is a D1.
        {"D1", Type(10), {"F"}, {"F", "TakesD1", "Let"}},
        {"S", Type(14), {"F", "TakesD1", "Let"}, {"F", "TakesD1", "Let"}},
        // D4 is made from D3: D4 data feeds the D3 input, and D3 data matches the accepted D4.
        {"D4", Type(13), {"F", "TakesD3"}, {"F", "TakesD3"}},
        {"D3", Type(12), {"F", "TakesD3"}, {"F", "TakesD3"}},
        // D2 converts to D1, which is not the input's leaf.
        {"D2", Type(11), {"F"}, {"F"}},
    };
    for (const Case& c : cases) {
        RecordingSink forInput;
        EXPECT_EQ(Mgr()->AddBlockMenuForInput2(nullptr, &c.input, forInput.Menu(), nullptr, nullptr, 0, 0), S_OK);
        EXPECT_EQ(forInput->Texts(), WithMySteps(c.input_menu)) << c.what;
        RecordingSink forData;
        EXPECT_EQ(Mgr()->AddBlockMenuForData(nullptr, &c.input, forData.Menu(), nullptr, nullptr, 0), S_OK);
        EXPECT_EQ(forData->Texts(), WithMySteps(c.data_menu)) << c.what;
    }
    // A block without an input type never takes data; a null data type accepts every block.
    EXPECT_EQ(Mgr()->InputTypeAccepts(Type(10), GUID_NULL), S_FALSE);
    EXPECT_EQ(Mgr()->AcceptedTypesMatch(nullptr, Info(Type(3))), S_OK);
    const GUID d1 = Type(10);
    EXPECT_EQ(Mgr()->AcceptedTypesMatch(&d1, Info(Type(3))), S_FALSE);
    // The answers are kept: a conversion learned later does not change them.
    EXPECT_EQ(Mgr()->m_TypePairAnswers[Type(11)].count(Type(14)), 1u);
    Info<CvxwEDataInfo>(Type(11))->m_ConvertToTypes.insert(Type(14));
    EXPECT_EQ(Mgr()->InputTypeAccepts(Type(11), Type(14)), S_FALSE);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(HostMenus, APersonalityPutsItsOwnMenuFirstAndTheWholeMenuInItsBlockSubMenu)
{
    AddBlock("A", 1, u"Fit", {u"Analysis"});
    AddBlock("B", 2, u"Volt", {u"Acquire"});
    Personality& object = this->object;
    Custom([&object](IvxwHelper7* helper) {
        const GUID id = kPersonality;
        const GUID none = GUID_NULL;
        const vxwVersion version{1, 0, 0};
        IUnknown* outer = nullptr;
        helper->RegisterAppPersonalityBegin(&id, &none, &version, &outer);
        helper->RegisterAppPersonality(&object);
        if (outer)
            outer->Release();
    });
    Load();
    CvxwEAppPersonality* personality = Mgr()->FindAppPersonality(&kPersonality);
    ASSERT_NE(personality, nullptr);

    vxwMenuTask task;
    task.Personality = personality;
    RecordingSink sink;
    InsertMenu(sink, nullptr, &kParent, nullptr, false, nullptr, nullptr, &task);
    // The personality's menu, the My Steps entries, then the whole menu in the block sub-menu.
    EXPECT_EQ(sink->Texts(), (Texts{"Fav", "Fit", "-", "All blocks", "My Steps", "Manage My Steps...", "-",
                                   "Analysis", "Acquire", "Fit", "Volt"}));
    ASSERT_NE(personality->m_BlockMenuID, 0u);
    const vxwCommandKey blockMenu{kInsertBlock, personality->m_BlockMenuID};
    // The personality's top level takes the caller's parent; the whole menu goes below its
    // block sub-menu, which is the sink's current parent meanwhile.
    EXPECT_TRUE((sink->Items()[0].record.Parent == vxwCommandKey{kParent, 0}));
    EXPECT_TRUE(sink->Items()[3].record.Key == blockMenu);
    EXPECT_TRUE((sink->Items()[4].record.Parent == vxwCommandKey{kParent, 0}));  // My Steps
    EXPECT_TRUE(sink->Items()[7].record.Parent == blockMenu);
    EXPECT_TRUE(sink->Items()[7].current == blockMenu);
    EXPECT_TRUE((sink->Items()[0].current == vxwCommandKey{kParent, 0}));
    EXPECT_TRUE((sink->Current() == vxwCommandKey{GUID_NULL, 0}));
    // The personality's palette entry and the tree's entry both insert the same block.
    EXPECT_EQ(sink->Items()[1].record.Key.ID, sink->Items()[9].record.Key.ID);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(HostMenus, MyStepsFollowTheTreeBelowTheCallersParentWhenTheStyleShowsThem)
{
    AddBlock("A", 1, u"Fit", {u"Analysis"});
    Load();
    CtqComPtr<IvxwUserDefinedInfo> step;
    ASSERT_EQ(Mgr()->AddMyStep(Type(1), nullptr, &step), S_OK);
    step->SetName(u"My fit");
    step->SetGroup(u"Curves");

    RecordingSink sink;
    InsertMenu(sink, nullptr, &kParent, &kCaller, false);
    EXPECT_EQ(sink->Texts(), WithMySteps({"Analysis", "Fit"}, {"Curves", "My fit"}));
    // The sub-menu takes the caller's parent like the tree's top level; the step is an insert-block
    // command (the caller's GUID) with its own descriptor ID; the manage command keeps its GUID.
    const auto menu = sink->Find("My Steps");
    EXPECT_TRUE((menu->record.Parent == vxwCommandKey{kParent, 0}));
    const auto mine = sink->Find("My fit");
    EXPECT_TRUE(IsEqualGUID(mine->record.Key.Guid, kCaller));
    GUID stepType = GUID_NULL;
    step->GetType(&stepType);
    EXPECT_EQ(mine->record.Key.ID, IDOf(stepType));
    EXPECT_TRUE(IsEqualGUID(sink->Find("Manage My Steps...")->record.Key.Guid, Mgr()->m_MyStepsMenuEntries[1]->Key.Guid));

    // With the root the sub-menu stays below it.
    RecordingSink withRoot;
    InsertMenu(withRoot, nullptr, &kParent, nullptr, true);
    EXPECT_TRUE(withRoot->Find("My Steps")->record.Parent == Root());

    // A style that does not show them, and one that refuses the step's type.
    TestStyle hidden;
    hidden.showsMySteps = false;
    RecordingSink none;
    InsertMenu(none, &hidden, &kParent, nullptr, false);
    EXPECT_EQ(none->Texts(), (Texts{"Analysis", "Fit"}));
    TestStyle refusing;
    refusing.refusedTypes = {stepType};
    RecordingSink noStep;
    InsertMenu(noStep, &refusing, &kParent, nullptr, false);
    EXPECT_EQ(noStep->Texts(), WithMySteps({"Analysis", "Fit"}, {"Curves"}));
    EXPECT_TRUE(Problems().empty());
}

// ---- The blocklet menu of a block ---------------------------------------------------------

TEST_F(HostMenus, ABlocksBlockletMenuOffersOnlyItsOwnTypesBlockletsUnderTheBlockletCommand)
{
    AddBlock("A", 1, u"Fit", {u"Analysis"});
    AddBlock("B", 2, u"Volt", {u"Acquire"});
    Register(Blocklet("L", 3, u"Let", u"Analysis", 1));
    Register(Blocklet("M", 4, u"Met", u"Analysis", 2));
    Register(Blocklet("N", 5, u"Net", u"Extra", 1));
    Load();
    const std::vector<StoredEntry> stored = Snapshot(Mgr()->m_BlockMenuEntries);

    TestStyle style;
    TestBlock block;
    RecordingSink sink(false, true);
    Mgr()->EnumRelatedBlockInfos(&block, Info(Type(1)), &style, sink.Menu());
    // Every folder and separator comes along; of the commands only the blocklets of Fit.
    EXPECT_EQ(sink->Texts(), (Texts{"Insert", "Analysis", "Acquire", "Extra", "Let", "Net"}));
    for (const char* text : {"Let", "Net"}) {
        EXPECT_TRUE(IsEqualGUID(sink->Find(text)->record.Key.Guid, kBlockletCommand)) << text;
        EXPECT_TRUE(IsEqualGUID(sink->Find(text)->record.Parent.Guid, kInsertBlock)) << text;
    }
    EXPECT_TRUE(Unchanged(stored));

    // The style's blocklet-for-block question and the block's own question.
    style.refusedForBlock = {Type(3)};
    block.refused = {Type(5)};
    RecordingSink refused(false, true);
    Mgr()->EnumRelatedBlockInfos(&block, Info(Type(1)), &style, refused.Menu());
    EXPECT_EQ(refused->Texts(), (Texts{"Insert", "Analysis", "Acquire", "Extra"}));

    // The insert-block menu keeps the blocklets' own command GUID; a menu sink is not a block
    // menu sink.
    RecordingSink insert;
    InsertMenu(insert, nullptr, &kParent, nullptr, false);
    EXPECT_TRUE(IsEqualGUID(insert->Find("Let")->record.Key.Guid, kInsertBlock));
    RecordingSink menuOnly;
    Mgr()->EnumRelatedBlockInfos(&block, Info(Type(1)), nullptr, menuOnly.Menu());
    EXPECT_TRUE(menuOnly->Items().empty());
}

// ---- The tool menu ------------------------------------------------------------------------

class ToolMenus : public HostMenus {
protected:
    void SetUp() override
    {
        HostMenus::SetUp();
        // Not a tool first: a tool with descriptor ID 0 would share its key with the tool root.
        Register(Data("D", 10));
        Register(Tool("T1", 1, u"Scope", 1));
        Register(Tool("T2", 2, u"Logger", 2));
        Register(Tool("T3", 3, u"Meter", 3));
        Load();
    }
    vxwMenuEntryRecord* StoredTool(const std::string& text)
    {
        for (vxwMenuEntryRecord* entry : Mgr()->m_ToolMenuEntries)
            if (Text(entry) == text)
                return entry;
        return nullptr;
    }
    void ToolMenu(RecordingSink& sink, TestTask& task, const GUID* parent, IvxwEStyle7* style = nullptr,
                  bool mode = false)
    {
        vxwMenuTask view;
        view.Task = &task;
        view.ActiveStyle = style;
        view.HasActiveWorkArea = true;
        view.WorkAreaMode = mode;
        Mgr()->AddInfoMenuItems(view, sink.Menu(), vxwCommandKey{parent ? *parent : GUID_NULL, 0});
    }
    static std::vector<std::string> Below(const RecordingSink& sink, const vxwCommandKey& parent)
    {
        std::vector<std::string> texts;
        for (const Item& item : sink->Items())
            if (item.record.Parent == parent)
                texts.push_back(item.Label());
        return texts;
    }
};

TEST_F(ToolMenus, SeveralToolsOfATypeMakeItASubMenuWithAnEntryPerInstanceThatKeepsItsID)
{
    TestTool a(Type(0x201), u"Scope 1"), b(Type(0x202), u"Scope 2"), c(Type(0x203), u"Meter 1");
    TestTask task;
    task.tools[Type(1)] = {&a, &b};
    task.tools[Type(3)] = {&c};
    const std::vector<StoredEntry> stored = Snapshot(Mgr()->m_ToolMenuEntries);

    RecordingSink sink;
    ToolMenu(sink, task, &kParent);
    // Mode mask 1: the logger (mode 2) is left out.
    EXPECT_EQ(sink->Texts(), (Texts{"Tools", "Tools", "Scope", "Scope 1", "Scope 2", "Meter"}));
    const auto scope = sink->Find("Scope");
    EXPECT_EQ(scope->record.Kind, VXW_MENU_KIND_SUBMENU);
    EXPECT_EQ(sink->Find("Meter")->record.Kind, VXW_MENU_KIND_COMMAND);
    EXPECT_EQ(Below(sink, scope->record.Key), (Texts{"Scope 1", "Scope 2"}));
    const auto first = sink->Find("Scope 1");
    EXPECT_TRUE(IsEqualGUID(first->record.Key.Guid, kToolInstance));
    EXPECT_EQ(first->record.Key.ID, 0u);
    EXPECT_EQ(sink->Find("Scope 2")->record.Key.ID, 1u);
    EXPECT_EQ(first->record.FieldMask, 0x11FFu);
    EXPECT_EQ(first->record.Kind, VXW_MENU_KIND_COMMAND);
    EXPECT_EQ(first->record.Style, 2u);
    EXPECT_EQ(first->help, "help T1");
    EXPECT_TRUE(IsEqualGUID(Mgr()->GetGuidForCommandID(1), Type(0x202)));
    EXPECT_TRUE(IsEqualGUID(Mgr()->GetGuidForCommandID(7), GUID_NULL));
    EXPECT_TRUE((sink->Current() == vxwCommandKey{GUID_NULL, 0}));
    // Every tool the task handed out was released.
    EXPECT_EQ(a.refs, 1u);
    EXPECT_EQ(c.refs, 1u);
    EXPECT_TRUE(Unchanged(stored));

    // The next build: the same IDs, the name refreshed.
    a.name = u"Scope A";
    RecordingSink again;
    ToolMenu(again, task, &kParent);
    EXPECT_EQ(again->Find("Scope A")->record.Key.ID, 0u);
    EXPECT_EQ(again->Find("Scope 2")->record.Key.ID, 1u);

    // Another task with other tools gets its own instance entries.
    TestTool d(Type(0x204), u"Other 1"), e(Type(0x205), u"Other 2");
    TestTask other;
    other.tools[Type(1)] = {&d, &e};
    RecordingSink second;
    ToolMenu(second, other, &kParent);
    EXPECT_EQ(Below(second, second->Find("Scope")->record.Key), (Texts{"Other 1", "Other 2"}));
    EXPECT_EQ(second->Find("Other 1")->record.Key.ID, 2u);
    EXPECT_EQ(second->Find("Other 2")->record.Key.ID, 3u);
    EXPECT_TRUE(IsEqualGUID(Mgr()->GetGuidForCommandID(0), Type(0x201)));
    EXPECT_TRUE(Unchanged(stored));

    // Without a parent GUID: no instance entries and the kinds as stored.
    RecordingSink plain;
    ToolMenu(plain, task, nullptr);
    EXPECT_EQ(plain->Texts(), (Texts{"Tools", "Tools", "Scope", "Meter"}));
    EXPECT_EQ(plain->Find("Scope")->record.Kind, StoredTool("Scope")->Kind);
    EXPECT_TRUE(plain->Parents().empty());
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ToolMenus, ModeStateAndStyleDecideWhichToolsAreOffered)
{
    TestTask task;
    RecordingSink modeTwo;
    ToolMenu(modeTwo, task, &kParent, nullptr, true);
    EXPECT_EQ(modeTwo->Texts(), (Texts{"Tools", "Tools", "Logger", "Meter"}));

    task.stateFlags = 0x204;
    RecordingSink busy;
    ToolMenu(busy, task, &kParent);
    EXPECT_TRUE(busy->Items().empty());
    EXPECT_TRUE(busy->Parents().empty());
    task.stateFlags = 2;

    // The style refuses one tool and renames another: the host sees the new name, the stored
    // entry keeps its own.
    TestStyle style;
    style.refusedTools = {Type(1)};
    style.renamedTools[Type(3)] = u"Gauge";
    RecordingSink styled;
    ToolMenu(styled, task, &kParent, &style);
    EXPECT_EQ(styled->Texts(), (Texts{"Tools", "Tools", "Gauge"}));
    EXPECT_EQ(Text(StoredTool("Meter")), "Meter");
    // No style: no filter.
    RecordingSink unstyled;
    ToolMenu(unstyled, task, &kParent);
    EXPECT_EQ(unstyled->Texts(), (Texts{"Tools", "Tools", "Scope", "Meter"}));
}

// ---- The code-generator menu --------------------------------------------------------------

TEST_F(HostMenus, CodeGeneratorsTheStyleRefusesAreLeftOutAndTheOthersKeepTheirIDs)
{
    Custom([this](IvxwHelper7* helper) {
        const GUID one = Type(0x100), two = Type(0x101), three = Type(0x102);
        helper->RegisterCodeGenerator(&one, &first);
        helper->RegisterCodeGenerator(&two, &second);
        helper->RegisterCodeGenerator(&three, &third);
    });
    Load();
    const std::vector<StoredEntry> stored = Snapshot(Mgr()->m_CodeGeneratorMenuEntries);

    TestStyle style;
    style.refusedGenerators = {Type(0x101)};
    RecordingSink sink;
    Mgr()->AddCodeGeneratorsToMenu(&style, sink.Menu(), vxwCommandKey{kParent, 7});
    EXPECT_EQ(sink->Texts(), (Texts{"First", "Third"}));
    EXPECT_EQ(sink->Items()[0].record.Key.ID, 0x8000u);
    EXPECT_EQ(sink->Items()[1].record.Key.ID, 0x8002u);
    EXPECT_TRUE((sink->Items()[1].record.Parent == vxwCommandKey{kParent, 7}));
    EXPECT_EQ(sink->Items()[1].record.FieldMask, 0x11FFu);
    EXPECT_TRUE(Unchanged(stored));

    // An entry that names no code generator is asserted and skipped.
    Mgr()->m_CodeGeneratorMenuEntries[0]->Key.ID = 3;
    RecordingSink broken;
    Mgr()->AddCodeGeneratorsToMenu(nullptr, broken.Menu(), vxwCommandKey{GUID_NULL, 0});
    Mgr()->m_CodeGeneratorMenuEntries[0]->Key.ID = 0x8000;
    EXPECT_EQ(broken->Texts(), (Texts{"Second", "Third"}));
    EXPECT_EQ(broken->Items()[0].record.FieldMask & VXW_MENU_FIELD_PARENT, 0u);
    EXPECT_TRUE(Reported(u"Code Generator is not a code generator"));
}

}  // namespace
