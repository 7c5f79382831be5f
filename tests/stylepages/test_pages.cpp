// The create-new wizard pages of a style tree: the merged list by the descriptors' orders, the
// page walk a scripted wizard makes over it, the page calls reaching the styles that own the
// pages, and the records' layouts as bytes.
#include <cstdio>
#include <cstring>
#include <functional>

#include "common.h"
#include "kit/bytes.h"

using namespace stylepages;
using tqkit::Bytes;
using tqkit::U32;
using tqkit::U8;
using tqkit::operator+;

namespace {

// Checks how a style tree merges the create-new pages of its styles into one list and steers a
// wizard through it. A page index packs two numbers: the position in the list in the high 16 bits
// and the owning style's own page in the low 16. The tests set the descriptors' values and the
// scripts first, then make the tree, and the list is built from those on the first page call that
// needs it. Results are compared with the recorded plug-in calls, and the last test compares the
// records byte by byte.
constexpr HRESULT kCreateNewCase = 0x00040212;
// The argument the wizard passes with its page calls.
void* const kArgument = reinterpret_cast<void*>(0xA5);

// Writes numbers in the same form as the module's records, so 0xFFFFFFFF becomes "0xffffffff".
std::string Hex(unsigned long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

// A record as the wizard hands it in: cleared, its inner size unknown.
CvxwEStyle::CreateNewPage Cleared()
{
    CvxwEStyle::CreateNewPage page;
    // Leaves kind 0 and page index 0xFFFFFFFF, so a call that gives no page can be told from one
    // that does.
    CvxwEStyle::ClearCreateNewPage(page);
    return page;
}

// The wizard: from index 0, each page's returned index is the next call's, until a call gives no
// page (kind 0). Each answer as "k<kind> <page index>".
std::vector<std::string> Walk(CvxwEStyle* style)
{
    std::vector<std::string> pages;
    ULONG index = 0;
    // The limit ends the walk if a style never answers with kind 0. The longest expected walk has
    // four answers.
    for (int i = 0; i < 12; ++i) {
        // A new record for each call, so nothing of the previous page can pass for an answer.
        CvxwEStyle::CreateNewPage page = Cleared();
        EXPECT_EQ(style->GetNextCreateNewPage(index, &page, kArgument), S_OK);
        // Added before the check for the end, so the page index of the final empty answer is
        // compared too.
        pages.push_back("k" + std::to_string(page.kind) + " " + Hex(page.pageIndex));
        if (page.kind == 0)
            break;
        index = page.pageIndex;
    }
    return pages;
}

// An empty values map puts all four descriptors at order 0, which leaves the tree without a list.
// The application is the type the tree is made for, and the lists hold the walk's answers and the
// plug-in calls.
struct WizardCase {
    const char* name;
    std::map<std::string, Values> values;
    std::map<std::string, Script> scripts;
    const GUID* application;
    HRESULT hasPages;
    std::vector<std::string> pages;
    std::vector<std::string> calls;
};

// The page calls keep answering S_OK unless the caller changes pageAnswer afterwards.
Script Pages(uint32_t pages, uint32_t builtIn = 0, HRESULT builtInResult = S_OK)
{
    Script script;
    script.pages = pages;
    script.builtInAnswer = builtIn;
    script.builtInResult = builtInResult;
    return script;
}

class StylePages : public PagesTest {};

// Lower orders come first, and a style whose order is already taken is left out: X and Y both have
// 10, and no call to Y is expected although it is scripted with three pages.
TEST_F(StylePages, TheWizardWalksThePagesOfTheStylesInTheirOrder)
{
    // The index returned is the style's own plus 0x10000 times its position. With X at 0 and the
    // root at 1, X's first page gives 0x1 and the root's gives 0x10001. The last empty answer
    // follows the same sum: the cleared 0xFFFFFFFF plus 0x10000 wraps to 0xffff at position 1, and
    // position 2 gives 0x1ffff.
    const WizardCase cases[] = {
        {"a tree without orders: the root's plug-in serves every call",
         {}, {{"Root", Pages(2)}}, &kRoot, S_FALSE,
         {"k1 0x1", "k1 0x2", "k0 0xffffffff"},
         {"Root Built", "Root GetNext(0x0,0xa5)", "Root GetNext(0x1,0xa5)", "Root GetNext(0x2,0xa5)"}},
        {"root 20, X 10, Y 10: X, then the root; Y gives nothing",
         {{"Root", {20, 1, 0}}, {"X", {10, 0, 0}}, {"Y", {10, 0, 0}}}, {{"Root", Pages(1)}, {"X", Pages(1)}, {"Y", Pages(3)}},
         &kRoot, S_OK,
         {"k1 0x1", "k1 0x10001", "k0 0xffff"},
         {"Root QueryBuiltInPage(size=40,answer=0,last=1)", "X Built", "Root Built", "X GetNext(0x0,0x0)",
          "X GetNext(0x1,0x0)", "Root GetNext(0x0,0x0)", "Root GetNext(0x1,0x0)"}},
        {"an application-only sub-style of another application gives no pages",
         {{"Root", {20, 1, 0}}, {"Z", {10, 1, 0}}}, {{"Root", Pages(1)}, {"Z", Pages(1)}}, &kRoot, S_OK,
         {"k1 0x1", "k0 0xffffffff"},
         {"Root QueryBuiltInPage(size=40,answer=0,last=1)", "Root Built", "Root GetNext(0x0,0x0)", "Root GetNext(0x1,0x0)"}},
        {"the same sub-style gives its pages for its application, whose setting is the create-new case",
         {{"Root", {20, 0, 0}}, {"Z", {10, 1, 1}}}, {{"Root", Pages(1)}, {"Z", Pages(1)}}, &kZ, kCreateNewCase,
         {"k1 0x1", "k1 0x10001", "k0 0xffff"},
         {"Root QueryBuiltInPage(size=40,answer=0,last=1)", "Z Built", "Root Built", "Z GetNext(0x0,0x0)",
          "Z GetNext(0x1,0x0)", "Root GetNext(0x0,0x0)", "Root GetNext(0x1,0x0)"}},
        {"an application-only root is skipped for a sub-style's application",
         {{"Root", {20, 1, 0}}, {"Z", {10, 1, 0}}}, {{"Root", Pages(1)}, {"Z", Pages(1)}}, &kZ, S_OK,
         {"k1 0x1", "k0 0xffffffff"},
         {"Root QueryBuiltInPage(size=40,answer=0,last=1)", "Z Built", "Z GetNext(0x0,0x0)", "Z GetNext(0x1,0x0)"}},
        {"the built-in page first: index 0 gives it with page index 1, index 1 goes to entry 1's page 0",
         {{"Root", {20, 1, 0}}, {"X", {10, 0, 0}}}, {{"Root", Pages(0, 1)}, {"X", Pages(1)}}, &kRoot, S_OK,
         {"k11 0x1", "k1 0x10001", "k0 0x1ffff"},
         {"Root QueryBuiltInPage(size=40,answer=0,last=1)", "X Built", "Root Built", "X GetNext(0x0,0x0)",
          "X GetNext(0x1,0x0)", "Root GetNext(0x0,0x0)"}},
        {"a built-in page question that fails gives no built-in page",
         {{"Root", {20, 1, 0}}}, {{"Root", Pages(1, 1, E_FAIL)}}, &kRoot, S_OK,
         {"k1 0x1", "k0 0xffffffff"},
         {"Root QueryBuiltInPage(size=40,answer=0,last=1)", "Root Built", "Root GetNext(0x0,0x0)", "Root GetNext(0x1,0x0)"}},
        {"two pages, then none: the next entry's first page; the last entry's empty answer with its position",
         {{"Root", {20, 1, 0}}, {"X", {10, 0, 0}}, {"Y", {15, 0, 0}}}, {{"Root", Pages(1)}, {"Y", Pages(2)}},
         &kRoot, S_OK,
         {"k1 0x10001", "k1 0x10002", "k1 0x20001", "k0 0x1ffff"},
         {"Root QueryBuiltInPage(size=40,answer=0,last=1)", "X Built", "Y Built", "Root Built", "X GetNext(0x0,0x0)",
          "Y GetNext(0x0,0x0)", "Y GetNext(0x1,0x0)", "Y GetNext(0x2,0x0)", "Root GetNext(0x0,0x0)",
          "Root GetNext(0x1,0x0)"}},
    };
    for (const WizardCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetValues(c.values);
        SetScripts(c.scripts);
        // Made after the values and scripts are in place. Make also clears the calls recorded
        // while the tree was created.
        CtqComPtr<CvxwEStyle> style = Make(*c.application);
        ASSERT_TRUE(style);
        EXPECT_EQ(style->CreateNewPagesBuilt(), S_OK);
        // Asked after the list was built, and it must not build it again: the expected calls hold
        // one built-in question at most.
        EXPECT_EQ(style->HasCreateNewPages(), c.hasPages);
        // The walk passes kArgument, but a style reached through the list is called with 0x0. Only
        // the tree without a list hands 0xa5 on.
        EXPECT_EQ(Walk(style.get()), c.pages);
        EXPECT_EQ(Called(), c.calls);
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(Problems().empty()) << U8(Problems().front());
    }
}

TEST_F(StylePages, PageCallsGoToTheStyleThatOwnsThePage)
{
    SetValues({{"Root", {20, 1, 0}}, {"X", {10, 0, 0}}, {"Y", {15, 0, 0}}});
    Script failing = Pages(1);
    // Y refuses every page call, to show which calls stop at a failure and which go on.
    failing.pageAnswer = E_ACCESSDENIED;
    Script root = Pages(1, 1);
    // A success code other than S_OK, to show that the root's answer comes back unchanged.
    root.pageAnswer = 7;
    SetScripts({{"Root", root}, {"X", Pages(1)}, {"Y", failing}});
    CtqComPtr<CvxwEStyle> style = Make(kRoot);
    // The list: built-in, X, Y, Root.
    ASSERT_EQ(style->HasCreateNewPages(), S_OK);
    ASSERT_EQ(style->m_CreateNewList.size(), 4u);
    tqkit::ClearCalls();

    struct Step {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT result;
        std::vector<std::string> calls;
    };
    // The high half of an index picks the entry: 0 is the built-in page, 1 is X, 2 is Y and 3 is
    // the root. So 0x00020001 reaches Y with its own page 1. CreateNewPagesCall ends at Y's
    // failure and never asks the root, while the built and done calls reach all three and return
    // S_OK despite Y's answer.
    const Step steps[] = {
        {"the built-in page's activation calls no plug-in", [&] { return style->CreateNewPageIsActive(0x00000001); }, S_OK, {}},
        {"a style page's activation gets the style's own index", [&] { return style->CreateNewPageIsActive(0x00010003); }, S_OK,
         {"X Active(0x3)"}},
        {"the root's own entry answers as its plug-in", [&] { return style->CreateNewPageIsActive(0x00030000); }, 7,
         {"Root Active(0x0)"}},
        {"leaving a page: the owner's index and the argument",
         [&] { return style->CreateNewPageIsDeactivating(0x00020001, kArgument); }, E_ACCESSDENIED,
         {"Y Deactivating(0x1,0xa5)"}},
        {"leaving the built-in page", [&] { return style->CreateNewPageIsDeactivating(0x00000000, kArgument); }, S_OK, {}},
        {"a call for the pages stops at the first failing style",
         [&] { return style->CreateNewPagesCall(kArgument); }, E_ACCESSDENIED, {"X Call(0xa5)", "Y Call(0xa5)"}},
        {"the end goes to every page style", [&] { return style->CreateNewPagesDone(); }, S_OK,
         {"X Done", "Y Done", "Root Done"}},
        {"the list is built once", [&] { return style->CreateNewPagesBuilt(); }, S_OK, {"X Built", "Y Built", "Root Built"}},
        {"a null record is refused",
         [&] { return style->GetNextCreateNewPage(0, nullptr, kArgument); }, E_POINTER, {}},
        {"the leave call's argument goes on as it is",
         [&] { return style->CreateNewPageIsDeactivating(0x00010000, nullptr); }, S_OK, {"X Deactivating(0x0,0x0)"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Each step is compared with its own calls alone.
        tqkit::ClearCalls();
        EXPECT_EQ(step.call(), step.result);
        EXPECT_EQ(Called(), step.calls);
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(StylePages, AnIndexOutsideTheListIsReportedAndRefused)
{
    // Only the root has an order, so the list has one entry and position 0 is the only valid one.
    SetValues({{"Root", {20, 1, 0}}});
    SetScripts({{"Root", Pages(1)}});
    CtqComPtr<CvxwEStyle> style = Make(kRoot);
    ASSERT_EQ(style->HasCreateNewPages(), S_OK);
    tqkit::ClearCalls();
    CvxwEStyle::CreateNewPage page = Cleared();
    // Copies the record's 72 bytes to prove that a refused call leaves them alone.
    const Bytes before(reinterpret_cast<const unsigned char*>(&page), reinterpret_cast<const unsigned char*>(&page) + 72);
    // Position 1 is the first one past the end. The calls below try one further out and the
    // highest possible.
    EXPECT_EQ(style->GetNextCreateNewPage(0x00010000, &page, kArgument), E_INVALIDARG);
    EXPECT_EQ(style->CreateNewPageIsActive(0x00050000), E_INVALIDARG);
    EXPECT_EQ(style->CreateNewPageIsDeactivating(0xFFFF0000, kArgument), E_INVALIDARG);
    EXPECT_EQ(Bytes(reinterpret_cast<const unsigned char*>(&page), reinterpret_cast<const unsigned char*>(&page) + 72), before);
    EXPECT_TRUE(Called().empty());
    size_t reported = 0;
    for (const tq::wstring& line : Problems())
        if (line.find(u"Invalid create new index") != tq::wstring::npos &&
            line.find(u"currentIndex < m_CreateNewList.size()") != tq::wstring::npos)
            ++reported;
    // One report for each of the three refused calls. Other reported problems are not counted.
    EXPECT_EQ(reported, 3u);
}

TEST_F(StylePages, ASubStyleKeepsNoListOfItsOwn)
{
    // X has an order and a page, so only its place below the root keeps it from building a list.
    SetValues({{"Root", {20, 1, 0}}, {"X", {10, 0, 0}}});
    SetScripts({{"X", Pages(1)}});
    CtqComPtr<CvxwEStyle> root = Make(kRoot);
    CvxwEStyle* x = Sub(root.get(), kX);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->HasCreateNewPages(), S_FALSE);
    EXPECT_TRUE(x->m_CreateNewList.empty());
    CvxwEStyle::CreateNewPage page = Cleared();
    EXPECT_EQ(x->GetNextCreateNewPage(0, &page, kArgument), S_OK);
    // The call goes straight to X's own plug-in, with the index and the wizard's argument
    // unchanged.
    EXPECT_EQ(Called(), (std::vector<std::string>{"X GetNext(0x0,0xa5)"}));
}

// ---- The records as bytes --------------------------------------------------------------------

// A page object that counts its references.
struct Counted : IUnknown {
    STDMETHOD(QueryInterface)(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    // Does not delete at zero, so the object can live on the stack and its count can still be read
    // afterwards.
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    ULONG refs = 0;
};

Bytes Pointer(const void* p)
{
    const auto value = reinterpret_cast<uintptr_t>(p);
    // Low half first, as the pointer lies in memory. The value is widened before the shift because
    // shifting a 32-bit value by 32 is undefined.
    return U32(static_cast<uint32_t>(value)) + U32(static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
}

template <class T>
Bytes BytesOf(const T& record)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&record);
    // Takes the whole object, so padding bytes are compared as well.
    return Bytes(p, p + sizeof record);
}

// A page record: size, kind, page index, padding, inner size, 20, text, 32, padding, GUID, 56,
// 60, page object.
Bytes Record(uint32_t kind, uint32_t pageIndex, uint32_t innerSize, uint32_t value60)
{
    // The fields add up to the size in the first one: six numbers make 24 bytes, the text pointer
    // 32, two numbers 40, the GUID 56, two numbers 64 and the page object 72.
    return U32(72) + U32(kind) + U32(pageIndex) + U32(0) + U32(innerSize) + U32(0) + Pointer(nullptr) + U32(0) +
           U32(0) + Bytes(16, 0) + U32(1) + U32(value60) + Pointer(nullptr);
}

TEST_F(StylePages, TheRecordsHaveTheirFixedBytes)
{
    // A cleared record keeps its inner size and lets go of its text and page object.
    CvxwEStyle::CreateNewPage page;
    // The fields get values that differ from the cleared ones, so a field that clearing misses
    // shows up in the bytes.
    page.kind = 4;
    page.pageIndex = 9;
    page.innerSize = 24;
    page.value20 = 3;
    page.text = SysAllocString(u"held");
    page.value32 = 5;
    page.guid = kX;
    page.value56 = 0;
    page.value60 = 0;
    Counted object;
    page.page = &object;
    // Stands for the reference the record holds. Clearing has to release it, which brings the
    // count back to 0.
    object.AddRef();
    CvxwEStyle::ClearCreateNewPage(page);
    // The inner size stays 24, while the two values set to 0 at bytes 56 and 60 both return to 1.
    EXPECT_EQ(BytesOf(page), Record(0, 0xFFFFFFFF, 24, 1));
    EXPECT_EQ(object.refs, 0u);

    // The built-in entry and a style entry of a built list.
    SetValues({{"Root", {20, 1, 0}}});
    SetScripts({{"Root", Pages(0, 1)}});
    CtqComPtr<CvxwEStyle> style = Make(kRoot);
    ASSERT_EQ(style->HasCreateNewPages(), S_OK);
    ASSERT_EQ(style->m_CreateNewList.size(), 2u);
    // A list entry is a page record followed by a pointer to the owning style, which is null for
    // the built-in page.
    EXPECT_EQ(BytesOf(style->m_CreateNewList[0]), Record(11, 1, 40, 0) + Pointer(nullptr));
    // A style's entry starts as a cleared record, and here the owner is the root itself.
    EXPECT_EQ(BytesOf(style->m_CreateNewList[1]), Record(0, 0xFFFFFFFF, 24, 1) + Pointer(style.get()));
    // The question the plug-in is asked.
    const CvxwEStyle::BuiltInPageQuery query;
    // Forty bytes in all. The 1 at byte 32 is the word the module records as "last=1".
    EXPECT_EQ(BytesOf(query), U32(40) + U32(0) + Pointer(nullptr) + U32(0) + U32(0) + Pointer(nullptr) + U32(1) + U32(0));
}

}  // namespace
