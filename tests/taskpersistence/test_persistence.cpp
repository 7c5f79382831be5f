// Saving and loading a task: the task's own sections byte for byte, the round trip of a small task,
// the version gates of the chunks, the failures that leave the empty task, the post-load passes,
// the document name, a failed save that keeps its target and the reload from a blob.
#include <Task/Workspace/TaskManager.h>
#include "common.h"

#include <objidl.h>

using namespace persistence;

namespace {

constexpr size_t kStyleTypeAt = 13 + 16;
constexpr size_t kTaskGuidAt = 13 + 32;

GUID GuidAt(const Bytes& bytes, size_t at)
{
    GUID g{};
    if (bytes.size() >= at + 16) {
        std::memcpy(&g.Data1, &bytes[at], 4);
        std::memcpy(&g.Data2, &bytes[at + 4], 2);
        std::memcpy(&g.Data3, &bytes[at + 6], 2);
        std::memcpy(g.Data4, &bytes[at + 8], 8);
    }
    return g;
}

Tree* ChildOf(Tree& tree, const std::string& name)
{
    for (auto& [childName, child] : tree.children)
        if (childName == name)
            return &child;
    return nullptr;
}

void Drop(Tree& tree, const std::string& name)
{
    tree.children.erase(std::remove_if(tree.children.begin(), tree.children.end(),
                                       [&](const auto& entry) { return entry.first == name; }),
                        tree.children.end());
}

std::vector<std::string> ChildNames(const Tree& tree)
{
    std::vector<std::string> out;
    for (const auto& entry : tree.children)
        out.push_back(entry.first);
    return out;
}

}  // namespace

