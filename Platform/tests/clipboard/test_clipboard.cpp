// The window clipboard: who may change it, what it owns, text formats and foreign data.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <tqsim/clipboard.h>

namespace {

// Copies the bytes into a movable global block, the kind the clipboard takes, and returns it
// unlocked. The caller owns it until a SetClipboardData call accepts it.
HGLOBAL Block(const std::vector<BYTE>& bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    // A movable block of zero bytes has no memory to lock, so an empty vector skips the copy.
    if (!bytes.empty()) {
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
    }
    return block;
}

// Copies as many bytes as GlobalSize reports, so comparing the result checks a block's exact
// length as well as its content.
std::vector<BYTE> Contents(HGLOBAL block)
{
    const SIZE_T size = GlobalSize(block);
    const auto* p = static_cast<const BYTE*>(GlobalLock(block));
    std::vector<BYTE> bytes(p, p + size);
    GlobalUnlock(block);
    return bytes;
}

// GlobalFlags can be asked about a freed handle and then answers GMEM_INVALID_HANDLE. The answer
// is meaningful only while no later allocation has been given the same handle value.
bool IsLive(HGLOBAL block)
{
    return (GlobalFlags(block) & GMEM_INVALID_HANDLE) == 0;
}

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clipboard outlives a single test. An ASSERT that returns early skips the test's own
        // CloseClipboard, so the state is reset on both sides of the test.
        tqsim::ResetClipboard();
        format = RegisterClipboardFormatW(u"TQ:test:ClipFormat");
    }
    void TearDown() override { tqsim::ResetClipboard(); }
    UINT format = 0;
};

TEST_F(Clipboard, OnlyTheOpeningThreadMayUseIt)
{
    // This block is refused while the clipboard is closed and accepted further down. From then on
    // the clipboard owns it, which is why it has no GlobalFree here, unlike theirs.
    HGLOBAL mine = Block({1});
    // Closed: nobody may change or read it.
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
    EXPECT_EQ(SetClipboardData(format, mine), nullptr);
    EXPECT_EQ(GetClipboardData(format), nullptr);
    EXPECT_FALSE(CloseClipboard());
    EXPECT_TRUE(IsLive(mine));  // a refused block stays the caller's

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(OpenClipboard(nullptr));  // the opener again
    // The last error belongs to a thread, so the worker must read it itself, directly after the
    // failing call. The results are kept here and checked once the thread has ended.
    struct Seen {
        BOOL open, empty, close, available;
        HANDLE set, get;
        DWORD openError, emptyError;
    } other{};
    HGLOBAL theirs = Block({2});
    // Joining the temporary at once means the worker is done before other is read, so the captures
    // by reference need no lock.
    std::thread([&] {
        other.open = OpenClipboard(nullptr);
        other.openError = GetLastError();
        other.empty = EmptyClipboard();
        other.emptyError = GetLastError();
        other.set = SetClipboardData(format, theirs);
        other.get = GetClipboardData(format);
        other.close = CloseClipboard();
        // Asking for availability needs no opening, so FALSE here means that neither refused block
        // was stored.
        other.available = IsClipboardFormatAvailable(format);
    }).join();
    EXPECT_FALSE(other.open);
    EXPECT_EQ(other.openError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(other.empty);
    EXPECT_EQ(other.emptyError, static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
    EXPECT_EQ(other.set, nullptr);
    EXPECT_EQ(other.get, nullptr);
    EXPECT_FALSE(other.close);
    EXPECT_FALSE(other.available);
    EXPECT_TRUE(IsLive(theirs));
    GlobalFree(theirs);

    // The opener's closing frees it for the others.
    ASSERT_TRUE(EmptyClipboard());
    // Success is shown by getting the same handle back; ownership passes with it.
    EXPECT_EQ(SetClipboardData(format, mine), mine);
    // Openings are not counted: this thread opened twice, yet one close is enough for the other
    // thread to get in.
    ASSERT_TRUE(CloseClipboard());
    BOOL reopened = FALSE;
    std::vector<BYTE> read;
    std::thread([&] {
        reopened = OpenClipboard(nullptr);
        // The bytes are copied out between opening and closing, because the handle stays the
        // clipboard's and may be freed by whoever opens it next.
        read = Contents(GetClipboardData(format));
        CloseClipboard();
    }).join();
    EXPECT_TRUE(reopened);
    EXPECT_EQ(read, (std::vector<BYTE>{1}));
}

TEST_F(Clipboard, OpeningNeedsALiveWindowWhoBecomesOwnerWhenEmptying)
{
    // The handle must be non-null to be refused: nullptr is accepted and opens the clipboard
    // without a window, as the other tests do.
    EXPECT_FALSE(OpenClipboard(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFFFF0))));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    HWND window = CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(OpenClipboard(window));
    EXPECT_EQ(GetOpenClipboardWindow(), window);
    EXPECT_EQ(GetClipboardOwner(), nullptr);  // opening alone does not take it over
    ASSERT_TRUE(EmptyClipboard());
    // The owner is the window that was named when opening, recorded at the moment of emptying.
    EXPECT_EQ(GetClipboardOwner(), window);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
    // Closing clears the open window but leaves the owner.
    EXPECT_EQ(GetClipboardOwner(), window);
    DestroyWindow(window);
}

