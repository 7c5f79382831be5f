// The work-area manager's part of the task stream byte for byte: the pages one by one below
// "vxwWorkAreaInfo" under a style that keeps several, the active page flat otherwise or when asked,
// the refusal of several pages under a style that keeps one, streams from before there were pages,
// damaged counts, indexes and children that leave the manager as it was, a page that cannot be
// written failing the task's save, each page's own window layout, and the XML of the pages.
#include "../taskpersistence/common.h"

#include <Hosts/Include/vxExplorerSite.h>
#include <Task/Execution/CreateBlockJob.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwHelpers.h>

#include "kit/kitstyle.h"

using namespace persistence;

namespace {

using Area = CvxwWorkAreaManager::Area;
using Stream = CtqComPtr<ItqStream>;

constexpr DWORD kOnlyActiveWorkArea = 0x1000;
constexpr HRESULT kPagesNotSupported = static_cast<HRESULT>(0x80040104);

Tree* ChildOf(Tree& tree, const std::string& name)
{
    for (auto& [childName, child] : tree.children)
        if (childName == name)
            return &child;
    return nullptr;
}

std::vector<std::string> ChildNames(const Tree& tree)
{
    std::vector<std::string> out;
    for (const auto& entry : tree.children)
        out.push_back(entry.first);
    return out;
}

bool Has(const Tree& tree, const std::string& name)
{
    const std::vector<std::string> names = ChildNames(tree);
    return std::find(names.begin(), names.end(), name) != names.end();
}

class ManagerStreamTest : public PersistenceTest {
protected:
    void SetUp() override
    {
        PersistenceTest::SetUp();
        if (HasFatalFailure())
            return;
        control = Control(task.get());
        ASSERT_TRUE(control);
    }
    void TearDown() override
    {
        control = nullptr;
        if (other) {
            if (other->IsLocked())
                other->DoModifyExit(0, 0, true);
            other->SetActiveStyle(nullptr);
            other->SetPersistenceParts(nullptr);
            other = nullptr;
        }
        if (task)
            task->SetServerSite(nullptr);
        site = nullptr;
        PersistenceTest::TearDown();
    }

