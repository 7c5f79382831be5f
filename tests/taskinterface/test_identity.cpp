// The task's identity through its interface: the identity record and its copies, names through the
// task register, holds, the caller flag, the feature set, the host-change notification and its
// batch as a host sees them, commit and revert of a task in no store, and the new-task counter.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <PluginInterface/vxwTaskInterfaces.h>
#include <PluginInterface/vxwUndoInterfaces.h>
#include <Task/Core/Language.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/TaskManager.h>
#include <Hosts/Include/vxExplorerSite.h>
#include "kit/bytes.h"
#include "kit/fixture.h"

namespace {

CvxwTaskManager& TM()
{
    return CvxwTaskManager::GetManager();
}

constexpr GUID kObject = {0x1B2C3D4E, 0x5F60, 0x4172, {0x83, 0x94, 0xA5, 0xB6, 0xC7, 0xD8, 0xE9, 0xF0}};
constexpr GUID kNoStore = {0xA293F344, 0x3A7E, 0x4416, {0x9C, 0x24, 0x40, 0xCA, 0x15, 0x7B, 0x12, 0x9F}};
constexpr GUID kOther = {0x0F1E2D3C, 0x4B5A, 0x4968, {0x87, 0x76, 0x65, 0x54, 0x43, 0x32, 0x21, 0x10}};

// An owner of the task's holds: counts its references and records its notifications (its first
// operation after IUnknown's).
class HoldOwner : public IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = IsEqualGUID(iid, IID_IUnknown) ? this : nullptr;
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    virtual HRESULT STDMETHODCALLTYPE Notify(ULONG code)
    {
        codes.push_back(code);
        return S_OK;
    }
    ULONG refs = 1;
    std::vector<ULONG> codes;
};

class TaskIdentityTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        // Registered, as every task the framework makes.
        TQIM identity{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, kNoStore, 0, nullptr, 0, 0};
        CoCreateGuid(&identity.ObjectID);
        task = CvxwTaskManager::GetManager().GetTask(&identity);
        ASSERT_TRUE(task);
        chain = &task->m_TaskInterface;
    }
    void TearDown() override
    {
        chain = nullptr;
        task = nullptr;
        tqkit::PluginKitTest::TearDown();
    }
    // A record with a name and a two-entry path, as the caller's own allocation.
    static TQIM Record(const char16_t* name)
    {
        TQIM record{};
        record.cbSize = sizeof(TQIM);
        record.Location = SysAllocString(name);
        record.ObjectID = kObject;
        record.Instance = 7;
        record.ItemType = kNoStore;
        record.Path = static_cast<GUID*>(CoTaskMemAlloc(2 * sizeof(GUID)));
        record.Path[0] = kOther;
        record.Path[1] = kObject;
        record.PathCount = 2;
        return record;
    }

    CtqComPtr<CvxwTask> task;
    IvxwTask12* chain = nullptr;
};

TEST_F(TaskIdentityTest, TheIdentityRecordIsCopiedAndTheCopiesAreTheCallersOwn)
{
    TQIM empty{};
    EXPECT_EQ(chain->GetTQIM(&empty), S_OK);
    EXPECT_EQ(empty.cbSize, 72u);
    EXPECT_EQ(empty.Location, nullptr);
    EXPECT_EQ(empty.PathCount, 0u);

    TQIM given = Record(u"Bench");
    EXPECT_EQ(chain->SetTQIM(&given), S_OK);
    vxwClearTQIM(&given);  // the task keeps a copy of its own
    EXPECT_EQ(given.cbSize, 72u);
    EXPECT_EQ(given.Location, nullptr);
    EXPECT_EQ(given.Path, nullptr);

    for (int round = 0; round < 2; ++round) {
        TQIM copy{};
        copy.cbSize = round == 0 ? 0 : 72;
        ASSERT_EQ(chain->GetTQIM(&copy), S_OK);
        EXPECT_EQ(copy.cbSize, 72u);
        ASSERT_NE(copy.Location, nullptr);
        EXPECT_EQ(tq::wstring(copy.Location), u"Bench");
        EXPECT_TRUE(IsEqualGUID(copy.ObjectID, kObject));
        EXPECT_EQ(copy.Instance, 7);
        ASSERT_EQ(copy.PathCount, 2u);
        EXPECT_TRUE(IsEqualGUID(copy.Path[0], kOther));
        // Freeing the copy leaves the task's record as it was: the next round copies it again.
        vxwClearTQIM(&copy);
    }

    const struct {
        ULONG size;
        HRESULT result;
    } sizes[] = {{36, E_INVALIDARG}, {73, E_INVALIDARG}, {0xFFFFFFFF, E_INVALIDARG}};
    for (const auto& row : sizes) {
        TQIM record{};
        record.cbSize = row.size;
        EXPECT_EQ(chain->GetTQIM(&record), row.result) << row.size;
        EXPECT_EQ(record.cbSize, row.size) << "a refused record is not written";
        EXPECT_EQ(record.Location, nullptr);
    }
    EXPECT_EQ(chain->GetTQIM(nullptr), E_POINTER);
    EXPECT_EQ(chain->SetTQIM(nullptr), E_POINTER);
}

