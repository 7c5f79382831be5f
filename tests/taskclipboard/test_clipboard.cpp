// Copy and paste of blocks and blocklets through the window clipboard: in one task and into
// another, the clipboard block's layout, data the clipboard holds that is not a block, a foreign
// block whose length word lies, and a copy whose stream cannot be written.
#include <cstring>
#include <thread>

#include <tqsim/clipboard.h>
#include <Hosts/Include/vxServerSite.h>
#include <Task/Styles/EStyle.h>

#include "../taskediting/common.h"
#include "kit/kitstyle.h"

using namespace taskediting;

namespace {

using tqkit::Bytes;
using tqkit::operator+;

// The block at a place in the list.
CvxwEBlock* At(CvxwBlockList* list, size_t index)
{
    auto it = list->m_Blocks.begin();
    std::advance(it, index);
    return it->get();
}

const GUID kClipStyle = {0x3C71B0E2, 0x5D4A, 0x4E19, {0x8B, 0x27, 0x60, 0xA4, 0x1F, 0xC3, 0x9E, 0x05}};
// A block type whose plug-in part records the flags of every reader it is read from.
const GUID kReadFlagsBlock = {0x3C71B0E3, 0x5D4A, 0x4E19, {0x8B, 0x27, 0x60, 0xA4, 0x1F, 0xC3, 0x9E, 0x06}};

// The host's site: only its window matters here.
class HostSite : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxServerSite {
public:
    TQ_BEGIN_INTERFACE_MAP(HostSite)
        TQ_INTERFACE_ENTRY(IvxServerSite)
    TQ_END_INTERFACE_MAP()
    STDMETHOD(SetModalState)(LONG) override { return S_OK; }
    STDMETHOD(ShowMessageBox)(LPCWSTR, LPCWSTR, UINT, int*) override { return S_OK; }
    STDMETHOD(Placeholder5)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder6)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder7)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder8)() override { return E_NOTIMPL; }
    STDMETHOD(ShowPopupMenu)(IvxPopupMenu*, LONG, LONG) override { return E_NOTIMPL; }
    STDMETHOD(GetHostWindow)(HWND* window) override
    {
        *window = nullptr;
        return S_OK;
    }
};

std::vector<uint8_t> BlockBytes(HGLOBAL block)
{
    const SIZE_T size = GlobalSize(block);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    std::vector<uint8_t> bytes(p, p + size);
    GlobalUnlock(block);
    return bytes;
}

class ClipboardTest : public EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        if (HasFatalFailure())
            return;
        tqsim::ResetClipboard();
        UseStyle(task);
        site.Attach(tqCreateObject<HostSite>());
        task->SetServerSite(site->GetUnknown());
        format = task->GetActiveStyle()->GetClipboardFormats()[0].format;
    }
    void TearDown() override
    {
        if (other)
            other->SetServerSite(nullptr);
        other = nullptr;
        if (task)
            task->SetServerSite(nullptr);
        site = nullptr;
        tqsim::ResetClipboard();
        EditTest::TearDown();
    }

    // The kit style made active for the task, from the kit's second module.
    void UseStyle(CvxwTask* target)
    {
        if (!styleModule) {
            tqkit::TypeDesc style;
            style.tag = "CS";
            style.kind = tqkit::Kind::Style;
            style.type = kClipStyle;
            style.name = u"Clip Style";
            tqkit::TypeDesc flagged = blocks::BlockType("RF", kReadFlagsBlock);
            flagged.recordsReadFlags = true;
            tqkit::Scenario scenario;
            scenario.Type(style).Type(flagged);
            InstallScenario(u"KitBeta.vxw", scenario);
            styleModule = true;
        }
        ASSERT_NE(ActivateStyle(target, kClipStyle), nullptr);
    }
    // A second task with the same style and site, its own first page current.
    CvxwBlockList* MakeOther()
    {
        other = tqCreateObject<CvxwTask>();
        other->Release();
        UseStyle(other);
        other->SetServerSite(site->GetUnknown());
        CtqComPtr<CTQComObject<CvxwWorkArea>> page = other->GetWorkAreaManager()->GetWorkArea(0);
        page->SetExecutionEngine(&engine);
        other->GetWorkAreaManager()->SetActiveWorkArea(page.get());
        otherArea = page;
        return page->m_BlockList;
    }
    HGLOBAL Held()
    {
        EXPECT_TRUE(OpenClipboard(nullptr));
        HGLOBAL held = GetClipboardData(format);
        CloseClipboard();
        return held;
    }
    bool Copy(CvxwEBlock* block = nullptr)
    {
        return Command([&] { return task->DoCopyBlock(block); });
    }
    bool Paste(CvxwTask* into = nullptr)
    {
        CvxwTask* target = into ? into : task.get();
        EXPECT_TRUE(target->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false));
        const bool pasted = target->DoPaste(nullptr);
        target->DoModifyExit(0, 0, true);
        return pasted;
    }
    // Whether another thread can open the clipboard now, i.e. nobody left it open.
    static bool Closed()
    {
        bool opened = false;
        std::thread([&] {
            opened = OpenClipboard(nullptr) != FALSE;
            if (opened)
                CloseClipboard();
        }).join();
        return opened;
    }

    bool styleModule = false;
    CtqComPtr<CTQComObject<HostSite>> site;
    CtqComPtr<CTQComObject<CvxwTask>> other;
    CtqComPtr<CTQComObject<CvxwWorkArea>> otherArea;
    UINT format = 0;
};