TEST_F(PersistenceTest, TheTasksOwnSectionsAreWrittenByteForByte)
{
    Fill();
    // Without a name: a new task's default name would stand in the core section.
    CvxwTaskManager::GetManager().SetTaskName(task.get(), u"");
    const GUID before = task->m_TaskGuid;
    CtqComPtr<CtqMemoryStream> saved = Saved();
    Tree tree = blocks::Capture(saved);

    // Inline: the header, the format, the style's type and the task's new GUID.
    ASSERT_GE(tree.own.size(), kTaskGuidAt + 16);
    EXPECT_EQ(tree.own, Header() + Guid(kvxwTaskFormatGuid) + Guid(kStyle) + Guid(task->m_TaskGuid) +
                            U32(ScriptedParts::kStyleMarker));
    EXPECT_FALSE(IsEqualGUID(task->m_TaskGuid, before));

    // The kit's style is no known task type: its in-use list stands only in "vxwDependencies".
    const std::vector<std::string> names = ChildNames(tree);
    for (const char* name : {"vxwTask:5.0.0", "vxwCore:4.0.0", "vxwDependencies", "vxwExternalInputs", "vxwBlocks",
                             "vxwSessionManager", "vxwExecutionConfig", "vxwCore:6.0.0"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_EQ(std::find(names.begin(), names.end(), "vxwDependencies2"), names.end());

    EXPECT_EQ(*ChildOf(tree, "vxwTask:5.0.0"), (Tree{Header() + U32(0), {}}));
    EXPECT_EQ(*ChildOf(tree, "vxwCore:4.0.0"), (Tree{Header() + Bytes{0} + Narrow(""), {Side(Wide(""))}}));
    EXPECT_EQ(*ChildOf(tree, "vxwCore:6.0.0"),
              (Tree{Header() + U32(0) + Bytes{1} + Narrow("Paused"), {Side(Wide("Paused"))}}));

    // The kit's style keeps one page: the active page stands flat in the task's chunk, its block
    // list as the list writes it.
    EXPECT_FALSE(ChildOf(tree, "vxwWorkAreaInfo"));
    CtqComPtr<ItqStream> alone = tqkit::NewStream();
    {
        CvxwOutStream out(alone, nullptr, 0x2);
        ASSERT_EQ(list->DoWrite(out), S_OK);
    }
    EXPECT_EQ(*ChildOf(tree, "vxwBlocks"), blocks::Capture(alone));
}

TEST_F(PersistenceTest, SavingThroughTheStagingStreamKeepsTheBytesOfADirectSave)
{
    Fill();
    CtqComPtr<CtqMemoryStream> saved = SavedTarget();
    const GUID first = task->m_TaskGuid;
    const Bytes viaSave = blocks::AllBytes(saved);

    CtqComPtr<CtqMemoryStream> direct;
    direct.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(direct, nullptr, 0x2);
        ASSERT_EQ(task->DoSave(out), S_OK);
    }
    Bytes viaDoSave = tqkit::PluginKitTest::Committed(direct);
    // Each save makes its own task GUID: put the first one in its place.
    const Bytes second = Guid(task->m_TaskGuid);
    const auto at = std::search(viaDoSave.begin(), viaDoSave.end(), second.begin(), second.end());
    ASSERT_NE(at, viaDoSave.end());
    const Bytes firstBytes = Guid(first);
    std::copy(firstBytes.begin(), firstBytes.end(), at);
    EXPECT_EQ(viaSave, viaDoSave);
}

TEST_F(PersistenceTest, SaveAndLoadGiveTheSameTaskWithANewGuid)
{
    Fill();
    const std::vector<tq::wstring> names = Names();
    CtqComPtr<CtqMemoryStream> saved = Saved();
    const GUID stored = GuidAt(blocks::AllBytes(saved), kTaskGuidAt);
    EXPECT_EQ(task->m_DocumentName, u"Doc");

    // Another state first, so that the load has to bring everything back.
    task->m_ViewToolbarSetting = 1;
    task->m_InTextState = false;
    task->m_StateText.clear();
    listener.Clear();
    ASSERT_EQ(Load(saved), S_OK) << tqkit::U8(ErrorText()) << " " << std::hex << ErrorCode();

    EXPECT_EQ(Names(), names);
    EXPECT_EQ(BlockTypes(), (std::vector<GUID>{blocks::kFull, blocks::kSecond}));
    EXPECT_EQ(InputNames(), std::vector<tq::wstring>{u"Signal"});
    EXPECT_EQ(task->m_ViewToolbarSetting, 0u);
    EXPECT_TRUE(task->m_InTextState.load());
    EXPECT_EQ(task->m_StateText, u"Paused");
    EXPECT_FALSE(IsEqualGUID(task->m_TaskGuid, stored));
    EXPECT_TRUE(task->m_Loaded);
    EXPECT_FALSE(task->IsModified());
    EXPECT_TRUE(task->m_ClearUndoHistory);
    EXPECT_EQ(ActiveStyleType(), kStyle);
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(parts.engineRuns, std::vector<bool>{task->GetRunProjectOnLoad()});
    bool replaced = false;
    for (const auto& hint : listener.Hints())
        replaced = replaced || hint->m_TaskReplaced;
    EXPECT_TRUE(replaced);
    // Nothing went wrong on the way.
    for (const tq::wstring& problem : Problems())
        ADD_FAILURE() << tqkit::U8(problem);
}

TEST_F(PersistenceTest, TheVersionGatesOfTheChunks)
{
    Fill();
    // Written with the in-use list inline (a style whose placement query answers 0) and without.
    parts.placement = 0;
    const Tree inlineList = blocks::Capture(Saved());
    parts.placement = 1;
    const Tree chunkOnly = blocks::Capture(Saved());
    ASSERT_TRUE(ChildOf(const_cast<Tree&>(inlineList), "vxwDependencies2"));

    struct Case {
        const char* what;
        const Tree* source;
        std::function<void(Tree&)> change;
        HRESULT result;
        uint32_t toolbar;
        uint8_t textState;
        const char16_t* stateText;
    };
    const Case cases[] = {
        // Without "vxwCore:4.0.0" the list is expected inline after the style's contents.
        {"no core chunk, list inline", &inlineList, [](Tree& t) { Drop(t, "vxwCore:4.0.0"); }, S_OK, 0, 1, u"Paused"},
        {"no core chunk, no list inline", &chunkOnly, [](Tree& t) { Drop(t, "vxwCore:4.0.0"); }, E_FAIL, 1, 0, u""},
        // A 6.0.0 stream gives the toolbar setting only; the 6.0.1 one the text-state flag too.
        {"main stream 6.0.0", &chunkOnly, [](Tree& t) { std::copy_n(U32(6).begin(), 4, t.own.begin() + 1); std::copy_n(U32(0).begin(), 4, t.own.begin() + 5); std::copy_n(U32(0).begin(), 4, t.own.begin() + 9); },
         S_OK, 0, 0, u""},
        {"main stream 6.0.1", &chunkOnly, [](Tree& t) { std::copy_n(U32(6).begin(), 4, t.own.begin() + 1); std::copy_n(U32(0).begin(), 4, t.own.begin() + 5); std::copy_n(U32(1).begin(), 4, t.own.begin() + 9); },
         S_OK, 0, 1, u""},
        {"whole stream", &chunkOnly, [](Tree&) {}, S_OK, 0, 1, u"Paused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree = *c.source;
        c.change(tree);
        // A fresh state whose values show what the load brought.
        task->m_ViewToolbarSetting = 1;
        task->m_InTextState = false;
        task->m_StateText.clear();
        EXPECT_EQ(Load(blocks::Build(tree)), c.result);
        EXPECT_EQ(task->m_ViewToolbarSetting, c.toolbar);
        EXPECT_EQ(task->m_InTextState.load() ? 1 : 0, c.textState);
        EXPECT_EQ(task->m_StateText, c.stateText);
        EXPECT_EQ(list->GetCount(), c.result == S_OK ? 2u : 0u);
        task->ResetErrorState();
    }
}

TEST_F(PersistenceTest, AStoredPersistDataValueClearsTheRunOnLoadFlag)
{
    Fill();
    Tree tree = blocks::Capture(Saved());
    for (uint32_t value : {0u, 1u}) {
        SCOPED_TRACE(value);
        ChildOf(tree, "vxwTask:5.0.0")->own = Header() + U32(value);
        parts.engineRuns.clear();
        ASSERT_EQ(Load(blocks::Build(tree)), S_OK);
        // The user option's default is to run on load.
        EXPECT_EQ(task->GetRunProjectOnLoad(), value == 0);
        EXPECT_EQ(parts.engineRuns, std::vector<bool>{value == 0});
    }
}

TEST_F(PersistenceTest, AFailedLoadReportsItsCodeAndLeavesTheEmptyTask)
{
    Fill();
    const Tree good = blocks::Capture(Saved());
    const tq::wstring otherStyle = vxwLoadResourceString(78);
    struct Case {
        const char* what;
        std::function<void(Tree&)> change;
        HRESULT result;
        HRESULT reported;
    };
    const Case cases[] = {
        // A format GUID of something else is reported with a failure code, never with 0.
        {"not a task", [](Tree& t) { t.own[13] ^= 0xFF; }, E_FAIL, static_cast<HRESULT>(0x80040103)},
        {"older than 1.0.0", [](Tree& t) { std::copy_n(U32(0).begin(), 4, t.own.begin() + 1); }, E_FAIL,
         static_cast<HRESULT>(0x80040106)},
        {"another style", [](Tree& t) { const Bytes g = Guid(kOtherStyle); std::copy(g.begin(), g.end(), t.own.begin() + kStyleTypeAt); },
         E_FAIL, static_cast<HRESULT>(0x80040107)},
        {"cut short", [](Tree& t) { t.own.resize(kTaskGuidAt + 4); }, E_FAIL, static_cast<HRESULT>(0x80040103)},
        // The page's blocks missing: the work-area part's own failure.
        {"damaged work areas", [](Tree& t) { Drop(t, "vxwBlocks"); }, E_FAIL, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree = good;
        c.change(tree);
        task->ResetErrorState();
        EXPECT_EQ(Load(blocks::Build(tree)), c.result);
        EXPECT_EQ(ErrorCode(), c.reported);
        // The empty task of the active style.
        EXPECT_EQ(list->GetCount(), 0u);
        EXPECT_TRUE(InputNames().empty());
        EXPECT_EQ(ActiveStyleType(), kStyle);
        EXPECT_FALSE(task->m_Persisting);
        EXPECT_FALSE(task->m_Loading);
        EXPECT_FALSE(task->IsModified());
    }
    // Message 78 names the active style.
    Tree tree = good;
    const Bytes g = Guid(kOtherStyle);
    std::copy(g.begin(), g.end(), tree.own.begin() + kStyleTypeAt);
    task->ResetErrorState();
    EXPECT_EQ(Load(blocks::Build(tree)), E_FAIL);
    EXPECT_NE(ErrorText().find(u"Persisted"), tq::wstring::npos) << tqkit::U8(ErrorText());
    EXPECT_FALSE(otherStyle.empty());
}

TEST_F(PersistenceTest, AQuietLoadSendsNoProgressButTheReplacedHint)
{
    Fill();
    CtqComPtr<CtqMemoryStream> saved = Saved();
    for (DWORD flags : {0x1u, 0x41u}) {
        SCOPED_TRACE(flags);
        listener.Clear();
        ASSERT_EQ(Load(saved, flags), S_OK);
        size_t replaced = 0;
        for (const auto& hint : listener.Hints())
            replaced += hint->m_TaskReplaced ? 1 : 0;
        EXPECT_EQ(replaced, 1u);
        // The task's own points in their order (the components may add theirs between them).
        std::vector<uint32_t> own;
        for (uint32_t percent : Progress())
            if (percent == 0 || percent == 5 || percent == 10 || percent == 95 || percent == 100)
                own.push_back(percent);
        EXPECT_EQ(own, flags & 0x40 ? std::vector<uint32_t>{} : (std::vector<uint32_t>{0, 5, 10, 95, 100}));
        if (flags & 0x40) {
            EXPECT_TRUE(Progress().empty());
        }
    }
}

TEST_F(PersistenceTest, SaveKeepsTheDocumentNameWhenAsked)
{
    struct Case {
        DWORD flags;
        const char16_t* name;
        const char16_t* after;
        bool hint;
    };
    const Case cases[] = {
        {0, u"New", u"New", true},
        {0, u"Doc", u"Doc", false},
        {0x40, u"Quiet", u"Doc", false},
        {0x2000, u"Kept", u"Doc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tqkit::U8(c.name));
        task->m_DocumentName = u"Doc";
        listener.Clear();
        Saved(nullptr, c.flags, c.name);
        EXPECT_EQ(task->m_DocumentName, c.after);
        Exit();  // the queued name hint is delivered when the lock is left
        bool named = false;
        for (const auto& hint : listener.Hints())
            named = named || hint->m_DocumentNameChanged;
        EXPECT_EQ(named, c.hint);
        ASSERT_TRUE(Enter());
    }
}

TEST_F(PersistenceTest, ASaveWithAnErrorStateFailsButWritesTheTask)
{
    Fill();
    tq::wstring message = u"earlier";
    tq::wstring caption;
    task->ReportError(&GUID_NULL, E_FAIL, 5, message, 0, caption, 1, true);
    HRESULT hr = S_OK;
    CtqComPtr<CtqMemoryStream> saved = Saved(&hr);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_TRUE(task->IsModified());
    EXPECT_EQ(task->m_DocumentName, tq::wstring());
    task->ResetErrorState();
    EXPECT_EQ(Load(saved), S_OK);
    EXPECT_EQ(list->GetCount(), 2u);
}

TEST_F(PersistenceTest, AFailingSaveLeavesTheTargetByteForByte)
{
    Fill();
    CtqComPtr<CtqMemoryStream> target = SavedTarget();
    const Bytes committed = blocks::AllBytes(target);
    // A step whose plug-in cannot write its data fails the save part-way.
    Append(blocks::kDataFails);
    const HRESULT hr = task->Save(target, u"Other", 0, 0);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(ErrorCode(), static_cast<HRESULT>(0x80040103));
    EXPECT_EQ(task->m_DocumentName, u"Doc");
    EXPECT_TRUE(task->IsModified());
    EXPECT_FALSE(task->m_Persisting);
    EXPECT_EQ(blocks::AllBytes(target), committed);
}

TEST_F(PersistenceTest, APostLoadPassAskingOnceMoreRunsEveryParticipantAgain)
{
    Fill();
    CtqComPtr<CtqMemoryStream> saved = Saved();
    parts.answers["style"] = [](ULONG pass) { return pass == 0 ? VXW_S_ANOTHER_PASS : S_OK; };
    parts.calls.clear();
    ASSERT_EQ(Load(saved), S_OK);
    const std::vector<std::pair<std::string, ULONG>> expected{{"workareas", 0}, {"tools", 0}, {"style", 0},
                                                              {"workareas", 1}, {"tools", 1}, {"style", 1}};
    EXPECT_EQ(parts.calls, expected);
}

TEST_F(PersistenceTest, APostLoadPassThatAlwaysAsksAgainEndsTheLoad)
{
    Fill();
    CtqComPtr<CtqMemoryStream> saved = Saved();
    parts.answers["tools"] = [](ULONG) { return VXW_S_ANOTHER_PASS; };
    parts.calls.clear();
    EXPECT_EQ(Load(saved), static_cast<HRESULT>(0x80040103));
    EXPECT_EQ(ErrorCode(), static_cast<HRESULT>(0x80040103));
    size_t styleCalls = 0;
    for (const auto& call : parts.calls)
        styleCalls += call.first == "style" ? 1 : 0;
    EXPECT_EQ(styleCalls, kvxwMaxPostLoadPasses);
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_TRUE(InputNames().empty());
    EXPECT_TRUE(Reported(u"The post-load passes did not settle."));
}

TEST_F(PersistenceTest, ReloadFromBlobReplacesTheContentAndKeepsTheObject)
{
    Fill();
    const Bytes committed = blocks::AllBytes(SavedTarget());
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, committed.size());
    ASSERT_TRUE(memory);
    std::memcpy(GlobalLock(memory), committed.data(), committed.size());
    GlobalUnlock(memory);
    CtqComPtr<ILockBytes> bytes;
    ASSERT_EQ(CreateILockBytesOnHGlobal(memory, TRUE, &bytes), S_OK);

    // Another content first; the reload brings the saved one back into the same object.
    list->Clear();
    CvxwTask* const object = task.get();
    const GUID before = task->m_TaskGuid;
    Exit();
    EXPECT_EQ(task->ReloadFromBlob(bytes), S_OK);
    ASSERT_TRUE(Enter());
    ResetArea();
    EXPECT_EQ(task.get(), object);
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"First", u"Second"}));
    EXPECT_EQ(InputNames(), std::vector<tq::wstring>{u"Signal"});
    EXPECT_FALSE(IsEqualGUID(task->m_TaskGuid, before));
    EXPECT_EQ(task->ReloadFromBlob(nullptr), E_POINTER);
}