TEST_F(TaskIdentityTest, NamesLiveInTheRegisterAndAreToldToTheHost)
{
    const CtqComPtr<IUnknown> site = tqhost::CreateHostSite();
    ASSERT_EQ(chain->SetServerSite(site.get()), S_OK);
    BSTR name = nullptr;
    EXPECT_EQ(chain->GetName(&name), S_OK);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(tq::wstring(name), vxwLoadResourceString(118)) << "the default name before one is given";
    SysFreeString(name);
    BSTR given = SysAllocString(u"Line scan");
    EXPECT_EQ(chain->SetName(given), S_OK);
    SysFreeString(given);
    EXPECT_EQ(chain->GetName(&name), S_OK);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(tq::wstring(name), u"Line scan");
    SysFreeString(name);
    EXPECT_EQ(TM().GetTaskName(task.get()), u"Line scan");
    EXPECT_EQ(chain->GetName(nullptr), E_POINTER);
    EXPECT_EQ(tqhost::ChangeFlags(), (std::vector<DWORD>{512 | 0x800}));
    chain->SetServerSite(nullptr);
}

TEST_F(TaskIdentityTest, TheHostHearsOfChangesOncePerBatchWithBit0x800)
{
    TQIM record = Record(u"Told");
    chain->SetTQIM(&record);
    vxwClearTQIM(&record);
    const CtqComPtr<IUnknown> site = tqhost::CreateHostSite();
    const size_t before = task->HostNotifications().size();
    ASSERT_EQ(chain->SetServerSite(site.get()), S_OK);

    // Nothing pending and nothing given: the host is not called.
    EXPECT_EQ(chain->NotifyHostChanged(0), S_OK);
    EXPECT_TRUE(tqhost::SiteCalls().empty());

    const struct {
        const char* name;
        std::function<void()> change;
        std::vector<DWORD> told;
    } rows[] = {
        {"modified", [&] { chain->SetModified(); }, {512 | 0x800}},
        {"modified again", [&] { chain->SetModified(); }, {}},
        {"block structure", [&] { chain->NotifyHostChanged(1024); }, {1024 | 0x800}},
        {"pending flags join the next notice",
         [&] {
             task->m_PendingHostChangeFlags = 16;
             chain->NotifyHostChanged(0);
         },
         {16 | 0x800}},
        {"one batch",
         [&] {
             task->BeginHostBatch();
             chain->NotifyHostChanged(512);
             task->BeginHostBatch();
             chain->NotifyHostChanged(1024);
             task->EndHostBatch();
             chain->NotifyHostChanged(16);
             task->EndHostBatch();
         },
         {1552 | 0x800}},
        {"an empty batch", [&] { task->BeginHostBatch(); task->EndHostBatch(); }, {}},
        {"a command line is one batch", [&] { chain->ProcessCommandLine(nullptr, 0); }, {}},
    };
    size_t seen = 0;
    for (const auto& row : rows) {
        row.change();
        const std::vector<DWORD> flags = tqhost::ChangeFlags();
        ASSERT_GE(flags.size(), seen) << row.name;
        EXPECT_EQ(std::vector<DWORD>(flags.begin() + seen, flags.end()), row.told) << row.name;
        seen = flags.size();
    }
    // Each notice names the task by its record, the view as none, with the two zeros.
    for (const std::string& call : tqhost::SiteCalls()) {
        if (call.rfind("NotifyTaskChanged", 0) == 0) {
            EXPECT_NE(call.find(",view=0,value=0"), std::string::npos) << call;
        }
    }
    // The notices that left the task are the ones the host heard.
    const std::vector<DWORD> left = task->HostNotifications();
    EXPECT_EQ(std::vector<DWORD>(left.begin() + before, left.end()), tqhost::ChangeFlags());
    chain->SetServerSite(nullptr);
}

