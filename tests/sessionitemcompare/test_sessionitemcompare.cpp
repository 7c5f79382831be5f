// The compare session item over the kit's compare objects, made through a real block container of
// a task with a work area: refusals leave nothing behind, the key answers its type, task, package
// and the task's active work area, passes IvxwBase and its versions to the plug-in object, hands
// the plug-in's own identities on, and ends without a shutdown call or a registry entry. The task
// interface makes keys of session item types only, and a key names items of its own type.
#include <cstring>
#include <functional>

#include "../blocks/common.h"

#include <PluginInterface/vxwBaseInterfaces.h>
#include <PluginInterface/vxwSessionItemInterfaces.h>
#include <Task/Styles/SessionManager.h>

#include "kit/kitcompare.h"

using namespace blocks;

namespace {

// kCompare is the type that works; each of the other three is registered in SetUp with one
// scripted refusal, so a test picks its failure by picking the GUID.
constexpr GUID kCompare = {0x5E551C01, 0x7A11, 0x4C0E, {0x80, 0x01, 0, 0, 0, 0, 0, 1}};
constexpr GUID kNoCompare = {0x5E551C02, 0x7A11, 0x4C0E, {0x80, 0x01, 0, 0, 0, 0, 0, 2}};
constexpr GUID kNoBaseCompare = {0x5E551C03, 0x7A11, 0x4C0E, {0x80, 0x01, 0, 0, 0, 0, 0, 3}};
constexpr GUID kCompareFails = {0x5E551C04, 0x7A11, 0x4C0E, {0x80, 0x01, 0, 0, 0, 0, 0, 4}};

constexpr const char* kModule = "KitAlpha.vxw";

// The names in failing are either interfaces the plug-in object is to refuse or, as with
// CreateCompare, the creation call itself. The empty default scripts no refusal.
tqkit::TypeDesc SessionType(const char* tag, const GUID& type, std::set<std::string> failing = {})
{
    tqkit::TypeDesc desc;
    desc.tag = tag;
    desc.kind = tqkit::Kind::SessionItem;
    desc.type = type;
    desc.failing = std::move(failing);
    return desc;
}

// A null object and a refused interface both give an empty pointer, so calls can be nested and the
// result checked once. The reference that QueryInterface adds belongs to the returned pointer.
template <class I>
CtqComPtr<I> As(IUnknown* object)
{
    CtqComPtr<I> out;
    if (object)
        object->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(&out));
    return out;
}

class CompareTest : public BlockTest {
protected:
    // The block tests' task, work area and kit blocks, with session item types beside them.
    void SetUp() override
    {
        // The kit's own SetUp is called here, not BlockTest's, so the task, area, list and block
        // are put together by hand below. The extended scenario has to be in place before
        // InstallPlugin loads the module of the same name.
        tqkit::PluginKitTest::SetUp();
        CtqStreamBase::SetStreamVersion(7, 0, 30);
        tqkit::Scenario scenario = KitBlockTypes();
        scenario.Type(SessionType("K", kCompare))
            .Type(SessionType("NK", kNoCompare, {"IvxwSessionItemCompare"}))
            .Type(SessionType("NB", kNoBaseCompare, {"IvxwBase"}))
            .Type(SessionType("CF", kCompareFails, {"CreateCompare"}));
        tqkit::SetScenario(u"KitAlpha.vxw", scenario);
        tqkit::PluginKitTest::InstallPlugin(u"KitAlpha.vxw");
        ASSERT_NE(Manager(), nullptr);
        task = tqCreateObject<CvxwTask>();
        // Drops the reference the object was created with; the one held by task keeps it alive for
        // the rest of the test.
        task->Release();
        task->AddHintListener(&listener);
        // The task's own first page.
        area = task->GetWorkAreaManager()->GetWorkArea(0);
        if (area)
            area->m_Name = u"Page";
        ASSERT_TRUE(area);
        list = area->m_BlockList;
        block = Make(kFull);
        ASSERT_TRUE(block);
        container = As<IvxwContainer>(block->m_BlockContainer.get());
        ASSERT_TRUE(container);
        tqkit::ClearCalls();
    }
    void TearDown() override
    {
        // GoogleTest destroys fixture members only after TearDown has returned, so these are let
        // go by hand while the task and the kit still stand.
        container = nullptr;
        block = nullptr;
        BlockTest::TearDown();
    }

    CtqComPtr<IUnknown> Create(const GUID& type)
    {
        // ASSERT macros need a void function, so a failure is only noted here and an empty pointer
        // can come back. Callers assert on the result, or on an interface taken from it, before
        // using it.
        CtqComPtr<IUnknown> compare;
        EXPECT_EQ(container->CreateSessionItemCompare(&type, &compare), S_OK);
        EXPECT_TRUE(compare);
        return compare;
    }