TEST_F(Clipboard, OwnsTheBlocksItHolds)
{
    // The clipboard ends the life of each of these blocks: first by replacement, second and text
    // by emptying. The test must free none of them.
    HGLOBAL first = Block({1, 2});
    HGLOBAL second = Block({3});
    HGLOBAL text = Block({'a', 0});
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(format, first), first);
    // Freeing the old block before storing the new one would leave a dead handle here, as both are
    // the same.
    EXPECT_EQ(SetClipboardData(format, first), first);  // the same block again stays
    EXPECT_TRUE(IsLive(first));
    EXPECT_EQ(SetClipboardData(format, second), second);  // replacing frees the old one
    EXPECT_FALSE(IsLive(first));
    EXPECT_EQ(SetClipboardData(CF_TEXT, text), text);
    EXPECT_EQ(GetClipboardData(format), second);
    // Format 0 and a null block both give null and leave second in place, as the checks after
    // closing show.
    EXPECT_EQ(SetClipboardData(0, second), nullptr);
    EXPECT_EQ(SetClipboardData(format, nullptr), nullptr);
    ASSERT_TRUE(CloseClipboard());

    // Held across closing; availability is asked without opening.
    EXPECT_TRUE(IsClipboardFormatAvailable(format));
    EXPECT_TRUE(IsLive(second));
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsLive(second));
    EXPECT_FALSE(IsLive(text));
    EXPECT_FALSE(IsClipboardFormatAvailable(format));
    EXPECT_EQ(GetClipboardData(format), nullptr);
    ASSERT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, TextFormatsAreMadeFromEachOther)
{
    // Sizes are in bytes, and UTF-16 units stand low byte first, so {0xE9, 0} is U+00E9, the
    // letter that the ANSI byte 0xE9 gives. In the unterminated Unicode row, five bytes hold two
    // whole units and a lone 'x', which is dropped. Each result ends with a terminator, even the
    // one made from no bytes.
    const struct {
        const char* name;
        UINT put;
        std::vector<BYTE> bytes;
        UINT asked;
        std::vector<BYTE> expected;
    } cases[] = {
        {"unicode to ansi", CF_UNICODETEXT, {'H', 0, 0xE9, 0, 0, 0}, CF_TEXT, {'H', 0xE9, 0}},
        {"ansi to unicode", CF_TEXT, {'H', 0xE9, 0}, CF_UNICODETEXT, {'H', 0, 0xE9, 0, 0, 0}},
        // Text without its terminator is read within the block only.
        {"unterminated ansi", CF_TEXT, {'o', 'k'}, CF_UNICODETEXT, {'o', 0, 'k', 0, 0, 0}},
        {"unterminated unicode", CF_UNICODETEXT, {'o', 0, 'k', 0, 'x'}, CF_TEXT, {'o', 'k', 0}},
        {"empty", CF_TEXT, {}, CF_UNICODETEXT, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Putting must also discard the previous row's made text: the second row leaves a Unicode
        // text behind, and the third asks for Unicode again but expects "ok".
        ASSERT_TRUE(tqsim::PutForeignClipboardData(c.put, c.bytes.data(), c.bytes.size()));
        // A format that can be made counts as available before anyone has asked for its data.
        EXPECT_TRUE(IsClipboardFormatAvailable(c.asked));
        ASSERT_TRUE(OpenClipboard(nullptr));
        HGLOBAL made = GetClipboardData(c.asked);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(Contents(made), c.expected);
        EXPECT_EQ(GetClipboardData(c.asked), made);  // made once, then held
        ASSERT_TRUE(CloseClipboard());
    }

    // A new text replaces what was made from the old one.
    ASSERT_TRUE(tqsim::PutForeignClipboardData(CF_TEXT, "a", 2));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Made from "a". If it survived the next CF_TEXT, the two formats would give different texts.
    HGLOBAL stale = GetClipboardData(CF_UNICODETEXT);
    const char16_t fresh[] = u"b";
    // u"b" is two units with its terminator, hence 4 bytes.
    HGLOBAL unicode = Block({reinterpret_cast<const BYTE*>(fresh), reinterpret_cast<const BYTE*>(fresh) + 4});
    HGLOBAL ansi = Block({'c', 0});
    ASSERT_EQ(SetClipboardData(CF_TEXT, ansi), ansi);
    EXPECT_FALSE(IsLive(stale));
    EXPECT_EQ(Contents(GetClipboardData(CF_UNICODETEXT)), (std::vector<BYTE>{'c', 0, 0, 0}));
    // Both formats are now put explicitly, with the different texts "b" and "c", so neither may be
    // remade from the other.
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, unicode), unicode);
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), unicode);
    EXPECT_EQ(GetClipboardData(CF_TEXT), ansi);  // a text put on it is no made one
    ASSERT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, ForeignDataIsAnExactBlockWithoutOwner)
{
    // The window becomes owner first, so that the null owner after the foreign put is a real
    // change.
    HWND window = CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(OpenClipboard(window));
    ASSERT_TRUE(EmptyClipboard());
    const BYTE bytes[] = {9, 8, 7};
    EXPECT_FALSE(tqsim::PutForeignClipboardData(format, bytes, sizeof bytes));  // open here
    ASSERT_TRUE(CloseClipboard());

    ASSERT_TRUE(tqsim::PutForeignClipboardData(format, bytes, sizeof bytes));
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL block = GetClipboardData(format);
    // The size must be exactly 3, not rounded up, since readers such as Contents take the length
    // from it.
    EXPECT_EQ(GlobalSize(block), sizeof bytes);
    EXPECT_EQ(Contents(block), (std::vector<BYTE>{9, 8, 7}));
    ASSERT_TRUE(CloseClipboard());
    // The clipboard is closed again, so this refusal is due to format 0 alone.
    EXPECT_FALSE(tqsim::PutForeignClipboardData(0, bytes, 1));
    DestroyWindow(window);
}

}  // namespace