TEST_F(ClipboardTest, ACopiedBlockPastesAfterTheCurrentBlockAsACurrentCopy)
{
    CvxwEBlock* first = Insert(u"First");
    ASSERT_TRUE(first);
    Insert(u"Second");
    Command([&] { return task->InternalMakeCurrentBlock(first); });
    ASSERT_TRUE(Copy());
    EXPECT_TRUE(Closed());
    const size_t entries = Entries();
    ASSERT_TRUE(Paste());
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"First", u"First", u"Second"}));
    EXPECT_EQ(Entries(), entries + 1);
    CvxwEBlock* copy = At(list, 1);
    {
        CtqSingleLock lock(task->GetWorkAreaManager()->m_Lock);
        EXPECT_EQ(area->m_ActiveBlock, copy);
    }
    // Read as a new copy: a block of its own.
    EXPECT_FALSE(IsEqualGUID(copy->m_BlockID, first->m_BlockID));
    EXPECT_TRUE(Closed());
}

TEST_F(ClipboardTest, PastingTwiceGivesTwoBlocksAndLeavesTheClipboardItsBlock)
{
    Insert(u"Only");
    ASSERT_TRUE(Copy());
    HGLOBAL held = Held();
    ASSERT_NE(held, nullptr);
    const std::vector<uint8_t> before = BlockBytes(held);
    ASSERT_TRUE(Paste());
    ASSERT_TRUE(Paste());
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"Only", u"Only", u"Only"}));
    EXPECT_EQ(Held(), held);
    EXPECT_EQ(BlockBytes(held), before);
    EXPECT_EQ(GlobalFlags(held) & GMEM_LOCKCOUNT, 0u);
}

TEST_F(ClipboardTest, AnotherTaskPastesTheBlockAsANewCopy)
{
    CvxwEBlock* source = Insert(u"Source");
    ASSERT_TRUE(Copy());
    CvxwBlockList* into = MakeOther();
    ASSERT_TRUE(Paste(other.get()));
    ASSERT_EQ(into->m_Blocks.size(), 1u);
    EXPECT_EQ(At(into, 0)->GetNameText(), u"Source");
    EXPECT_FALSE(IsEqualGUID(At(into, 0)->m_BlockID, source->m_BlockID));
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"Source"}));
    into->Clear();
    otherArea->SetExecutionEngine(nullptr);
    otherArea = nullptr;
}