    Block block;
    CtqComPtr<IvxwContainer> container;
};

}  // namespace

TEST_F(CompareTest, TypesThatCannotGiveAKeyFailAndLeaveNothingBehind)
{
    struct Case {
        const char* name;
        GUID type;
        // True where the plug-in got as far as making its object and only the interface check
        // failed, so one release has to be recorded.
        bool madePluginObject;
    };
    const Case cases[] = {
        {"a block type", kFull, false},
        {"an unregistered type", kUnknown, false},
        {"creation refused by the plug-in", kCompareFails, false},
        {"a plug-in object without IvxwSessionItemCompare", kNoCompare, true},
        {"a plug-in object without IvxwBase", kNoBaseCompare, true},
    };
    // Objects from SetUp may already be alive, so leftovers are measured against this figure and
    // not against zero.
    const int live = tqkit::LiveObjects(kModule);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tqkit::ClearCalls();
        IUnknown* compare = reinterpret_cast<IUnknown*>(container.get());  // not null before the call
        EXPECT_EQ(container->CreateSessionItemCompare(&c.type, &compare), E_FAIL);
        EXPECT_EQ(compare, nullptr);
        EXPECT_EQ(tqkit::LiveObjects(kModule), live);
        // A refused plug-in object is given back with the element.
        int released = 0;
        // rfind from position 0 is a prefix test, and each match adds 1. For kNoCompare the
        // release of the object tagged NK gives 1; for kCompareFails no object was made and the
        // sum stays 0.
        for (const tqkit::Call& call : tqkit::Calls())
            released += call.what == "released" && call.object.rfind("element:", 0) == 0;
        EXPECT_EQ(released, c.madePluginObject ? 1 : 0);
    }
    // Even the type that works is refused without an out pointer, and the count that follows shows
    // that no object stays behind.
    EXPECT_EQ(container->CreateSessionItemCompare(&kCompare, nullptr), E_POINTER);
    EXPECT_EQ(tqkit::LiveObjects(kModule), live);
}

TEST_F(CompareTest, AKeyAnswersItsTypeTaskPackageAndName)
{
    CtqComPtr<IUnknown> compare = Create(kCompare);
    ASSERT_TRUE(compare);
    auto key = As<IvxwESessionItemCompare>(compare);
    ASSERT_TRUE(key);

    GUID type = GUID_NULL;
    EXPECT_EQ(key->GetTypeID(&type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type, kCompare));

    // The task's own interface, whatever the task offers.
    CtqComPtr<IvxwTask> fromKey;
    EXPECT_EQ(key->GetTask(&fromKey), S_OK);
    // Both sides are asked for IvxwTask because pointers to different interfaces of one object
    // need not be equal.
    EXPECT_EQ(fromKey.get(), As<IvxwTask>(task->GetUnknown()).get());

    CtqComPtr<IvxwPackageInfo> package;
    EXPECT_EQ(key->GetPackageInfo(&package), S_OK);
    ASSERT_TRUE(package);
    GUID packageID = GUID_NULL;
    package->GetPackageID(&packageID);
    // The expected package is read from the manager's entry for the type, so the test holds no
    // package GUID of its own.
    EXPECT_TRUE(IsEqualGUID(packageID, Manager()->GetInfoByType(kCompare, false, false)->m_Package));

    auto debug = As<IvxwDebugInfo>(compare);
    ASSERT_TRUE(debug);
    BSTR name = nullptr;
    EXPECT_EQ(debug->GetTypeName(&name), S_OK);
    EXPECT_EQ(tqkit::U8(tqkit::TakeBstr(name)), "SessionItemCompare");

    // One object: every interface of the framework's key gives the same identity.
    for (const IID* iid : {&IID_IvxwBase, &IID_IvxwBase2, &IID_IvxwBase3, &IID_IvxwBase4, &IID_IvxwSessionItemCompare,
                           &IID_IvxwESessionItemCompare, &IID_IvxwEBase, &IID_IvxwDebugInfo}) {
        CtqComPtr<IUnknown> answered;
        ASSERT_EQ(compare->QueryInterface(*iid, reinterpret_cast<void**>(&answered)), S_OK);
        // COM promises a stable pointer only for IUnknown, so both sides are reduced to it; the
        // answered pointers themselves may differ within one object.
        EXPECT_EQ(As<IUnknown>(answered).get(), As<IUnknown>(compare).get());
    }
}