TEST_F(TaskIdentityTest, ALongLivedTaskKeepsOnlyItsLatestHostNotices)
{
    for (DWORD i = 1; i <= 300; ++i)
        ASSERT_EQ(chain->NotifyHostChanged(i << 12), S_OK);
    const std::vector<DWORD> kept = task->HostNotifications();
    ASSERT_EQ(kept.size(), 256u);
    EXPECT_EQ(kept.front(), (45u << 12) | 0x800);
    EXPECT_EQ(kept.back(), (300u << 12) | 0x800);
}

TEST_F(TaskIdentityTest, HoldsKeepTheOwnerUntilTheLastRelease)
{
    HoldOwner owner;
    ULONG cookie = 1;
    EXPECT_EQ(chain->GetPendingHoldCookie(&cookie), S_FALSE);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(chain->NotifyHoldOwner(0, 0), S_FALSE) << "no owner held";

    EXPECT_EQ(chain->AddHold(), S_OK);
    EXPECT_EQ(chain->AddHold(), S_OK);
    EXPECT_EQ(chain->SetHoldOwner(&owner, 0x1122334455667788ull), S_OK);
    EXPECT_EQ(owner.refs, 2u);
    EXPECT_EQ(chain->GetPendingHoldCookie(&cookie), S_OK);
    EXPECT_EQ(cookie, 0x55667788u);

    const struct {
        LONG first, second;
        ULONG code;
    } codes[] = {{0, 0, 3}, {1, 0, 6}, {0, 1, 17}, {1, 1, 20}};
    for (const auto& row : codes) {
        EXPECT_EQ(chain->NotifyHoldOwner(row.first, row.second), S_OK);
        ASSERT_FALSE(owner.codes.empty());
        EXPECT_EQ(owner.codes.back(), row.code) << row.first << row.second;
    }

    EXPECT_EQ(chain->ReleaseHold(), S_OK);
    EXPECT_EQ(owner.refs, 2u) << "one hold left: the owner stays";
    EXPECT_EQ(chain->ReleaseHold(), S_OK);
    EXPECT_EQ(owner.refs, 1u) << "the last hold released the owner";
    EXPECT_EQ(chain->GetPendingHoldCookie(&cookie), S_FALSE);
    EXPECT_EQ(chain->ReleaseHold(), S_OK) << "a release without a hold changes nothing";
    EXPECT_EQ(chain->AddHold(), S_OK);
    EXPECT_EQ(chain->GetPendingHoldCookie(&cookie), S_OK) << "the counter did not wrap";

    // An owner replaced is released; one still held at the task's end goes with it.
    HoldOwner second;
    EXPECT_EQ(chain->SetHoldOwner(&owner, 1), S_OK);
    EXPECT_EQ(chain->SetHoldOwner(&second, 2), S_OK);
    EXPECT_EQ(owner.refs, 1u);
    EXPECT_EQ(second.refs, 2u);
    chain = nullptr;
    task = nullptr;
    EXPECT_EQ(second.refs, 1u);
}