// The block on the clipboard: a u32 with the length of the stream after it, which begins with the
// stream header, the source task and the block's type; the length bounds a loadable stream.
TEST_F(ClipboardTest, TheClipboardBlockIsTheStreamBehindItsLength)
{
    Insert(u"Bytes");
    ASSERT_TRUE(Copy());
    const std::vector<uint8_t> bytes = BlockBytes(Held());
    ASSERT_GE(bytes.size(), 4u);
    uint32_t length = 0;
    std::memcpy(&length, bytes.data(), 4);
    ASSERT_LE(length, bytes.size() - 4);
    const Bytes head = tqkit::Header() + tqkit::Guid(task->m_TaskGuid) + tqkit::Guid(kFull);
    ASSERT_GE(length, head.size());
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 4 + head.size()), head);
    const std::vector<uint8_t> stream(bytes.begin() + 4, bytes.begin() + 4 + length);
    const CtqComPtr<CtqMemoryStream> loaded = Loaded(stream);
    ASSERT_TRUE(loaded);
    // The block's own chunks are there: the length covers the directory at the stream's end.
    EXPECT_FALSE(tqkit::ChildNames(loaded).empty());
    // One byte short or one byte more, the directory no longer loads: the length is the stream's.
    const CtqComPtr<CtqMemoryStream> cut = Loaded(std::vector<uint8_t>(stream.begin(), stream.end() - 1));
    EXPECT_TRUE(!cut || tqkit::ChildNames(cut).empty());
    std::vector<uint8_t> longer = stream;
    longer.push_back(0);
    const CtqComPtr<CtqMemoryStream> padded = Loaded(longer);
    EXPECT_TRUE(!padded || tqkit::ChildNames(padded).empty());
}

TEST_F(ClipboardTest, APastedBlockIsReadAsACopyAndFromAnotherTaskAsAForeignCopy)
{
    ASSERT_TRUE(Insert(u"Flags", true, nullptr, kReadFlagsBlock));
    ASSERT_TRUE(Copy());
    tqkit::ClearCalls();
    ASSERT_TRUE(Paste());
    ASSERT_EQ(list->m_Blocks.size(), 2u);
    EXPECT_EQ(tqkit::Count("element:RF", "ReadFlags(0x11)"), 1u);
    CvxwBlockList* into = MakeOther();
    ASSERT_TRUE(Paste(other.get()));
    ASSERT_EQ(into->m_Blocks.size(), 1u);
    EXPECT_EQ(tqkit::Count("element:RF", "ReadFlags(0x31)"), 1u);
    EXPECT_EQ(tqkit::Count("element:RF", "ReadFlags(0x11)"), 1u);
    into->Clear();
    otherArea->SetExecutionEngine(nullptr);
    otherArea = nullptr;
}

TEST_F(ClipboardTest, DataThatIsNoBlockPastesNothing)
{
    Insert(u"Kept");
    const size_t entries = Entries();
    const Bytes valid = [&] {
        EXPECT_TRUE(Copy());
        return BlockBytes(Held());
    }();
    uint32_t honest = 0;
    std::memcpy(&honest, valid.data(), 4);
    const struct {
        const char* name;
        UINT format;  // 0: the block format
        Bytes bytes;
        bool held;    // DoPaste's answer
    } cases[] = {
        {"text", CF_TEXT, {'h', 'i', 0}, false},
        {"empty block", 0, {}, false},
        {"length word cut", 0, {7, 0}, false},
        // A length word that claims more than the block holds is refused before a byte is read.
        {"lying length", 0, tqkit::U32(honest + 1) + Bytes(valid.begin() + 4, valid.begin() + 4 + honest), false},
        {"huge length", 0, tqkit::U32(0xFFFFFFF0u) + Bytes(valid.begin() + 4, valid.begin() + 40), false},
        // An honest length over a stream whose type no plug-in registered inserts nothing.
        {"unknown type", 0,
         tqkit::U32(static_cast<uint32_t>(tqkit::Header().size() + 32)) + tqkit::Header() +
             tqkit::Guid(task->m_TaskGuid) + tqkit::Guid(kUnknown),
         true},
        // The right head and a body cut short.
        {"cut body", 0, tqkit::U32(40) + Bytes(valid.begin() + 4, valid.begin() + 44), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(tqsim::PutForeignClipboardData(c.format ? c.format : format, c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(Paste(), c.held);
        EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"Kept"}));
        EXPECT_EQ(Entries(), entries);
        EXPECT_TRUE(Closed());
        EXPECT_FALSE(task->IsTransactionOpen());
        // Given back to the clipboard on every path: unlocked and unchanged.
        if (c.format)
            continue;  // not in the block format
        HGLOBAL held = Held();
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(GlobalFlags(held) & GMEM_LOCKCOUNT, 0u);
        EXPECT_EQ(BlockBytes(held), c.bytes);
    }
}

