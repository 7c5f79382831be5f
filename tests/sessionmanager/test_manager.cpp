// The work area's session manager over kit session items: which item a request takes or makes
// (types, keys, other contexts, redirected and unknown types, refused plug-in objects), what its
// interface answers, the listing in key order, retirement and the one shutdown, the look-up by
// instance, its identities, and an item whose initialisation asks for another item.
#include <algorithm>
#include <utility>

#include "common.h"

#include <Hosts/Include/vxItemUI.h>

using namespace sessionmanager;

namespace {

// A context that is no key: it answers IUnknown alone.
class NoKey : public IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    ULONG refs = 1;
};

// What the records of every kit object hold of one operation, in order ("A:InitSessionItem(null)").
std::vector<std::string> Heard(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const tqkit::Call& call : tqkit::Calls())
        if (call.what.rfind(prefix, 0) == 0 && call.object.rfind("element:", 0) == 0)
            out.push_back(call.object.substr(8) + ":" + call.what);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lookup and creation

TEST_F(ManagerTest, ARequestTakesTheItemThatServesItOrMakesOneListedAfterTheOthers)
{
    enum class Ctx { None, Key1, Key2, KeyOfB1, Other };
    struct Step {
        Ctx context;
        GUID type;
        bool createNew;
        bool createIfMissing;
        bool redirect;
        int gives;  // -1 null, else which of the case's items (numbered as they appear)
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::pair<int, GUID>> listed;  // item and key, in map order
        std::vector<std::string> inits;            // the InitSessionItem calls, in order
        std::vector<GUID> reported;  // the types reported to have no session item info
        std::vector<std::string> released;  // kit objects given back on the way
    };
    const Case cases[] = {
        {"the same item twice",
         {{Ctx::None, kA, false, true, false, 0}, {Ctx::None, kA, false, true, false, 0}},
         {{0, kA}},
         {"A:InitSessionItem(null)"},
         {},
         {}},
        {"createNew makes a second item of the type, listed after the first",
         {{Ctx::None, kA, false, true, false, 0},
          {Ctx::None, kA, true, true, false, 1},
          {Ctx::None, kA, false, true, false, 0}},
         {{0, kA}, {1, kA}},
         {"A:InitSessionItem(null)", "A:InitSessionItem(null)"},
         {},
         {}},
        {"a key takes the first item it matches; none matching makes one, listed after",
         {{Ctx::Key1, kA, false, true, false, 0},
          {Ctx::Key2, kA, false, true, false, 1},
          {Ctx::Key1, kA, false, true, false, 0},
          {Ctx::Key2, kA, false, true, false, 1},
          {Ctx::None, kA, false, true, false, 0}},
         {{0, kA}, {1, kA}},
         {"A:InitSessionItem(key=1)", "A:InitSessionItem(key=2)"},
         {},
         {}},
        {"without createIfMissing nothing is made",
         {{Ctx::Key1, kA, false, true, false, 0},
          {Ctx::Key2, kA, false, false, false, -1},
          {Ctx::None, kB, false, false, false, -1}},
         {{0, kA}},
         {"A:InitSessionItem(key=1)"},
         {},
         {}},
        {"a key names the type itself",
         {{Ctx::KeyOfB1, kA, false, true, false, 0},
          {Ctx::KeyOfB1, kB, false, true, false, 0},
          {Ctx::None, kB, false, true, false, 0}},
         {{0, kB}},
         {"B:InitSessionItem(key=1)"},
         {},
         {}},
        {"a context that is no key is given to MatchesContext and InitSessionItem",
         {{Ctx::Other, kA, false, true, false, 0}, {Ctx::Other, kA, false, true, false, 0}},
         {{0, kA}},
         {"A:InitSessionItem(other)"},
         {},
         {}},
        {"a context that is no key and matches nothing makes an item each time",
         {{Ctx::Other, kNoMatch, false, true, false, 0},
          {Ctx::Other, kNoMatch, false, true, false, 1},
          {Ctx::None, kNoMatch, false, true, false, 0}},
         {{0, kNoMatch}, {1, kNoMatch}},
         {"NM:InitSessionItem(other)", "NM:InitSessionItem(other)"},
         {},
         {}},
        {"with redirection a replaced type is found and listed under its replacement",
         {{Ctx::None, kOld, false, true, true, 0},
          {Ctx::None, kR, false, true, false, 0},
          {Ctx::None, kOld, false, true, true, 0}},
         {{0, kR}},
         {"R:InitSessionItem(null)"},
         {},
         {}},
        {"without redirection a replaced type gives nothing",
         {{Ctx::None, kOld, false, true, false, -1}},
         {},
         {},
         {kOld},
         {}},
        {"an unknown type and a type that is no session item give nothing",
         {{Ctx::None, kUnknown, false, true, false, -1}, {Ctx::None, kBlockType, false, true, false, -1}},
         {},
         {},
         {kUnknown, kBlockType},
         {}},
        {"no plug-in object", {{Ctx::None, kNoObject, false, true, false, -1}}, {}, {}, {}, {}},
        {"InitSessionItem fails: the item goes and is not listed",
         {{Ctx::None, kInitFails, false, true, false, -1}, {Ctx::None, kInitFails, false, true, false, -1}},
         {},
         {"NI:InitSessionItem(null)", "NI:InitSessionItem(null)"},
         {},
         {"NI", "NI"}},
    };
    NoKey other;
    const CtqComPtr<IUnknown> key1 = Key(kA, 1), key2 = Key(kA, 2), keyOfB = Key(kB, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->RemoveAllItems(true, true);
        tqkit::ClearCalls();
        const size_t reportsBefore = InfoReports();
        std::vector<size_t> typeReportsBefore;
        for (const GUID& type : c.reported)
            typeReportsBefore.push_back(InfoReports(type));
        std::vector<ItemPtr> made;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = c.steps[i];
            IUnknown* context = s.context == Ctx::Key1      ? key1.get()
                                : s.context == Ctx::Key2    ? key2.get()
                                : s.context == Ctx::KeyOfB1 ? keyOfB.get()
                                : s.context == Ctx::Other   ? static_cast<IUnknown*>(&other)
                                                            : nullptr;
            const ItemPtr got = Get(s.type, context, s.createNew, s.createIfMissing, s.redirect);
            int index = -1;
            if (got) {
                const auto at = std::find(made.begin(), made.end(), got);
                index = static_cast<int>(at - made.begin());
                if (at == made.end())
                    made.push_back(got);
            }
            EXPECT_EQ(index, s.gives);
        }
        std::vector<std::pair<int, GUID>> listed;
        for (const auto& entry : manager->m_SessionItems) {
            const auto at = std::find(made.begin(), made.end(), entry.second);
            listed.emplace_back(static_cast<int>(at - made.begin()), entry.first);
        }
        ASSERT_EQ(listed.size(), c.listed.size());
        for (size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i].first, c.listed[i].first) << i;
            EXPECT_TRUE(IsEqualGUID(listed[i].second, c.listed[i].second)) << i;
        }
        EXPECT_EQ(Heard("InitSessionItem"), c.inits);
        EXPECT_EQ(InfoReports() - reportsBefore, c.reported.size());
        for (size_t i = 0; i < c.reported.size(); ++i)
            EXPECT_EQ(InfoReports(c.reported[i]) - typeReportsBefore[i], 1u) << i;
        std::vector<std::string> released;
        for (const std::string& heard : Heard("released"))
            released.push_back(heard.substr(0, heard.find(':')));
        EXPECT_EQ(released, c.released);
        // The hand-off lock is free again after every request, nested ones included.
        EXPECT_EQ(manager->m_CreateLock.GetLockCount(), 0u);
    }
    EXPECT_EQ(other.refs, 1u);
}