TEST_F(TaskIdentityTest, SmallStateQuestions)
{
    EXPECT_EQ(chain->IsCallerFlagSet(), S_FALSE);
    EXPECT_EQ(chain->SetCallerFlag(1), S_OK);
    EXPECT_EQ(chain->IsCallerFlagSet(), S_OK);
    EXPECT_EQ(chain->SetCallerFlag(0), S_OK);
    EXPECT_EQ(chain->IsCallerFlagSet(), S_FALSE);
    EXPECT_EQ(chain->IsLoaded(), S_FALSE);
    EXPECT_EQ(chain->IsEmpty(), S_OK);
    ULONG count = 7;
    EXPECT_EQ(chain->GetBlockCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(chain->CanModifyTask(), S_OK);
    task->m_InTextState = true;
    EXPECT_EQ(chain->CanModifyTask(), S_FALSE) << "the text state refuses changes";
    task->m_InTextState = false;
    EXPECT_EQ(chain->GetDocumentName(nullptr), S_OK);
    BSTR document = nullptr;
    EXPECT_EQ(chain->GetDocumentName(&document), S_OK);
    SysFreeString(document);
    GUID style = kOther;
    EXPECT_EQ(chain->GetActiveStyleID(&style), S_OK);
    EXPECT_TRUE(IsEqualGUID(style, GUID_NULL));
    LONG index = 5;
    EXPECT_EQ(chain->GetBlockIndex(nullptr, &index), S_FALSE);
    EXPECT_EQ(index, -1);
    IvxwEBlock* block = reinterpret_cast<IvxwEBlock*>(1);
    EXPECT_EQ(chain->GetBlockFromIndex(0, &block), S_OK);
    EXPECT_EQ(block, nullptr);
    IvxwEBlock** blocks = reinterpret_cast<IvxwEBlock**>(1);
    EXPECT_EQ(chain->GetBlocksWithFlags(0x10000, &blocks, &count), S_OK);
    EXPECT_EQ(blocks, nullptr);
    EXPECT_EQ(count, 0u);
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(chain->FindRegisteredObject(&kObject, &object), S_FALSE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(chain->ShowBlockPopupMenu(nullptr, 0, 0), E_FAIL);
    EXPECT_EQ(chain->AddBlockMenuItems(nullptr, nullptr), E_FAIL) << "no menu object";
    EXPECT_EQ(chain->GetHostExplorerItem(&object), E_FAIL) << "no site";
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(chain->GetHostFrame(&object), S_OK);
    EXPECT_EQ(object, nullptr);
    // No session-item type of that GUID, and no session item: failures with null interfaces.
    object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(chain->CompareSessionItems(&kOther, &object), E_FAIL);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(chain->GetSessionItem(&kOther, nullptr, &object), E_FAIL);
    EXPECT_EQ(object, nullptr);
}

TEST_F(TaskIdentityTest, RegisteredExecutionEventsAreFoundByTheirId)
{
    const GUID id = kOther;
    IUnknown* event = nullptr;
    ASSERT_EQ(chain->CreateExecutionEvent(nullptr, 0, nullptr, nullptr, &id, &event), S_OK);
    IUnknown* found = nullptr;
    EXPECT_EQ(chain->FindRegisteredObject(&id, &found), S_OK);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(tqIsSameComObject(found, event));
    found->Release();
    EXPECT_EQ(chain->FindRegisteredObject(&kObject, &found), S_FALSE);
    event->Release();
}

// The host's object: it answers every interface it is asked for.
class HostThing : public HoldOwner {
public:
    STDMETHOD(QueryInterface)(REFIID, void** out) override
    {
        *out = this;
        AddRef();
        return S_OK;
    }
};

TEST_F(TaskIdentityTest, TheHostsObjectsComeFromTheSite)
{
    HostThing object;
    tqhost::HostOptions options;
    options.hostObject = &object;
    const CtqComPtr<IUnknown> site = tqhost::CreateHostSite(options);
    chain->SetServerSite(site.get());
    const struct {
        const char* name;
        std::function<HRESULT(IUnknown**)> get;
        const char* iid;
    } rows[] = {
        {"frame", [&](IUnknown** out) { return chain->GetHostFrame(out); }, "{5FF2068E-5D98-4117-A8B0-609B9D1443F2}"},
        {"item", [&](IUnknown** out) { return chain->GetHostItem(out); }, "{54978A6C-79C9-444C-AC42-734D828FD50D}"},
        {"explorer item", [&](IUnknown** out) { return chain->GetHostExplorerItem(out); },
         "{AEEA18F0-E99F-40F2-B264-3CA1D8581B97}"},
    };
    const ULONG held = object.refs;
    for (const auto& row : rows) {
        IUnknown* got = nullptr;
        EXPECT_EQ(row.get(&got), S_OK) << row.name;
        EXPECT_EQ(got, static_cast<IUnknown*>(&object)) << row.name;
        if (got)
            got->Release();
        const std::vector<std::string> calls = tqhost::SiteCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), std::string("GetHostObject(") + row.iid + ")") << row.name;
    }
    chain->SetServerSite(nullptr);
    EXPECT_EQ(object.refs, held) << "every object handed out was the caller's to release";
}