TEST_F(ClipboardTest, AFailingWriteLeavesTheClipboardAsItWasAndClosed)
{
    CvxwEBlock* failing = Insert(u"Failing", true, nullptr, blocks::kDataFails);
    ASSERT_TRUE(failing);
    ASSERT_TRUE(tqsim::PutForeignClipboardData(CF_TEXT, "old", 4));
    EXPECT_FALSE(Copy(failing));
    EXPECT_TRUE(Closed());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(BlockBytes(GetClipboardData(CF_TEXT)), (std::vector<uint8_t>{'o', 'l', 'd', 0}));
    EXPECT_FALSE(IsClipboardFormatAvailable(format));
    CloseClipboard();
}

TEST_F(ClipboardTest, AClipboardHeldElsewhereOrNoSiteChangesNothing)
{
    Insert(u"Block");
    ASSERT_TRUE(tqsim::PutForeignClipboardData(CF_TEXT, "old", 4));
    // Another thread holds the clipboard open for the whole time.
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        OpenClipboard(nullptr);
        SetEvent(opened);
        WaitForSingleObject(done, INFINITE);
        CloseClipboard();
    });
    WaitForSingleObject(opened, INFINITE);
    EXPECT_FALSE(Copy());
    EXPECT_FALSE(Paste());
    SetEvent(done);
    holder.join();
    CloseHandle(opened);
    CloseHandle(done);
    EXPECT_FALSE(IsClipboardFormatAvailable(format));

    task->SetServerSite(nullptr);
    EXPECT_FALSE(Copy());
    EXPECT_FALSE(Paste());
    EXPECT_TRUE(Reported(u"Where is my server site."));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"Block"}));
}

TEST_F(ClipboardTest, ACopiedBlockletPastesWithANewHostBlockInOneEntry)
{
    CvxwEBlock* host = Insert(u"Host");
    ASSERT_TRUE(host);
    CvxwEBlocklet* made = nullptr;
    ASSERT_TRUE(
        Command([&] { return task->DoInsertBlocklet(nullptr, &kBlocklet, 0, host, nullptr, true, &made, nullptr); }));
    CtqComPtr<CvxwEBlocklet> blocklet;
    blocklet.Attach(made);
    ASSERT_TRUE(Command([&] { return task->DoCopyBlocklet(); }));
    const size_t entries = Entries();
    ASSERT_TRUE(Paste());
    EXPECT_EQ(Entries(), entries + 1);
    ASSERT_EQ(list->m_Blocks.size(), 2u);
    CvxwEBlock* pasted = At(list, 1);
    EXPECT_NE(pasted, host);
    CtqComPtr<IvxwEBlocklet> current;
    pasted->GetCurrentBlocklet(&current);
    ASSERT_TRUE(current);
    EXPECT_NE(current.get(), static_cast<IvxwEBlocklet*>(blocklet.get()));
    // Without a current blocklet nothing is copied.
    EXPECT_FALSE(Command([&] {
        Command([&] { return task->InternalMakeCurrentBlock(nullptr); });
        return task->DoCopyBlocklet();
    }));
}

TEST_F(ClipboardTest, TheTaskInterfaceCopiesCutsAndPastesBeforeATarget)
{
    CvxwEBlock* a = Insert(u"A");
    CvxwEBlock* b = Insert(u"B");
    ASSERT_TRUE(a && b);
    IvxwTask& api = task->m_TaskInterface;  // through the chain, as a caller reaches it
    EXPECT_EQ(api.CopyBlock(static_cast<IvxwEBlock*>(a)), S_OK);
    // Before the first block: at the start.
    EXPECT_EQ(api.PasteBlocks(static_cast<IvxwEBlock*>(a), 1), S_OK);
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"A", u"A", u"B"}));
    EXPECT_EQ(At(list, 1), a);
    // Cut: copied, then deleted.
    EXPECT_EQ(api.CutBlock(static_cast<IvxwEBlock*>(b)), S_OK);
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"A", u"A"}));
    // Before the second block: after the first.
    EXPECT_EQ(api.PasteBlocks(static_cast<IvxwEBlock*>(a), 1), S_OK);
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"A", u"B", u"A"}));
    // Text on the clipboard: nothing to paste.
    ASSERT_TRUE(tqsim::PutForeignClipboardData(CF_TEXT, "x", 2));
    EXPECT_EQ(api.PasteBlocks(nullptr, 0), S_FALSE);
    EXPECT_EQ(Names().size(), 3u);
}

}  // namespace