// The interface's request: the item's IvxwSessionItem, or 0x80004005 with null.
TEST_F(ManagerTest, TheInterfaceGivesTheItemsIvxwSessionItemOrAGenericFailure)
{
    struct Case {
        const char* name;
        GUID type;
        BOOL createNew;
        HRESULT hr;
    };
    const Case cases[] = {
        {"a registered type", kA, FALSE, S_OK},
        {"createNew with any nonzero value", kA, 2, S_OK},
        {"an unknown type", kUnknown, FALSE, E_FAIL},
        {"a type that is no session item", kBlockType, FALSE, E_FAIL},
        {"no plug-in object", kNoObject, FALSE, E_FAIL},
        {"InitSessionItem fails", kInitFails, FALSE, E_FAIL},
    };
    IvxwSessionManager* face = manager.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = manager->GetItemCount();
        IUnknown* item = reinterpret_cast<IUnknown*>(face);  // not null before the call
        EXPECT_EQ(face->GetSessionItem(nullptr, c.createNew, &c.type, &item), c.hr);
        if (c.hr != S_OK) {
            EXPECT_EQ(item, nullptr);
            EXPECT_EQ(manager->GetItemCount(), before);
            continue;
        }
        ASSERT_NE(item, nullptr);
        const ItemPtr element = CvxwESessionItem::FromUnknown(item);
        ASSERT_TRUE(element);
        EXPECT_EQ(item, As<IvxwSessionItem>(element->GetUnknown()).get());
        EXPECT_EQ(manager->GetItemCount(), before + 1);
        item->Release();
    }
    IUnknown* item = nullptr;
    EXPECT_EQ(face->GetSessionItem(nullptr, FALSE, &kA, nullptr), E_POINTER);
    EXPECT_EQ(face->GetSessionItem(nullptr, FALSE, nullptr, &item), E_FAIL);
    EXPECT_EQ(item, nullptr);
}

