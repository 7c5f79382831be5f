// The store's state: what a commit stores survives the end of every client and is read by a
// second process; pending changes belong to their client until it commits; addresses, objects
// and containers; each operation's injected failure.
#include "store.h"

namespace vxstest {
namespace {

using Store = StoreTest;

// Stores three properties through one client, drops every reference, then reads them back by three
// routes: a new client's properties, the object's GetName, and a second process.
TEST_F(Store, ACommitSurvivesARestartAndIsSeenByASecondProcess)
{
    const GUID style = tq::MakeGuid("0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5");
    const tq::wstring name = u"Renamed";
    struct Case {
        DWORD property;
        std::string value;
    };
    // The blob's length is given as 10 because the literal holds a zero byte, which would
    // otherwise end the string after 4. The name is 7 characters of 2 bytes, so 14 bytes without a
    // terminator.
    const Case cases[] = {
        {VXS_PROP_BLOB, std::string("blob\0bytes", 10)},
        {VXS_PROP_NAME, std::string(reinterpret_cast<const char*>(name.data()), name.size() * 2)},
        {VXS_PROP_STYLE, GuidText(style)},
    };
    {
        // The scope makes the restart: at its end the object is released first and the
        // configuration after it, and only then can the count of live configurations fall to 0.
        Ptr<IvxsConfiguration> c;
        c.p = Local();
        Ptr<IvxsObject> o;
        ASSERT_EQ(c->GetObject(kTask, &o), S_OK);
        for (const Case& k : cases)
            ASSERT_EQ(o->SetProperty(k.property, k.value.data(), static_cast<DWORD>(k.value.size())), S_OK);
        ASSERT_EQ(o->Commit(0), S_OK);
        ASSERT_EQ(c->Commit(0, 0), S_OK);
    }
    EXPECT_EQ(Counts().liveConfigurations, 0u);  // every client gone: the file is closed

    struct stat st = {};
    ASSERT_EQ(stat((tq::SandboxRoot() + "/vexstore.sqlite").c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner and
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Ptr<IvxsConfiguration> reopened;
    reopened.p = Local();
    for (const Case& k : cases)
        EXPECT_EQ(Read(reopened, kTask, k.property), k.value) << std::hex << k.property;
    Ptr<IvxsObject> o;
    ASSERT_EQ(reopened->GetObject(kTask, &o), S_OK);
    LPWSTR text = nullptr;
    ASSERT_EQ(o->GetName(&text), S_OK);
    EXPECT_EQ(tq::wstring(text), name);
    // The name returned by GetName belongs to the caller, who frees it with the COM task
    // allocator.
    CoTaskMemFree(text);

    // Only the 4 bytes before the blob's zero byte, "blob", are passed on, because a process
    // argument ends at a zero byte.
    EXPECT_EQ(RunChild("ReadsTheBlob", cases[0].value.substr(0, 4)), 0);
}

using Child = StoreTest;

// The second process of the test above: a client of its own reads what the first stored.
TEST_F(Child, ReadsTheBlob)
{
    if (!IsChild("ReadsTheBlob"))
        GTEST_SKIP() << "run in a second process by ACommitSurvivesARestartAndIsSeenByASecondProcess";
    Ptr<IvxsConfiguration> c;
    c.p = Local();
    EXPECT_EQ(Read(c, kTask, VXS_PROP_BLOB).substr(0, Argument().size()), Argument());
}

// Runs each row's steps on one client while a second client watches, then compares three views:
// the writer's own, the other client's, and what is stored. The last two must agree, because a
// client sees another's change only once it is stored.
TEST_F(Store, APendingChangeBelongsToItsClientUntilTheConfigurationCommits)
{
    // Write and Write2 leave a change pending, Ready is the object's commit, and Commit is the
    // configuration's. A change needs both commits, in that order, to be stored.
    enum Step { Write, Write2, Ready, Commit, ObjectRevert, Revert };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* own;
        const char* other;  // and what is stored
    };
    // Writing again takes the readiness away: after Write, Ready, Write2, Commit the client reads
    // its pending "newer", while "old" stays stored, and the readied "new" is not stored either.
    // In the last row the revert comes after the commit, has nothing left to undo, and "new"
    // stays.
    const Case cases[] = {
        {"written", {Write}, "new", "old"},
        {"readied", {Write, Ready}, "new", "old"},
        {"committed without readying", {Write, Commit}, "new", "old"},
        {"readied and committed", {Write, Ready, Commit}, "new", "new"},
        {"written again after readying", {Write, Ready, Write2, Commit}, "newer", "old"},
        {"object reverted", {Write, Ready, ObjectRevert, Commit}, "old", "old"},
        {"configuration reverted", {Write, Ready, Revert, Commit}, "old", "old"},
        {"committed, then reverted", {Write, Ready, Commit, Revert}, "new", "new"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Puts "old" back, since a row such as "readied and committed" leaves "new" stored.
        ASSERT_EQ(SimWrite(kTask, "old"), S_OK);
        // New clients for each row keep a change left pending by one row, such as "written", out
        // of the next.
        Ptr<IvxsConfiguration> own, other;
        own.p = Local();
        other.p = Local();
        Ptr<IvxsObject> o;
        ASSERT_EQ(own->GetObject(kTask, &o), S_OK);
        for (Step s : k.steps) {
            switch (s) {
            // Both flags are false so that the helper stops at the pending change and the row
            // decides the rest. It writes through an object pointer of its own, yet o readies that
            // change below: pending changes go with the client and the object's identifier, not
            // with one interface pointer.
            case Write: WriteBlob(own, kTask, B("new"), false, false); break;
            case Write2: WriteBlob(own, kTask, B("newer"), false, false); break;
            case Ready: ASSERT_EQ(o->Commit(0), S_OK); break;
            case Commit: ASSERT_EQ(own->Commit(0, 0), S_OK); break;
            case ObjectRevert: ASSERT_EQ(o->Revert(), S_OK); break;
            case Revert: ASSERT_EQ(own->Revert(), S_OK); break;
            }
        }
        EXPECT_EQ(Read(own, kTask, VXS_PROP_BLOB), k.own);
        EXPECT_EQ(Read(other, kTask, VXS_PROP_BLOB), k.other);
        EXPECT_EQ(Stored(kTask), k.other);
        EXPECT_EQ(Read(other, kOther, VXS_PROP_BLOB), "");  // the other object is untouched
    }
}

// Checks how addresses are built and told apart, then finds one configuration by two spellings and
// walks its containers, and last looks at properties in the local configuration.
TEST_F(Store, AddressesNameTheirSystemAndObjectsTheirAddress)
{
    const auto make = Proc<vxsSimMakeConfigurationProc>("vxsSimMakeConfiguration");
    WCHAR buffer[512];
    ASSERT_EQ(make(vxsSimRealTime, u"Station 1", buffer, 512), S_OK);
    const tq::wstring realTime = buffer;
    ASSERT_EQ(make(vxsSimOffline, u"Archive", buffer, 512), S_OK);
    const tq::wstring offline = buffer;
    ASSERT_EQ(make(vxsSimOtherSystem, u"LAB", buffer, 512), S_OK);
    const tq::wstring lab = buffer;
    ASSERT_EQ(make(vxsSimOtherSystem, u"LAB2", buffer, 512), S_OK);
    const tq::wstring lab2 = buffer;
    // A buffer of 4 characters cannot take the address, and the call fails with an error instead
    // of cutting the text short.
    EXPECT_EQ(make(vxsSimOtherSystem, u"LAB", buffer, 4), E_NOT_SUFFICIENT_BUFFER);

    EXPECT_EQ(m_Local.back(), VXS_ADDRESS_END[0]);
    // The local address is a prefix that already ends with the end mark, so the mark occurs twice
    // here: once after the local part and once after the station's name.
    EXPECT_EQ(realTime, m_Local + u"::RT::Station 1" VXS_ADDRESS_END);
    EXPECT_NE(offline.find(VXS_OFFLINE_MARK), tq::wstring::npos);
    // The end mark is what makes this hold. Without it, the address for LAB would be the beginning
    // of the one for LAB2, and a search by substring would take one system for the other.
    EXPECT_EQ(lab.find(lab2), tq::wstring::npos);  // no system's address contains another's
    EXPECT_EQ(lab2.find(lab), tq::wstring::npos);
    EXPECT_EQ(lab.find(m_Local), tq::wstring::npos);

    // Found by address or alias, ignoring case; the own name and the objects' location text are
    // the address.
    Proc<vxsSimAddConfigurationProc>("vxsSimAddConfiguration")(u"the lab", lab.c_str());
    const GUID a = tq::MakeGuid("11111111-0000-0000-0000-00000000000A");
    const GUID b = tq::MakeGuid("11111111-0000-0000-0000-00000000000B");
    const GUID x = tq::MakeGuid("11111111-0000-0000-0000-00000000000C");
    const GUID y = tq::MakeGuid("11111111-0000-0000-0000-00000000000D");
    const auto object = Proc<vxsSimMakeObjectProc>("vxsSimMakeObject");
    // The containers run from a, the outermost, to b and then to kTask. Further down, x names y as
    // its container before y has been made, and that must be accepted.
    ASSERT_EQ(object(lab.c_str(), a, nullptr, kClass, nullptr), S_OK);
    ASSERT_EQ(object(lab.c_str(), b, &a, kClass, nullptr), S_OK);
    ASSERT_EQ(object(lab.c_str(), kTask, &b, kClass, nullptr), S_OK);
    ASSERT_EQ(object(lab.c_str(), x, &y, kClass, nullptr), S_OK);  // a cycle
    ASSERT_EQ(object(lab.c_str(), y, &x, kClass, nullptr), S_OK);
    // The first spelling is the address in lower case, the second the alias in upper case. Both
    // must lead to the same configuration, whose own name keeps the case it was made with.
    for (const char16_t* asked : {u"\\\\lab|", u"THE LAB"}) {
        vxsConfigurationRequest request = {};
        request.cbSize = sizeof request;
        request.kind = 3;
        request.name = asked;
        request.nameCapacity = 2048;
        Ptr<IvxsConfiguration> c;
        ASSERT_EQ(Proc<vxsGetConfigurationExProc>("vxsGetConfigurationEx")(&request, &c), S_OK);
        ASSERT_NE(c.p, nullptr);
        LPWSTR own = nullptr;
        ASSERT_EQ(c->GetName(&own), S_OK);
        EXPECT_EQ(tq::wstring(own), lab);
        CoTaskMemFree(own);

        // The container path nearest first, S_FALSE at the outermost.
        std::vector<GUID> path;
        Ptr<IvxsObject> at;
        ASSERT_EQ(c->GetObject(kTask, &at), S_OK);
        Ptr<IUnknown> host;
        ASSERT_EQ(at->GetHostObject(&host), S_OK);
        Ptr<IvxItemText> item;
        ASSERT_EQ(host->QueryInterface(IID_IvxItemText, reinterpret_cast<void**>(&item)), S_OK);
        LPWSTR location = nullptr;
        ASSERT_EQ(item->GetText(&location), S_OK);
        EXPECT_EQ(tq::wstring(location), lab);
        CoTaskMemFree(location);
        HRESULT hr = S_OK;
        // S_FALSE ends the walk and is a success code, so a SUCCEEDED test here would go on with a
        // null pointer. From kTask the loop gets b, then a, then S_FALSE.
        while (hr == S_OK) {
            Ptr<IvxsObject> up;
            hr = at->GetContainer(&up);
            if (hr == S_OK) {
                GUID id = GUID_NULL;
                up->GetID(&id);
                path.push_back(id);
                // Moves the reference from up to at: the old object is released first, then at
                // takes the pointer, and up is cleared so that its destructor does not release the
                // same reference again.
                at.Reset();
                at.p = up.p;
                up.p = nullptr;
            } else {
                EXPECT_EQ(up.p, nullptr);
            }
        }
        EXPECT_EQ(hr, S_FALSE);
        EXPECT_EQ(path, (std::vector<GUID>{b, a}));
        // Only one step is taken in the cycle, from x to y, because the loop above would go round
        // it without end.
        Ptr<IvxsObject> cx, cy;
        ASSERT_EQ(c->GetObject(x, &cx), S_OK);
        ASSERT_EQ(cx->GetContainer(&cy), S_OK);
        GUID id = GUID_NULL;
        cy->GetID(&id);
        EXPECT_EQ(id, y);
        // The slot has to be empty before it is passed again, as the call would overwrite the held
        // pointer. After the failed lookup it must be null.
        cx.Reset();
        EXPECT_EQ(c->GetObject(tq::MakeGuid("99999999-0000-0000-0000-000000000000"), &cx.p), VXS_E_NOTFOUND);
        EXPECT_EQ(cx.p, nullptr);
    }

    // A property without a value; only the blob answers lock bytes.
    Ptr<IvxsConfiguration> c;
    c.p = Local();
    Ptr<IvxsObject> o;
    ASSERT_EQ(c->GetObject(kTask, &o), S_OK);
    Ptr<IvxsPropertyValue> v;
    // No value means S_FALSE and a null pointer, which is also why v can be passed again for the
    // name without a Reset.
    EXPECT_EQ(o->GetProperty(VXS_PROP_STYLE, &v), S_FALSE);
    EXPECT_EQ(v.p, nullptr);
    ASSERT_EQ(o->GetProperty(VXS_PROP_NAME, &v), S_OK);
    Ptr<ILockBytes> lb;
    EXPECT_EQ(v->QueryInterface(IID_ILockBytes, reinterpret_cast<void**>(&lb)), E_NOINTERFACE);
    GUID cls = GUID_NULL;
    EXPECT_EQ(o->GetClass(&cls), S_OK);
    EXPECT_EQ(cls, kClass);
}

// Each row names one operation and a call that reaches it. The loop arms a single failure, expects
// the code from the first call and success from the second, and checks that the stored blob has
// not changed.
TEST_F(Store, EachOperationAnswersItsInjectedFailureAndStoresNothing)
{
    const HRESULT code = STG_E_MEDIUMFULL;
    struct Case {
        vxsSimOperation op;
        // The call is given a client, its object and the blob's lock bytes already open, so a row
        // can go straight to its own operation.
        std::function<HRESULT(IvxsConfiguration*, IvxsObject*, ILockBytes*)> call;
    };
    auto wide = [](IvxsConfiguration* c) {
        LPWSTR n = nullptr;
        const HRESULT hr = c->GetName(&n);
        // On failure n is still null, which CoTaskMemFree accepts.
        CoTaskMemFree(n);
        return hr;
    };
    const Case cases[] = {
        {vxsSimOpGetConfiguration,
         [this](IvxsConfiguration*, IvxsObject*, ILockBytes*) {
             Ptr<IvxsConfiguration> c;
             return Proc<vxsGetConfigurationProc>("vxsGetConfiguration")(0, 0, &c);
         }},
        {vxsSimOpGetConfigurationEx,
         [this](IvxsConfiguration*, IvxsObject*, ILockBytes*) {
             vxsConfigurationRequest r = {};
             r.cbSize = sizeof r;
             r.kind = 3;
             r.name = m_Local.c_str();
             r.nameCapacity = 2048;
             Ptr<IvxsConfiguration> c;
             return Proc<vxsGetConfigurationExProc>("vxsGetConfigurationEx")(&r, &c);
         }},
        {vxsSimOpConfigurationName, [&](IvxsConfiguration* c, IvxsObject*, ILockBytes*) { return wide(c); }},
        {vxsSimOpGetObject,
         [](IvxsConfiguration* c, IvxsObject*, ILockBytes*) {
             Ptr<IvxsObject> o;
             return c->GetObject(kTask, &o);
         }},
        {vxsSimOpConfigurationCommit, [](IvxsConfiguration* c, IvxsObject*, ILockBytes*) { return c->Commit(0, 0); }},
        {vxsSimOpConfigurationRevert, [](IvxsConfiguration* c, IvxsObject*, ILockBytes*) { return c->Revert(); }},
        {vxsSimOpObjectID,
         [](IvxsConfiguration*, IvxsObject* o, ILockBytes*) {
             GUID id;
             return o->GetID(&id);
         }},
        {vxsSimOpObjectContainer,
         [](IvxsConfiguration*, IvxsObject* o, ILockBytes*) {
             Ptr<IvxsObject> up;
             return o->GetContainer(&up);
         }},
        {vxsSimOpObjectName,
         [](IvxsConfiguration*, IvxsObject* o, ILockBytes*) {
             LPWSTR n = nullptr;
             const HRESULT hr = o->GetName(&n);
             CoTaskMemFree(n);
             return hr;
         }},
        {vxsSimOpObjectCommit, [](IvxsConfiguration*, IvxsObject* o, ILockBytes*) { return o->Commit(0); }},
        {vxsSimOpObjectRevert, [](IvxsConfiguration*, IvxsObject* o, ILockBytes*) { return o->Revert(); }},
        {vxsSimOpGetProperty,
         [](IvxsConfiguration*, IvxsObject* o, ILockBytes*) {
             Ptr<IvxsPropertyValue> v;
             return o->GetProperty(VXS_PROP_BLOB, &v);
         }},
        {vxsSimOpSetProperty,
         [](IvxsConfiguration*, IvxsObject* o, ILockBytes*) { return o->SetProperty(VXS_PROP_BLOB, "bad", 3); }},
        {vxsSimOpValueRead,
         [](IvxsConfiguration*, IvxsObject* o, ILockBytes*) {
             Ptr<IvxsPropertyValue> v;
             // The result is not checked because in this row the failure is armed for the value's
             // read, not for getting the property.
             o->GetProperty(VXS_PROP_BLOB, &v);
             DWORD n = 0;
             return v->Read(nullptr, 0, &n);
         }},
        {vxsSimOpReadAt,
         [](IvxsConfiguration*, IvxsObject*, ILockBytes* lb) {
             char b[4];
             ULONG n = 0;
             return lb->ReadAt(ULARGE_INTEGER{}, b, 4, &n);
         }},
        {vxsSimOpWriteAt,
         [](IvxsConfiguration*, IvxsObject*, ILockBytes* lb) { return lb->WriteAt(ULARGE_INTEGER{}, "bad", 3, nullptr); }},
        {vxsSimOpSetSize, [](IvxsConfiguration*, IvxsObject*, ILockBytes* lb) { return lb->SetSize(ULARGE_INTEGER{}); }},
        {vxsSimOpStat,
         [](IvxsConfiguration*, IvxsObject*, ILockBytes* lb) {
             STATSTG s;
             return lb->Stat(&s, STATFLAG_NONAME);
         }},
    };
    ASSERT_EQ(SimWrite(kTask, "kept"), S_OK);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.op);
        // The interfaces are fetched before the failure is armed. In the other order the row for
        // GetObject would spend its one failure on this preparation and not on the call under
        // test.
        Ptr<IvxsConfiguration> c;
        c.p = Local();
        Ptr<IvxsObject> o;
        ASSERT_EQ(c->GetObject(kTask, &o), S_OK);
        Ptr<IvxsPropertyValue> v;
        ASSERT_EQ(o->GetProperty(VXS_PROP_BLOB, &v), S_OK);
        Ptr<ILockBytes> lb;
        ASSERT_EQ(v->QueryInterface(IID_ILockBytes, reinterpret_cast<void**>(&lb)), S_OK);
        Proc<vxsSimFailProc>("vxsSimFail")(k.op, code, 1);
        EXPECT_EQ(k.call(c, o, lb), code);
        // SUCCEEDED instead of S_OK, because kTask has no container in the local configuration and
        // GetContainer rightly answers S_FALSE.
        EXPECT_TRUE(SUCCEEDED(k.call(c, o, lb)));  // once only
        // The second call may have left a change pending, such as "bad" from SetProperty, so it is
        // dropped before the client goes.
        ASSERT_EQ(c->Revert(), S_OK);
        EXPECT_EQ(Stored(kTask), "kept");
        // Disarms the operation even if the calls did not use up the failure, so that it cannot
        // show up in a later row.
        Proc<vxsSimFailProc>("vxsSimFail")(k.op, S_OK, 0);
    }
    // A failing commit of readied changes stores none of them.
    Ptr<IvxsConfiguration> c;
    c.p = Local();
    // Readied but not committed, so that the failing commit has something to store. In the table's
    // own commit row nothing was pending.
    WriteBlob(c, kTask, B("bad"), true, false);
    Proc<vxsSimFailProc>("vxsSimFail")(vxsSimOpConfigurationCommit, code, 1);
    EXPECT_EQ(c->Commit(0, 0), code);
    EXPECT_EQ(Stored(kTask), "kept");
    // Drops whatever the failed commit left with this client, because the short write below must
    // start from "kept".
    ASSERT_EQ(c->Revert(), S_OK);

    // An injected success makes a short write.
    Proc<vxsSimFailProc>("vxsSimFail")(vxsSimOpWriteAt, S_OK, 1);
    Ptr<IvxsObject> o;
    ASSERT_EQ(c->GetObject(kTask, &o), S_OK);
    Ptr<IvxsPropertyValue> v;
    ASSERT_EQ(o->GetProperty(VXS_PROP_BLOB, &v), S_OK);
    Ptr<ILockBytes> lb;
    ASSERT_EQ(v->QueryInterface(IID_ILockBytes, reinterpret_cast<void**>(&lb)), S_OK);
    ULONG written = 0;
    EXPECT_EQ(lb->WriteAt(ULARGE_INTEGER{}, "ABCDEF", 6, &written), S_OK);
    // The call answers S_OK with 3 of the 6 bytes written, so only the count tells the caller that
    // the write fell short.
    EXPECT_EQ(written, 3u);
    // SetSize was not called, so "ABC" replaces the first three bytes of "kept" and the "t" stays.
    // The client reads its own pending value here; nothing has been committed.
    EXPECT_EQ(Read(c, kTask, VXS_PROP_BLOB), "ABCt");
}

// Compares differences and not totals, since the counters may already have moved before this test.
// The live count is read once inside the scope and once after it.
TEST_F(Store, CountsWhatItDid)
{
    const vxsSimCounts before = Counts();
    {
        Ptr<IvxsConfiguration> c;
        c.p = Local();
        // This readies the object and commits the configuration, yet commits rises by 1 only: the
        // object's commit is not counted.
        WriteBlob(c, kTask, B("x"));
        // A revert with nothing pending still counts as one.
        ASSERT_EQ(c->Revert(), S_OK);
        EXPECT_EQ(Counts().liveConfigurations, before.liveConfigurations + 1);
    }
    const vxsSimCounts after = Counts();
    EXPECT_EQ(after.configurationsOpened, before.configurationsOpened + 1);
    EXPECT_EQ(after.commits, before.commits + 1);
    EXPECT_EQ(after.reverts, before.reverts + 1);
    EXPECT_EQ(after.liveConfigurations, before.liveConfigurations);
    EXPECT_EQ(after.liveObservers, 0u);
}

}  // namespace
}  // namespace vxstest