    static CtqComPtr<IvxwKitStyleControl> Control(CvxwTask* of)
    {
        CtqComPtr<IvxwKitStyleControl> made;
        const CtqComPtr<CvxwEStyle> style = of->GetActiveStyle();
        if (style && style->m_PluginObject)
            style->m_PluginObject->QueryInterface(IID_IvxwKitStyleControl, reinterpret_cast<void**>(&made));
        return made;
    }
    // Whether the task's style keeps several pages.
    static void KeepPages(IvxwKitStyleControl* of, bool on)
    {
        ASSERT_EQ(of->SetAnswer("UsesUniqueDataNames", on ? S_OK : S_FALSE), S_OK);
    }
    CvxwWorkAreaManager* Pages() { return task->GetWorkAreaManager(); }
    std::vector<Area> List(CvxwWorkAreaManager* manager)
    {
        std::vector<Area> out;
        for (size_t i = 0; i < manager->GetWorkAreaCount(); ++i)
            out.push_back(manager->GetWorkArea(i));
        return out;
    }
    void AppendTo(CvxwWorkArea* page, const GUID& type = blocks::kFull)
    {
        const blocks::Block block = vxwRunCreateBlockJob(Info(type), page);
        ASSERT_TRUE(block);
        page->m_BlockList->Insert(page->m_BlockList->GetLastBlock(), block);
    }
    // The task's pages anew: named "P0", "P1"... with the numbers of blocks, the first being the
    // task's own; the one at the index made active.
    std::vector<Area> MakePages(const std::vector<size_t>& blockCounts, size_t active)
    {
        Pages()->Cleanup(false, false);
        ResetArea();
        std::vector<Area> pages{area};
        for (size_t i = 1; i < blockCounts.size(); ++i)
            pages.push_back(Pages()->CreateWorkArea(u"", u"", false));
        for (size_t i = 0; i < pages.size(); ++i) {
            {
                CtqSingleLock lock(pages[i]->m_Lock);
                pages[i]->m_Name = u"P" + tq::FromUtf8(std::to_string(i));
            }
            // The user's name: no localised default replaces it when read.
            pages[i]->m_NameCustomised = true;
            for (size_t b = 0; b < blockCounts[i]; ++b)
                AppendTo(pages[i].get());
        }
        EXPECT_EQ(Pages()->SetActiveWorkArea(pages[active].get()), S_OK);
        return pages;
    }
    static std::vector<tq::wstring> PageNames(const std::vector<Area>& pages)
    {
        std::vector<tq::wstring> out;
        for (const Area& page : pages)
            out.push_back(page->GetName());
        return out;
    }
    static std::vector<size_t> BlockCounts(const std::vector<Area>& pages)
    {
        std::vector<size_t> out;
        for (const Area& page : pages)
            out.push_back(page->m_BlockList->GetCount());
        return out;
    }
    // The page's own stream as the manager writes it: with the page active and the page the
    // user sees kept, under the writer flags of a task's save.
    Tree PageAlone(CvxwWorkArea* page, CvxwWorkArea* shown)
    {
        Stream s = tqkit::NewStream();
        {
            CvxwWorkAreaManager::ActiveSwitch active(*Pages(), page);
            CvxwOutStream out(s, nullptr, 0x2);
            EXPECT_EQ(page->Save(out), S_OK);
        }
        EXPECT_EQ(Pages()->GetActiveWorkArea().get(), shown);
        CtqStreamBase::RewindAll(s);
        return blocks::Capture(s);
    }
    // A second task of the same style, locked, whose pages (one) the stream is read into.
    void MakeOther(bool keepPages)
    {
        other = tqkit::NewRegisteredTask();
        other->SetPersistenceParts(&parts);
        CvxwEStyle* made = Manager()->CreateStyle(other.get(), kStyle, false);
        ASSERT_NE(made, nullptr);
        made->SetNameRaw(u"Persisted");
        other->SetActiveStyle(made);
        static_cast<IvxwEStyle7*>(made)->Release();
        const CtqComPtr<IvxwKitStyleControl> otherControl = Control(other.get());
        ASSERT_TRUE(otherControl);
        KeepPages(otherControl, keepPages);
        ASSERT_TRUE(other->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false));
    }
    HRESULT LoadInto(CvxwTask* into, ItqStream* s)
    {
        CtqStreamBase::RewindAll(s);
        CvxwInStream in(s, nullptr, 0x1);
        return into->DoLoad(in, false);
    }
    // The manager's reader over the task chunk; a thrown code is returned, a stream exception is
    // 0x80030012.
    HRESULT ReadChunk(CvxwWorkAreaManager* manager, ItqStream* s)
    {
        CtqStreamBase::RewindAll(s);
        try {
            CvxwInStream in(s, nullptr, 0x1);
            return manager->Read(in);
        } catch (HRESULT code) {
            return code;
        } catch (const CtqStreamException&) {
            return static_cast<HRESULT>(0x80030012);
        }
    }
    // The manager after a read: pages listed, the active one among them, none left half-read.
    static void ExpectConsistent(CvxwWorkAreaManager* manager)
    {
        const Area active = manager->GetActiveWorkArea();
        ASSERT_TRUE(active);
        bool listed = false;
        for (size_t i = 0; i < manager->GetWorkAreaCount(); ++i)
            listed = listed || manager->GetWorkArea(i).get() == active.get();
        EXPECT_TRUE(listed);
        CtqSingleLock lock(manager->m_Lock);
        EXPECT_TRUE(manager->m_LoadingWorkAreas.empty());
    }

    CtqComPtr<IvxwKitStyleControl> control;
    CtqComPtr<CTQComObject<CvxwTask>> other;
    CtqComPtr<IUnknown> site;
};

}  // namespace