// Clipboard formats and window messages are numbered from one atom table: the same name, in
// either case, gives the same number for both, and different names give different numbers.
TEST(ClipboardFormats, ShareTheAtomsOfRegisteredWindowMessages)
{
    const UINT format = RegisterClipboardFormatW(u"TQ:test:SharedAtom");
    // Registered names get numbers from 0xC000 to 0xFFFF, clear of predefined formats such as
    // CF_TEXT.
    EXPECT_GE(format, 0xC000u);
    EXPECT_LE(format, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageW(u"TQ:test:SharedAtom"), format);
    EXPECT_EQ(RegisterWindowMessageW(u"tq:TEST:sharedatom"), format);
    EXPECT_EQ(RegisterClipboardFormatW(u"TQ:TEST:SHAREDATOM"), format);

    // The same sharing with the message registered first, to show that the order does not matter.
    const UINT message = RegisterWindowMessageW(u"TQ:test:MessageFirst");
    EXPECT_GE(message, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatW(u"tq:test:messagefirst"), message);
    EXPECT_NE(message, format);

    // 0 is the failure value and lies outside the range of registered numbers.
    EXPECT_EQ(RegisterClipboardFormatW(u""), 0u);
    EXPECT_EQ(RegisterClipboardFormatW(nullptr), 0u);
}
