// The configurations the task manager opens: one wrapper and one store observer per configuration
// whatever name it is asked by, the local one by the empty name or its own, the end of a wrapper
// with its last holder (racing lookups), and openings that fail without keeping anything.
#include <atomic>
#include <thread>

#include <tq/wcs.h>

#include "common.h"

namespace {

using namespace taskmanager;
using Wrapper = CtqComPtr<CvxwReferencedVXSConfiguration>;

class Configurations : public ManagerTest {
protected:
    void ExpectOneLocalWrapper(bool ownFirst);
};

CvxwTaskManager& TaskManager()
{
    return CvxwTaskManager::GetManager();
}

// The wrapper for the name, or null with the code that was thrown.
Wrapper Open(const tq::wstring& name, HRESULT* thrown = nullptr)
{
    try {
        return TaskManager().GetReferencedConfigurationByName(name.c_str());
    } catch (HRESULT code) {
        if (thrown)
            *thrown = code;
        return nullptr;
    }
}

size_t Listed()
{
    CtqSingleLock guard(TaskManager().m_ConfigurationLock);
    return TaskManager().m_ReferencedConfigurations.size();
}

bool IsListed(const tq::wstring& own)
{
    CtqSingleLock guard(TaskManager().m_ConfigurationLock);
    return TaskManager().m_ReferencedConfigurations.count(own) != 0;
}

CvxwReferencedVXSConfiguration* Local()
{
    CtqSingleLock guard(TaskManager().m_ConfigurationLock);
    return TaskManager().m_LocalConfiguration.get();
}

// What the export hands out for the name (released at once: the manager still holds it).
IvxwReferencedVXSConfiguration* Exported(LPCWSTR name)
{
    CtqComPtr<IvxwReferencedVXSConfiguration> exported;
    EXPECT_EQ(vxwGetVXSConfiguration(name, &exported), S_OK);
    return exported.get();
}

TEST_F(Configurations, TwoNamesOfOneConfigurationGiveOneWrapperAndOneObserver)
{
    auto addAlias = Control<vxsSimAddConfigurationProc>("vxsSimAddConfiguration");
    struct Case {
        const char16_t* system;
        bool alias;        // the second name: an alias the store knows, else the address in lower case
        bool secondFirst;  // the second name is asked for first
    };
    const Case cases[] = {{u"LAB1", false, false}, {u"LAB2", true, false}, {u"LAB3", true, true}};
    std::vector<Wrapper> kept;  // the earlier rows' wrappers stay, with their observers
    for (const Case& c : cases) {
        SCOPED_TRACE(tq::ToUtf8(c.system));
        const tq::wstring address = MakeConfiguration(vxsSimOtherSystem, c.system);
        tq::wstring second;
        if (c.alias) {
            second = tq::wstring(u"alias of ") + c.system;
            addAlias(second.c_str(), address.c_str());
        } else {
            for (char16_t ch : address)
                second += tq::ToLower(ch);
        }
        const uint32_t observers = Counts().liveObservers;
        const Wrapper first = Open(c.secondFirst ? second : address);
        const Wrapper other = Open(c.secondFirst ? address : second);
        ASSERT_TRUE(first);
        EXPECT_EQ(first.get(), other.get());
        EXPECT_EQ(Counts().liveObservers, observers + 1);
        EXPECT_TRUE(IsListed(address));
        // Hosts get the same wrapper, and a location resolves to the configuration's own name.
        EXPECT_EQ(Exported(second.c_str()), static_cast<IvxwReferencedVXSConfiguration*>(first.get()));
        EXPECT_EQ(vxwParseTaskLocation(second), address);
        EXPECT_EQ(Counts().liveObservers, observers + 1);
        kept.push_back(first);
    }
}

// The local wrapper is the one for the empty name and for the local configuration's own name,
// whichever is asked first, with one observer.
void Configurations::ExpectOneLocalWrapper(bool ownFirst)
{
    const tq::wstring& own = m_Local;
    const Wrapper first = Open(ownFirst ? own : tq::wstring());
    const Wrapper second = Open(ownFirst ? tq::wstring() : own);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(Local(), first.get());
    EXPECT_EQ(TaskManager().GetReferencedConfiguration(EmptyRecord()).get(), first.get());
    EXPECT_EQ(Exported(nullptr), static_cast<IvxwReferencedVXSConfiguration*>(first.get()));
    EXPECT_EQ(Exported(u""), static_cast<IvxwReferencedVXSConfiguration*>(first.get()));
    EXPECT_EQ(Listed(), 1u);
    EXPECT_EQ(Counts().liveObservers, 1u);
    EXPECT_EQ(vxwParseTaskLocation(own), own);
}

TEST_F(Configurations, TheEmptyNameFirstGivesTheLocalWrapperForBothNames)
{
    ExpectOneLocalWrapper(false);
}

TEST_F(Configurations, TheOwnNameFirstGivesTheLocalWrapperForBothNames)
{
    ExpectOneLocalWrapper(true);
}

TEST_F(Configurations, TheLastTaskOfANamedConfigurationUnregistersItsObserverUnlessTheWrapperIsKept)
{
    auto addAlias = Control<vxsSimAddConfigurationProc>("vxsSimAddConfiguration");
    struct Case {
        const char16_t* system;  // null: the local configuration
        bool anotherSince;       // another configuration was handed out after the task's
        bool kept;
        GUID id;
    };
    const Case cases[] = {
        {nullptr, true, true, tq::MakeGuid("6A1B2C3D-0000-4000-8000-000000000001")},  // the local wrapper
        {u"KEPT", false, true, tq::MakeGuid("6A1B2C3D-0000-4000-8000-000000000002")},  // the last one handed out
        {u"GONE", true, false, tq::MakeGuid("6A1B2C3D-0000-4000-8000-000000000003")},
    };
    int round = 0;
    for (const Case& c : cases) {
        ++round;
        SCOPED_TRACE(c.system ? tq::ToUtf8(c.system) : "local");
        const tq::wstring address = c.system ? MakeConfiguration(vxsSimOtherSystem, c.system) : m_Local;
        // The named task is known by an alias, so that reopening follows the name mapping.
        const tq::wstring location = c.system ? tq::wstring(u"alias of ") + c.system : tq::wstring();
        if (c.system)
            addAlias(location.c_str(), address.c_str());
        StoreObject(address, c.id, BlobOf(NewTask()));
        CvxwTQIMHolder identity = Stored(c.id, location);
        CtqComPtr<CvxwTask> task = TaskManager().GetTask(&identity.record);
        ASSERT_TRUE(task);
        Wrapper another;  // held for the row, so that only the task's configuration may go
        if (c.anotherSince) {
            const tq::wstring elsewhere = u"ELSEWHERE" + tq::FromUtf8(std::to_string(round));
            another = Open(MakeConfiguration(vxsSimOtherSystem, elsewhere.c_str()));
            ASSERT_TRUE(another);
        }
        const uint32_t observers = Counts().liveObservers;

        task = nullptr;
        EXPECT_EQ(IsListed(address), c.kept);
        EXPECT_EQ(Counts().liveObservers, c.kept ? observers : observers - 1);

        // Asked again, the configuration is there with a working observer.
        const Wrapper again = Open(location);
        ASSERT_TRUE(again);
        EXPECT_TRUE(IsListed(address));
        EXPECT_EQ(Counts().liveObservers, observers);
    }
}

// A lookup through the manager's uncounted list meets the last release of the wrapper: either it
// takes its reference first (and the wrapper lives on) or the wrapper is gone from the list and
// the configuration is opened afresh. No wrapper is handed out at 0 or destroyed twice.
TEST_F(Configurations, AReleaseRacingALookupEndsEachWrapperOnce)
{
    const tq::wstring raced = MakeConfiguration(vxsSimOtherSystem, u"RACED");
    const tq::wstring elsewhere = MakeConfiguration(vxsSimOtherSystem, u"ELSEWHERE");
    for (int round = 0; round < 200; ++round) {
        Wrapper held = Open(raced);
        ASSERT_TRUE(Open(elsewhere));  // the manager's last wrapper: the test's is the only hold
        std::atomic<bool> go{false};
        Wrapper found;
        std::thread lookup([&] {
            while (!go.load())
                std::this_thread::yield();
            found = Open(raced);
        });
        go = true;
        held = nullptr;
        lookup.join();
        ASSERT_TRUE(found);
        EXPECT_GE(found->RefCount(), 1u);
        found = nullptr;
        // One observer and one store client for each listed wrapper, none left over.
        ASSERT_EQ(Counts().liveObservers, Listed()) << "round " << round;
        ASSERT_EQ(Counts().liveConfigurations, Listed()) << "round " << round;
    }
}

TEST_F(Configurations, AFailedOpeningKeepsNothingAndALaterOneWorks)
{
    struct Case {
        const char16_t* system;  // null: the local configuration
        vxsSimOperation failing;
    };
    const Case cases[] = {
        {u"LAB", vxsSimOpGetConfigurationEx}, {u"LAB", vxsSimOpConfigurationName},
        {u"LAB", vxsSimOpRegisterObserver},   {nullptr, vxsSimOpGetConfiguration},
        {nullptr, vxsSimOpConfigurationName}, {nullptr, vxsSimOpRegisterObserver},
    };
    const HRESULT code = STG_E_ACCESSDENIED;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.system ? "named" : "local") << " failing " << c.failing);
        const tq::wstring name = c.system ? MakeConfiguration(vxsSimOtherSystem, c.system) : tq::wstring();
        const size_t listed = Listed();
        const vxsSimCounts before = Counts();
        Fail(c.failing, code);
        HRESULT thrown = S_OK;
        EXPECT_FALSE(Open(name, &thrown));
        EXPECT_EQ(thrown, code);
        EXPECT_EQ(Listed(), listed);
        EXPECT_EQ(Local(), nullptr);
        EXPECT_EQ(Counts().liveObservers, before.liveObservers);
        EXPECT_EQ(Counts().liveConfigurations, before.liveConfigurations);
    }
    // The export turns a failure into E_FAIL and a report.
    Fail(vxsSimOpGetConfiguration, code);
    CtqComPtr<IvxwReferencedVXSConfiguration> exported;
    EXPECT_EQ(vxwGetVXSConfiguration(nullptr, &exported), E_FAIL);
    EXPECT_EQ(exported, nullptr);
    EXPECT_EQ(ReportsWith(u"Failed to get VXS Configuration."), 1u);

    for (const tq::wstring& name : {MakeConfiguration(vxsSimOtherSystem, u"LAB"), tq::wstring()}) {
        const uint32_t observers = Counts().liveObservers;
        EXPECT_TRUE(Open(name));
        EXPECT_EQ(Counts().liveObservers, observers + 1);
    }
    EXPECT_NE(Local(), nullptr);
}

}  // namespace