// Three pages, the second active: their count and the active index, then each page as its own
// writer has it, in list order; read into a new task, its first page takes the first stored one.
TEST_F(ManagerStreamTest, ThreePagesAreStoredOneByOneWithTheActiveIndex)
{
    KeepPages(control, true);
    const std::vector<Area> pages = MakePages({2, 1, 0}, 1);
    const std::vector<Tree> alone{PageAlone(pages[0].get(), pages[1].get()), PageAlone(pages[1].get(), pages[1].get()),
                                  PageAlone(pages[2].get(), pages[1].get())};
    CtqComPtr<CtqMemoryStream> saved = Saved();
    Tree tree = blocks::Capture(saved);

    EXPECT_FALSE(Has(tree, "vxwBlocks"));
    EXPECT_FALSE(Has(tree, "vxwExecutionConfig"));
    Tree* info = ChildOf(tree, "vxwWorkAreaInfo");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->own, Header() + U32(3) + U32(1));
    ASSERT_EQ(ChildNames(*info), (std::vector<std::string>{"vxwWorkArea:0", "vxwWorkArea:1", "vxwWorkArea:2"}));
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(*ChildOf(*info, "vxwWorkArea:" + std::to_string(i)), alone[i]);
    }
    EXPECT_EQ(Pages()->GetActiveWorkArea().get(), pages[1].get());
    EXPECT_FALSE(Pages()->GetSavedActiveWorkArea());
    EXPECT_TRUE(Problems().empty()) << (Problems().empty() ? std::string() : tqkit::U8(Problems().front()));

    MakeOther(true);
    const Area first = other->GetWorkAreaManager()->GetWorkArea(0);
    ASSERT_EQ(LoadInto(other.get(), saved), S_OK) << tqkit::U8(ErrorText());
    const std::vector<Area> read = List(other->GetWorkAreaManager());
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].get(), first.get());
    EXPECT_EQ(other->GetWorkAreaManager()->GetActiveWorkArea().get(), read[1].get());
    EXPECT_EQ(PageNames(read), (std::vector<tq::wstring>{u"P0", u"P1", u"P2"}));
    EXPECT_EQ(BlockCounts(read), (std::vector<size_t>{2, 1, 0}));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(IsEqualGUID(read[i]->GetID(), pages[i]->GetID())) << i;
}

