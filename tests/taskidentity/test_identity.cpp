// The identity record completed from a store object: the kind and the location by the object's
// configuration (local, a real-time part of the local system, an offline store whose address also
// holds the local one, another system), a record whose kind is set already, the containers nearest
// first, and the failures that leave the record as it was given (a container cycle, a location
// text that cannot be read, a failing identity query).
#include <Hosts/Include/StandInScripts.h>
#include <Hosts/Include/vxs.h>
#include <Task/Workspace/TaskManager.h>
#include <Utility/VexInstall.h>

#include "../support/support.h"

namespace {

const GUID kTask = tq::MakeGuid("6C1D2E3F-4A5B-4C6D-8E7F-102030405001");
const GUID kFolder = tq::MakeGuid("6C1D2E3F-4A5B-4C6D-8E7F-102030405002");
const GUID kRoot = tq::MakeGuid("6C1D2E3F-4A5B-4C6D-8E7F-102030405003");
const GUID kLoopA = tq::MakeGuid("6C1D2E3F-4A5B-4C6D-8E7F-102030405004");
const GUID kLoopB = tq::MakeGuid("6C1D2E3F-4A5B-4C6D-8E7F-102030405005");
const GUID kClass = tq::MakeGuid("6C1D2E3F-4A5B-4C6D-8E7F-102030405006");
const GUID kGiven = tq::MakeGuid("6C1D2E3F-4A5B-4C6D-8E7F-102030405007");

TQIM Empty()
{
    return TQIM{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, GUID_NULL, 0, nullptr, 0, 0};
}

class IdentityTest : public support::SupportTest {
protected:
    void SetUp() override
    {
        SupportTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Vxs = support::Staged("VexStore") + u"\\vxs.dll";
        support::SetMachineString(u"Vex Explorer", u"SelfRegisteredVxsPath", support::Staged("VexStore"));
        m_Local = Make(vxsSimLocal, nullptr);
    }
    template <class Proc>
    Proc Control(const char* name)
    {
        return support::StandIn<Proc>(m_Vxs, name);
    }
    tq::wstring Make(DWORD kind, const char16_t* name)
    {
        WCHAR address[512] = {};
        EXPECT_EQ(Control<vxsSimMakeConfigurationProc>("vxsSimMakeConfiguration")(kind, name, address, 512), S_OK);
        return address;
    }
    void Object(const tq::wstring& address, const GUID& id, const GUID* container)
    {
        ASSERT_EQ(Control<vxsSimMakeObjectProc>("vxsSimMakeObject")(address.c_str(), id, container, kClass, u"O"), S_OK);
    }
    // The object as a client of the configuration at the address sees it.
    CtqComPtr<IvxsObject> Find(const tq::wstring& address, const GUID& id)
    {
        vxsConfigurationRequest request = {};
        request.cbSize = sizeof request;
        request.kind = 3;
        request.name = address.c_str();
        request.nameCapacity = 2048;
        CtqComPtr<IvxsConfiguration> configuration;
        configuration.Attach(vxwVxsGetConfigurationEx(&request, nullptr));
        CtqComPtr<IvxsObject> object;
        EXPECT_TRUE(configuration);
        if (configuration) {
            EXPECT_EQ(configuration->GetObject(id, &object.p), S_OK);
        }
        return object;
    }
    static std::vector<GUID> Path(const TQIM& record)
    {
        return std::vector<GUID>(record.Path, record.Path + record.PathCount);
    }
    static tq::wstring Location(const TQIM& record)
    {
        return record.Location ? tq::wstring(record.Location, SysStringLen(record.Location)) : u"(null)";
    }

