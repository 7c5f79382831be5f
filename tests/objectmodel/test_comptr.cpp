/*
 * Checks the smart pointer CtqComPtr by watching reference counts and the number of living test
 * objects while pointers are assigned, compared, moved and handed over. MakeObject leaves the test
 * with one reference of its own, which is part of every count compared here. The last test turns a
 * map of pointers into COM arrays, where the caller has to release the elements and free the
 * memory.
 */
#include <map>

#include <gtest/gtest.h>

#include "testinterfaces.h"

namespace {

// Holds the only reference to a child object and drops it in its final release.
class CHolder : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public ITestFoo {
public:
    TQ_BEGIN_INTERFACE_MAP(CHolder)
        TQ_INTERFACE_ENTRY(ITestFoo)
    TQ_END_INTERFACE_MAP()
    CHolder() { ++LiveCount::Value(); }
    ~CHolder() { --LiveCount::Value(); }
    void FinalRelease() { m_Child.Release(); }
    STDMETHOD_(int, Foo)() override { return 0; }
    CtqComPtr<IUnknown> m_Child;
};

// The object has an IUnknown in each of its interface bases, so the two pointers differ although
// they name one object. The assignment has to notice this and keep the first pointer, with the
// count unchanged.
TEST(ComPtr, AssigningAnotherInterfaceOfTheSameObjectKeepsThePointer)
{
    auto obj = MakeObject<CTestFoo>();
    ITestFoo2* asFoo2 = obj;
    CtqComPtr<IUnknown> holder(static_cast<IUnknown*>(asFoo2));
    const ULONG count = obj->RefCount();
    ITestBar* asBar = obj;
    holder = static_cast<IUnknown*>(asBar);
    EXPECT_EQ(holder.p, static_cast<IUnknown*>(asFoo2));
    EXPECT_EQ(obj->RefCount(), count);
}

TEST(ComPtr, AssignmentReferencesTheNewObjectBeforeReleasingTheOld)
{
    const int live = LiveCount::Value();
    CtqComPtr<IUnknown> ptr;
    // A plain pointer without a reference: it is good only as long as something else keeps the
    // child alive.
    IUnknown* child = nullptr;
    {
        auto holder = MakeObject<CHolder>();
        auto childObj = MakeObject<CTestBaz>();
        holder->m_Child = childObj->GetUnknown();
        child = childObj->GetUnknown();
        ptr = holder->GetUnknown();
    }
    // ptr holds the holder, and the holder holds the only reference to the child: assigning the
    // child must not let the holder's release destroy it first.
    ptr = child;
    EXPECT_EQ(ptr.p, child);
    EXPECT_EQ(LiveCount::Value(), live + 1);  // the holder is gone, the child lives
    ITestBaz* baz = nullptr;
    ASSERT_EQ(ptr.QueryInterface(&baz), S_OK);
    EXPECT_EQ(baz->Baz(), 4);
    baz->Release();
    ptr.Release();
    EXPECT_EQ(ptr.p, nullptr);
    EXPECT_EQ(LiveCount::Value(), live);
}

// Two pointers are equal when they lead to the same object, even through different interfaces;
// null equals only null.
TEST(ComPtr, IsEqualObject)
{
    auto a = MakeObject<CTestFoo>();
    auto b = MakeObject<CTestFoo>();
    CtqComPtr<ITestFoo2> empty;
    EXPECT_TRUE(empty.IsEqualObject(static_cast<ITestBar*>(nullptr)));
    EXPECT_TRUE(empty.IsEqualObject(nullptr));
    EXPECT_FALSE(empty.IsEqualObject(static_cast<ITestBar*>(a.p)));
    CtqComPtr<ITestFoo2> held(a.p);
    EXPECT_FALSE(held.IsEqualObject(static_cast<ITestBar*>(nullptr)));
    EXPECT_TRUE(held.IsEqualObject(static_cast<ITestBar*>(a.p)));
    EXPECT_FALSE(held.IsEqualObject(static_cast<ITestBar*>(b.p)));
    EXPECT_EQ(a->RefCount(), 2u);  // the comparison gave back what it took
}

TEST(ComPtr, DetachAsHandsOverTheHoldersReference)
{
    auto obj = MakeObject<CTestFoo>();
    CtqComPtr<ITestFoo2> held(obj.p);
    const ULONG count = obj->RefCount();
    // The count stays the same because the new pointer takes over the holder's reference; the
    // caller has to release it.
    ITestBar* bar = held.DetachAs<ITestBar>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(held.p, nullptr);
    EXPECT_EQ(obj->RefCount(), count);
    EXPECT_EQ(bar->Bar(), 3);
    bar->Release();

    CtqComPtr<ITestFoo2> again(obj.p);
    EXPECT_EQ(again.DetachAs(IID_ITestMissing), nullptr);  // refused: null, and the holder still lets go
    EXPECT_EQ(again.p, nullptr);
    EXPECT_EQ(obj->RefCount(), 1u);
    CtqComPtr<ITestFoo2> none;
    EXPECT_EQ(none.DetachAs<ITestBar>(), nullptr);
}

TEST(ComPtr, CopyMoveAndAttach)
{
    auto obj = MakeObject<CTestFoo>();
    CtqComPtr<ITestBar> a(obj.p);
    CtqComPtr<ITestBar> b(a);
    // One reference each for obj, a and b. Moves empty their source and leave 3, and so do Detach
    // and Attach, as raw carries the reference in between. Setting c to null gives 2, and CopyTo
    // adds one for its caller.
    EXPECT_EQ(obj->RefCount(), 3u);
    CtqComPtr<ITestBar> c(std::move(b));
    EXPECT_EQ(b.p, nullptr);
    EXPECT_EQ(obj->RefCount(), 3u);
    CtqComPtr<ITestBar> d;
    d = std::move(c);
    EXPECT_EQ(c.p, nullptr);
    c = std::move(d);
    EXPECT_EQ(obj->RefCount(), 3u);
    ITestBar* raw = c.Detach();
    EXPECT_EQ(obj->RefCount(), 3u);
    c.Attach(raw);
    c = nullptr;
    EXPECT_EQ(obj->RefCount(), 2u);
    ITestBar* copy = nullptr;
    EXPECT_EQ(a.CopyTo(&copy), S_OK);
    EXPECT_EQ(obj->RefCount(), 3u);
    copy->Release();
}

TEST(Collect, InterfacesOfAMapInMapOrder)
{
    auto foo1 = MakeObject<CTestFoo>();
    auto foo2 = MakeObject<CTestFoo>();
    auto baz = MakeObject<CTestBaz>();
    std::map<int, CtqComPtr<IUnknown>> map;
    // The keys decide the order, not the insertion: foo1, baz, foo2, null. An element that is null
    // or refuses the interface keeps its place as a null, so the count is still 4.
    map[3] = foo2->GetUnknown();
    map[1] = foo1->GetUnknown();
    map[2] = baz->GetUnknown();  // refuses ITestBar
    map[4] = nullptr;

    ITestBar** array = nullptr;
    ULONG count = 0;
    ASSERT_EQ(tqCollectInterfaces(map, IID_ITestBar, &array, &count), S_OK);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(array[0], static_cast<ITestBar*>(foo1.p));
    EXPECT_EQ(array[1], nullptr);
    EXPECT_EQ(array[2], static_cast<ITestBar*>(foo2.p));
    EXPECT_EQ(array[3], nullptr);
    for (ULONG i = 0; i < count; ++i)
        if (array[i])
            array[i]->Release();
    CoTaskMemFree(array);

    IUnknown** unknowns = nullptr;
    ASSERT_EQ(tqCollectUnknowns(map, &unknowns, &count), S_OK);
    // Asked for IUnknown, baz no longer refuses, and its place is filled.
    EXPECT_EQ(unknowns[1], baz->GetUnknown());
    for (ULONG i = 0; i < count; ++i)
        if (unknowns[i])
            unknowns[i]->Release();
    CoTaskMemFree(unknowns);

    std::map<int, CtqComPtr<IUnknown>> empty;
    ASSERT_EQ(tqCollectUnknowns(empty, &unknowns, &count), S_OK);
    // An empty map succeeds with a null array, so there is nothing to free.
    EXPECT_EQ(unknowns, nullptr);
    EXPECT_EQ(count, 0u);
}

}  // namespace