// The flat form: the active page's blocks, session items, tools and run configuration in the
// task's chunk, without an assertion, with 0x1000 under a style of several pages and always under
// a style of one.
TEST_F(ManagerStreamTest, TheActivePageAloneStandsFlatInTheTasksChunk)
{
    struct Case {
        const char* name;
        bool keepPages;
        std::vector<size_t> blocks;
        DWORD flags;
    };
    const Case cases[] = {{"only the active page asked for", true, {1, 2, 0}, kOnlyActiveWorkArea},
                          {"a style of one page", false, {2}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeepPages(control, c.keepPages);
        const std::vector<Area> pages = MakePages(c.blocks, c.blocks.size() == 1 ? 0 : 1);
        const Area shown = pages[c.blocks.size() == 1 ? 0 : 1];
        Monitor().Clear();
        Tree tree = blocks::Capture(Saved(nullptr, c.flags));

        EXPECT_FALSE(Has(tree, "vxwWorkAreaInfo"));
        Stream alone = tqkit::NewStream();
        {
            CvxwOutStream out(alone, nullptr, 0x2 | c.flags);
            ASSERT_EQ(shown->m_BlockList->DoWrite(out), S_OK);
        }
        ASSERT_TRUE(ChildOf(tree, "vxwBlocks"));
        EXPECT_EQ(*ChildOf(tree, "vxwBlocks"), blocks::Capture(alone));
        EXPECT_TRUE(Has(tree, "vxwSessionManager"));
        Stream configuration = tqkit::NewStream();
        {
            CvxwOutStream out(configuration, nullptr, 0x2 | c.flags);
            ASSERT_EQ(shown->GetExecutionEngine()->WriteRunConfiguration(out), S_OK);
        }
        ASSERT_TRUE(ChildOf(tree, "vxwExecutionConfig"));
        EXPECT_EQ(*ChildOf(tree, "vxwExecutionConfig"), blocks::Capture(configuration));
        EXPECT_TRUE(Problems().empty());

        // Read back into a task of one page: the active page's blocks.
        MakeOther(false);
        CtqComPtr<CtqMemoryStream> saved = Saved(nullptr, c.flags);
        ASSERT_EQ(LoadInto(other.get(), saved), S_OK);
        EXPECT_EQ(other->GetWorkAreaManager()->GetWorkAreaCount(), 1u);
        EXPECT_EQ(other->GetCurrentBlockList()->GetCount(), shown->m_BlockList->GetCount());
        other->DoModifyExit(0, 0, true);
        other->SetActiveStyle(nullptr);
        other->SetPersistenceParts(nullptr);
        other = nullptr;
    }
}

// Several pages under a style that keeps one are refused with the report of a missing package;
// the task is then the empty task of its style.
TEST_F(ManagerStreamTest, PagesUnderAStyleOfOnePageAreRefusedWithTheReport)
{
    KeepPages(control, true);
    MakePages({1, 1}, 0);
    CtqComPtr<CtqMemoryStream> saved = Saved();
    KeepPages(control, false);
    EXPECT_EQ(Load(saved), kPagesNotSupported);
    EXPECT_EQ(ErrorCode(), kPagesNotSupported);
    const tq::wstring list175 = u"\n\n1) " + vxwLoadResourceString(175) + u"\n";
    const tq::wstring expected = tqFormatResourceString(g_ResourceModule.load(), 131, list175.c_str());
    EXPECT_FALSE(vxwLoadResourceString(175).empty());
    EXPECT_EQ(ErrorText(), expected);
    EXPECT_NE(ErrorText().find(vxwLoadResourceString(175)), tq::wstring::npos);
    EXPECT_EQ(Pages()->GetWorkAreaCount(), 1u);
    EXPECT_EQ(list->GetCount(), 0u);
}

// A stream from before there were pages goes into the active page, which drops the layout it
// kept; the other pages stay as they are.
TEST_F(ManagerStreamTest, AStreamFromBeforePagesIsReadIntoTheActivePage)
{
    KeepPages(control, false);
    Fill();
    Tree tree = blocks::Capture(Saved());
    ASSERT_FALSE(Has(tree, "vxwWorkAreaInfo"));

    KeepPages(control, true);
    const std::vector<Area> pages = MakePages({1, 0}, 1);
    Stream kept = tqkit::NewStream();
    pages[1]->SetUILayout(kept);
    pages[0]->SetUILayout(kept);
    ASSERT_EQ(ReadChunk(Pages(), blocks::Build(tree)), S_OK);
    EXPECT_EQ(List(Pages()), pages);
    EXPECT_EQ(BlockCounts(pages), (std::vector<size_t>{1, 2}));
    EXPECT_FALSE(pages[1]->GetUILayout());
    EXPECT_TRUE(pages[0]->GetUILayout());
    ExpectConsistent(Pages());
}

// A stream of fewer pages than the task has leaves exactly the stored ones, the first of them the
// task's own objects; a truncated count throws the end of the stream and changes nothing.
TEST_F(ManagerStreamTest, FewerStoredPagesAndATruncatedCount)
{
    KeepPages(control, true);
    MakePages({1, 2}, 1);
    Tree tree = blocks::Capture(Saved());
    Tree chunk{Header(), {{"vxwWorkAreaInfo", *ChildOf(tree, "vxwWorkAreaInfo")}}};

    const std::vector<Area> before = MakePages({0, 0, 0, 0}, 3);
    ASSERT_EQ(ReadChunk(Pages(), blocks::Build(chunk)), S_OK);
    const std::vector<Area> after = List(Pages());
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].get(), before[0].get());
    EXPECT_EQ(after[1].get(), before[1].get());
    EXPECT_EQ(BlockCounts(after), (std::vector<size_t>{1, 2}));
    EXPECT_EQ(Pages()->GetActiveWorkArea().get(), after[1].get());
    ExpectConsistent(Pages());

    Tree cut = chunk;
    cut.children[0].second.own = Header() + U32(2);
    const Area active = Pages()->GetActiveWorkArea();
    Stream s = blocks::Build(cut);
    CtqStreamBase::RewindAll(s);
    CvxwInStream in(s, nullptr, 0x1);
    EXPECT_THROW(Pages()->Read(in), CtqEndOfStreamException);
    EXPECT_EQ(List(Pages()), after);
    EXPECT_EQ(Pages()->GetActiveWorkArea().get(), active.get());
}