TEST_F(TaskIdentityTest, TheFeatureSet)
{
    CtqComPtr<IvxwFeatureSet> features;
    ASSERT_EQ(task->GetUnknown()->QueryInterface(tq::uuidof<IvxwFeatureSet>(), reinterpret_cast<void**>(&features)),
              S_OK);
    // It answers for the task, and the task's interfaces answer through it.
    void* back = nullptr;
    ASSERT_EQ(features->QueryInterface(tq::uuidof<IvxwTask12>(), &back), S_OK);
    EXPECT_EQ(back, static_cast<void*>(chain));
    static_cast<IUnknown*>(back)->Release();

    const ULONG twice[] = {7, 7, 9};
    const ULONG seven[] = {7};
    const struct {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT result;
    } rows[] = {
        {"add twice", [&] { return features->AddFeatures(GUID_NULL, twice, 3); }, S_OK},
        {"has 7", [&] { return features->HasFeature(GUID_NULL, 7); }, S_OK},
        {"remove once", [&] { return features->RemoveFeatures(GUID_NULL, seven, 1); }, S_OK},
        {"7 gone", [&] { return features->HasFeature(GUID_NULL, 7); }, S_FALSE},
        {"9 kept", [&] { return features->HasFeature(GUID_NULL, 9); }, S_OK},
        {"remove absent", [&] { return features->RemoveFeatures(GUID_NULL, seven, 1); }, S_OK},
        {"another set to add", [&] { return features->AddFeatures(kOther, seven, 1); }, E_INVALIDARG},
        {"another set to remove", [&] { return features->RemoveFeatures(kOther, seven, 1); }, E_INVALIDARG},
        {"another set to ask", [&] { return features->HasFeature(kOther, 9); }, E_INVALIDARG},
        {"no identifiers", [&] { return features->AddFeatures(GUID_NULL, nullptr, 2); }, E_POINTER},
        {"none to add", [&] { return features->AddFeatures(GUID_NULL, nullptr, 0); }, S_OK},
        {"7 not added by the refusals", [&] { return features->HasFeature(GUID_NULL, 7); }, S_FALSE},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.call(), row.result) << row.name;
}

TEST_F(TaskIdentityTest, CommitAndRevertOfATaskInNoStore)
{
    TQIM identity = Record(u"Kept");
    // A task in no store: its load takes the stored name back into the register.
    chain->SetTQIM(&identity);
    // A clean task without force: nothing to write, and true.
    EXPECT_TRUE(TM().CommitTask(identity, false));
    // Reverting a task never committed commits it first: it stays as it is.
    TM().SetTaskName(task.get(), u"Kept");
    chain->SetModified();
    TM().RevertTask(identity);
    EXPECT_EQ(chain->IsClean(), S_OK);
    EXPECT_EQ(TM().GetTaskName(task.get()), u"Kept");
    EXPECT_EQ(chain->IsLoaded(), S_OK) << "the revert read the committed copy";
    // A committed copy is read back: the name it was committed under returns.
    TM().SetTaskName(task.get(), u"Committed");
    chain->SetModified();
    EXPECT_TRUE(TM().CommitTask(identity, false));
    EXPECT_EQ(chain->IsClean(), S_OK) << "the commit saved the task";
    TM().SetTaskName(task.get(), u"Renamed");
    TM().RevertTask(identity);
    EXPECT_EQ(TM().GetTaskName(task.get()), u"Committed");

    // The register forgets a task that goes.
    chain = nullptr;
    task = nullptr;
    EXPECT_FALSE(TM().IsTaskLoaded(identity));
    vxwClearTQIM(&identity);
}