    tq::wstring m_Vxs;
    tq::wstring m_Local;
};

TEST_F(IdentityTest, TheKindAndLocationFollowTheObjectsConfiguration)
{
    const tq::wstring realTime = Make(vxsSimRealTime, u"Rig");
    const tq::wstring offline = Make(vxsSimOffline, u"Archive");
    const tq::wstring other = Make(vxsSimOtherSystem, u"Lab");
    ASSERT_NE(offline.find(m_Local), tq::wstring::npos) << "an offline address that holds the local one";
    const struct {
        const char* name;
        tq::wstring address;
        const char16_t* given;  // the record's location before (null: none)
        GUID kind;
        tq::wstring location;
    } cases[] = {
        {"local", m_Local, nullptr, kvxwStoredTaskKind, u"(null)"},
        {"local, a location given", m_Local, u"\\\\elsewhere|", kvxwStoredTaskKind, u"(null)"},
        {"real-time part", realTime, nullptr, kvxwStoredTaskKind, realTime},
        {"offline store", offline, nullptr, kvxwOfflineStoredTaskKind, offline},
        {"another system", other, nullptr, kvxwStoredTaskKind, other},
        {"another system, a location given", other, u"\\\\given|", kvxwStoredTaskKind, u"\\\\given|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Object(c.address, kTask, nullptr);
        const CtqComPtr<IvxsObject> object = Find(c.address, kTask);
        ASSERT_TRUE(object);
        TQIM record = Empty();
        record.Location = c.given ? SysAllocString(c.given) : nullptr;
        EXPECT_EQ(vxwTQIMFromVXSObject(&record, object.get()), S_OK);
        EXPECT_EQ(record.ItemType, c.kind);
        EXPECT_EQ(record.ObjectID, kTask);
        EXPECT_EQ(Location(record), c.location);
        EXPECT_EQ(record.PathCount, 0u);
        vxwClearTQIM(&record);
    }
}

TEST_F(IdentityTest, ContainersAreListedNearestFirstAndASetKindIsLeftAlone)
{
    Object(m_Local, kRoot, nullptr);
    Object(m_Local, kFolder, &kRoot);
    Object(m_Local, kTask, &kFolder);
    const CtqComPtr<IvxsObject> object = Find(m_Local, kTask);
    ASSERT_TRUE(object);
    TQIM record = Empty();
    ASSERT_EQ(vxwTQIMFromVXSObject(&record, object.get()), S_OK);
    EXPECT_EQ(Path(record), (std::vector<GUID>{kFolder, kRoot}));
    vxwClearTQIM(&record);

    // A record of a kind already set is not touched, even when it disagrees with the object.
    TQIM set = Empty();
    set.ItemType = kvxwUnstoredTaskKind;
    set.ObjectID = kGiven;
    EXPECT_EQ(vxwTQIMFromVXSObject(&set, object.get()), S_OK);
    EXPECT_EQ(set.ItemType, kvxwUnstoredTaskKind);
    EXPECT_EQ(set.ObjectID, kGiven);
    EXPECT_EQ(set.PathCount, 0u);
    EXPECT_EQ(vxwTQIMFromVXSObject(&set, nullptr), E_POINTER);
}

TEST_F(IdentityTest, FailuresLeaveTheRecordAsGiven)
{
    Object(m_Local, kLoopA, &kLoopB);
    Object(m_Local, kLoopB, &kLoopA);
    Object(m_Local, kTask, &kLoopA);
    const auto fail = Control<vxsSimFailProc>("vxsSimFail");
    const struct {
        const char* name;
        DWORD operation;  // vxsSimOpCount: nothing injected
        HRESULT code;
        HRESULT expected;
    } cases[] = {
        {"a container cycle", vxsSimOpCount, S_OK, E_FAIL},
        {"an identity that cannot be read", vxsSimOpObjectID, E_ACCESSDENIED, E_ACCESSDENIED},
        {"a container query that fails", vxsSimOpObjectContainer, E_UNEXPECTED, E_UNEXPECTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CtqComPtr<IvxsObject> object = Find(m_Local, kTask);
        ASSERT_TRUE(object);
        if (c.operation != vxsSimOpCount)
            fail(c.operation, c.code, 1);
        TQIM record = Empty();
        record.Location = SysAllocString(u"\\\\given|");
        record.ObjectID = kGiven;
        EXPECT_EQ(vxwTQIMFromVXSObject(&record, object.get()), c.expected);
        if (c.operation != vxsSimOpCount)
            fail(c.operation, S_OK, 0);
        EXPECT_EQ(record.ItemType, GUID_NULL);
        EXPECT_EQ(record.ObjectID, kGiven);
        EXPECT_EQ(Location(record), u"\\\\given|");
        EXPECT_EQ(record.PathCount, 0u);
        EXPECT_EQ(record.Path, nullptr);
        vxwClearTQIM(&record);
    }
}

TEST_F(IdentityTest, AnUnreadableLocationTextLeavesTheRecordAsGiven)
{
    // A store object whose host object does not give the item text.
    CtqComPtr<IUnknown> made;
    ASSERT_EQ(Control<vxsSimNewObjectProc>("vxsSimNewObject")(u"", 1, &made.p), S_OK);
    CtqComPtr<IvxsObject> object;
    ASSERT_EQ(made->QueryInterface(IID_IvxsObject, reinterpret_cast<void**>(&object.p)), S_OK);
    TQIM record = Empty();
    record.ObjectID = kGiven;
    EXPECT_TRUE(FAILED(vxwTQIMFromVXSObject(&record, object.get())));
    EXPECT_EQ(record.ItemType, GUID_NULL);
    EXPECT_EQ(record.ObjectID, kGiven);
    EXPECT_EQ(record.Location, nullptr);
}

}  // namespace