TEST_F(CompareTest, AKeyNamesTheTasksActiveWorkAreaAndOwnsNone)
{
    CtqComPtr<IUnknown> compare = Create(kCompare);
    auto element = As<IvxwEBase>(compare);
    ASSERT_TRUE(element);
    CtqComPtr<IUnknown> workArea;
    EXPECT_EQ(element->GetWorkArea(workArea), S_OK);
    EXPECT_EQ(workArea.get(), area->GetUnknown());

    // Another area made active: the key follows the task, not the block it was asked through.
    CtqComPtr<CTQComObject<CvxwWorkArea>> other = task->GetWorkAreaManager()->CreateWorkArea(u"Other", u"", false);
    ASSERT_TRUE(other);
    // The element was made before this switch, so answering the other area proves that the area is
    // looked up at each call and not stored at creation.
    task->GetWorkAreaManager()->SetActiveWorkArea(other.get());
    EXPECT_EQ(element->GetWorkArea(workArea), S_OK);
    EXPECT_EQ(workArea.get(), other->GetUnknown());

    // Filled with a real area first, so the null afterwards must come from the call: owning no
    // area is a success with an empty result.
    workArea = area->GetUnknown();
    EXPECT_EQ(element->GetOwnWorkArea(workArea), S_OK);
    EXPECT_EQ(workArea.get(), nullptr);
}