TEST_F(TaskIdentityTest, CleanAroundAChangeASaveAndALoad)
{
    const CtqComPtr<ItqStream> stream = tqkit::NewStream();
    const struct {
        const char* name;
        std::function<HRESULT()> step;
        HRESULT clean;
    } steps[] = {
        {"new", [] { return S_OK; }, S_OK},
        {"changed", [&] { return chain->SetModified(); }, S_FALSE},
        {"saved", [&] { return chain->Write(stream.get(), nullptr); }, S_OK},
        {"changed again", [&] { return chain->SetModified(); }, S_FALSE},
        {"loaded", [&] { return chain->Read(stream.get(), nullptr); }, S_OK},
    };
    for (const auto& row : steps) {
        EXPECT_EQ(row.step(), S_OK) << row.name;
        EXPECT_EQ(chain->IsClean(), row.clean) << row.name;
    }
    EXPECT_EQ(chain->IsLoaded(), S_OK);
}

TEST_F(TaskIdentityTest, SetActiveStyleOnlyChangesToAnotherType)
{
    // The active style's type again: nothing to activate.
    EXPECT_EQ(chain->SetActiveStyle(&GUID_NULL), S_OK);
    EXPECT_EQ(chain->SetActiveStyle(nullptr), E_POINTER);
    // A type no plug-in registered: refused, the active style stays.
    EXPECT_TRUE(FAILED(chain->SetActiveStyle(&kOther)));
    GUID active = kOther;
    EXPECT_EQ(chain->GetActiveStyleID(&active), S_OK);
    EXPECT_TRUE(IsEqualGUID(active, GUID_NULL));
    EXPECT_FALSE(task->InCommand()) << "the lock was left";
}

TEST_F(TaskIdentityTest, NewTaskNumbersFollowEachOther)
{
    const uint32_t first = vxwNextNewTaskNumber();
    EXPECT_GE(first, 1u);
    EXPECT_EQ(vxwNextNewTaskNumber(), first + 1);
    EXPECT_EQ(vxwNextNewTaskNumber(), first + 2);
}

TEST_F(TaskIdentityTest, TransactionsWithAnAggregateAndTheirEnds)
{
    // Nothing open: refused, and the lock is as it was.
    const struct {
        const char* name;
        std::function<HRESULT()> end;
    } ends[] = {{"end", [&] { return chain->EndTransaction(0); }},
                {"cancel", [&] { return chain->CancelTransaction(); }}};
    for (const auto& row : ends) {
        EXPECT_EQ(row.end(), E_FAIL) << row.name;
        EXPECT_FALSE(task->InCommand()) << row.name;
        EXPECT_FALSE(task->IsTransactionOpen()) << row.name;
    }

    IUnknown* action = nullptr;
    ULONG_PTR open = 0;
    ASSERT_EQ(chain->StartTransactionWithAction2(INFINITE, nullptr, &action, &open), S_OK);
    ASSERT_NE(action, nullptr);
    EXPECT_NE(open, 0u);
    EXPECT_TRUE(task->IsLocked()) << "a command keeps the lock";
    CtqComPtr<IUnknown> aggregate;
    EXPECT_EQ(action->QueryInterface(tq::uuidof<IvxwAggregateAction>(), reinterpret_cast<void**>(&aggregate)), S_OK);
    const size_t entries = task->GetUndoStack()->GetCount();
    EXPECT_EQ(chain->EndTransaction(0), S_OK);
    EXPECT_FALSE(task->InCommand());
    EXPECT_EQ(task->GetUndoStack()->GetCount(), entries + 1) << "the aggregate's wrapper made the entry";
    action->Release();

    EXPECT_EQ(chain->StartTransactionWithAction(INFINITE, nullptr, &action), S_OK);
    EXPECT_EQ(chain->CancelTransaction(), S_OK);
    EXPECT_EQ(task->GetUndoStack()->GetCount(), entries + 1);
    action->Release();
}

}  // namespace