// An item whose initialisation asks its container for another item: the request goes through the
// task's look-up to the same manager while the first request still holds the hand-off lock.
TEST_F(ManagerTest, AnItemThatAsksForAnotherInItsInitialisationReEnters)
{
    const ItemPtr asking = Get(kAsksB);
    ASSERT_TRUE(asking);
    // Its container passes the asking item as the context: no key, so the caller's type.
    EXPECT_EQ(Heard(""), (std::vector<std::string>{"ASK:SetContainer", "ASK:InitSessionItem(null)", "B:SetContainer",
                                                    "B:InitSessionItem(other)", "ASK:Asked(0x00000000)"}));
    const ItemPtr b = Get(kB);
    ASSERT_TRUE(b);
    EXPECT_EQ(Listed(), (std::vector<CvxwESessionItem*>{b.get(), asking.get()}));
    EXPECT_EQ(manager->m_CreateLock.GetLockCount(), 0u);

    // A type nothing registers: the container's request answers the generic failure.
    tqkit::ClearCalls();
    const ItemPtr failing = Get(kAsksUnknown);
    ASSERT_TRUE(failing);
    EXPECT_EQ(tqkit::Count("element:ASKU", "Asked(0x80004005)"), 1u);
    EXPECT_EQ(InfoReports(kUnknown), 1u);
    EXPECT_EQ(manager->GetItemCount(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Listing

TEST_F(ManagerTest, GetSessionItemsListsEveryItemInKeyOrderAsIvxwESessionItem)
{
    IvxwSessionManager* face = manager.get();
    IUnknown** items = reinterpret_cast<IUnknown**>(face);
    ULONG count = 7;
    EXPECT_EQ(face->GetSessionItems(&items, &count), S_OK);
    EXPECT_EQ(items, nullptr);
    EXPECT_EQ(count, 0u);

    // Made out of order; two of one type keep their order of creation.
    const ItemPtr h = Get(kH), c = Get(kC), a1 = Get(kA), b = Get(kB), a2 = Get(kA, nullptr, true);
    ASSERT_TRUE(h && c && a1 && b && a2);
    const std::vector<CvxwESessionItem*> expected = {a1.get(), a2.get(), b.get(), c.get(), h.get()};
    EXPECT_EQ(Listed(), expected);
    ASSERT_EQ(face->GetSessionItems(&items, &count), S_OK);
    ASSERT_EQ(count, expected.size());
    for (ULONG i = 0; i < count; ++i) {
        EXPECT_EQ(items[i], As<IvxwESessionItem>(expected[i]->GetUnknown()).get()) << i;
        items[i]->Release();
    }
    CoTaskMemFree(items);
    EXPECT_EQ(face->GetSessionItems(nullptr, &count), E_POINTER);
    EXPECT_EQ(face->GetSessionItems(&items, nullptr), E_POINTER);
}

TEST_F(ManagerTest, FindSessionItemByIDGivesAReferencedItemOrNull)
{
    const ItemPtr a = Get(kA), b = Get(kB);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(manager->FindSessionItemByID(&kUnknown));
    EXPECT_FALSE(manager->FindSessionItemByID(nullptr));
    const GUID id = b->GetID();
    ItemPtr found = manager->FindSessionItemByID(&id);
    EXPECT_EQ(found.get(), b.get());

    // The found item outlives its release by the manager and by the test's own reference.
    CvxwESessionItem* raw = b.get();
    const_cast<ItemPtr&>(b) = nullptr;
    manager->RemoveAllItems(true, true);
    EXPECT_EQ(tqkit::Count(kTagB, "released"), 0u);
    EXPECT_EQ(found.get(), raw);
    found = nullptr;
    EXPECT_EQ(tqkit::Count(kTagB, "released"), 1u);
}

// ---------------------------------------------------------------------------------------------
// Retirement and shutdown

TEST_F(ManagerTest, RemoveAllItemsRetiresAndShutsDownAsItsFlagsSay)
{
    struct Case {
        const char* name;
        bool removeAll;
        bool shutDownNow;
        bool keepsNonPersistent;
        size_t retired;  // after the call
    };
    const Case cases[] = {
        {"both flags clear: the unsaved item stays, the other waits for its shutdown", false, false, true, 1},
        {"removeAll: every item waits for its shutdown", true, false, false, 2},
        {"shutDownNow: every item is shut down at once", false, true, false, 0},
        {"both flags", true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->RemoveAllItems(true, true);
        {
            const ItemPtr saved = Get(kA), unsaved = Get(kB);
            ASSERT_TRUE(saved && unsaved);
            Control(unsaved.get())->SetResult("IsNonPersistent", S_FALSE);
        }
        tqkit::ClearCalls();
        manager->RemoveAllItems(c.removeAll, c.shutDownNow);
        EXPECT_EQ(manager->GetItemCount(), c.keepsNonPersistent ? 1u : 0u);
        EXPECT_EQ(manager->GetRetiredItemCount(), c.retired);
        const size_t shutNow = c.shutDownNow ? 1 : 0;
        EXPECT_EQ(tqkit::Count(kTagA, "Shutdown"), shutNow);
        EXPECT_EQ(tqkit::Count(kTagB, "Shutdown"), shutNow);
        EXPECT_EQ(tqkit::Count(kTagA, "released"), shutNow);

        manager->ShutdownItems();
        EXPECT_EQ(manager->GetRetiredItemCount(), 0u);
        EXPECT_EQ(tqkit::Count(kTagA, "Shutdown"), 1u);
        EXPECT_EQ(tqkit::Count(kTagA, "released"), 1u);
        EXPECT_EQ(tqkit::Count(kTagB, "Shutdown"), c.keepsNonPersistent ? 0u : 1u);
        EXPECT_EQ(tqkit::Count(kTagB, "released"), c.keepsNonPersistent ? 0u : 1u);
    }
}

TEST_F(ManagerTest, ARetiredItemIsShutDownByTheNextRemoveAllItemsOnceEvenWhenThePluginKeepsItAlive)
{
    IUnknown* identity = nullptr;  // alive through the plug-in's reference from its shutdown on
    {
        const ItemPtr a = Get(kA);
        ASSERT_TRUE(a);
        Control(a.get())->KeepReferenceInShutdown(TRUE);
        identity = a->GetUnknown();
    }
    manager->RemoveAllItems(false, false);
    EXPECT_EQ(manager->GetRetiredItemCount(), 1u);
    EXPECT_EQ(tqkit::Count(kTagA, "Shutdown"), 0u);

    // The next RemoveAllItems finishes the earlier retirement first.
    ASSERT_TRUE(Get(kB));
    manager->RemoveAllItems(false, false);
    EXPECT_EQ(tqkit::Count(kTagA, "Shutdown"), 1u);
    EXPECT_EQ(tqkit::Count(kTagA, "released"), 0u);
    EXPECT_EQ(tqkit::Count(kTagB, "Shutdown"), 0u);
    EXPECT_EQ(manager->GetRetiredItemCount(), 1u);
    manager->ShutdownItems();
    manager->ShutdownItems();
    EXPECT_EQ(tqkit::Count(kTagB, "Shutdown"), 1u);

    // The plug-in gives its reference back: the element ends without a second shutdown.
    ASSERT_EQ(vxwIsValidUnknown(identity, nullptr), S_OK);
    IvxwKitSessionItemControl* control = nullptr;
    ASSERT_EQ(identity->QueryInterface(IID_IvxwKitSessionItemControl, reinterpret_cast<void**>(&control)), S_OK);
    EXPECT_EQ(control->ReleaseKept(), S_OK);
    control->Release();
    EXPECT_EQ(tqkit::Count(kTagA, "Shutdown"), 1u);
    EXPECT_EQ(tqkit::Count(kTagA, "released"), 1u);
}

TEST_F(ManagerTest, TheManagersEndShutsEveryItemDownOnce)
{
    {
        const ItemPtr a = Get(kA), b = Get(kB);
        ASSERT_TRUE(a && b);
        Control(b.get())->SetResult("IsNonPersistent", S_FALSE);
    }
    manager->RemoveAllItems(false, false);  // A retired, B kept
    manager = nullptr;
    area = nullptr;
    task = nullptr;
    for (const char* tag : {kTagA, kTagB}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(tqkit::Count(tag, "Shutdown"), 1u);
        EXPECT_EQ(tqkit::Count(tag, "released"), 1u);
    }
}

// ---------------------------------------------------------------------------------------------
// Task and identities

TEST_F(ManagerTest, GetTaskAnswersTheTaskInterfaceOrNull)
{
    IUnknown* answer = nullptr;
    EXPECT_EQ(static_cast<IvxwSessionManager*>(manager.get())->GetTask(&answer), S_OK);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer, As<IvxwTask>(task->GetUnknown()).get());
    answer->Release();

    CTQComObject<CvxwSessionManager>* loose = nullptr;
    ASSERT_EQ(CTQComObject<CvxwSessionManager>::CreateInstance(&loose), S_OK);
    const CtqComPtr<CTQComObject<CvxwSessionManager>> held(loose);
    answer = reinterpret_cast<IUnknown*>(loose);
    EXPECT_EQ(static_cast<IvxwSessionManager*>(loose)->GetTask(&answer), S_OK);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(static_cast<IvxwSessionManager*>(loose)->GetTask(nullptr), E_POINTER);
}

TEST_F(ManagerTest, TheManagerAnswersItsOwnInterfacesAndTheItemUIInterfaces)
{
    struct Case {
        const char* name;
        GUID iid;
        bool answered;
    };
    const Case cases[] = {
        {"IUnknown", IID_IUnknown, true},
        {"IvxwSessionManager", IID_IvxwSessionManager, true},
        {"IvxCommand", IID_IvxCommand, true},
        {"IvxCommand2", IID_IvxCommand2, true},
        {"IvxStatusbar", IID_IvxStatusbar, true},
        {"IvxMenu", IID_IvxMenu, true},
        {"IvxPopupMenu", IID_IvxPopupMenu, true},
        {"IvxToolbar", IID_IvxToolbar, true},
        {"IvxwSessionItem", IID_IvxwSessionItem, false},
        {"IvxwESessionItem", IID_IvxwESessionItem, false},
    };
    IUnknown* identity = manager->GetUnknown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IUnknown* answer = nullptr;
        EXPECT_EQ(identity->QueryInterface(c.iid, reinterpret_cast<void**>(&answer)),
                  c.answered ? S_OK : E_NOINTERFACE);
        EXPECT_EQ(answer != nullptr, c.answered);
        if (!answer)
            continue;
        // Every interface leads back to the one identity.
        EXPECT_EQ(As<IUnknown>(answer).get(), identity);
        answer->Release();
    }
}
