// Binding, identity and the end of an element: the plug-in object it refuses, the interfaces it
// answers, the change counter and the shared last release (cleanup once, the plug-in object given
// back after it, the valid-object registry left at the very end).
#include <Task/Core/ValidUnknowns.h>

#include "common.h"

using namespace elementbase;

TEST_F(ElementBaseTest, APlugInObjectWithoutItsBaseInterfaceIsRefusedAndStillGivenBack)
{
    const size_t valid = vxwGetValidUnknownCount();
    TestPlugin& bare = NewPlugin();
    bare.m_NoBase = true;
    {
        CtqComPtr<CTQComObject<TestElement>> element = tqCreateObject<TestElement>();
        element->Release();
        HRESULT thrown = S_OK;
        try {
            element->Init(&bare, task, u"Step");
        } catch (HRESULT hr) {
            thrown = hr;
        }
        EXPECT_EQ(thrown, E_NOINTERFACE);
        EXPECT_EQ(element->m_PluginBase, nullptr);
        EXPECT_EQ(element->m_Task, nullptr);
        EXPECT_EQ(vxwGetValidUnknownCount(), valid);
        EXPECT_EQ(bare.m_Refs, 1u);
    }
    EXPECT_EQ(bare.m_Refs, 0u);
}

TEST_F(ElementBaseTest, TheElementAnswersItsChainItsDebugInfoAndThePlugInsInterfaces)
{
    auto element = MakeElement(plugin);
    IUnknown* identity = element->GetElementIdentity();
    const IID* chain[] = {&IID_IvxwEBase, &IID_IvxwEBase2, &IID_IvxwEBase3, &IID_IvxwEBase4, &IID_IvxwEBase5};
    for (const IID* iid : chain) {
        IUnknown* got = nullptr;
        ASSERT_EQ(element->QueryInterface(*iid, reinterpret_cast<void**>(&got)), S_OK);
        EXPECT_EQ(got, identity);
        got->Release();
    }
    CtqComPtr<IvxwDebugInfo> debug;
    ASSERT_EQ(element->QueryInterface(&debug), S_OK);
    BSTR type = nullptr;
    EXPECT_EQ(debug->GetTypeName(&type), S_OK);
    EXPECT_EQ(tq::wstring(type), u"Test");
    SysFreeString(type);
    BSTR details = nullptr;
    EXPECT_EQ(debug->GetDebugDetails(&details), S_OK);
    EXPECT_EQ(details, nullptr);
    CtqComPtr<IUnknown> unknown;
    ASSERT_EQ(element->QueryInterface(&unknown), S_OK);
    EXPECT_EQ(unknown.get(), identity);
    // Anything else is the plug-in object's.
    CtqComPtr<IvxwBase> base;
    ASSERT_EQ(element->QueryInterface(&base), S_OK);
    EXPECT_EQ(base.get(), static_cast<IvxwBase*>(&plugin));

    // No descriptor, a task that offers no task interface yet: both null.
    IvxwBaseInfo* info = reinterpret_cast<IvxwBaseInfo*>(1);
    EXPECT_EQ(element->GetInfo(&info), S_OK);
    EXPECT_EQ(info, nullptr);
    BSTR name = nullptr;
    EXPECT_EQ(element->GetName(&name), S_OK);
    EXPECT_EQ(tq::wstring(name), u"Step");
    SysFreeString(name);
}

TEST_F(ElementBaseTest, TheChangeCounterStartsAtZeroAndStandsStillWhileFrozen)
{
    auto element = MakeElement(plugin);
    EXPECT_EQ(element->GetChangeCount(), 0u);
    element->IncrementChangeCount();
    element->IncrementChangeCount();
    EXPECT_EQ(element->GetChangeCount(), 2u);
    element->m_ChangeFreezeCount.fetch_add(1);
    element->IncrementChangeCount();
    EXPECT_EQ(element->GetChangeCount(), 2u);
    element->m_ChangeFreezeCount.fetch_sub(1);
    element->IncrementChangeCount();
    EXPECT_EQ(element->GetChangeCount(), 3u);
    // A new binding starts again.
    element->InitBase(static_cast<IvxwBase*>(&plugin), nullptr, task, u"Again");
    EXPECT_EQ(element->GetChangeCount(), 0u);
}

TEST_F(ElementBaseTest, TheLastReleaseCleansUpOnceThenGivesThePlugInBackAndLeavesTheRegistry)
{
    const size_t valid = vxwGetValidUnknownCount();
    CTQComObject<TestElement>* element = tqCreateObject<TestElement>();
    element->Init(&plugin, task, u"Step");
    plugin.m_CleanupsSeen = &element->m_Cleanups;
    IUnknown* identity = element->GetElementIdentity();
    EXPECT_EQ(vxwGetValidUnknownCount(), valid + 1);

    // The cleanup hands a reference to someone who keeps it beyond the release.
    IvxwEBase* kept = nullptr;
    bool alive = false;
    size_t during = 0;
    element->m_DuringCleanup = [&] {
        alive = element->RefCount() == 1;
        during = vxwGetValidUnknownCount();
        if (!kept) {
            kept = static_cast<IvxwEBase5*>(element);
            kept->AddRef();
        }
    };
    EXPECT_EQ(static_cast<IvxwEBase5*>(element)->Release(), 1u);
    EXPECT_TRUE(alive);
    EXPECT_EQ(during, valid + 1);
    EXPECT_EQ(element->m_Cleanups, 1);
    // Still alive and still registered for whoever holds it.
    IUnknown* found = nullptr;
    EXPECT_EQ(vxwIsValidUnknown(identity, &found), S_OK);
    if (found)
        found->Release();
    EXPECT_EQ(plugin.m_Refs, 1u);

    // The given-back reference ends the element; its cleanup is not run again.
    EXPECT_EQ(kept->Release(), 0u);
    EXPECT_EQ(vxwGetValidUnknownCount(), valid);
    EXPECT_EQ(plugin.m_Refs, 0u);
    EXPECT_EQ(plugin.m_ReleasedAfterCleanups, 1);
    plugin.m_Refs = 1;
}