TEST_F(CompareTest, TheBaseOperationsAndTheirVersionsReachThePluginObject)
{
    CtqComPtr<IUnknown> compare = Create(kCompare);
    auto base = As<IvxwSessionItemCompare>(compare);
    auto base4 = As<IvxwBase4>(compare);
    ASSERT_TRUE(base);
    ASSERT_TRUE(base4);
    CtqComPtr<ItqStream> stream = NewStream();
    int storage = 0;

    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        // The exact calls the plug-in object must have recorded. An empty list means that the call
        // succeeds without the plug-in hearing of it: pass 0 of PostLoadFromStorage2 records one
        // PostLoadFromStorage, pass 1 records nothing.
        std::vector<std::string> records;
    };
    const Case cases[] = {
        {"SetContainer", [&] { return base->SetContainer(container); }, {"SetContainer"}},
        {"Serialize", [&] { return base->Serialize(stream, kvxwStreamWriting); }, {"Serialize(write)"}},
        {"PostLoadFromStorage", [&] { return base->PostLoadFromStorage(stream); }, {"PostLoadFromStorage"}},
        {"PostCommitToStorage", [&] { return base->PostCommitToStorage(&storage); }, {"PostCommitToStorage"}},
        // The plug-in has no IvxwBase2: the first pass is its PostLoadFromStorage, later ones nothing.
        {"PostLoadFromStorage2 pass 0", [&] { return base4->PostLoadFromStorage2(0, stream, 0); }, {"PostLoadFromStorage"}},
        {"PostLoadFromStorage2 pass 1", [&] { return base4->PostLoadFromStorage2(1, stream, 0); }, {}},
        {"PostCommitToStorage2", [&] { return base4->PostCommitToStorage(&storage, 3); }, {"PostCommitToStorage"}},
        {"PassToPluginXml", [&] { return base4->PassToPluginXml(1, 2); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tqkit::ClearCalls();
        EXPECT_EQ(c.call(), S_OK);
        EXPECT_EQ(tqkit::CallsOf("element:K"), c.records);
    }
    BSTR xml = nullptr;
    // S_FALSE is a success code, so a caller that tests only with FAILED must still expect the
    // null string. NotifyPluginBase3, by contrast, answers an error.
    EXPECT_EQ(base4->GetPluginXml(&xml), S_FALSE);
    EXPECT_EQ(xml, nullptr);
    EXPECT_EQ(base4->NotifyPluginBase3(), E_NOTIMPL);
}

TEST_F(CompareTest, IdentitiesTheKeyDoesNotKnowAreThePluginObjects)
{
    CtqComPtr<IUnknown> compare = Create(kCompare);
    auto own = As<IvxwKitCompareKey>(compare);
    ASSERT_TRUE(own);
    // Reached through the element, it still reports the element's identity.
    EXPECT_EQ(As<IUnknown>(own).get(), As<IUnknown>(compare).get());
    ASSERT_EQ(own->SetKey(0x0A0B0C0D), S_OK);

    // The key set through the plug-in's interface is what the element's Serialize writes.
    CtqComPtr<ItqStream> stream = NewStream();
    ASSERT_EQ(As<IvxwSessionItemCompare>(compare)->Serialize(stream, kvxwStreamWriting), S_OK);
    const uint32_t value = 0x0A0B0C0D;
    // The stream must hold these four bytes and nothing else, neither a length nor a header.
    // memcpy keeps the machine's byte order, so on a little-endian machine they are 0D 0C 0B 0A.
    Bytes expected(4);
    std::memcpy(expected.data(), &value, 4);
    EXPECT_EQ(AllBytes(stream), expected);

    CtqComPtr<IUnknown> unknown;
    const GUID nobody = {0x0BAD0BAD, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(compare->QueryInterface(nobody, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
    EXPECT_FALSE(unknown);
}

TEST_F(CompareTest, TheLastReleaseShutsNothingDownAndTheKeyIsNeverRegistered)
{
    const int live = tqkit::LiveObjects(kModule);
    // Cleared before the key is made, so that the registrations looked through at the end cover
    // its whole life, creation included.
    Monitor().Clear();
    CtqComPtr<IUnknown> compare = Create(kCompare);
    ASSERT_TRUE(compare);
    // Kept only to be compared once the object is gone, and never dereferenced. The temporary that
    // As returns gives its reference back at the end of this statement, so compare stays the sole
    // owner.
    IUnknown* identity = As<IUnknown>(compare).get();
    EXPECT_EQ(tqkit::LiveObjects(kModule), live + 1);
    tqkit::ClearCalls();
    compare = nullptr;
    // The whole list is compared, so a shutdown call ahead of the release would show up as an
    // extra entry.
    EXPECT_EQ(tqkit::CallsOf("element:K"), std::vector<std::string>{"released"});
    EXPECT_EQ(tqkit::LiveObjects(kModule), live);
    for (IUnknown* added : Monitor().Added())
        EXPECT_NE(added, identity);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(CompareTest, TheTaskMakesKeysOfSessionItemTypesOnly)
{
    struct Case {
        const char* name;
        GUID type;
        HRESULT expected;
    };
    const Case cases[] = {
        {"a session item type", kCompare, S_OK},
        {"a block type", kFull, E_FAIL},
        {"an unregistered type", kUnknown, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IUnknown* compare = reinterpret_cast<IUnknown*>(container.get());  // not null before the call
        EXPECT_EQ(task->GetTaskInterface()->CompareSessionItems(&c.type, &compare), c.expected);
        CtqComPtr<IUnknown> held;
        // Attach takes over the reference the call returned without adding another; after a
        // refusal there is nothing to hold.
        held.Attach(compare);
        ASSERT_EQ(compare != nullptr, c.expected == S_OK);
        if (!compare)
            continue;
        GUID type = GUID_NULL;
        EXPECT_EQ(As<IvxwESessionItemCompare>(compare)->GetTypeID(&type), S_OK);
        EXPECT_TRUE(IsEqualGUID(type, c.type));
    }
}

TEST_F(CompareTest, ARequestWithAKeyLooksAmongTheItemsOfTheKeysType)
{
    // Each call makes a new key object, so two keys of value 1 have only their type and value in
    // common, not their pointer. The last check of this test rests on that.
    auto key = [&](ULONG value) {
        CtqComPtr<IUnknown> compare;
        EXPECT_EQ(task->GetTaskInterface()->CompareSessionItems(&kCompare, &compare), S_OK);
        if (compare)
            As<IvxwKitCompareKey>(compare)->SetKey(value);
        return compare;
    };
    const auto manager = area->GetSessionManagerObject();
    ASSERT_TRUE(manager);
    IvxwSessionManager* api = static_cast<IvxwSessionManager*>(manager.get());
    // The item is reduced to its IUnknown so that the answers of separate requests can be compared
    // by pointer.
    auto request = [&](IUnknown* context, const GUID& type) {
        CtqComPtr<IUnknown> item;
        EXPECT_EQ(api->GetSessionItem(context, FALSE, &type, &item), S_OK);
        return As<IUnknown>(item);
    };
    const CtqComPtr<IUnknown> one = key(1);
    // The type asked for gives way to the key's.
    const CtqComPtr<IUnknown> first = request(one, kUnknown);
    ASSERT_TRUE(first);
    GUID type = GUID_NULL;
    EXPECT_EQ(As<IvxwESessionItem>(first)->GetTypeID(&type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type, kCompare));
    EXPECT_EQ(request(one, kCompare).get(), first.get());
    // Another key of the type names another item of it.
    const CtqComPtr<IUnknown> second = request(key(2), kUnknown);
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), first.get());
    // A new key object of value 1 finds the first item again, this time with a block type asked
    // for. The item is found by what the key holds; neither the key's address nor the requested
    // type matters.
    EXPECT_EQ(request(key(1), kFull).get(), first.get());
}