// Damaged counts, indexes and children fail with 0x80004005 and leave the manager with its pages,
// one of them active; a page that cannot be read does the same with its own failure. Through the
// task's load the task is then the empty task.
TEST_F(ManagerStreamTest, DamagedCountsIndexesAndChildrenLeaveTheManagerAsItWas)
{
    KeepPages(control, true);
    MakePages({1, 1, 1}, 2);
    Tree good = blocks::Capture(Saved());
    const Tree goodInfo = *ChildOf(good, "vxwWorkAreaInfo");
    struct Case {
        const char* name;
        std::function<void(Tree&)> damage;
        HRESULT result;  // 0: any failure
    };
    const auto drop = [](Tree& info, const std::string& name) {
        info.children.erase(std::remove_if(info.children.begin(), info.children.end(),
                                           [&](const auto& e) { return e.first == name; }),
                            info.children.end());
    };
    const Case cases[] = {
        {"a count of 0", [](Tree& i) { i.own = Header() + U32(0) + U32(0); }, E_FAIL},
        {"the index at the count", [](Tree& i) { i.own = Header() + U32(3) + U32(3); }, E_FAIL},
        {"a negative index", [](Tree& i) { i.own = Header() + U32(3) + U32(0xFFFFFFFF); }, E_FAIL},
        {"a count beyond the children", [](Tree& i) { i.own = Header() + U32(4) + U32(0); }, E_FAIL},
        {"a huge count", [](Tree& i) { i.own = Header() + U32(0xFFFFFFFF) + U32(0); }, E_FAIL},
        {"a missing middle child", [&](Tree& i) { drop(i, "vxwWorkArea:1"); }, E_FAIL},
        {"a cut last page", [](Tree& i) { i.children[2].second.own.resize(20); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Area> before = MakePages({0, 0}, 1);
        Tree info = goodInfo;
        c.damage(info);
        const Tree chunk{Header(), {{"vxwWorkAreaInfo", info}}};
        const HRESULT hr = ReadChunk(Pages(), blocks::Build(chunk));
        if (c.result)
            EXPECT_EQ(hr, c.result);
        else
            EXPECT_TRUE(FAILED(hr));
        ExpectConsistent(Pages());
        EXPECT_EQ(List(Pages()), before);

        Tree whole = good;
        *ChildOf(whole, "vxwWorkAreaInfo") = info;
        CtqComPtr<ItqStream> built = blocks::Build(whole);
        EXPECT_TRUE(FAILED(Load(built)));
        ExpectConsistent(Pages());
        EXPECT_EQ(list->GetCount(), 0u);
    }
}

// A page that cannot be written fails the task's save, wherever it stands, and the stored task
// stays byte for byte; a writer without sub-streams fails the manager's write.
TEST_F(ManagerStreamTest, APageThatCannotBeWrittenFailsTheSave)
{
    KeepPages(control, true);
    const std::vector<Area> pages = MakePages({1, 1, 1}, 0);
    CtqComPtr<CtqMemoryStream> target = SavedTarget();
    const Bytes committed = blocks::AllBytes(target);
    AppendTo(pages[2].get(), blocks::kDataFails);
    EXPECT_EQ(task->Save(target, u"Other", 0, 0), E_FAIL);
    EXPECT_EQ(ErrorCode(), static_cast<HRESULT>(0x80040103));
    EXPECT_EQ(blocks::AllBytes(target), committed);
    EXPECT_EQ(Pages()->GetActiveWorkArea().get(), pages[0].get());
    EXPECT_FALSE(Pages()->GetSavedActiveWorkArea());

    // A stream that cannot have the manager's sub-stream.
    class FlatStream : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public ItqStream {
    public:
        TQ_BEGIN_INTERFACE_MAP(FlatStream)
            TQ_INTERFACE_ENTRY(ItqStream)
        TQ_END_INTERFACE_MAP()
        STDMETHOD(Read)(void* pv, ULONG cb, ULONG* read) override { return bytes->Read(pv, cb, read); }
        STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* written) override { return bytes->Write(pv, cb, written); }
        STDMETHOD(Seek)(LONG offset, DWORD origin, ULONGLONG* position) override
        {
            return bytes->Seek(offset, origin, position);
        }
        STDMETHOD(SetSize)(ULONGLONG size) override { return bytes->SetSize(size); }
        STDMETHOD(Commit)() override { return S_OK; }
        Stream bytes = tqkit::NewStream();
    };
    CtqComPtr<CTQComObject<FlatStream>> flat;
    flat.Attach(tqCreateObject<FlatStream>());
    for (const DWORD flags : {DWORD{0x2}, DWORD{0x2 | kOnlyActiveWorkArea}}) {
        SCOPED_TRACE(flags);
        CvxwOutStream out(flat, nullptr, flags);
        EXPECT_EQ(Pages()->Write(out), E_FAIL);
        EXPECT_EQ(Pages()->GetActiveWorkArea().get(), pages[0].get());
        EXPECT_FALSE(Pages()->GetSavedActiveWorkArea());
    }
    EXPECT_TRUE(Reported(u"Failed to create substream"));
}

// Each page keeps the layout it captured: the page the user sees writes the frame as it is, the
// others their own, and each gets its own back from the stream.
TEST_F(ManagerStreamTest, EveryPageGetsItsOwnLayoutBack)
{
    KeepPages(control, true);
    tqhost::HostOptions options;
    options.layout = "frame 0";
    site = tqhost::CreateHostSite(options);
    task->SetServerSite(site.get());
    // The pages not shown capture the frame as it was when they were left.
    const std::vector<Area> pages = MakePages({0, 0, 0}, 1);
    for (size_t i : {0, 2}) {
        tqhost::SetSiteLayout(site.get(), "frame " + std::to_string(i));
        pages[i]->CaptureUILayout();
    }
    tqhost::SetSiteLayout(site.get(), "frame 1");
    CtqComPtr<CtqMemoryStream> saved = Saved();

    MakeOther(true);
    ASSERT_EQ(LoadInto(other.get(), saved), S_OK);
    const std::vector<Area> read = List(other->GetWorkAreaManager());
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        const Stream layout = read[i]->GetUILayout();
        ASSERT_TRUE(layout);
        CtqStreamBase::RewindAll(layout);
        const Stream frame = tqkit::Child(layout, u"vxwUILayout");
        ASSERT_TRUE(frame);
        const Bytes bytes = blocks::AllBytes(frame);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "frame " + std::to_string(i));
    }
}

// The pages' XML: the active page's name escaped, then every page's element in list order.
TEST_F(ManagerStreamTest, TheXmlNamesTheActivePageAndListsEveryPage)
{
    KeepPages(control, true);
    const std::vector<Area> pages = MakePages({1, 0}, 1);
    {
        CtqSingleLock lock(pages[1]->m_Lock);
        pages[1]->m_Name = u"Record & Play";
    }
    tq::wstring expected = u"<WorkAreas>\n<ActiveWorkArea>Record &amp; Play</ActiveWorkArea>\n";
    for (const Area& page : pages)
        page->WriteXml(expected);
    expected += u"</WorkAreas>\n";
    tq::wstring xml;
    Pages()->WriteXml(xml);
    EXPECT_EQ(xml, expected);
    EXPECT_NE(xml.find(u"<Name>Record &amp; Play</Name>"), tq::wstring::npos);
}
